// The drive list's tiles: which records are offered, the pages of three, the
// selection, the information and unlock actions and the start of a scan.
#include "recovery/gui/drives/DriveListWindow.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "platform/RawDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/HighSierraRecoveryModeInfo.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "ui/Passphrase.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/ResultsWindow.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/drives/DriveInformationDlg.h"
#include "common/VolumeUnlock.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/CustomSlidesWidget.h"
#include "recovery/gui/results/ScanResults.h"

#include <QFrame>
#include <QGridLayout>
#include <QMovie>
#include <QMutexLocker>
#include <QPushButton>

#include <unistd.h>

namespace {

const char kLostVolumeId[] = "10000";
const char kTileKind[] = "tileKind";
// What a tile stands for across reloads, which renumber the records: a volume
// by its key (its tile's id too), a disc by drive and size.
const char kDeviceKey[] = "deviceKey";
const QLatin1String kNoDeviceKey("record:");

QString TileSheet(const char* picture)
{
    return QStringLiteral("QPushButton{border-image: url(:/images/DriveWindow/%1.png)}"
                          "QPushButton::hover{border-image: url(:/images/DriveWindow/%1Hover.png)}"
                          "QPushButton::pressed{border-image: url(:/images/DriveWindow/%1Selected.png)}"
                          "QPushButton::checked{border-image: url(:/images/DriveWindow/%1Selected.png)}")
        .arg(QLatin1String(picture));
}

const char* const kNameUnselected = "QLineEdit {background: rgb(96, 96, 109); selection-background-color: "
                                    "rgb(255, 255, 255); border-radius: 10px;color: #FFFFFF;}";
const char* const kNameSelected = "QLineEdit {background: rgb(0, 168, 255); selection-background-color: "
                                  "rgb(0, 168, 255); border-radius: 10px;color: #FFFFFF;}";

QString DisplayName(const Drive& d)
{
    return GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes);
}

// Whole disks, free-space regions, system-internal and hidden volumes and the
// program's own volume are not offered; a locked encrypted volume always is.
bool GetsTile(const Drive& d)
{
    if (d.dwParentId == 0 || d.bHidden != 0)
        return false;
    if (d.bFreeOrSystem != 0 && !(d.bCoreStorage == 1 && d.bCoreStorageUnlocked == 0))
        return false;
    return DisplayName(d).compare(App().strRunTogetherName, Qt::CaseInsensitive) != 0;
}

struct TiledVolume {
    Drive* record;
    QString key;
};

// The volumes that get a tile, each with its key: the record's device key,
// file system and name (a device number freed by one disk may be given to the
// next), counted on when two records would share them. Record ids come
// from a counter that every load starts again, so they name no volume across
// loads. Caller holds the drive-list lock.
QList<TiledVolume> TiledVolumes()
{
    QList<TiledVolume> volumes;
    QHash<QString, int> seen;
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        if (!GetsTile(*d))
            continue;
        const QString device = RecordDeviceKey(*d);
        // Without a device nothing names the volume across loads.
        QString key = device.isEmpty() ? kNoDeviceKey + QString::number(d->dwId)
                                       : device + QLatin1Char('/') + QString::number(d->bFileSystem)
                + QLatin1Char('/') + DisplayName(*d);
        if (const int earlier = seen[key]++)
            key += QLatin1Char('#') + QString::number(earlier);
        volumes.append({d, key});
    }
    return volumes;
}

enum class Match { None, Drive, Locked };

// The record a volume tile stands for. Caller holds the drive-list lock.
Match MatchRecord(const QString& key, Drive** found)
{
    for (const TiledVolume& volume : TiledVolumes()) {
        if (volume.key != key)
            continue;
        *found = volume.record;
        const Drive& d = *volume.record;
        return d.bCoreStorage != 0 && d.bCoreStorageUnlocked == 0 ? Match::Locked : Match::Drive;
    }
    return Match::None;
}

QString Identifier(const Drive& d)
{
    return QString::fromLatin1(GetTextField(reinterpret_cast<const char*>(d.CoreStorageInfo), sizeof d.CoreStorageInfo));
}

// The disc a disc tile stands for. Caller holds the drive-list lock, since a
// device load replaces the optical context.
OpticalDeviceRecord* MatchDisc(const CustomDriveWidget* tile)
{
    OpticalDriveContext* context = App().m_pOpticalContext;
    if (!context)
        return nullptr;
    bool keyOk = false;
    bool idOk = false;
    const qint64 size = tile->DriveKey().toLongLong(&keyOk);
    const uint number = tile->DriveId().toUInt(&idOk);
    if (!keyOk || !idOk)
        return nullptr;
    for (context->pCurrentDrive = context->pFirstDrive; context->pCurrentDrive;
         context->pCurrentDrive = context->pCurrentDrive->pNext) {
        OpticalDeviceRecord* disc = context->pCurrentDrive;
        if (qint64(disc->qwDiscSize) == size && disc->bDriveNumber == number)
            return disc;
    }
    return nullptr;
}

QString Latin1(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(qstrnlen(field, size)));
}

int KindOf(const CustomDriveWidget* tile)
{
    return tile->property(kTileKind).toInt();
}

// Disc numbers and record ids overlap, so a click names its tile by kind and
// id: the tile that sent it, or by id alone when no tile did.
bool IsClickedTile(const CustomDriveWidget* tile, const QString& id, const QObject* sender)
{
    const auto* clicked = qobject_cast<const CustomDriveWidget*>(sender);
    if (clicked)
        return tile->DriveId() == id && KindOf(tile) == KindOf(clicked) && tile->DriveKey() == clicked->DriveKey();
    return tile->DriveId() == id;
}

} // namespace

QString DriveListWindow::FormatSizeText(quint64 bytes)
{
    return GlobalApp::GetSizeText(bytes);
}

bool DriveListWindow::ReloadRunning() const
{
    return m_threadLoad.isRunning() || App().bImagingFlag == 1;
}

// --- building the tiles ----------------------------------------------------------

void DriveListWindow::CreateSlidesWidget()
{
    m_pSlidesWidget = new CustomSlidesWidget;
    m_nSlideSpeed = 1000;
    m_pSlidesWidget->setSpeed(m_nSlideSpeed);
    connect(m_pNextPageButton, &QPushButton::pressed, m_pSlidesWidget, &CustomSlidesWidget::slideInNext);
    connect(m_pPrevPageButton, &QPushButton::pressed, m_pSlidesWidget, &CustomSlidesWidget::slideInPrev);
    connect(m_pSlidesWidget, &CustomSlidesWidget::buttonHandle, this, &DriveListWindow::OnButtonHandle);
}

CustomDriveWidget* DriveListWindow::AddTile(TileKind kind, const QString& id, const QString& text,
                                            const QString& picture, bool sizeToText)
{
    m_pCurrentTile = new CustomDriveWidget;
    CustomDriveWidget* tile = m_pCurrentTile;
    tile->setProperty(kTileKind, int(kind));
    tile->m_pDriveButton->setCheckable(true);
    const QFontMetrics metrics(tile->m_pNameEdit->font());
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, 250);
    tile->m_pNameEdit->setText(shown);
    if (sizeToText)
        tile->m_pNameEdit->setFixedSize(metrics.horizontalAdvance(shown) + 30, tile->m_pNameEdit->height());
    tile->m_pDriveButton->setStyleSheet(TileSheet(picture.toLatin1().constData()));
    tile->SetDriveId(id);
    connect(tile, &CustomDriveWidget::OnItemClicked, this, &DriveListWindow::OnDriveClicked);
    connect(tile, &CustomDriveWidget::OnInfoClicked, this, &DriveListWindow::OnInfoClicked);
    m_tiles.append(tile);
    AddToPage(tile);
    return tile;
}

// Tiles fill columns 1, 3 and 5 of a page; the fourth opens the next page.
void DriveListWindow::AddToPage(CustomDriveWidget* tile)
{
    const int number = int(m_tiles.size());
    if (number % 3 == 1) {
        m_pCurrentPage = new QWidget;
        QGridLayout* grid = BareGrid(m_pCurrentPage);
        for (int column : {0, 2, 4, 6})
            grid->setColumnStretch(column, 1);
        m_pSlidesWidget->addWidget(m_pCurrentPage);
    }
    const int column = number % 3 == 1 ? 1 : number % 3 == 2 ? 3 : 5;
    static_cast<QGridLayout*>(m_pCurrentPage->layout())->addWidget(tile, 0, column);
}

void DriveListWindow::ShowDriveTiles()
{
    {
        // Right after a load, so the list is free; the walk must not meet the next load's free.
        QMutexLocker lock(&DriveListLock());
        for (const TiledVolume& volume : TiledVolumes()) {
            const Drive& d = *volume.record;
            AddTile(VolumeTile, volume.key, DisplayName(d),
                    d.bExternal == 1 ? QStringLiteral("img_ExternalDrive") : QStringLiteral("img_Drive"), true)
                ->setProperty(kDeviceKey, volume.key);
        }
        ShowOpticalTiles();
    }
    AddTile(LostVolumeTile, QLatin1String(kLostVolumeId), tr("Can't Find Volume"), QStringLiteral("img_CannotFind"),
            true)
        ->setProperty(kDeviceKey, QStringLiteral("lost"));

    const bool severalPages = m_pSlidesWidget->count() > 1;
    m_pPrevPageButton->hide();
    m_pNextPageButton->setVisible(severalPages);
    m_pSlidesWidget->setCurrentIndex(0);
}

// Caller holds the drive-list lock.
void DriveListWindow::ShowOpticalTiles()
{
    OpticalDriveContext* context = App().m_pOpticalContext;
    if (!context || context->bDriveCount == 0)
        return;
    for (context->pCurrentDrive = context->pFirstDrive; context->pCurrentDrive;
         context->pCurrentDrive = context->pCurrentDrive->pNext) {
        const OpticalDeviceRecord& disc = *context->pCurrentDrive;
        if (!disc.nMediaPresent)
            continue;
        CustomDriveWidget* tile;
        const QString id = QString::number(disc.bDriveNumber);
        if (disc.nBlank) {
            tile = AddTile(DiscTile, id, tr("Blank Media"), QStringLiteral("img_Drive"), false);
        } else {
            QString name = Latin1(disc.VolumeName, sizeof disc.VolumeName).trimmed();
            QString fileSystem;
            if (disc.pDiscInfo) {
                if (name.isEmpty())
                    name = Latin1(disc.pDiscInfo->FallbackName, sizeof disc.pDiscInfo->FallbackName);
                fileSystem = Latin1(disc.pDiscInfo->FileSystemName, sizeof disc.pDiscInfo->FileSystemName);
            }
            const QString text = name + QLatin1Char('\n') + FormatSizeText(disc.qwDiscSize) + QLatin1Char(' ') + fileSystem;
            tile = AddTile(DiscTile, id, text, QStringLiteral("img_CDDrive"), true);
        }
        tile->SetDriveKey(QString::number(disc.qwDiscSize));
        tile->setProperty(kDeviceKey, QStringLiteral("disc:%1:%2").arg(id).arg(disc.qwDiscSize));
    }
}

void DriveListWindow::RebuildLayout()
{
    const QString chosen = m_strSelectedKey;
    const int page = m_pSlidesWidget ? m_pSlidesWidget->currentIndex() : 0;
    QStringList shown;
    for (qsizetype i = qsizetype(page) * 3; i < m_tiles.size() && i < qsizetype(page) * 3 + 3; ++i)
        shown << m_tiles[i]->property(kDeviceKey).toString();
    const bool deepScan = App().bDeepScanSwitch == 1;
    ClearTilePages();
    CreatePageArrows();
    CreateSlidesWidget();
    ShowDriveTiles();
    PlaceTileRow();
    // Record pointers do not survive a load: the choice is made again from the new records.
    m_strSelectedId.clear();
    m_strSelectedKey.clear();
    App().m_pCurrentDrive = nullptr;
    App().bOpticalSource = 0;
    RestoreChoice(chosen, deepScan);
    ShowPageOf(chosen, shown, page);
}

// The chosen device stays chosen while it is there, with its deep-scan
// switch: a Scan pressed after a reload scans what the user picked, as the
// user set it, not what a new tile put in its place.
void DriveListWindow::RestoreChoice(const QString& key, bool deepScan)
{
    for (CustomDriveWidget* tile : std::as_const(m_tiles)) {
        if (key.isEmpty() || key.startsWith(kNoDeviceKey) || tile->property(kDeviceKey).toString() != key)
            continue;
        QMutexLocker lock(&DriveListLock());
        QString locked;
        if (ChooseTile(tile, &locked)) {
            m_strSelectedId = tile->DriveId();
            if (deepScan && KindOf(tile) == VolumeTile && m_pDeepScanPanel) {
                m_pDeepScanPanel->Switch()->setValue(100);
                OnSetSliderImage();
            }
        }
        break;
    }
}

// The page of the chosen tile when the user looked at it, else of the first
// tile still there of those the user looked at, else the page number the user
// was on.
void DriveListWindow::ShowPageOf(const QString& chosen, const QStringList& shown, int page)
{
    QStringList wanted = shown;
    if (!chosen.isEmpty() && shown.contains(chosen))
        wanted.prepend(chosen);
    const int pages = m_pSlidesWidget->count();
    int target = qBound(0, page, pages - 1);
    bool found = false;
    for (const QString& key : std::as_const(wanted)) {
        for (qsizetype i = 0; i < m_tiles.size() && !found; ++i)
            if (m_tiles[i]->property(kDeviceKey).toString() == key) {
                target = int(i / 3);
                found = true;
            }
        if (found)
            break;
    }
    m_pSlidesWidget->setCurrentIndex(target);
    OnButtonHandle(target > 0, target < pages - 1);
}

void DriveListWindow::OnButtonHandle(bool showPrev, bool showNext)
{
    m_pPrevPageButton->setVisible(showPrev);
    m_pNextPageButton->setVisible(showNext);
}

// --- selection -----------------------------------------------------------------------

void DriveListWindow::UnselectTile(CustomDriveWidget* tile)
{
    tile->m_pDriveButton->setChecked(false);
    tile->m_pInfoButton->hide();
    tile->m_pNameEdit->setStyleSheet(QLatin1String(kNameUnselected));
}

void DriveListWindow::SelectTile(CustomDriveWidget* tile, bool showInfo)
{
    m_strSelectedKey = tile->property(kDeviceKey).toString();
    tile->m_pDriveButton->setChecked(true);
    tile->m_pNameEdit->setStyleSheet(QLatin1String(kNameSelected));
    tile->m_pInfoButton->setVisible(showInfo);
    m_pScanButton->setEnabled(true);
    m_Chrome.forward->setEnabled(true);
}

void DriveListWindow::UnselectAllTiles()
{
    for (CustomDriveWidget* tile : std::as_const(m_tiles))
        UnselectTile(tile);
}

// Only where the configuration has a switch: off, and its picture with it.
void DriveListWindow::ResetDeepScanChoice()
{
    if (!m_pDeepScanPanel)
        return;
    ResetDeepScanSwitch();
    OnSetSliderImage();
}

void DriveListWindow::ClearSelection()
{
    UnselectAllTiles();
    App().m_pCurrentDrive = nullptr;
    App().bOpticalSource = 0;
    m_strSelectedId.clear();
    m_strSelectedKey.clear();
    ResetDeepScanChoice();
    HideDeepScanPanel();
}

void DriveListWindow::OnDriveClicked(QString id)
{
    // During a load the records are being freed: the click is noted by its
    // device and taken once the list stands.
    if (ReloadRunning() || !DriveListLock().tryLock()) {
        UnselectAllTiles();
        m_strSelectedKey.clear();
        ResetDeepScanChoice();
        for (CustomDriveWidget* tile : std::as_const(m_tiles)) {
            if (!IsClickedTile(tile, id, sender()))
                continue;
            m_strSelectedKey = tile->property(kDeviceKey).toString();
            tile->m_pDriveButton->setChecked(true);
            tile->m_pNameEdit->setStyleSheet(QLatin1String(kNameSelected));
            break;
        }
        return;
    }
    App().bOpticalSource = 0;
    UnselectAllTiles();
    m_strSelectedKey.clear();
    QString locked;
    const CustomDriveWidget* gone = nullptr;
    for (CustomDriveWidget* tile : std::as_const(m_tiles)) {
        if (!IsClickedTile(tile, id, sender()))
            continue;
        m_strSelectedId = id;
        if (!ChooseTile(tile, &locked) && locked.isEmpty())
            gone = tile;
        if (!locked.isEmpty())
            break;
    }
    DriveListLock().unlock();
    if (!locked.isEmpty())
        UnlockEncryptedVolume(locked);
    else if (gone)
        ForgetGoneTile(gone);
}

// The tile's volume or disc is no longer in the list: nothing stays chosen,
// so a Scan cannot take what was chosen before, and the user is told.
void DriveListWindow::ForgetGoneTile(const CustomDriveWidget* tile)
{
    ClearSelection();
    SayGone(TileName(tile));
}

void DriveListWindow::SayGone(const QString& name)
{
    App().ShowMessage(2, tr("\"%1\" is no longer attached. Select another location, or attach it again and "
                            "wait until the drive list is refreshed.").arg(name), 2);
}

QString DriveListWindow::TileName(const CustomDriveWidget* tile)
{
    return tile ? tile->m_pNameEdit->text().section(QLatin1Char('\n'), 0, 0) : QString();
}

CustomDriveWidget* DriveListWindow::ChosenTile() const
{
    for (CustomDriveWidget* tile : m_tiles)
        if (!m_strSelectedKey.isEmpty() && tile->property(kDeviceKey).toString() == m_strSelectedKey)
            return tile;
    return nullptr;
}

// Makes the tile's source the current one. A locked volume is not chosen: its
// identifier goes to `locked` for the unlock. Caller holds the drive-list lock.
bool DriveListWindow::ChooseTile(CustomDriveWidget* tile, QString* locked)
{
    GlobalApp& app = App();
    if (KindOf(tile) == LostVolumeTile) {
        SelectTile(tile, false);
        ResetDeepScanChoice();
        HideDeepScanPanel();
        return true;
    }
    if (KindOf(tile) == VolumeTile) {
        Drive* record = nullptr;
        const Match match = MatchRecord(tile->DriveId(), &record);
        if (match == Match::Locked) {
            *locked = Identifier(*record);
            return false;
        }
        ResetDeepScanChoice();
        if (match == Match::None) {
            HideDeepScanPanel();
            return false;
        }
        app.bImageSource = 0;
        app.m_pCurrentDrive = record;
        SelectTile(tile, true);
        if (m_pDeepScanPanel)
            m_pDeepScanPanel->show();
        return true;
    }
    ResetDeepScanChoice();
    HideDeepScanPanel();
    OpticalDeviceRecord* disc = MatchDisc(tile);
    if (!disc)
        return false;
    app.bOpticalSource = 1;
    app.dwOpticalSectorSize = 2048;
    app.bImageSource = 0;
    app.m_pOpticalContext->pSelectedDrive = disc;
    SelectTile(tile, true);
    return true;
}

void DriveListWindow::OnInfoClicked(QString id)
{
    // The "i" shows on the chosen tile only: one pressed during a load is
    // taken for that tile once the list stands.
    if (DeferredUntilListStands(&DriveListWindow::ShowChosenInfo))
        return;
    for (CustomDriveWidget* tile : std::as_const(m_tiles)) {
        if (IsClickedTile(tile, id, sender()) && KindOf(tile) != LostVolumeTile) {
            ShowInfoOf(tile);
            return;
        }
    }
}

void DriveListWindow::ShowChosenInfo()
{
    if (CustomDriveWidget* tile = ChosenTile())
        ShowInfoOf(tile);
}

void DriveListWindow::ShowInfoOf(CustomDriveWidget* tile)
{
    if (!DriveListLock().tryLock()) {
        // A load holds the list: its end rebuilds the tiles and takes the press.
        m_pendingAct = &DriveListWindow::ShowChosenInfo;
        return;
    }
    DriveInformationDlg dialog(nullptr);
    bool unlock = false;
    QString identifier;
    bool filled = false;
    const CustomDriveWidget* gone = nullptr;
    if (KindOf(tile) == VolumeTile) {
        Drive* record = nullptr;
        const Match match = MatchRecord(tile->DriveId(), &record);
        if (match == Match::Locked) {
            unlock = true;
            identifier = Identifier(*record);
        } else if (match != Match::None) {
            // The disk tool runs under the lock: the record is read while it is filled.
            dialog.ShowDriveInformation(record);
            filled = true;
        }
    } else if (OpticalDeviceRecord* disc = MatchDisc(tile)) {
        App().dwOpticalSectorSize = 2048;
        App().m_pOpticalContext->pSelectedDrive = disc;
        dialog.ShowOpticalInformation(*App().m_pOpticalContext, disc->bDriveNumber);
        filled = true;
    }
    if (!filled && !unlock)
        gone = tile;
    DriveListLock().unlock();
    if (unlock)
        UnlockEncryptedVolume(identifier);
    else if (filled)
        RunModal(dialog);
    else if (gone)
        ForgetGoneTile(gone);
}

// --- unlocking --------------------------------------------------------------------------

void DriveListWindow::UnlockEncryptedVolume(const QString& identifier)
{
    EFSPasswordDlg dialog(nullptr);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    if (dialog.ui.CancelButton->isChecked()) {
        ClearSelection();
        return;
    }
    GlobalApp& app = App();
    const QString heading = tr("The password entered might be wrong.");
    const QString failed = tr("Logical Volume failed to unlock.");
    QByteArray passphrase = TakePassphrase(*dialog.ui.PasswordLineEdit);
    if (passphrase.isEmpty() || identifier.isEmpty()) {
        app.ShowMediumMessage(2, heading, failed);
        ClearSelection();
        return;
    }
    const ToolResult result = RunUnlockTool(identifier, passphrase);
    if (result.ok() && ReadUnlockOutput(result.out).unlocked == 2) {
        // The attached volume reaches the list through the hot-plug reload.
        app.ShowMessage(2, tr("Logical Volume successfully unlocked."), 1);
        return;
    }
    // A tool that said nothing has not unlocked anything; one that refused says why.
    const QString reason = QString::fromUtf8(result.err).trimmed();
    if (!result.started || !reason.isEmpty())
        app.ShowMediumMessage(2, failed, result.started ? reason : result.error);
    else
        app.ShowMediumMessage(2, heading, failed);
    ClearSelection();
}

// --- starting the scan --------------------------------------------------------------------

bool DriveListWindow::DeferredUntilListStands(void (DriveListWindow::*act)())
{
    if (!ReloadRunning())
        return false;
    m_pendingAct = act;
    return true;
}

void DriveListWindow::OnScan()
{
    if (DeferredUntilListStands(&DriveListWindow::OnScan))
        return;
    if (m_strSelectedId == QLatin1String(kLostVolumeId)) {
        SearchLostVolume* search = ReturningTo(ReplaceLostVolumeWindow(), this);
        ShowLostVolumeWindow(this, search);
        search->ShowDiskVolumeList();
        return;
    }
    GlobalApp& app = App();
    if (!app.bOpticalSource) {
        if (!DriveListLock().tryLock()) {
            // A load holds the list: its end rebuilds the tiles and takes the press.
            m_pendingAct = &DriveListWindow::OnScan;
            return;
        }
        // The chosen tile's volume, found again by its key: a load may have
        // freed the record it was picked from.
        const CustomDriveWidget* chosen = ChosenTile();
        Drive* record = nullptr;
        if (!chosen || KindOf(chosen) != VolumeTile || MatchRecord(chosen->DriveId(), &record) != Match::Drive)
            record = nullptr;
        app.m_pCurrentDrive = record;
        const bool isProtected = record && record->dwParentId != 0 && record->bStartupVolume == 1
            && record->bSipProtected != 0;
        DriveListLock().unlock();
        if (!record && chosen && KindOf(chosen) == VolumeTile) {
            ForgetGoneTile(chosen);
            return;
        }
        if (!record) {
            app.m_pCurrentDrive = nullptr;
            app.ShowMessage(2, tr("Select location you want to check for deleted & lost data before selecting the 'Scan' button."), 2);
            return;
        }
        if (isProtected) {
            if (!app.bOwnBootMedia) {
                HighSierraRecoveryModeInfo info(this);
                RunModal(info);
            }
            return;
        }
    } else if (!OpenOpticalDevice()) {
        return;
    }
    OpenScanResults();
    ScanResults* results = app.m_pScanResults;
    // The scan starts before the results window is shown in this window's place.
    SaveSharedGeometry(this, false);
    hide();
    if (app.bDeepScanSwitch == 1)
        results->StartDeepScan(0);
    else
        results->StartQuickScan(0);
    RestoreSharedGeometry(results);
    results->show();
}

bool DriveListWindow::OpenOpticalDevice()
{
    GlobalApp& app = App();
    QString path;
    {
        QMutexLocker lock(&DriveListLock());
        if (const OpticalDriveContext* context = app.m_pOpticalContext; context && context->pSelectedDrive)
            path = Latin1(context->pSelectedDrive->RawDevicePath, sizeof context->pSelectedDrive->RawDevicePath);
    }
    // A descriptor left by an earlier disc scan would otherwise leak.
    if (app.hOpticalDevice > 0)
        ::close(app.hOpticalDevice);
    app.hOpticalDevice = 0;
    const int fd = path.isEmpty() ? -1 : OpenRawDevice(path);
    if (fd < 0) {
        app.ShowMessage(2, tr("The disc could not be opened for reading."), 1);
        return false;
    }
    app.hOpticalDevice = fd;
    return true;
}

void DriveListWindow::OpenScanResults()
{
    connect(ReplaceResultsWindow(), &ScanResults::OnGoBack, this, &DriveListWindow::OnThisPage);
}

// --- reloads ---------------------------------------------------------------------------------

void DriveListWindow::OnWidgetDisable()
{
    if (!isVisible())
        return;
    GlobalApp& app = App();
    app.bImagingFlag = 1;
    m_Chrome.tools.lab->setEnabled(true);
    m_Chrome.tools.preferences->setEnabled(false);
    if (!app.bChineseLanguage)
        m_Chrome.tools.help->setEnabled(true);
    m_Chrome.back->setEnabled(false);
    // Scan, Forward and the File menu stay at hand: a press is taken once the list stands.
    if (!m_pLoadingMovie)
        m_pLoadingMovie = new QMovie(QStringLiteral(":/images/Resources/img_Scan.gif"), QByteArray(), this);
    m_pLoadingLabel->setMovie(m_pLoadingMovie);
    m_pLoadingMovie->start();
    m_pLoadingLabel->show();
    m_pRefreshingLabel->show();
}

void DriveListWindow::OnLoadingDrive()
{
    const QString chosenName = TileName(ChosenTile());
    RebuildLayout();
    const auto pending = std::exchange(m_pendingAct, nullptr);
    if (!isVisible())
        return;
    GlobalApp& app = App();
    if (m_pLoadingMovie)
        m_pLoadingMovie->stop();
    for (QPushButton* button : {m_Chrome.tools.lab, m_Chrome.tools.preferences, m_Chrome.tools.tasks, m_Chrome.back,
                                m_Chrome.forward, m_pScanButton})
        button->setEnabled(true);
    if (!app.bChineseLanguage)
        m_Chrome.tools.help->setEnabled(true);
    app.bImagingFlag = 0;
    m_pLoadingLabel->clear();
    m_pLoadingLabel->hide();
    m_pRefreshingLabel->hide();
    // A volume still chosen keeps its deep-scan switch at hand, as the user set it.
    if (!app.m_pCurrentDrive) {
        ResetDeepScanChoice();
        HideDeepScanPanel();
    }
    const bool forChosen = pending == &DriveListWindow::OnScan || pending == &DriveListWindow::ShowChosenInfo;
    if (forChosen && !chosenName.isEmpty() && m_strSelectedKey.isEmpty())
        SayGone(chosenName);
    else if (pending)
        (this->*pending)();
}
