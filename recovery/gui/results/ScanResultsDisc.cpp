#include "common/Drive.h"
#include "common/DriveList.h"
#include "platform/RawDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/QCDDVDScanThread.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/gui/results/ScanResults.h"

#include <QMutexLocker>

#include <unistd.h>

// Each disc scan gets a scanner of its own, working from a copy of the
// selected drive's disc; the previous one is freed. The drive list has opened
// the disc for this scan, so the scanner reads through that descriptor.
void ScanResults::RunDiscScan()
{
    GlobalApp& app = App();
    // A disc scan reads every track whole: there is no deeper scan to offer.
    app.bQuickScan = 0;
    app.bDeepScan = 1;
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
    app.m_ScanClock.start();
    delete app.m_pCDFilesys;
    auto* scanner = new CDFilesys;
    scanner->SetResultStore(this);
    app.m_pCDFilesys = scanner;
    m_pCDDVDScanThread->StartThread();
}

bool ScanResults::TakeDiscVolume()
{
    GlobalApp& app = App();
    QString path;
    {
        QMutexLocker lock(&DriveListLock());
        OpticalDriveContext* context = app.m_pOpticalContext;
        OpticalDeviceRecord* disc = context ? RegisterDiscVolume(context, *app.m_pCurrentDrive) : nullptr;
        if (!disc)
            return false;
        context->pSelectedDrive = disc;
        path = QString::fromUtf8(disc->RawDevicePath);
    }
    if (app.hOpticalDevice > 0)
        ::close(app.hOpticalDevice);
    app.hOpticalDevice = 0;
    const int fd = OpenRawDevice(path);
    if (fd < 0)
        return false;
    app.hOpticalDevice = fd;
    app.bOpticalSource = 1;
    app.dwOpticalSectorSize = 2048;
    app.bImageSource = 0;
    return true;
}
