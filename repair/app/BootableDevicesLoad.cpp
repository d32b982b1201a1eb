#include "repair/app/BootableDevicesLoad.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "repair/app/BootableQueries.h"
#include "repair/app/QThreadDevicesLoad.h"

#include <QMutexLocker>

namespace mendora {

BootableDevicesLoad::BootableDevicesLoad(QObject* parent) : QThread(parent), m_load(RepairVolumes)
{
}

BootableDevicesLoad::~BootableDevicesLoad()
{
    wait();
}

void BootableDevicesLoad::SetLoad(Load load)
{
    QMutexLocker lock(&m_ResultLock);
    m_load = std::move(load);
}

QList<BootableVolume> BootableDevicesLoad::RepairVolumes()
{
    ReloadRepairDriveList();
    QMutexLocker list(&DriveListLock());
    return ListedVolumes(pDriveListStart);
}

QList<BootableVolume> BootableDevicesLoad::Volumes() const
{
    QMutexLocker lock(&m_ResultLock);
    return m_Volumes;
}

QString BootableDevicesLoad::Release() const
{
    QMutexLocker lock(&m_ResultLock);
    return m_Release;
}

QList<BootableVolume> BootableDevicesLoad::ListedVolumes(const Drive* head)
{
    QList<BootableVolume> volumes;
    for (const Drive* d = head; d; d = d->pNext) {
        if (d->dwParentId == 0 || d->bExternal != 1 || d->bFreeOrSystem != 0)
            continue;
        const QString name = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
        if (name == QLatin1String("Recovery HD"))
            continue;
        BootableVolume v;
        v.text = name + QStringLiteral(", ") + QString::fromLatin1(GetTextField(d->SizeText, sizeof d->SizeText));
        v.bsdName = QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName));
        v.size = qint64(d->llSectorCount) * 512;
        volumes << v;
    }
    return volumes;
}

void BootableDevicesLoad::run()
{
    QMutexLocker lock(&mutex);
    Load load;
    {
        QMutexLocker result(&m_ResultLock);
        load = m_load;
    }
    QList<BootableVolume> volumes = load();
    for (BootableVolume& v : volumes)
        v.mountPoint = GetExactVolumeName(v.bsdName);
    const QString release = GetBootOSVersion();
    {
        QMutexLocker result(&m_ResultLock);
        m_Volumes = volumes;
        m_Release = release;
    }
    emit OnLoadingDevices();
}

} // namespace mendora
