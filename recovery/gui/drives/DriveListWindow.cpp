// The drive list's frame: title bar, toolbar, page layout, menus, window
// switching and the deep-scan switch.
#include "recovery/gui/drives/DriveListWindow.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "platform/RawDevice.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/ProgramExit.h"
#include "recovery/gui/app/QWaitClass.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/CustomSlidesWidget.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstring>

namespace {

// The single arg() call fills both %1 marks, so hovering keeps the same picture: "img_NextArrow"
// gives :/images/DriveWindow/img_NextArrow.png in both rules. The button has no parent until the
// layout it is put in belongs to a widget.
QPushButton* PageArrow(const char* picture)
{
    auto* button = new QPushButton;
    button->setFixedSize(22, 40);
    button->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/images/DriveWindow/%1.png)}"
                                         "QPushButton::Hover{border-image: url(:/images/DriveWindow/%1.png)}")
                              .arg(QLatin1String(picture)));
    return button;
}

} // namespace

// The order of the Create calls matters. CreatePage places the arrows, the slides widget and the
// deep-scan panel, so those are made first; CreateCentralFrame needs the title strip and the
// finished page; ConnectSignals comes last because it dereferences the Scan button and the title
// bar's buttons.
DriveListWindow::DriveListWindow(QWidget* parent)
    : Frameless<QMainWindow>(parent, kMainWindowCaption)
{
    ui.setupUi(this);
    QPalette white = palette();
    SetRoleInAllGroups(white, QPalette::Base, kWhite);
    SetRoleInAllGroups(white, QPalette::Window, kWhite);
    setPalette(white);
    App().m_pDriveListWindow = this;
    ResetTilePages();
    m_nSlideSpeed = 500;
    m_strSelectedId.clear();
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(tr("Corvane Bramkin Mac Data Recovery"));
    MoveCenter(this, 25);
    CreateTitleBar();
    CreatePageArrows();
    CreateSlidesWidget();
    CreateDeepScanPanel();
    CreatePage();
    CreateCentralFrame();
    SetNoFocus();
    ShowDriveTiles();
    AttachSettingsMenu(m_Chrome.tools.preferences, this);
    CreateTasksMenu();
    ConnectSignals();
}

DriveListWindow::~DriveListWindow()
{
    // The reloader must be done before the widgets it signals go.
    m_threadLoad.wait();
    // Cleared only while it still names this window, so a window that registered itself later
    // keeps its entry.
    if (App().m_pDriveListWindow == this)
        App().m_pDriveListWindow = nullptr;
}

void DriveListWindow::ConnectSignals()
{
    // Without a wait window at this moment its two signals stay unconnected, as this runs once
    // from the constructor. These connections go by slot name at run time: renaming
    // OnWidgetDisable or OnLoadingDrive still compiles but breaks them.
    if (QWaitClass* wait = App().m_pWaitWin) {
        connect(wait, SIGNAL(WidgetDisable()), this, SLOT(OnWidgetDisable()));
        connect(wait, SIGNAL(IntimateToRefreshDrives()), this, SLOT(OnLoadingDrive()));
    }
    // The window's own reload thread drives the same two slots as the wait window, so both kinds
    // of refresh look alike to the user.
    connect(&m_threadLoad, &QThreadLoad::OnRefreshing, this, &DriveListWindow::OnWidgetDisable);
    connect(&m_threadLoad, &QThreadLoad::OnLoading, this, &DriveListWindow::OnLoadingDrive);
    connect(m_pScanButton, &QPushButton::clicked, this, &DriveListWindow::OnScan);
    connect(m_Chrome.back, &QPushButton::clicked, this, &DriveListWindow::OnBack);
    connect(m_Chrome.forward, &QPushButton::clicked, this, &DriveListWindow::OnScan);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &DriveListWindow::OpenHelp);
    ConnectLabButton(m_Chrome.tools.lab, this);
}

void DriveListWindow::showEvent(QShowEvent* event)
{
    Frameless<QMainWindow>::showEvent(event);
    // The flag is set only once there was something to tell. A show that finds no refusal leaves
    // it false, and the next show asks again.
    if (m_bRightsNoticeShown)
        return;
    const QString notice = ReadRefusalNotice(MediaRefuseReading(), ::geteuid() == 0);
    if (notice.isEmpty())
        return;
    // Set before the message is queued, so a second show event arriving ahead of the timer does
    // not queue another one.
    m_bRightsNoticeShown = true;
    // After the window is on screen, so the message stands in front of it.
    QTimer::singleShot(0, this, [notice] { App().ShowMessage(2, notice, 3); });
}

// Three outcomes: no node gives an empty text; a refusal for rights to a non-root user gives the
// advice to use root; everything else names the node and the system's error. Root refused for
// rights therefore gets the last text, since the advice would not help.
QString DriveListWindow::ReadRefusalNotice(const MediaRefusal& refusal, bool runsAsRoot)
{
    if (refusal.node.isEmpty())
        return QString();
    if (refusal.forRights && !runsAsRoot)
        return tr("No drive can be read: on this system reading drives needs root rights. "
                  "Quit and start the program again as root, for example with sudo.");
    // Both values go into one arg() call, so a percent sign followed by a digit in the node's name
    // is not taken for a placeholder. strerror answers in the locale's encoding, hence
    // fromLocal8Bit.
    return tr("No drive can be read: the system did not open %1 (%2).")
        .arg(refusal.node, QString::fromLocal8Bit(std::strerror(refusal.error)));
}

// --- frame -------------------------------------------------------------------

void DriveListWindow::CreateTitleBar()
{
    ChromeLayout layout;
    layout.rightRoom = 24 + 23; // an arrow's width and its margin
    m_Chrome = BuildChrome(this, WindowSlots(this, [this] { OnClose(); }), layout);
}

void DriveListWindow::CreatePageArrows()
{
    m_pNextPageButton = PageArrow("img_NextArrow");
    m_pPrevPageButton = PageArrow("img_BackArrow");
}

// Builds the page as one grid, from top to bottom: caption, tile row, loading line, then the row
// with Scan. The parts are created without a parent and get one when their layouts join the page's
// grid.
void DriveListWindow::CreatePage()
{
    m_pSelectLocationLabel = Caption(tr("Select Location"), 32);
    QGridLayout* caption = CentredRow(m_pSelectLocationLabel);

    m_pScanButton = new QPushButton(tr("Scan"));
    m_pScanButton->setFixedSize(118, 45);
    m_pScanButton->setFont(QFont(QStringLiteral("Helvetica Neue"), 16));
    SetRoleColour(m_pScanButton, QPalette::ButtonText, kWhite);
    m_pScanButton->setEnabled(true);
    m_pScanButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_Next.png)}"
        "QPushButton:hover { border-image: url(:/images/Resources/img_Next.png)}"
        "QPushButton:pressed { border-image: url(:/images/Resources/img_Next.png);}"));
    m_strSelectedId.clear();

    QGridLayout* bottom = BareGrid();
    // With a panel the stretching column 2 pushes it to the left edge and Scan to the right.
    // Hiding the panel later leaves that column in place, so Scan does not move.
    if (m_pDeepScanPanel) {
        bottom->setColumnMinimumWidth(0, 10);
        bottom->addWidget(m_pDeepScanPanel, 0, 1, Qt::AlignRight);
        bottom->setColumnStretch(2, 1);
        bottom->addWidget(m_pScanButton, 0, 3, Qt::AlignRight);
        bottom->setColumnMinimumWidth(4, 10);
    } else {
        bottom->addWidget(m_pScanButton, 0, 1, Qt::AlignRight);
        bottom->setColumnMinimumWidth(2, 10);
    }
    bottom->setRowMinimumHeight(0, 45);

    m_pTileRowLayout = BareGrid();
    PlaceTileRow();

    m_pLoadingLabel = new QLabel;
    m_pLoadingLabel->setFixedSize(50, 32);
    m_pLoadingLabel->setAlignment(Qt::AlignCenter);
    m_pRefreshingLabel = Caption(tr("Refreshing Drive List, Please wait..."), 12);
    m_pRefreshingLabel->setFixedHeight(20);
    m_pRefreshingLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pRefreshingLabel->setAutoFillBackground(true);
    // Both start hidden and so take no room; the minimum height given to row 5 below keeps the
    // tiles from jumping when they appear.
    m_pLoadingLabel->hide();
    m_pRefreshingLabel->hide();
    QGridLayout* loading = BareGrid();
    loading->setColumnStretch(0, 1);
    loading->addWidget(m_pLoadingLabel, 0, 1);
    loading->addWidget(m_pRefreshingLabel, 0, 2);
    loading->setColumnStretch(3, 1);

    m_pPageWidget = new QLabel;
    m_pPageWidget->setScaledContents(true);
    m_pPageWidget->setAutoFillBackground(true);
    SetRoleColour(m_pPageWidget, QPalette::Base, QColor(96, 96, 109));
    SetRoleColour(m_pPageWidget, QPalette::Window, QColor(96, 96, 109));
    QGridLayout* page = BareGrid(m_pPageWidget);
    page->setRowMinimumHeight(0, 30);
    page->addLayout(caption, 1, 0);
    // Rows 2 and 6 share the spare height equally, which keeps the tile block in the middle as the
    // window grows.
    page->setRowStretch(2, 1);
    // An empty row as high as the loading line under the tiles (32), so the room above the tiles
    // matches the room below.
    page->setRowMinimumHeight(3, m_pLoadingLabel->height());
    page->addLayout(m_pTileRowLayout, 4, 0);
    page->addLayout(loading, 5, 0);
    page->setRowMinimumHeight(5, 32);
    page->setRowStretch(6, 1);
    page->setRowMinimumHeight(7, 60);
    page->addLayout(bottom, 8, 0);
    page->setRowMinimumHeight(9, 2);
}

// The row: previous arrow, the tile pages, next arrow.
void DriveListWindow::PlaceTileRow()
{
    // Only column 2 stretches. The outer margins and arrow columns have fixed minimum widths, 20 +
    // 22 + 22 + 20 = 84, so the tile pages get the rest of the width and keep it even while an
    // arrow is hidden.
    QGridLayout* row = m_pTileRowLayout;
    row->setColumnMinimumWidth(0, 20);
    row->setColumnStretch(0, 0);
    row->addWidget(m_pPrevPageButton, 0, 1);
    row->setColumnMinimumWidth(1, 22);
    row->setColumnStretch(1, 0);
    row->addWidget(m_pSlidesWidget, 0, 2);
    row->setColumnStretch(2, 1);
    row->addWidget(m_pNextPageButton, 0, 3);
    row->setColumnMinimumWidth(3, 22);
    row->setColumnStretch(3, 0);
    row->setColumnMinimumWidth(4, 20);
    row->setColumnStretch(4, 0);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void DriveListWindow::CreateCentralFrame()
{
    SetCentralFrame(this, m_Chrome.strip, m_pPageWidget);
}

// Runs after CreatePage, because the page, caption and Scan button are dereferenced without a
// test. The casts give the braced list one common element type.
void DriveListWindow::SetNoFocus()
{
    SetChromeNoFocus(m_Chrome);
    for (QWidget* widget : {static_cast<QWidget*>(m_pPageWidget), static_cast<QWidget*>(m_pSelectLocationLabel),
                            static_cast<QWidget*>(m_pScanButton)})
        widget->setFocusPolicy(Qt::NoFocus);
}

// Only forgets the pointers and deletes nothing. Called on a window that already has tiles, it
// would leave those widgets standing but unknown to the list.
void DriveListWindow::ResetTilePages()
{
    m_pSlidesWidget = nullptr;
    m_pCurrentPage = nullptr;
    m_pCurrentTile = nullptr;
    m_tiles.clear();
    m_slots.clear();
}

void DriveListWindow::resizeEvent(QResizeEvent*)
{
    // The geometry is stored at each resize and again in OnBack; OnThisPage reads it back.
    SaveSharedGeometry(this, true);
}

// --- menus and window switching -------------------------------------------------

void DriveListWindow::CreateTasksMenu()
{
    m_Tasks = MakeTasksActions(this);
    m_Tasks.saveScan->setEnabled(false); // nothing has been scanned here
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &DriveListWindow::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &DriveListWindow::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &DriveListWindow::OnLoadImageWindow);
}

// Like the other deferred slots, this one passes its own address, so that it can be run again from
// the top once the list stands. The test must therefore come before anything is changed.
void DriveListWindow::OnLoadScanWindow()
{
    if (DeferredUntilListStands(&DriveListWindow::OnLoadScanWindow))
        return;
    // Cleared before the other window opens, so the user comes back to a list with no tile chosen.
    ClearSelection();
    ReturningTo(OpenLoadScanWindow(this), this);
}

void DriveListWindow::OnCreateImageWindow()
{
    if (DeferredUntilListStands(&DriveListWindow::OnCreateImageWindow))
        return;
    ClearSelection();
    ReturningTo(OpenCreateImageWindow(this), this);
}

void DriveListWindow::OnLoadImageWindow()
{
    if (DeferredUntilListStands(&DriveListWindow::OnLoadImageWindow))
        return;
    ClearSelection();
    ReturningTo(OpenLoadImageWindow(this), this);
}

// Leaves for the previous window with no trace of a choice. The selection is spread over the
// tiles, a click still waiting for a reload, two global values, the id and the key, and all of
// them are reset together.
void DriveListWindow::OnBack()
{
    if (DeferredUntilListStands(&DriveListWindow::OnBack))
        return;
    UnselectAllTiles();
    m_bChoicePending = false;
    App().m_pCurrentDrive = nullptr;
    App().bOpticalSource = 0;
    m_strSelectedId.clear();
    // The key outlives reloads: left in place, it could have a later rebuild choose the same drive
    // again.
    m_strSelectedKey.clear();
    hide();
    SaveSharedGeometry(this, false);
    // Emitted last, when this window is hidden and its geometry stored, so a window shown in
    // answer can take over the same place.
    emit OnGoBack();
}

void DriveListWindow::OnThisPage()
{
    // Placed before it is shown, so the window does not appear in one spot and then move. show()
    // also leads to showEvent, which may queue the notice about unreadable drives.
    RestoreSharedGeometry(this);
    show();
    // Drives that came or went while the results were open: the list must not
    // offer a medium that is gone.
    InsertEjectInfo().RunHeldRefresh();
}

void DriveListWindow::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Scan_Existing_Volume.htm")));
}

void DriveListWindow::OnClose()
{
    // A close pressed during a rebuild waits too, and the lab offer comes up only once the list
    // stands.
    if (DeferredUntilListStands(&DriveListWindow::OnClose))
        return;
    ShowLabConsultation();
}

// Offers the in-lab consultation when the configuration asks for it; quits
// unless the user leaves the offer some other way than "Close".
void DriveListWindow::ShowLabConsultation()
{
    CloseAfterLabOffer(this);
}

// --- deep-scan switch ------------------------------------------------------------

void DriveListWindow::CreateDeepScanPanel()
{
    // May yield no panel, depending on the configuration, so each use of m_pDeepScanPanel tests it
    // first. The result also decides the columns of the bottom row in CreatePage.
    m_pDeepScanPanel = DeepScanPanel::CreateIfConfigured(App().bDeepScanSwitch, this);
    if (m_pDeepScanPanel)
        connect(m_pDeepScanPanel->Switch(), &SlideSwitch::toggled, this, &DriveListWindow::OnSetSliderImage);
}

// Null when the window has no deep-scan panel; callers must test for it.
DeepScanSwitch* DriveListWindow::DeepScanSwitchWidget() const
{
    return m_pDeepScanPanel ? m_pDeepScanPanel->Switch() : nullptr;
}

void DriveListWindow::OnSetSliderImage()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->ShowState();
}

void DriveListWindow::ResetDeepScanSwitch()
{
    // The global flag is cleared even without a panel, since it exists independently of the switch
    // that shows it.
    App().bDeepScanSwitch = 0;
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->Reset();
}

// Touches only what is visible: App().bDeepScanSwitch keeps its value, and ResetDeepScanSwitch is
// the call that turns it off.
void DriveListWindow::HideDeepScanPanel()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->hide();
}
