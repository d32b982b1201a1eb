#include "repair/engine/TreeWriteBack.h"

#include "common/DeviceNodeText.h"
#include "common/HfsJournalChecksum.h"
#include "platform/RawDevice.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RepairSectorIO.h"
#include "repair/engine/WrittenTreeCheck.h"

#include <QCryptographicHash>
#include <QDateTime>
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

// The fields of a volume header an outside write changes, by name.
struct HeaderField {
    const char* name;
    int offset;
    enum Kind { Number, Hex, Date, Text, Bytes } kind;
    int bytes;
};
constexpr HeaderField kHeaderFields[] = {
    {"signature", 0, HeaderField::Text, 2},
    {"attributes", 4, HeaderField::Hex, 4},
    {"last mounted by", 8, HeaderField::Text, 4},
    {"journal info block", 12, HeaderField::Number, 4},
    {"created", 16, HeaderField::Date, 4},
    {"modified", 20, HeaderField::Date, 4},
    {"backed up", 24, HeaderField::Date, 4},
    {"checked", 28, HeaderField::Date, 4},
    {"file count", 32, HeaderField::Number, 4},
    {"folder count", 36, HeaderField::Number, 4},
    {"block size", 40, HeaderField::Number, 4},
    {"total blocks", 44, HeaderField::Number, 4},
    {"free blocks", 48, HeaderField::Number, 4},
    {"next catalog ID", 64, HeaderField::Number, 4},
    {"write count", 68, HeaderField::Number, 4},
    {"allocation file", 112, HeaderField::Bytes, 80},
    {"extents file", 192, HeaderField::Bytes, 80},
    {"catalog file", 272, HeaderField::Bytes, 80},
};
constexpr qint64 kHfsEpochToUnix = 2082844800;

QString FieldText(const HeaderField& f, const QByteArray& header)
{
    const char* at = header.constData() + f.offset;
    const quint32 v = f.bytes == 4 || f.bytes == 2 ? (f.bytes == 4 ? qFromBigEndian<quint32>(at)
                                                                   : qFromBigEndian<quint16>(at))
                                                   : 0;
    switch (f.kind) {
    case HeaderField::Number: return QString::number(v);
    case HeaderField::Hex: return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0'));
    case HeaderField::Date:
        return QDateTime::fromSecsSinceEpoch(qint64(v) - kHfsEpochToUnix, Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    case HeaderField::Text: {
        QString text;
        for (int i = 0; i < f.bytes; ++i)
            text += at[i] >= 0x20 && at[i] < 0x7f ? QChar(at[i]) : QChar('?');
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    case HeaderField::Bytes: break;
    }
    return QString();
}

// What differs between the header seen now and the one the scan read, named
// field by field: "modified 2026-12-29 04:30:00 UTC now, 2026-12-29 04:20:00 UTC when scanned".
QString HeaderChanges(const QByteArray& seen, const QByteArray& scanned)
{
    QStringList changes;
    for (const HeaderField& f : kHeaderFields) {
        if (seen.mid(f.offset, f.bytes) == scanned.mid(f.offset, f.bytes))
            continue;
        changes << (f.kind == HeaderField::Bytes
                        ? QStringLiteral("the %1's place and size").arg(QLatin1String(f.name))
                        : QStringLiteral("%1 %2 now, %3 when scanned")
                              .arg(QLatin1String(f.name), FieldText(f, seen), FieldText(f, scanned)));
    }
    if (changes.isEmpty())
        return QStringLiteral("its header sector differs from the one scanned");
    return changes.join(QStringLiteral("; "));
}

QString SectorsText(const QString& device, quint64 start, quint64 count)
{
    return QStringLiteral("%1 (sectors %2 to %3)").arg(SystemNodeOf(device)).arg(start).arg(start + count - 1);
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
    if (IsReadOnlyMedium(m_Volume.devicePath)) {
        result.refusal = WriteBackRefusal::ReadOnly;
        return result;
    }
    if (!m_pWriter) {
        m_pDevice = std::make_unique<DeviceWriter>(m_Volume.devicePath);
        m_pWriter = m_pDevice.get();
    }
    result.refusal = CheckSource(&result.deviceChange);
    if (result.refusal == WriteBackRefusal::ForeignTree && result.deviceChange.isEmpty())
        result.deviceChange = QStringLiteral("What the scan recorded does not fit the volume on %1.")
                                  .arg(SystemNodeOf(m_Volume.deviceNode));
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
    if (result.refusal == WriteBackRefusal::None && !SetMark(result.backupFolder))
        result.refusal = WriteBackRefusal::BackupFailed;
    if (result.refusal != WriteBackRefusal::None)
        return result;
    const bool written = ClearJournal() && WriteTree(m_CatalogTree, m_Source.catalogExtents)
                      && (m_ExtentsTree.isEmpty() || WriteTree(m_ExtentsTree, m_Source.extentsExtents))
                      && WriteAllocation() && WriteHeaders();
    if (!written) {
        const bool restored = Restore(result.backupFolder);
        result.outcome = restored ? WriteBackOutcome::FailedRestored : WriteBackOutcome::FailedNotRestored;
        if (restored)
            ClearWriteBackMark(result.backupFolder);
        return result;
    }
    result.readBackFault = ReadBack();
    result.outcome = result.readBackFault.isEmpty() ? WriteBackOutcome::Written : WriteBackOutcome::NotReadBack;
    if (result.outcome == WriteBackOutcome::Written)
        ClearWriteBackMark(result.backupFolder);
    return result;
}

// A refusal because the trees are not of this volume as it is now says what
// was seen against what was scanned, in `seen`.
WriteBackRefusal TreeWriteBack::CheckSource(QString* seen)
{
    if (!ReadTreeSource(m_strWorkFolder, &m_Source))
        return WriteBackRefusal::NoTree;
    if (m_Source.devicePath != m_Volume.devicePath || m_Source.startSector != m_Volume.startSector
        || m_Source.sectorCount != m_Volume.sectorCount || m_Source.sectorSize != m_Volume.sectorSize
        || m_Volume.sectorCount == 0) {
        *seen = QStringLiteral("The rebuilt directory was made from the volume on %1, not from the one on %2.")
                    .arg(SectorsText(m_Source.devicePath, m_Source.startSector, m_Source.sectorCount),
                         SectorsText(m_Volume.devicePath, m_Volume.startSector, m_Volume.sectorCount));
        return WriteBackRefusal::ForeignTree;
    }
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
    // The header the pass used: the one both header places get.
    QFile used(m_strWorkFolder + QLatin1Char('/') + QLatin1String(kVolumeHeaderCopyFile));
    if (!used.open(QIODevice::ReadOnly) || used.size() != kHeaderBytes)
        return WriteBackRefusal::NoTree;
    m_Header = used.readAll();
    if (QCryptographicHash::hash(header, QCryptographicHash::Sha256).toHex() != m_Source.headerSha256) {
        *seen = QStringLiteral("The volume on %1 changed since it was scanned: %2.")
                    .arg(SystemNodeOf(m_Volume.deviceNode), HeaderChanges(header, m_Header));
        return WriteBackRefusal::ForeignTree;
    }
    if (QCryptographicHash::hash(m_Header, QCryptographicHash::Sha256).toHex() != m_Source.volumeHeaderSha256)
        return WriteBackRefusal::PartialTree;
    if (!IsVolumeHeader(m_Header) || qFromBigEndian<quint32>(m_Header.constData() + 40) != blockSize
        || quint64(qFromBigEndian<quint32>(m_Header.constData() + 44)) * blockSize > VolumeBytes())
        return WriteBackRefusal::ForeignTree;
    MakeNewHeader();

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

    const quint64 infoByte = JournalInfoByteOf(m_Header, VolumeByte(), VolumeBytes());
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

// Before the first write: a cut-short write-back must be found again.
bool TreeWriteBack::SetMark(const QString& folder)
{
    WriteBackMark mark;
    mark.folder = folder;
    mark.devicePath = m_Volume.devicePath;
    mark.deviceNode = SystemNodeOf(m_Volume.deviceNode);
    mark.volumeName = m_Volume.volumeName;
    mark.startSector = m_Source.startSector;
    mark.sectorCount = m_Source.sectorCount;
    mark.sectorSize = m_Source.sectorSize;
    mark.newHeaderSha256 = QCryptographicHash::hash(m_NewHeader, QCryptographicHash::Sha256);
    return SetWriteBackMark(mark);
}

// The header the pass used with the new trees' forks, the counts of the new
// catalog and a next ID above every catalog ID.
void TreeWriteBack::MakeNewHeader()
{
    m_NewHeader = m_Header;
    uchar* h = reinterpret_cast<uchar*>(m_NewHeader.data());
    auto setFork = [&](int at, const ExtentInfoList& extents) {
        quint32 blocks = 0;
        for (const ExtentInfo& e : extents)
            blocks += e.blockCount;
        qToBigEndian<quint64>(quint64(blocks) * m_Source.blockSize, h + at);
        qToBigEndian<quint32>(blocks, h + at + 12);
        for (int i = 0; i < 8; ++i) {
            const ExtentInfo e = size_t(i) < extents.size() ? extents[size_t(i)] : ExtentInfo();
            qToBigEndian<quint32>(e.startBlock, h + at + 16 + 8 * i);
            qToBigEndian<quint32>(e.blockCount, h + at + 20 + 8 * i);
        }
    };
    constexpr int kExtentsForkAt = 192;
    constexpr int kCatalogForkAt = 272;
    setFork(kCatalogForkAt, m_Source.catalogExtents);
    if (!m_ExtentsTree.isEmpty())
        setFork(kExtentsForkAt, m_Source.extentsExtents);
    qToBigEndian<quint32>(m_Source.fileCount, h + 32);
    qToBigEndian<quint32>(m_Source.folderCount, h + 36);
    qToBigEndian<quint32>(qMax(qFromBigEndian<quint32>(h + 64), m_Source.nextCatalogID), h + 64);
    if (!m_Source.allocationSha256.isEmpty())
        qToBigEndian<quint32>(m_Source.freeBlocks, h + 48);
}

// Both places, whatever they hold now: a lost primary or alternate comes back.
bool TreeWriteBack::WriteHeaders()
{
    for (quint64 at : {VolumeByte() + kHeaderOffset, VolumeByte() + VolumeBytes() - kHeaderOffset})
        if (!WriteChecked(at, m_NewHeader))
            return false;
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
    m_NewJournalHeader = jh;
    return WriteChecked(m_llJournalHeaderByte, jh) && m_pWriter->Flush();
}

// The volume as the medium now holds it, not as a cache remembers it.
QString TreeWriteBack::ReadBack()
{
    UncachedReader device(m_Volume.devicePath);
    if (!device.IsOpen())
        return QStringLiteral("the volume could not be opened to read it back");
    QByteArray got(kHeaderBytes, '\0');
    for (quint64 at : {VolumeByte() + kHeaderOffset, VolumeByte() + VolumeBytes() - kHeaderOffset})
        if (!device.Read(at, got.data(), kHeaderBytes) || got != m_NewHeader)
            return QStringLiteral("the volume header at byte %1 is not the one written").arg(at - VolumeByte());
    if (!m_NewJournalHeader.isEmpty()
        && (!device.Read(m_llJournalHeaderByte, got.data(), kHeaderBytes) || got != m_NewJournalHeader))
        return QStringLiteral("the journal is not empty");
    const struct {
        const QByteArray& tree;
        const ExtentInfoList& extents;
        bool catalog;
    } trees[] = {{m_CatalogTree, m_Source.catalogExtents, true}, {m_ExtentsTree, m_Source.extentsExtents, false}};
    for (const auto& t : trees) {
        if (t.tree.isEmpty())
            continue;
        const QString name = t.catalog ? QStringLiteral("catalog") : QStringLiteral("extents");
        QByteArray file(qsizetype(ExtentBytes(t.extents, m_Source.blockSize)), '\0');
        qsizetype at = 0;
        for (const ExtentInfo& e : t.extents) {
            const quint64 first = VolumeByte() + quint64(e.startBlock) * m_Source.blockSize;
            const quint64 bytes = quint64(e.blockCount) * m_Source.blockSize;
            for (quint64 done = 0; done < bytes; done += kChunkBytes) {
                const quint32 piece = quint32(qMin<quint64>(kChunkBytes, bytes - done));
                if (!device.Read(first + done, file.data() + at, piece))
                    return QStringLiteral("the %1 file could not be read back").arg(name);
                at += piece;
            }
        }
        if (file.left(t.tree.size()) != t.tree || file.mid(t.tree.size()).count('\0') != file.size() - t.tree.size())
            return QStringLiteral("the %1 file is not what was written").arg(name);
        const QString fault = WrittenTreeFault(file, t.catalog);
        if (!fault.isEmpty())
            return QStringLiteral("the %1 tree: %2").arg(name, fault);
    }
    return QString();
}

bool TreeWriteBack::Restore(const QString& folder)
{
    VolumeWriter* writer = m_pWriter;
    return RestoreVolumeBackup(
        folder, m_Volume.devicePath,
        [writer](quint64 byte, const char* data, quint32 bytes) { return writer->Write(byte, data, bytes); },
        [writer] { return writer->Flush(); });
}
