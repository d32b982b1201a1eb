#include "repair/app/BootableSuccess.h"

#include "repair/app/CaptionDrag.h"
#include "repair/app/DialogParts.h"
#include "ui/LinkOpener.h"

namespace mendora {

BootableSuccess::BootableSuccess(QWidget* parent)
    : Frameless<QDialog>(parent, CaptionStrip(30))
{
    setupUi(this);
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    CentreOverOwnerWhenShown(this);
    okbutton->setStyleSheet(PictureButtonStyle(QStringLiteral("Verify.png")));
    linlKable->setStyleSheet(PictureButtonStyle(QStringLiteral("AboutBtn.png")));
    connect(okbutton, &QPushButton::clicked, this, &BootableSuccess::OnOk);
    connect(linlKable, &QPushButton::clicked, this, &BootableSuccess::BrowseForAbout);
}

void BootableSuccess::OnOk()
{
    setVisible(false);
}

void BootableSuccess::BrowseForAbout()
{
    OpenLink(HelpPageUrl(QLatin1String(kBootFromUsbHelpPage)));
}

} // namespace mendora
