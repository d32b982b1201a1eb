// Boot sector, its plausibility, and the choice and loading of a FAT copy.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {
// Turns a FAT boot sector into the volume's geometry and, from that geometry, picks and loads one
// copy of the allocation table. AcceptBootSector parses a sector into a BootInfo, copies it into
// the members and judges those members. FatStart, FatBytes and EntriesInFat derive the table's
// place and size from them, so LoadFats needs the geometry set first. LoadFats leaves its result
// in m_Fat and m_nFatSource, where 0 or 1 names the copy and 2 means no table. SetFatEntries reads
// m_nFatSource and therefore comes after loading.
constexpr quint32 kCompareChunkBytes = 32768;

bool IsClusterSize(quint32 sectors)
{
    // A power of two has a single bit set, so ANDing it with its predecessor gives 0: 8 & 7 is 0,
    // while 24 & 23 is 16 and is refused.
    return sectors != 0 && sectors <= 128 && (sectors & (sectors - 1)) == 0;
}

// The sector holds one entry value repeated over its first 512 bytes.
bool IsUniformSector(const unsigned char* p, quint8 fatType)
{
    // FAT32 entries are 4 bytes wide, FAT16 entries 2. FAT12 does not fit this test, as its 12-bit
    // entries do not repeat on a 2-byte step; LoadFatCopy leaves it out.
    const int width = fatType == 2 ? 4 : 2;
    for (int i = width; i < 512; i += width)
        if (std::memcmp(p, p + i, size_t(width)) != 0)
            return false;
    return true;
}
} // namespace

bool CDosPartition::HasMediaSignature(const unsigned char* p)
{
    // Entry 0 carries the media byte in its low bits and ones above it. Stored little-endian,
    // these three bytes look alike for FAT12, FAT16 and FAT32.
    return (p[0] == 0xF8 || p[0] == 0xF0) && p[1] == 0xFF && p[2] == 0xFF;
}

bool CDosPartition::ParseBootSector(const unsigned char* sector, BootInfo* info)
{
    info->bFatType = 1;
    info->bSectorsPerCluster = sector[13];
    // Leaves the remaining fields as the caller set them, so the caller should pass a zeroed
    // BootInfo. AcceptBootSector does, and it ignores the verdict returned here because
    // IsBootPlausible judges the applied values again.
    if (!IsClusterSize(info->bSectorsPerCluster))
        return false;
    info->dwReservedSectors = qint16(ReadLE16(sector + 14));
    info->dwSectorsPerFat = qint16(ReadLE16(sector + 22));
    info->bMedia = sector[21];
    // Sixteen 32-byte entries fill 512 bytes, so the shift turns entries into sectors: 512 root
    // entries give 32.
    info->wRootDirSectors = quint16(quint32(qint32(qint16(ReadLE16(sector + 17)))) >> 4);
    info->dwRootCluster = 0;
    info->dwEndOfChain = 0xFFF8;
    // The type is inferred from sizes, not from the type text: 32 or more reserved sectors mean
    // FAT32, whose FAT size and root cluster lie in the extended fields at 36 and 44.
    if (info->dwReservedSectors > 31) {
        info->bFatType = 2;
        info->wRootDirSectors = 0;
        info->dwSectorsPerFat = qint32(ReadLE32(sector + 36));
        info->dwRootCluster = ReadLE32(sector + 44);
        info->dwEndOfChain = 0x0FFFFFF8;
        return quint32(info->dwSectorsPerFat) > 266 && info->dwRootCluster > 1;
    }
    // The FAT's length separates the other two types: 13 to 265 sectors is FAT16, 12 or fewer
    // FAT12. Twelve 512-byte sectors hold 4096 entries of 12 bits, all that FAT12 can number.
    if (quint32(info->dwSectorsPerFat) > 12)
        return quint32(info->dwSectorsPerFat) <= 265;
    info->bFatType = 0;
    info->dwEndOfChain = 0xFF8;
    return true;
}

void CDosPartition::ApplyBootInfo(const BootInfo& info)
{
    m_nSectorsPerCluster = info.bSectorsPerCluster;
    m_dwRootDirSectors = info.wRootDirSectors;
    m_dwSectorsPerFat = quint32(info.dwSectorsPerFat);
    m_dwRootCluster = info.dwRootCluster;
    m_dwReservedSectors = info.dwReservedSectors;
    if (info.bFatType <= 2)
        m_nFatType = info.bFatType;
}

// The end signature and the type text a formatting tool writes: "FAT12",
// "FAT16" or "FAT" at byte 54, "FAT32" at byte 82.
bool CDosPartition::NamesFatFileSystem(const unsigned char* sector)
{
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return false;
    return std::memcmp(sector + 54, "FAT", 3) == 0 || std::memcmp(sector + 82, "FAT32   ", 8) == 0;
}

// Reads, parses, applies and judges the boot sector at a volume sector. The
// values stay applied even when they are rejected.
bool CDosPartition::AcceptBootSector(quint64 sector)
{
    QByteArray buffer(qsizetype(m_dwSectorSize), '\0');
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData());
    // A failed read still goes through parsing and applying; the flag is tested below, before any
    // judgement.
    const bool read = ReadSectors(sector, 1, buffer.data(), 0);
    BootInfo info{};
    ParseBootSector(p, &info);
    ApplyBootInfo(info);
    m_nFatCount = p[16];
    // The 16-bit sector count is zero when the volume is too large for it, and the 32-bit count at
    // byte 32 then applies.
    const quint16 small = ReadLE16(p + 19);
    m_qwBootSectors = small ? small : ReadLE32(p + 32);
    // IsBootPlausible looks at the members, so it has to follow ApplyBootInfo and the FAT and
    // sector counts set above. On rejection the sector count is cleared, so that it no longer
    // stands for the volume's size.
    if (!read || !IsBootPlausible(NamesFatFileSystem(p))) {
        m_qwBootSectors = 0;
        return false;
    }
    NoteIfLargerThanSource(m_strSourcePath, m_qwStartSector * m_dwSectorSize, VolumeSectors() * m_dwSectorSize);
    return true;
}

bool CDosPartition::IsBootPlausible(bool named)
{
    if (!IsClusterSize(m_nSectorsPerCluster) || m_nFatCount == 0 || m_nFatCount > 4)
        return false;
    if (m_nFatType == 2 && (m_dwSectorsPerFat <= 266 || m_dwRootCluster < 2))
        return false;
    if (m_nFatType == 1 && m_dwSectorsPerFat > 265)
        return false;
    // Judged by the volume's own size: a source cut short only bounds what is read.
    if (m_dwSectorsPerFat >= (m_qwBootSectors ? m_qwBootSectors : VolumeSectors()) / 10)
        return false;
    // A sector that names its file system is believed without its FATs: the
    // scan then goes on with none, and its folders are read as far as known.
    return named || CheckFatMediaBytes() != 2;
}

quint64 CDosPartition::FatStart(int copy) const
{
    // With 1 reserved sector and 9 per FAT, copies 0 and 1 start at sectors 1 and 10. Copy 2 gives
    // 19, the sector behind both, which ListFixedRootEntries reads as the start of the root.
    return quint64(qint64(m_dwReservedSectors) + qint64(copy) * m_dwSectorsPerFat);
}

int CDosPartition::CheckFatMediaBytes()
{
    // Returns the first copy that starts with a media signature, or 2 for none, the same code
    // m_nFatSource uses.
    QByteArray buffer(qsizetype(m_dwSectorSize), '\0');
    auto* p = reinterpret_cast<unsigned char*>(buffer.data());
    for (int copy = 0; copy < std::min<int>(m_nFatCount, 2); ++copy) {
        std::memset(p, 0, 3);
        if (ReadSectors(FatStart(copy), 1, p, 0) && HasMediaSignature(p))
            return copy;
    }
    return 2;
}

// The bytes of one FAT copy that the volume's clusters can use: a boot sector
// that claims a larger FAT does not make us allocate it.
quint32 CDosPartition::FatBytes() const
{
    // Clusters are numbered from 2, so the table has two entries more than there are clusters. For
    // FAT12 with 2847 clusters, 2849 entries need 4274 bytes, rounded up to 4608 or nine 512-byte
    // sectors.
    const quint64 entries = DataClusters() + 2;
    const quint64 needed = m_nFatType == 2 ? entries * 4 : m_nFatType == 1 ? entries * 2 : (entries * 3 + 1) / 2;
    const quint64 ss = m_dwSectorSize;
    const quint64 rounded = (needed + ss - 1) / ss * ss;
    // The last bound is the largest whole number of sectors that a 32-bit byte count can hold.
    return quint32(std::min<quint64>({rounded, quint64(m_dwSectorsPerFat) * ss, 0xFFFFFFFFull / ss * ss}));
}

// Entries decoded over the whole table, so FAT12 entries that straddle two
// sectors are counted once.
quint32 CDosPartition::EntriesInFat() const
{
    const quint64 bytes = FatBytes();
    return quint32(m_nFatType == 2 ? bytes / 4 : m_nFatType == 1 ? bytes / 2 : bytes * 2 / 3);
}

void CDosPartition::SetFatEntries()
{
    // Without a table the count comes from the volume's size; a cluster size of zero gives 0
    // instead of a division by zero.
    if (m_nFatSource == 2) {
        m_dwFatEntries = m_nSectorsPerCluster ? quint32(std::min<quint64>(m_qwTotalSectors / m_nSectorsPerCluster,
                                                                          0xFFFFFFFFu)) : 0;
        return;
    }
    // The last sector may hold spare entries: 4608 bytes decode to 3072 FAT12 entries, but 2847
    // clusters use 2849.
    m_dwFatEntries = quint32(std::min<quint64>(EntriesInFat(), DataClusters() + 2));
}

bool CDosPartition::FatNext(quint32 cluster, quint32* next) const
{
    // Returns false and leaves *next untouched when the entry does not lie wholly inside the
    // loaded table, which covers an empty m_Fat too.
    const auto* p = reinterpret_cast<const unsigned char*>(m_Fat.constData());
    const quint64 size = quint64(m_Fat.size());
    if (m_nFatType == 2) {
        const quint64 at = quint64(cluster) * 4;
        if (at + 4 > size)
            return false;
        *next = ReadLE32(p + at) & 0x0FFFFFFF;
    } else if (m_nFatType == 1) {
        const quint64 at = quint64(cluster) * 2;
        if (at + 2 > size)
            return false;
        *next = ReadLE16(p + at);
    } else {
        const quint64 at = quint64(cluster) * 3 / 2;
        if (at + 2 > size)
            return false;
        // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12
        // bits of the word; cluster 5 starts at byte 7 and takes the high 12.
        const quint32 word = ReadLE16(p + at);
        *next = (cluster & 1) ? word >> 4 : word & 0xFFF;
    }
    return true;
}

void CDosPartition::LoadFats()
{
    const bool quick = !m_bDeepScan;
    QByteArray probe(qsizetype(m_dwSectorSize), '\0');
    auto* p = reinterpret_cast<unsigned char*>(probe.data());
    bool matches[2] = {false, false};
    for (int copy = 0; copy < std::min<int>(m_nFatCount, 2); ++copy) {
        std::memset(p, 0, 3);
        matches[copy] = ReadSectors(FatStart(copy), 1, p, 0) && HasMediaSignature(p);
    }
    // Two signed copies are compared first. Identical ones need no further reading; otherwise both
    // are verified from the first difference on, and the one with fewer bad entries wins. A tie
    // keeps copy 0.
    if (matches[0] && matches[1]) {
        emit StopProcess(0);
        SetPhase(quick ? tr("Phase 1 of 5") : tr("Phase 1 of 7"), 1);
        QByteArray first, second;
        quint32 diff = 0;
        if (CompareFatCopies(&diff, &first, &second)) {
            m_Fat = first;
            m_nFatSource = 0;
            emit StopProcess(1);
            return;
        }
        SetPhase(quick ? tr("Phase 2 of 5") : tr("Phase 2 of 7"), 3);
        const quint32 e1 = VerifyFatCopy(diff, 0);
        SetPhase(quick ? tr("Phase 3 of 5") : tr("Phase 3 of 7"), quick ? 6 : 4);
        const quint32 e2 = VerifyFatCopy(diff, 1);
        if (e1 > e2)
            matches[0] = false;
    }
    emit StopProcess(1);
    LoadFatCopy(matches[0] ? 0 : matches[1] ? 1 : 2);
}

bool CDosPartition::CompareFatCopies(quint32* firstDiff, QByteArray* first, QByteArray* second)
{
    const quint32 ss = m_dwSectorSize;
    const quint32 bytes = FatBytes();
    const quint32 sectors = bytes / ss;
    // The chunk is counted in sectors, 64 of them at 512 bytes, and never drops to zero on large
    // sectors, which would stall the loop.
    const quint32 chunk = std::max<quint32>(1, kCompareChunkBytes / ss);
    *first = QByteArray(qsizetype(bytes), '\0');
    *second = QByteArray(qsizetype(bytes), '\0');
    emit ProcessInfo(tr("Comparing FAT copies"));
    emit SetMaxProgressValue(sectors / chunk + 1);
    for (quint32 i = 0; i < sectors; i += chunk) {
        const quint32 n = std::min(chunk, sectors - i);
        ReadSectors(FatStart(0) + i, n, first->data() + quint64(i) * ss, 0);
        ReadSectors(FatStart(1) + i, n, second->data() + quint64(i) * ss, 0);
        emit SetProgressValue(i / chunk + 1);
    }
    // The difference is reported as a sector index within the FAT, the unit VerifyFatCopy starts
    // from. Equal copies report the sector count.
    for (quint32 s = 0; s < sectors; ++s) {
        if (std::memcmp(first->constData() + quint64(s) * ss, second->constData() + quint64(s) * ss, ss) != 0) {
            *firstDiff = s;
            return false;
        }
    }
    *firstDiff = sectors;
    return true;
}

// Counts entries of one copy, from the first differing sector to the copy's
// end, that point past the volume, and sectors that cannot be read.
quint32 CDosPartition::VerifyFatCopy(quint32 firstDiff, int copy)
{
    const quint32 ss = m_dwSectorSize;
    const quint32 sectors = FatBytes() / ss;
    // The highest valid cluster number is one above the cluster count. With 5000 clusters on
    // FAT16, a link to 5001 is fine, 5002 counts as bad, and 0xFFF8 or more is not counted.
    const quint64 highest = DataClusters() + 1;
    const quint32 end = m_nFatType == 2 ? 0x0FFFFFFF : m_nFatType == 1 ? 0xFFF8 : 0xFF8;
    emit StopProcess(0);
    emit ProcessInfo(tr("Verifying FAT ") + QString::number(copy + 1));
    emit SetMaxProgressValue(sectors);
    quint32 bad = 0;
    // The table has full size although reading starts at firstDiff, so each entry keeps the offset
    // FatNext computes for it.
    QByteArray table(qsizetype(FatBytes()), '\0');
    for (quint32 i = firstDiff; i < sectors && !Request().Stopped(); ++i) {
        if (!ReadSectors(FatStart(copy) + i, 1, table.data() + quint64(i) * ss, 0))
            ++bad;
        emit SetProgressValue(i);
    }
    // Decode the read window through the same reader as the loaded FAT.
    std::swap(m_Fat, table);
    // FatNext reads m_Fat, hence the swap, which must be undone before returning. Entries that
    // begin before the window are skipped: with a window from byte 512, FAT12 cluster 341 starts
    // at byte 511, which was not read.
    const quint64 from = quint64(firstDiff) * ss;
    const quint32 entries = EntriesInFat();
    for (quint32 c = 0; c < entries && !Request().Stopped(); ++c) {
        const quint64 at = m_nFatType == 2 ? quint64(c) * 4 : m_nFatType == 1 ? quint64(c) * 2 : quint64(c) * 3 / 2;
        quint32 value = 0;
        if (at >= from && FatNext(c, &value) && value < end && value > highest)
            ++bad;
    }
    std::swap(m_Fat, table);
    emit StopProcess(1);
    return bad;
}

bool CDosPartition::LoadFatCopy(int copy)
{
    m_nFatSource = quint8(copy);
    m_Fat.clear();
    // Source 2 goes with an empty table; FatValue then reports 0 for any cluster.
    if (copy == 2)
        return true;
    const bool quick = !m_bDeepScan;
    const quint32 ss = m_dwSectorSize;
    const quint32 bytes = FatBytes();
    const quint32 sectors = bytes / ss;
    const quint32 chunk = std::max<quint32>(1, kCompareChunkBytes / ss);
    const int other = m_nFatCount >= 2 ? 1 - copy : -1;
    m_Fat = QByteArray(qsizetype(bytes), '\0');
    QByteArray spare(qsizetype(quint64(chunk) * ss), '\0');
    SetPhase(quick ? tr("Phase 4 of 5") : tr("Phase 4 of 7"), quick ? 5 : 6);
    emit StopProcess(0);
    emit ProcessInfo(tr("Loading FAT"));
    emit SetMaxProgressValue(sectors);
    for (quint32 i = 0; i < sectors; i += chunk) {
        const quint32 n = std::min(chunk, sectors - i);
        auto* dst = reinterpret_cast<unsigned char*>(m_Fat.data()) + quint64(i) * ss;
        // One bad sector fails the whole chunk, so the loop below retries such a chunk sector by
        // sector.
        const bool whole = ReadSectors(FatStart(copy) + i, n, dst, 0);
        bool spareRead = false;
        for (quint32 s = 0; s < n; ++s) {
            unsigned char* sector = dst + quint64(s) * ss;
            const bool good = whole || ReadSectors(FatStart(copy) + i + s, 1, sector, 0);
            // A sector of one repeated value tells little about real chains, so the other copy's
            // sector replaces it, as it does an unreadable one. The length test protects the
            // 512-byte comparison.
            const bool uniform = good && m_nFatType != 0 && ss >= 512 && IsUniformSector(sector, m_nFatType);
            if ((good && !uniform) || other < 0)
                continue;
            // The other copy's chunk is read on first need and reused for later sectors; if that
            // read fails, single sectors are fetched instead.
            if (!spareRead)
                spareRead = ReadSectors(FatStart(other) + i, n, spare.data(), 0);
            if (spareRead)
                std::memcpy(sector, spare.constData() + quint64(s) * ss, ss);
            else
                ReadSectors(FatStart(other) + i + s, 1, sector, 0);
        }
        emit SetProgressValue(i);
    }
    emit StopProcess(1);
    return true;
}
