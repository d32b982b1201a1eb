// The saving windows and their questions.
#pragma once
#include "ui/FramelessWindow.h"
#include "ui_SavingDlg.h"
#include "ui_SavingProgressDlg.h"

#include <QDialog>

// The saving window: the user picks the destination folder with "Browse..."
// and confirms with "Save", which stays disabled until a folder is chosen.
class QSavingMainWindow : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit QSavingMainWindow(QWidget* parent = nullptr);

    Ui_SavingDlg ui;

public slots:
    void OnBrowsePath();
};

// The progress of a running save, with a Stop that asks first.
class QSavingProgress : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit QSavingProgress(QWidget* parent = nullptr);

    Ui_SavingProgressDlg ui;

public slots:
    void OnStopSaving();
};
