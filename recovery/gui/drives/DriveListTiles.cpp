// The drive list's tiles: which records are offered, the pages of three, the
// selection, the information and unlock actions and the start of a scan.
#include "recovery/gui/drives/DriveListWindow.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "platform/BlockDevices.h"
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
#include <QSet>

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
    // One reading of the devices for all the keys, however many disks there are.
    const MediaSnapshot media;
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

// Every tile's widest name field fits: a tile keeps its place on the page
// whatever its neighbours' names are.
constexpr int kSlotWidth = 280;

QString KeyOf(const CustomDriveWidget* tile)
{
    return tile->property(kDeviceKey).toString();
}

} // namespace

// What a tile shows and stands for.
struct DriveListWindow::TileItem {
    TileKind kind;
    QString key;
    QString id;
    QString discSize;
    QString text;
    QString picture;
    bool sizeToText;
};

// The volumes and discs offered, in the order discovery gives them. Caller
// holds the drive-list lock, since a device load replaces the optical context.
QList<DriveListWindow::TileItem> DriveListWindow::OfferedItems()
{
    QList<TileItem> items;
    for (const TiledVolume& volume : TiledVolumes()) {
        const Drive& d = *volume.record;
        items.append({DriveListWindow::VolumeTile, volume.key, volume.key, QString(), DisplayName(d),
                      d.bExternal == 1 ? QStringLiteral("img_ExternalDrive") : QStringLiteral("img_Drive"), true});
    }
    const OpticalDriveContext* context = App().m_pOpticalContext;
    for (const OpticalDeviceRecord* disc = context && context->bDriveCount ? context->pFirstDrive : nullptr; disc;
         disc = disc->pNext) {
        if (!disc->nMediaPresent)
            continue;
        const QString id = QString::number(disc->bDriveNumber);
        TileItem item{DriveListWindow::DiscTile, QStringLiteral("disc:%1:%2").arg(id).arg(disc->qwDiscSize), id,
                      QString::number(disc->qwDiscSize), DriveListWindow::tr("Blank Media"),
                      QStringLiteral("img_Drive"), false};
        if (!disc->nBlank) {
            QString name = Latin1(disc->VolumeName, sizeof disc->VolumeName).trimmed();
            QString fileSystem;
            if (disc->pDiscInfo) {
                if (name.isEmpty())
                    name = Latin1(disc->pDiscInfo->FallbackName, sizeof disc->pDiscInfo->FallbackName);
                fileSystem = Latin1(disc->pDiscInfo->FileSystemName, sizeof disc->pDiscInfo->FileSystemName);
            }
            item.text = name + QLatin1Char('\n') + DriveListWindow::FormatSizeText(disc->qwDiscSize) + QLatin1Char(' ')
                + fileSystem;
            item.picture = QStringLiteral("img_CDDrive");
            item.sizeToText = true;
        }
        items.append(item);
    }
    return items;
}

QString DriveListWindow::FormatSizeText(quint64 bytes)
{
    return GlobalApp::GetSizeText(bytes);
}

// From a load's start to the window's taking of its end: the reloader's own
// thread may still be on its way out when the end is taken.
bool DriveListWindow::ReloadRunning() const
{
    return m_bRefreshing;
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

CustomDriveWidget* DriveListWindow::MakeTile(const TileItem& item)
{
    auto* tile = new CustomDriveWidget;
    m_pCurrentTile = tile;
    tile->setProperty(kTileKind, int(item.kind));
    tile->setProperty(kDeviceKey, item.key);
    tile->m_pDriveButton->setCheckable(true);
    const QFontMetrics metrics(tile->m_pNameEdit->font());
    const QString shown = metrics.elidedText(item.text, Qt::ElideMiddle, 250);
    tile->m_pNameEdit->setText(shown);
    if (item.sizeToText)
        tile->m_pNameEdit->setFixedSize(metrics.horizontalAdvance(shown) + 30, tile->m_pNameEdit->height());
    tile->m_pDriveButton->setStyleSheet(TileSheet(item.picture.toLatin1().constData()));
    tile->SetDriveId(item.id);
    tile->SetDriveKey(item.discSize);
    connect(tile, &CustomDriveWidget::OnItemClicked, this, &DriveListWindow::OnDriveClicked);
    connect(tile, &CustomDriveWidget::OnInfoClicked, this, &DriveListWindow::OnInfoClicked);
    return tile;
}

QWidget* DriveListWindow::NewPage()
{
    auto* page = new QWidget;
    QGridLayout* grid = BareGrid(page);
    for (int column : {0, 2, 4, 6})
        grid->setColumnStretch(column, 1);
    for (int column : {1, 3, 5})
        grid->setColumnMinimumWidth(column, kSlotWidth);
    m_pSlidesWidget->addWidget(page);
    return page;
}

void DriveListWindow::DropTile(CustomDriveWidget* tile)
{
    // Hidden at once: a tile whose "i" opened the information dialog is deleted
    // only when the dialog has closed, and until then would be drawn over the others.
    tile->hide();
    if (QWidget* page = tile->parentWidget(); page && page->layout())
        page->layout()->removeWidget(tile);
    tile->deleteLater();
}

void DriveListWindow::ShowDriveTiles()
{
    RefreshTiles();
    m_pSlidesWidget->setCurrentIndex(0);
    OnButtonHandle(false, m_pSlidesWidget->count() > 1);
}

// The tiles that stay keep their widgets and, on the pages up to the one in
// view, their places: a gone one leaves its place empty there, and new ones
// come after them. Past the page in view the tiles close up, the lost-volume
// tile last, so a hole is never filled under the user's eyes.
void DriveListWindow::RefreshTiles()
{
    QList<TileItem> items;
    {
        // Right after a load, so the list is free; the walk must not meet the next load's free.
        QMutexLocker lock(&DriveListLock());
        const MediaSnapshot media;
        items = OfferedItems();
    }
    items.append({LostVolumeTile, QStringLiteral("lost"), QLatin1String(kLostVolumeId), QString(),
                  tr("Can't Find Volume"), QStringLiteral("img_CannotFind"), true});
    // A record without a device has no identity across loads: its tile is made anew.
    QSet<QString> offered;
    for (const TileItem& item : std::as_const(items))
        if (!item.key.startsWith(kNoDeviceKey))
            offered.insert(item.key);

    int view = std::max(0, m_pSlidesWidget->currentIndex());
    const qsizetype pinned = qsizetype(view + 1) * 3;
    QList<CustomDriveWidget*> places, after;
    CustomDriveWidget* lost = nullptr;
    QSet<QString> kept;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        CustomDriveWidget* tile = m_slots[i];
        const bool stays = tile && offered.contains(KeyOf(tile));
        if (tile && !stays)
            DropTile(tile);
        if (stays)
            kept.insert(KeyOf(tile));
        if (i < pinned)
            places.append(stays ? tile : nullptr);
        else if (stays && KindOf(tile) == LostVolumeTile)
            lost = tile;
        else if (stays)
            after.append(tile);
    }
    for (const TileItem& item : std::as_const(items)) {
        if (kept.contains(item.key))
            continue;
        CustomDriveWidget* tile = MakeTile(item);
        if (item.kind == LostVolumeTile)
            lost = tile;
        else
            after.append(tile);
    }
    places += after;
    if (lost)
        places.append(lost);
    // A page before the one in view that lost all its tiles goes; the page in view stays as it is.
    for (int page = view - 1; page >= 0; --page) {
        const qsizetype first = qsizetype(page) * 3;
        if (places.mid(first, 3) != QList<CustomDriveWidget*>(3, nullptr))
            continue;
        places.remove(first, 3);
        QWidget* empty = m_pSlidesWidget->widget(page);
        m_pSlidesWidget->removeWidget(empty);
        empty->deleteLater();
        --view;
    }
    while (!places.isEmpty() && !places.last())
        places.removeLast();
    m_slots = places;
    m_tiles.clear();
    for (CustomDriveWidget* tile : std::as_const(m_slots))
        if (tile)
            m_tiles.append(tile);
    PlaceSlots();
    m_pSlidesWidget->setCurrentIndex(std::min(view, m_pSlidesWidget->count() - 1));
}

// Tiles fill columns 1, 3 and 5 of a page; the fourth opens the next page.
void DriveListWindow::PlaceSlots()
{
    const int pages = std::max(1, int((m_slots.size() + 2) / 3));
    while (m_pSlidesWidget->count() < pages)
        m_pCurrentPage = NewPage();
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        CustomDriveWidget* tile = m_slots[i];
        if (!tile)
            continue;
        QWidget* page = m_pSlidesWidget->widget(int(i / 3));
        auto* grid = static_cast<QGridLayout*>(page->layout());
        const int column = 1 + 2 * int(i % 3);
        int row = 0, at = -1, rows = 0, columns = 0;
        if (const int index = grid->indexOf(tile); index >= 0)
            grid->getItemPosition(index, &row, &at, &rows, &columns);
        if (at == column)
            continue;
        if (QWidget* old = tile->parentWidget(); old && old->layout())
            old->layout()->removeWidget(tile);
        grid->addWidget(tile, 0, column, Qt::AlignHCenter);
        tile->show();
    }
    while (m_pSlidesWidget->count() > pages) {
        QWidget* page = m_pSlidesWidget->widget(m_pSlidesWidget->count() - 1);
        m_pSlidesWidget->removeWidget(page);
        page->deleteLater();
    }
    m_pCurrentPage = m_pSlidesWidget->widget(m_pSlidesWidget->count() - 1);
}

void DriveListWindow::RebuildLayout()
{
    RefreshTiles();
    const int page = m_pSlidesWidget->currentIndex();
    OnButtonHandle(page > 0, page < m_pSlidesWidget->count() - 1);
    FollowChoice();
}

// Record pointers do not survive a load: the chosen item is found again by
// its identity. The current drive is this window's only while it is the one
// in use, and then names that same item again or nothing; a hidden list
// leaves it to the window in use.
void DriveListWindow::FollowChoice()
{
    CustomDriveWidget* chosen = m_strSelectedKey.startsWith(kNoDeviceKey) ? nullptr : ChosenTile();
    const bool visible = isVisible();
    GlobalApp& app = App();
    if (!chosen) {
        const bool had = !m_strSelectedKey.isEmpty();
        m_strSelectedId.clear();
        m_strSelectedKey.clear();
        m_bChoicePending = false;
        if (visible) {
            app.m_pCurrentDrive = nullptr;
            app.bOpticalSource = 0;
        }
        if (had && visible) {
            ResetDeepScanChoice();
            HideDeepScanPanel();
        }
        return;
    }
    if (!visible)
        return;
    if (std::exchange(m_bChoicePending, false)) {
        TakeChoice(chosen);
        return;
    }
    QMutexLocker lock(&DriveListLock());
    if (KindOf(chosen) == VolumeTile) {
        Drive* record = nullptr;
        app.m_pCurrentDrive = MatchRecord(chosen->DriveId(), &record) == Match::Drive ? record : nullptr;
    } else if (KindOf(chosen) == DiscTile) {
        if (OpticalDeviceRecord* disc = MatchDisc(chosen)) {
            app.bOpticalSource = 1;
            app.m_pOpticalContext->pSelectedDrive = disc;
        }
    }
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
    m_bChoicePending = false;
    App().m_pCurrentDrive = nullptr;
    App().bOpticalSource = 0;
    m_strSelectedId.clear();
    m_strSelectedKey.clear();
    ResetDeepScanChoice();
    HideDeepScanPanel();
}

void DriveListWindow::OnDriveClicked(QString id)
{
    CustomDriveWidget* clicked = nullptr;
    for (CustomDriveWidget* tile : std::as_const(m_tiles))
        if (!clicked && IsClickedTile(tile, id, sender()))
            clicked = tile;
    // During a load the records are being freed: the click is noted by its
    // device and taken once the list stands.
    if (ReloadRunning()) {
        UnselectAllTiles();
        m_strSelectedKey.clear();
        ResetDeepScanChoice();
        if (!clicked)
            return;
        m_strSelectedKey = KeyOf(clicked);
        m_bChoicePending = true;
        clicked->m_pDriveButton->setChecked(true);
        clicked->m_pNameEdit->setStyleSheet(QLatin1String(kNameSelected));
        // Its "i" is at hand at once: a press is answered once the list stands.
        clicked->m_pInfoButton->setVisible(KindOf(clicked) != LostVolumeTile);
        return;
    }
    UnselectAllTiles();
    m_strSelectedKey.clear();
    m_bChoicePending = false;
    if (clicked)
        TakeChoice(clicked);
}

// The chosen tile's source becomes the current one; a locked volume asks for
// its passphrase, a gone one is said to be gone.
void DriveListWindow::TakeChoice(CustomDriveWidget* tile)
{
    if (!DriveListLock().tryLock()) {
        // A load holds the list: its end takes the choice.
        m_strSelectedKey = KeyOf(tile);
        m_bChoicePending = true;
        return;
    }
    App().bOpticalSource = 0;
    UnselectAllTiles();
    m_strSelectedKey.clear();
    m_strSelectedId = tile->DriveId();
    QString locked;
    const bool chosen = ChooseTile(tile, &locked);
    DriveListLock().unlock();
    if (!locked.isEmpty())
        UnlockEncryptedVolume(locked);
    else if (!chosen)
        ForgetGoneTile(tile);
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
    return tile ? LabelInText(tile->m_pNameEdit->text().section(QLatin1Char('\n'), 0, 0)) : QString();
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
    m_bRefreshing = true;
    if (!isVisible())
        return;
    GlobalApp& app = App();
    app.bImagingFlag = 1;
    // Every button stays at hand: a press is answered once the list stands.
    if (!m_pLoadingMovie)
        m_pLoadingMovie = new QMovie(QStringLiteral(":/images/Resources/img_Scan.gif"), QByteArray(), this);
    m_pLoadingLabel->setMovie(m_pLoadingMovie);
    m_pLoadingMovie->start();
    m_pLoadingLabel->show();
    m_pRefreshingLabel->show();
}

void DriveListWindow::OnLoadingDrive()
{
    m_bRefreshing = false;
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
    const CustomDriveWidget* chosen = ChosenTile();
    if (!chosen || KindOf(chosen) != VolumeTile) {
        ResetDeepScanChoice();
        HideDeepScanPanel();
    }
    const bool forChosen = pending == &DriveListWindow::OnScan || pending == &DriveListWindow::ShowChosenInfo;
    if (!chosenName.isEmpty() && !chosen)
        SayGone(chosenName);
    if (pending && !(forChosen && !chosenName.isEmpty() && !chosen))
        (this->*pending)();
}
