// The lost-volume search: the pass over the source, the order of the sector
// tests, and how a found volume becomes a drive record.
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"

#include "common/DriveList.h"
#include "common/SectorRead.h"
#include "common/SizeString.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include <QMutexLocker>
#include <QSettings>

#include <algorithm>
#include <cstring>

namespace {
constexpr quint32 kSector = 512;
constexpr quint32 kChunkSectors = 2048;
// A test may look up to 9 sectors past the one it examines.
constexpr quint32 kReadSectors = kChunkSectors + 10;
constexpr quint64 kProgressEvery = 512;
} // namespace

QSearchVolumeThread::QSearchVolumeThread(QObject* parent)
    : QThread(parent)
{
    // A stop the user asked for before the window made its thread stays asked for.
}

QSearchVolumeThread::~QSearchVolumeThread()
{
    m_WaitCondition.wakeAll();
    wait();
}

void QSearchVolumeThread::StartThread(quint64 sectors, const Drive* source)
{
    QMutexLocker lock(&m_Mutex);
    GlobalApp& app = App();
    m_dwSectorsToSearch = sectors;
    {
        QMutexLocker listLock(&DriveListLock());
        const Drive* d = source ? source : app.m_pCurrentDrive;
        m_nDiskSectors = d ? d->llTotalBytes / kSector : 0;
        m_dwParentId = d ? d->dwId : 0;
        m_strDevicePath = d ? GetUtf16Field(d->DevicePath, 256, d->dwDevicePathBytes) : QString();
        // The device name ends at its first zero unit.
        const qsizetype nul = m_strDevicePath.indexOf(QChar(0));
        if (nul >= 0)
            m_strDevicePath.truncate(nul);
    }
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    m_bHideSmallDisk = settings.value(QStringLiteral("HideSmallDisk"), false).toBool();
    m_nSmallDiskThreshold = quint64(std::max<qint32>(0, app.dwSmallDiskThreshold));
    if (isRunning())
        m_WaitCondition.wakeAll();
    else
        start(QThread::LowPriority);
}

bool QSearchVolumeThread::Stopped() const
{
    return App().bStopFlag != 0;
}

void QSearchVolumeThread::run()
{
    QMutexLocker lock(&m_Mutex);
    GlobalApp& app = App();
    app.bBusy = 1;
    emit ShowSearchVolProgress();
    if (!Stopped())
        SearchVolumes(m_dwSectorsToSearch);
    m_dwHiddenCount = uint(m_HiddenVolumes.size());
    const uint count = uint(app.dwLostVolumeCount);
    if (Stopped())
        emit ShowSearchVolTreeAborted(count);
    else
        emit ShowSearchVolTreeCompleted(count);
    app.bBusy = 0;
    app.bStopFlag = 0;
    app.bImageVolumeSource = 0;
}

bool QSearchVolumeThread::ReadSectors(quint64 sector, quint32 count, unsigned char* buffer) const
{
    const qint64 want = qint64(count) * kSector;
    return m_fd >= 0 && ReadDiskForUnicode(m_fd, qint64(sector), buffer, quint32(want), kSector) == want;
}

void QSearchVolumeThread::SearchVolumes(quint64 sectors)
{
    GlobalApp& app = App();
    m_Handled.clear();
    m_HiddenVolumes.clear();
    m_dwHiddenCount = 0;
    app.dwLostVolumeCount = 0;
    m_dwVolumeNumber = 1;
    m_DirClusters.clear();
    m_pOwnDos = std::make_unique<CDosPartition>();
    m_pOwnNtfs = std::make_unique<NTFileSys>();
    m_pDos = m_pOwnDos.get();
    m_pNtfs = m_pOwnNtfs.get();
    m_fd = OpenDevice(m_strDevicePath);

    std::vector<unsigned char> chunk(size_t(kReadSectors) * kSector);
    quint64 examined = 0;
    // Stop is seen after every chunk, one whose read failed included: on a
    // failing disk the failed reads may be all there is.
    for (quint64 x = 0; x < sectors && !Stopped(); x += kChunkSectors) {
        const quint32 wanted = quint32(std::min<quint64>(kReadSectors, sectors - x));
        const qint64 got = m_fd >= 0 ? ReadDiskForUnicode(m_fd, qint64(x), chunk.data(), wanted * kSector, kSector)
                                     : -1;
        if (got <= 0)
            continue;
        // What the read did not give is zero, never the bytes of the previous chunk.
        std::memset(chunk.data() + got, 0, chunk.size() - size_t(got));
        const quint32 available = quint32(got / kSector);
        const quint32 count = std::min<quint32>(std::min<quint64>(kChunkSectors, sectors - x), available);
        for (quint32 k = 0; k < count && !Stopped(); ++k) {
            if (examined % kProgressEvery == 0) {
                const double percent = std::clamp(double(x) * 100.0 / double(sectors), 0.0, 4294967295.0);
                emit SectorRead(tr("Reading Sector ") + QString::number(x + k) + tr(" of ") + QString::number(sectors),
                                ulong(percent));
            }
            TestSector(chunk.data(), k, available, x + k);
            ++examined;
        }
    }
    if (!Stopped() && !m_DirClusters.empty())
        GroupDirectoryClusters();

    CloseDevice(m_fd > 0 ? m_fd : 0);
    m_fd = -1;
    m_DirClusters.clear();
    m_DirClusters.shrink_to_fit();
    m_pDos = nullptr;
    m_pNtfs = nullptr;
    m_pOwnDos.reset();
    m_pOwnNtfs.reset();
}

void QSearchVolumeThread::TestSector(const unsigned char* chunk, quint32 k, quint32 available, quint64 s)
{
    const unsigned char* b = chunk + size_t(k) * kSector;
    if (b[0] == 'B' && b[1] == 'D') {
        ProbeMdb(b, s);
        return;
    }
    if (b[0] == 'H' && (b[1] == '+' || b[1] == 'X')) {
        ProbeVolumeHeader(b, s);
        return;
    }
    CollectDirectoryCluster(b, s);
    // Sector s + 8 lies in the chunk only when the read gave it.
    if (std::memcmp(b, "FILE", 4) == 0 && k + 8 < available &&
        std::memcmp(chunk + size_t(k + 8) * kSector, "FILE", 4) == 0) {
        if ((b[4] == '*' || b[4] == '0') && k + 1 < available)
            ProbeMftRecord(b, s);
        return;
    }
    if (b[510] != 0x55 || b[511] != 0xAA)
        return;
    if (std::memcmp(b + 3, "NTFS", 4) == 0)
        ProbeNtfsBootSector(b, s);
    else if (std::memcmp(b + 3, "EXFAT", 5) == 0)
        ProbeExfatBootSector(b, s);
    else
        ProbeFatBootSector(b, s);
}

void QSearchVolumeThread::RecordVolume(const FoundVolume& v, quint64 foundAt, bool emitFound)
{
    GlobalApp& app = App();
    auto* d = new Drive();
    QString name = v.name;
    if (name.isEmpty()) {
        name = (v.advance ? tr("Advance Volume %1") : tr("Lost Volume %1")).arg(m_dwVolumeNumber);
        ++m_dwVolumeNumber;
    }
    d->dwNameBytes = SetUtf16Field(d->VolumeName, sizeof d->VolumeName, name);
    SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, m_strDevicePath.left(128));
    d->llStartSector = v.start;
    d->llSectorCount = v.size;
    GetSizeString(qint64(v.sizeTextSectors ? v.sizeTextSectors : v.size), reinterpret_cast<unsigned char*>(d->SizeText),
                  kSector);
    SetTextField(d->FileSystemName, sizeof d->FileSystemName, 6, v.tag);
    d->dwParentId = m_dwParentId;
    d->dwFoundBySearch = 1;
    d->dwSectorSize = kSector;
    d->bFileSystem = v.fileSystem;
    d->bPartitionType = v.subtype;
    SetHfsStart(d, v.hfsStart);
    d->wNtfsSectorsPerCluster = v.ntfsSectorsPerCluster;
    d->llNtfsMftSector = v.ntfsMft;
    d->llNtfsMftMirrorSector = v.ntfsMirror;
    d->fatGeometry.dwSectorsPerFat = v.sectorsPerFat;
    d->fatGeometry.dwReservedSectors = v.reserved;
    d->fatGeometry.wRootDirSectors = v.rootDirSectors;
    d->fatGeometry.bSectorsPerCluster = v.sectorsPerCluster;
    d->dwLostProbeValue = v.rootCluster;
    d->bRebuiltBootData = v.rebuilt;
    if (!v.dirClusters.empty()) {
        d->pLostData = new quint32[v.dirClusters.size()];
        std::copy(v.dirClusters.begin(), v.dirClusters.end(), d->pLostData);
        d->dwLostDataCount = quint32(v.dirClusters.size());
        d->llLostDataBytes = quint64(v.dirClusters.size()) * 4;
    }
    m_HiddenVolumes.erase(v.start << 4 | v.fileSystem);
    {
        // The record is whole before the list can show it.
        QMutexLocker lock(&DriveListLock());
        d->dwId = dwGlobalId++;
        AppendToDriveList(d);
    }
    ++app.dwLostVolumeCount;
    if (app.dwLostVolumeCount != 0)
        emit VolumeFoundCount(uint(app.dwLostVolumeCount));
    emit ShowSearchVolume(uint(app.dwLostVolumeCount));
    if (emitFound && m_dwSectorsToSearch)
        emit ShowVolumeFound(ulong(foundAt / m_dwSectorsToSearch), v.fileSystem);
}

bool QSearchVolumeThread::IsVolumeListed(quint8 subtype, quint64 start) const
{
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwFoundBySearch != 1 || d->llStartSector != start || d->bPartitionType != subtype)
            continue;
        QString device = GetUtf16Field(d->DevicePath, 256, d->dwDevicePathBytes);
        const qsizetype nul = device.indexOf(QChar(0));
        if (nul >= 0)
            device.truncate(nul);
        return device == m_strDevicePath.left(128);
    }
    return false;
}

bool QSearchVolumeThread::IsHiddenBySize(quint64 size) const
{
    return m_bHideSmallDisk && size <= m_nSmallDiskThreshold;
}

bool QSearchVolumeThread::HideBySize(quint64 size, quint8 fileSystem, quint64 start)
{
    if (!IsHiddenBySize(size))
        return false;
    m_HiddenVolumes.insert(start << 4 | fileSystem);
    return true;
}

bool QSearchVolumeThread::IsFatMark(const unsigned char* b)
{
    return (b[0] == 0xF8 || b[0] == 0xF0) && b[1] == 0xFF && b[2] == 0xFF;
}
