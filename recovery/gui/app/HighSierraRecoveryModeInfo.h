#pragma once
#include "ui/FramelessWindow.h"
#include "ui_HighSierraRecoveryModeInfoDlg.h"

// Shown instead of an operation on a protected start-up volume: the steps that
// lift the protection from Recovery Mode.
class HighSierraRecoveryModeInfo : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit HighSierraRecoveryModeInfo(QWidget* parent = nullptr);

    Ui_HighSierraRecoveryModeInfoDlg ui;

private slots:
    void RecoveryModeStep();
    void EmailTechSupport();
};
