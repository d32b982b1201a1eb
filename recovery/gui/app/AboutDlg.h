#pragma once
#include "ui/FramelessWindow.h"
#include "ui_AboutDialog.h"

// The about box: product and system versions, the support address, the
// end-user agreement and the copyright line.
class AboutDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);

    Ui_AboutDialog ui;

private slots:
    void BrowseForAbout(const QString& link);
    void OpenLicense();
    void OpenSupport();

private:
    void SetAboutPixmap();
    void GetSystemInfo();
    void ConnectSignals();
};
