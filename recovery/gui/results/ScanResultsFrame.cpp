#include "recovery/gui/results/ScanResults.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/results/CustomSearchWidget.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

constexpr int kIndicatorWidth = 69;
constexpr int kFindBoxWidth = 208;

}  // namespace

// A view button shows its pressed picture while it is the current view.
QPushButton* ScanResults::ViewButton(const QString& tooltip, const QString& picture)
{
    auto* button = new QPushButton;
    button->setFixedSize(28, 22);
    button->setToolTip(tooltip);
    button->setCheckable(true);
    button->setStyleSheet(ToolButtonStyle(picture, false) +
                          QStringLiteral("QPushButton:checked { border-image: url(:/images/ToolBar/img_%1Pressed.png);}")
                              .arg(picture));
    return button;
}

void ScanResults::CreateTitleBar()
{
    setMouseTracking(true);
    m_pThumbViewButton = ViewButton(tr("Show items in icon view"), QStringLiteral("ThumbView"));
    m_pDetailsViewButton = ViewButton(tr("Show items in details view"), QStringLiteral("DetailsView"));
    m_pListViewButton = ViewButton(tr("Show items in list view"), QStringLiteral("ListView"));
    m_pCoverFlowButton = ViewButton(tr("Show items in cover flow view"), QStringLiteral("CoverFlow"));
    connect(m_pThumbViewButton, &QPushButton::clicked, this, &ScanResults::OnThumbViewClicked);
    connect(m_pDetailsViewButton, &QPushButton::clicked, this, &ScanResults::OnDetailsViewClicked);
    connect(m_pListViewButton, &QPushButton::clicked, this, &ScanResults::OnColumnViewClicked);
    connect(m_pCoverFlowButton, &QPushButton::clicked, this, &ScanResults::OnCoverFlowViewClicked);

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
    auto* indicator = new QWidget;
    indicator->setFixedWidth(kIndicatorWidth);
    QGridLayout* indicatorGrid = BareGrid(indicator);
    indicatorGrid->addWidget(m_pItemProgressBar, 0, 0);
    indicatorGrid->setColumnMinimumWidth(1, 5);
    indicatorGrid->addWidget(m_pItemStopButton, 0, 2);
    m_pItemProgressBar->hide();
    m_pItemStopButton->hide();
    m_pSearchWidget = new CustomSearchWidget(this);
    m_pSearchWidget->setFixedSize(kFindBoxWidth, 20);
    m_pSearchWidget->setStyleSheet(
        QStringLiteral("QLabel{border-image: url(:/images/Resources/img_SearchBoundry.png);}"));
    m_pSearchWidget->hide();
    auto* trailing = new QWidget;
    trailing->setFixedWidth(kIndicatorWidth + kFindBoxWidth);
    QGridLayout* trailingGrid = BareGrid(trailing);
    trailingGrid->addWidget(indicator, 0, 0);
    trailingGrid->addWidget(m_pSearchWidget, 0, 1);

    ChromeLayout layout;
    // Balances the indicator and find box on the right so the view buttons stay centred.
    layout.leftBalance = kIndicatorWidth + kFindBoxWidth - (24 + 13 + 24);
    layout.views = {m_pThumbViewButton, m_pDetailsViewButton, m_pListViewButton, m_pCoverFlowButton};
    layout.trailing = trailing;
    layout.rightRoom = 10;
    m_Chrome = BuildChrome(this, WindowSlots(this), layout);
}

void ScanResults::CreateFileMenu()
{
    m_Tasks = MakeTasksActions(this);
    // Save Scan is offered once a scan has results to save (ShowRootChild); the
    // results are left only through Back or close, so the others stay off here.
    for (QAction* action : {m_Tasks.saveScan, m_Tasks.loadScan, m_Tasks.createImage, m_Tasks.loadImage})
        action->setEnabled(false);
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks);
    m_Chrome.tools.tasks->menu()->setFont(QFont(QStringLiteral("Helvetica Neue"), 13));
    connect(m_Tasks.saveScan, &QAction::triggered, this, &ScanResults::OnSaveScanWindow);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &ScanResults::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &ScanResults::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &ScanResults::OnLoadImageWindow);
    AttachSettingsMenu(m_Chrome.tools.preferences, this);
}

void ScanResults::keyPressEvent(QKeyEvent* event)
{
    // Escape must not leave or close the window.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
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

void ScanResults::OnLoadScanWindow()
{
    // No way leads back: the next scan replaces this window.
    OpenLoadScanWindow(this);
}

void ScanResults::OnCreateImageWindow()
{
    OpenCreateImageWindow(this);
}

void ScanResults::OnLoadImageWindow()
{
    OpenLoadImageWindow(this);
}

void ScanResults::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Preview_Scan_Result.htm")));
}
