#include "repair/app/VellicorMainPage.h"

#include "repair/app/AboutDlg.h"
#include "repair/app/BootableSuccess.h"
#include "repair/app/LogReport.h"
#include "repair/app/MainWindowWidgt.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/PermissionsPage.h"
#include "repair/app/PreferencesDialog.h"
#include "repair/app/ProgramQuit.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "update/UpdateProduct.h"
#include "update/UpdateProtocol.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QKeyEvent>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mendora {

TaskPage::TaskPage(QWidget* parent)
    : QFrame(parent), treeWidget(new QTreeWidget(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(treeWidget);
    treeWidget->setHeaderHidden(true);
    treeWidget->setFixedWidth(241);
    layout->addStretch(1);
}

VellicorMainPage::VellicorMainPage(QWidget* parent)
    : Frameless<QMainWindow>(parent, CaptionStrip(80))
{
    ui.setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    pMainWin = this;

    m_pPreferences = new PreferencesDialog();
    m_pMainWidget = new MainWindowWidgt();
    m_pRebuildPage = new RebuildPage();
    m_pPermissionsPage = new PermissionsPage();
    connect(m_pPermissionsPage, &PermissionsPage::EnabledButton, this, &VellicorMainPage::OnEnabledButton);
    m_pInfoDlg = new InformationClass();
    connect(m_pInfoDlg->YesButton, &QPushButton::clicked, this, &VellicorMainPage::OnWindowClose);
    connect(m_pMainWidget->m_pRebuildButton, &QPushButton::clicked, this, &VellicorMainPage::OnRebuildStart);
    connect(m_pMainWidget->m_pPermissionsButton, &QPushButton::clicked, this, &VellicorMainPage::OnPermissionsStart);
    connect(m_pMainWidget->m_pJournalingButton, &QPushButton::clicked, this, &VellicorMainPage::OnJournalingStart);
    connect(m_pRebuildPage, &RebuildPage::OnGoBack, this, &VellicorMainPage::ShowThisPage);
    connect(m_pRebuildPage, &RebuildPage::EnabledButton, this, &VellicorMainPage::OnEnabledButton);
    connect(m_pRebuildPage, &RebuildPage::DisabledButton, this, &VellicorMainPage::OnDisabledButton);
    QCreateBootable* builder = m_pRebuildPage->m_pCreateBootable;
    connect(builder, &QCreateBootable::EnabledButton, this, &VellicorMainPage::OnEnabledButton);
    connect(builder, &QCreateBootable::DisabledButton, this, &VellicorMainPage::OnDisabledButton);
    connect(builder->SuccessDialog()->okbutton, &QPushButton::clicked, this, &VellicorMainPage::OnBack);

    CreateMenu();
    CreateMenuBar();
    CreateToolBar();
    SetLayout();

    ApplicationInfoSettings();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move((screen->geometry().width() - width()) / 2, 45);
    if (CheckForBootFromDVD()) {
        m_pPreferencesAct->setEnabled(false);
        m_pUpdateButton->setEnabled(false);
    } else {
        m_pPreferences->OnCheckUpdateInitially();
    }
}

VellicorMainPage::~VellicorMainPage()
{
    delete m_pInfoDlg;
    delete m_pPreferences;
    if (pMainWin == this)
        pMainWin = nullptr;
}

void VellicorMainPage::SetLayout()
{
    auto* pages = new QHBoxLayout(ui.frame);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->addWidget(m_pPermissionsPage, 1);
    pages->addWidget(m_pMainWidget, 1);
    pages->addWidget(m_pRebuildPage, 1);
    ui.frame->setMinimumSize(900, 575);

    auto* central = new QWidget();
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pTitleBar, 0);
    column->addWidget(ui.frame, 1);
    setCentralWidget(central);
    m_pPermissionsPage->hide();
    m_pRebuildPage->hide();
    // A menu bar inside the window (not at the top of the screen) would take its
    // height from the pages: the window grows by it instead.
    if (menuBar() && !menuBar()->isNativeMenuBar()) {
        const int extra = menuBar()->sizeHint().height();
        setMinimumSize(900, 650 + extra);
        resize(900, 650 + extra);
    }
}

// The version store is written once, when its own file does not exist yet. It is
// the store the update check reads.
void VellicorMainPage::ApplicationInfoSettings()
{
    const auto store = OpenVersionStore(RepairProduct());
    if (QFile::exists(store->fileName()))
        return;
    const QString type = GetVerType();
    const QString number = GetVerNo();
    const QString status = GetUpdateStatus();
    if (type.isEmpty() || number.isEmpty())
        return;
    store->setValue(QStringLiteral("VInfoType"), type);
    store->setValue(QStringLiteral("VNo"), number);
    if (!status.isEmpty())
        store->setValue(QStringLiteral("VUpdate"), status);
}

QString VellicorMainPage::GetVerNo()
{
    return RepairProduct().ownVersion;
}

// Recorded untranslated, as the update check compares it.
QString VellicorMainPage::GetVerType()
{
    return QStringLiteral("Major");
}

QString VellicorMainPage::GetUpdateStatus()
{
    return QString();
}

void VellicorMainPage::OnEnabledButton()
{
    m_pUpdateButton->setEnabled(!CheckForBootFromDVD());
    m_pBackButton->setEnabled(true);
    m_pNextButton->setEnabled(true);
    if (pWaitClass)
        pWaitClass->OnJobEnded();
}

void VellicorMainPage::OnDisabledButton()
{
    m_pUpdateButton->setEnabled(false);
    m_pBackButton->setEnabled(false);
    m_pNextButton->setEnabled(false);
}

void VellicorMainPage::OnRebuildStart()
{
    bJournalButton = false;
    m_pNextButton->setEnabled(true);
    m_pRebuildPage->WaitForSelection();
    m_pRebuildPage->ShowVolume();
    ShowTaskPage(m_pRebuildPage);
}

void VellicorMainPage::OnPermissionsStart()
{
    bJournalButton = false;
    m_pPermissionsPage->OfferPermissions(PermissionsPage::PermissionsOffer::NoVolume);
    m_pNextButton->setEnabled(false);
    OpenPermissionsPage(
        tr("<font color=#29CD41 >Select a </font><font color='white'>volume </font><font color=#29CD41 >from the left "
           "panel that you wish to repair or permission </font>"),
        tr("<font color='white'>  Disk Permissions checks for problems with mac OS X files and folders and gives you "
           "an option to repair their permissions.</font>"));
    m_pPermissionsPage->PermissionsButtonEnable();
    ShowTaskPage(m_pPermissionsPage);
}

void VellicorMainPage::OnJournalingStart()
{
    bJournalButton = true;
    m_pNextButton->setEnabled(true);
    OpenPermissionsPage(
        tr("<font color=#29CD41 >Select a </font><font color='white'>volume </font><font color=#29CD41 >from the left "
           "panel that you wish to change file system Journaling </font>"),
        tr("<font color='white'>  Volume Journaling protects volumes against structure corruption and improve "
           "recovery rate. During a power failure or system crash, file systems can be brought back faster with low "
           "possibility of corruption.</font>"));
    m_pPermissionsPage->JournaledButtonEnable();
    ShowTaskPage(m_pPermissionsPage);
}

void VellicorMainPage::OpenPermissionsPage(const QString& prompt, const QString& description)
{
    PermissionsPage* page = m_pPermissionsPage;
    page->DisableJournalButton->hide();
    page->EnableJournalButton->hide();
    page->ShowVolume();
    page->Gif_label->hide();
    page->Bottom_label->clear();
    page->label_20->clear();
    page->label_20->setFont(QFont(QStringLiteral("Helvetica Neue"), 25));
    page->label_20->setText(prompt);
    page->label_20->setContentsMargins(50, 0, 50, 0);
    page->Bottom_label->setFont(QFont(QStringLiteral("Helvetica Neue"), 13));
    page->Bottom_label->setText(description);
    page->Bottom_label->setContentsMargins(15, 0, 0, 0);
    page->Bottom_label->setFixedHeight(80);
}

void VellicorMainPage::ShowTaskPage(QWidget* page)
{
    m_pMainWidget->hide();
    (page == m_pRebuildPage ? static_cast<QWidget*>(m_pPermissionsPage) : m_pRebuildPage)->hide();
    m_pBackButton->show();
    m_pNextButton->show();
    GeometryStore().setValue(QStringLiteral("geometry"), saveGeometry());
    if (m_bMax)
        page->setWindowState(Qt::WindowMaximized);
    page->show();
}

void VellicorMainPage::OpenNextButtonClicked()
{
    if (JobRunning())
        return;
    if (m_pRebuildPage->isVisible()) {
        RepairPageNext();
        return;
    }
    if (!m_pPermissionsPage->isVisible() || m_pPermissionsPage->m_pViewDetails->isVisible())
        return;
    if (!m_pPermissionsPage->HasSelection())
        m_pInfoDlg->ShowNotice(m_pPermissionsPage->ReloadTookChoice() ? VolumePage::ChoiceDroppedText()
                                                                      : tr("Select a volume to proceed."));
    else if (m_pPermissionsPage->EnableJournalButton->isVisible())
        m_pPermissionsPage->OnEnableJournalButton();
    else if (m_pPermissionsPage->DisableJournalButton->isVisible())
        m_pPermissionsPage->OnDisableJournalButton();
}

// Next does what the page's shown start control would do, and only while it is
// enabled: a repair, the bootable builder, or the builder's start on the chosen
// USB volume. A Repair shown disabled (details not read yet, or not repairable)
// starts nothing.
void VellicorMainPage::RepairPageNext()
{
    RebuildPage* page = m_pRebuildPage;
    QCreateBootable* builder = page->m_pCreateBootable;
    if (page->m_pViewDetails->isVisible())
        return;
    if (page->SelectedId() == 0) {
        // The page says what a reload did with the choice, or takes the press once it ends.
        if (page->ReloadTookChoice())
            page->OnRebuild();
        else
            m_pInfoDlg->ShowNotice(tr("Select a volume that you wish to repair."));
        return;
    }
    if (page->RebuildButton->isVisible()) {
        if (page->RebuildButton->isEnabled())
            page->OnRebuild();
    } else if (page->CreateBootableDVD->isVisible()) {
        if (page->CreateBootableDVD->isEnabled())
            page->OnCreateBootableDVD();
    } else if (builder->isVisible() && builder->StartButton->isEnabled()) {
        builder->OnCreateBootableDVD();
    }
}

void VellicorMainPage::OnBack()
{
    if (JobRunning())
        return;
    m_pRebuildPage->ShowVolume();
    m_pRebuildPage->treeWidget->setEnabled(true);
    m_pRebuildPage->m_pCreateBootable->hide();
    m_pRebuildPage->m_pViewDetails->hide();
    m_pRebuildPage->hide();
    m_pPermissionsPage->ClearSelection();
    m_pPermissionsPage->treeWidget->setEnabled(true);
    m_pPermissionsPage->m_pVolumeList->Clear();
    m_pPermissionsPage->m_pViewDetails->hide();
    m_pPermissionsPage->hide();
    m_pBackButton->hide();
    m_pNextButton->hide();
    m_pMainWidget->show();
}

void VellicorMainPage::ShowThisPage()
{
    if (m_bMax) {
        showMaximized();
        return;
    }
    restoreGeometry(GeometryStore().value(QStringLiteral("geometry")).toByteArray());
    show();
}

void VellicorMainPage::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnClose();
}

void VellicorMainPage::OnClose()
{
    if (JobRunning())
        m_pInfoDlg->ShowNotice(tr("Application Running."), true);
    else
        m_pInfoDlg->ShowQuestion(tr("Do you want to close Corvane Volume Repair?"));
}

// Ends the program once its workers have finished; what follows the event loop
// (reopening the launcher, or powering off on installer media) runs in main().
void VellicorMainPage::OnWindowClose()
{
    m_pInfoDlg->close();
    hide();
    QList<QThread*> workers;
    if (pWaitClass)
        workers.append(&pWaitClass->Loader());
    if (m_RebuildThread)
        workers.append(m_RebuildThread);
    if (m_PermissionsThread)
        workers.append(m_PermissionsThread);
    QuitWhenWorkersEnd(workers);
}

void VellicorMainPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void VellicorMainPage::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    setMask(QRegion(rect()));
}

} // namespace mendora
