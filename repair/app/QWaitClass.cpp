#include "repair/app/QWaitClass.h"

#include "repair/app/DriveInsertEjectInfo.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"
#include "repair/engine/RebuildGlobals.h"
#include "ui/ModalQuestion.h"

#include <QMovie>
#include <QRegion>

namespace mendora {

QWaitClass::QWaitClass(QWidget* parent, QThreadDevicesLoad::Load load, MakeWindow makeMainWindow, int settleMs)
    : Frameless<QDialog>(parent, QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)),
      m_loader(std::move(load), &m_gate, settleMs), m_makeMainWindow(std::move(makeMainWindow))
{
    ui.setupUi(this);
    pWaitClass = this;
    setWindowFlags(Qt::SplashScreen);
    if (!m_makeMainWindow)
        m_makeMainWindow = [] { return new VellicorMainPage(); };

    m_pMovie = new QMovie(QStringLiteral(":/images/img_InitProgress.gif"), QByteArray(), this);
    ui.ProgressLabel->setMovie(m_pMovie);
    m_pMovie->start();

    connect(&m_loader, &QThreadDevicesLoad::StartLoadingDevices, this, &QWaitClass::OnLoadStarted);
    connect(&m_loader, &QThreadDevicesLoad::OnLoadingDevices, this, &QWaitClass::OnInitialize);
    connect(&m_loader, &QThreadDevicesLoad::MediaWithoutProperties, this, &QWaitClass::OnMediaWithoutProperties);
    connect(&m_loader, &QThread::finished, this, &QWaitClass::OnLoadFinished);
    connect(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh, this, &QWaitClass::GetDriveRefresh);
    m_gate.BeginLoad();
    m_loader.start();
}

QWaitClass::~QWaitClass()
{
    m_autoRefresh.reset();
    m_loader.wait();
    delete m_pMainWindow;
    if (pWaitClass == this)
        pWaitClass = nullptr;
    bRefreshDrive = false;
}

void QWaitClass::WatchHotPlug()
{
    const auto report = [](const QString& bsdName) { InsertEjectInfo().OnDeviceInsertEjectInfo(bsdName); };
    m_autoRefresh = std::make_unique<HotPlugWatcher>(report, report);
    // The first load, started with the splash, lists the disks there are now:
    // reporting them again would load the list a second time.
    m_autoRefresh->SkipPresentDisks();
    m_autoRefresh->start();
}

// A report that cannot be served now is remembered: during a job or a bootable
// build it waits for the end of the job, during a load it becomes one reload after it.
void QWaitClass::GetDriveRefresh()
{
    if (bProcessStarted || bBootProcessRunning) {
        m_refreshHeld = true;
        return;
    }
    emit WidgetDisable();
    if (m_gate.BeginLoad())
        StartLoad();
}

void QWaitClass::OnJobEnded()
{
    if (!m_refreshHeld)
        return;
    m_refreshHeld = false;
    GetDriveRefresh();
}

void QWaitClass::StartLoad()
{
    m_loader.start();
}

void QWaitClass::OnLoadFinished()
{
    if (m_gate.EndLoad()) {
        emit WidgetDisable();
        StartLoad();
    }
}

void QWaitClass::OnLoadStarted()
{
    emit LoadStarted();
}

void QWaitClass::OnInitialize()
{
    emit IntimateToRefreshDrives();
    m_pMovie->stop();
    if (bRefreshDrive)
        return;
    m_pMainWindow = m_makeMainWindow();
    m_pMainWindow->raise();
    m_pMainWindow->show();
    hide();
    bRefreshDrive = true;
}

void QWaitClass::OnMediaWithoutProperties(const QStringList& registryNames)
{
    const QString text = tr("can't obtain properties for");
    for (qsizetype i = 0; i < registryNames.size(); ++i) {
        InformationClass notice;
        notice.ShowNotice(text);
        RunModal(notice);
    }
}

void QWaitClass::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    setMask(QRegion(rect()));
}

} // namespace mendora
