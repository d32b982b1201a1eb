/*
 * Fills and empties the global drive list for the lost-volume tests, and holds both steps under
 * the list's lock.
 */
#include "LostVolumeTestSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QFileInfo>

#include <QMutexLocker>
#include <QSettings>

SmallDisksShown::SmallDisksShown()
{
    // The member m_hide is constructed before this body runs, so it exists before the setting
    // changes.
    ScopedSetting::Store().setValue(QStringLiteral("HideSmallDisk"), false);
}

void FreeDrivesAndLostData()
{
    QMutexLocker lock(&DriveListLock());
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        delete[] d->pLostData;
        // FreeDriveList runs next and must not meet a dangling pointer.
        d->pLostData = nullptr;
    }
    FreeDriveList();
}

Drive* AddImageDisk(const QString& image)
{
    auto* d = new Drive();
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, image);
    d->llTotalBytes = quint64(QFileInfo(image).size());
    d->dwSectorSize = 512;
    QMutexLocker lock(&DriveListLock());
    d->dwId = dwGlobalId++;
    AppendToDriveList(d);
    App().m_pCurrentDrive = d;
    return d;
}
