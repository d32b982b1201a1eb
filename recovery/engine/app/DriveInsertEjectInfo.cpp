#include "recovery/engine/app/DriveInsertEjectInfo.h"

#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"

namespace {

// Volumes found by the lost-volume search live only in the current list: a
// reload would throw them away.
bool ListHoldsFoundVolumes()
{
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId != 0 && d->dwFoundBySearch == 1)
            return true;
    return false;
}

} // namespace

void DriveInsertEjectInfo::OnDeviceInsertEjectInfo(const QString& bsdName)
{
    Q_UNUSED(bsdName);
    GlobalApp& app = App();
    // Whatever holds the list back owes the refresh to whoever lets it go:
    // the drive list shown again, or the page that held it.
    const bool held = app.bImageListShown || app.bOpticalScanRunning || app.bScanWindowBusy || app.bBusy
                      || ListHoldsFoundVolumes();
    app.bRefreshPending = held ? 1 : 0;
    if (!held)
        emit OnDriveRefresh();
}

void DriveInsertEjectInfo::RunHeldRefresh()
{
    if (App().bRefreshPending.exchange(0))
        OnDeviceInsertEjectInfo(QString());
}

// Made before main() runs, so it belongs to the GUI thread.
static DriveInsertEjectInfo gInsertEjectInfo;

DriveInsertEjectInfo& InsertEjectInfo()
{
    return gInsertEjectInfo;
}

void OnDiskInserted(const QString& bsdName)
{
    if (!bsdName.contains(QLatin1String("null")))
        InsertEjectInfo().OnDeviceInsertEjectInfo(bsdName);
}

void OnDiskEjected(const QString& bsdName)
{
    OnDiskInserted(bsdName);
}
