#pragma once
#include <QDialog>

// The preferences dialog: general, update and file-type settings.
class QPreferencesMainWindow : public QDialog
{
    Q_OBJECT

public:
    explicit QPreferencesMainWindow(QWidget* parent = nullptr);
};
