#include "recovery/gui/drives/DriveInformationDlg.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/OpticalDriveContext.h"

#include <QLinearGradient>
#include <QTextCursor>

namespace {

QTextCharFormat DetailFormat(bool bold)
{
    QTextCharFormat format;
    format.setFont(QFont(QStringLiteral("Helvetica Neue"), 11, bold ? QFont::Bold : QFont::Normal));
    return format;
}

void SetPaneColours(QTextEdit* pane, const QColor& window)
{
    QPalette palette = pane->palette();
    SetRoleInAllGroups(palette, QPalette::Text, QColor(255, 255, 255));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(69, 69, 69));
    SetRoleInAllGroups(palette, QPalette::Base, QColor(96, 96, 109));
    SetRoleInAllGroups(palette, QPalette::Window, window);
    pane->setPalette(palette);
}

QString Latin1Text(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(qstrnlen(field, size)));
}

QString DiscName(const OpticalDeviceRecord& disc)
{
    const QString name = Latin1Text(disc.VolumeName, sizeof disc.VolumeName).trimmed();
    if (!name.isEmpty() || !disc.pDiscInfo)
        return name;
    return Latin1Text(disc.pDiscInfo->FallbackName, sizeof disc.pDiscInfo->FallbackName);
}

QString DiscFileSystem(const OpticalDeviceRecord& disc)
{
    return disc.pDiscInfo ? Latin1Text(disc.pDiscInfo->FileSystemName, sizeof disc.pDiscInfo->FileSystemName)
                          : QString();
}

const OpticalDeviceRecord* FindDisc(const OpticalDriveContext& context, quint8 number)
{
    for (const OpticalDeviceRecord* disc = context.pFirstDrive; disc; disc = disc->pNext)
        if (disc->bDriveNumber == number)
            return disc;
    return nullptr;
}

} // namespace

DriveInformationDlg::DriveInformationDlg(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    QPalette palette = this->palette();
    SetRoleInAllGroups(palette, QPalette::Base, QColor(254, 254, 254, 254));
    SetRoleInAllGroups(palette, QPalette::Window, QColor(254, 254, 254, 254));
    setPalette(palette);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Drive Information"));

    ui.OkButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Preferences/img_ActiveMediumSmall.png)}"
        "QPushButton:hover { border-image: url(:/images/Preferences/img_ActiveMediumSmall.png)}"
        "QPushButton:pressed { border-image: url(:/images/Preferences/img_ActiveMediumSmall.png);}"));
    QPalette okText = ui.OkButton->palette();
    SetRoleInAllGroups(okText, QPalette::ButtonText, QColor(255, 255, 255));
    ui.OkButton->setPalette(okText);
    QPalette nameText = ui.DriveNameLabel->palette();
    SetRoleInAllGroups(nameText, QPalette::WindowText, QColor(255, 255, 255));
    nameText.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 69));
    ui.DriveNameLabel->setPalette(nameText);
    SetPaneColours(ui.textEdit1, QColor(96, 96, 109));
    SetPaneColours(ui.textEdit2, QColor(66, 66, 76));
    // A style sheet overrides the palette, so the pane colours go into it too.
    for (QTextEdit* pane : {ui.textEdit1, ui.textEdit2})
        pane->setStyleSheet(QStringLiteral("QTextEdit {background: rgb(96, 96, 109); color: #FFFFFF;}")
                            + App().strScrollBarStyle);
}

QString DriveInformationDlg::FormatSizeText(quint64 bytes)
{
    return GlobalApp::GetSizeText(bytes);
}

void DriveInformationDlg::ShowDriveInformation(const Drive* drive)
{
    // A whole disk with no volume after it in the list shows nothing.
    for (const Drive* d = drive; d; d = d->pNext)
        if (d->dwParentId != 0) {
            ReadDiskInformation(drive);
            return;
        }
}

void DriveInformationDlg::ClearPanes()
{
    for (QTextEdit* pane : {ui.textEdit1, ui.textEdit2}) {
        pane->clear();
        pane->setAlignment(Qt::AlignLeft);
    }
}

void DriveInformationDlg::AppendEntry(const DetailEntry& entry)
{
    QTextCursor cursor((entry.pane == 1 ? ui.textEdit1 : ui.textEdit2)->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(entry.label, DetailFormat(true));
    cursor.insertText(entry.value, DetailFormat(false));
    for (int i = 0; i < entry.blocksAfter; ++i)
        cursor.insertBlock();
}

void DriveInformationDlg::ShowPanesFromTop()
{
    for (QTextEdit* pane : {ui.textEdit1, ui.textEdit2})
        pane->moveCursor(QTextCursor::Start);
}

void DriveInformationDlg::ReadDiskInformation(const Drive* drive)
{
    const QString name = GetUtf16Field(drive->DisplayName, sizeof drive->DisplayName, drive->dwNameBytes);
    const QString size = QString::fromLatin1(GetTextField(drive->SizeText, sizeof drive->SizeText));
    ui.DriveNameLabel->setText(name + QLatin1Char('\n') + QLatin1Char('(') + size + QLatin1Char(')'));
    ui.DriveNameLabel->setFont(QFont(QStringLiteral("Helvetica Neue"), 14));
    ClearPanes();

    DiskReport report = ReadDiskReport(RunDiskInfo(DiskInfoDevice(*drive)), *drive);
    // No report (a volume of a map the system does not read): an empty dialog would say nothing.
    if (report.entries.isEmpty())
        report = RecordReport(*drive);
    for (const DetailEntry& entry : report.entries)
        AppendEntry(entry);
    ShowPanesFromTop();
    if (!report.icon.isEmpty())
        ui.DriveImageLabel->setPixmap(QPixmap(report.icon));

    // The record's own sector size: 4K-sector disks would otherwise show an eighth.
    const quint32 sectorSize = drive->dwSectorSize ? drive->dwSectorSize : 512;
    const quint64 total = drive->llSectorCount * sectorSize;
    const QString bsd = QString::fromLatin1(GetTextField(drive->BsdName, sizeof drive->BsdName));
    ShowCapacity(qint64(total), qint64(GetFreeSpace(bsd)));
}

quint64 DriveInformationDlg::GetFreeSpace(const QString& device)
{
    return ReadFreeSpace(RunDiskInfo(device));
}

int DriveInformationDlg::UsedSteps(qint64 total, qint64 free)
{
    qint64 used = 0;
    if (free != 0)
        used = total - free;
    if (used < 0)
        return -1;
    const qint64 percent = total != 0 ? used * 100 / total : 0;
    return int(percent * 320 / 100);
}

void DriveInformationDlg::ShowCapacity(qint64 total, qint64 free)
{
    const int steps = UsedSteps(total, free);
    if (steps < 0)
        return;
    // No free figure (a volume the system has not mounted, a disc): an empty
    // bar would say nothing is stored there, so it says the share is not known.
    const bool known = free != 0;
    for (QLabel* legend : {ui.Label1, ui.Label2, ui.Label3, ui.Label4})
        legend->setVisible(known);
    QLinearGradient gradient(0, 0, ui.GraphLabel->width() - 1, 0);
    float position = 0;
    for (int k = 0; k < 320; ++k) {
        gradient.setColorAt(position, k < steps ? QColor(41, 203, 65) : QColor(240, 240, 240));
        position += 0.003125f;
    }
    ui.GraphLabel->clear();
    if (!known) {
        ui.GraphLabel->setAlignment(Qt::AlignCenter);
        ui.GraphLabel->setText(tr("Space in use not known"));
        ui.GraphLabel->setToolTip(tr("The system gives no free-space figure here: the volume is not mounted, or it is a disc."));
    }
    QPalette palette = ui.GraphLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(66, 66, 76));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Window, QBrush(gradient));
    ui.GraphLabel->setPalette(palette);
    ui.GraphLabel->setAutoFillBackground(true);
}

void DriveInformationDlg::ShowOpticalInformation(const OpticalDriveContext& context, quint8 driveNumber)
{
    const OpticalDeviceRecord* selected = context.pSelectedDrive;
    QString name;
    if (selected) {
        name = selected->nBlank ? tr("Blank Media") : DiscName(*selected);
        name += QStringLiteral("\n(") + FormatSizeText(selected->qwDiscSize) + QStringLiteral(", ")
            + DiscFileSystem(*selected) + QLatin1Char(')');
    }
    ui.DriveNameLabel->setText(name);
    ui.DriveNameLabel->setFont(QFont(QStringLiteral("Helvetica Neue"), 14));
    ui.DriveImageLabel->setPixmap(QPixmap(QStringLiteral(":/images/DriveWindow/img_CDDrive.png")));
    ClearPanes();

    m_nOpticalDriveCount = context.bDriveCount;
    const OpticalDeviceRecord* disc = m_nOpticalDriveCount ? FindDisc(context, driveNumber) : nullptr;
    if (!disc)
        return;
    const QString states[] = {tr("Empty"), tr("Open"), tr("Finalised"), tr("Other")};
    const auto yesNo = [this](int flag) { return flag ? tr("Yes") : tr("No"); };
    const DetailEntry entries[] = {
        {1, tr("Drive Manufacturer: "), Latin1Text(disc->Manufacturer, sizeof disc->Manufacturer), 2},
        {1, tr("Disc Size: "), FormatSizeText(disc->qwDiscSize), 2},
        {1, tr("File System: "), DiscFileSystem(*disc), 2},
        {2, tr("Media State: "), disc->bMediaState < 4 ? states[disc->bMediaState] : QString(), 2},
        {1, tr("Drive Model No: "), Latin1Text(disc->Model, sizeof disc->Model), 2},
        {2, tr("Drive Firmware Rev: "), Latin1Text(disc->FirmwareRevision, sizeof disc->FirmwareRevision), 2},
        {2, tr("Bootable: "), yesNo(disc->nBootable), 2},
        {2, tr("Erasable: "), yesNo(disc->nErasable), 2},
        {2, tr("Tracks: "), QString::number(disc->bTrackCount), 2},
        {2, tr("Sessions: "), QString::number(disc->bSessionCount), 2},
        {1, tr("Media Type: "), Latin1Text(disc->MediaType, sizeof disc->MediaType), 2},
        {1, tr("Disc Type: "), Latin1Text(disc->DiscType, sizeof disc->DiscType), 2},
    };
    for (const DetailEntry& entry : entries)
        AppendEntry(entry);
    ShowPanesFromTop();
    // The disc's free space is not known: the bar says so.
    ShowCapacity(qint64(disc->qwDiscSize), 0);
}
