#include "recovery/engine/app/DeviceLoad.h"

#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/GetVol.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"

void ReloadDriveList()
{
    QStringList sizeMissing;
    {
        QMutexLocker lock(&DriveListLock());
        // Every lookup of this load is answered from one reading of the devices,
        // every disk report from one call of the tool.
        const MediaSnapshot media;
        const DiskToolAnswers reports;
        GetDisk();
        sizeMissing = MediaWithoutSize();
        GetVol volumes;
        volumes.GetMainDriveVolumes();
        // Nothing is registered with the old context, so it can go at once; keeping
        // it would leak one per load.
        GlobalApp& app = App();
        delete app.m_pOpticalContext;
        app.m_pOpticalContext = new OpticalDriveContext();
        RegisterOpticalDriveNotifications(app.m_pOpticalContext);
    }
    if (!sizeMissing.isEmpty())
        emit LoadNotices().SizeMissing(sizeMissing);
}

DeviceLoadNotices& LoadNotices()
{
    static DeviceLoadNotices notices;
    return notices;
}
