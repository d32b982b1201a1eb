#include "recovery/gui/app/QWaitClass.h"

#include "common/DeviceLoadGate.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MainWindow.h"
#include "recovery/engine/app/ProductConfig.h"

#include <QMouseEvent>
#include <QMovie>
#include <QRegion>
#include <QTimer>

namespace {

constexpr int kFadeTickMs = 50;
constexpr float kFadeStep = 0.1f;

} // namespace

QWaitClass::QWaitClass(QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    App().m_pWaitWin = this;
    ui.ImageLabel->setPixmap(QPixmap(QStringLiteral(":/images/WithText/img_Splash.png")));
    const QString notice = ConfigText(QStringLiteral("CopyrightText"));
    ui.CopyrightLabel->setText(notice.isEmpty() ? tr("Copyright Corvane Bramkin. All rights reserved.") : notice);
    App().strProductTitle = tr("Keswold Glimmerstone for Mac");
    App().strRunTogetherName = QStringLiteral("Salvora");

    setWindowFlags(Qt::SplashScreen);
    m_fadeIn = 0.0f;
    setWindowOpacity(0.0);

    connect(&m_devicesLoad, &QThreadDevicesLoad::OnLoadingDevices, this, &QWaitClass::OnInitialize);
    connect(&m_devicesLoad, &QThread::finished, this, &QWaitClass::OnLoadFinished);
    connect(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh, this, &QWaitClass::GetDriveRefresh);
    // Every load tells, the windows' own ones too: the splash lives as long as the program.
    connect(&LoadNotices(), &DeviceLoadNotices::SizeMissing, this, &QWaitClass::OnMediaWithoutSize);

    m_pLoadTimer = new QTimer(this);
    connect(m_pLoadTimer, &QTimer::timeout, this, &QWaitClass::OnTimerLoadSlot);
    m_pLoadTimer->start(kFadeTickMs);
}

QWaitClass::~QWaitClass()
{
    if (App().m_pWaitWin == this)
        App().m_pWaitWin = nullptr;
}

// A refresh during a load is kept as one reload after it, so a disk attached
// while the list is being read is not missed.
void QWaitClass::GetDriveRefresh()
{
    if (DeviceLoads().BeginLoad())
        StartLoad();
}

void QWaitClass::StartLoad()
{
    emit WidgetDisable();
    m_devicesLoad.start();
}

void QWaitClass::OnLoadFinished()
{
    if (DeviceLoads().EndLoad())
        StartLoad();
}

// Once for each medium the load left out.
void QWaitClass::OnMediaWithoutSize(const QStringList& registryNames)
{
    for (qsizetype i = 0; i < registryNames.size(); ++i)
        App().ShowMediumMessage(2, tr("Size Missing"), tr("kIOMediaSizeKey property missing"));
}

void QWaitClass::OnTimerLoadSlot()
{
    setWindowOpacity(m_fadeIn);
    m_fadeIn += kFadeStep;
    if (m_fadeIn < 1.0f - kFadeStep / 2)
        return;
    m_pMovie = new QMovie(QStringLiteral(":/images/Resources/img_InitProgress.gif"), QByteArray(), this);
    ui.ProgressLabel->setMovie(m_pMovie);
    m_pMovie->start();
    m_fadeOut = 1.0f;
    m_autoRefresh.start();
    m_pFadeOutTimer = new QTimer(this);
    connect(m_pFadeOutTimer, &QTimer::timeout, this, &QWaitClass::OnTimerSlot);
    m_pLoadTimer->stop();
    // The first load does not wait for a disk to be reported: with none, the
    // splash would never close.
    GetDriveRefresh();
}

void QWaitClass::OnInitialize()
{
    if (m_pMovie)
        m_pMovie->stop();
    emit IntimateToRefreshDrives();
    // Built while the splash is fully on screen: building it takes a while.
    CreateHomeWindow();
    if (m_pFadeOutTimer)
        m_pFadeOutTimer->start(kFadeTickMs);
}

void QWaitClass::OnTimerSlot()
{
    setWindowOpacity(m_fadeOut);
    m_fadeOut -= kFadeStep;
    if (m_fadeOut > kFadeStep / 2)
        return;
    // The home window is up before the splash goes, so something is always on screen.
    if (!App().bHomeWindowCreated) {
        CreateHomeWindow();
        MainWindow* home = App().m_pHomeWindow;
        home->activateWindow();
        App().bHomeWindowCreated = 1;
        home->show();
    }
    hide();
    m_fadeOut = 0.0f;
    m_pFadeOutTimer->stop();
}

void QWaitClass::CreateHomeWindow()
{
    if (!App().m_pHomeWindow)
        App().m_pHomeWindow = new MainWindow();
}

void QWaitClass::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
    }
}

void QWaitClass::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
    }
}

void QWaitClass::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    setMask(QRegion(rect()));
}
