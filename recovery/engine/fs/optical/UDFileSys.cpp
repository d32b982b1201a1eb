#include "recovery/engine/fs/optical/UDFileSys.h"

#include "common/ByteOrder.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/IsoVolume.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>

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
// The older-volume table: sectors and records read at most; a record's
// sector at 16 lies this far into its volume.
constexpr quint32 kMaxTableSectors = 64;
constexpr int kMaxTableRecords = 256;
constexpr quint32 kOlderVolumeOffset = 257;
// Descriptor searches: VAT entries tried, descriptors remembered, sectors a read.
constexpr quint32 kMaxLocateVatEntries = 4096;
constexpr int kMaxIndexedDescriptors = 4 << 20;
constexpr quint32 kSearchChunk = 32;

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

// The domain suffix's revision as the views show it: "1.02", "2.50".
QString RevisionText(quint8 major, quint8 minor)
{
    return QString::asprintf(minor < 10 ? "%x.0%x" : "%x.%x", major, minor);
}

void CopyText(char* to, size_t size, const QString& text)
{
    qstrncpy(to, text.toLatin1().constData(), uint(size));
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
    m_info = UdfSessionInfo();
    m_sequencesRead.clear();
    m_dwCutFolders = 0;
    ReadVolume(session.dwStart, true, QString());
    // A newest volume that cannot be read is when the older ones matter most.
    ReadOlderVolumes();
    if (m_dwCutFolders)
        emit m_scanner.ScanNotice(QCoreApplication::translate(
            "UDFileSys", "%n folder(s) larger than 16 MiB listed only in part", nullptr, int(m_dwCutFolders)));
}

void UDFileSys::ResetVolume()
{
    m_dwPartitionStart = m_dwFsdBlock = m_dwMetadataFile = 0;
    m_wFsdPartition = 0;
    m_bPartitionFound = m_bVolumeFound = m_bVirtual = m_bMetadata = m_bVatMissing = false;
    m_mapKinds.clear();
    m_bRevisionMinor = 0;
    m_strRevision.clear();
    m_strVolumeName.clear();
    m_dwSequenceStart = m_dwVolumeBase = m_dwVatSector = m_dwLastLocated = 0;
    m_vat.clear();
    m_metadataExtents.clear();
    m_visited.clear();
    m_located.clear();
    m_bLocatedIndexed = false;
}

bool UDFileSys::ReadVolume(quint32 base, bool main, const QString& suffix)
{
    ResetVolume();
    quint32 mainStart = 0, mainLength = 0, reserveStart = 0, reserveLength = 0;
    if (!FindAnchor(base, main, &mainStart, &mainLength, &reserveStart, &reserveLength))
        return false;
    if (!ReadSequence(mainStart, mainLength) && !ReadSequence(reserveStart, reserveLength))
        return false;
    if (!m_sequencesRead.insert(m_dwSequenceStart).second)
        return false;   // a table that names a volume twice
    if (main) {
        m_info.dwSequenceStart = m_dwSequenceStart;
        CopyText(m_info.Revision, sizeof m_info.Revision, m_strRevision);
    } else {
        UdfSessionInfo::OlderVolume older;
        older.dwSequenceStart = m_dwSequenceStart;
        CopyText(older.Revision, sizeof older.Revision, m_strRevision);
        m_info.older.push_back(older);
    }
    if (!SetupPartitionMapping() || m_scanner.Request().Stopped())
        return false;

    // The file set descriptor, or the first one in the 100 sectors after.
    std::vector<quint8> fsd;
    const quint32 fsdSector = MapBlock(m_dwFsdBlock, m_wFsdPartition);
    if (fsdSector == kInvalidSector)
        return false;
    bool found = false;
    for (quint32 i = 0; !found && i <= 100 && !m_scanner.Request().Stopped(); ++i) {
        found = ReadTag(fsdSector + i, kFileSetTag, &fsd);
        m_dwVolumeBase = fsdSector + i;
    }
    if (!found)
        return false;
    FileEntry root;
    quint32 rootSector = kInvalidSector;
    if (!ReadFileEntryOf(ReadLE32(fsd.data() + 404), ReadLE16(fsd.data() + 408), &root, &rootSector))
        return false;
    if (root.allocationType != 3 && !root.extents.empty()) {
        Extent& first = root.extents.front();
        const quint32 at = LocateUdfDescriptor(first.sector, first.block, first.partition, false, nullptr);
        if (at != kInvalidSector)
            first.sector = at;
    }

    const QString name = m_strVolumeName.isEmpty() ? QStringLiteral("UDF Volume") : m_strVolumeName;
    const quint32 volume = m_scanner.AddVolumeFolder(m_dwSequenceStart, 3, name + suffix);
    m_visited = {rootSector};
    WalkFolderOf(root, volume, 0);
    if (main) {
        m_info.bVirtual = m_bVirtual;
        m_info.bMetadata = m_bMetadata;
        m_info.dwPartitionStart = m_dwPartitionStart;
        m_info.dwVolumeBase = m_dwVolumeBase;
        m_info.dwRootEntry = rootSector;
        m_info.dwRootData = root.allocationType == 3 || root.extents.empty() ? rootSector : root.extents.front().sector;
        m_info.dwVatEntry = m_dwVatSector;
        m_info.dwMetadataFile = m_dwMetadataFile;
    }
    return true;
}

// The volumes of earlier recordings: one for each record of the disc's
// older-volume table before its "CES" record, then the one the sector-15
// descriptor of the last recording names.
void UDFileSys::ReadOlderVolumes()
{
    const OpticalDiscLayout& disc = m_scanner.Disc();
    std::vector<quint32> bases;
    if (disc.bMarker) {
        std::vector<quint8> table;
        std::vector<quint8> sector;
        quint64 offset = 0;
        for (int records = 0; records < kMaxTableRecords && !m_scanner.Request().Stopped(); ++records) {
            // Records run on across sectors; the table ends at a sector that
            // cannot be read.
            while (table.size() < offset + 20 && table.size() < quint64(kMaxTableSectors) * kSector
                   && m_scanner.ReadSectors(disc.dwDescriptorLocation + quint32(table.size() / kSector), 1, sector))
                table.insert(table.end(), sector.begin(), sector.end());
            if (table.size() < offset + 20)
                break;
            const quint8* record = table.data() + offset;
            const quint32 length = ReadLE32(record + 8);
            if (std::memcmp(record + 5, "CES", 3) == 0 || length == 0)
                break;
            const quint32 at = ReadLE32(record + 16);
            if (at >= kOlderVolumeOffset)
                bases.push_back(at - kOlderVolumeOffset);
            offset += length;
        }
    }
    for (quint32 base : bases) {
        if (m_scanner.Request().Stopped())
            return;
        ReadVolume(base, false, QStringLiteral(" [Old]"));
    }
    std::vector<quint8> descriptor;
    const quint64 missing = quint64(disc.dwDescriptorLength) + 15;
    if ((disc.bDescriptorFlag || disc.bMarker) && !m_scanner.Request().Stopped() && missing <= 0xFFFFFFFFu
        && m_scanner.ReadSectors(quint32(missing), 1, descriptor) && descriptor[3] == 'M' && descriptor[4] == 'S')
        ReadVolume(disc.dwDescriptorLength, false, QStringLiteral(" [Missing]"));
}

// The anchor is where the probe saw it, else 256 sectors into the volume;
// else it is searched for backwards from there (from the session's end for
// the main volume without a probed anchor): S-1, S-3, S-6, ...
bool UDFileSys::FindAnchor(quint32 base, bool main, quint32* mainStart, quint32* mainLength, quint32* reserveStart,
                           quint32* reserveLength)
{
    const DiscSessionRecord& session = m_scanner.CurrentSession();
    std::vector<quint8> anchor;
    auto isAnchor = [&](quint64 sector) {
        return sector <= 0xFFFFFFFFu && ReadTag(quint32(sector), kAnchorTag, &anchor)
               && ReadLE32(anchor.data() + 12) == sector;
    };
    const quint64 first = main && session.dwAnchor ? session.dwAnchor : quint64(base) + 256;
    bool found = isAnchor(first);
    const quint64 from = main && !session.dwAnchor ? quint64(m_dwSessionEnd) : first;
    quint64 step = 0;
    for (quint32 tries = 1; !found && tries <= 259 && !m_scanner.Request().Stopped(); ++tries) {
        step += tries;
        if (from < step || from - step <= m_dwSessionStart)
            break;
        found = isAnchor(from - step);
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
    for (quint32 i = 0; i < sectors && !m_scanner.Request().Stopped(); ++i) {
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
    m_strRevision = RevisionText(lvd[241], lvd[240]);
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
        if (!m_vat.empty())
            m_dwVatSector = sector;
        m_bVatMissing = m_vat.empty();
        if (m_bVatMissing)
            m_bVirtual = false;   // blocks are read as written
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
    for (quint32 i = 0; i < 56 && !m_scanner.Request().Stopped(); ++i) {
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
    return m_scanner.ReadSectors(sector, 1, b) && ParseFileEntry(b, partition, entry);
}

bool UDFileSys::ReadFileEntryOf(quint32 block, quint16 partition, FileEntry* entry, quint32* sector)
{
    std::vector<quint8> b;
    *sector = LocateUdfDescriptor(MapBlock(block, partition), block, partition, true, &b);
    return *sector != kInvalidSector && ParseFileEntry(b, partition, entry);
}

// On a virtual partition the VAT's entries from the block on are tried in
// turn; elsewhere the volume is searched from its start to the session's end.
quint32 UDFileSys::LocateUdfDescriptor(quint32 sector, quint32 block, quint16 partition, bool fileEntry,
                                       std::vector<quint8>* found)
{
    std::vector<quint8> own;
    std::vector<quint8>& b = found ? *found : own;
    auto matches = [&]() {
        const quint16 tag = ReadLE16(b.data());
        return (fileEntry ? IsEntryTag(tag) : tag == kFileIdTag) && ReadLE32(b.data() + 12) == block;
    };
    if (partition < m_mapKinds.size() && m_mapKinds[partition] == kVirtual) {
        const quint64 end = qMin<quint64>(m_vat.size(), quint64(block) + kMaxLocateVatEntries);
        for (quint64 v = block; v < end && !m_scanner.Request().Stopped(); ++v) {
            if (m_vat[v] == kInvalidSector)
                continue;
            const quint32 at = m_dwPartitionStart + m_vat[v];
            if (!m_scanner.ReadSectors(at, 1, b))
                return kInvalidSector;
            if (matches())
                return m_dwLastLocated = at;
        }
        return kInvalidSector;
    }
    if (sector != kInvalidSector && m_scanner.ReadSectors(sector, 1, b) && matches())
        return sector;
    const quint32 at = SearchDescriptor(block, fileEntry);
    if (at == kInvalidSector || !m_scanner.ReadSectors(at, 1, b))
        return kInvalidSector;
    return m_dwLastLocated = at;
}

// The first search reads the volume once, from its start (the file set
// descriptor's sector when the VAT is missing) to the session's end, and
// remembers where each file entry and file identifier lies by the location
// it records; the searches after it look there.
quint32 UDFileSys::SearchDescriptor(quint32 block, bool fileEntry)
{
    if (!m_bLocatedIndexed) {
        m_bLocatedIndexed = true;
        const quint64 from = m_bVatMissing ? m_dwVolumeBase : m_dwPartitionStart;
        std::vector<quint8> chunk;
        for (quint64 s = from; s < m_dwSessionEnd && !m_scanner.Request().Stopped() && m_located.size() < kMaxIndexedDescriptors;) {
            const quint32 count = quint32(qMin<quint64>(kSearchChunk, m_dwSessionEnd - s));
            // A chunk that fails is read sector by sector, its bad sectors passed over.
            const quint32 step = m_scanner.ReadSectors(quint32(s), count, chunk) ? count : 1;
            if (step == 1 && !m_scanner.ReadSectors(quint32(s), 1, chunk)) {
                ++s;
                continue;
            }
            for (quint32 i = 0; i < step; ++i) {
                const quint8* d = chunk.data() + quint64(i) * kSector;
                const quint16 tag = ReadLE16(d);
                const quint64 key = (quint64(IsEntryTag(tag)) << 32) | ReadLE32(d + 12);
                if ((IsEntryTag(tag) || tag == kFileIdTag) && !m_located.contains(key))
                    m_located.insert(key, quint32(s + i));
            }
            s += step;
        }
    }
    return m_located.value((quint64(fileEntry) << 32) | block, kInvalidSector);
}

bool UDFileSys::ParseFileEntry(const std::vector<quint8>& b, quint16 partition, FileEntry* entry)
{
    if (b.size() < kSector || !IsEntryTag(ReadLE16(b.data())))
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
                entry->extents.push_back({length, start, ReadLE32(ad + at), ref});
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
        if (data->size() >= wanted || m_scanner.Request().Stopped())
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
    for (quint64 pos = 0; pos + 38 <= size && !m_scanner.Request().Stopped();) {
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

    tagNTDIR e{};
    e.bAttributes = folder ? 0x10 : 0x20;
    e.dwParentId = parentId;
    e.DiscFsKind = 3;
    e.reserved94 = m_scanner.CurrentSession().bSessionNumber;
    FileEntry entry;
    quint32 sector = kInvalidSector;
    const bool read = ReadFileEntryOf(ReadLE32(fid + 24), partition, &entry, &sector);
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
    WalkFolderOf(entry, id, depth + 1);
}

// A directory is read up to the cap; a larger one is listed as far as that
// and counted, so the scan can say so.
void UDFileSys::WalkFolderOf(const FileEntry& entry, quint32 id, int depth)
{
    std::vector<quint8> data;
    if (!ReadEntryData(entry, kMaxDirectoryBytes, &data))
        return;
    if (entry.allocationType != 3 && entry.infoLength > kMaxDirectoryBytes)
        ++m_dwCutFolders;
    WalkUdfDirectory(data, id, depth);
}
