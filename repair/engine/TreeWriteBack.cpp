#include "repair/engine/TreeWriteBack.h"

#include "common/HfsJournalChecksum.h"
#include "platform/RawDevice.h"
#include "repair/engine/RepairSectorIO.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <unistd.h>

namespace {

constexpr quint32 kHeaderOffset = 1024;
constexpr quint32 kHeaderBytes = 512;
constexpr quint32 kChunkBytes = 1 << 20;
constexpr quint32 kJournalInFileSystem = 1;
constexpr quint32 kJournalMagic = 0x4a4e4c78;
constexpr quint32 kJournalEndian = 0x12345678;
constexpr int kJournalHeaderChecksummed = 44;

quint64 ExtentBytes(const ExtentInfoList& extents, quint32 blockSize)
{
    quint64 bytes = 0;
    for (const ExtentInfo& e : extents)
        bytes += quint64(e.blockCount) * blockSize;
    return bytes;
}

} // namespace

DeviceWriter::DeviceWriter(const QString& path) : m_fd(OpenDrive(path)) {}

DeviceWriter::~DeviceWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DeviceWriter::Read(quint64 byte, char* out, quint32 bytes)
{
    return ReadSectors(m_fd, byte, 1, out, bytes) == qint64(bytes);
}

bool DeviceWriter::Write(quint64 byte, const char* data, quint32 bytes)
{
    return WriteSectors(m_fd, byte, 1, data, bytes);
}

bool DeviceWriter::Flush()
{
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}

TreeWriteBack::TreeWriteBack(const VolumePlace& volume, const QString& workFolder, const QString& backupRoot)
    : m_Volume(volume), m_strWorkFolder(workFolder), m_strBackupRoot(backupRoot)
{
}

WriteBackResult TreeWriteBack::Run()
{
    WriteBackResult result;
    if (!m_pWriter) {
        m_pDevice = std::make_unique<DeviceWriter>(m_Volume.devicePath);
        m_pWriter = m_pDevice.get();
    }
    result.refusal = CheckSource();
    if (result.refusal != WriteBackRefusal::None)
        return result;
    PlanRanges();
    result.refusal = TakeAllocation();
    if (result.refusal != WriteBackRefusal::None)
        return result;
    result.refusal = MakeBackup(&result.backupFolder);
    if (result.refusal == WriteBackRefusal::None)
        result.refusal = Unmount();
    // An unmount may write to the volume: what is restored must be what is there.
    if (result.refusal == WriteBackRefusal::None && !StillAsBackedUp())
        result.refusal = WriteBackRefusal::VolumeChanged;
    if (result.refusal != WriteBackRefusal::None)
        return result;
    const bool written = WriteTree(m_CatalogTree, m_Source.catalogExtents)
                      && (m_ExtentsTree.isEmpty() || WriteTree(m_ExtentsTree, m_Source.extentsExtents))
                      && WriteAllocation() && WriteHeaders() && ClearJournal();
    if (written)
        result.outcome = WriteBackOutcome::Written;
    else
        result.outcome = Restore(result.backupFolder) ? WriteBackOutcome::FailedRestored
                                                      : WriteBackOutcome::FailedNotRestored;
    return result;
}

WriteBackRefusal TreeWriteBack::CheckSource()
{
    if (!ReadTreeSource(m_strWorkFolder, &m_Source))
        return WriteBackRefusal::NoTree;
    if (m_Source.devicePath != m_Volume.devicePath || m_Source.startSector != m_Volume.startSector
        || m_Source.sectorCount != m_Volume.sectorCount || m_Source.sectorSize != m_Volume.sectorSize
        || m_Volume.sectorCount == 0)
        return WriteBackRefusal::ForeignTree;
    const quint32 blockSize = m_Source.blockSize;
    if (!IsPowerOfTwoIn(blockSize, qMax(512u, m_Source.sectorSize), 1u << 30) || m_Source.catalogExtents.empty())
        return WriteBackRefusal::ForeignTree;
    const quint64 volumeBlocks = VolumeBytes() / blockSize;
    for (const ExtentInfoList* list : {&m_Source.catalogExtents, &m_Source.extentsExtents})
        for (const ExtentInfo& e : *list)
            if (e.startBlock == 0 || e.blockCount == 0 || quint64(e.startBlock) + e.blockCount > volumeBlocks)
                return WriteBackRefusal::ForeignTree;

    QByteArray header(kHeaderBytes, '\0');
    if (!m_pWriter->Read(VolumeByte() + kHeaderOffset, header.data(), kHeaderBytes))
        return WriteBackRefusal::CannotOpenVolume;
    if (QCryptographicHash::hash(header, QCryptographicHash::Sha256).toHex() != m_Source.headerSha256)
        return WriteBackRefusal::ForeignTree;

    WriteBackRefusal r = CheckTree(QLatin1String(kCatalogTreeFile), m_Source.catalogTreeSha256,
                                   m_Source.catalogExtents, &m_CatalogTree);
    if (r == WriteBackRefusal::None && !m_Source.extentsTreeSha256.isEmpty())
        r = m_Source.extentsExtents.empty()
                ? WriteBackRefusal::TreeTooBig
                : CheckTree(QLatin1String(kExtentTreeFile), m_Source.extentsTreeSha256, m_Source.extentsExtents,
                            &m_ExtentsTree);
    return r;
}

WriteBackRefusal TreeWriteBack::CheckTree(const QString& file, const QByteArray& sha256,
                                          const ExtentInfoList& extents, QByteArray* tree)
{
    QFile f(m_strWorkFolder + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly))
        return WriteBackRefusal::NoTree;
    if (quint64(f.size()) > ExtentBytes(extents, m_Source.blockSize))
        return WriteBackRefusal::TreeTooBig;
    *tree = f.readAll();
    if (QCryptographicHash::hash(*tree, QCryptographicHash::Sha256).toHex() != sha256)
        return WriteBackRefusal::PartialTree;
    // A whole tree: a header node first, then whole nodes of its size.
    constexpr int kNodeSizeAt = 14 + 18;
    if (tree->size() < int(kHeaderBytes) || quint8(tree->at(8)) != 1)
        return WriteBackRefusal::PartialTree;
    const quint32 nodeSize = qFromBigEndian<quint16>(tree->constData() + kNodeSizeAt);
    if (!IsPowerOfTwoIn(nodeSize, 512, 32768) || tree->size() % nodeSize != 0)
        return WriteBackRefusal::PartialTree;
    return WriteBackRefusal::None;
}

void TreeWriteBack::PlanRanges()
{
    const quint32 blockSize = m_Source.blockSize;
    auto addFile = [&](const QString& name, const ExtentInfoList& extents) {
        for (size_t i = 0; i < extents.size(); ++i)
            m_Ranges.append({QStringLiteral("%1-%2").arg(name).arg(i),
                             VolumeByte() + quint64(extents[i].startBlock) * blockSize,
                             quint64(extents[i].blockCount) * blockSize, {}});
    };
    addFile(QStringLiteral("catalog"), m_Source.catalogExtents);
    if (!m_ExtentsTree.isEmpty())
        addFile(QStringLiteral("extents"), m_Source.extentsExtents);
    m_Ranges += HeaderRanges(VolumeByte(), VolumeBytes());

    const quint64 infoByte = JournalInfoByte(Reader(), VolumeByte(), VolumeBytes());
    QByteArray info(kHeaderBytes, '\0');
    if (infoByte == 0 || !m_pWriter->Read(infoByte, info.data(), kHeaderBytes)
        || !(qFromBigEndian<quint32>(info.constData()) & kJournalInFileSystem))
        return;
    const quint64 offset = qFromBigEndian<quint64>(info.constData() + 36);
    if (offset == 0 || offset > VolumeBytes() - kHeaderBytes)
        return;
    m_llJournalHeaderByte = VolumeByte() + offset;
    m_Ranges.append({QStringLiteral("journal-header"), m_llJournalHeaderByte, kHeaderBytes, {}});
}

DeviceRead TreeWriteBack::Reader() const
{
    VolumeWriter* writer = m_pWriter;
    return [writer](quint64 byte, char* out, quint32 bytes) { return writer->Read(byte, out, bytes); };
}

WriteBackRefusal TreeWriteBack::MakeBackup(QString* folder)
{
    switch (MakeVolumeBackup(Reader(), m_Volume.devicePath, m_Volume.deviceNode, m_strBackupRoot, &m_Ranges, folder)) {
    case BackupError::None: return WriteBackRefusal::None;
    case BackupError::Place: return WriteBackRefusal::BackupPlace;
    case BackupError::NoRoom: return WriteBackRefusal::NoRoomForBackup;
    case BackupError::Failed: break;
    }
    return WriteBackRefusal::BackupFailed;
}

bool TreeWriteBack::StillAsBackedUp()
{
    QByteArray chunk;
    for (const BackupRange& r : m_Ranges) {
        QCryptographicHash now(QCryptographicHash::Sha256);
        for (quint64 done = 0; done < r.bytes; done += quint32(chunk.size())) {
            chunk.resize(int(qMin<quint64>(kChunkBytes, r.bytes - done)));
            if (!m_pWriter->Read(r.byte + done, chunk.data(), quint32(chunk.size())))
                return false;
            now.addData(chunk);
        }
        if (now.result() != r.sha256)
            return false;
    }
    return true;
}

WriteBackRefusal TreeWriteBack::Unmount()
{
    RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("unmount"), m_Volume.deviceNode});
    switch (MountStateOf(m_Volume.deviceNode)) {
    case MountState::NotMounted: return WriteBackRefusal::None;
    case MountState::Mounted: return WriteBackRefusal::StillMounted;
    case MountState::Unknown: break;
    }
    return WriteBackRefusal::MountStateUnknown;
}

// The tree from the file's first block on, zeros past its end.
bool TreeWriteBack::WriteTree(const QByteArray& tree, const ExtentInfoList& extents)
{
    const quint32 blockSize = m_Source.blockSize;
    qint64 at = 0;
    for (const ExtentInfo& e : extents) {
        for (quint32 b = 0; b < e.blockCount; ++b, at += blockSize) {
            QByteArray unit = at < tree.size() ? tree.mid(at, blockSize) : QByteArray();
            unit.append(QByteArray(int(blockSize) - unit.size(), '\0'));
            if (!WriteChecked(VolumeByte() + quint64(e.startBlock + b) * blockSize, unit))
                return false;
            if (m_UnitDone)
                m_UnitDone();
        }
        if (!m_pWriter->Flush())
            return false;
    }
    return true;
}

bool TreeWriteBack::WriteChecked(quint64 byte, const QByteArray& data)
{
    QByteArray back(data.size(), '\0');
    return m_pWriter->Write(byte, data.constData(), quint32(data.size()))
        && m_pWriter->Read(byte, back.data(), quint32(back.size())) && back == data;
}

WriteBackRefusal TreeWriteBack::TakeAllocation()
{
    if (m_Source.allocationSha256.isEmpty())
        return WriteBackRefusal::None;
    const quint64 volumeBlocks = VolumeBytes() / m_Source.blockSize;
    if (m_Source.allocationExtents.empty())
        return WriteBackRefusal::ForeignTree;
    for (const ExtentInfo& e : m_Source.allocationExtents)
        if (e.startBlock == 0 || e.blockCount == 0 || quint64(e.startBlock) + e.blockCount > volumeBlocks)
            return WriteBackRefusal::ForeignTree;
    QFile f(m_strWorkFolder + QLatin1Char('/') + QLatin1String(kAllocationFile));
    if (!f.open(QIODevice::ReadOnly))
        return WriteBackRefusal::NoTree;
    if (quint64(f.size()) > ExtentBytes(m_Source.allocationExtents, m_Source.blockSize))
        return WriteBackRefusal::TreeTooBig;
    m_Allocation = f.readAll();
    if (QCryptographicHash::hash(m_Allocation, QCryptographicHash::Sha256).toHex() != m_Source.allocationSha256)
        return WriteBackRefusal::PartialTree;
    for (size_t i = 0; i < m_Source.allocationExtents.size(); ++i)
        m_Ranges.append({QStringLiteral("allocation-%1").arg(i),
                         VolumeByte() + quint64(m_Source.allocationExtents[i].startBlock) * m_Source.blockSize,
                         quint64(m_Source.allocationExtents[i].blockCount) * m_Source.blockSize, {}});
    return WriteBackRefusal::None;
}

bool TreeWriteBack::WriteAllocation()
{
    return m_Allocation.isEmpty() || WriteTree(m_Allocation, m_Source.allocationExtents);
}

// Each header that is one gets the counts and a next ID above every catalog ID.
bool TreeWriteBack::WriteHeaders()
{
    for (quint64 at : {VolumeByte() + kHeaderOffset, VolumeByte() + VolumeBytes() - kHeaderOffset}) {
        QByteArray header(kHeaderBytes, '\0');
        if (!m_pWriter->Read(at, header.data(), kHeaderBytes))
            return false;
        if (!IsVolumeHeader(header))
            continue;
        uchar* h = reinterpret_cast<uchar*>(header.data());
        qToBigEndian<quint32>(m_Source.fileCount, h + 32);
        qToBigEndian<quint32>(m_Source.folderCount, h + 36);
        qToBigEndian<quint32>(qMax(qFromBigEndian<quint32>(h + 64), m_Source.nextCatalogID), h + 64);
        if (!m_Allocation.isEmpty())
            qToBigEndian<quint32>(m_Source.freeBlocks, h + 48);
        if (!WriteChecked(at, header))
            return false;
    }
    return m_pWriter->Flush();
}

// An empty journal (end = start) has no transaction to replay over the new trees.
bool TreeWriteBack::ClearJournal()
{
    if (m_llJournalHeaderByte == 0)
        return true;
    QByteArray jh(kHeaderBytes, '\0');
    if (!m_pWriter->Read(m_llJournalHeaderByte, jh.data(), kHeaderBytes))
        return false;
    uchar* p = reinterpret_cast<uchar*>(jh.data());
    const bool big = qFromBigEndian<quint32>(p) == kJournalMagic && qFromBigEndian<quint32>(p + 4) == kJournalEndian;
    const bool little =
        qFromLittleEndian<quint32>(p) == kJournalMagic && qFromLittleEndian<quint32>(p + 4) == kJournalEndian;
    if (!big && !little)
        return true;   // no journal header there: nothing can be replayed
    std::memcpy(p + 16, p + 8, 8);
    std::memset(p + 36, 0, 4);
    const quint32 sum = JournalChecksum(jh, kJournalHeaderChecksummed);
    if (big)
        qToBigEndian(sum, p + 36);
    else
        qToLittleEndian(sum, p + 36);
    return WriteChecked(m_llJournalHeaderByte, jh) && m_pWriter->Flush();
}

// Every range goes back, even after one fails.
bool TreeWriteBack::Restore(const QString& folder)
{
    bool all = true;
    for (const BackupRange& r : m_Ranges) {
        QFile f(folder + QLatin1Char('/') + r.name);
        bool ok = f.open(QIODevice::ReadOnly) && quint64(f.size()) == r.bytes;
        for (quint64 done = 0; ok && done < r.bytes; done += kChunkBytes) {
            const QByteArray chunk = f.read(kChunkBytes);
            ok = quint64(chunk.size()) == qMin<quint64>(kChunkBytes, r.bytes - done) && WriteChecked(r.byte + done, chunk);
        }
        all = ok && all;
    }
    return m_pWriter->Flush() && all;
}
