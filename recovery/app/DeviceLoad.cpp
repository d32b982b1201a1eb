#include "recovery/app/DeviceLoad.h"

#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/app/OpticalDriveContext.h"
#include "recovery/fs/optical/OpticalDriveInfo.h"

void ReloadDriveList()
{
    QMutexLocker lock(&DriveListLock());
    GetDisk();
    GetVol volumes;
    volumes.GetMainDriveVolumes();
    // Nothing is registered with the old context, so it can go at once; keeping
    // it would leak one per load.
    GlobalApp& app = App();
    delete app.m_pOpticalContext;
    app.m_pOpticalContext = new OpticalDriveContext();
    RegisterOpticalDriveNotifications(app.m_pOpticalContext);
}
