#pragma once
#include "ui/FramelessWindow.h"
#include "ui_AboutDialog.h"

namespace mendora {

// The repair program's about box: product and version, host name, system and its
// release, the support link and the end-user agreement document. Close hides it.
class AboutDlg : public Frameless<QDialog>, public Ui_AboutDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent = nullptr);

public slots:
    void GetSUpport();
    void BrowseForAbout(const QString& link);
    void OpenLicense();
    void OnClose();

private:
    void init();
    void GetSystemInfo();
    void FitLabels();
    void ConnectSignals();
};

} // namespace mendora
