#include "recovery/gui/image/CreateImage.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "platform/DestinationDevice.h"
#include "common/DriveRows.h"
#include "recovery/gui/app/BusyOverlay.h"
#include "recovery/gui/app/DestinationCheck.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/HighSierraRecoveryModeInfo.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "ui/Passphrase.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/ProgramExit.h"
#include "recovery/gui/app/QWaitClass.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "common/VolumeUnlock.h"
#include "recovery/gui/image/CreatingImage.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/image/SelectRegionDlg.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

#include <cstring>
#include <mutex>

namespace {

constexpr int kIdColumn = 1;
// The row's record across reloads, which renumber the records.
constexpr int kDeviceKeyRole = Qt::UserRole + 1;

bool IsListable(const StoredDrive& v)
{
    return v.dwParentId != 0 && v.bFreeOrSystem == 0;
}

QString StoreNameOf(const StoredDrive& v)
{
    return ZeroEndedText(v.PhysicalDevicePath, sizeof v.PhysicalDevicePath);
}

QTreeWidgetItem* MakeRow(const StoredDrive& d, const QString& name, const QIcon& icon, const QString& fileSystem)
{
    auto* item = new QTreeWidgetItem;
    const QFont font(QStringLiteral("Helvetica Neue"), 13);
    item->setText(0, name);
    item->setIcon(0, icon);
    item->setSizeHint(0, QSize(40, 40));
    item->setText(kIdColumn, QString::number(d.dwId));
    item->setData(0, kDeviceKeyRole, DriveChoice::KeyOf(d));
    item->setText(2, QString::fromLatin1(GetTextField(d.SizeText, sizeof d.SizeText)) + QLatin1Char(' '));
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(3, fileSystem);
    for (int column : {0, 2, 3})
        item->setFont(column, font);
    return item;
}

QString RowKey(const QTreeWidgetItem* item)
{
    return item->data(0, kDeviceKeyRole).toString();
}

} // namespace

CreateImage::CreateImage(QWidget* parent)
    : Frameless<QMainWindow>(parent, kMainWindowCaption), m_Pending([this] { return !ReloadRunning() && DriveListIsFree(); })
{
    ui.setupUi(this);
    m_Chrome = SetUpChromedWindow(this);
    CreatePage();
    SetCentralFrame(this, m_Chrome.strip, m_pPageLabel);
    CreateRegionDialog();
    SetNoFocus();
    AttachSettingsMenu(m_Chrome.tools.preferences, this);
    CreateTasksMenu();
    ConnectSignals();
}

CreateImage::~CreateImage()
{
    // The region dialog has no parent; it goes with the window.
    delete m_pRegionDlg;
}

void CreateImage::CreatePage()
{
    m_pHeadingLabel = Caption(tr("Create Image"), 30);
    m_pHeadingLabel->setFixedHeight(40);
    m_pHeadingLabel->setObjectName(QStringLiteral("HeadingLabel"));
    QGridLayout* heading = CentredRow(m_pHeadingLabel);

    m_pDescriptionLabel = Caption(
        tr("Select the drive or volume to create a sector by sector image. This is useful in case your drive or "
           "volume has bad sectors. Once the image has been created successfully, it will be listed automatically "
           "in the list and can be used for data recovery."),
        13);
    m_pDescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    m_pDescriptionLabel->setWordWrap(true);
    // A fixed height cut the wrapped text at a narrow width: it takes the lines it needs.
    m_pDescriptionLabel->setMinimumHeight(60);

    m_pNextButton = new QPushButton(tr("Next"));
    m_pNextButton->setFixedSize(118, 45);
    m_pNextButton->setFont(QFont(QStringLiteral("Helvetica Neue"), 16));
    SetRoleColour(m_pNextButton, QPalette::ButtonText, kWhite);
    m_pNextButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/SearchLostVolume/img_Search.png)}"
        "QPushButton:hover { border-image: url(:/images/SearchLostVolume/img_Search.png)}"
        "QPushButton:pressed { border-image: url(:/images/SearchLostVolume/img_Search.png);}"
        "QPushButton:disabled { border-image: url(:/images/SearchLostVolume/img_SearchDisable.png);}"));
    QGridLayout* nextRow = BareGrid();
    nextRow->setColumnStretch(0, 1);
    nextRow->addWidget(m_pNextButton, 0, 1, Qt::AlignRight);
    nextRow->setColumnMinimumWidth(2, 10);

    GlobalApp& app = App();
    const int advancedWidth = app.bGermanLanguage    ? 200
                              : app.bFrenchLanguage  ? 140
                              : app.bItalianLanguage ? 150
                              : app.bSpanishLanguage ? 160
                                                     : 130;
    m_pAdvancedButton = new QPushButton(tr("Advanced Settings"));
    m_pAdvancedButton->setFont(QFont(QStringLiteral("Helvetica Neue"), 14));
    SetRoleColour(m_pAdvancedButton, QPalette::ButtonText, kWhite);
    m_pAdvancedButton->setFlat(true);
    m_pAdvancedButton->setStyleSheet(QStringLiteral("QPushButton:pressed{border:none;}"));
    m_pAdvancedButton->setFixedSize(advancedWidth, 32);
    m_pAdvancedButton->setCursor(Qt::PointingHandCursor);
    m_pAdvancedButton->setEnabled(false);
    m_pRangeIcon = new QLabel;
    m_pRangeIcon->setFixedSize(24, 24);
    m_pRangeIcon->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_SelectRange.png")));
    m_pRangeIcon->setAlignment(Qt::AlignCenter);
    m_pRangeIcon->setEnabled(false);

    m_pDriveTree = new QTreeWidget;
    m_pDriveTree->setFrameShape(QFrame::NoFrame);
    m_pDriveTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_pDriveTree->setAutoFillBackground(true);
    m_pDriveTree->setAlternatingRowColors(true);
    m_pDriveTree->setColumnCount(4);
    m_pDriveTree->setHeaderLabels({QStringLiteral("               ") + tr("Media Name"), QStringLiteral("ID"),
                                   tr("Size") + QStringLiteral("  "), QStringLiteral(" ") + tr("File System")});
    m_pDriveTree->setColumnHidden(kIdColumn, true);
    const int widths[] = {450, 50, 150, 150};
    for (int i = 0; i < 4; ++i)
        m_pDriveTree->header()->resizeSection(i, widths[i]);
    m_pDriveTree->setFont(QFont(QStringLiteral("Helvetica Neue"), 10));
    m_pDriveTree->setTextElideMode(Qt::ElideMiddle);
    m_pDriveTree->setMinimumWidth(255);
    m_pDriveTree->setFocusPolicy(Qt::StrongFocus);
    m_pDriveTree->header()->setStretchLastSection(true);
    m_pDriveTree->header()->setCascadingSectionResizes(false);
    m_pDriveTree->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    m_pDriveTree->setIconSize(QSize(36, 36));
    setMouseTracking(true);
    QPalette colours = m_pDriveTree->palette();
    SetRoleInAllGroups(colours, QPalette::WindowText, QColor(116, 116, 141));
    SetRoleInAllGroups(colours, QPalette::Text, QColor(116, 116, 141));
    SetListRowColours(colours);
    m_pDriveTree->setPalette(colours);
    m_pDriveTree->header()->setStyleSheet(QStringLiteral(
        "QHeaderView::section{background-color: rgb(66,66,76); color: white; border: 1px solid #74748D; "
        "height: 26px; font-size: 14pt;}"));

    m_Busy.Attach(m_pDriveTree, tr("Refreshing Drive List, Please wait..."));

    m_pChoiceNotice = Caption(QString(), 12);
    m_pChoiceNotice->setObjectName(QStringLiteral("ChoiceNotice"));
    m_pChoiceNotice->setWordWrap(true);
    m_pChoiceNotice->hide();

    QGridLayout* advancedRow = BareGrid();
    advancedRow->addWidget(m_pChoiceNotice, 0, 0);
    advancedRow->setColumnStretch(0, 1);
    advancedRow->addWidget(m_pRangeIcon, 0, 1);
    advancedRow->addWidget(m_pAdvancedButton, 0, 2);

    QGridLayout* middle = BareGrid();
    middle->addWidget(m_pDescriptionLabel, 0, 1);
    middle->addWidget(m_pDriveTree, 1, 1);
    middle->addLayout(advancedRow, 2, 1);
    middle->setRowMinimumHeight(3, 10);
    middle->setColumnMinimumWidth(0, 50);
    middle->setColumnMinimumWidth(3, 50);

    QGridLayout* page = PageLabelGrid(m_pPageLabel, heading);
    page->addLayout(middle, 3, 0);
    page->setRowMinimumHeight(4, 15);
    page->setRowMinimumHeight(5, 30);
    page->addLayout(nextRow, 6, 0);
    page->setRowMinimumHeight(7, 8);
    m_pNextButton->setVisible(true);
}

void CreateImage::CreateRegionDialog()
{
    m_pRegionDlg = new SelectRegionDlg(nullptr);
    m_pRegionDlg->CreateSpanSlider();
    m_pRegionDlg->hide();
}

void CreateImage::SetNoFocus()
{
    SetChromeNoFocus(m_Chrome);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPageLabel, m_pHeadingLabel, m_pNextButton})
        w->setFocusPolicy(Qt::NoFocus);
}

void CreateImage::CreateTasksMenu()
{
    m_Tasks = MakeTasksActions(this);
    // Nothing was scanned here, and this is the imaging window.
    m_Tasks.saveScan->setEnabled(false);
    m_Tasks.createImage->setEnabled(false);
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &CreateImage::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &CreateImage::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &CreateImage::OnLoadImageWindow);
}

void CreateImage::ConnectSignals()
{
    if (QWaitClass* splash = App().m_pWaitWin) {
        connect(splash, &QWaitClass::WidgetDisable, this, &CreateImage::OnWidgetDisable);
        connect(splash, &QWaitClass::IntimateToRefreshDrives, this, &CreateImage::OnLoadingDrive);
    }
    connect(&m_ReloadForReturn, &QThreadLoad::OnRefreshing, this, &CreateImage::OnWidgetDisable);
    connect(&m_ReloadForReturn, &QThreadLoad::OnLoading, this, &CreateImage::OnReLoadingDrive);
    connect(&m_ReloadForList, &QThreadLoad::OnRefreshing, this, &CreateImage::OnWidgetDisable);
    connect(&m_ReloadForList, &QThreadLoad::OnLoading, this, &CreateImage::OnLoadingDrive);
    connect(m_Chrome.forward, &QPushButton::clicked, this, &CreateImage::OnCreateImage);
    connect(m_pNextButton, &QPushButton::clicked, this, &CreateImage::OnCreateImage);
    connect(m_Chrome.back, &QPushButton::clicked, this, &CreateImage::OnBack);
    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &CreateImage::OpenHelp);
    connect(m_pAdvancedButton, &QPushButton::clicked, this, &CreateImage::OnAdvanceSettings);
    connect(m_pDriveTree, &QTreeWidget::itemClicked, this, &CreateImage::OnDriveSelection);
    m_pRowWatcher = new TreeChoiceWatcher(m_pDriveTree, kDeviceKeyRole);
    connect(m_pRowWatcher, &TreeChoiceWatcher::RowChosen, this, [this](QTreeWidgetItem* row) { OnDriveSelection(row, 0); });
}

bool CreateImage::ReloadRunning() const
{
    return App().bDriveListLoading || m_ReloadForReturn.isRunning() || m_ReloadForList.isRunning();
}

void CreateImage::EnableChoiceButtons(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_Chrome.forward, m_pNextButton, m_pAdvancedButton, m_pRangeIcon})
        w->setEnabled(enable);
}

// --- showing and leaving ----------------------------------------------------------

void CreateImage::showEvent(QShowEvent* event)
{
    Frameless<QMainWindow>::showEvent(event);
    // Every window that sends the user here shows this one: each visit starts
    // from an empty choice and a tree built from the current drive list.
    if (!event->spontaneous()) {
        ResetSelection();
        FillDriveTree();
    }
}

void CreateImage::resizeEvent(QResizeEvent*)
{
    SaveSharedGeometry(this, true);
}

void CreateImage::LeaveForHome()
{
    App().m_pCurrentDrive = nullptr;
    if (App().m_pMainWindow)
        HandOver(this, App().m_pMainWindow, true);
    else
        hide();
}

void CreateImage::OnBack()
{
    if (m_Pending.Holds([this] { OnBack(); }))
        return;
    GlobalApp& app = App();
    app.bRegionResetPending = 0;
    app.bSameSourceClicked = 0;
    app.nSelectedSourceId = -1;
    LeaveForHome();
}

void CreateImage::OnThisPage()
{
    GlobalApp& app = App();
    app.bRegionResetPending = 0;
    app.bSameSourceClicked = 0;
    app.nSelectedSourceId = -1;
    RestoreSharedGeometry(this);
    show();   // showEvent forgets the source and refills the tree
}

void CreateImage::OnLoadScanWindow()
{
    if (m_Pending.Holds([this] { OnLoadScanWindow(); }))
        return;
    ReturningTo(OpenLoadScanWindow(this), this);
}

void CreateImage::OnLoadImageWindow()
{
    if (m_Pending.Holds([this] { OnLoadImageWindow(); }))
        return;
    ReturningTo(OpenLoadImageWindow(this), this);
}

void CreateImage::OnCreateImageWindow()
{
    RestoreSharedGeometry(this);
    show();
}

void CreateImage::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Create_Image.htm")));
}

void CreateImage::closeEvent(QCloseEvent* event)
{
    // A close pressed while the list is rebuilt is asked about once it stands.
    if (App().bBusy || m_Pending.Holds([this] { close(); }) || ReloadRunning()) {
        event->ignore();
        return;
    }
    if (ConfirmProgramClose(event, this, true) && OfferLabConsultation(this))
        QCoreApplication::exit(0);
}

// --- region ------------------------------------------------------------------------

void CreateImage::OnAdvanceSettings()
{
    if (m_Pending.Holds([this] { OnAdvanceSettings(); }))
        return;
    GlobalApp& app = App();
    // The range is loaded before the dialog shows, so the user's own entry in
    // the open dialog is never replaced.
    if (app.bRegionResetPending && !app.bSameSourceClicked)
        m_pRegionDlg->SetRegionRange();
    m_pRegionDlg->show();
}

// --- the tree --------------------------------------------------------------------

void CreateImage::FillDriveTree()
{
    // Rows come and go here: none of that is the user choosing one.
    m_pRowWatcher->Hold(true);
    const auto filled = qScopeGuard([this] { m_pRowWatcher->Hold(false); });
    m_Choice.Clear();
    m_pRowWatcher->SetHandled(QString());
    m_pDriveTree->clear();
    EnableChoiceButtons(false);
    m_pDriveTree->setIconSize(QSize(36, 36));
    m_pDriveTree->clearSelection();
    GlobalApp& app = App();
    app.bRegionResetPending = 0;
    // The records of the last fill may be gone after a reload.
    app.m_pCurrentDrive = nullptr;

    // A reload that holds the list refills the tree when it ends.
    std::unique_lock<QMutex> lock(DriveListLock(), std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (pDriveListStart)
        app.nSelectedSourceId = -1;
    // Each row's key names its medium: one reading of the devices for them all.
    const MediaSnapshot media;
    const QIcon internalIcon(QStringLiteral(":/images/DriveWindow/img_Drive.png"));
    const QIcon externalIcon(QStringLiteral(":/images/DriveWindow/img_ExternalDrive.png"));
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwParentId != 0 || d->dwKind != 1)
            continue;
        QIcon icon;
        if (d->bExternal == 0)
            icon = internalIcon;
        else if (d->bExternal == 1 && d->bSpecialMedia == 0)
            icon = externalIcon;
        else
            continue;
        QTreeWidgetItem* row = MakeRow(*d, RecordDisplayName(*d), icon, tr("--"));
        m_pDriveTree->addTopLevelItem(row);
        bool ownMedia = false;
        for (const Drive* v = pDriveListStart; v && !ownMedia; v = v->pNext) {
            if (v->bHidden != 0 || !IsVolumeOf(*v, *d))
                continue;
            const QString name = ZeroEndedText(v->DisplayName, sizeof v->DisplayName).left(129);
            if (name.compare(app.strRunTogetherName, Qt::CaseInsensitive) == 0) {
                ownMedia = true;
                break;
            }
            row->addChild(MakeRow(*v, name, icon,
                                  QString::fromLatin1(GetTextField(v->FileSystemName, sizeof v->FileSystemName))));
            row->setExpanded(true);
        }
        if (ownMedia)
            delete m_pDriveTree->takeTopLevelItem(m_pDriveTree->indexOfTopLevelItem(row));
    }
}

void CreateImage::ResetSelection()
{
    GlobalApp& app = App();
    m_Choice.Clear();
    m_strPendingKey.clear();
    m_strPendingName.clear();
    m_pRowWatcher->SetHandled(QString());
    m_pChoiceNotice->hide();
    app.m_pCurrentDrive = nullptr;
    app.nSourceFirstSector = 0;
    app.nSourceEndSector = 0;
    m_pRegionDlg->SetRegionRange();
}

void CreateImage::DeselectRows()
{
    m_Choice.Clear();
    m_pDriveTree->clearSelection();
    m_pDriveTree->setSelectionMode(QAbstractItemView::SingleSelection);
}

void CreateImage::OnDriveSelection(QTreeWidgetItem* item, int)
{
    GlobalApp& app = App();
    if (!item || app.bBusy)
        return;
    const QString key = RowKey(item);
    m_pRowWatcher->SetHandled(key);
    std::unique_lock<QMutex> lock(DriveListLock(), std::try_to_lock);
    // While the records are being rebuilt the row is chosen once the list
    // stands; Next waits for it, so it stays at hand.
    if (ReloadRunning() || !lock.owns_lock()) {
        m_Choice.Clear();
        app.m_pCurrentDrive = nullptr;
        EnableChoiceButtons(true);
        m_strPendingKey = key;
        m_strPendingName = item->text(0).trimmed();
        m_Pending.Answer([this, key] { RestoreChoice(key, false); });
        return;
    }
    const quint32 id = item->text(kIdColumn).toUInt();
    app.bRegionResetPending = 1;
    app.bSameSourceClicked = 0;
    if (app.nSelectedSourceId != -1 && quint32(app.nSelectedSourceId) == id && m_Choice.Key() == key) {
        app.bSameSourceClicked = 1;
        return;
    }
    ClearChoice();
    m_pChoiceNotice->hide();

    Drive* d = DriveChoice::RecordOfRow(id, key);
    bool chosen = false;
    if (d && d->dwParentId != 0) {
        if (d->bCoreStorage != 0 && d->bCoreStorageUnlocked == 0) {
            const QString identifier = QString::fromLatin1(
                reinterpret_cast<const char*>(d->CoreStorageInfo),
                int(strnlen(reinterpret_cast<const char*>(d->CoreStorageInfo), sizeof d->CoreStorageInfo)));
            lock.unlock();
            UnlockVolume(identifier);
            return;
        }
        if (!(d->bStartupVolume == 1 && d->bSipProtected != 0 && app.bOwnBootMedia)) {
            m_Choice.Take(*d);
            app.m_pCurrentDrive = d;
            app.nSelectedSourceId = qint32(d->dwId);
            EnableChoiceButtons(true);
            SetVolumeRange();
            app.bImageVolumeSource = 0;
            chosen = true;
        }
    } else if (d && d->dwKind == 1 && d->bExternal <= 1) {
        if (!(d->bSipProtected != 0 && app.bOwnBootMedia)) {
            m_Choice.Take(*d);
            app.m_pCurrentDrive = d;
            app.nSelectedSourceId = qint32(d->dwId);
            const bool encrypted = HasEncryptedVolume();
            EnableChoiceButtons(!encrypted);
            SetDiskRange();
            chosen = !encrypted;
        }
    }
    if (!chosen) {
        app.nSelectedSourceId = -1;
        m_Choice.Clear();
    }
}

void CreateImage::ClearChoice()
{
    m_Choice.Clear();
    App().m_pCurrentDrive = nullptr;
    EnableChoiceButtons(false);
}

QString CreateImage::ChoiceNotice() const
{
    return m_pChoiceNotice->isHidden() ? QString() : m_pChoiceNotice->text();
}

// After a reload: the source chosen before it, or clicked during it, is chosen
// again in the new list while it is there; one chosen before keeps the range
// the user set for it.
void CreateImage::RestoreChoice(const QString& key, bool keepRange)
{
    GlobalApp& app = App();
    const auto first = app.nSourceFirstSector, end = app.nSourceEndSector;
    const auto imageFirst = app.nImageFirstSector, imageEnd = app.nImageEndSector;
    const quint8 resetPending = app.bRegionResetPending;
    const bool pending = !key.isEmpty() && key == m_strPendingKey;
    if (pending)
        m_strPendingKey.clear();
    if (key.isEmpty())
        return;
    for (QTreeWidgetItemIterator it(m_pDriveTree); *it; ++it) {
        if (RowKey(*it) != key)
            continue;
        {
            m_pRowWatcher->Hold(true);
            const auto done = qScopeGuard([this] { m_pRowWatcher->Hold(false); });
            MarkChosen(m_pDriveTree, *it);
        }
        m_pRowWatcher->SetHandled(QString());
        OnDriveSelection(*it, 0);
        if (keepRange && m_Choice.IsSet()) {
            app.nSourceFirstSector = first;
            app.nSourceEndSector = end;
            app.nImageFirstSector = imageFirst;
            app.nImageEndSector = imageEnd;
            app.bRegionResetPending = resetPending;
        }
        return;
    }
    if (pending) {
        ClearChoice();
        m_pChoiceNotice->setText(RowNotListedText(m_strPendingName));
        m_pChoiceNotice->show();
    }
}

bool CreateImage::HasEncryptedVolume()
{
    if (!m_Choice.IsSet())
        return false;
    const QString path = RecordDevicePath(m_Choice.Record());
    for (const Drive* v = pDriveListStart; v; v = v->pNext) {
        if (v->bCoreStorage != 1 || !IsListable(*v))
            continue;
        if ((v->bCoreStorageUnlocked == 0 && RecordDevicePath(*v) == path)
            || (v->bCoreStorageUnlocked == 1 && StoreNameOf(*v) == path))
            return true;
    }
    return false;
}

void CreateImage::SetDiskRange()
{
    GlobalApp& app = App();
    const Drive* d = &m_Choice.Record();
    app.nSourceFirstSector = app.nImageFirstSector = 0;
    app.nSourceEndSector = app.nImageEndSector = d->llTotalBytes / 512;
}

void CreateImage::SetVolumeRange()
{
    GlobalApp& app = App();
    const Drive* d = &m_Choice.Record();
    // The record counts sectors of its device; the imaging thread reads 512-byte
    // units, so a volume on a 4 KiB-sector disk is converted here.
    const quint64 sectorSize = d->dwSectorSize ? d->dwSectorSize : 512;
    const quint64 first = d->llStartSector * sectorSize / 512;
    app.nSourceFirstSector = app.nImageFirstSector = first;
    app.nSourceEndSector = app.nImageEndSector = first + d->llSectorCount * sectorSize / 512;
}

void CreateImage::UnlockVolume(const QString& identifier)
{
    EFSPasswordDlg dialog(nullptr);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    if (!dialog.ui.UnlockButton->isChecked()) {
        if (dialog.ui.CancelButton->isChecked())
            DeselectRows();
        return;
    }
    GlobalApp& app = App();
    const QString heading = tr("The password entered might be wrong.");
    const QString failed = tr("Logical Volume failed to unlock.");
    QByteArray passphrase = TakePassphrase(*dialog.ui.PasswordLineEdit);
    if (passphrase.isEmpty()) {
        app.ShowMediumMessage(2, heading, failed);
        DeselectRows();
        return;
    }
    const ToolResult result = RunUnlockTool(identifier, passphrase);
    const UnlockOutput output = ReadUnlockOutput(result.out);
    if (output.unlocked == 2) {
        app.ShowMessage(2, tr("Logical Volume successfully unlocked."), 1);
    } else if (output.lines > 0 || !result.started) {
        app.ShowMediumMessage(2, heading, failed);
        DeselectRows();
    } else {
        app.ShowMessage(2, tr("Logical Volume already unlocked."), 1);
        m_ReloadForList.start(QThread::InheritPriority);
    }
}

// --- reloads ----------------------------------------------------------------------

void CreateImage::OnWidgetDisable()
{
    if (!isVisible())
        return;
    m_Loading.Set();
    // Every button and menu stays at hand: a press is answered once the list stands.
    ShowChromeRefreshing(m_Chrome);
    m_Busy.Start(this);
}

void CreateImage::OnLoadingDrive()
{
    // The flag this window set ends with its reload, shown or not: other
    // windows take it for a load still running.
    m_Loading.End();
    if (!isVisible())
        return;
    m_Busy.Stop();
    ShowChromeBusy(m_Chrome, false);
    EnableChoiceButtons(false);
    const DriveChoice before = m_Choice;
    {
        TreeViewKeeper view(m_pDriveTree, kDeviceKeyRole);
        FillDriveTree();
        view.Restore();
    }
    m_pDriveTree->setSelectionMode(QAbstractItemView::SingleSelection);
    if (App().m_pDriveListWindow)
        App().m_pDriveListWindow->RebuildLayout();
    // Last: the hidden drive list makes its own choice current as it rebuilds.
    // A volume rewritten since it was chosen is not the one chosen.
    const SourceState state = before.IsSet() ? before.Check() : SourceState::Same;
    if (state == SourceState::Same)
        RestoreChoice(before.Key(), true);
    if (before.IsSet() && !m_Choice.IsSet()) {
        App().m_pCurrentDrive = nullptr;
        m_pDriveTree->setCurrentItem(nullptr);
        m_pChoiceNotice->setText(ChoiceLostText(before, state));
        m_pChoiceNotice->show();
    }
    // A row chosen during the reload is chosen next; Next waits for it.
    if (!m_strPendingKey.isEmpty())
        EnableChoiceButtons(true);
    m_Pending.AnswerQueued();
}

void CreateImage::OnReLoadingDrive()
{
    m_Loading.End();
    if (!isVisible())
        return;
    m_Busy.Stop();
    ShowChromeBusy(m_Chrome, false);
    m_Chrome.forward->setEnabled(false);
    LeaveForHome();
}

// --- destination and start --------------------------------------------------------------

QString CreateImage::ProposedImageName(const StoredDrive& source, const QDateTime& now)
{
    QString name = ZeroEndedText(source.DisplayName, sizeof source.DisplayName).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Untitled-Image");
    const QLocale c = QLocale::c();
    name += QStringLiteral(", ") + c.toString(now.date(), QStringLiteral("ddd MMM d yyyy")) + QLatin1Char(' ')
            + now.time().toString(QStringLiteral("HH:mm:ss"));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name += QStringLiteral(".dmg");
    if (QString::fromLatin1(name.toLatin1()) != name)
        return QStringLiteral("Untitled-Image.dmg");
    return name;
}

void CreateImage::OnCreateImage()
{
    GlobalApp& app = App();
    if (ReloadRunning() || !m_Pending.IsEmpty()) {
        // Answered on the item chosen at the press, a row chosen during the
        // refresh too: refused by name when it is not chosen once the list stands.
        const QString pressedKey = m_Choice.IsSet() ? m_Choice.Key() : m_strPendingKey;
        const QString pressedName = m_Choice.IsSet() ? m_Choice.Name() : m_strPendingName;
        m_Pending.Answer([this, pressed = m_Choice, pressedKey, pressedName] {
            if (m_Choice.IsSet() && m_Choice.Key() == pressedKey)
                OnCreateImage();
            else if (!pressed.IsSet() || SourceStillChosen(pressed))
                App().ShowMediumMessage(2, tr("The chosen source cannot be imaged."), PressNotChosenText(pressedName));
        });
        return;
    }
    if (!m_Choice.IsSet())
        return;
    // The job is made of the item chosen, whatever the list does meanwhile:
    // the copy of its record and its range as they are now.
    const DriveChoice choice = m_Choice;
    const quint64 first = app.nImageFirstSector, end = app.nImageEndSector;
    if (!SourceStillChosen(choice))
        return;
    const Drive* s = &choice.Record();
    if ((s->dwParentId != 0 && s->bStartupVolume == 1 && s->bSipProtected != 0)
        || (s->dwParentId == 0 && s->dwKind == 1 && s->bSipProtected != 0)) {
        HighSierraRecoveryModeInfo info(this);
        RunModal(info);
        return;
    }
    QFileDialog chooser(this, tr("Creating Media Image to Save"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.selectFile(ProposedImageName(*s, QDateTime::currentDateTime()));
    if (RunModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    QString path = chooser.selectedFiles().first().trimmed();
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || QFileInfo(path).fileName().isEmpty())
        return;
    path = ImagePathFor(path);
    if (path.size() > kMaxImagePathUnits) {
        app.ShowMediumMessage(2, tr("Exceeded limit of file name or file location."),
                              tr("Please use short file name or file location to create image."));
        return;
    }
    // The dialog may have stood through a refresh, or the disk may have left.
    if (!SourceStillChosen(choice) || !CheckDestination(path, s, first, end))
        return;

    SaveSharedGeometry(this, true);
    hide();
    app.bStopFlag = 0;
    auto* imaging = new CreatingImage(nullptr);
    RestoreSharedGeometry(imaging);
    imaging->show();
    connect(imaging, &CreatingImage::OnGoBack, this, &CreateImage::OnThisPage);
    imaging->StartImaging(path, QString::number(first), QString::number(end), s);
}

bool CreateImage::SourceStillChosen(const DriveChoice& choice)
{
    const SourceState state = choice.Check();
    if (state == SourceState::Same)
        return true;
    App().ShowMediumMessage(2, tr("The chosen source cannot be imaged."), choice.GoneText(state));
    return false;
}

bool CreateImage::CheckDestination(const QString& path, const StoredDrive* source, quint64 first, quint64 end)
{
    GlobalApp& app = App();
    const quint64 unit = source->dwKind == 2 ? 2048 : 512;
    const quint64 required = (end > first ? end - first : 0) * unit + 1024;
    // The folder the image goes into, by the device that holds it: names can
    // differ for one device, and two devices can carry the same name.
    const QString folder = QFileInfo(QFileInfo(path).absoluteFilePath()).absolutePath();
    if (!DestinationAllowed(this, source, folder))
        return false;
    const qint64 freeBytes = GetFreeSpace(folder);
    if (freeBytes < 0 || quint64(freeBytes) < required) {
        app.ShowMediumMessage(2, tr("Insufficient space at destination."),
                              tr("Sufficient space to save created image file is not available at destination. "
                                 "Please select another destination. "));
        return false;
    }
    return true;
}

qint64 CreateImage::GetFreeSpace(const QString& path)
{
    return FreeBytesAt(path);
}
