/*
 * Turns result entries into the places their bytes occupy on the source, and reads file records on
 * the way there. Sector numbers stay relative to the volume until ReadSectors or ReadVolumeBytes
 * adds m_llVolumeStart; both end in ReadSourceRange, which counts failed reads. Records are found
 * through m_MftRuns when it holds runs, else through m_FoundRecords, so one of these tables must
 * be filled before a record is looked up by number. ReadFileRunList builds a file's run table from
 * its record or the records of its attribute list, and EntryByteRuns turns that table, or a carved
 * or FAT entry's clusters, into byte ranges.
 */
#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/FileSystemCodes.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int L = kNtfsRecordBytes;
constexpr quint8 kCompressed = 0x02;
constexpr quint8 kFoundBySignature = 0x04;
// Counts the entries taken after the first one in a resident list, so such a list yields up to 31
// record numbers.
constexpr int kListedRecordLimit = 30;
// An attribute list never grows beyond 256 KiB; a run list that claims more is damaged.
constexpr quint64 kMaxAttributeListBytes = 256 * 1024;

// Carries a record's compression byte to a result entry's flags.
void ApplyCompression(StoredNTDIR* entry, quint8 compression)
{
    // 1 sets 0x02, the flag by which ReadFileRunList picks the type of its run table. 2 sets 0x08
    // and leaves 0x02 as it was; other values clear 0x02 only.
    if (compression == 1)
        entry->bFlags |= 0x02;
    else if (compression == 2)
        entry->bFlags |= 0x08;
    else
        entry->bFlags &= ~0x02;
}

} // namespace

quint64 NTFileSys::ClusterToSector(quint32 cluster) const
{
    // Widened before the multiplication: cluster 536,870,912 at 8 sectors each is sector
    // 4,294,967,296, which 32 bits would wrap to 0.
    return quint64(cluster) * m_wSectorsPerCluster;
}

bool NTFileSys::ReadSourceRange(quint64 absoluteSector, void* buffer, quint32 bytes, int fd) const
{
    const qint64 got = fd != 0 ? ReadDiskForUnicode(fd, qint64(absoluteSector), buffer, bytes, kNtfsSectorBytes)
                               : ReadDiskForUnicode(m_strSourcePath, qint64(absoluteSector), buffer, bytes, 0,
                                                    kNtfsSectorBytes);
    // A short read counts as a failure, and so does a request for 0 bytes. The counter goes up by
    // one per failed call, however many sectors the call covered.
    if (bytes != 0 && got == qint64(bytes))
        return true;
    App().dwBadSectors += 1;
    return false;
}

bool NTFileSys::ReadSectors(quint64 sector, quint32 count, void* buffer, int fd) const
{
    const quint64 bytes = quint64(count) * kNtfsSectorBytes;
    // The byte count must fit 32 bits, so the largest request is 8,388,607 sectors. A larger one
    // is refused before any read and does not raise the bad sector count.
    if (bytes > 0xFFFFFFFFu)
        return false;
    return ReadSourceRange(m_llVolumeStart + sector, buffer, quint32(bytes), fd);
}

bool NTFileSys::ReadCluster(quint32 cluster, quint16 sectorOffset, void* buffer, quint16 count, int fd) const
{
    // With 8 sectors per cluster, cluster 10 and sectorOffset 3 give volume sector 83.
    return ReadSectors(ClusterToSector(cluster) + sectorOffset, count, buffer, fd);
}

bool NTFileSys::ReadVolumeBytes(quint64 sector, void* buffer, quint32 bytes) const
{
    // An image is read in whole sectors: a remainder below one sector is left out.
    if (m_bImageSource)
        bytes -= bytes % kNtfsSectorBytes;
    // For an image, 1,300 bytes have become 1,024 here, and anything below 512 has become 0, which
    // ReadSourceRange reports as failed.
    return ReadSourceRange(m_llVolumeStart + sector, buffer, bytes, 0);
}

bool NTFileSys::FindFoundRecordSector(quint64* sector, quint32 recordNumber) const
{
    // Searches from the front, so of several records with the same number the first in the list
    // wins. *sector stays untouched when none matches.
    for (const FoundMftRecord& found : m_FoundRecords) {
        if (found.dwRecordNumber == recordNumber) {
            *sector = found.llSector;
            return true;
        }
    }
    return false;
}

bool NTFileSys::LocateRecord(quint32 recordNumber, quint64* sector, quint64* secondHalf) const
{
    *secondHalf = 0;
    // Once $MFT runs are known they alone decide: a number outside them fails, even if
    // m_FoundRecords holds it.
    if (!m_MftRuns.empty()) {
        *sector = RunListLookup(recordNumber, secondHalf);
        return *sector != 0;
    }
    // Tries the slot the record has if the found numbers run on without gaps: with first number
    // 100, record 107 is looked for at index 7. A number below the first wraps to a huge index (40
    // gives 4,294,967,236) and fails the size test. The number stored in the slot is compared too,
    // since gaps shift the list.
    const quint32 index = recordNumber - m_dwFirstRecordNo;
    if (index < m_FoundRecords.size() && m_FoundRecords[index].dwRecordNumber == recordNumber) {
        *sector = m_FoundRecords[index].llSector;
        return true;
    }
    // The slow way for lists with gaps or out of order. *secondHalf stays 0, so ReadRecord takes
    // both sectors from one place.
    return FindFoundRecordSector(sector, recordNumber);
}

bool NTFileSys::ReadRecord(quint64 sector, quint64 secondHalf, unsigned char* record) const
{
    std::memset(record, 0, L);
    bool ok = ReadSectors(sector, 2, record);
    // The record is split between two runs, so the second sector read above is not its own and
    // must be overwritten, in this order. The read stands before ok so that it runs even when the
    // first one failed.
    if (secondHalf != 0)
        ok = ReadSectors(secondHalf, 1, record + kNtfsSectorBytes) && ok;
    return ok;
}

bool NTFileSys::ReadRecordNumber(quint32 recordNumber, unsigned char* record) const
{
    quint64 sector = 0;
    quint64 secondHalf = 0;
    // Cleared here as well, so that the caller gets zeros, not the previous record, when the
    // number cannot be located.
    std::memset(record, 0, L);
    return LocateRecord(recordNumber, &sector, &secondHalf) && ReadRecord(sector, secondHalf, record);
}

// Finds the attribute list (type 0x20), skips to its first $DATA or $INDEX_ROOT entry and gathers
// record numbers from there while the entry types fit. The result is empty when the record fails
// its check, has no list, or the list breaks off before such an entry.
QVector<quint32> NTFileSys::GetAttributeListRecords(unsigned char* r) const
{
    if (!CheckRecord(r))
        return {};
    int a = -1;
    AttrWalk walk(r, kNtfsAttributeLimit);
    while (walk.Next() && walk.Type() != 0xFF) {
        if (walk.Type() == 0x20) {
            a = walk.Offset();
            break;
        }
    }
    if (a < 0 || !FitsInRecord(a + 20, 2))
        return {};
    // These two bytes are a resident attribute's value offset. In a non-resident header they
    // belong to the starting cluster number and are zero for a list that starts at cluster 0,
    // which tells the two forms apart.
    if (ReadLE16(r + a + 20) == 0)
        return ReadNonResidentList(r, a);

    // Resident: the entries lie in the attribute's value, inside the record.
    int end = L;
    // Summed in 64 bits and cut at the record's end, so a damaged length cannot wrap or lead past
    // the buffer. An attribute at 152 with value offset 24 and length 128 ends at 304.
    if (FitsInRecord(a + 16, 4))
        end = int(std::min<quint64>(L, quint64(a) + r[a + 20] + ReadLE32(r + a + 16)));
    // 20 bytes reach just past the low half of the record reference at offset 16, the last field
    // read from an entry.
    auto fits = [&](int at) { return at >= 0 && at + 20 <= end; };
    int at = a + r[a + 20];
    for (int n = 0;; ++n) {
        if (n >= kNtfsAttributeLimit || !fits(at) || r[at] == 0xFF)
            return {};
        if (r[at] == 0x80 || r[at] == 0x90)
            break;
        const quint16 length = ReadLE16(r + at + 4);
        // A zero length would keep the walk on the same entry.
        if (length == 0)
            return {};
        at += length;
    }
    QVector<quint32> records;
    if (r[at] == 0x90) {
        // A folder: its index allocation, listed after the index root, holds the runs.
        const int next = at + ReadLE16(r + at + 4);
        if (next == at || !fits(next))
            return {};
        at = next;
        if (r[at] == 0xA0)
            records.append(ReadLE32(r + at + 16));
    } else {
        // The reference is 8 bytes long; its low 32 bits are taken as the record number, and the
        // sequence number in its top 16 bits is not compared.
        records.append(ReadLE32(r + at + 16));
    }
    for (int appended = 0; appended < kListedRecordLimit; ++appended) {
        const quint16 length = ReadLE16(r + at + 4);
        if (length == 0 || !fits(at + length))
            break;
        at += length;
        if (r[at] != 0x80 && r[at] != 0xA0)
            break;
        records.append(ReadLE32(r + at + 16));
    }
    return records;
}

QVector<quint32> NTFileSys::ReadNonResidentList(unsigned char* r, int a) const
{
    if (!FitsInRecord(a + 56, 8) || m_wSectorsPerCluster == 0)
        return {};
    // Offset 32 of a non-resident header gives the run list's place relative to the attribute. The
    // test against the record size also makes the narrowing to 16 bits lossless.
    const int runList = a + ReadLE16(r + a + 32);
    if (runList >= L)
        return {};
    quint16 offset = quint16(runList);
    quint64 total = 0;
    const std::vector<RunRecord> runs = DecodeRunList(r, &offset, &total);
    const quint64 listBytes = std::min(ReadLE64(r + a + 48), kMaxAttributeListBytes);
    const quint64 clusterBytes = quint64(m_wSectorsPerCluster) * kNtfsSectorBytes;

    // The runs' clusters one after another, up to the list's own length.
    QByteArray list;
    qint64 start = 0;
    for (const RunRecord& run : runs) {
        // Each run is placed relative to the one before, so start has to be carried on through
        // runs that are not read.
        start = RunStartSector(start, run, m_wSectorsPerCluster);
        if (quint64(list.size()) >= listBytes)
            break;
        const quint64 want = std::min(quint64(run.dwLength) * clusterBytes, listBytes - quint64(list.size()));
        // Whole sectors are read but only the wanted bytes kept: with 1,500 bytes left, 3 sectors
        // (1,536 bytes) are read and 1,500 appended.
        const quint32 sectors = quint32((want + kNtfsSectorBytes - 1) / kNtfsSectorBytes);
        QByteArray part(int(sectors * kNtfsSectorBytes), '\0');
        // A sparse run, or one placed before the volume, is left as zeros so that later parts keep
        // their position. A zeroed entry has length 0, which ends the parsing.
        if (run.bOffsetWidth != 0 && start >= 0)
            ReadSectors(quint64(start), sectors, part.data());
        list.append(part.constData(), int(want));
    }
    return ParseAttributeListBuffer(reinterpret_cast<const unsigned char*>(list.constData()), quint32(list.size()));
}

QVector<quint32> NTFileSys::ParseAttributeListBuffer(const unsigned char* buffer, quint32 bytes) const
{
    auto fits = [&](quint64 at) { return at + 20 <= bytes; };
    quint64 at = 0;
    for (int n = 0;; ++n) {
        // The first $DATA or $INDEX_ROOT entry has to be among the first nine, else the result is
        // empty.
        if (n >= 9 || !fits(at))
            return {};
        if (buffer[at] == 0x80 || buffer[at] == 0x90)
            break;
        const quint16 length = ReadLE16(buffer + at + 4);
        if (length == 0)
            return {};
        at += length;
    }
    QVector<quint32> records{ReadLE32(buffer + at + 16)};
    for (;;) {
        const quint16 length = ReadLE16(buffer + at + 4);
        at += length;
        // The bounds test must precede the look at the type byte. Since a zero length stops the
        // loop, at grows on each further round and the end of the buffer limits it.
        if (length == 0 || !fits(at) || (buffer[at] != 0x80 && buffer[at] != 0x90))
            break;
        records.append(ReadLE32(buffer + at + 16));
    }
    return records;
}

// Relies on m_bHasAttrList as left by the last finder call, so the caller must have run a finder
// on this same record just before. The finder calls in the loop change that flag again. The result
// is the space of the runs, not the file's length: runs of 80 and 16 sectors give 49,152 bytes.
void NTFileSys::GetAttrListDataSize(unsigned char* record, quint64* bytes)
{
    if (!m_bHasAttrList) {
        *bytes = 0;
        return;
    }
    quint64 sectors = 0;
    unsigned char listed[L];
    std::vector<RunRecord> table;
    for (quint32 n : GetAttributeListRecords(record)) {
        quint64 sector = 0;
        quint64 secondHalf = 0;
        // A record that cannot be located leaves the size as the caller set it.
        if (!LocateRecord(n, &sector, &secondHalf))
            return;
        ReadRecord(sector, secondHalf, listed);
        AttrLocator locator;
        // The first listed record without a non-resident data attribute ends the sum; what was
        // added up before it is still reported.
        if (!FindDataAttributeInBuffer(listed, &locator) || locator.bResident)
            break;
        sectors += CollectRuns(listed, &locator, &table, true);
    }
    *bytes = sectors * kNtfsSectorBytes;
}

bool NTFileSys::LoadLogFileRuns()
{
    // Set before the first return, so a lookup that fails is marked as done too.
    m_bLogFileKnown = 1;
    const bool deepScan = m_MftRuns.empty();
    // LocateRecord computes its index from this number, so it must be set before record 2 is read.
    if (deepScan && !m_FoundRecords.empty())
        m_dwFirstRecordNo = m_FoundRecords.front().dwRecordNumber;
    unsigned char record[L];
    // Record 2 of the $MFT is the $LogFile.
    if (!ReadRecordNumber(2, record) || !IsFileRecord(record) || m_wSectorsPerCluster == 0)
        return !m_LogFileRuns.empty();
    // After a deep scan the records come from anywhere on the source, so the number 2 alone proves
    // nothing and the name has to match as well.
    if (deepScan) {
        QString name = GetFileName(record);
        if (name.isEmpty())
            name = GetShortFileName(record);
        if (name != QLatin1String("$LogFile"))
            return false;
    }
    AttrLocator locator;
    if (FindDataAttributeInBuffer(record, &locator) && !locator.bResident) {
        std::vector<RunRecord> runs;
        CollectRuns(record, &locator, &runs, false);
        qint64 start = 0;
        for (const RunRecord& run : runs) {
            start = RunStartSector(start, run, m_wSectorsPerCluster);
            // Such a run is left out only after start has been updated, because the next run's
            // offset builds on it.
            if (run.dwRawOffset == 0)
                continue;
            m_LogFileRuns.push_back(
                LogFileRun{quint32(quint64(start) / m_wSectorsPerCluster), run.dwLength - 1});
        }
    }
    return !m_LogFileRuns.empty();
}

QByteArray NTFileSys::ReadFileRunList(StoredNTDIR* entry, quint32* tableBytes, quint32* clusters, void* residentBuffer,
                                      quint64* initialized)
{
    *tableBytes = 0;
    *clusters = 0;
    if (initialized)
        *initialized = ~quint64(0);
    unsigned char record[L];
    quint64 sector = quint64(entry->llLocation);
    quint64 secondHalf = 0;
    // Without found records the entry's id is its MFT record number; otherwise llLocation already
    // holds the record's sector.
    if (m_FoundRecords.empty())
        sector = RunListLookup(entry->dwId, &secondHalf);
    ReadRecord(sector, secondHalf, record);
    if (!IsFileRecord(record))
        return {};
    AttrLocator locator;
    bool listed = false;
    // Byte 22 holds the record's flags: 0 and 1 are a deleted and a live file, 2 and 3 a deleted
    // and a live folder, whose runs belong to its index.
    const bool found = record[22] < 2 ? FindDataAttributeInBuffer(record, &locator, &listed)
                                      : FindIndexAttribute(record, &locator, &listed);
    if (!found)
        return {};
    if (locator.bResident) {
        const int a = locator.wOffset;
        *tableBytes = locator.wOffset;
        if (residentBuffer && FitsInRecord(a + 24, 0)) {
            // The cap keeps the copy inside the record: for an attribute at 336 at most 664 bytes
            // are copied, whatever length it claims.
            const int length = std::min<int>(ReadLE16(record + a + 16), L - (a + 24));
            std::memcpy(residentBuffer, record + a + 24, size_t(length));
        }
        return {};
    }

    std::vector<RunRecord> plain;
    std::vector<CompressedRunRecord> compressed;
    quint64 sectors = 0;
    // Reads the entry's compressed flag on each call, so ApplyCompression has to run before the
    // first call; otherwise the runs land in the table that is not returned.
    auto collect = [&](unsigned char* r, AttrLocator* at, bool keep) {
        sectors += (entry->bFlags & 0x02) ? CollectCompressedRuns(r, at, &compressed, keep)
                                          : CollectRuns(r, at, &plain, keep);
    };
    if (!listed) {
        ApplyCompression(entry, locator.bCompression);
        collect(record, &locator, false);
        if (initialized)
            *initialized = InitializedBytes(record);
        // A record that lost its run list: the one the $LogFile gave back.
        const auto queued = m_UnsizedIndex.constFind(entry->dwId);
        // Used only if the record gave no sectors, the entry's size came from elsewhere and a node
        // is queued under its id. The record's initialized size is then dropped, so the whole file
        // counts as written.
        if (sectors == 0 && entry->bSizeFromExtensionRecord && queued != m_UnsizedIndex.cend()) {
            const UnsizedFileNode& node = m_UnsizedFiles[queued.value()];
            if (initialized)
                *initialized = ~quint64(0);
            *tableBytes = quint32(node.runTable.size());
            *clusters = m_wSectorsPerCluster ? quint32(node.llRunSectors / m_wSectorsPerCluster) : 0;
            return node.runTable;
        }
    } else {
        const QVector<quint32> records = GetAttributeListRecords(record);
        unsigned char extent[L];
        for (int i = 0; i < records.size(); ++i) {
            // An unreadable extent ends the collection but keeps the runs before it; going on
            // would put later runs at the wrong place in the file.
            if (!ReadRecordNumber(records[i], extent) || !IsFileRecord(extent))
                break;
            AttrLocator at;
            if (!FindDataAttributeInBuffer(extent, &at) || at.bResident)
                continue;
            // NTFS keeps the sizes in the first extent of an attribute only, so later extents must
            // not replace them.
            if (i == 0) {
                ApplyCompression(entry, at.bCompression);
                if (initialized)
                    *initialized = InitializedBytes(extent);
            }
            // Here keep is set, so a fault in one extent does not throw away the runs of the
            // extents before it.
            collect(extent, &at, true);
        }
    }
    QByteArray table = (entry->bFlags & 0x02)
        ? QByteArray(reinterpret_cast<const char*>(compressed.data()), int(compressed.size() * sizeof(CompressedRunRecord)))
        : QByteArray(reinterpret_cast<const char*>(plain.data()), int(plain.size() * sizeof(RunRecord)));
    *tableBytes = quint32(table.size());
    *clusters = m_wSectorsPerCluster ? quint32(sectors / m_wSectorsPerCluster) : 0;
    return table;
}

// The order of the cases matters: carved files and FAT entries have no MFT record of this volume
// to read, so both must be dealt with before FileByteRuns is reached.
bool NTFileSys::EntryByteRuns(const tagNTDIR& e, bool, ByteRuns* runs)
{
    const quint64 end = (m_llVolumeStart + m_llVolumeSectors) * kNtfsSectorBytes;
    const CarvedLocation carved = CarvedFileLocation();
    if (carved.Holds(e)) {
        quint64 first = 0;
        // BuildCarvedClusterList takes a 32-bit cluster; a larger one is refused, as narrowing
        // would point to another place.
        if (!carved.Unit(e.llLocation, &first) || first > 0xFFFFFFFFu)
            return false;
        for (quint32 c : BuildCarvedClusterList(quint32(first), qint64(e.llSize)))
            AddByteRun(runs, quint64(carved.Bytes(c)), carved.unitBytes, end);
        return true;
    }
    if (e.bFileSystemCode == kEntryFat) {
        if (e.bSectorsPerCluster == 0)
            return false;
        AddRemnantRun(runs, m_llVolumeStart * kNtfsSectorBytes, e, kNtfsSectorBytes, end);
        return true;
    }
    if ((e.bFlags & kFoundBySignature) || IsFolder(e))
        return false;
    return FileByteRuns(e, runs);
}

bool NTFileSys::FileByteRuns(const tagNTDIR& e, ByteRuns* runs)
{
    const quint64 size = e.llSize;
    // An empty file succeeds with no runs at all, before its record is read.
    if (size == 0)
        return true;
    // The reader may rewrite the entry's compression flag: it gets a copy.
    StoredNTDIR entry = e;
    quint32 tableBytes = 0;
    quint32 clusters = 0;
    quint64 initialized = 0;
    const QByteArray table = ReadFileRunList(&entry, &tableBytes, &clusters, nullptr, &initialized);
    // Tests the copy's flag after the read, since ReadFileRunList may have corrected it. An empty
    // table covers resident data as well as records that could not be used.
    if (table.isEmpty() || (entry.bFlags & kCompressed) || m_wSectorsPerCluster == 0)
        return false;
    const quint64 clusterBytes = quint64(m_wSectorsPerCluster) * kNtfsSectorBytes;
    const quint64 origin = m_llVolumeStart * kNtfsSectorBytes;
    // The whole volume, also where a cut source ends before it: the saver
    // tells a file it holds nothing of from one it holds in part.
    const quint64 end = (m_llVolumeStart + qMax(m_llVolumeSectors, m_llBootSectors)) * kNtfsSectorBytes;
    quint64 done = 0;
    qint64 start = 0;
    for (const RunRecord& r : RunsOf<RunRecord>(table)) {
        if (done == size)
            break;
        start = RunStartSector(start, r, m_wSectorsPerCluster);
        const quint64 bytes = qMin(quint64(r.dwLength) * clusterBytes, size - done);
        // Testing done first keeps the unsigned subtraction from wrapping. For a size of 10,000,
        // 5,000 initialized bytes and one run of three 4,096-byte clusters, bytes is 10,000 and
        // written 5,000; the other 5,000 follow as zeros.
        const quint64 written = r.bOffsetWidth == 0 || done >= initialized ? 0 : qMin(bytes, initialized - done);
        if (written) {
            // Data past the volume's end is not this file's: the runs end there.
            const quint64 at = start < 0 ? end : origin + quint64(start) * kNtfsSectorBytes;
            AddByteRun(runs, at, written, end);
            // Compares against the room left, so that at + written cannot overflow. A negative
            // start was set to end above and stops here too.
            if (at >= end || written > end - at)
                break;
        }
        AddZeroRun(runs, bytes - written);
        done += bytes;
    }
    return true;
}

// Walks upwards from the start cluster, passing over clusters in use when m_bCarveFreeOnly is set.
// With 4,096-byte clusters, 10,000 bytes from cluster 50 need three: 50, 51, 52, or 50, 52, 53 if
// 51 is in use. The list is shorter when the volume ends first.
QVector<quint32> NTFileSys::BuildCarvedClusterList(quint32 startCluster, qint64 size) const
{
    QVector<quint32> list;
    if (size <= 0 || m_wSectorsPerCluster == 0)
        return list;
    const quint64 volumeClusters = m_llVolumeSectors / m_wSectorsPerCluster;
    const qint64 clusterBytes = qint64(m_wSectorsPerCluster) * kNtfsSectorBytes;
    // Rounded up to whole clusters and capped at the volume's count, so a damaged size cannot ask
    // for more than the volume holds.
    const quint64 wanted = std::min<quint64>((quint64(size) + clusterBytes - 1) / clusterBytes, volumeClusters);
    FreeRunCursor free(m_FreeRuns);
    for (quint64 c = startCluster; c < volumeClusters && size > 0 && quint64(list.size()) < wanted; ++c) {
        if (m_bCarveFreeOnly && !free.Holds(c))
            continue;
        list.append(quint32(c));
        size -= clusterBytes;
    }
    return list;
}
