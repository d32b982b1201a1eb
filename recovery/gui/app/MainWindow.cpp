/*
 * Builds the recovery program's home window and, with it, the other long-lived windows, which are
 * stored in GlobalApp. The constructor runs a chain of steps, many of which use widgets made by
 * earlier ones. The page offers one switch for everything and five for single categories. A
 * SwitchKind ties each switch to a byte flag in GlobalApp, so the pictures shown and the flags
 * have to change together. The title row and tool buttons come from the shared chrome, and the
 * version is recorded at the end for the update check.
 */
#include "recovery/gui/app/MainWindow.h"

#include "platform/ConsoleUser.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/bootable/QCreateBootable.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/app/CategorySwitch.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"
#include "recovery/gui/settings/UpdatePreference.h"
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/UpdateProtocol.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>

namespace {

// A widget centred in the middle of three columns whose outer columns stretch.
QGridLayout* Centred(QLayoutItem* item)
{
    // The item may wrap a widget or be a whole layout; the grid takes ownership of it. The equal
    // stretch of columns 0 and 2 shares out the spare width, so the item keeps its own size in the
    // middle.
    QGridLayout* grid = BareGrid();
    grid->setColumnStretch(0, 1);
    grid->addItem(item, 0, 1, Qt::AlignCenter);
    grid->setColumnStretch(2, 1);
    return grid;
}

// A caption over its base picture, a 20-pixel row between them.
QGridLayout* CaptionOver(QLabel* caption, QLabel* base)
{
    QGridLayout* grid = BareGrid();
    grid->addWidget(caption, 0, 0, Qt::AlignCenter);
    grid->setRowMinimumHeight(1, 20);
    grid->addWidget(base, 2, 0, Qt::AlignCenter);
    return grid;
}

} // namespace

// A kind ties a GlobalApp flag, named by member pointer, to the pictures and sizes of its switch.
// This one has picture files and a larger size of its own; the five below share the img_Custom
// files and one size, and differ only in their flag and one picture name.
const MainWindow::SwitchKind MainWindow::kEverything{&GlobalApp::bRecoverEverything, "img_RecoverEverything",
                                        "img_RecoverEverything", "img_RecoverEverythingBackground.png",
                                        156, 84, 70};
const MainWindow::SwitchKind MainWindow::kDocuments{&GlobalApp::bRecoverDocuments, "img_Custom", "img_RecoverDocument",
                                       "img_CustomBase.png", 138, 75, 63};
const MainWindow::SwitchKind MainWindow::kEmails{&GlobalApp::bRecoverEmails, "img_Custom", "img_RecoverEmail",
                                    "img_CustomBase.png", 138, 75, 63};
const MainWindow::SwitchKind MainWindow::kVideos{&GlobalApp::bRecoverVideos, "img_Custom", "img_RecoverVideo",
                                    "img_CustomBase.png", 138, 75, 63};
const MainWindow::SwitchKind MainWindow::kAudios{&GlobalApp::bRecoverAudios, "img_Custom", "img_RecoverAudio",
                                    "img_CustomBase.png", 138, 75, 63};
const MainWindow::SwitchKind MainWindow::kPhotos{&GlobalApp::bRecoverPhotos, "img_Custom", "img_RecoverPhoto",
                                    "img_CustomBase.png", 138, 75, 63};

bool MainWindow::AllCategoriesOn()
{
    // Reads the five category flags, not the everything flag, and ends at the first one that is
    // off: with only emails off, the result is false after two reads.
    for (const SwitchKind* kind : {&kDocuments, &kEmails, &kVideos, &kAudios, &kPhotos})
        if (!(App().*(kind->flag)))
            return false;
    return true;
}

// The order of the steps matters. CreateTitleBar supplies the tool buttons the menus are attached
// to, CreateHomePage the base labels for the switches and the panel for the central frame,
// CreateHelpActions the entries of the menu bar, and CreateGlobalObjects the drive list window
// that ConnectSignals listens to. DisableFocus comes after them because it dereferences the
// widgets they made.
MainWindow::MainWindow(QWidget* parent)
    : Frameless<QMainWindow>(parent, kMainWindowCaption)
{
    ui.setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowTitle(tr("Corvane Bramkin Mac Data Recovery"));
    App().m_pMainWindow = this;
    MoveCenter(this, 25);
    CreateTitleBar();
    CreateHomePage();
    CreateHelpActions();
    CreateMenuBar();
    CreateGlobalObjects();
    DetectDefaultBrowser();
    CreateEverythingSwitch();
    CreateDocumentsSwitch();
    CreateEmailsSwitch();
    CreateVideosSwitch();
    CreateAudiosSwitch();
    CreatePhotosSwitch();
    AttachSettingsMenu(m_Chrome.tools.preferences, this);
    CreateTasksMenu();
    CreateCentralFrame();
    ConnectSignals();
    DisableFocus();

    // The tooltip palette belongs to the whole application, so this colours the tips of the other
    // windows too. Starting from the current palette keeps its other roles.
    QPalette tips = QToolTip::palette();
    SetRoleInAllGroups(tips, QPalette::ToolTipBase, QColor(QStringLiteral("#EFEFEF")));
    SetRoleInAllGroups(tips, QPalette::ToolTipText, QColor(QStringLiteral("#000000")));
    QToolTip::setPalette(tips);

    // The update check compares the server's version with the one recorded here.
    ApplicationInfoSettings();
}

QString MainWindow::GetVerNo()
{
    return QStringLiteral("13.0.0.0");
}

QString MainWindow::GetVerType()
{
    return tr("Major");
}

QString MainWindow::GetUpdateStatus()
{
    return QString();
}

QString MainWindow::GetKnowledgebase()
{
    return ConfigText(QStringLiteral("KBLink"));
}

QString MainWindow::GetGenerateTicket()
{
    return ConfigText(QStringLiteral("SubmitEnquiryLink"));
}

QString MainWindow::GetViewSupport()
{
    return ConfigText(QStringLiteral("ViewSupportLink"));
}

void MainWindow::ApplicationInfoSettings()
{
    const auto versions = OpenVersionStore(RecoveryProduct());
    const QString type = GetVerType();
    const QString number = GetVerNo();
    const QString status = GetUpdateStatus();
    // Type and number are written as a pair or not at all; if either is empty, the earlier record
    // stays untouched.
    if (type.isEmpty() || number.isEmpty())
        return;
    versions->setValue(QStringLiteral("VInfoType"), type);
    versions->setValue(QStringLiteral("VNo"), number);
    if (!status.isEmpty())
        versions->setValue(QStringLiteral("VUpdate"), status);
}

void MainWindow::CreateTitleBar()
{
    ChromeLayout layout;
    layout.titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Without arrows, the back and forward pointers in m_Chrome stay null for this window.
    layout.arrows = false;
    m_Chrome = BuildChrome(this, WindowSlots(this, [this] { OnClose(); }), layout);
}

void MainWindow::CreateHomePage()
{
    m_pSelectLabel = Caption(tr("Select What To Recover"), 32);
    m_pEverythingLabel = Caption(tr("Recover Everything"), 22);
    m_pCustomizeLabel = Caption(tr("Or Customize Your Scan"), 22);
    m_pDocumentsLabel = Caption(tr("Documents"), 16);
    m_pEmailsLabel = Caption(tr("Emails"), 16);
    m_pVideosLabel = Caption(tr("Videos"), 16);
    m_pAudioLabel = Caption(tr("Audio"), 16);
    m_pPhotosLabel = Caption(tr("Photos"), 16);
    m_pEverythingBase = new QLabel;
    m_pDocumentsBase = new QLabel;
    m_pEmailsBase = new QLabel;
    m_pVideosBase = new QLabel;
    m_pAudioBase = new QLabel;
    m_pPhotosBase = new QLabel;

    m_pLineLabel = new QLabel;
    m_pLineLabel->setFixedHeight(3);
    m_pLineLabel->setScaledContents(true);
    m_pLineLabel->setPixmap(QPixmap(QStringLiteral(":/images/HomePage/img_Line.png")));

    m_pNextButton = new QPushButton(tr("Next"));
    m_pNextButton->setFixedSize(118, 45);
    m_pNextButton->setFont(QFont(QStringLiteral("Helvetica Neue"), 16));
    SetRoleColour(m_pNextButton, QPalette::ButtonText, kWhite);
    m_pNextButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Resources/img_Next.png)}"
        "QPushButton:hover { border-image: url(:/images/Resources/img_Next.png)}"
        "QPushButton:pressed { border-image: url(:/images/Resources/img_Next.png);}"
        "QPushButton:disabled { border-image: url(:/images/Resources/img_NextDisable.png);}"));
    connect(m_pNextButton, &QPushButton::clicked, this, &MainWindow::OnNextButtonClicked);

    m_pPagePanel = new QLabel;
    m_pPagePanel->setScaledContents(true);
    // Makes the panel fill itself with the Window colour set below; a label does not do so by
    // default.
    m_pPagePanel->setAutoFillBackground(true);
    SetRoleColour(m_pPagePanel, QPalette::Base, QColor(96, 96, 109));
    SetRoleColour(m_pPagePanel, QPalette::Window, QColor(96, 96, 109));

    // From the top the rows hold the heading, the everything switch, the line, the customize
    // caption, the category switches and the Next button, with rows 0, 8 and 10 as plain spacing.
    // Rows 2 and 7 have equal stretch, so spare height is split evenly above and below the
    // switches.
    QGridLayout* page = BareGrid(m_pPagePanel);
    page->setRowMinimumHeight(0, 30);
    page->addLayout(Centred(new QWidgetItem(m_pSelectLabel)), 1, 0);
    page->setRowStretch(2, 1);
    page->addLayout(Centred(CaptionOver(m_pEverythingLabel, m_pEverythingBase)), 3, 0);
    QGridLayout* line = Centred(new QWidgetItem(m_pLineLabel));
    // The line is 3 pixels high, so centring it in a 30-pixel row leaves a little over 13 pixels
    // free above and below.
    line->setRowMinimumHeight(0, 30);
    page->addLayout(line, 4, 0);
    QGridLayout* customize = BareGrid();
    customize->setColumnStretch(0, 1);
    customize->addWidget(m_pCustomizeLabel, 0, 1, Qt::AlignHCenter | Qt::AlignTop);
    customize->setColumnStretch(2, 1);
    customize->setRowMinimumHeight(0, 50);
    page->addLayout(customize, 5, 0);

    QGridLayout* kinds = BareGrid();
    const std::pair<QLabel*, QLabel*> groups[] = {{m_pDocumentsLabel, m_pDocumentsBase},
                                                  {m_pEmailsLabel, m_pEmailsBase},
                                                  {m_pVideosLabel, m_pVideosBase},
                                                  {m_pAudioLabel, m_pAudioBase},
                                                  {m_pPhotosLabel, m_pPhotosBase}};
    // Stretch and content columns alternate: the five groups land in columns 1, 3, 5, 7 and 9, and
    // the even columns 0 to 10 stretch equally around them. After the loop the counter is 10, the
    // stretch to the right of the last group.
    int column = 0;
    for (const auto& group : groups) {
        kinds->setColumnStretch(column++, 1);
        kinds->addLayout(CaptionOver(group.first, group.second), 0, column++);
    }
    kinds->setColumnStretch(column, 1);
    page->addLayout(kinds, 6, 0);
    page->setRowStretch(7, 1);
    page->setRowMinimumHeight(8, 54);

    QGridLayout* next = BareGrid();
    next->addWidget(m_pNextButton, 0, 1, Qt::AlignRight);
    next->setRowStretch(0, 1);
    next->setColumnMinimumWidth(2, 10);
    page->addLayout(next, 9, 0);
    page->setRowMinimumHeight(10, 8);
}

void MainWindow::CreateHelpActions()
{
    m_pHelpTopicsAction = new QAction(tr("&Help Topics..."), this);
    m_pAboutAction = new QAction(tr("&About"), this);
    // On a platform with an application menu Qt moves an action of this role there; elsewhere it
    // stays in the Help menu.
    m_pAboutAction->setMenuRole(QAction::AboutRole);
    m_pEmailSupportAction = new QAction(tr("Email to Corvane Support"), this);
    m_pViewSupportAction = new QAction(tr("View Support Section"), this);
    m_pSubmitEnquiryAction = new QAction(tr("Submit Enquiry"), this);
    m_pKnowledgebaseAction = new QAction(tr("View Knowledgebase Articles"), this);
    connect(m_pHelpTopicsAction, &QAction::triggered, this, &MainWindow::OpenMainHelp);
    connect(m_pAboutAction, &QAction::triggered, this, &MainWindow::OnAbout);
    connect(m_pEmailSupportAction, &QAction::triggered, this, &MainWindow::OnEmailSupport);
    connect(m_pViewSupportAction, &QAction::triggered, this, &MainWindow::OnViewSupport);
    connect(m_pSubmitEnquiryAction, &QAction::triggered, this, &MainWindow::OnGenerateTicket);
    connect(m_pKnowledgebaseAction, &QAction::triggered, this, &MainWindow::OnKnowledgeBase);
}

// The application's menu bar: the desktop's global one where it has one,
// otherwise a strip of this window. Linux desktops have no application menu,
// so About closes the Help menu, where their users look for it.
void MainWindow::CreateMenuBar()
{
    auto* bar = new QMenuBar(this);
    m_pHelpMenu = bar->addMenu(tr("&Help"));
    m_pHelpMenu->addAction(m_pHelpTopicsAction);
    m_pHelpMenu->addAction(m_pEmailSupportAction);
    m_pHelpMenu->addAction(m_pViewSupportAction);
    m_pHelpMenu->addAction(m_pSubmitEnquiryAction);
    m_pHelpMenu->addAction(m_pKnowledgebaseAction);
    m_pHelpMenu->addSeparator();
    m_pHelpMenu->addAction(m_pAboutAction);
    setMenuBar(bar);
}

void MainWindow::CreateGlobalObjects()
{
    GlobalApp& app = App();
    FileSystems::MakeScanners();
    // These windows have no parent, so hiding the home window does not hide them, and they are
    // reached through the pointers in GlobalApp.
    app.m_pScanResults = new ScanResults(nullptr);
    app.m_pDriveListWindow = new DriveListWindow(nullptr);
    app.m_pCreateImage = new CreateImage(nullptr);
    app.m_pSearchLostVolume = new SearchLostVolume(nullptr);
    app.m_pPreferences = new QPreferencesMainWindow(nullptr);
    app.m_pUpdatePreference = new UpdatePreference(nullptr);
    app.m_pCreateBootable = new QCreateBootable(nullptr);

    app.m_pScanResults->hide();
    app.m_pDriveListWindow->hide();
    app.m_pCreateImage->hide();
    app.m_pSearchLostVolume->hide();
    app.m_pPreferences->hide();
    app.m_pCreateBootable->hide();
    app.m_pUpdatePreference->hide();
    app.m_pUpdatePreference->OnCheckUpdateInitially();
    app.LoadHeaderFile();
}

// Links open with the desktop's own handler for the console user, so only who
// that user is needs finding; no browser is ever named from a file.
void MainWindow::DetectDefaultBrowser()
{
    const ConsoleUser user = FindConsoleUser();
    App().UserName = user.name;
    // The folder that holds the user's home, with one slash at its end: /home/user gives /home/,
    // while /root gives /, which already ends in a slash and gets no second one.
    QString prefix = QFileInfo(user.home).path();
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    App().strHomePrefix = prefix;
    App().strDefaultBrowser.clear();
}

// Puts a new switch into its on state. The handle position, the flag in GlobalApp and the pictures
// are set together because they must agree. Any earlier value of the flag is overwritten, so each
// switch starts on, and AllCategoriesOn is true once the five category switches have been through
// here.
void MainWindow::CreateSwitch(CategorySwitch* sw, QLabel* picture, QLabel* base, const SwitchKind& kind)
{
    sw->setRange(0, 100);
    sw->setOrientation(Qt::Horizontal);
    sw->setFixedSize(kind.width, kind.height);
    sw->setValue(CategorySwitch::kOn);
    App().*(kind.flag) = 1;
    ShowSwitchState(sw, picture, kind, true);
    base->setFixedSize(kind.width, kind.height);
    // The base name already carries its file extension, unlike the names ShowSwitchState completes
    // with the state and extension.
    base->setPixmap(QPixmap(QStringLiteral(":/images/HomePage/") + QLatin1String(kind.base)));
    // The layout makes the picture a child of the base label, so the two are shown and moved as
    // one.
    QGridLayout* grid = BareGrid(base);
    grid->addWidget(picture, 0, 0, Qt::AlignCenter);
    grid->setColumnStretch(0, 0);
}

// Changes the look only; the handle position and the flag are the caller's to set. The state
// becomes part of the file names: kEverything switched on loads img_RecoverEverythingOn.png for
// the picture and img_RecoverEverythingSliderOn.png for the handle.
void MainWindow::ShowSwitchState(CategorySwitch* sw, QLabel* picture, const SwitchKind& kind, bool on)
{
    const QLatin1String state(on ? "On" : "Off");
    picture->setPixmap(QPixmap(QStringLiteral(":/images/WithText/%1%2.png").arg(QLatin1String(kind.picture), state)));
    // The first arg call puts the handle size into each %1, giving a square handle; the second
    // fills %2 and %3 with the picture name and the state.
    sw->setStyleSheet(QStringLiteral("QSlider::groove:horizontal {border: 1px;height: %1px;}"
                                     "QSlider::handle:horizontal {image: url(:/images/HomePage/%2Slider%3.png);"
                                     "width: %1px;height:%1px;margin: -5px 0;border-radius: 0px;}")
                          .arg(kind.handleSize)
                          .arg(QLatin1String(kind.handle), state));
}

// The six Create...Switch steps differ only in their members and kind.
#define MAKE_SWITCH(Step, Name, Class, kind, Handle, AutoHandle)                            \
    void MainWindow::Step()                                                                 \
    {                                                                                       \
        m_p##Name##Picture = new QLabel;                                                    \
        m_p##Name##Picture->setFixedSize(kind.width, kind.height);                          \
        m_p##Name##Switch = new Class(m_p##Name##Picture);                                  \
        CreateSwitch(m_p##Name##Switch, m_p##Name##Picture, m_p##Name##Base, kind);         \
        connect(m_p##Name##Switch, &CategorySwitch::toggled, this, &MainWindow::Handle);    \
        connect(m_p##Name##Switch, &CategorySwitch::autotoggled, this, &MainWindow::AutoHandle); \
    }
// Each expansion makes the picture first, since the switch is created with it as parent, and then
// hands both to CreateSwitch with the base label from CreateHomePage. The signals are connected
// only after the switch has its starting state. toggled goes to the plain handler and autotoggled
// to the Auto one, which keeps a user's move apart from the program's. The Name argument forms the
// member names, so Audio gives m_pAudioSwitch although the class and handlers say Audios.
MAKE_SWITCH(CreateEverythingSwitch, Everything, RecoverEverythingSwitch, kEverything, OnRecoverEverythingHandle, OnRecoverEverythingAutoHandle)
MAKE_SWITCH(CreateDocumentsSwitch, Documents, RecoverDocumentsSwitch, kDocuments, OnRecoverDocumentsHandle, OnRecoverDocumentsAutoHandle)
MAKE_SWITCH(CreateEmailsSwitch, Emails, RecoverEmailsSwitch, kEmails, OnRecoverEmailsHandle, OnRecoverEmailsAutoHandle)
MAKE_SWITCH(CreateVideosSwitch, Videos, RecoverVideosSwitch, kVideos, OnRecoverVideosHandle, OnRecoverVideosAutoHandle)
MAKE_SWITCH(CreateAudiosSwitch, Audio, RecoverAudiosSwitch, kAudios, OnRecoverAudiosHandle, OnRecoverAudiosAutoHandle)
MAKE_SWITCH(CreatePhotosSwitch, Photos, RecoverPhotosSwitch, kPhotos, OnRecoverPhotosHandle, OnRecoverPhotosAutoHandle)
#undef MAKE_SWITCH

void MainWindow::CreateTasksMenu()
{
    // Needs the tasks button from CreateTitleBar. The bootable action is not part of the set
    // MakeTasksActions returns, so it is made here and passed to the menu separately.
    m_Tasks = MakeTasksActions(this);
    m_Tasks.saveScan->setEnabled(false); // there is no scan to save on the home window
    m_pCreateBootableAction = new QAction(tr("Create Bootable USB"), this);
    connect(m_pCreateBootableAction, &QAction::triggered, this, &MainWindow::OnCreateBootableWindow);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &MainWindow::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &MainWindow::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &MainWindow::OnLoadImageWindow);
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks, m_pCreateBootableAction);
}

void MainWindow::CreateCentralFrame()
{
    ui.centralwidget = SetCentralFrame(this, m_Chrome.strip, m_pPagePanel);
}

void MainWindow::ConnectSignals()
{
    // Needs the drive list window from CreateGlobalObjects; with a null sender the connection
    // would fail and going back would not reach this window.
    connect(App().m_pDriveListWindow, &DriveListWindow::OnGoBack, this, &MainWindow::OnThisPage);
    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &MainWindow::OpenHelp);
}

void MainWindow::DisableFocus()
{
    SetChromeNoFocus(m_Chrome);
    // The pointers are used without a null test, so a widget added to this list must be created by
    // an earlier constructor step.
    const QList<QWidget*> widgets = {
        m_pPagePanel, m_pSelectLabel, m_pEverythingLabel, m_pEverythingBase, m_pLineLabel, m_pCustomizeLabel,
        m_pDocumentsLabel, m_pDocumentsBase, m_pEmailsLabel, m_pEmailsBase, m_pVideosLabel,
        m_pVideosBase, m_pAudioLabel, m_pAudioBase, m_pPhotosLabel, m_pPhotosBase, m_pNextButton,
        m_pEverythingSwitch, m_pEverythingPicture, m_pDocumentsSwitch, m_pDocumentsPicture,
        m_pEmailsSwitch, m_pEmailsPicture, m_pAudioSwitch, m_pAudioPicture, m_pVideosSwitch,
        m_pVideosPicture, m_pPhotosSwitch, m_pPhotosPicture};
    for (QWidget* widget : widgets)
        widget->setFocusPolicy(Qt::NoFocus);
}
