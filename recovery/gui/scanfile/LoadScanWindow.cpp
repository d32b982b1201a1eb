// The saved-scan window's frame: title bar, toolbar, page, menus, its two
// looks, the drive-list reloads and the way to and from other windows.
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/QWaitClass.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/LoadImageWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const QString kSmallButtonSheet = QStringLiteral(
    "QPushButton{border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
    "QPushButton:hover { border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
    "QPushButton:pressed { border-image: url(:/images/Resources/img_NotActiveSmall.png);}");

QPushButton* PageButton(const QString& text, int width, int height, int points)
{
    auto* button = new QPushButton(text);
    button->setFixedSize(width, height);
    button->setFont(QFont(QStringLiteral("Helvetica Neue"), points));
    SetRoleColour(button, QPalette::ButtonText, kWhite);
    return button;
}

QFont HelveticaNeue(int points)
{
    return QFont(QStringLiteral("Helvetica Neue"), points);
}

} // namespace

LoadScanWindow::LoadScanWindow(QWidget* parent)
    : Frameless<QMainWindow>(parent, kMainWindowCaption)
{
    setObjectName(QStringLiteral("LoadScanWin"));
    resize(960, 650);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QPalette white = palette();
    SetRoleInAllGroups(white, QPalette::Base, kWhite);
    SetRoleInAllGroups(white, QPalette::Window, kWhite);
    setPalette(white);
    setAutoFillBackground(true);
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(tr("Corvane Bramkin Mac Data Recovery"));
    MoveCenter(this, 25);
    SetTitleBar();
    SetLayout();
    SetCentralFrame(this, m_Chrome.strip, m_pPage);
    SetNoFocus();
    AttachSettingsMenu(m_Chrome.tools.preferences, this);
    CreateToolsMenu();
    ConnectSignals();
}

LoadScanWindow::~LoadScanWindow()
{
    // The reloader must be done before the widgets it signals go.
    m_ThreadLoad.wait();
}

void LoadScanWindow::SetTitleBar()
{
    ChromeLayout layout;
    layout.rightRoom = 24 + 23; // the Back button's width and its margin
    m_Chrome = BuildChrome(this, WindowSlots(this), layout);
}

void LoadScanWindow::SetLayout()
{
    m_pAddButton = PageButton(tr("Add"), 103, 20, 13);
    m_pRemoveButton = PageButton(tr("Remove"), 103, 20, 13);
    m_pResetButton = PageButton(tr("Reset"), 103, 20, 13);
    for (QPushButton* button : {m_pAddButton, m_pRemoveButton, m_pResetButton})
        button->setStyleSheet(kSmallButtonSheet);
    m_pRecoverButton = PageButton(tr("Recover"), 118, 45, App().bGermanLanguage ? 14 : 16);
    m_pRecoverButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/SearchLostVolume/img_Search.png)}"
        "QPushButton:hover { border-image: url(:/images/SearchLostVolume/img_Search.png)}"
        "QPushButton:pressed { border-image: url(:/images/SearchLostVolume/img_Search.png);}"
        "QPushButton:disabled { border-image: url(:/images/SearchLostVolume/img_SearchDisable.png);}"));

    m_pHeading = Caption(tr("Load Scan"), 30);
    m_pHeading->setFixedHeight(40);
    m_pDescription =
        Caption(tr("Select a previously saved scan information and click on 'Recover' to resume recovery."), 13);
    m_pDescription->setAlignment(Qt::AlignCenter);
    m_pDescription->setWordWrap(true);
    m_pDescription->setFixedHeight(50);
    m_pBusyLabel = new QLabel;
    m_pBusyLabel->setFixedSize(50, 32);
    m_pBusyLabel->setAlignment(Qt::AlignCenter);
    m_pStatusLabel = Caption(QString(), 12);
    m_pStatusLabel->setFixedHeight(20);
    m_pStatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pStatusLabel->setAutoFillBackground(true);

    m_pScanList = new QTreeWidget;
    QTreeWidget* list = m_pScanList;
    list->setFrameShadow(QFrame::Plain);
    list->setFrameShape(QFrame::NoFrame);
    list->setAutoFillBackground(true);
    list->setAlternatingRowColors(true);
    list->setColumnCount(6);
    list->setHeaderLabels({QString(16, QLatin1Char(' ')) + tr("Name"), QStringLiteral(" ") + tr("Date & Time"),
                           tr("Size") + QStringLiteral("  "), QStringLiteral("Type"), QStringLiteral("Path"),
                           QStringLiteral(" ") + tr("Scanned Drive")});
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setColumnHidden(TypeColumn, true);
    list->setColumnHidden(PathColumn, true);
    list->setFont(HelveticaNeue(10));
    list->setTextElideMode(Qt::ElideMiddle);
    list->setMinimumWidth(255);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setRootIsDecorated(false);
    list->header()->setStretchLastSection(true);
    list->header()->setCascadingSectionResizes(false);
    list->setColumnWidth(NameColumn, 400);
    list->setColumnWidth(TimeColumn, 200);
    list->setColumnWidth(SizeColumn, 100);
    QTreeWidgetItem* header = list->headerItem();
    for (int column : {NameColumn, TimeColumn, SizeColumn, DriveColumn}) {
        header->setFont(column, HelveticaNeue(14));
        header->setForeground(column, kWhite);
        header->setTextAlignment(column, column == SizeColumn ? Qt::AlignRight : Qt::AlignLeft);
    }
    QPalette colours = list->palette();
    colours.setColor(QPalette::Active, QPalette::WindowText, QColor(116, 116, 141));
    SetListRowColours(colours);
    SetRoleInAllGroups(colours, QPalette::Window, QColor(225, 225, 239));
    list->setPalette(colours);
    list->setStyleSheet(
        QStringLiteral("QHeaderView::down-arrow { image: url(:/images/Resources/img_down_arrow.png); }"
                       "QHeaderView::up-arrow { image: url(:/images/Resources/img_up_arrow.png);}"
                       "QHeaderView::section{background-color: rgb(66,66,76);border: 1px solid #74748D;"
                       "height:26px;margin: 0px;background:rgb(66,66,76);bold}")
        + App().strScrollBarStyle);
    setMouseTracking(true);

    QGridLayout* status = BareGrid();
    status->setColumnStretch(0, 1);
    status->addWidget(m_pBusyLabel, 0, 1);
    status->addWidget(m_pStatusLabel, 0, 2);
    status->setColumnStretch(3, 1);

    QGridLayout* heading = CentredRow(m_pHeading);

    QGridLayout* buttons = BareGrid();
    buttons->addWidget(m_pAddButton, 0, 0);
    buttons->setColumnMinimumWidth(0, 103);
    buttons->setColumnMinimumWidth(1, 10);
    buttons->addWidget(m_pRemoveButton, 0, 2);
    buttons->setColumnMinimumWidth(2, 103);
    buttons->setColumnStretch(3, 1);
    buttons->addLayout(status, 0, 4);
    buttons->setColumnStretch(5, 1);
    buttons->addWidget(m_pResetButton, 0, 6, Qt::AlignRight);
    buttons->setColumnMinimumWidth(6, 103);

    QGridLayout* listArea = BareGrid();
    listArea->setColumnMinimumWidth(0, 50);
    listArea->setColumnMinimumWidth(3, 50);
    listArea->addWidget(m_pDescription, 0, 1);
    listArea->addWidget(m_pScanList, 1, 1);
    listArea->setRowMinimumHeight(2, 10);
    listArea->addLayout(buttons, 3, 1);

    QGridLayout* recoverRow = BareGrid();
    recoverRow->setColumnStretch(0, 1);
    recoverRow->addWidget(m_pRecoverButton, 0, 1, Qt::AlignRight);
    recoverRow->setColumnMinimumWidth(1, 118);
    recoverRow->setColumnMinimumWidth(2, 10);

    QGridLayout* page = PageLabelGrid(m_pPage, heading, true);
    page->addLayout(listArea, 3, 0);
    page->setRowMinimumHeight(4, 60);
    page->addLayout(recoverRow, 5, 0);
    page->setRowMinimumHeight(6, 8);

    m_pAddButton->setEnabled(true);
    m_pRemoveButton->setEnabled(false);
    m_pResetButton->setEnabled(true);
    m_pBusyLabel->hide();
    m_pStatusLabel->hide();
}

void LoadScanWindow::SetNoFocus()
{
    SetChromeNoFocus(m_Chrome);
    for (QWidget* widget : {static_cast<QWidget*>(m_pPage), static_cast<QWidget*>(m_pHeading),
                            static_cast<QWidget*>(m_pAddButton), static_cast<QWidget*>(m_pRemoveButton),
                            static_cast<QWidget*>(m_pResetButton), static_cast<QWidget*>(m_pRecoverButton)})
        widget->setFocusPolicy(Qt::NoFocus);
}

void LoadScanWindow::CreateToolsMenu()
{
    m_Tasks = MakeTasksActions(this);
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks);
    m_Tasks.saveScan->setEnabled(false);
    m_Tasks.loadScan->setEnabled(false);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &LoadScanWindow::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &LoadScanWindow::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &LoadScanWindow::OnLoadImageWindow);
}

void LoadScanWindow::ConnectSignals()
{
    if (QWaitClass* wait = App().m_pWaitWin) {
        connect(wait, SIGNAL(WidgetDisable()), this, SLOT(OnWidgetDisable()));
        connect(wait, SIGNAL(IntimateToRefreshDrives()), this, SLOT(OnLoadingDrive()));
    }
    connect(m_Chrome.back, &QPushButton::clicked, this, &LoadScanWindow::OnBack);
    connect(m_pAddButton, &QPushButton::clicked, this, &LoadScanWindow::OnAdd);
    connect(m_pRemoveButton, &QPushButton::clicked, this, &LoadScanWindow::OnRemove);
    connect(m_pResetButton, &QPushButton::clicked, this, &LoadScanWindow::OnDefault);
    connect(m_pRecoverButton, &QPushButton::clicked, this, &LoadScanWindow::OnContinue);
    connect(m_Chrome.forward, &QPushButton::clicked, this, &LoadScanWindow::OnContinue);
    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &LoadScanWindow::OpenHelp);
    m_pScanList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_pScanList, &QTreeWidget::itemDoubleClicked, this, &LoadScanWindow::OnItemDoubleClicked);
    connect(m_pScanList, &QTreeWidget::itemClicked, this, &LoadScanWindow::OnSaveScanClicked);
    connect(&m_ThreadLoad, &QThreadLoad::OnLoading, this, &LoadScanWindow::OnRefreshedShow);
    connect(&m_ThreadLoad, &QThreadLoad::OnRefreshing, this, &LoadScanWindow::OnRefreshingList);
    connect(this, &LoadScanWindow::HintOfDrive, this, &LoadScanWindow::OnHintForConnectDrive);
}

// --- the two looks ----------------------------------------------------------------------------

void LoadScanWindow::ShowBusyLook(const QString& status)
{
    for (QPushButton* button : {m_Chrome.back, m_Chrome.forward, m_pRecoverButton, m_pAddButton, m_pRemoveButton,
                                m_pResetButton})
        button->setEnabled(false);
    ShowChromeRefreshing(m_Chrome);
    QPalette colours = m_pScanList->palette();
    QColor base = colours.color(QPalette::Base);
    base.setAlpha(0);
    SetRoleInAllGroups(colours, QPalette::Base, base);
    m_pScanList->setPalette(colours);
    m_pScanList->setAlternatingRowColors(false);
    m_pScanList->setSelectionMode(QAbstractItemView::NoSelection);
    ShowBusyStatus(status);
}

void LoadScanWindow::ShowBusyStatus(const QString& status)
{
    // One animation at a time: the one replaced goes.
    QMovie* replaced = m_pBusyMovie;
    m_pBusyMovie = new QMovie(QStringLiteral(":/images/Resources/img_Scan.gif"), QByteArray(), this);
    m_pBusyLabel->setMovie(m_pBusyMovie);
    delete replaced;
    m_pBusyLabel->show();
    m_pBusyMovie->start();
    m_pStatusLabel->setText(status);
    m_pStatusLabel->setFont(HelveticaNeue(13));
    m_pStatusLabel->show();
}

void LoadScanWindow::ShowReadyLook()
{
    for (QPushButton* button : {m_Chrome.back, m_Chrome.forward, m_pRecoverButton, m_pAddButton, m_pRemoveButton,
                                m_pResetButton, m_Chrome.tools.preferences, m_Chrome.tools.tasks})
        button->setEnabled(true);
    m_pStatusLabel->hide();
    m_pStatusLabel->clear();
    m_pBusyLabel->hide();
    QPalette colours = m_pScanList->palette();
    QColor base = colours.color(QPalette::Base);
    base.setAlpha(255);
    SetRoleInAllGroups(colours, QPalette::Base, base);
    m_pScanList->setPalette(colours);
    m_pScanList->setAlternatingRowColors(true);
    m_pScanList->setSelectionMode(QAbstractItemView::SingleSelection);
}

// A device load the page did not ask for: nothing here reads the drive list
// but the page's own reload, which waits for the load, so the page goes on
// taking presses and only tells that the list is refreshed.
void LoadScanWindow::OnWidgetDisable()
{
    if (!isVisible() || Reloading())
        return;
    App().bImagingFlag = 1;
    ShowBusyStatus(QStringLiteral("   ") + tr("Refreshing Drive List, Please wait...") + QStringLiteral("   "));
}

void LoadScanWindow::OnLoadingDrive()
{
    if (!isVisible())
        return;
    App().bImagingFlag = 0;
    // The page's own reload ends with its own look.
    if (Reloading())
        return;
    if (m_pBusyMovie)
        m_pBusyMovie->stop();
    ShowReadyLook();
}

void LoadScanWindow::OnRefreshingList()
{
    ShowBusyLook(QStringLiteral("   ")
                 + (bOpenRequested ? tr("Checking connected drives...") : tr("Refreshing list...")));
}

// --- window switching -------------------------------------------------------------------------

void LoadScanWindow::resizeEvent(QResizeEvent*)
{
    SaveSharedGeometry(this, true);
}

void LoadScanWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (Reloading() || App().bBusy)
        return;
    ExtendedMessageDlg question(1, this);
    SetParagraphs(question.ui.textEdit, {{tr("Do you want to close Corvane Bramkin Mac Data Recovery ?"), 12}});
    for (QPushButton* button : {question.ui.YesButton, question.ui.NoButton}) {
        button->setStyleSheet(kSmallButtonSheet);
        button->show();
    }
    question.ui.CancelButton->hide();
    question.ui.ProceedButton->hide();
    // Anything but Yes, Escape included, keeps the window and the program.
    if (AskQuestion(question) != QuestionAnswer::Yes)
        return;
    event->accept();
    QCoreApplication::exit(0);
}

void LoadScanWindow::OnBack()
{
    SaveSharedGeometry(this, true);
    hide();
    App().m_pCurrentDrive = nullptr;
    if (QMainWindow* home = App().m_pMainWindow) {
        RestoreSharedGeometry(home);
        home->show();
    }
}

void LoadScanWindow::OnThisPage()
{
    bOpenRequested = false;
    StartReload();
    RestoreSharedGeometry(this);
    show();
}

void LoadScanWindow::OnLoadScanWindow()
{
    ReturningTo(OpenLoadScanWindow(this), this);
}

void LoadScanWindow::OnCreateImageWindow()
{
    ReturningTo(OpenCreateImageWindow(this), this);
}

void LoadScanWindow::OnLoadImageWindow()
{
    ReturningTo(OpenLoadImageWindow(this), this);
}

void LoadScanWindow::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Save_Scan_Information.htm")));
}
