#include "recovery/fs/optical/UDFileSys.h"

#include "common/ByteOrder.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/optical/CDFilesys.h"
#include "recovery/fs/optical/IsoVolume.h"
#include "recovery/results/tagNTDIR.h"


#include <cstring>

namespace {

constexpr quint32 kSector = 2048;
constexpr quint16 kAnchorTag = 2;
constexpr quint16 kPartitionTag = 5;
constexpr quint16 kLogicalVolumeTag = 6;
constexpr quint16 kFileSetTag = 256;
constexpr quint16 kFileIdTag = 257;
constexpr quint16 kAllocationExtentTag = 258;
constexpr quint16 kFileEntryTag = 261;
constexpr quint16 kExtendedFileEntryTag = 266;
constexpr quint32 kInvalidSector = 0xFFFFFFFFu;
// Bounds on what the disc's own numbers may ask for.
constexpr quint32 kMaxSequenceSectors = 256;
constexpr quint64 kMaxDirectoryBytes = 16u << 20;
constexpr quint64 kMaxVatBytes = 16u << 20;
constexpr int kMaxDirectoryDepth = 128;
constexpr int kMaxAllocationHops = 64;

bool IsEntryTag(quint16 tag)
{
    return tag == kFileEntryTag || tag == kExtendedFileEntryTag;
}

// The modification timestamp as local date and time words; zeros when unusable.
void TimestampWords(const quint8* ts, quint32* date, quint32* time)
{
    *date = 0;
    *time = 0;
    const qint16 year = qint16(ReadLE16(ts + 2));
    const QDate day(year, ts[4], ts[5]);
    const QTime clock(ts[6], ts[7], ts[8]);
    if (year < 1 || !day.isValid() || !clock.isValid())
        return;
    int offset = ReadLE16(ts) & 0x0FFF;
    if (offset & 0x800)
        offset -= 0x1000;
    if (offset == -2047)   // not specified
        offset = 0;
    LocalDateWords(QDateTime(day, clock, Qt::UTC).addSecs(-qint64(offset) * 60), date, time);
}

} // namespace

QString UDFileSys::DecodeName(const quint8* bytes, quint32 length)
{
    if (length < 2)
        return QString();
    if (bytes[0] == 16)
        return Ucs2Text(bytes + 1, length - 1);
    // One byte a character: each is the Unicode character of that number.
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes + 1), int(length - 1));
}

void UDFileSys::ReadUdfVolume()
{
    const DiscSessionRecord& session = m_scanner.CurrentSession();
    m_dwSessionStart = session.dwStart;
    m_dwSessionEnd = session.dwEnd;
    quint32 mainStart = 0, mainLength = 0, reserveStart = 0, reserveLength = 0;
    if (!FindAnchor(&mainStart, &mainLength, &reserveStart, &reserveLength))
        return;
    if (!ReadSequence(mainStart, mainLength) && !ReadSequence(reserveStart, reserveLength))
        return;
    if (!SetupPartitionMapping() || App().bStopFlag)
        return;

    // The file set descriptor, or the first one in the 100 sectors after.
    std::vector<quint8> fsd;
    quint32 fsdSector = MapBlock(m_dwFsdBlock, m_wFsdPartition);
    bool found = fsdSector != kInvalidSector && ReadTag(fsdSector, kFileSetTag, &fsd);
    for (quint32 i = 1; !found && fsdSector != kInvalidSector && i <= 100 && !App().bStopFlag; ++i)
        found = ReadTag(fsdSector + i, kFileSetTag, &fsd);
    if (!found)
        return;
    const quint32 rootSector = MapBlock(ReadLE32(fsd.data() + 404), ReadLE16(fsd.data() + 408));
    FileEntry root;
    if (rootSector == kInvalidSector || !ReadFileEntry(rootSector, ReadLE16(fsd.data() + 408), &root))
        return;

    const quint32 volume = m_scanner.AddVolumeFolder(
        m_dwSequenceStart, 3, m_strVolumeName.isEmpty() ? QStringLiteral("UDF Volume") : m_strVolumeName);
    std::vector<quint8> data;
    m_visited = {rootSector};
    if (ReadEntryData(root, kMaxDirectoryBytes, &data))
        WalkUdfDirectory(data, volume, 0);
}

// The anchor is where the probe saw it, else 256 sectors into the session,
// else found from the session's end backwards: S, S-1, S-3, S-6, ...
bool UDFileSys::FindAnchor(quint32* mainStart, quint32* mainLength, quint32* reserveStart, quint32* reserveLength)
{
    const DiscSessionRecord& session = m_scanner.CurrentSession();
    std::vector<quint8> anchor;
    const quint32 first = session.dwAnchor ? session.dwAnchor : session.dwStart + 256;
    bool found = ReadTag(first, kAnchorTag, &anchor) && ReadLE32(anchor.data() + 12) == first;
    quint64 step = 0;
    for (quint32 tries = 0; !found && tries < 260 && step <= m_dwSessionEnd && !App().bStopFlag; ++tries) {
        step += tries;
        if (m_dwSessionEnd < step)
            break;
        const quint32 sector = quint32(m_dwSessionEnd - step);
        found = sector > m_dwSessionStart && ReadTag(sector, kAnchorTag, &anchor)
                && ReadLE32(anchor.data() + 12) == sector;
    }
    if (!found)
        return false;
    *mainLength = ReadLE32(anchor.data() + 16);
    *mainStart = ReadLE32(anchor.data() + 20);
    *reserveLength = ReadLE32(anchor.data() + 24);
    *reserveStart = ReadLE32(anchor.data() + 28);
    return true;
}

bool UDFileSys::ReadSequence(quint32 start, quint32 length)
{
    if (start == 0)
        return false;
    m_bPartitionFound = m_bVolumeFound = false;
    const quint32 sectors = qMin(length / kSector, kMaxSequenceSectors);
    std::vector<quint8> d;
    for (quint32 i = 0; i < sectors && !App().bStopFlag; ++i) {
        const quint32 sector = start + i;
        if (!m_scanner.ReadSectors(sector, 1, d) || ReadLE32(d.data() + 12) != sector)
            continue;
        const quint16 tag = ReadLE16(d.data());
        if (tag == kPartitionTag && !m_bPartitionFound) {
            m_dwPartitionStart = ReadLE32(d.data() + 188);
            m_bPartitionFound = true;
        } else if (tag == kLogicalVolumeTag && !m_bVolumeFound) {
            ReadLogicalVolume(d.data());
            m_bVolumeFound = true;
        }
        if (m_bPartitionFound && m_bVolumeFound) {
            m_dwSequenceStart = start;
            return true;
        }
    }
    return false;
}

void UDFileSys::ReadLogicalVolume(const quint8* lvd)
{
    m_dwFsdBlock = ReadLE32(lvd + 252);
    m_wFsdPartition = ReadLE16(lvd + 256);
    m_bRevisionMinor = lvd[240];
    m_strVolumeName = DecodeName(lvd + 84, qMin<quint32>(lvd[84 + 127], 127));
    m_mapKinds.clear();
    const quint32 tableLength = qMin<quint32>(ReadLE32(lvd + 264), kSector - 440);
    const quint32 count = ReadLE32(lvd + 268);
    quint32 p = 440;
    for (quint32 i = 0; i < count && p + 2 <= 440 + tableLength; ++i) {
        const quint8* map = lvd + p;
        const quint32 length = map[1];
        if (length < 2 || p + length > 440 + tableLength)
            break;
        Mapping kind = kPhysical;
        // Sparable partitions are read as written: spared packets are not followed.
        if (map[0] == 2 && length > 30) {
            if (std::memcmp(map + 5, "*UDF Virtual Partition", 22) == 0) {
                kind = kVirtual;
                m_bVirtual = true;
            } else if (std::memcmp(map + 5, "*UDF Metadata Partition", 23) == 0 && length >= 44) {
                kind = kMetadata;
                m_bMetadata = true;
                m_dwMetadataFile = ReadLE32(map + 40);
            }
        }
        m_mapKinds.push_back(kind);
        p += length;
    }
}

bool UDFileSys::SetupPartitionMapping()
{
    if (m_bVirtual) {
        std::vector<quint8> entry;
        quint32 sector = 0;
        FileEntry vat;
        std::vector<quint8> data;
        if (FindVatEntry(&entry, &sector) && ReadFileEntry(sector, 0, &vat) && ReadEntryData(vat, kMaxVatBytes, &data)) {
            const quint64 size = data.size();
            quint64 from = 0, to = 0;
            if (size >= 4 && ReadLE16(data.data()) >= 152 && ReadLE16(data.data()) - ReadLE16(data.data() + 2) == 152) {
                from = ReadLE16(data.data());
                to = size;
            } else if (vat.fileType == 0 && size >= 36
                       && std::memcmp(data.data() + size - 36 + 1, "*UDF Virtual Alloc Tbl", 22) == 0) {
                to = size - 36;
            }
            for (quint64 p = from; p + 4 <= to; p += 4)
                m_vat.push_back(ReadLE32(data.data() + p));
        }
        if (m_vat.empty())
            m_bVirtual = false;   // the VAT is missing: blocks are read as written
        for (Mapping& kind : m_mapKinds)
            if (kind == kVirtual && !m_bVirtual)
                kind = kPhysical;
    }
    if (m_bMetadata) {
        FileEntry metadata;
        if (m_bRevisionMinor >= 0x50 && ReadFileEntry(m_dwPartitionStart + m_dwMetadataFile, 0, &metadata)
            && metadata.fileType == 250) {
            for (const Extent& e : metadata.extents)
                m_metadataExtents.push_back(e);
        }
        if (m_metadataExtents.empty())
            return false;
    }
    return true;
}

bool UDFileSys::FindVatEntry(std::vector<quint8>* entry, quint32* sector)
{
    if (m_dwSessionEnd == 0)
        return false;
    for (quint32 i = 0; i < 56 && !App().bStopFlag; ++i) {
        if (m_dwSessionEnd <= i + 1 || m_dwSessionEnd - 1 - i <= m_dwSessionStart)
            break;
        const quint32 s = m_dwSessionEnd - 1 - i;
        if (!m_scanner.ReadSectors(s, 1, *entry))
            continue;
        const quint8 type = (*entry)[27];
        if (IsEntryTag(ReadLE16(entry->data())) && (type == 248 || type == 0)) {
            *sector = s;
            return true;
        }
    }
    return false;
}

// An absolute sector for a block of the partition the reference names.
quint32 UDFileSys::MapBlock(quint32 block, quint16 partition) const
{
    const Mapping kind = partition < m_mapKinds.size() ? m_mapKinds[partition] : kPhysical;
    if (kind == kVirtual)
        return block < m_vat.size() && m_vat[block] != kInvalidSector ? m_dwPartitionStart + m_vat[block]
                                                                        : kInvalidSector;
    if (kind == kMetadata)
        return MapMetadataBlock(block);
    return m_dwPartitionStart + block;
}

quint32 UDFileSys::MapMetadataBlock(quint32 block) const
{
    quint64 first = 0;
    for (const Extent& e : m_metadataExtents) {
        const quint64 blocks = (quint64(e.length) + kSector - 1) / kSector;
        if (block < first + blocks)
            return quint32(e.sector + (block - first));
        first += blocks;
    }
    return kInvalidSector;
}

bool UDFileSys::ReadTag(quint32 sector, quint16 tag, std::vector<quint8>* buffer)
{
    return m_scanner.ReadSectors(sector, 1, *buffer) && ReadLE16(buffer->data()) == tag;
}

bool UDFileSys::ReadFileEntry(quint32 sector, quint16 partition, FileEntry* entry)
{
    std::vector<quint8> b;
    if (!m_scanner.ReadSectors(sector, 1, b) || !IsEntryTag(ReadLE16(b.data())))
        return false;
    const bool extended = ReadLE16(b.data()) == kExtendedFileEntryTag;
    const quint32 header = extended ? 216 : 176;
    const quint32 eaLength = ReadLE32(b.data() + (extended ? 208 : 168));
    const quint32 adLength = ReadLE32(b.data() + (extended ? 212 : 172));
    if (quint64(header) + eaLength + adLength > kSector)
        return false;
    entry->valid = true;
    entry->fileType = b[27];
    entry->allocationType = ReadLE16(b.data() + 34) & 3;
    entry->infoLength = ReadLE64(b.data() + 56);
    TimestampWords(b.data() + (extended ? 92 : 84), &entry->dateWord, &entry->timeWord);
    const quint8* ads = b.data() + header + eaLength;
    if (entry->allocationType == 3) {
        entry->embedded.assign(ads, ads + adLength);
        return true;
    }
    if (entry->allocationType > 2)
        return true;
    const quint32 size = entry->allocationType == 0 ? 8 : entry->allocationType == 1 ? 16 : 20;
    const quint32 at = entry->allocationType == 2 ? 12 : 4;
    std::vector<quint8> area(ads, ads + adLength);
    std::vector<quint8> next;
    for (int hops = 0; hops < kMaxAllocationHops;) {
        bool more = false;
        for (quint32 p = 0; p + size <= area.size(); p += size) {
            const quint8* ad = area.data() + p;
            const quint32 length = ReadLE32(ad) & 0x3FFFFFFF;
            const quint32 type = ReadLE32(ad) >> 30;
            if (length == 0)
                break;
            const quint16 ref = entry->allocationType == 0 ? partition : ReadLE16(ad + at + 4);
            const quint32 start = MapBlock(ReadLE32(ad + at), ref);
            if (type == 3) {
                // The descriptors go on in an allocation extent descriptor.
                if (start != kInvalidSector && ReadTag(start, kAllocationExtentTag, &next)) {
                    const quint32 moreLength = qMin<quint32>(ReadLE32(next.data() + 20), kSector - 24);
                    area.assign(next.begin() + 24, next.begin() + 24 + moreLength);
                    more = true;
                }
                break;
            }
            if (type == 0 && start != kInvalidSector)
                entry->extents.push_back({length, start});
        }
        if (!more)
            break;
        ++hops;
    }
    return true;
}

bool UDFileSys::ReadEntryData(const FileEntry& entry, quint64 limit, std::vector<quint8>* data)
{
    if (entry.allocationType == 3) {
        *data = entry.embedded;
        return true;
    }
    data->clear();
    const quint64 wanted = qMin(entry.infoLength, limit);
    std::vector<quint8> part;
    for (const Extent& e : entry.extents) {
        if (data->size() >= wanted || App().bStopFlag)
            break;
        const quint64 bytes = qMin<quint64>(e.length, wanted - data->size());
        if (!m_scanner.ReadSectors(e.sector, quint32((bytes + kSector - 1) / kSector), part))
            return false;
        data->insert(data->end(), part.begin(), part.begin() + qint64(bytes));
    }
    return true;
}

void UDFileSys::WalkUdfDirectory(const std::vector<quint8>& data, quint32 parentId, int depth)
{
    const quint64 size = data.size();
    for (quint64 pos = 0; pos + 38 <= size && !App().bStopFlag;) {
        const quint8* fid = data.data() + pos;
        if (ReadLE16(fid) != kFileIdTag)
            break;
        const quint32 nameLength = fid[19];
        const quint32 useLength = ReadLE16(fid + 36);
        if (pos + 38 + useLength + nameLength > size)
            break;
        const quint8 characteristics = fid[18];
        // The parent entry and deleted names are not listed.
        if (nameLength != 0 && !(characteristics & 0x0C))
            AddEntry(fid, 38 + useLength, parentId, depth);
        pos += (38 + useLength + nameLength + 3) & ~quint64(3);
    }
}

void UDFileSys::AddEntry(const quint8* fid, quint32 nameOffset, quint32 parentId, int depth)
{
    const bool folder = fid[18] & 0x02;
    const QString name = DecodeName(fid + nameOffset, fid[19]);
    const quint16 partition = ReadLE16(fid + 28);
    const quint32 sector = MapBlock(ReadLE32(fid + 24), partition);

    tagNTDIR e{};
    e.bAttributes = folder ? 0x10 : 0x20;
    e.dwParentId = parentId;
    e.DiscFsKind = 3;
    e.reserved94 = m_scanner.CurrentSession().bSessionNumber;
    FileEntry entry;
    const bool read = sector != kInvalidSector && ReadFileEntry(sector, partition, &entry);
    if (read) {
        e.dwModDate = entry.dateWord;
        e.dwModTime = entry.timeWord;
        if (entry.allocationType == 3) {
            e.bFlags2 |= 0x08;   // the data sits inside the file entry
            e.llLocation = sector;
            e.llSize = entry.embedded.size();
        } else if (!entry.extents.empty()) {
            e.llLocation = entry.extents.front().sector;
            e.llSize = folder ? entry.extents.front().length : entry.infoLength;
            if (!folder && entry.extents.size() > 1) {
                FileExtentRecord record;
                record.dwKey = entry.extents.front().sector;
                for (const Extent& x : entry.extents) {
                    record.lengths.push_back(x.length);
                    record.starts.push_back(x.sector);
                }
                m_scanner.Extents().push_back(std::move(record));
                e.bFlags2 |= 0x10;   // read through the extent record
            }
        }
    }
    const quint32 id = m_scanner.AddDiscEntry(&e, name);
    m_scanner.StepEntryProgress();
    if (!folder || !read || depth >= kMaxDirectoryDepth || !m_visited.insert(sector).second)
        return;
    std::vector<quint8> data;
    if (ReadEntryData(entry, kMaxDirectoryBytes, &data))
        WalkUdfDirectory(data, id, depth + 1);
}
