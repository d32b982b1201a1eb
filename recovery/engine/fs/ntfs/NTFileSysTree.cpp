/*
 * Builds the result tree by walking folder indexes down from the root record. WalkFolder reads a
 * folder's record and passes its index blocks and root entries to WalkEntries; AddIndexEntry
 * stores each accepted entry and calls WalkFolder again for a folder. m_RecordState holds the
 * records already met, which SweepRootFolders skips when the root index gave nothing. Records are
 * read through m_MftRuns, so the $MFT's run list must be loaded first. An unreadable index block
 * is noted against its folder and the walk goes on.
 */
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int L = kNtfsRecordBytes;
constexpr int kEntryHeader = 82;            // index entry bytes before the name
// Folder levels walked below the root; deeper ones are left to the orphan pass.
constexpr quint32 kMaxWalkDepth = 256;
// Entries between two rounds of progress signals.
constexpr quint32 kSignalEvery = 256;

// Replaces each sector's last two bytes by its update-sequence array entry.
bool FixUpBlock(unsigned char* block, quint32 bytes)
{
    const quint32 usa = ReadLE16(block + 4);
    const quint32 count = ReadLE16(block + 6);
    const quint32 sectors = bytes / kNtfsSectorBytes;
    // Keeps the array inside the block, so the copies below read no further than its end.
    if (count == 0 || usa + 2 * quint64(count) > bytes)
        return false;
    // The first array entry is the sequence number itself, hence the extra 2 bytes and s + 1: a
    // count of 9 restores 8 sectors, which is a block of 4,096 bytes.
    for (quint32 s = 0; s < sectors && s + 1 < count; ++s)
        std::memcpy(block + s * kNtfsSectorBytes + 510, block + usa + 2 + 2 * s, 2);
    return true;
}

// Where the virtual sectors of an attribute lie on the volume.
struct Extent {
    static constexpr qint64 kSparse = -1;
    static constexpr qint64 kNotHeld = -2;   // past what the source holds: never read
    quint64 virtualStart;
    quint64 sectors;
    // A sector of the volume, or one of the two negative values above.
    qint64 volumeStart;
};

} // namespace

void NTFileSys::MarkRecord(quint32 recordNumber)
{
    // Record numbers come from entries on the disk and may lie past the table; those are ignored.
    if (recordNumber < m_RecordState.size())
        m_RecordState[recordNumber] = 1;
}

bool NTFileSys::IsRecordMarked(quint32 recordNumber) const
{
    return recordNumber < m_RecordState.size() && m_RecordState[recordNumber] != 0;
}

// *unreadable is written only when the runs hold the record. For a number outside them it keeps
// the caller's value, so callers set it to false beforehand.
bool NTFileSys::ReadListedRecord(quint32 recordNumber, unsigned char* record, bool* unreadable) const
{
    std::memset(record, 0, L);
    quint64 second = 0;
    const quint64 sector = RunListLookup(recordNumber, &second);
    if (sector == 0)
        return false;
    const bool read = ReadRecord(sector, second, record);
    if (unreadable)
        *unreadable = !read;
    return IsFileRecord(record);
}

void NTFileSys::NoteIndexPartlyRead(quint32 folder)
{
    // The root's note waits in a flag until BuildTreeFromRoot ends, where it is reported under
    // folder id 0 instead of the record number.
    if (folder == m_nRootRecord)
        m_bRootIndexPartlyRead = true;
    else
        ResultStore::NoteFolderPartlyRead(folder, kEntryNtfs);
}

quint32 NTFileSys::FindFolderId(quint32 key) const
{
    return m_FolderIds.value(key, 0);
}

// An entry with id 0 is taken back out of the found counts, and a file's size out of the total.
// Only such a folder returns false; a file carries on to the parent check.
bool NTFileSys::PlaceEntry(tagNTDIR* record)
{
    if (record->dwId == 0) {
        GlobalApp& app = App();
        app.dwScanCountC -= 1;
        if (IsFolder(*record)) {
            app.dwScanCountB -= 1;
            return false;
        }
        app.qwFoundSize -= record->llSize;
        app.dwFileCount -= 1;
    }
    // Record 5 is the NTFS root directory, so entries without a usable parent go there.
    if (record->dwParentId <= 1)
        record->dwParentId = 5;
    return true;
}

void NTFileSys::EnsureTreeRoot()
{
    GlobalApp& app = App();
    // The entry count doubles as the sign that the root exists. It must therefore be tested before
    // an entry is counted, as AddEntry does, or the root would never be created.
    if (app.dwScanCountC != 0)
        return;
    emit SetMaxProgressValue(RecordCount());
    m_dwProgress = 1;
    emit SetProgressValue(1);
    app.dwScanCountC += 1;
    app.dwScanCountB += 1;
    Store()->CreateTreeRoot(kModeNtfs);
    emit SetStatusMsg(false);
}

void NTFileSys::ReportProgress(bool force)
{
    if (!force && ++m_dwSignalsDue < kSignalEvery)
        return;
    m_dwSignalsDue = 0;
    emit SetProgressValue(m_dwProgress);
    emit SetStatusMsg(false);
    emit ProcessInfo(QString::number(App().dwScanCountC) + QLatin1Char(' ') + tr("Entries Found"));
}

void NTFileSys::AddEntry(tagNTDIR* entry, char16_t* name)
{
    EnsureTreeRoot();
    App().dwScanCountC += 1;
    if (entry->bFileSystemCode == 0)
        entry->bFileSystemCode = kEntryNtfs;
    Store()->AddEntryToTree(entry, name, kModeNtfs);
    ++m_dwProgress;
    ReportProgress(false);
}

void NTFileSys::AddPlaceholderFolder(quint32 id, quint32 parent, const QString& text)
{
    tagNTDIR entry{};
    entry.bAttributes = 0x10;
    entry.dwId = id;
    entry.llLocation = id;
    entry.dwParentId = parent;
    char16_t name[kNtfsNameUnits + 1];
    CopyEntryName(text, name);
    EnsureTreeRoot();
    App().dwScanCountB += 1;
    AddEntry(&entry, name);
    ListFolder(id, id);
}

void NTFileSys::BuildTreeFromRoot()
{
    m_FolderIds.clear();
    m_dwProgress = 0;
    m_dwSignalsDue = 0;
    m_bRootIndexPartlyRead = false;
    MarkRecord(m_nRootRecord);
    WalkFolder(m_nRootRecord);
    // A count still at 0 means that not even the tree's root was made, because the root index
    // yielded no entry.
    if (!Request().Stopped() && App().dwScanCountC == 0)
        SweepRootFolders();
    if (!Request().Stopped() && App().dwScanCountC != 0) {
        CollectOrphans();
        ReportProgress(true);
    }
    if (m_bRootIndexPartlyRead)
        ResultStore::NoteFolderPartlyRead(0, 0);
}

bool NTFileSys::WalkFolder(quint32 recordNumber)
{
    // The walk recurses with record buffers on the stack at each level, so the limit also bounds
    // stack use.
    if (m_dwWalkDepth >= kMaxWalkDepth)
        return true;
    MarkRecord(recordNumber);
    unsigned char record[L];
    bool unreadable = false;
    if (!ReadListedRecord(recordNumber, record, &unreadable)) {
        if (unreadable)
            NoteIndexPartlyRead(recordNumber);
        return true;
    }
    AttrLocator locator;
    bool listed = false;
    if (!FindIndexAttribute(record, &locator, &listed) || locator.bKind != 0x10)
        return true;
    // Paired with the decrement at the end; a return placed between the two would leave the depth
    // raised for the rest of the scan.
    ++m_dwWalkDepth;
    if (locator.bResident) {
        WalkIndexRoot(record, locator.wOffset, recordNumber);
    } else {
        std::vector<RunRecord> runs;
        // The index's runs are spread over several records. WalkIndexAllocation derives positions
        // by adding up run lengths, so the loop stops at the first record it cannot use: later
        // runs would land at wrong positions.
        if (listed) {
            const QVector<quint32> extents = GetAttributeListRecords(record);
            unsigned char extent[L];
            for (quint32 n : extents) {
                AttrLocator at;
                if (!ReadListedRecord(n, extent, &unreadable) || !FindIndexAttribute(extent, &at)) {
                    if (unreadable)
                        NoteIndexPartlyRead(recordNumber);
                    break;
                }
                if (!at.bResident && at.wOffset != 0)
                    CollectRuns(extent, &at, &runs, true);
            }
        } else {
            CollectRuns(record, &locator, &runs, false);
        }
        if (!runs.empty())
            WalkIndexAllocation(runs, recordNumber);
        // A large index keeps entries in its root as well as in its blocks, so both are walked.
        if (locator.wIndexEntry != 0)
            WalkIndexRoot(record, locator.wIndexEntry, recordNumber);
    }
    --m_dwWalkDepth;
    return true;
}

bool NTFileSys::WalkIndexRoot(unsigned char* record, int firstEntry, quint32 folder)
{
    if (firstEntry <= 0 || firstEntry >= L - kEntryHeader || !CheckRecord(record))
        return false;
    return WalkEntries(record, firstEntry, L, folder);
}

// Entries from first up to end; the walk ends at the entry flagged last.
bool NTFileSys::WalkEntries(const unsigned char* block, int first, int end, quint32 folder)
{
    int at = first;
    for (int n = 0; at >= 0 && at + 16 <= end && n < 4096; ++n) {
        if (Request().Stopped())
            return false;
        const quint16 length = ReadLE16(block + at + 8);
        const quint16 flags = ReadLE16(block + at + 12);
        // A length below 16 cannot hold the fixed part, and 0 would keep the walk on the same
        // entry.
        if (length < 16 || at + length > end)
            return false;
        if (flags & 0x02)
            return true;
        // Byte 80 counts the name's 16-bit units: 11 of them end 82 + 22 = 104 bytes into the
        // entry. An entry too short for its name is passed over, and its length still leads to the
        // next.
        const int nameEnd = at + kEntryHeader + 2 * block[at + 80];
        if (length >= kEntryHeader && nameEnd <= at + length)
            AddIndexEntry(block + at, folder);
        at += length;
    }
    return true;
}

// Lays the runs end to end as virtual sectors, then reads the index block by block in that
// numbering, since a block may cross from one run into the next.
bool NTFileSys::WalkIndexAllocation(const std::vector<RunRecord>& runs, quint32 folder)
{
    std::vector<Extent> extents;
    quint64 total = 0;
    qint64 start = 0;
    // A damaged run list may claim millions of clusters past the source's end.
    const quint64 held = m_llVolumeSectors;
    for (const RunRecord& run : runs) {
        start = RunStartSector(start, run, m_wSectorsPerCluster);
        const quint64 sectors = quint64(m_wSectorsPerCluster) * run.dwLength;
        if (run.bOffsetWidth == 0) {
            extents.push_back(Extent{total, sectors, Extent::kSparse});
        } else {
            // Splits a run at the end of the source: with 1,000 sectors held, a run of 160 at
            // sector 900 gives an extent of 100 and one of 60 that is not held.
            const quint64 inside = start < 0 || quint64(start) >= held ? 0 : std::min(sectors, held - quint64(start));
            if (inside)
                extents.push_back(Extent{total, inside, start});
            if (inside < sectors)
                extents.push_back(Extent{total + inside, sectors - inside, Extent::kNotHeld});
        }
        // Sparse and unheld sectors count too, so that later runs keep their place in the
        // attribute.
        total += sectors;
    }
    if (extents.empty() || total == 0)
        return true;
    auto extentAt = [&](quint64 v) {
        // Finds the last extent that starts at or before v: with starts 0, 100 and 160, v = 120
        // gives the second. The first extent starts at 0, so there is one to step back to.
        return std::prev(std::upper_bound(extents.begin(), extents.end(), v,
                                          [](quint64 x, const Extent& ex) { return x < ex.virtualStart; }));
    };
    // Reads virtual sectors [v, v + count) of the attribute; sparse ones read
    // as zeros. False when a sector could not be read.
    auto readVirtual = [&](quint64 v, quint32 count, unsigned char* out) {
        std::memset(out, 0, size_t(count) * kNtfsSectorBytes);
        bool read = true;
        // After a failed extent the loop still goes on, so the buffer position and v stay in step.
        // Only the first extent can have a nonzero skip.
        for (auto e = extentAt(v); count != 0 && e != extents.end(); ++e) {
            const quint64 skip = v - e->virtualStart;
            const quint32 take = quint32(std::min<quint64>(count, e->sectors - skip));
            if (e->volumeStart == Extent::kNotHeld
                || (e->volumeStart >= 0 && !ReadSectors(quint64(e->volumeStart) + skip, take, out)))
                read = false;
            out += size_t(take) * kNtfsSectorBytes;
            v += take;
            count -= take;
        }
        return read;
    };

    // Index blocks are 2,048 bytes when a second block begins 2,048 bytes in.
    quint32 blockSectors = 4;
    std::vector<unsigned char> block(8 * kNtfsSectorBytes);
    if (extents.front().sectors > 7 && total >= 8) {
        readVirtual(0, 8, block.data());
        blockSectors = (block[2048] == 'I' && block[2049] == 'N') ? 4 : 8;
    }
    const quint32 blockBytes = blockSectors * kNtfsSectorBytes;
    for (quint64 v = 0; v + blockSectors <= total; v += blockSectors) {
        if (Request().Stopped())
            return true;
        // The blocks of a run past the source's end are passed over as one.
        const auto e = extentAt(v);
        if (e->volumeStart == Extent::kNotHeld && v + blockSectors <= e->virtualStart + e->sectors) {
            NoteIndexPartlyRead(folder);
            const quint64 end = e->virtualStart + e->sectors;
            // Steps back one block because the loop adds one. With blocks of 8 sectors and an
            // extent ending at 1004, v becomes 992 and then 1000, the block that straddles the end
            // and is read in the normal way.
            v = (end / blockSectors) * blockSectors - blockSectors;
            continue;
        }
        // An unreadable block loses its own entries, not those of the blocks after it.
        if (!readVirtual(v, blockSectors, block.data())) {
            NoteIndexPartlyRead(folder);
            continue;
        }
        // A block without this signature ends the walk over the blocks; WalkFolder still takes the
        // entries in the index root.
        if (std::memcmp(block.data(), "INDX", 4) != 0)
            return false;
        if (!FixUpBlock(block.data(), blockBytes))
            continue;
        // The index header at 24: entries from its offset, up to its used length.
        const quint64 first = 24 + quint64(ReadLE32(block.data() + 24));
        // Computed in 64 bits, so a damaged offset near 4 GiB cannot wrap round to a small one.
        // The test below then keeps both values within the block before they become int.
        const quint64 end = std::min<quint64>(blockBytes, 24 + quint64(ReadLE32(block.data() + 28)));
        if (first + 16 <= end)
            WalkEntries(block.data(), int(first), int(end), folder);
    }
    return true;
}

void NTFileSys::AddIndexEntry(const unsigned char* e, quint32 folder)
{
    // A DOS name repeats a long name listed beside it.
    if (e[81] == 2)
        return;
    GlobalApp& app = App();
    // These are the low 32 bits of the 8-byte file reference; its top 16 bits are a sequence
    // number, which is not read.
    const quint32 record = ReadLE32(e);
    const quint32 parent = ReadLE32(e + 16);
    const quint64 size = ReadLE64(e + 64);
    // The file flags begin at byte 72, so the NTFS folder flag 0x10000000 shows up as 0x10 in byte
    // 75.
    const bool folderEntry = (ReadLE32(e + 75) & 0xFFF) != 0;
    // The root directory lists itself, so its own record is refused here along with records 0 and
    // 1.
    if (record == 0 || record == 1 || record == m_nRootRecord || parent == 0 || qint64(size) < 0 ||
        size >= m_llVolumeSectors * kNtfsSectorBytes)
        return;
    // A folder already in the tree is a damaged index (a link back to an ancestor).
    if (folderEntry && (FindFolderId(record) != 0 || m_dwWalkDepth >= kMaxWalkDepth))
        return;
    // Marked only after the checks above, so the record of a refused entry is not marked here and
    // a later pass can still take it.
    MarkRecord(record);

    tagNTDIR entry{};
    entry.llSize = size;
    entry.llLocation = record;
    entry.dwId = record;
    entry.dwParentId = parent;
    // Byte 73 is the second byte of the file flags: 0x08 there is the compressed flag 0x800, and
    // 0x40 the encrypted flag 0x4000.
    entry.bFlags = e[73] == 0x08 ? 0x02 : e[73] == 0x40 ? 0x08 : 0;
    entry.dwModDate = ReadLE32(e + 36);
    entry.dwModTime = ReadLE32(e + 32);
    entry.dwCreateDate = ReadLE32(e + 28);
    entry.dwCreateTime = ReadLE32(e + 24);
    entry.bAttributes = folderEntry ? 0x10 : 0x20;
    // The length byte allows 255 units at most, so the zeroed array always keeps a closing zero.
    char16_t name[kNtfsNameUnits + 1] = {};
    for (int i = 0; i < e[80]; ++i)
        name[i] = char16_t(ReadLE16(e + kEntryHeader + 2 * i));

    // The folder being walked is in the tree already, so only a different parent has to be looked
    // up. A missing one is added first, under the root, so that the entry has a parent to go to.
    if (parent != folder && FindFolderId(parent) == 0)
        AddPlaceholderFolder(parent, m_nRootRecord, QStringLiteral("REF-") + QString::number(parent));
    AddEntry(&entry, name);
    app.qwFoundSize += size;
    if (folderEntry) {
        // The folder is stored and listed before its walk, because the walk stores children under
        // it.
        app.dwScanCountB += 1;
        ListFolder(record, record);
        WalkFolder(record);
    } else {
        app.dwFileCount += 1;
    }
}

void NTFileSys::SweepRootFolders()
{
    // This raises the entry count even if the sweep finds nothing, so BuildTreeFromRoot goes on to
    // the orphan pass unless stopped.
    EnsureTreeRoot();
    const quint32 count = RecordCount();
    // Records 0 to 15 are reserved for NTFS itself and fill 32 sectors; record 16 needs 34.
    if (m_RecordState.empty() || m_dwMftSectors <= 33)
        return;
    unsigned char record[L];
    for (quint32 r = 16; r < count; ++r) {
        if (r % 8 == 0) {
            ++m_dwProgress;
            if (Request().Stopped())
                return;
        }
        // Walking a folder found earlier in this loop may have marked this record already.
        if (IsRecordMarked(r) || !ReadListedRecord(r, record))
            continue;
        quint32 parent = 0;
        GetParentRecordNumber(record, &parent);
        if (parent != m_nRootRecord)
            continue;
        MarkRecord(r);
        // In the record's flags 1 means in use and 2 a folder, so 2 is a deleted folder and 3 a
        // live one.
        const bool folder = record[22] >= 2;
        if (AddOrphanRecord(r, parent) && folder) {
            ListFolder(r, r);
            WalkFolder(r);
        }
    }
}
