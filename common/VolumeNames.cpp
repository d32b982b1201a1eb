#include "common/VolumeNames.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/GetVol.h"
#include "common/LinkedList.h"
#include "common/PartitionProbes.h"
#include "common/SystemProbes.h"
#include "platform/VolumeLabels.h"

#include <cstring>

VolumeNameEntry* pVolumeNameStart = nullptr;
VolumeNameEntry* pVolumeNameEnd = nullptr;

namespace {

constexpr int kMinVolumeBsdName = 6;

// Volumes the system tools or the APFS listing described are named already.
bool IsNamedByPartitionMap(const Drive& d)
{
    return d.dwParentId != 0 && d.bSipProtected == 0 && d.bApfs == 0 && d.bFreeOrSystem == 0;
}

// A volume without a map that fills its disk: the disk's own device is its node.
QString WholeDiskVolumeIdentifier(const Drive& d)
{
    const QString path = DevicePathOf(d);
    return path.startsWith(QLatin1String("/dev/rdisk")) ? path.mid(6) : QString();
}

const VolumeNameEntry* FindVolumeName(const QByteArray& bsdName)
{
    for (const VolumeNameEntry* e = pVolumeNameStart; e; e = e->pNext)
        if (GetTextField(e->BsdName, sizeof e->BsdName) == bsdName)
            return e;
    return nullptr;
}

} // namespace

int GetVolumeNameList()
{
    FreeList(pVolumeNameStart, pVolumeNameEnd, &VolumeNameEntry::pNext);
    for (const MediumLabel& m : ListMediumLabels()) {
        if (m.bsdName.size() < kMinVolumeBsdName)
            continue;
        auto* e = new VolumeNameEntry();
        SetTextField(e->BsdName, sizeof e->BsdName, 23, m.bsdName.toLatin1());
        e->dwNameBytes = SetUtf16Field(e->VolumeName, sizeof e->VolumeName, m.volumeName);
        AppendToList(pVolumeNameStart, pVolumeNameEnd, e, &VolumeNameEntry::pNext);
    }
    return 0;
}

bool VolumeByteRange(const Drive& d, qint64* offset, qint64* size)
{
    const qint64 unit = d.dwSectorSize ? d.dwSectorSize : 512;
    return !__builtin_mul_overflow(qint64(d.llStartSector), unit, offset)
        && !__builtin_mul_overflow(qint64(d.llSectorCount), unit, size);
}

QString FileSystemLabel(const Drive& d)
{
    qint64 offset = 0, size = 0;
    if (!VolumeByteRange(d, &offset, &size))
        return QString();
    return VolumeLabelAt(DevicePathOf(d), offset, size);
}

void UpdateVolumeNames()
{
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        if (!IsNamedByPartitionMap(*d) || d->llStartSector == 0 || d->bScheme == 0)
            continue;
        const VolumeNameEntry* e = FindVolumeName(GetTextField(d->BsdName, sizeof d->BsdName));
        if (e && e->dwNameBytes != 0) {
            std::memcpy(d->DisplayName, e->VolumeName, sizeof d->DisplayName);   // zero-padded: no old name shows through
            d->dwNameBytes = e->dwNameBytes;
            continue;
        }
        // A volume the system lists no name for (the kernel reads no Apple map on
        // a loop device) is named by its own file system, not by its map entry.
        const QString label = FileSystemLabel(*d);
        if (label.isEmpty())
            continue;
        std::memset(d->DisplayName, 0, sizeof d->DisplayName);
        d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, label);
    }
}

void GetVol::CompleteVolume(Drive* d)
{
    QString id;
    if (d->bScheme == 1)
        id = GetAPMVolumeIdentifier(static_cast<qint64>(d->llStartSector), DevicePathOf(*d), d->bSpecialMedia);
    else if (d->bScheme == 2)
        id = GetGPTIdentifier(static_cast<long long>(d->llStartSector), DevicePathOf(*d));
    else if (d->llStartSector == 0)
        id = WholeDiskVolumeIdentifier(*d);
    d->bMounted = 1;
    std::memset(d->BsdName, 0, sizeof d->BsdName);
    if (id.isEmpty())
        return;
    SetTextField(d->BsdName, sizeof d->BsdName, 23, id.toLatin1());
    SetMountPoint(d, ProbeMountPoint(id));
    d->bHidden = IsAppleBootPartition(id) ? 1 : 0;
    if (!IsVolumeMounted(id))
        d->bMounted = 0;
    FillFileSystemName(d, id);
}

void GetVol::GetExactVolumeName()
{
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (IsNamedByPartitionMap(*d))
            CompleteVolume(d);
    ResolveMBRVolumeIdentifiers();
}
