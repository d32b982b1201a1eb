#include "recovery/gui/results/ScanResults.h"

#include "recovery/gui/results/CustomHeader.h"
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/MacSplitter.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/results/CustomSearchWidget.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/gui/results/ScanningGraph.h"
#include "recovery/engine/fs/QCDDVDScanThread.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QColor kStartColor(1, 169, 26);

QSettings InfoStore()
{
    return QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
}

QString SwitchStyle(const char* handle)
{
    return QStringLiteral("QSlider::groove:horizontal {border: 1px;height: 16px;}QSlider::handle:horizontal "
                          "{image: url(:/images/Resources/%1);width: 17px;height:16px;margin: -5px 0;"
                          "border-radius: 0px;}")
        .arg(QLatin1String(handle));
}

// Check boxes of the result views: our pictures in place of the style's.
QString TreeIndicatorStyle()
{
    return QStringLiteral(
        "QTreeView::indicator:checked{image: url(:/images/Resources/img_SelectCheckBox.png);}"
        "QTreeView::indicator:unchecked{image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
        "QTreeView::indicator:indeterminate{image: url(:/images/Resources/img_PartiallyCheckBox.png);}"
        "QTreeView::item:selected, QTreeView::item:pressed{background-color: #3399FF;}");
}

QLabel* Label(const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel* Separator()
{
    auto* line = new QLabel;
    line->setFixedHeight(1);
    return line;
}

// 110 px elides a full date in the row font of this platform's Helvetica
// stand-in, so the date columns widen to the widest date the rows can show.
int DateColumnWidth()
{
    const QFontMetrics metrics(QFont(QStringLiteral("Helvetica Neue"), 13));
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime date(QDate(2000, month, 28), QTime(10, 58));
        widest = std::max(widest, metrics.horizontalAdvance(date.toString(QStringLiteral("MMM dd, yyyy hh:mm AP"))));
    }
    return std::max(110, widest + 16);
}

}  // namespace

void ScanResults::BuildScanPage()
{
    m_pStopButton = new QPushButton(tr("Stop"));
    m_pStopButton->setObjectName(QStringLiteral("StopButton"));
    CreateTitleBar();
    CreateFileMenu();
    m_Chrome.forward->setEnabled(false);

    BuildRightTree();
    m_pSplitter = new MacSplitter(Qt::Horizontal);
    m_pSplitter->setChildrenCollapsible(false);
    m_pSplitter->addWidget(BuildLeftPanel());
    m_pSplitter->addWidget(BuildRightPanel());
    m_pSplitter->setStretchFactor(0, 0);
    m_pSplitter->setStretchFactor(1, 1);

    m_pResultsPage = new QLabel;
    m_pResultsPage->setObjectName(QStringLiteral("ResultsPage"));
    m_pResultsPage->setScaledContents(true);
    m_pResultsPage->setAutoFillBackground(true);
    auto* results = BareGrid(m_pResultsPage);
    results->addWidget(m_pSplitter, 2, 0);
    results->setRowStretch(2, 1);
    results->addLayout(BuildBottomBar(), 3, 0);
    RecoverButton->setText(tr("Recover"));

    SetCentralFrame(this, m_Chrome.strip, m_pResultsPage);   // replaces the form's central widget
    resize(960, 650);

    App().strPhaseText = tr("Phase 1 of 1");
    App().bPreviewSwitch = 0;
    SetRichStatusText(tr("Corvane Bramkin is looking for your recoverable files."),
                      tr("This may take some time depending on the size and condition of your storage media."));

    BuildMessageDialogs();

    // The initial state is the scan page.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pLeftPanel, m_pRightTree, m_pPreviewFrame, m_pSmallGraphFrame,
                                                      RecoverButton, DeepScanButton, m_pDeepScanCaption,
                                                      m_pRightSeparator, m_pBottomSeparator})
        w->hide();
}

void ScanResults::BuildRightTree()
{
    m_pRightTree = new MyRightTreeWidget;
    m_pRightTreeHeader = new CustomHeader(m_pRightTree);
    m_pRightTree->setHeader(m_pRightTreeHeader);
    m_pRightTree->setColumnCount(16);
    m_pRightTree->setHeaderLabels({QStringLiteral("       ") + tr("File Name"), QStringLiteral(" ") + tr("Type"),
                                   QStringLiteral("ID"), QStringLiteral("ParentID"), tr("Size") + QStringLiteral("     "),
                                   QStringLiteral("Reserved1"), QStringLiteral("Reserved2"),
                                   QStringLiteral(" ") + tr("Creation Date"), QStringLiteral(" ") + tr("Modification Date"),
                                   QStringLiteral("Reserved3"), QStringLiteral("Reserved4"), QStringLiteral("Reserved5"),
                                   QStringLiteral("Creation Date Data"), QStringLiteral("Modification Date Data"),
                                   QStringLiteral("Reserved6"), QStringLiteral("FileSystemType")});
    for (int column : {2, 3, 5, 6, 9, 10, 11, 12, 13, 14, 15})
        m_pRightTree->setColumnHidden(column, true);
    QTreeWidgetItem* headerItem = m_pRightTree->headerItem();
    for (int column = 0; column < 15; ++column) {
        headerItem->setFont(column, QFont(QStringLiteral("Helvetica Neue"), 12));
        headerItem->setForeground(column, QBrush(Qt::white));
        headerItem->setTextAlignment(column, column == 4 ? Qt::AlignRight | Qt::AlignVCenter
                                                         : Qt::AlignLeft | Qt::AlignVCenter);
    }
    const GlobalApp& app = App();
    const QColor body(96, 96, 109);
    m_pRightTree->setFrameShape(QFrame::NoFrame);
    m_pRightTree->setFrameShadow(QFrame::Plain);
    m_pRightTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_pRightTree->setAutoFillBackground(true);
    m_pRightTree->setAlternatingRowColors(true);
    m_pRightTree->setTextElideMode(Qt::ElideMiddle);
    m_pRightTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pRightTree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pRightTree->setSortingEnabled(true);
    m_pRightTree->sortByColumn(0, Qt::AscendingOrder);
    SetRoleColour(m_pRightTree, QPalette::Base, body);
    SetRoleColour(m_pRightTree, QPalette::Window, body);
    SetRoleColour(m_pRightTree, QPalette::AlternateBase, QColor(87, 87, 100));
    SetRoleColour(m_pRightTree, QPalette::Text, QColor(116, 116, 141));
    SetRoleColour(m_pRightTree, QPalette::Highlight, QColor(51, 153, 255));
    m_pRightTreeHeader->setMinimumSectionSize(110);
    m_pRightTreeHeader->resizeSection(0, 200);
    for (int column : {1, 4})
        m_pRightTreeHeader->resizeSection(column, 110);
    for (int column : {7, 8})
        m_pRightTreeHeader->resizeSection(column, DateColumnWidth());
    m_pRightTreeHeader->setStretchLastSection(true);
    m_pRightTreeHeader->setCascadingSectionResizes(false);
    m_pRightTreeHeader->setTextElideMode(Qt::ElideRight);
    m_pRightTree->setStyleSheet(
        app.strScrollBarStyle + TreeIndicatorStyle() +
        QStringLiteral("QHeaderView::section{background-color: rgb(66,66,76); color: white; "
                       "border: 1px solid #74748D; height: 26px;}"
                       "QHeaderView::down-arrow{image: url(:/images/Resources/img_down_arrow.png); width: 20px; "
                       "height: 7px; subcontrol-position: center right;}"
                       "QHeaderView::up-arrow{image: url(:/images/Resources/img_up_arrow.png); width: 20px; "
                       "height: 7px; subcontrol-position: center right;}"));
}

QWidget* ScanResults::BuildRightPanel()
{
    m_pRightPanel = new QFrame;
    m_pRightLayout = BareGrid(m_pRightPanel);
    m_pScanningTitle = Label(tr("Scanning"), "ScanningTitle");
    m_pScanningTitle->setAlignment(Qt::AlignCenter);
    BuildPreviewBar();
    auto* title = new QGridLayout;
    title->setColumnMinimumWidth(0, m_nPreviewBarIndent);
    title->addWidget(m_pScanningTitle, 0, 1);
    title->setColumnStretch(1, 1);
    title->addWidget(m_pPreviewSwitchFrame, 0, 2);

    m_pScanMessage = Label(QString(), "ScanMessage");
    m_pScanMessage->setTextFormat(Qt::RichText);
    m_pScanMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pMessageLayout = new QGridLayout;
    m_pMessageLayout->addWidget(m_pScanMessage, 1, 1);
    for (int column : {0, 2}) {
        m_pMessageLayout->setColumnMinimumWidth(column, 20);
        m_pMessageLayout->setColumnStretch(column, 1);
    }
    BuildProgressFrame();

    auto* separator = new QGridLayout;
    separator->addWidget(m_pRightSeparator, 0, 0);
    separator->setColumnStretch(0, 1);
    auto* views = new QVBoxLayout;
    views->addWidget(m_pRightTree);
    m_pRightLayout->addLayout(title, 0, 0);
    m_pRightLayout->addWidget(m_pPreviewFrame, 2, 0);
    m_pRightLayout->addLayout(separator, 3, 0);
    m_pRightLayout->setRowStretch(4, 1);
    m_pRightLayout->addLayout(m_pMessageLayout, 5, 0);
    m_pRightLayout->addWidget(m_pProgressFrame, 6, 0);
    m_pRightLayout->setRowStretch(7, 1);
    m_pRightLayout->addLayout(views, 8, 0);
    return m_pRightPanel;
}

void ScanResults::BuildPreviewBar()
{
    m_pPreviewSwitchFrame = new QFrame;
    m_pPreviewSwitchFrame->setFixedHeight(50);
    m_pPreviewSwitchLayout = BareGrid(m_pPreviewSwitchFrame);
    m_pPreviewSwitchPicture = new QLabel;
    m_pPreviewSwitchPicture->setFixedSize(29, 16);
    m_pPreviewSwitch = new PreviewSwitch(m_pPreviewSwitchPicture);
    m_pPreviewSwitch->setRange(0, 100);
    m_pPreviewSwitch->setValue(0);
    m_pPreviewSwitchText = Label(tr("Turn On Preview"), "PreviewSwitchText");
    m_pThumbSlider = new QSlider(Qt::Horizontal);
    m_pThumbSlider->setFixedSize(60, 16);
    m_pThumbSlider->setRange(1, 130);
    m_pThumbSlider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height: 5px; background: rgb(66,66,76);}"
        "QSlider::handle:horizontal{image: url(:/images/Resources/img_ThumbSlider.png); width: 14px; margin: -5px 0;}"));
    m_pThumbSlider->hide();
    auto* thumbs = new QGridLayout;
    thumbs->setColumnStretch(0, 0);
    thumbs->setRowStretch(0, 0);
    thumbs->setRowMinimumHeight(0, 3);
    thumbs->addWidget(m_pThumbSlider, 1, 2);
    m_pPreviewSwitchLayout->setColumnMinimumWidth(0, 15);
    m_pPreviewSwitchLayout->addLayout(thumbs, 0, 2);
    m_pPreviewSwitchLayout->addWidget(m_pPreviewSwitchPicture, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    m_pPreviewSwitchLayout->setColumnMinimumWidth(3, 5);
    m_pPreviewSwitchLayout->addWidget(m_pPreviewSwitchText, 0, 4, Qt::AlignRight | Qt::AlignVCenter);
    m_pPreviewSwitchLayout->setColumnMinimumWidth(5, 8);
    for (int column : {0, 3, 5})
        m_pPreviewSwitchLayout->setColumnStretch(column, 0);
    // The title is centred over the whole pane: its left indent matches the bar.
    m_nPreviewBarIndent = 15 + (29 - 1) + 5 + (m_pPreviewSwitchText->sizeHint().width() - 1) + 8;

    m_pPreviewFrame = new QFrame;
    m_pPreviewFrame->setFixedHeight(200);
    m_pPreviewPicture = new QLabel;
    m_pPreviewPicture->setAlignment(Qt::AlignCenter);
    m_pPreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_ClickToPreview.png")));
    BareGrid(m_pPreviewFrame)->addWidget(m_pPreviewPicture, 0, 0, Qt::AlignCenter);
    m_pRightSeparator = Separator();
}

void ScanResults::BuildProgressFrame()
{
    m_pProgressFrame = new QFrame;
    auto* progress = BareGrid(m_pProgressFrame);
    m_pGraphFrame = new QFrame;
    m_pGraphFrame->setFixedSize(210, 210);
    m_pSmallGraphFrame = new QFrame;
    m_pSmallGraphFrame->setFixedSize(150, 150);
    m_pScanProgressTitle = Label(tr("Scan Progress"), "ScanProgressTitle");
    m_pScanProgressTitle->setAlignment(Qt::AlignCenter);
    m_pPhaseIcon = new QLabel;
    m_pPhaseIcon->setAlignment(Qt::AlignCenter);
    m_pPhaseIcon->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_Green.png")));
    m_pPhaseText = Label(tr("Phase 1 of 1"), "PhaseText");
    m_pPhaseText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pPreScanMovie = new QMovie(QStringLiteral(":/images/RecoverPage/img_PreScan.gif"), QByteArray(), this);
    auto* phaseRow = new QGridLayout;
    phaseRow->setColumnStretch(0, 1);
    phaseRow->addWidget(m_pPhaseIcon, 0, 1);
    phaseRow->setColumnMinimumWidth(2, 5);
    phaseRow->addWidget(m_pPhaseText, 0, 3);
    phaseRow->setColumnStretch(4, 1);
    phaseRow->setRowMinimumHeight(1, 10);
    auto* gauges = new QVBoxLayout;
    gauges->addWidget(m_pScanProgressTitle);
    gauges->addWidget(m_pGraphFrame, 0, Qt::AlignHCenter);
    gauges->addWidget(m_pSmallGraphFrame, 0, Qt::AlignHCenter);
    gauges->addLayout(phaseRow);
    for (int column : {0, 2})
        progress->setColumnMinimumWidth(column, 20);
    progress->setColumnStretch(0, 1);
    progress->setColumnStretch(4, 1);
    progress->addLayout(gauges, 0, 1, Qt::AlignVCenter);
    progress->addWidget(BuildDetailsFrame(), 0, 3, Qt::AlignVCenter);
}

QLayout* ScanResults::BuildBottomBar()
{
    m_pBottomSeparator = Separator();
    m_pBottomMessage = Label(QString(), "BottomMessage");
    m_pBottomMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pDeepScanCaption = Label(tr("Deep Scan"), "DeepScanCaption");
    DeepScanButton->setText(tr("Click here"));
    auto* deep = new QGridLayout;
    deep->setSpacing(2);
    deep->addWidget(m_pDeepScanCaption, 0, 0);
    deep->addWidget(DeepScanButton, 0, 1);
    auto* bar = new QGridLayout;
    bar->setColumnMinimumWidth(0, 10);
    bar->addWidget(m_pBottomMessage, 0, 1);
    bar->setColumnStretch(2, 1);
    bar->addLayout(deep, 0, 3);
    bar->setColumnStretch(4, 1);
    bar->addWidget(m_pStopButton, 0, 6);
    bar->addWidget(RecoverButton, 0, 7);
    bar->setColumnMinimumWidth(8, 10);
    auto* separator = new QGridLayout;
    separator->addWidget(m_pBottomSeparator, 0, 0);
    m_pBottomBarLayout = new QGridLayout;
    m_pBottomBarLayout->setContentsMargins(0, 0, 0, 0);
    m_pBottomBarLayout->setSpacing(0);
    m_pBottomBarLayout->addLayout(separator, 0, 0);
    m_pBottomBarLayout->setRowMinimumHeight(0, 1);
    m_pBottomBarLayout->addLayout(bar, 1, 0);
    m_pBottomBarLayout->setRowMinimumHeight(1, 60);
    return m_pBottomBarLayout;
}

void ScanResults::BuildMessageDialogs()
{
    m_pAbortScanQuestion = new ExtendedMessageDlg(1, this);
    SetParagraphs(m_pAbortScanQuestion->ui.textEdit, {{}, {tr("Scan cannot be resumed from the current stage."), 13, true},
                                                       {}, {tr("Do you wish to abort the scan?")}});
    m_pAbortScanQuestion->hide();
    m_pAppRunningMessage = new ExtendedMediumMessageDlg(2, this);
    SetParagraphs(m_pAppRunningMessage->ui.textEdit, {{}, {tr("Application Running."), 13, true},
                                                        {}, {tr("Please halt the current process to Exit.")}});
    m_pAppRunningMessage->hide();
}

QWidget* ScanResults::BuildDetailsFrame()
{
    m_pDetailsFrame = new QFrame;
    auto* grid = BareGrid(m_pDetailsFrame);
    const struct {
        QLabel** caption;
        QLabel** value;
        QString captionText;
        QString valueText;
        const char* name;
    } rows[] = {
        {&m_pLookingInCaption, &m_pLookingInValue, tr("Looking In:"), QString(), "LookingInValue"},
        {&m_pStatusCaption, &m_pStatusValue, tr("Scanning Status:"), tr("Scanning under progress, please wait..."),
         "StatusValue"},
        {&m_pFilesFoundCaption, &m_pFilesFoundValue, tr("Files Found:"), tr("Scanning for files & folders..."),
         "FilesFoundValue"},
        {&m_pTimeElapsedCaption, &m_pTimeElapsedValue, tr("Time Elapsed:"), tr("Calculating..."), "TimeElapsedValue"},
        {&m_pTimeLeftCaption, &m_pTimeLeftValue, tr("Time Left:"), tr("Calculating..."), "TimeLeftValue"},
    };
    int row = 0;
    for (const auto& r : rows) {
        *r.caption = new QLabel(r.captionText);
        *r.value = Label(r.valueText, r.name);
        grid->addWidget(*r.caption, row, 0);
        grid->addWidget(*r.value, row, 2);
        if (row < 8)
            grid->setRowMinimumHeight(row + 1, 5);
        row += 2;
    }
    for (int column : {1, 3})
        grid->setColumnMinimumWidth(column, 10);
    return m_pDetailsFrame;
}

QWidget* ScanResults::BuildLeftPanel()
{
    const GlobalApp& app = App();
    m_pLeftPanel = new QFrame;
    m_pLeftPanel->setFrameShape(QFrame::NoFrame);
    m_pListModeBar = new QLabel;
    m_pListModeBar->setFixedHeight(27);
    m_pListModeBar->setScaledContents(true);
    m_pListModeBar->setPixmap(QPixmap(QStringLiteral(":/images/Resources/img_TreeViewBase.png")));
    auto* bar = new QGridLayout(m_pListModeBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    const bool shortGaps = app.bGermanLanguage || app.bFrenchLanguage || app.bItalianLanguage || app.bSpanishLanguage;
    bar->setColumnMinimumWidth(0, 10);
    bar->setColumnMinimumWidth(2, shortGaps ? 15 : 25);
    bar->setColumnMinimumWidth(4, shortGaps ? 15 : 25);
    bar->setColumnMinimumWidth(6, 10);
    bar->setColumnStretch(7, 1);
    m_pClassicListButton = new QPushButton(tr("Classic List"));
    m_pFileListButton = new QPushButton(tr("File List"));
    m_pDeletedListButton = new QPushButton(tr("Deleted List"));
    int column = 1;
    for (QPushButton* b : {m_pClassicListButton, m_pFileListButton, m_pDeletedListButton}) {
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral(
            "QPushButton{border-image: url(:/images/Resources/img_TreeList.png); color: black;}"
            "QPushButton:hover{border-image: url(:/images/Resources/img_TreeListHover.png); color: white;}"
            "QPushButton:checked, QPushButton:pressed{border-image: "
            "url(:/images/Resources/img_TreeListPressed.png); color: white;}"));
        bar->addWidget(b, 0, column, Qt::AlignVCenter);
        column += 2;
    }
    m_pLeftTree = new MyLeftTreeWidget;
    BuildNoDataPanel();
    auto* layout = new QGridLayout(m_pLeftPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pListModeBar, 0, 0);
    layout->addWidget(m_pLeftTree, 1, 0);
    layout->setRowStretch(1, 1);
    return m_pLeftPanel;
}

// Shown over the folder tree when a list has nothing to show.
void ScanResults::BuildNoDataPanel()
{
    const GlobalApp& app = App();
    const bool german = app.bGermanLanguage;
    const bool romance = app.bFrenchLanguage || app.bItalianLanguage || app.bSpanishLanguage;
    m_pNoDataPanel = new QLabel;
    m_pNoDataPanel->setAlignment(Qt::AlignCenter);
    m_pNoDataPanel->setWordWrap(true);
    m_pNoDataText = Label(tr("No deleted data found..."), "NoDataText");
    m_pNoDataText->setAlignment(Qt::AlignCenter);
    m_pNoDataText->setWordWrap(true);
    m_pRunLabel = Label(tr("Run"), "RunLabel");
    m_pRunLabel->setAlignment(Qt::AlignCenter);
    m_pRunLabel->setFixedWidth(german ? 60 : romance ? 40 : 25);
    m_pNoDataDeepScanButton = new QPushButton(tr("Deep Scan"));
    m_pNoDataDeepScanButton->setObjectName(QStringLiteral("NoDataDeepScanButton"));
    m_pNoDataDeepScanButton->setFixedWidth(german ? 100 : romance ? 120 : 70);
    m_pNoDataDeepScanButton->setFlat(true);
    m_pNoDataDeepScanButton->setCursor(Qt::PointingHandCursor);
    m_pNoDataDeepScanButton->setStyleSheet(
        QStringLiteral("QPushButton{border: none; color: rgb(60,154,255);}QPushButton:pressed{border: none;}"
                       "QPushButton:disabled{color: rgb(120,120,120);}"));
    QFont font(QStringLiteral("Helvetica Neue"), 12);
    m_pNoDataText->setFont(font);
    m_pRunLabel->setFont(font);
    font.setUnderline(true);
    m_pNoDataDeepScanButton->setFont(font);
    for (QLabel* l : {m_pNoDataPanel, m_pNoDataText, m_pRunLabel}) {
        QPalette p = l->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 109));
        l->setPalette(p);
    }
    auto* row = new QGridLayout;
    row->setColumnStretch(0, 1);
    row->addWidget(m_pRunLabel, 0, 1);
    row->addWidget(m_pNoDataDeepScanButton, 0, 2);
    row->setColumnStretch(3, 1);
    auto* grid = new QGridLayout(m_pNoDataPanel);
    grid->setRowStretch(0, 1);
    grid->addWidget(m_pNoDataText, 1, 0);
    grid->addLayout(row, 2, 0);
    grid->setRowStretch(3, 1);
    auto* holder = new QGridLayout(m_pLeftTree);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_pNoDataPanel, 0, 0);
    m_pNoDataPanel->hide();
    connect(m_pNoDataDeepScanButton, &QPushButton::clicked, this, &ScanResults::OnDeepScan);
}

void ScanResults::BuildGraphs()
{
    m_pScanGraph = new QScanningGraph(m_pGraphFrame);
    m_pScanGraph->setGeometry(m_pGraphFrame->rect());
    m_pScanSmallGraph = new QScanningSmallGraph(m_pSmallGraphFrame);
    m_pScanSmallGraph->setGeometry(m_pSmallGraphFrame->rect());
    App().dwPhase = 2;
    const CircularGraph::GradientStops stops{{0.0, kStartColor}, {0.5, kStartColor}, {1.0, kStartColor}};
    for (CircularGraph* graph : std::initializer_list<CircularGraph*>{m_pScanGraph, m_pScanSmallGraph}) {
        graph->setPalette(QPalette());
        graph->setStartAngle(-135.0);
        graph->setDecimalCount(0);
        graph->setGradientStops(stops);
        graph->setMaximum(100.0);
        graph->setValue(0);
    }
}

void ScanResults::ConnectScanThread(ScanThread* thread)
{
    connect(thread, &ScanThread::HideMacFileSysWidget, this, &ScanResults::OnHideMacFileSysWidget);
    connect(thread, &ScanThread::SetExpandedTree, this, &ScanResults::OnExpandedTree);
    connect(thread, &ScanThread::OnStopProcess, this, &ScanResults::StopProcessNTFS);
    connect(thread, &ScanThread::OnSetStatusMsg, this, &ScanResults::SetStatusMsg_NTFS);
    connect(thread, &ScanThread::OnResetProgress, this, &ScanResults::ResetProgress);
    connect(thread, &ScanThread::PhaseMsgEnd, this, &ScanResults::OnPhaseMsgEnd);
    connect(thread, &ScanThread::PhaseMsgStart, this, &ScanResults::OnPhaseMsgStart);
    connect(thread, &QThread::finished, this, &ScanResults::OnWorkerFinished);
    connect(thread, &ScanThread::ShowRootChildItems, this, &ScanResults::ShowRootChild);
    connect(thread, &ScanThread::ReadErrorInfo, this, &ScanResults::ProcessInfo);
    connect(thread, &ScanThread::ScanNoticeInfo, this, &ScanResults::ProcessInfo);
    connect(thread, &ScanThread::SetProgress, this, &ScanResults::SetSearchFoldersProgress_NTFS);
    connect(thread, &ScanThread::SetMaxProgress, this, &ScanResults::SetMaxProgress_NTFS);
    connect(thread, &ScanThread::ProcessInfo, this, &ScanResults::ProcessInfo);
    connect(thread, &ScanThread::ResetPixmap, this, &ScanResults::OnResetPixmap);
    if (auto* relay = qobject_cast<RelayScanThread*>(thread)) {
        connect(relay, &RelayScanThread::SetProgressValueForSearching, this,
                &ScanResults::SetSearchFoldersProgress_NTFS);
        connect(relay, &RelayScanThread::SetProgressMaxValueForFile, this, &ScanResults::SetMaxProgress_NTFS);
        connect(relay, &RelayScanThread::ShowProcessInfo, this, &ScanResults::ProcessInfo);
    }
}

void ScanResults::ConnectSignals()
{
    connect(DeepScanButton, &QPushButton::clicked, this, &ScanResults::OnDeepScan);
    connect(m_pStopButton, &QPushButton::clicked, this, &ScanResults::OnStop);
    connect(m_Chrome.back, &QPushButton::clicked, this, &ScanResults::OnBack);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &ScanResults::OpenHelp);
    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_pPreviewSwitch, &SlideSwitch::toggled, this, &ScanResults::OnSetSliderImage);
    connect(&m_TreeExpandThread, &QTreeExpandThread::SetExpandTree, this, &ScanResults::OnTreeItemExpand);
    for (ScanThread* thread : Workers())
        ConnectScanThread(thread);
    connect(this, &ScanResults::ShowSwitchToDeepScanModeSignal, this, &ScanResults::OnSwitchToDeepScanMode);
    connect(this, &ScanResults::ShowSwitchToDeepScanModeCloseSignal, this, &ScanResults::OnSwitchToDeepScanModeClose);
    connect(this, &ScanResults::SearchFoldersProgress, this, &ScanResults::SetSearchFoldersProgress_NTFS);
    connect(this, &ScanResults::OnSetStatusMsg, this, &ScanResults::SetStatusMsg_NTFS);
    connect(this, &ScanResults::CleanListStarted, this, &ScanResults::OnCleanListStarted, Qt::DirectConnection);
    connect(this, &ScanResults::CleanListProgress, this, &ScanResults::OnCleanListProgress, Qt::DirectConnection);
    connect(this, &ScanResults::CleanListFinished, this, &ScanResults::OnCleanListFinished, Qt::DirectConnection);
    connect(&m_FilterThread, &QThread::finished, this, &ScanResults::OnWorkerFinished);
    connect(&m_TreeExpandThread, &QThread::finished, this, &ScanResults::OnWorkerFinished);
    connect(m_pSavingFilesThread.get(), &QThread::finished, this, &ScanResults::OnWorkerFinished);
    ConnectSavingThread();
}

void ScanResults::SetRichStatusText(const QString& first, const QString& second)
{
    m_pScanMessage->setText(
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
                       "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p, li { "
                       "white-space: pre-wrap; }</style></head><body style=\" font-family:'Helvetica Neue'; "
                       "font-size:13pt; font-weight:400; font-style:normal;\"><p style=\" margin-top:0px; "
                       "margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
                       "<span style=\" font-size:15pt; color:#ffffff;\">%1</span></p><p style=\" margin-top:0px; "
                       "margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
                       "<span style=\" font-size:13pt; color:#dfdfdf;\">%2</span></p></body></html>")
            .arg(first.toHtmlEscaped(), second.toHtmlEscaped()));
}

void ScanResults::ResetScanSession()
{
    GlobalApp& app = App();
    // Results of an earlier scan that nobody freed (the window was replaced
    // without leaving it) would otherwise stay allocated for good.
    ClearResultLists();
    ResetScanState();
    m_LiveMarkedCounters[0] = m_LiveMarkedCounters[1] = m_LiveMarkedCounters[2] = ListCounters();
    m_MarkedCounters[0] = m_MarkedCounters[1] = m_MarkedCounters[2] = ListCounters();
    m_dwFilteredFiles = 0;
    m_qwFilteredBytes = 0;
    m_MarkedIds.clear();
    for (QTreeWidget* store : {m_pDeletedListTree, m_pFileListTree, m_pFilteredListTree})
        store->clear();
    app.m_CurrentMarkedTotals = ListCounters();
    for (QString* text : {&app.strScanSummary, &app.strSummaryFileList, &app.strSummaryFiltered,
                          &app.strMarkedStatusNormal, &app.strMarkedStatusFileList, &app.strMarkedStatusFiltered})
        text->clear();
    app.m_hashIdMap.clear();
    app.m_listIds.clear();
    app.m_hashEntryAux.clear();
    app.bLoadedFromScanFile = 0;
    // Hot-plug events wait until these results are left.
    app.bScanWindowBusy = 1;
    m_dwMaxProgress = 0;
    m_strTimeElapsed.clear();
    m_strTimeLeft.clear();
    app.bStopFlag = 0;
    m_bStopRequested = false;
    app.bBusy = 0;
    app.bListMode = 1;
}

void ScanResults::ResetScanControls()
{
    m_pLeftTree->clear();
    m_pRightTree->clear();
    m_pBottomMessage->clear();
    for (QPushButton* b : {m_pClassicListButton, m_pFileListButton, m_pDeletedListButton}) {
        b->setEnabled(false);
        b->setChecked(false);
    }
    // Only help and the lab service stay at hand until the scan has ended.
    HoldToolBarForFill(true);
    m_pLeftTree->setFocusPolicy(Qt::NoFocus);
    m_pRightTree->setFocusPolicy(Qt::NoFocus);
}

void ScanResults::InitScanPage()
{
    // A scan still ending in a replaced window shares the result lists: the
    // reset waits for it (see RunWhenOtherScansEnd).
    RunWhenOtherScansEnd([this] { ResetScanSession(); });
    ResetScanControls();
    m_Chrome.forward->setEnabled(false);
    m_pStopButton->show();
    RecoverButton->hide();
    DeepScanButton->hide();
    m_pDeepScanCaption->hide();
    m_pSearchWidget->hide();
    m_pSearchWidget->OnClearSearchBox();
    App().dwPhase = 2;
    App().strPhaseText = tr("Phase 1 of 1");
    m_pPhaseText->setText(App().strPhaseText);
    m_pPhaseIcon->setAlignment(Qt::AlignCenter);
    m_pPhaseIcon->setMovie(m_pPreScanMovie);
    m_pPreScanMovie->start();
    for (CircularGraph* graph : std::initializer_list<CircularGraph*>{m_pScanGraph, m_pScanSmallGraph}) {
        graph->setMaximum(100.0);
        graph->setValue(0);
    }
    m_pRightTree->hide();
    m_pBottomMessage->clear();
    m_pPreviewPicture->setPixmap(QPixmap(QStringLiteral(":/images/WithText/img_NoPreview.png")));
    SetElided(m_pStatusValue, tr("Scanning under progress, please wait..."));
    SetElided(m_pFilesFoundValue, tr("Scanning for files & folders..."));
    m_pTimeElapsedValue->setText(tr("Calculating..."));
    m_pTimeLeftValue->setText(tr("Calculating..."));
    ApplyScanLayout(InfoStore().value(QStringLiteral("ShowPreviewDuringScanning"), false).toBool());
    m_pLookingInValue->clear();
}

void ScanResults::PrepareDeepScanPage()
{
    InitScanPage();
    m_pLeftTree->header()->resizeSection(0, 280);
    m_pLeftTree->header()->resizeSection(1, 5);
    // The quick scan's slides and icons would stay over the scan page, and
    // under the list once the deep scan ends.
    GlobalApp& app = App();
    for (QPushButton* b : {m_pThumbViewButton, m_pDetailsViewButton, m_pListViewButton, m_pCoverFlowButton})
        b->setChecked(false);
    app.bDetailsView = app.bColumnView = app.bThumbView = app.bCoverFlowView = 0;
    m_pThumbSlider->hide();
    m_PreviewThread.CancelThumbnails();
    m_pCoverFlow->clear();
    m_pCoverFlow->hide();
    m_pCoverFlowCaption->hide();
    m_pIconList->clear();
    m_pIconList->hide();
    m_pRightTree->clear();
    m_pRightTree->hide();
    m_pScanMessage->show();
    SetRichStatusText(tr("Corvane Bramkin is looking for your recoverable files."),
                      tr("This may take some time depending on the size and condition of your storage media."));
    m_pRightLayout->setRowStretch(4, 1);
    m_pRightLayout->setRowStretch(7, 1);
    m_pPreviewSwitchPicture->show();
    m_pPreviewSwitchText->show();
    m_pPreviewSwitchFrame->setFixedHeight(50);
}

void ScanResults::ApplyScanLayout(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_pPreviewSwitchFrame, m_pProgressFrame, m_pScanProgressTitle,
                                                      m_pDetailsFrame})
        w->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m_pLeftPanel, m_pLeftTree, m_pClassicListButton,
                                                      m_pFileListButton, m_pDeletedListButton, m_pPreviewFrame,
                                                      m_pRightSeparator, m_pBottomSeparator, m_pSmallGraphFrame,
                                                      m_pPhaseIcon, m_pPhaseText})
        w->setVisible(on);
    m_pScanningTitle->setVisible(!on);
    m_pGraphFrame->setVisible(!on);
    m_pPhaseIcon->show();
    m_pPhaseText->show();
    m_pPreviewSwitchText->setText(on ? tr("Turn Off Preview") : tr("Turn On Preview"));
    m_pPreviewSwitchPicture->setPixmap(QPixmap(on ? QStringLiteral(":/images/Resources/img_TurnoffPreview.png")
                                                  : QStringLiteral(":/images/Resources/img_TurnonPreview.png")));
    m_pPreviewSwitch->setStyleSheet(SwitchStyle(on ? "img_SliderOff.png" : "img_SliderOn.png"));
    m_pPreviewSwitch->setValue(on ? 100 : 0);
    App().bPreviewSwitch = on;
    m_pPreviewSwitchLayout->setColumnStretch(0, on ? 0 : 1);
    m_pPreviewSwitchLayout->setColumnStretch(4, on ? 1 : 0);
    const int big = on ? 12 : 14;
    // The layouts size the progress caption; the page's big title keeps its 32 points.
    m_pScanProgressTitle->setFont(QFont(QStringLiteral("Helvetica Neue"), on ? 13 : 14));
    m_pPhaseText->setFont(QFont(QStringLiteral("Helvetica Neue"), on ? 12 : 13));
    for (QLabel* caption : {m_pLookingInCaption, m_pStatusCaption, m_pFilesFoundCaption, m_pTimeElapsedCaption,
                            m_pTimeLeftCaption})
        caption->setFont(QFont(QStringLiteral("Helvetica Neue"), big, QFont::Bold));
    m_pLookingInCaption->setFixedHeight(on ? 20 : 30);
    for (QLabel* value : {m_pLookingInValue, m_pStatusValue, m_pFilesFoundValue, m_pTimeElapsedValue, m_pTimeLeftValue}) {
        value->setFont(QFont(QStringLiteral("Helvetica Neue"), big));
        // Wide enough for the longest status a scanner reports ("Reading Cluster n of m for
        // Broken Entries" with ten-digit counts): 350 pixels cut it at the default size.
        value->setFixedSize(on ? QSize(400, 20) : QSize(470, 30));
    }
    const bool tall = App().bItalianLanguage || App().bSpanishLanguage;
    m_pScanMessage->setFixedSize(on ? (tall ? 620 : 580) : 710, tall ? 60 : 40);
}

void ScanResults::OnSetSliderImage()
{
    const bool on = m_pPreviewSwitch->value() > 49;
    InfoStore().setValue(QStringLiteral("ShowPreviewDuringScanning"), on);
    if (App().bBusy) {
        ApplyScanLayout(on);
        if (!on)
            m_pRightTree->hide();
        SetElided(m_pLookingInValue, m_strSourceName);
        return;
    }
    m_pRightTree->show();
    m_pPreviewFrame->setVisible(on);
    m_pPreviewSwitchText->setText(on ? tr("Turn Off Preview") : tr("Turn On Preview"));
    m_pPreviewSwitch->setStyleSheet(SwitchStyle(on ? "img_SliderOff.png" : "img_SliderOn.png"));
    App().bPreviewSwitch = on;
}

namespace {

QString BigButtonStyle(const char* normal, const char* disabled)
{
    return QStringLiteral("QPushButton{border-image: url(:/images/Resources/%1)}QPushButton:hover { border-image: "
                          "url(:/images/Resources/%1)}QPushButton:pressed { border-image: "
                          "url(:/images/Resources/%1);}QPushButton:disabled { border-image: "
                          "url(:/images/Resources/%2);}")
        .arg(QLatin1String(normal), QLatin1String(disabled));
}

}  // namespace

// Colours, fonts and sizes of the page; the scan-page layouts change some later.
void ScanResults::ApplyLook()
{
    const GlobalApp& app = App();
    const QColor white(255, 255, 255), body(96, 96, 109), light(223, 223, 223);
    QWidget* page = centralWidget();
    page->setAutoFillBackground(true);
    SetRoleColour(page, QPalette::Window, body);
    SetRoleColour(page, QPalette::Base, body);

    const QFont base(QStringLiteral("Helvetica Neue"));
    auto font = [&](int size, bool bold = false) {
        QFont f(base);
        f.setPointSize(size);
        f.setBold(bold);
        return f;
    };
    m_pScanningTitle->setFont(font(32));
    m_pScanningTitle->setFixedHeight(50);
    m_pScanProgressTitle->setFont(font(14));
    m_pScanProgressTitle->setFixedHeight(35);
    m_pPhaseText->setFont(font(15));
    m_pPreviewSwitchText->setFont(font(13));
    m_pPhaseIcon->setFixedSize(17, 17);
    for (QLabel* l : {m_pScanningTitle, m_pScanProgressTitle, m_pPhaseText, m_pPreviewSwitchText, m_pBottomMessage,
                      m_pDeepScanCaption})
        SetRoleColour(l, QPalette::WindowText, white);
    for (QLabel* l : {m_pLookingInCaption, m_pStatusCaption, m_pFilesFoundCaption, m_pTimeElapsedCaption,
                      m_pTimeLeftCaption, m_pLookingInValue, m_pStatusValue, m_pFilesFoundValue, m_pTimeElapsedValue,
                      m_pTimeLeftValue}) {
        SetRoleColour(l, QPalette::WindowText, light);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_pBottomMessage->setWordWrap(true);
    m_pBottomMessage->setFixedWidth(265);
    QPalette dimmed = m_pBottomMessage->palette();
    dimmed.setColor(QPalette::Disabled, QPalette::WindowText, QColor(69, 69, 109));
    m_pBottomMessage->setPalette(dimmed);
    m_pDeepScanCaption->setPalette(dimmed);
    RecoverButton->setFocusPolicy(Qt::StrongFocus);
    RecoverButton->setDefault(true);
    m_pBottomMessage->setFont(font(12));
    m_pDeepScanCaption->setFont(font(12));
    m_pScanMessage->setWordWrap(true);
    m_pScanMessage->setFont(font(11));
    const bool tall = app.bItalianLanguage || app.bSpanishLanguage;
    m_pScanMessage->setFixedSize(tall ? 620 : 580, tall ? 60 : 40);
    m_pScanMessage->setAutoFillBackground(true);
    SetRoleColour(m_pScanMessage, QPalette::Base, body);
    SetRoleColour(m_pScanMessage, QPalette::Window, body);
    SetRoleColour(m_pResultsPage, QPalette::Base, body);
    SetRoleColour(m_pResultsPage, QPalette::Window, body);

    m_pStopButton->setFixedSize(118, 45);
    m_pStopButton->setFont(font(16));
    m_pStopButton->setStyleSheet(BigButtonStyle("img_Stop.png", "img_StopDisable.png"));
    RecoverButton->setFixedSize(118, 45);
    RecoverButton->setFont(font(app.bGermanLanguage ? 14 : 16));
    RecoverButton->setStyleSheet(BigButtonStyle("img_Recover.png", "img_Recover.png"));
    for (QPushButton* b : {m_pStopButton, RecoverButton})
        SetRoleColour(b, QPalette::ButtonText, white);
    QFont link = font(12);
    link.setUnderline(true);
    DeepScanButton->setFont(link);
    DeepScanButton->setFlat(true);
    DeepScanButton->setCursor(Qt::PointingHandCursor);
    DeepScanButton->setStyleSheet(QStringLiteral("QPushButton{border: none; color: rgb(60,154,255);}"
                                                 "QPushButton:disabled{color: rgb(120,120,120);}"));
    const int deepWidth = app.bSpanishLanguage ? 100 : (app.bGermanLanguage || app.bFrenchLanguage) ? 80 : 70;
    DeepScanButton->setFixedSize(deepWidth, 32);
    const QString tip = tr("If you can't find the desired file(s) in the search result above, click on 'Deep Scan' to "
                           "run more thorough scan.");
    DeepScanButton->setToolTip(tip);
    m_pDeepScanCaption->setToolTip(tip);

    m_pLeftPanel->setMinimumWidth(285);
    m_pRightPanel->setMinimumWidth(500);
    m_pLeftTree->setMinimumWidth(255);
    m_pLeftTree->setFont(font(10));
    m_pLeftTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pLeftTree->setFocusPolicy(Qt::StrongFocus);
    m_pLeftTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_pLeftTree->setHeaderHidden(true);
    m_pLeftTree->setTextElideMode(Qt::ElideMiddle);
    m_pLeftTree->setFrameShape(QFrame::NoFrame);
    m_pLeftTree->setAutoFillBackground(true);
    SetRoleColour(m_pLeftTree, QPalette::Base, QColor(51, 47, 55));
    SetRoleColour(m_pLeftTree, QPalette::Window, QColor(51, 47, 55));
    SetRoleColour(m_pLeftTree, QPalette::Text, white);
    SetRoleColour(m_pLeftTree, QPalette::Highlight, QColor(51, 153, 255));
    m_pLeftTree->setStyleSheet(app.strScrollBarStyle + TreeIndicatorStyle());

    // List-mode buttons: widths by interface language.
    const bool spanish = app.bSpanishLanguage, german = app.bGermanLanguage, french = app.bFrenchLanguage;
    m_pClassicListButton->setFixedWidth(german || french || app.bItalianLanguage ? 90 : 80);
    m_pFileListButton->setFixedWidth(spanish ? 90 : 80);
    m_pDeletedListButton->setFixedWidth(german || app.bItalianLanguage || spanish ? 90 : 80);
    for (QPushButton* b : {m_pClassicListButton, m_pFileListButton, m_pDeletedListButton}) {
        b->setFixedHeight(19);
        b->setFont(font(app.bItalianLanguage ? 11 : 12));
    }
    if (german)
        m_pPreviewSwitchText->setFixedSize(160, 16);
    else if (french || spanish)
        m_pPreviewSwitchText->setFixedSize(210, 20);
    else if (app.bItalianLanguage)
        m_pPreviewSwitchText->setFixedHeight(20);
    else
        m_pPreviewSwitchText->setFixedSize(120, 16);
    m_pPreviewSwitchPicture->setFixedSize(29, 16);
    m_pPreviewSwitch->setFixedSize(29, 16);
    m_pPreviewFrame->setFixedHeight(200);
    m_pRightSeparator->setStyleSheet(QStringLiteral("background-color: rgb(122,122,134);"));
    m_pBottomSeparator->setStyleSheet(QStringLiteral("background-color: rgb(122,122,134);"));
}
