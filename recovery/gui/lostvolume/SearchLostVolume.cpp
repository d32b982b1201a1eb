/*
 * Lets the user pick a disk, searches it for lost volumes on a separate thread and hands a chosen
 * volume on to the scan. A click on a row goes through OnDriveSelection, which turns the row back
 * into a drive-list record and keeps it both in m_Choice and as the program's current drive;
 * Search and Scan look that record up again before they act on it. The search reports by signals:
 * a find becomes a row under its source, and the end signal resets the page and shows a summary.
 * Walks over the shared drive list hold DriveListLock, and rows carry a record's id and key, not a
 * pointer, because a reload replaces the records. A click or press made during a reload waits in
 * m_Pending until OnLoadingDrive has rebuilt the rows.
 */
#include "recovery/gui/lostvolume/SearchLostVolume.h"

#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "platform/BlockDevices.h"
#include "recovery/gui/app/BusyOverlay.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/ResultsWindow.h"
#include "recovery/gui/app/ScanStart.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/app/HighSierraRecoveryModeInfo.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/QWaitClass.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/settings/SmallDiskSizes.h"
#include "recovery/gui/results/ScanResults.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

const QString kFont = QStringLiteral("Helvetica Neue");
// The row's item across reloads, which renumber the records.
constexpr int kItemKeyRole = Qt::UserRole + 1;

// CurrentSourceId answers 0 when there is no source. Without the test for a nonzero parent, that 0
// would match a top-level record marked as found, since top-level records have parent 0.
bool IsFoundOn(const Drive& d, quint32 sourceId)
{
    return d.dwFoundBySearch == 1 && d.dwParentId != 0 && d.dwParentId == sourceId;
}

// How many volumes found on a source the drive list holds. Caller holds the lock.
uint CountFoundOn(quint32 sourceId)
{
    uint count = 0;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        count += IsFoundOn(*d, sourceId) ? 1 : 0;
    return count;
}

// Whether volume record v is listed under disk record d.
QTreeWidgetItem* MakeRow(const Drive& d, int kind, const QString& name, const QString& kindText,
                         const QString& fileSystem, const QString& start, const QIcon& icon)
{
    // The item is made without a parent, so the caller must add it to the tree or to another item,
    // which then owns it. The record's id and the row kind go in as plain text; OnDriveSelection,
    // ShowSearchVolumeList and RemoveFoundVolumeRows read them back from there.
    auto* item = new QTreeWidgetItem;
    const QFont font(kFont, 13);
    item->setText(SearchLostVolume::NameColumn, name);
    item->setIcon(SearchLostVolume::NameColumn, icon);
    item->setSizeHint(SearchLostVolume::NameColumn, QSize(50, 50));
    item->setText(SearchLostVolume::IdColumn, QString::number(d.dwId));
    item->setData(SearchLostVolume::NameColumn, kItemKeyRole, DriveChoice::KeyOf(d));
    item->setText(SearchLostVolume::SizeColumn,
                  QString::fromLatin1(GetTextField(d.SizeText, sizeof d.SizeText)) + QLatin1Char(' '));
    item->setText(SearchLostVolume::KindColumn, kindText);
    item->setText(SearchLostVolume::FileSystemColumn, fileSystem);
    item->setText(SearchLostVolume::TypeColumn, QString::number(kind));
    item->setText(SearchLostVolume::StartColumn, start);
    // Columns 1 and 5, headed ID and IDType, are left out because CreatePages hides them. These
    // literal numbers follow the order of the header labels set there and must change with it.
    for (int column : {0, 2, 3, 4, 6})
        item->setFont(column, font);
    for (int column : {2, 6})
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTreeWidgetItem* MakeVolumeRow(const Drive& v, int kind, const QString& kindText, const QIcon& icon)
{
    return MakeRow(v, kind, RecordDisplayName(v), kindText,
                   QString::fromLatin1(GetTextField(v.FileSystemName, sizeof v.FileSystemName)),
                   QString::number(v.llStartSector) + QLatin1Char(' '), icon);
}

QPushButton* PageButton(const QString& text, const QString& picture, const QString& disabledPicture)
{
    auto* button = new QPushButton(text);
    button->setFixedSize(118, 45);
    button->setFont(QFont(kFont, 16));
    SetRoleColour(button, QPalette::ButtonText, kWhite);
    const QString image = QStringLiteral(":/images/SearchLostVolume/%1.png");
    // Both pictures go in through one arg call, which fills %1 in its three places and %2 once.
    // The normal, hover and pressed states share a picture, so only the disabled state looks
    // different.
    button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(%1)}"
                                         "QPushButton:hover { border-image: url(%1)}"
                                         "QPushButton:pressed { border-image: url(%1);}"
                                         "QPushButton:disabled { border-image: url(%2);}")
                              .arg(image.arg(picture), image.arg(disabledPicture)));
    return button;
}

// The question box laid out as every question of this window: headline, then text.
QuestionAnswer Ask(QWidget* parent, const QString& headline, const QString& text,
                   const QList<QPushButton* Ui_ExtendedMsg::*>& buttons, const QString& proceedText = QString())
{
    ExtendedMessageDlg question(1, parent);
    SetParagraphs(question.ui.textEdit, {{}, {headline, 13, true}, {}, {text}});
    // Callers name the buttons they want by pointer to member, and a button not in their list is
    // hidden. AskCloseQuestion passes Yes and No, for example, so Proceed and Cancel disappear.
    for (QPushButton* Ui_ExtendedMsg::*b : {&Ui_ExtendedMsg::ProceedButton, &Ui_ExtendedMsg::YesButton,
                                            &Ui_ExtendedMsg::NoButton, &Ui_ExtendedMsg::CancelButton}) {
        QPushButton* button = question.ui.*b;
        button->setVisible(buttons.contains(b));
        button->setStyleSheet(QStringLiteral(
            "QPushButton{border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
            "QPushButton:hover { border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
            "QPushButton:pressed { border-image: url(:/images/Resources/img_NotActiveSmall.png);}"));
    }
    // An empty text keeps the caption the form gave the button.
    if (!proceedText.isEmpty())
        question.ui.ProceedButton->setText(proceedText);
    return AskQuestion(question);
}

} // namespace

// Only returns the answer; nothing is saved here. Cancel is a third result beside Yes and No, so a
// caller cannot treat "not Yes" as "No".
QuestionAnswer SearchLostVolume::AskSaveQuestion()
{
    return Ask(this, tr("Save Scan Information for Lost Volumes?"),
               tr("Click Yes if you wish to resume recovery at a later stage."),
               {&Ui_ExtendedMsg::YesButton, &Ui_ExtendedMsg::NoButton, &Ui_ExtendedMsg::CancelButton});
}

QuestionAnswer SearchLostVolume::AskCloseQuestion()
{
    return Ask(this, QString(), tr("Do you want to close Corvane Bramkin Mac Data Recovery ?"),
               {&Ui_ExtendedMsg::YesButton, &Ui_ExtendedMsg::NoButton});
}

// The function given to m_Pending tells it when an answer may run: no reload is going on and the
// drive list is free. It reads the members when it is called, not while the window is being built.
SearchLostVolume::SearchLostVolume(QWidget* parent)
    : Frameless<QMainWindow>(parent, kMainWindowCaption),
      m_Pending([this] { return !ReloadRunning() && DriveListIsFree(); })
{
    ui.setupUi(this);
    m_Chrome = SetUpChromedWindow(this);
    // The order of these calls matters. CreatePages lays the buttons out according to whether the
    // deep-scan panel exists, SetNoFocus and ConnectSignals use widgets that CreatePages makes,
    // and all of them need m_Chrome filled in first.
    CreateDeepScanPanel();
    CreatePages();
    SetCentralFrame(this, m_Chrome.strip, m_pPageLabel);
    SetNoFocus();
    CreateTasksMenu();
    AttachSettingsMenu(m_Chrome.tools.preferences, this);
    ConnectSignals();
}

// Raises the same stop flag as OnStop, but without asking the user.
SearchLostVolume::~SearchLostVolume()
{
    // A window replaced mid-search must not keep the caller waiting for the whole disk.
    if (m_SearchThread.isRunning())
        App().bStopFlag = 1;
}

void SearchLostVolume::CreatePages()
{
    // Stop, Scan and Search are put into one grid cell further down. Hiding one and showing
    // another therefore swaps them in place, and the code that changes the page has to keep just
    // one of them visible.
    m_pStopButton = PageButton(tr("Stop"), QStringLiteral("img_Search"), QStringLiteral("img_SearchDisable"));
    m_pScanButton = PageButton(tr("Scan"), QStringLiteral("img_Search"), QStringLiteral("img_SearchDisable"));
    m_pSearchButton = PageButton(tr("Search"), QStringLiteral("img_Search"), QStringLiteral("img_SearchDisable"));
    m_pSearchButton->setEnabled(false);

    m_pHeadingLabel = Caption(tr("Select Disk to Search Lost Volume"), 30);
    m_pHeadingLabel->setFixedHeight(60);
    QGridLayout* heading = CentredRow(m_pHeadingLabel);

    QGridLayout* buttons = BareGrid();
    // With the panel the columns are margin, panel, stretch, buttons, margin. Without it they are
    // stretch, buttons, margin, so the button column is 3 in one case and 1 in the other.
    if (m_pDeepScanFrame) {
        buttons->setColumnMinimumWidth(0, 10);
        buttons->addWidget(m_pDeepScanFrame, 0, 1, Qt::AlignRight);
        buttons->setColumnStretch(2, 1);
        for (QPushButton* b : {m_pSearchButton, m_pStopButton, m_pScanButton})
            buttons->addWidget(b, 0, 3, Qt::AlignRight);
        buttons->setColumnMinimumWidth(4, 10);
    } else {
        buttons->setColumnStretch(0, 1);
        for (QPushButton* b : {m_pScanButton, m_pSearchButton, m_pStopButton})
            buttons->addWidget(b, 0, 1, Qt::AlignRight);
        // 118 is the fixed width PageButton gives its buttons, so the column keeps its place even
        // while all three are hidden.
        buttons->setColumnMinimumWidth(1, 118);
        buttons->setColumnMinimumWidth(2, 10);
    }
    buttons->setRowMinimumHeight(0, 45);

    m_pVolumeTree = new QTreeWidget;
    m_pVolumeTree->setFrameShape(QFrame::NoFrame);
    m_pVolumeTree->setAutoFillBackground(true);
    m_pVolumeTree->setAlternatingRowColors(true);
    m_pVolumeTree->setColumnCount(7);
    m_pVolumeTree->setHeaderLabels({QStringLiteral("               ") + tr("Disk"), QStringLiteral("ID"),
                                    tr("Size") + QStringLiteral("  "), QStringLiteral(" ") + tr("Kind"),
                                    QStringLiteral(" ") + tr("File System"), QStringLiteral("IDType"),
                                    tr("Start Sector") + QStringLiteral("  ")});
    m_pVolumeTree->setColumnHidden(IdColumn, true);
    m_pVolumeTree->setColumnHidden(TypeColumn, true);
    // One width per column in header order. The 0 at index 5 belongs to the hidden IDType column,
    // which the loop skips. The last section stretches, so its 150 gives way to whatever room is
    // left.
    const int widths[] = {340, 50, 100, 150, 100, 0, 150};
    for (int i = 0; i < 7; ++i)
        if (i != TypeColumn)
            m_pVolumeTree->header()->resizeSection(i, widths[i]);
    m_pVolumeTree->header()->setStretchLastSection(true);
    m_pVolumeTree->header()->setCascadingSectionResizes(false);
    m_pVolumeTree->setFont(QFont(kFont, 10));
    m_pVolumeTree->setTextElideMode(Qt::ElideMiddle);
    m_pVolumeTree->setMinimumWidth(255);
    m_pVolumeTree->setFocusPolicy(Qt::StrongFocus);
    for (int column : {2, 6})
        m_pVolumeTree->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    setMouseTracking(true);
    QPalette colours = m_pVolumeTree->palette();
    SetListRowColours(colours);
    m_pVolumeTree->setPalette(colours);
    m_pVolumeTree->header()->setStyleSheet(QStringLiteral(
        "QHeaderView::section{background-color: rgb(66,66,76); color: white; border: 1px solid #74748D; "
        "height: 26px; margin: 0px; font-size: 14pt;}"));

    // Needs the finished tree. OnWidgetDisable starts the overlay and EndBusyOverlay stops it.
    m_Busy.Attach(m_pVolumeTree, tr("Refreshing Drive List, Please wait..."));

    // Tells the user that an earlier choice or a waiting click could not be kept; OnLoadingDrive
    // and ChooseRowWithKey fill it in. It wraps because its text can contain an item's name, and
    // its grid row keeps a height of 10 while it is hidden.
    m_pChoiceNotice = Caption(QString(), 12);
    m_pChoiceNotice->setObjectName(QStringLiteral("ChoiceNotice"));
    m_pChoiceNotice->setWordWrap(true);
    m_pChoiceNotice->hide();

    QGridLayout* middle = BareGrid();
    middle->addWidget(m_pVolumeTree, 0, 1);
    middle->addWidget(m_pChoiceNotice, 1, 1);
    middle->setRowMinimumHeight(1, 10);
    middle->addLayout(CreateSearchInformation(), 2, 1);
    middle->setColumnMinimumWidth(0, 50);
    middle->setColumnMinimumWidth(2, 50);

    QGridLayout* page = PageLabelGrid(m_pPageLabel, heading);
    page->addLayout(middle, 3, 0);
    page->setRowMinimumHeight(4, 60);
    page->addLayout(buttons, 5, 0);
    page->setRowMinimumHeight(6, 2);

    SetSearchInformationVisible(false);
    m_pStopButton->hide();
    m_pScanButton->hide();
    // Forward is enabled although nothing is chosen yet. A press does nothing at this point,
    // because OnNext looks for a button that is both shown and enabled, and Search is disabled
    // while Scan is hidden.
    m_Chrome.forward->setEnabled(true);
    // The switch waits for a volume to be chosen, whoever opens the window.
    HideDeepScanHint();
}

QLayout* SearchLostVolume::CreateSearchInformation()
{
    // The palette is read back after SetRoleColour, so the white text stays and only the colour of
    // the disabled state is replaced.
    auto caption = [](const QString& text) {
        QLabel* label = Caption(text, 12);
        label->setFixedHeight(25);
        SetRoleColour(label, QPalette::WindowText, kWhite);
        QPalette p = label->palette();
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 109));
        label->setPalette(p);
        return label;
    };
    m_pScanningCaption = caption(tr("Scanning Selected Disk:"));
    m_pScanningValue = caption(QString());
    m_pSectorCaption = caption(tr("Reading Sector:"));
    m_pSectorValue = caption(QString());
    m_pProgressCaption = caption(tr("Search Progress:"));
    m_pFoundCaption = caption(tr("Lost Volume Found:"));
    m_pFoundValue = caption(QString());
    m_pProgressValue = caption(QString());
    m_pProgressValue->setFixedWidth(25);
    m_pSearchProgress = new QProgressBar;
    m_pSearchProgress->setFixedHeight(16);
    m_pSearchProgress->setTextVisible(false);
    m_pSearchProgress->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px; background-color:#FFFFFF;padding: 0px;}"
        "QProgressBar::chunk:horizontal{background-color: rgb(1,169,26);margin-right: 0px;width: 1px}"));

    QGridLayout* progress = BareGrid();
    progress->addWidget(m_pSearchProgress, 0, 0);
    progress->setColumnMinimumWidth(1, 5);
    progress->addWidget(m_pProgressValue, 0, 2);

    QGridLayout* grid = BareGrid();
    grid->addWidget(m_pScanningCaption, 0, 0);
    grid->addWidget(m_pScanningValue, 0, 2);
    grid->addWidget(m_pSectorCaption, 2, 0);
    grid->addWidget(m_pSectorValue, 2, 2);
    grid->addWidget(m_pProgressCaption, 4, 0);
    grid->addLayout(progress, 4, 2);
    grid->addWidget(m_pFoundCaption, 6, 0);
    grid->addWidget(m_pFoundValue, 6, 2);
    grid->setColumnMinimumWidth(1, 10);
    grid->setColumnMinimumWidth(3, 10);
    grid->setColumnStretch(2, 1);
    return grid;
}

void SearchLostVolume::SetNoFocus()
{
    SetChromeNoFocus(m_Chrome);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPageLabel, m_pHeadingLabel, m_pSearchButton})
        w->setFocusPolicy(Qt::NoFocus);
}

// --- deep-scan switch -------------------------------------------------------------------------

void SearchLostVolume::CreateDeepScanPanel()
{
    // The result is null when the deep scan is not configured, so the methods of this window test
    // m_pDeepScanFrame before they use it.
    m_pDeepScanFrame = DeepScanPanel::CreateIfConfigured(App().bDeepScan, this);
    if (m_pDeepScanFrame)
        connect(m_pDeepScanFrame->Switch(), &SlideSwitch::toggled, this, &SearchLostVolume::OnSetSliderImage);
}

DeepScanSwitch* SearchLostVolume::DeepScanSwitchWidget() const
{
    return m_pDeepScanFrame ? m_pDeepScanFrame->Switch() : nullptr;
}

void SearchLostVolume::OnSetSliderImage()
{
    if (m_pDeepScanFrame)
        m_pDeepScanFrame->ShowState();
}

void SearchLostVolume::ResetDeepScanSwitch()
{
    if (m_pDeepScanFrame)
        m_pDeepScanFrame->Reset();
}

// Hides the whole panel with its switch, not just a hint.
void SearchLostVolume::HideDeepScanHint()
{
    if (m_pDeepScanFrame)
        m_pDeepScanFrame->hide();
}

void SearchLostVolume::ConnectSignals()
{
    // The splash window may be absent. When it is there, a reload it runs goes through the same
    // start and end slots as m_ReloadForList, so the page behaves alike for both.
    if (QWaitClass* splash = App().m_pWaitWin) {
        connect(splash, &QWaitClass::WidgetDisable, this, &SearchLostVolume::OnWidgetDisable);
        connect(splash, &QWaitClass::IntimateToRefreshDrives, this, &SearchLostVolume::OnLoadingDrive);
    }
    // The four reloads share the slot that puts the page into its waiting state. Each has its own
    // end slot, because what follows the reload differs.
    for (QThreadLoad* reload : {&m_ReloadForRescan, &m_ReloadForList, &m_ReloadForCreateImage, &m_ReloadForResumeScan})
        connect(reload, &QThreadLoad::OnRefreshing, this, &SearchLostVolume::OnWidgetDisable);
    connect(&m_ReloadForRescan, &QThreadLoad::OnLoading, this, &SearchLostVolume::OnReLoadingDrive);
    connect(&m_ReloadForList, &QThreadLoad::OnLoading, this, &SearchLostVolume::OnLoadingDrive);
    connect(&m_ReloadForCreateImage, &QThreadLoad::OnLoading, this, &SearchLostVolume::OnLoadingDriveForCreateImage);
    connect(&m_ReloadForResumeScan, &QThreadLoad::OnLoading, this, &SearchLostVolume::OnLoadingDriveForResumeScan);
    connect(m_pSearchButton, &QPushButton::clicked, this, &SearchLostVolume::OnSearchLostVolume);
    connect(m_pScanButton, &QPushButton::clicked, this, &SearchLostVolume::OnStartScan);
    // These are automatic connections: a signal emitted on the search thread is queued to the
    // thread this window lives in. The slots may therefore touch widgets, but they can run some
    // time after the signal was sent, when the drive list may already hold more finds.
    connect(&m_SearchThread, &QSearchVolumeThread::ShowSearchVolume, this, &SearchLostVolume::ShowSearchVolumeList);
    connect(&m_SearchThread, &QSearchVolumeThread::ShowSearchVolTreeAborted, this,
            &SearchLostVolume::ShowLostVolumeFoundAborted);
    connect(&m_SearchThread, &QSearchVolumeThread::ShowSearchVolTreeCompleted, this,
            &SearchLostVolume::ShowLostVolumeFoundCompleted);
    connect(&m_SearchThread, &QSearchVolumeThread::SectorRead, this, &SearchLostVolume::SetSectorRead);
    connect(&m_SearchThread, &QSearchVolumeThread::VolumeFoundCount, this, &SearchLostVolume::ShowVolumeCount);
    connect(m_Chrome.back, &QPushButton::clicked, this, &SearchLostVolume::OnBack);
    connect(m_Chrome.forward, &QPushButton::clicked, this, &SearchLostVolume::OnNext);
    connect(m_pStopButton, &QPushButton::clicked, this, &SearchLostVolume::OnStop);
    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &SearchLostVolume::OpenHelp);
    // Mouse clicks arrive here, other ways of choosing a row through the watcher below. Both lead
    // to OnDriveSelection, which passes the row's key to the watcher as handled.
    connect(m_pVolumeTree, &QTreeWidget::itemClicked, this, &SearchLostVolume::OnDriveSelection);
    m_pRowWatcher = new TreeChoiceWatcher(m_pVolumeTree, kItemKeyRole);
    connect(m_pRowWatcher, &TreeChoiceWatcher::RowChosen, this,
            [this](QTreeWidgetItem* row) { OnDriveSelection(row, 0); });
}

quint32 SearchLostVolume::CurrentSourceId() const
{
    // The opener of an image search makes the image current without a choice here.
    const Drive* current = m_Choice.IsSet() ? &m_Choice.Record() : App().m_pCurrentDrive;
    if (!current)
        return 0;
    // A volume stands for the disk it lies on. A volume with id 7 and parent 3 gives 3, and so
    // does the disk itself, which has id 3 and parent 0.
    return current->dwParentId != 0 ? current->dwParentId : current->dwId;
}

QString SearchLostVolume::ChoiceNotice() const
{
    // The places that hide the notice leave its old text in the label, so a hidden notice has to
    // count as empty. isHidden looks at the label itself, which means that a notice still counts
    // while the whole window is not shown.
    return m_pChoiceNotice->isHidden() ? QString() : m_pChoiceNotice->text();
}

bool SearchLostVolume::ReloadRunning() const
{
    // The flag covers a load started elsewhere in the program, the four threads cover the reloads
    // of this window. The records may be replaced during either, so both have to be over before a
    // record is looked up.
    return App().bDriveListLoading || m_ReloadForRescan.isRunning() || m_ReloadForList.isRunning()
        || m_ReloadForCreateImage.isRunning() || m_ReloadForResumeScan.isRunning();
}

// --- lists ---------------------------------------------------------------------------------

void SearchLostVolume::ShowDiskVolumeList()
{
    // Rows come and go here: none of that is the user choosing one.
    m_pRowWatcher->Hold(true);
    // Declared before the lock, so it is destroyed after it: the watcher is let go again only when
    // the list is filled and the drive list is free.
    const auto filled = qScopeGuard([this] { m_pRowWatcher->Hold(false); });
    // Only this window's choice is dropped. The program's current drive is left alone here;
    // OnLoadingDrive clears it if the earlier choice cannot be restored.
    m_Choice.Clear();
    m_pRowWatcher->SetHandled(QString());
    m_pChoiceNotice->hide();
    m_pVolumeTree->clear();
    // clear() has just deleted the items, so a kept pointer to the searched source's row would
    // dangle. While it is null, ShowSearchVolumeList adds rows only after a first find has set it
    // again.
    m_pSearchedSourceItem = nullptr;
    m_pVolumeTree->clearSelection();
    m_pVolumeTree->setIconSize(QSize(40, 40));
    // Each row's key names its medium: one reading of the devices for them all.
    const MediaSnapshot media;
    const QIcon driveIcon(QStringLiteral(":/images/DriveWindow/img_Drive.png"));
    const QIcon externalIcon(QStringLiteral(":/images/DriveWindow/img_ExternalDrive.png"));
    const QString ownName = App().strRunTogetherName;
    // The whole fill runs under the lock: a search may be appending records.
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwParentId != 0 || d->dwKind != 1)
            continue;
        if (d->bExternal == 1 && d->bSpecialMedia)
            continue;
        const bool external = d->bExternal == 1;
        const QIcon& icon = external ? externalIcon : driveIcon;
        QTreeWidgetItem* disk = MakeRow(*d, DiskRow, RecordDisplayName(*d),
                                        external ? tr("External Drive") : tr("Physical Drive"), tr("--"),
                                        tr("-- "), icon);
        m_pVolumeTree->addTopLevelItem(disk);
        // A second pass over the same list finds a disk's volumes wherever they stand in it. The
        // work grows with the square of the list's length, and the lock is held throughout.
        for (const Drive* v = pDriveListStart; v; v = v->pNext) {
            if (!IsVolumeOf(*v, *d) || v->bHidden)
                continue;
            // Leaves out volumes that bear the name in strRunTogetherName, ignoring case: if that
            // is "Abc", a volume called "ABC" gets no row.
            if (ZeroEndedText(v->DisplayName, sizeof v->DisplayName).compare(ownName, Qt::CaseInsensitive) == 0)
                continue;
            disk->addChild(MakeVolumeRow(*v, VolumeRow, tr("Logical Volume"), icon));
            disk->setExpanded(true);
        }
    }
    m_pVolumeTree->setSelectionMode(QAbstractItemView::SingleSelection);
}

void SearchLostVolume::ShowImageVolumeList()
{
    // Rows come and go here: none of that is the user choosing one.
    m_pRowWatcher->Hold(true);
    const auto filled = qScopeGuard([this] { m_pRowWatcher->Hold(false); });
    m_Choice.Clear();
    m_pRowWatcher->SetHandled(QString());
    m_pChoiceNotice->hide();
    m_pVolumeTree->clear();
    m_pSearchedSourceItem = nullptr;
    m_pVolumeTree->clearSelection();
    m_pVolumeTree->setIconSize(QSize(40, 40));
    const QIcon icon(QStringLiteral(":/images/DriveWindow/img_Drive.png"));
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        // Only top-level image records get a row. No volumes are put under them here; finds are
        // added by ShowSearchVolumeList as a search reports them.
        if (d->dwParentId != 0 || (d->dwKind != 5 && d->dwKind != 8))
            continue;
        const QFileInfo image(RecordDisplayName(*d));
        // Two lines in one cell: the file name, then its folder in brackets.
        // "/Volumes/Data/disk.img" becomes "disk.img" above "(/Volumes/Data)".
        const QString name = image.fileName() + QLatin1Char('\n') + QLatin1Char('(') + image.absolutePath()
                             + QLatin1Char(')');
        QTreeWidgetItem* row = MakeRow(*d, ImageRow, name,
                                       d->dwKind == 5 ? tr("Physical Drive Image") : tr("External Drive Image"),
                                       tr("--"), tr("-- "), icon);
        // An image's record carries no size text: its size is the image's own.
        row->setText(SizeColumn, GetDriveSizeText(*d) + QLatin1Char(' '));
        m_pVolumeTree->addTopLevelItem(row);
    }
}

void SearchLostVolume::ShowLostVolumeHistoryList()
{
    // Rows come and go here: none of that is the user choosing one.
    m_pRowWatcher->Hold(true);
    const auto filled = qScopeGuard([this] { m_pRowWatcher->Hold(false); });
    m_Choice.Clear();
    m_pRowWatcher->SetHandled(QString());
    m_pChoiceNotice->hide();
    m_pVolumeTree->clear();
    m_pSearchedSourceItem = nullptr;
    m_pVolumeTree->setIconSize(QSize(40, 40));
    const QIcon icon(QStringLiteral(":/images/DriveWindow/img_Drive.png"));
    {
        QMutexLocker lock(&DriveListLock());
        for (const Drive* d = pDriveListStart; d; d = d->pNext) {
            QTreeWidgetItem* source = nullptr;
            if (d->dwKind == 5 || d->dwKind == 8) {
                // The kind HistorySourceRow makes this a heading for the finds below it:
                // OnDriveSelection returns for such a row before it takes a choice.
                source = MakeRow(*d, HistorySourceRow, RecordDevicePath(*d), tr("Drive Image"), tr("--"), tr("-- "), icon);
                source->setText(SizeColumn, GetDriveSizeText(*d) + QLatin1Char(' '));
            } else if (d->dwKind == 1) {
                source = MakeRow(*d, HistorySourceRow, RecordDisplayName(*d), tr("Physical Drive"), tr("--"), tr("-- "),
                                 icon);
            } else {
                continue;
            }
            m_pVolumeTree->addTopLevelItem(source);
            source->setExpanded(true);
            // Only volumes found by a search are listed, unlike in ShowDiskVolumeList. A source
            // without finds still gets its own row, with nothing under it.
            for (const Drive* v = pDriveListStart; v; v = v->pNext)
                if (IsFoundOn(*v, d->dwId))
                    source->addChild(MakeVolumeRow(*v, VolumeRow, tr("Logical Volume"), icon));
        }
    }
    // A loaded history is not saved again.
    m_Tasks.saveScan->setEnabled(false);
    m_Chrome.back->setEnabled(true);
    // From a loaded history the next step is to scan a listed volume, so Scan takes the place of
    // Search. It stays disabled until OnDriveSelection has accepted a volume.
    m_pSearchButton->hide();
    m_pScanButton->show();
    m_pScanButton->setEnabled(false);
    m_Chrome.forward->setEnabled(false);
}

void SearchLostVolume::ShowSearchVolumeList(uint count)
{
    // A reload replaces both the records and the rows, so a find reported during one gets no row
    // here.
    if (ReloadRunning())
        return;
    GlobalApp& app = App();
    QMutexLocker lock(&DriveListLock());
    if (count == 1) {
        // The first find of a search settles which source the later ones belong to. The id is
        // zeroed first: if the source cannot be found, IsFoundOn matches nothing for 0, and no row
        // is added even if m_pSearchedSourceItem still points at the row of an earlier search.
        app.dwSearchedSourceId = 0;
        const quint32 sourceId = CurrentSourceId();
        const Drive* source = nullptr;
        for (const Drive* d = pDriveListStart; d && !source; d = d->pNext)
            if ((d->dwKind == 1 || d->dwKind == 5 || d->dwKind == 8) && d->dwId == sourceId && sourceId != 0)
                source = d;
        if (source) {
            for (QTreeWidgetItemIterator it(m_pVolumeTree); *it; ++it) {
                if ((*it)->text(IdColumn).toUInt() == source->dwId) {
                    m_pSearchedSourceItem = *it;
                    m_FoundVolumeStarts.clear();
                    break;
                }
            }
            app.dwSearchedSourceId = source->dwId;
        }
    }
    if (!m_pSearchedSourceItem)
        return;
    // Finds kept from an earlier search come first in the list; the count is this search's.
    const uint wanted = m_nFindsBefore + count;
    // With 2 finds kept from before and a count of 3, wanted is 5, so the fifth matching record is
    // taken. Counting from the front gives the right record even if the search has appended more
    // since it sent the signal; the list's tail would not.
    uint seen = 0;
    const Drive* found = nullptr;
    for (const Drive* d = pDriveListStart; d && !found; d = d->pNext)
        if (IsFoundOn(*d, app.dwSearchedSourceId) && ++seen == wanted)
            found = d;
    if (!found)
        return;
    QTreeWidgetItem* row = MakeVolumeRow(*found, FoundRow, tr("Lost Volume"),
                                         QIcon(QStringLiteral(":/images/DriveWindow/img_Drive.png")));
    m_pSearchedSourceItem->addChild(row);
    // ShowSearchEnd offers to save the scan only if this list has entries.
    m_FoundVolumeStarts.append(qint64(found->llStartSector));
    m_pVolumeTree->scrollToItem(row);
}

void SearchLostVolume::OnLoadingDrive()
{
    // The flag this window set ends with its reload, shown or not: other
    // windows take it for a load still running.
    m_Loading.End();
    if (!isVisible())
        return;
    EndBusyOverlay();
    for (QWidget* w : std::initializer_list<QWidget*>{m_Chrome.tools.lab, m_Chrome.tools.preferences,
                                                      m_Chrome.tools.tasks, m_Chrome.tools.help})
        w->setEnabled(true);
    if (m_pDeepScanFrame) {
        ResetDeepScanSwitch();
        OnSetSliderImage();
        HideDeepScanHint();
    }
    // A copy is needed because ShowDiskVolumeList clears m_Choice.
    const DriveChoice before = m_Choice;
    {
        TreeViewKeeper view(m_pVolumeTree, kItemKeyRole);
        ShowDiskVolumeList();
        view.Restore();
    }
    m_pVolumeTree->setSelectionMode(QAbstractItemView::SingleSelection);
    if (DriveListWindow* home = App().m_pDriveListWindow)
        home->RebuildLayout();
    // The same item is chosen again wherever it stands now; a volume rewritten
    // since it was chosen is not the one chosen.
    const SourceState state = before.IsSet() ? before.Check() : SourceState::Same;
    // Same also stands for the case that nothing was chosen before. The block below tests
    // before.IsSet() as well, so no notice appears then.
    if (state == SourceState::Same)
        ChooseRowWithKey(before.Key());
    // Reached when the item has changed or is gone, or when its row could not be chosen again. The
    // current drive must not go on pointing at a record from before the reload.
    if (before.IsSet() && !m_Choice.IsSet()) {
        App().m_pCurrentDrive = nullptr;
        m_pVolumeTree->setCurrentItem(nullptr);
        m_pChoiceNotice->setText(ChoiceLostText(before, state));
        m_pChoiceNotice->show();
    }
    // Comes last because the waiting clicks and presses look at the new rows and at the restored
    // choice. Run any earlier, they would take an item that is still there for a lost one.
    m_Pending.AnswerQueued();
}

void SearchLostVolume::ChooseRowWithKey(const QString& key)
{
    const bool pending = !key.isEmpty() && key == m_strPendingKey;
    // Cleared so that a waiting click is answered once. key is a reference, so callers must pass a
    // copy and not m_strPendingKey itself, which would be empty from here on. The name is kept for
    // the notice below.
    if (pending)
        m_strPendingKey.clear();
    for (QTreeWidgetItemIterator it(m_pVolumeTree); *it && !key.isEmpty(); ++it) {
        if (m_pRowWatcher->KeyOf(*it) != key)
            continue;
        {
            // Marking the row changes the tree's selection. The watcher is held meanwhile, so the
            // choice is made once, by the direct call to OnDriveSelection below.
            m_pRowWatcher->Hold(true);
            const auto done = qScopeGuard([this] { m_pRowWatcher->Hold(false); });
            MarkChosen(m_pVolumeTree, *it);
        }
        OnDriveSelection(*it, 0);
        return;
    }
    // No row has the key. Only a click that was waiting is answered here; when an earlier choice
    // is being restored, OnLoadingDrive writes the notice itself.
    if (pending) {
        ShowButtonsFor(DiskRow, false);
        m_pChoiceNotice->setText(RowNotListedText(m_strPendingName));
        m_pChoiceNotice->show();
    }
}

// The reload is over: the page takes clicks again, nothing is chosen.
void SearchLostVolume::EndBusyOverlay()
{
    m_Busy.Stop();
    m_Chrome.back->setEnabled(true);
    // The buttons come back when a row is accepted, so this has to run before ChooseRowWithKey;
    // the other way round it would disable the button of the restored choice.
    for (QWidget* w : std::initializer_list<QWidget*>{m_Chrome.forward, m_pSearchButton, m_pScanButton})
        w->setEnabled(false);
}

// --- progress and results --------------------------------------------------------------------

void SearchLostVolume::ShowVolumeCount(uint count)
{
    m_pFoundValue->setText(QString::number(count));
}

void SearchLostVolume::SetSectorRead(QString text, ulong percent)
{
    m_pProgressValue->setText(QString::number(percent) + QLatin1Char('%'));
    // The bar runs from 0 to 100, as set in OnSearchLostVolume. QProgressBar ignores a value
    // outside its range, so the bar would then stand still while the label shows the number.
    m_pSearchProgress->setValue(int(percent));
    m_pSectorValue->setText(text);
}

void SearchLostVolume::ShowLostVolumeFoundCompleted(uint count)
{
    ShowSearchEnd(count, true);
}

void SearchLostVolume::ShowLostVolumeFoundAborted(uint count)
{
    ShowSearchEnd(count, false);
}

void SearchLostVolume::SetSearchInformationVisible(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_pScanningCaption, m_pScanningValue, m_pSectorCaption,
                                                      m_pSectorValue, m_pProgressCaption, m_pSearchProgress,
                                                      m_pFoundCaption, m_pFoundValue, m_pProgressValue})
        w->setVisible(visible);
}

// Back to choosing a source: the search information cleared and hidden.
void SearchLostVolume::ShowChoosingPage()
{
    SetSearchInformationVisible(false);
    m_pScanningValue->clear();
    m_pSectorValue->clear();
    m_pSearchProgress->reset();
    m_pFoundValue->clear();
    m_pProgressValue->clear();
    ShowChromeBusy(m_Chrome, false);
}

void SearchLostVolume::ShowSearchEnd(uint count, bool completed)
{
    GlobalApp& app = App();
    // Only the highlight goes. The program's current drive is left as it is, and the summary below
    // reads the name of the source from it.
    for (QTreeWidgetItemIterator it(m_pVolumeTree); *it; ++it)
        (*it)->setSelected(false);
    m_pHeadingLabel->setText(tr("Select Lost Volume to Recover Data"));
    m_pHeadingLabel->setFont(QFont(kFont, app.bSpanishLanguage ? 26 : 30));
    m_pHeadingLabel->setFixedHeight(60);
    ShowChoosingPage();
    m_pSearchButton->hide();
    m_pStopButton->hide();
    m_pScanButton->show();
    m_pScanButton->setEnabled(false);
    // A finished search offers Forward (it acts once a row is chosen); an aborted one does not.
    m_Chrome.forward->setEnabled(completed);
    // Applies to an aborted search too: what it had found up to then can be saved.
    if (!m_FoundVolumeStarts.isEmpty())
        m_Tasks.saveScan->setEnabled(true);

    QList<Paragraph> text{{}, {completed ? tr("Process Completed.") : tr("Process Aborted."), 13, true}};
    if (const Drive* source = app.m_pCurrentDrive) {
        const QString name = RecordDisplayName(*source);
        if (source->dwKind == 1) {
            text.append(Paragraph{});
            text.append(Paragraph{tr("Selected Disk: ") + name});
        } else if (source->dwKind == 5 || source->dwKind == 8) {
            text.append(Paragraph{tr("Selected Disk Image: ") + QFileInfo(name).fileName()});
        }
    }
    text.append(Paragraph{tr("Total Lost/Deleted Volumes Found: ") + QString::number(count)});
    const uint hidden = m_SearchThread.HiddenVolumeCount();
    if (hidden != 0) {
        // Recognised but left out: the user must learn they exist and how to list them.
        text.append(Paragraph{});
        // A threshold that is negative as a qint32 counts as 0. Widened to quint64 as it stands,
        // it would turn into an enormous size.
        text.append(Paragraph{tr("Recognised but not listed, as %1 or smaller: %2")
                                  .arg(SmallDiskSizeText(quint64(std::max<qint32>(0, app.dwSmallDiskThreshold))))
                                  .arg(hidden)});
        text.append(Paragraph{tr("To list them, clear \"Hide partitions with size less than or equals to\" "
                                 "in Settings > Preview and search again.")});
    } else if (completed && count == 0) {
        // A count of none could be read as an unfinished search: say what it means.
        text.append(Paragraph{tr("No volume of a file system this program knows was recognised on it.")});
    }
    // The lines on hidden volumes need the larger box.
    if (completed && hidden == 0) {
        // An aborted search gets the larger box as well, even without hidden volumes. Either box
        // runs last, so the page behind it already shows its final state.
        ExtendedSmallMessageDlg message(2);
        SetParagraphs(message.ui.textEdit, text);
        RunModal(message);
    } else {
        ExtendedMediumMessageDlg message(2);
        SetParagraphs(message.ui.textEdit, text);
        RunModal(message);
    }
}

QString SearchLostVolume::SmallDiskSizeText(quint64 sectors)
{
    // A size from the settings table is shown with the table's own wording, so the message matches
    // the setting. Any other count is turned into bytes: 2048 sectors give 1048576.
    for (const SmallDiskSize& size : kSmallDiskSizes)
        if (size.sectors == sectors)
            return QString::fromLatin1(size.text);
    return GlobalApp::GetSizeText(sectors * 512);
}

QString SearchLostVolume::GetDriveSizeText(const Drive& drive)
{
    // Volumes and records of kind 1 or 2 carry a ready text. For the rest the size is worked out
    // from the byte count.
    if (drive.dwParentId != 0 || drive.dwKind == 1 || drive.dwKind == 2)
        return QString::fromLatin1(GetTextField(drive.SizeText, sizeof drive.SizeText));
    const quint64 bytes = drive.llTotalBytes;
    double value;
    QString unit;
    // The shift leaves something over only from 1073741824 bytes upwards, so the value shown in GB
    // is at least 1. 1610612736 bytes give 1.5; one byte less than the limit is shown in MB.
    if (bytes >> 30) {
        value = double(bytes) / double(1ull << 30);
        unit = tr(" GB");
    } else if (bytes >> 20) {
        value = double(bytes) / double(1ull << 20);
        unit = tr(" MB");
    } else {
        value = double(bytes) / 1024.0;
        unit = tr(" KB");
    }
    // The number is cut after two decimals, not rounded: 5000000000 bytes give "4.6566129", which
    // becomes "4.65 GB". A shorter text such as "1.5" stays whole, because truncate does nothing
    // beyond the end.
    QString text = QString::number(value, 'g', 8);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0)
        text.truncate(point + 3);
    return text + unit;
}

// --- found records in the drive list -----------------------------------------------------------

bool SearchLostVolume::HasFoundVolumes() const
{
    const quint32 sourceId = CurrentSourceId();
    QMutexLocker lock(&DriveListLock());
    return CountFoundOn(sourceId) != 0;
}

// Takes one record out of the list and frees it. The caller holds the lock, passes the record
// before it, or null for the first one, and must have read the record's pNext already.
void SearchLostVolume::FreeFoundRecord(Drive* previous, Drive* record)
{
    if (previous)
        previous->pNext = record->pNext;
    else
        pDriveListStart = record->pNext;
    // Keeps the end pointer right when the last record goes. If it was the only one, previous is
    // null, and both start and end become null.
    if (pDriveListEnd == record)
        pDriveListEnd = previous;
    // Scan must never act on a freed record.
    const bool chosen = m_Choice.IsSet() && m_Choice.Record().dwId == record->dwId;
    // The record can be in use in two ways, as the program's current drive or as this window's
    // choice, which is compared by id. Either one takes away Scan and Forward until a row is
    // chosen again.
    if (App().m_pCurrentDrive == record || chosen) {
        if (chosen)
            m_Choice.Clear();
        App().m_pCurrentDrive = nullptr;
        m_pScanButton->setEnabled(false);
        m_Chrome.forward->setEnabled(false);
    }
    // The record owns its pLostData array, so the array has to go first; delete[] accepts null.
    delete[] record->pLostData;
    delete record;
}

void SearchLostVolume::RemoveSourceFoundVolumes()
{
    RemoveFoundVolumesOf(CurrentSourceId());
}

void SearchLostVolume::RemoveFoundVolumesOf(quint32 sourceId)
{
    QMutexLocker lock(&DriveListLock());
    Drive* previous = nullptr;
    for (Drive* d = pDriveListStart; d;) {
        // Read before the record may be freed below.
        Drive* next = d->pNext;
        if (IsFoundOn(*d, sourceId)) {
            // The id is noted while the record still exists. RemoveFoundVolumeRows works from
            // these ids later, when there is no record left to ask.
            m_RemovedVolumeIds.append(d->dwId);
            FreeFoundRecord(previous, d);
        } else {
            // Moves on only past records that stay. When B is freed from A, B, C, previous remains
            // A, and A is linked to C.
            previous = d;
        }
        d = next;
    }
}

void SearchLostVolume::DiscardFoundVolumes()
{
    // The searched source's finds go, even when another row is chosen now; finds
    // of other sources stay: they may belong to a search the user still wants.
    const quint32 searched = App().dwSearchedSourceId;
    RemoveFoundVolumesOf(searched != 0 ? searched : CurrentSourceId());
    // Their rows go with them, so the window never offers a freed record again.
    RemoveFoundVolumeRows();
    m_FoundVolumeStarts.clear();
}

void SearchLostVolume::RemoveFoundVolumeRows()
{
    // The cursor stays behind the ids already dealt with, so another call takes only new ones:
    // after 3 ids the cursor is 3, and if two more are added, the next call starts with the
    // fourth. OnSearchLostVolume resets the list and the cursor together.
    while (m_nRemovedIdCursor < quint32(m_RemovedVolumeIds.size())) {
        const QString id = QString::number(m_RemovedVolumeIds.at(int(m_nRemovedIdCursor++)));
        // The rows are gathered first and deleted afterwards, so the tree does not change under
        // the iterator.
        QList<QTreeWidgetItem*> doomed;
        for (QTreeWidgetItemIterator it(m_pVolumeTree); *it; ++it)
            if ((*it)->text(IdColumn) == id)
                doomed.append(*it);
        for (QTreeWidgetItem* item : doomed) {
            // Deleting an item also takes it out of the tree, so a pointer to it must be dropped
            // first.
            if (item == m_pSearchedSourceItem)
                m_pSearchedSourceItem = nullptr;
            delete item;
        }
    }
}

// --- running a search ------------------------------------------------------------------------

void SearchLostVolume::ResetSelection()
{
    for (QTreeWidgetItemIterator it(m_pVolumeTree); *it; ++it)
        (*it)->setSelected(false);
    m_pVolumeTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pScanButton->setEnabled(false);
    m_Chrome.forward->setEnabled(false);
    ResetDeepScanPanel(false);
}

// Every selection turns the switch off; the panel shows only for a volume to scan.
void SearchLostVolume::ResetDeepScanPanel(bool shown)
{
    if (!m_pDeepScanFrame)
        return;
    ResetDeepScanSwitch();
    OnSetSliderImage();
    m_pDeepScanFrame->setVisible(shown);
}

void SearchLostVolume::OnDriveSelection(QTreeWidgetItem* item, int)
{
    GlobalApp& app = App();
    if (app.bBusy || !item)
        return;
    const QString key = m_pRowWatcher->KeyOf(item);
    // Set before the returns below, so the watcher learns of this row whether or not it ends up
    // chosen.
    m_pRowWatcher->SetHandled(key);
    const uint kind = item->text(TypeColumn).toUInt();
    // While the records are being rebuilt the row is chosen once the list
    // stands; its button waits for it, so it is at hand.
    if (ReloadRunning() || !DriveListIsFree()) {
        // No record can be looked up now, so nothing is chosen yet and only the key and name are
        // kept. The button is enabled all the same; pressing it leads to HoldPress, which waits
        // for the same key.
        m_Choice.Clear();
        app.m_pCurrentDrive = nullptr;
        ShowButtonsFor(kind, true);
        m_strPendingKey = key;
        m_strPendingName = item->text(NameColumn).trimmed();
        m_Pending.Answer([this, key] { ChooseRowWithKey(key); });
        return;
    }
    ShowButtonsFor(kind, false);
    // These rows are not chosen by a click. For an image, the current drive set by whoever opened
    // the window stays in force.
    if (kind == HistorySourceRow || kind == ImageRow) {
        ResetDeepScanPanel(false);
        return;
    }
    const uint id = item->text(IdColumn).toUInt();
    app.m_pCurrentDrive = nullptr;
    m_Choice.Clear();
    m_pChoiceNotice->hide();

    ResetDeepScanPanel(false);
    QMutexLocker lock(&DriveListLock());
    // The id alone could name a different item after a reload, so the key goes along with it. If
    // no record is found, nothing is chosen and the buttons stay disabled, as ShowButtonsFor left
    // them.
    Drive* record = DriveChoice::RecordOfRow(id, key);
    if (!record)
        return;
    if (record->dwParentId != 0) {
        if (record->bCoreStorage == 1 && record->bCoreStorageUnlocked == 0) {
            // Released before the message, so the drive list is not kept locked while the user
            // reads it.
            lock.unlock();
            app.ShowMediumMessage(2, tr("This volume is encrypted."),
                                  tr("Unlocking encrypted volumes is not supported on this system."));
            return;
        }
        // With bOwnBootMedia set, the protected startup volume is simply not chosen. Otherwise it
        // can be chosen here, and OnStartScan answers with an information window instead of a
        // scan.
        if (record->bStartupVolume == 1 && record->bSipProtected && app.bOwnBootMedia)
            return;
        m_Choice.Take(*record);
        app.m_pCurrentDrive = record;
        ResetDeepScanPanel(true);
        m_pScanButton->setEnabled(true);
        m_Chrome.forward->setEnabled(true);
    } else if (record->dwKind == 1 && record->bExternal <= 1) {
        if (record->bSipProtected && app.bOwnBootMedia)
            return;
        m_Choice.Take(*record);
        app.m_pCurrentDrive = record;
        // A physical disk is the source now, so OnSearchLostVolume must take the size from the
        // record and not look for an image trailer.
        app.bImageVolumeSource = 0;
        m_pSearchButton->setEnabled(true);
        m_Chrome.forward->setEnabled(true);
    }
}

void SearchLostVolume::ShowButtonsFor(uint kind, bool atHand)
{
    const bool volume = kind == VolumeRow || kind == FoundRow;
    // Headings and images show Search but leave it disabled. A FoundRow with atHand set shows and
    // enables Scan, hides Search and enables Forward; with atHand false the right button is shown
    // but waits for the record to be accepted.
    const bool acts = atHand && kind != HistorySourceRow && kind != ImageRow;
    m_pSearchButton->setVisible(!volume);
    m_pScanButton->setVisible(volume);
    m_pSearchButton->setEnabled(acts && !volume);
    m_pScanButton->setEnabled(acts && volume);
    m_Chrome.forward->setEnabled(acts);
}

void SearchLostVolume::OnNext()
{
    // Forward stands for whichever button is both shown and enabled, Search before Scan. If
    // neither is, the press does nothing.
    if (m_pSearchButton->isEnabled() && !m_pSearchButton->isHidden())
        OnSearchLostVolume();
    else if (m_pScanButton->isEnabled() && !m_pScanButton->isHidden())
        OnStartScan();
}

// --- scanning a volume -------------------------------------------------------------------------

void SearchLostVolume::ReplaceScanResults()
{
    // The results window is replaced for a scan, so its way back to this page has to be connected
    // anew.
    connect(ReplaceResultsWindow(), &ScanResults::OnGoBack, this, &SearchLostVolume::OnThisPage);
}

void SearchLostVolume::OnStartScan()
{
    GlobalApp& app = App();
    // A press also waits while the queue holds something, even if the reload is over. A click made
    // earlier is then answered before the press that was meant for it.
    if (ReloadRunning() || !m_Pending.IsEmpty()) {
        HoldPress(&SearchLostVolume::OnStartScan);
        return;
    }
    if (app.bBusy)
        return;
    // The scan reads the current source: the item chosen here, never what
    // another window made current since; without a choice here, what the
    // opener handed over.
    const Drive* volume = m_Choice.IsSet() ? ChosenRecordNow() : app.m_pCurrentDrive;
    // Null means that nothing was chosen or handed over, or that the choice is gone, in which case
    // ChosenRecordNow has already told the user.
    if (!volume)
        return;
    app.m_pCurrentDrive = const_cast<Drive*>(volume);
    if (volume->dwParentId != 0 && volume->bStartupVolume == 1 && volume->bSipProtected) {
        HighSierraRecoveryModeInfo info(this);
        RunModal(info);
        return;
    }
    // Done after the refusals above, so a scan that does not start leaves the old results in
    // place, and before app.m_pScanResults is read, so that the scan gets the new window.
    ReplaceScanResults();
    ScanResults* results = app.m_pScanResults;
    StartScanFrom(this, results);
}

// Finds the chosen item in the list as it stands now, or tells the user why it cannot and returns
// null. The lock is released on return, so the pointer holds only until the list changes next.
const Drive* SearchLostVolume::ChosenRecordNow()
{
    const SourceState state = m_Choice.Check();
    const Drive* now = nullptr;
    if (state == SourceState::Same) {
        QMutexLocker lock(&DriveListLock());
        now = DriveChoice::RecordOfRow(m_Choice.Record().dwId, m_Choice.Key());
    }
    // The record can also be missing although Check answered Same, if it went between the two
    // steps. The message then says Gone, since there is no difference to report.
    if (!now)
        App().ShowMediumMessage(2, tr("The chosen source is no longer there."),
                                m_Choice.GoneText(state == SourceState::Same ? SourceState::Gone : state));
    return now;
}

// A press made during a refresh, answered once the list stands: on the item
// chosen at the press, a row chosen during the refresh too, while it is still
// chosen; else refused by its name.
void SearchLostVolume::HoldPress(void (SearchLostVolume::*press)())
{
    const QString key = m_Choice.IsSet() ? m_Choice.Key() : m_strPendingKey;
    const QString name = m_Choice.IsSet() ? m_Choice.Name() : m_strPendingName;
    // The choice, key and name are captured by value, because the reload clears or replaces the
    // members before this runs. If no record was chosen at the press, state stays Same and the
    // message uses the name instead.
    m_Pending.Answer([this, pressed = m_Choice, key, name, press] {
        if (m_Choice.IsSet() && m_Choice.Key() == key) {
            (this->*press)();
            return;
        }
        const SourceState state = pressed.IsSet() ? pressed.Check() : SourceState::Same;
        App().ShowMediumMessage(2, tr("The chosen source is no longer there."),
                                state != SourceState::Same ? pressed.GoneText(state) : PressNotChosenText(name));
    });
}

void SearchLostVolume::SearchSource(const Drive& source)
{
    // Lets a caller start a search without a click on a row. Setting the choice is enough, because
    // CurrentSourceId and OnSearchLostVolume look at it before the program's current drive.
    m_Choice.Take(source);
    OnSearchLostVolume();
}

void SearchLostVolume::OnSearchLostVolume()
{
    GlobalApp& app = App();
    if (ReloadRunning() || !m_Pending.IsEmpty()) {
        HoldPress(&SearchLostVolume::OnSearchLostVolume);
        return;
    }
    if (app.bBusy)
        return;
    m_RemovedVolumeIds.clear();
    m_nRemovedIdCursor = 0;
    // The search runs on the item chosen: a copy of its record as it stands in
    // the list now, never on what another window made current since.
    if (!m_Choice.IsSet())
        return;
    Drive chosen{};
    {
        const Drive* now = ChosenRecordNow();
        if (!now)
            return;
        QMutexLocker lock(&DriveListLock());
        // Copied under the lock, so later changes to the record in the list do not alter the name,
        // kind and size used below. The link is cleared because the copy is not part of the list.
        chosen = *now;
        chosen.pNext = nullptr;
    }
    const Drive* source = &chosen;
    if (source->dwParentId == 0 && source->dwKind == 1 && source->bSipProtected) {
        HighSierraRecoveryModeInfo info(this);
        RunModal(info);
        return;
    }
    if (HasFoundVolumes()) {
        const QuestionAnswer answer = Ask(
            this, QStringLiteral("'") + RecordDisplayName(*source) + QStringLiteral("' ")
                + tr("already contains lost/deleted volume(s) list?"),
            tr("Click 'Fresh Search' to start fresh search lost/deleted volumes."),
            {&Ui_ExtendedMsg::ProceedButton, &Ui_ExtendedMsg::CancelButton}, tr("Fresh Search"));
        // Cancel leaves the earlier finds and the page untouched.
        if (answer == QuestionAnswer::Cancel)
            return;
        if (answer == QuestionAnswer::Proceed) {
            // The records go first, because this is what notes the ids that RemoveFoundVolumeRows
            // then looks for.
            RemoveSourceFoundVolumes();
            RemoveFoundVolumeRows();
        }
    }

    {
        QMutexLocker lock(&DriveListLock());
        // Counted after the removal above: 0 after a fresh search was chosen, otherwise the number
        // of finds that stay. ShowSearchVolumeList adds it to the number of a find to pick out the
        // right record.
        m_nFindsBefore = CountFoundOn(source->dwId);
    }

    // The sector count comes first: a source that cannot be read leaves the page as it was.
    quint64 sectors = source->llTotalBytes / 512;
    // For a disk the count is whole sectors, with any rest dropped: 1300 bytes give 2. For an
    // image it comes from the trailer instead, since the file's length includes more than the
    // sectors.
    if (app.bImageVolumeSource) {
        const QString image = RecordDevicePath(*source);
        ImageTrailer trailer{};
        if (!ReadImageTrailer(image, &trailer)) {
            app.ShowMessage(2, tr("Unable to open Image File."), 1);
            return;
        }
        // A trailer that counts more sectors than the file holds would send the search past the
        // end of the file.
        if (!TrailerFitsFile(trailer, QFileInfo(image).size())) {
            app.ShowMessage(2, tr("The image file \"%1\" is damaged: its trailer counts more sectors than the file holds.")
                                   .arg(image), 2);
            return;
        }
        sectors = trailer.qwSectorCount;
    }

    // Nothing below refuses the search any more, so the page can change over to showing progress.
    SetSearchInformationVisible(true);
    ShowChromeBusy(m_Chrome, true);
    m_pScanButton->setEnabled(false);
    m_pSearchButton->hide();
    m_pStopButton->show();
    m_pScanButton->hide();
    m_pScanningValue->setText(RecordDisplayName(*source));
    m_pSearchProgress->reset();
    m_pSearchProgress->setRange(0, 100);
    if (source->dwKind == 1)
        m_pScanningCaption->setText(tr("Scanning Selected Disk:"));
    else if (source->dwKind == 5 || source->dwKind == 8)
        m_pScanningCaption->setText(tr("Scanning Selected Disk Image:"));
    m_pHeadingLabel->setText(tr("Searching Lost Volume"));
    m_pHeadingLabel->setFont(QFont(kFont, 30));
    m_pHeadingLabel->setFixedHeight(60);
    // Started last, so that the first signals find the labels, the progress range and the count of
    // earlier finds in place.
    m_SearchThread.StartThread(sectors, source);
}

void SearchLostVolume::OnStop()
{
    // The search goes on while the question is open. Yes only raises the flag; the page changes
    // back when the thread reports its end through ShowSearchEnd.
    if (Ask(this, tr("Scanning process cannot be resumed from the current stage."),
            tr("Do you wish to abort the scanning process?"), {&Ui_ExtendedMsg::YesButton, &Ui_ExtendedMsg::NoButton})
        == QuestionAnswer::Yes)
        App().bStopFlag = 1;
}

void SearchLostVolume::OnWidgetDisable()
{
    // A hidden window shows no overlay and does not set the loading flag. OnLoadingDrive ends the
    // flag before its own test for visibility, so a window hidden during the reload does not leave
    // it set.
    if (!isVisible())
        return;
    m_Loading.Set();
    // Every button and menu stays at hand: a press is answered once the list stands.
    ShowChromeRefreshing(m_Chrome);
    m_Busy.Start(this);
}

void SearchLostVolume::OnThisPage()
{
    // The geometry is restored before the window is shown, so it appears in its place at once.
    // resizeEvent is where this window saves it.
    RestoreSharedGeometry(this);
    show();
}

// --- the chrome ----------------------------------------------------------------------

void SearchLostVolume::resizeEvent(QResizeEvent*)
{
    SaveSharedGeometry(this, true);
}
