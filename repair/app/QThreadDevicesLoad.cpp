#include "repair/app/QThreadDevicesLoad.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/GetDisk.h"
#include "common/RepairDeviceList.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"
#include "repair/app/ShellGlobals.h"
#include "common/DeviceLoadGate.h"

#include <QStringList>

namespace mendora {

QThreadDevicesLoad::QThreadDevicesLoad(Load load, DeviceLoadGate* gate, int settleMs, QObject* parent)
    : QThread(parent), m_load(load ? std::move(load) : Load(ReloadRepairDriveList)), m_gate(gate), m_settleMs(settleMs)
{
}

QThreadDevicesLoad::~QThreadDevicesLoad()
{
    wait();
}

void QThreadDevicesLoad::run()
{
    QMutexLocker lock(&m_mutex);
    msleep(m_settleMs);
    emit StartLoadingDevices();
    // Reports that came before the disks are read are answered by this load.
    m_gate->ReadingStarts();
    m_load();
    QStringList unreadable;
    {
        QMutexLocker list(&DriveListLock());
        unreadable = MediaWithoutSize();
    }
    emit OnLoadingDevices();
    // After the main window is made, so that the notices stand in front of it.
    if (!unreadable.isEmpty())
        emit MediaWithoutProperties(unreadable);
}

bool QThreadDevicesLoad::IsEjectable(const QString& diskInfo)
{
    const QString key = QStringLiteral("Ejectable:");
    for (const QString& line : diskInfo.split(QLatin1Char('\n'))) {
        if (line.contains(key))
            return QString(line).remove(key).trimmed() == QLatin1String("Yes");
    }
    return false;
}

bool QThreadDevicesLoad::IfRemovableMedia(const Drive& volume)
{
    const QString node = QStringLiteral("/dev/") + QString::fromLatin1(volume.BsdName, qstrnlen(volume.BsdName, sizeof volume.BsdName));
    // The tool's output is read straight from the process: no capture file.
    const ToolResult info = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), node});
    return IsEjectable(QString::fromUtf8(info.out));
}

void QThreadDevicesLoad::CheckForRemovalMedia()
{
    for (Drive* drive = pDriveListStart; drive; drive = drive->pNext) {
        if (drive->dwParentId != 0 && !drive->bFreeOrSystem)
            drive->bExternal = IfRemovableMedia(*drive) ? 1 : 0;
    }
}

void ReloadRepairDriveList()
{
    QMutexLocker lock(&DriveListLock());
    // Every lookup of this load, the removable check's too, is answered from
    // one reading of the devices, every disk report from one call of the tool.
    const MediaSnapshot media;
    const DiskToolAnswers reports;
    LoadRepairDeviceList(strSystemRoot);
    QThreadDevicesLoad::CheckForRemovalMedia();
}

} // namespace mendora
