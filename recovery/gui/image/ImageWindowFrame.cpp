#include "recovery/gui/image/ImageWindowFrame.h"

#include "common/DeviceLoadGate.h"
#include "common/DriveList.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/gui/app/BusyOverlay.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/ProgramExit.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/WindowOpeners.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

ImageWindowFrame::ImageWindowFrame(QWidget* parent, bool listWindow)
    : Frameless<QMainWindow>(parent, kMainWindowCaption), m_bListWindow(listWindow),
      m_Pending([this] { return ListStands(); })
{
    resize(960, 650);
    m_Chrome = SetUpChromedWindow(this);

    AttachSettingsMenu(m_Chrome.tools.preferences, this);

    m_Tasks = MakeTasksActions(this);
    m_Tasks.saveScan->setEnabled(false);
    m_Tasks.createImage->setEnabled(listWindow);
    m_Tasks.loadImage->setEnabled(!listWindow);
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &ImageWindowFrame::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &ImageWindowFrame::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &ImageWindowFrame::OnLoadImageWindow);
    ConnectLabButton(m_Chrome.tools.lab, this);
    connect(m_Chrome.tools.help, &QPushButton::clicked, this, &ImageWindowFrame::OpenHelp);

    for (QThreadLoad* t : {&m_ReloadForBack, &m_ReloadForCreateImage, &m_ReloadForResumeScan})
        connect(t, &QThreadLoad::OnRefreshing, this, &ImageWindowFrame::OnWidgetDisable);
    connect(&m_ReloadForBack, &QThreadLoad::OnLoading, this, [this] { OnReLoadingDrive(); });
    connect(&m_ReloadForCreateImage, &QThreadLoad::OnLoading, this, &ImageWindowFrame::OnLoadingDriveForCreateImage);
    connect(&m_ReloadForResumeScan, &QThreadLoad::OnLoading, this, &ImageWindowFrame::OnLoadingDriveForResumeScan);
    m_pDeepScanPanel = DeepScanPanel::CreateIfConfigured(App().bDeepScan, this);
}

ImageWindowFrame::~ImageWindowFrame()
{
    EndHold(true);
}

void ImageWindowFrame::HoldRefreshes()
{
    m_bImageListed = true;
    HoldNow();
}

void ImageWindowFrame::HoldNow()
{
    if (!m_bListWindow)
        bImageCreatedShown = 1;
    // Counted: the window handed over to may hold before this one lets go.
    if (!std::exchange(m_bHoldsRefreshes, true))
        ++App().bImageListShown;
}

void ImageWindowFrame::EndHold(bool runHeld)
{
    if (!std::exchange(m_bHoldsRefreshes, false))
        return;
    if (!m_bListWindow)
        bImageCreatedShown = 0;
    GlobalApp& app = App();
    if (app.bImageListShown)
        --app.bImageListShown;
    if (runHeld)
        InsertEjectInfo().RunHeldRefresh();
}

void ImageWindowFrame::showEvent(QShowEvent* event)
{
    Frameless<QMainWindow>::showEvent(event);
    if (!m_bImageListed || m_bLeaving)
        return;
    HoldRefreshes();
    // A load while the window was away dropped the image's records: they are made again.
    m_Pending.Answer([this] { ListImageAgainIfDropped(); });
}

void ImageWindowFrame::hideEvent(QHideEvent* event)
{
    Frameless<QMainWindow>::hideEvent(event);
    // Minimised, the window is still the user's.
    if (event->spontaneous())
        return;
    // After the hand-over: a scan or search started from here holds the list by then.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            EndHold(true);
    });
}

bool ImageWindowFrame::ListStands() const
{
    // Asked of the loads themselves: the shared loading flag stays set when
    // a window is left before its reload ends.
    return !QThreadLoad::AnyRunning() && !DeviceLoads().IsLoading() && DriveListIsFree();
}

bool ImageWindowFrame::HeldUntilListStands(std::function<void()> press)
{
    // Once leaving, nothing more is answered: the window goes.
    if (m_bLeaving)
        return true;
    if (m_Pending.IsEmpty() && ListStands()) {
        ListImageAgainIfDropped();
        return false;
    }
    // No more loads start meanwhile: with disks coming and going the list
    // would otherwise seldom stand.
    HoldNow();
    // A press still waiting when the user has left the window is not acted on.
    m_Pending.Answer([this, press = std::move(press)] {
        if (isVisible() && !m_bLeaving)
            press();
    });
    return true;
}

void ImageWindowFrame::LeaveByReload(QThreadLoad& reload, bool forGood)
{
    if (m_bLeaving)
        return;
    m_bLeaving = true;
    m_Pending.Drop();
    // The reload reads the disks anew: what was held is in it.
    EndHold(false);
    App().bRefreshPending = 0;
    // The window goes once the list is reloaded: what it shows answers no more
    // (Settings and help, outside the page, still do).
    m_pPage->setEnabled(false);
    for (QPushButton* b : {m_Chrome.back, m_Chrome.forward})
        if (b)
            b->setEnabled(false);
    if (!forGood)
        connect(&reload, &QThread::finished, this, [this] {
            m_bLeaving = false;
            m_pPage->setEnabled(true);
        }, Qt::SingleShotConnection);
    reload.start(QThread::InheritPriority);
}

void ImageWindowFrame::ConnectSteps(const std::function<void()>& next, const std::function<void()>& back)
{
    connect(m_Chrome.forward, &QPushButton::clicked, this, next);
    connect(m_Chrome.back, &QPushButton::clicked, this, back);
    if (m_pDeepScanPanel)
        connect(m_pDeepScanPanel->Switch(), &SlideSwitch::toggled, this, &ImageWindowFrame::OnSetSliderImage);
}

QGridLayout* ImageWindowFrame::ScanButtonRow(QPushButton* scan, QPushButton* search, int rightMargin)
{
    QGridLayout* row = BareGrid();
    row->setRowMinimumHeight(0, 45);
    if (m_pDeepScanPanel) {
        row->setColumnMinimumWidth(0, 10);
        row->addWidget(m_pDeepScanPanel, 0, 1, Qt::AlignRight);
        row->setColumnStretch(2, 1);
        row->addWidget(scan, 0, 3, Qt::AlignRight);
        row->addWidget(search, 0, 3, Qt::AlignRight);
        row->setColumnMinimumWidth(4, 10);
    } else {
        row->setColumnStretch(0, 1);
        row->addWidget(scan, 0, 1, Qt::AlignRight);
        row->addWidget(search, 0, 1, Qt::AlignRight);
        row->setColumnMinimumWidth(1, 118);
        row->setColumnMinimumWidth(2, rightMargin);
    }
    return row;
}

void ImageWindowFrame::FinishFrame(QLabel* page, QTreeWidget* tree)
{
    m_pPage = page;
    SetCentralFrame(this, m_Chrome.strip, page);
    m_Busy.Attach(tree, tr("Refreshing list..."));
    SetChromeNoFocus(m_Chrome);
    page->setFocusPolicy(Qt::NoFocus);
}

bool ImageWindowFrame::ReloadRunning() const
{
    return App().bDriveListLoading || OwnReloadRunning();
}

bool ImageWindowFrame::OwnReloadRunning() const
{
    return m_ReloadForBack.isRunning() || m_ReloadForCreateImage.isRunning() || m_ReloadForResumeScan.isRunning();
}

void ImageWindowFrame::OnWidgetDisable()
{
    if (!isVisible())
        return;
    m_bMarkedLoading = true;
    App().bDriveListLoading = 1;
    // Settings stays at hand; the menu's windows wait for the window to go,
    // which this reload is for.
    ShowChromeRefreshing(m_Chrome);
    m_Busy.Start(this);
}

bool ImageWindowFrame::LeaveBusyState()
{
    // The flag this window set ends with its reload, shown or not: other
    // windows take it for a load still running.
    if (std::exchange(m_bMarkedLoading, false))
        App().bDriveListLoading = 0;
    // The hidden drive list shows what this reload read.
    if (DriveListWindow* list = App().m_pDriveListWindow)
        list->RebuildLayout();
    if (!isVisible())
        return false;
    m_Busy.Stop();
    ShowChromeBusy(m_Chrome, false);
    if (m_Chrome.forward)
        m_Chrome.forward->setEnabled(false);
    return true;
}

void ImageWindowFrame::OpenHelp()
{
    OpenLink(HelpPageUrl(m_bListWindow ? QStringLiteral("Load_Image.htm") : QStringLiteral("Create_Image.htm")));
}

void ImageWindowFrame::OnLoadScanWindow()
{
    if (!m_bListWindow)
        ReturningTo(OpenLoadScanWindow(this), this);
    else
        LeaveByReload(m_ReloadForResumeScan, false);
}

void ImageWindowFrame::OnCreateImageWindow()
{
    if (!m_bListWindow)
        ReturningTo(OpenCreateImageWindow(this), this);
    else
        LeaveByReload(m_ReloadForCreateImage, false);
}

void ImageWindowFrame::OnLoadingDriveForCreateImage()
{
    if (LeaveBusyState())
        ReturningTo(OpenCreateImageWindow(this), this);
}

void ImageWindowFrame::OnLoadingDriveForResumeScan()
{
    if (LeaveBusyState())
        ReturningTo(OpenLoadScanWindow(this), this);
}

void ImageWindowFrame::OnLoadImageWindow()
{
    ReturningTo(OpenLoadImageWindow(this), this);
}

void ImageWindowFrame::OpenSearchLostVolume()
{
    GlobalApp& app = App();
    // The image this window made current, copied before anything else runs.
    Drive image{};
    {
        QMutexLocker lock(&DriveListLock());
        if (const Drive* current = app.m_pCurrentDrive)
            image = *current;
        image.pNext = nullptr;
    }
    SearchLostVolume* search = ReturningTo(ReplaceLostVolumeWindow(), this);
    app.bImageSource = 1;
    app.bImageVolumeSource = 1;
    ShowLostVolumeWindow(this, search);
    search->ShowImageVolumeList();
    if (image.dwKind != 0)
        search->SearchSource(image);
}

void ImageWindowFrame::OnThisPage()
{
    RestoreSharedGeometry(this);
    show();
}

void ImageWindowFrame::resizeEvent(QResizeEvent* event)
{
    Frameless<QMainWindow>::resizeEvent(event);
    SaveSharedGeometry(this, true);
}

void ImageWindowFrame::closeEvent(QCloseEvent* event)
{
    // The image volumes window goes only once its own reload has ended.
    if (App().bBusy || (!m_bListWindow && OwnReloadRunning())) {
        event->ignore();
        return;
    }
    if (ConfirmProgramClose(event, this, true))
        QCoreApplication::exit(0);
}

void ImageWindowFrame::OnSetSliderImage()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->ShowState();
}

void ImageWindowFrame::ResetDeepScanSwitch()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->Reset();
}

void ImageWindowFrame::HideDeepScanHint()
{
    if (m_pDeepScanPanel)
        m_pDeepScanPanel->hide();
}

void ImageWindowFrame::StartWithDeepScanOff()
{
    ResetDeepScanSwitch();
    OnSetSliderImage();
    HideDeepScanHint();
}
