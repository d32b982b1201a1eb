/*
 * Builds the results window's title strip and its two menus, and answers window-level events:
 * keys, closing, going back and opening other windows. The strip has to exist before the menus,
 * because these attach to the Tasks and Preferences buttons made with it. Both ways out are
 * guarded alike: closing and Back stop while GlobalApp::bBusy is set or WorkersBusy() is true. The
 * windows opened from here are either created on the spot or taken from GlobalApp, where a null
 * pointer means that nothing opens.
 */
#include "recovery/results/ScanResults.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/app/LabServiceDialogs.h"
#include "recovery/app/LinkOpener.h"
#include "recovery/app/ModalQuestion.h"
#include "recovery/app/PopupMenu.h"
#include "recovery/app/ProductConfig.h"
#include "recovery/app/WindowParts.h"
#include "recovery/image/CreateImage.h"
#include "recovery/image/LoadImageWindow.h"
#include "recovery/results/TitleButtons.h"
#include "recovery/scanfile/LoadScanWindow.h"
#include "recovery/settings/QPreferencesMainWindow.h"
#include "recovery/settings/UpdatePreference.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The sum of the indicator's parts: a progress bar of 50, a gap of 5 and a stop button of 14.
// Change it together with those sizes in CreateTitleBar.
constexpr int kIndicatorWidth = 69;
// Room kept free at the right of the tool row. It also enters the spacer after the arrow buttons,
// so both sides change together.
constexpr int kFindBoxWidth = 208;

}  // namespace

// A view button shows its pressed picture while it is the current view.
QPushButton* ScanResults::ViewButton(const QString& tooltip, const QString& picture)
{
    // The strip is the parent, so m_pTitleBar must be set before this is called.
    auto* button = new QPushButton(m_pTitleBar);
    button->setFixedSize(28, 22);
    button->setToolTip(tooltip);
    button->setCheckable(true);
    // The :checked rule is appended to the normal style and takes over while the button is
    // checked. For "ListView" it loads img_ListViewPressed.png.
    button->setStyleSheet(ToolButtonStyle(picture, false) +
                          QStringLiteral("QPushButton:checked { border-image: url(:/images/ToolBar/img_%1Pressed.png);}")
                              .arg(picture));
    return button;
}

// Creates the widgets first and lays them out afterwards: the window buttons and title form the
// top row, the tool buttons the second, and FillTitleStrip joins both in m_pTitleBar.
void ScanResults::CreateTitleBar()
{
    // Without tracking, Qt delivers move events only while a mouse button is held down.
    setMouseTracking(true);
    m_pMinimizeButton = new MinimizeButton;
    m_pMaximizeButton = new MaximizeButton;
    m_pCloseButton = new CloseTitleButton;
    QLabel* buttonBox = TitleButtonBox(m_pMinimizeButton, m_pMaximizeButton, m_pCloseButton);
    connect(m_pMinimizeButton, &QPushButton::clicked, this, &ScanResults::OnMinimized);
    connect(m_pMaximizeButton, &QPushButton::clicked, this, &ScanResults::OnMaximized);
    connect(m_pCloseButton, &QPushButton::clicked, this, &ScanResults::OnClose);

    m_pTitleLabel = TitleText(App().strProductTitle);
    m_pTitleLabel->setAlignment(Qt::AlignCenter);
    QGridLayout* top = TitleRow(buttonBox, m_pTitleLabel);

    // The strip owns the tool buttons, the hidden ones too.
    m_pTitleBar = new QLabel;
    m_pBackButton = ArrowToolButton(m_pTitleBar, tr("Back"), QStringLiteral("Back"));
    m_pForwardButton = ArrowToolButton(m_pTitleBar, tr("Forward"), QStringLiteral("Next"));
    m_pThumbViewButton = ViewButton(tr("Show items in icon view"), QStringLiteral("ThumbView"));
    m_pDetailsViewButton = ViewButton(tr("Show items in details view"), QStringLiteral("DetailsView"));
    m_pListViewButton = ViewButton(tr("Show items in list view"), QStringLiteral("ListView"));
    m_pCoverFlowButton = ViewButton(tr("Show items in cover flow view"), QStringLiteral("CoverFlow"));
    // The struct is kept as well as the member copies, because PlaceToolButtons needs it further
    // down.
    const ToolButtons buttons = MakeToolButtons(m_pTitleBar);
    m_pPreferencesButton = buttons.preferences;
    m_pTasksButton = buttons.tasks;
    m_pHelpButton = buttons.help;
    m_pLabServicesButton = buttons.lab;

    m_pItemProgressBar = new QProgressBar;
    m_pItemProgressBar->setFixedSize(50, 10);
    m_pItemProgressBar->setTextVisible(false);
    m_pItemProgressBar->setStyleSheet(QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px; background: white;padding: 0px;"
        "text-align:right;}QProgressBar::chunk:horizontal{background-color: rgb(1,189,27);margin-right: 0px;"
        "width: 1px}"));
    m_pItemStopButton = new QPushButton;
    m_pItemStopButton->setFixedSize(14, 14);
    m_pItemStopButton->setToolTip(tr("Stop showing items"));
    m_pItemStopButton->setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/images/Resources/img_ClearIcon.png)}"));
    connect(m_pItemStopButton, &QPushButton::clicked, this, &ScanResults::OnItemStop);
    // The fixed width belongs to this container and not to its contents, so the row does not shift
    // when the bar and stop button appear or disappear.
    auto* indicator = new QWidget(m_pTitleBar);
    indicator->setFixedWidth(kIndicatorWidth);
    QGridLayout* indicatorGrid = BareGrid(indicator);
    indicatorGrid->addWidget(m_pItemProgressBar, 0, 0);
    indicatorGrid->setColumnMinimumWidth(1, 5);
    indicatorGrid->addWidget(m_pItemStopButton, 0, 2);
    // Hidden explicitly, so that showing the window does not show them along with their parent.
    m_pItemProgressBar->hide();
    m_pItemStopButton->hide();

    const bool lab = ConfigFlag(QStringLiteral("LabService"));
    QGridLayout* tools = BareGrid();
    int column = 0;
    tools->setColumnMinimumWidth(column++, 10);
    tools->addWidget(m_pBackButton, 0, column++);
    tools->setColumnMinimumWidth(column++, 13);
    tools->addWidget(m_pForwardButton, 0, column++);
    // Balances the indicator and find box on the right so the view buttons stay centred.
    tools->setColumnMinimumWidth(column++, kIndicatorWidth + kFindBoxWidth - (24 + 13 + 24));
    // This stretch and the one after the tool buttons share the spare width equally. The fixed
    // widths outside them match: 10 + 24 + 13 + 24 + 216 on the left and 69 + 208 + 10 on the
    // right, both 287.
    tools->setColumnStretch(column++, 1);
    for (QPushButton* view : {m_pThumbViewButton, m_pDetailsViewButton, m_pListViewButton}) {
        tools->addWidget(view, 0, column++);
        tools->setColumnMinimumWidth(column++, 13);
    }
    tools->addWidget(m_pCoverFlowButton, 0, column++);
    // With the lab service on, this gap is 18 and another 18 follows the tool buttons; without it,
    // the whole 36 stands here.
    tools->setColumnMinimumWidth(column++, lab ? 18 : 36);
    column = PlaceToolButtons(tools, column, buttons);
    if (lab)
        tools->setColumnMinimumWidth(column++, 18);
    tools->setColumnStretch(column++, 1);
    // The column is not advanced here, because the minimum width applies to the same column that
    // receives the indicator on the next line.
    tools->setColumnMinimumWidth(column, kIndicatorWidth);
    tools->addWidget(indicator, 0, column++);
    tools->setColumnMinimumWidth(column++, kFindBoxWidth);
    tools->setColumnMinimumWidth(column, 10);
    tools->setRowMinimumHeight(0, 37);

    FillTitleStrip(m_pTitleBar, top, tools);
}

// Needs m_pTasksButton from CreateTitleBar. The load and image actions are connected although they
// are disabled, so enabling one is enough to make it work.
void ScanResults::CreateFileMenu()
{
    m_pSaveScanAction = new QAction(tr("Save Scan"), this);
    // Enabled by the scan-file writer once it exists; until then it would do nothing.
    m_pSaveScanAction->setEnabled(false);
    m_pLoadScanAction = new QAction(tr("Load Scan"), this);
    m_pCreateImageAction = new QAction(tr("Create Image"), this);
    m_pLoadImageAction = new QAction(tr("Load Image"), this);
    // The results are left only through Back or close, so these stay off here.
    for (QAction* action : {m_pLoadScanAction, m_pCreateImageAction, m_pLoadImageAction})
        action->setEnabled(false);
    m_pFileMenu = AttachMenu(m_pTasksButton, this,
                             {m_pSaveScanAction, m_pLoadScanAction, nullptr, m_pCreateImageAction, m_pLoadImageAction});
    m_pFileMenu->setFont(QFont(QStringLiteral("Helvetica Neue"), 13));
    connect(m_pLoadScanAction, &QAction::triggered, this, &ScanResults::OnLoadScanWindow);
    connect(m_pCreateImageAction, &QAction::triggered, this, &ScanResults::OnCreateImageWindow);
    connect(m_pLoadImageAction, &QAction::triggered, this, &ScanResults::OnLoadImageWindow);
}

void ScanResults::CreateSettingsMenu()
{
    m_pSettingsAction = new QAction(tr("Settings..."), this);
    m_pUpdateAction = new QAction(tr("Update..."), this);
    m_pSettingsMenu = AttachMenu(m_pPreferencesButton, this, {m_pSettingsAction, nullptr, m_pUpdateAction});
    connect(m_pSettingsAction, &QAction::triggered, this, &ScanResults::OnPreferencesWindow);
    connect(m_pUpdateAction, &QAction::triggered, this, &ScanResults::OnUpdateWindow);
}

// In cover flow view, Right and Left move the current item of the right tree one row down or up.
// At either end the neighbour is null and the current item stays.
void ScanResults::keyPressEvent(QKeyEvent* event)
{
    // Escape must not leave or close the window.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Accepted before the view is checked, so keys other than Escape end here even when they move
    // nothing.
    event->accept();
    QTreeWidgetItem* current = m_pRightTree->currentItem();
    if (!App().bCoverFlowView || !current)
        return;
    QTreeWidgetItem* next = nullptr;
    if (event->key() == Qt::Key_Right)
        next = m_pRightTree->itemBelow(current);
    else if (event->key() == Qt::Key_Left)
        next = m_pRightTree->itemAbove(current);
    if (next)
        m_pRightTree->setCurrentItem(next);
}

// Also reached from OnClose, since close() sends this event. Ignoring the event is what keeps the
// window open.
void ScanResults::closeEvent(QCloseEvent* event)
{
    // Closing while a worker runs would tear its results away under it.
    if (App().bBusy || WorkersBusy()) {
        RunModal(*m_pAppRunningMessage);
        event->ignore();
        return;
    }
    event->accept();
}

void ScanResults::OnMinimized()
{
    showMinimized();
}

void ScanResults::OnMaximized()
{
    ToggleMaximized(this);
}

void ScanResults::OnClose()
{
    close();
}

void ScanResults::OnBack()
{
    // The opening window comes back only when nothing here is still running.
    if (App().bBusy || WorkersBusy())
        return;
    // The geometry is stored while the window is still on screen. The flag is cleared before the
    // signal, so that a directly connected slot finds this window hidden and no longer marked
    // busy.
    SaveSharedGeometry(this, false);
    hide();
    App().bScanWindowBusy = 0;
    emit OnGoBack();
}

// Makes a new parentless window on each call, as OnLoadImageWindow does, whereas
// OnCreateImageWindow hands over to the one that GlobalApp holds.
void ScanResults::OnLoadScanWindow()
{
    HandOver(this, new LoadScanWindow(nullptr), true);
}

void ScanResults::OnCreateImageWindow()
{
    if (CreateImage* window = App().m_pCreateImage)
        HandOver(this, window, true);
}

void ScanResults::OnLoadImageWindow()
{
    HandOver(this, new LoadImageWindow(nullptr), true);
}

void ScanResults::OnLabServices()
{
    // The dialog lives on the stack, so it is gone once RunModal returns.
    LabServiceDlg dialog(this);
    RunModal(dialog);
}

void ScanResults::OnPreferencesWindow()
{
    if (QPreferencesMainWindow* window = App().m_pPreferences)
        window->show();
}

void ScanResults::OnUpdateWindow()
{
    if (UpdatePreference* window = App().m_pUpdatePreference)
        window->show();
}

void ScanResults::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Preview_Scan_Result.htm")));
}
