#include "repair/app/AboutDlg.h"

#include "common/PropertyList.h"
#include "repair/app/CaptionDrag.h"
#include "repair/app/DialogParts.h"
#include "repair/app/ShellGlobals.h"
#include "ui/LinkOpener.h"

#include <QSysInfo>

namespace mendora {

AboutDlg::AboutDlg(QWidget* parent) : Frameless<QDialog>(parent, CaptionStrip(30))
{
    setupUi(this);
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    CentreOverOwnerWhenShown(this);
    init();
    GetSystemInfo();
    ConnectSignals();
    FitLabels();
}

void AboutDlg::init()
{
    const QFont font = AddCaptionTitle(label, tr("About"), QSize(541, 30))->font();
    OSLabel->setStyleSheet(QStringLiteral("QLabel { color : white;}"));
    UserLabel->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    VersionLabel->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    for (QLabel* value : {OSLabel, UserLabel, VersionLabel})
        value->setFont(font);
    LicenseButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Cont_Saving_normal.png")));
    OKButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Cont_Saving_normal.png")));
    LabelPixmap->setPixmap(QPixmap(QStringLiteral(":/images/img_AboutIcon.png")));
}

// The form's widths were drawn for its own font: a label whose text needs more
// here grows to what it needs, and one that reaches past the dialog's edge ends
// there; a centred one keeps its centre. None leaves the dialog.
void AboutDlg::FitLabels()
{
    constexpr int kEdge = 6;
    const int left = LabelPixmap->width() + kEdge, room = width() - kEdge;
    for (QLabel* l : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int need = l->sizeHint().width();
        if (l == LabelPixmap || l->text().isEmpty() || (need <= l->width() && l->geometry().right() <= room))
            continue;
        const int wide = qMin(qMax(need, qMin(l->width(), room - l->x())), room - left);
        int x = l->x();
        if (l->alignment() & Qt::AlignHCenter)
            x = l->x() + l->width() / 2 - wide / 2;
        l->setGeometry(qBound(left, x, room - wide), l->y(), wide, l->height());
    }
}

// The running system as it reports itself; what it does not say stays empty.
void AboutDlg::GetSystemInfo()
{
    UserLabel->setText(QSysInfo::machineHostName());
    OSLabel->setText(QSysInfo::kernelType());
    VersionLabel->setText(QSysInfo::productVersion());
}

void AboutDlg::ConnectSignals()
{
    GetSUpport();
    connect(LicenseButton, &QPushButton::clicked, this, &AboutDlg::OpenLicense);
}

void AboutDlg::GetSUpport()
{
    const PropertyList config(strPlistPath);
    const QString name = config.Value(QStringLiteral("SupportName")).toString();
    const QString link = config.Value(QStringLiteral("SupportLink")).toString();
    if (link.isEmpty()) {
        SupportLabel->hide();
        return;
    }
    // The label hands the link to BrowseForAbout, which tells the user when it cannot be opened.
    SupportLabel->setOpenExternalLinks(false);
    SupportLabel->setFont(QFont(QStringLiteral("Helvetica Neue"), 15, QFont::Normal));
    SupportLabel->setText(QStringLiteral("<a href=\"%1\" style=\"color: white;\">%2</a>")
                              .arg(link.toHtmlEscaped(), name.toHtmlEscaped()));
    SupportLabel->show();
    connect(SupportLabel, &QLabel::linkActivated, this, &AboutDlg::BrowseForAbout, Qt::UniqueConnection);
}

void AboutDlg::BrowseForAbout(const QString& link)
{
    OpenLink(QUrl::fromUserInput(link));
}

void AboutDlg::OpenLicense()
{
    OpenLink(ResourceFileUrl(QStringLiteral("Eula.pdf")));
}

void AboutDlg::OnClose()
{
    close();
}

} // namespace mendora
