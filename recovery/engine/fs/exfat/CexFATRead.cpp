// Entry data readers and the FAT work file they follow chains through.
#include "recovery/engine/fs/exfat/CexFAT.h"

#include "common/ByteOrder.h"
#include "common/FileSystemCodes.h"
#include "common/SectorRead.h"
#include "platform/PrivateTemp.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/SizeField.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr quint32 kFatChunkSectors = 256;
constexpr quint8 kDeleted = 0x01;
constexpr quint8 kFollowFat = 0x02;   // the allocation is chained in the FAT
constexpr quint8 kFoundBySignature = 0x04;

bool WriteAll(int fd, const void* data, size_t bytes)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
    }
    return true;
}
} // namespace

// Reads stay inside the volume; a source byte position is the volume's start
// plus the offset, whatever the source's own sector size.
bool CexFAT::ReadVolumeBytes(quint64 offset, void* buffer, quint32 bytes, int fd)
{
    if (bytes == 0 || offset >= m_qwVolumeBytes || bytes > m_qwVolumeBytes - offset || offset % 512)
        return false;
    const quint64 absolute = m_qwStartSector * m_dwSourceSectorSize + offset;
    const int useFd = fd > 0 ? fd : m_fd > 0 ? m_fd : 0;
    return ReadDiskForUnicode(m_strSourcePath, qint64(absolute / 512), buffer, bytes, useFd, 512) > 0;
}

quint64 CexFAT::ClusterToSector(quint32 cluster) const
{
    return quint64(cluster - 2) * m_dwSectorsPerCluster + m_dwClusterHeapOffset;
}

bool CexFAT::EntryByteRuns(const tagNTDIR& e, bool deleted, ByteRuns* runs)
{
    m_strRunsShort.clear();
    if (m_dwSectorSize == 0)
        return false;
    const quint64 volume = m_qwStartSector * m_dwSourceSectorSize;
    const quint64 ss = m_dwSectorSize;
    if (e.llOrigin != 0) {
        // A leftover FAT folder's file whose cluster size nothing told.
        if (e.bSectorsPerCluster == 0 && e.llSize != 0)
            return false;
        AddRemnantRun(runs, volume, e, ss, volume + m_qwVolumeBytes);
        return true;
    }
    // The whole heap, also where a cut source ends before it: the saver tells
    // a file it holds nothing of from one it holds in part.
    const quint64 heapEnd = (quint64(m_dwClusterHeapOffset) + (LastCluster(true) - 1) * m_dwSectorsPerCluster) * ss;
    const quint64 end = volume + std::max(m_qwVolumeBytes, heapEnd);
    const quint64 size = e.llSize;
    if (size == 0)
        return true;
    const quint32 first = EntryFirstCluster(e);
    const bool carved = e.bFlags & kFoundBySignature;
    const bool guessed = carved || (e.bFlags & kDeleted) || deleted;
    // Without a boot sector or a geometry found in its place, sectors were
    // taken for clusters: the entry's clusters say nothing of where it lies.
    if (m_nFatMode == 3 && !CarvedFileLocation().Holds(e))
        return false;
    const bool run = guessed || m_nFatMode != 0 || !(e.bFlags & kFollowFat);
    // A run taken from a size field ends where another listed file's data
    // begins: past there it would be that file's bytes.
    const quint64 runBytes = run && !carved ? RunUpToNextListed(first, size, ClusterBytes(), kEntryExFat,
                                                                m_dwRootCluster, HeapEndCluster())
                                            : size;
    quint32 listBytes = 0;
    quint32* list = run ? GetClusterList(first, &listBytes, runBytes, true, true) : GetClusterChain(first, &listBytes, true);
    AddClusterRuns(runs, list, listBytes, ClusterBytes(), runBytes, end,
                   [&](quint32 c) { return volume + ClusterToSector(c) * ss; });
    NoteRunsShort(*runs, size);
    return true;
}

QString CexFAT::OneRunGuess(const tagNTDIR& e) const
{
    if (m_nFatMode == 0 || e.llOrigin != 0 || e.llSize == 0 || (e.bFlags & kFoundBySignature)
        || !(e.bFlags & kFollowFat))
        return QString();
    return tr("read as one run: the table that places its clusters is lost");
}

quint32 CexFAT::HeapEndCluster() const
{
    return quint32(std::min<quint64>(quint64(m_dwClusterCount) + 2, 0xFFFFFFFFu));
}

bool CexFAT::ReadSectors(quint64 sector, quint32 count, void* buffer, int fd)
{
    const quint64 bytes = quint64(count) * m_dwSectorSize;
    if (count == 0 || bytes > 0xFFFFFFFFu || sector > (~0ull) / m_dwSectorSize)
        return false;
    return ReadVolumeBytes(sector * m_dwSectorSize, buffer, quint32(bytes), fd);
}

bool CexFAT::ReadCluster(quint32 cluster, quint16 offset, void* buffer, quint32 count, int fd)
{
    if (cluster < 2 || cluster > quint64(m_dwClusterCount) + 1)
        return false;
    return ReadSectors(ClusterToSector(cluster) + offset, count, buffer, fd);
}

// The chain as the FAT copy links it. It ends at a value outside the heap
// (end-of-chain and bad-cluster marks included) or at the first repeated
// cluster; a bit per cluster keeps the loop test linear.
quint32* CexFAT::GetClusterChain(quint32 first, quint32* bytes, bool wholeVolume)
{
    *bytes = 0;
    const quint64 last = LastCluster(wholeVolume);
    if (first < 2 || first > last)
        return nullptr;
    if (m_nFatMode != 0 || m_nFatFile < 0)
        return CopyClusterList({first}, bytes);
    const auto next = [this](quint32 c, quint32* value) { return FatEntry(c, value); };
    return CopyClusterList(FollowChain(first, last + 1, next), bytes);
}

quint64 CexFAT::LastCluster(bool wholeVolume) const
{
    return quint64(wholeVolume ? std::max(m_dwVolumeClusters, m_dwClusterCount) : m_dwClusterCount) + 1;
}

bool CexFAT::FatEntry(quint32 cluster, quint32* value) const
{
    unsigned char entry[4];
    if (m_nFatMode != 0 || m_nFatFile < 0 || ::pread(m_nFatFile, entry, 4, off_t(quint64(cluster) * 4)) != 4)
        return false;
    *value = ReadLE32(entry);
    return true;
}

// Consecutive clusters from the first that cover the size, never past the
// heap's last cluster.
quint32* CexFAT::GetClusterList(quint32 first, quint32* bytes, quint64 size, bool contiguous, bool wholeVolume)
{
    *bytes = 0;
    if (!contiguous && m_nFatMode == 0)
        return GetClusterChain(first, bytes, wholeVolume);
    const quint64 last = LastCluster(wholeVolume);
    return CopyClusterList(ConsecutiveClusters(first, size, ClusterBytes(), last, false), bytes);
}

QString CexFAT::WorkFilePath(const char* name) const
{
    const QString dir = PrivateWorkDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + QLatin1String(name);
}

// A work file made new in the process's private folder, never through a link.
int CexFAT::OpenWorkFile(const char* name)
{
    const QString path = WorkFilePath(name);
    if (path.isEmpty())
        return -1;
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    return ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void CexFAT::CloseWorkFiles()
{
    const struct {
        int* fd;
        const char* name;
    } files[] = {{&m_nFatFile, "exFat"}, {&m_nClusterMapFile, "ClusterMap"}};
    for (const auto& f : files) {
        if (*f.fd < 0)
            continue;
        ::close(*f.fd);
        *f.fd = -1;
        ::unlink(QFile::encodeName(WorkFilePath(f.name)).constData());
    }
}

bool CexFAT::LoadFatWorkFile(quint8 mode)
{
    m_nFatMode = mode;
    if (m_nFatFile >= 0) {
        ::close(m_nFatFile);
        m_nFatFile = -1;
    }
    m_nFatFile = OpenWorkFile("exFat");
    if (m_nFatFile < 0)
        return false;
    emit ProcessInfo(tr("Loading FAT"));
    emit SetMaxProgressValue(m_dwFatLength);
    m_dwProgressPos = 1;
    emit SetProgressValue(m_dwProgressPos);
    emit StopProcess(0);
    emit PhaseMsgStart(2);
    std::vector<unsigned char> chunk(quint64(kFatChunkSectors) * m_dwSectorSize);
    for (quint32 i = 0; i < m_dwFatLength && !Request().Stopped(); i += kFatChunkSectors) {
        const quint32 n = std::min(kFatChunkSectors, m_dwFatLength - i);
        const size_t bytes = size_t(n) * m_dwSectorSize;
        // An unreadable stretch keeps its place as zeros: its chains end there.
        if (!ReadSectors(quint64(m_dwFatOffset) + i, n, chunk.data(), 0))
            std::memset(chunk.data(), 0, bytes);
        if (!WriteAll(m_nFatFile, chunk.data(), bytes))
            break;
        m_dwProgressPos += n;
        emit SetProgressValue(m_dwProgressPos);
    }
    emit StopProcess(1);
    emit PhaseMsgEnd();
    return true;
}
