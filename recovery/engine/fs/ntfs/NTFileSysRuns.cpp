/*
 * Turns NTFS run lists into tables of runs and finds a FILE record's sectors through such a table.
 * The collecting methods share one walker, WalkRuns, which hands each decoded run to a lambda that
 * appends a table entry and adds up sectors; CollectedSectors then turns the way the walk ended
 * into the return value. Methods given a record pass it through CheckRecord first, while those
 * given a byte array close the list with a 0 and start at offset 0. RunListLookup reads the
 * finished tables, m_MftRuns unless the caller names another.
 */
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"


namespace {

constexpr int kUnitClusters = 16;   // clusters of one compression unit

enum class ListEnd { Whole, Empty, Malformed };

// Decodes the run list at *offset, handing each run to take(run, first) and
// moving *offset past it. The runs handed over before a fault stay with the caller.
template <class Take>
ListEnd WalkRuns(const unsigned char* r, quint16* offset, Take take, int size = kNtfsRecordBytes)
{
    // Decoding moves this copy, so after a malformed field *offset still stands behind the last
    // good run.
    int at = *offset;
    if (at >= size || r[at] == 0)
        return ListEnd::Empty;
    for (bool first = true;; first = false) {
        RunField run;
        const RunStep step = NextRun(r, &at, &run, size);
        if (step == RunStep::End)
            return ListEnd::Whole;
        if (step == RunStep::Malformed)
            return ListEnd::Malformed;
        *offset = quint16(at);
        take(run, first);
    }
}

// What a collector reports: the sectors it appended, or 0 for an empty list
// and for a malformed one, which also empties the table unless the caller
// keeps what was read before the fault.
template <class Run> quint64 CollectedSectors(ListEnd end, bool keep, quint64 sectors, std::vector<Run>* table)
{
    if (end == ListEnd::Empty)
        return 0;
    if (end == ListEnd::Malformed && !keep) {
        // The whole table goes, runs appended by earlier calls included. Callers that join one
        // list from several records therefore pass keep for the later parts.
        table->clear();
        return 0;
    }
    return sectors;
}

} // namespace

std::vector<RunRecord> NTFileSys::DecodeRunList(unsigned char* r, quint16* offset, quint64* sectorTotal) const
{
    std::vector<RunRecord> runs;
    if (!CheckRecord(r))
        return runs;
    // The sum starts from the caller's total and is written back only after a whole list, so a
    // fault leaves *sectorTotal as it was, although *offset has moved.
    quint64 total = *sectorTotal;
    const ListEnd end = WalkRuns(r, offset, [&](const RunField& f, bool first) {
        runs.push_back(RunRecord{0, f.dwLength, f.dwRawOffset, f.bOffsetWidth, quint8(first ? 'S' : 'M')});
        total += quint64(m_wSectorsPerCluster) * f.dwLength;
    });
    if (end != ListEnd::Whole)
        return {};
    *sectorTotal = total;
    return runs;
}

quint64 NTFileSys::CollectRuns(unsigned char* r, AttrLocator* locator, std::vector<RunRecord>* table, bool keep) const
{
    if (!CheckRecord(r))
        return 0;
    return AppendRuns(r, kNtfsRecordBytes, &locator->wOffset, table, keep);
}

quint64 NTFileSys::CollectCompressedRuns(unsigned char* r, AttrLocator* locator,
                                         std::vector<CompressedRunRecord>* table, bool keep) const
{
    if (!CheckRecord(r))
        return 0;
    return AppendCompressedRuns(r, kNtfsRecordBytes, &locator->wOffset, table, keep);
}

// A kept list may stop at its last run without the closing 0: its end is the buffer's.
quint64 NTFileSys::CollectRuns(const QByteArray& list, std::vector<RunRecord>* table) const
{
    quint16 offset = 0;
    // The cut leaves at most 65,535 bytes with the closing 0, so each position in the list fits
    // the 16-bit offset. An empty array becomes a lone 0, which counts as an empty list.
    const QByteArray closed = list.left(0xFFFE) + '\0';
    return AppendRuns(reinterpret_cast<const unsigned char*>(closed.constData()), closed.size(), &offset, table, false);
}

quint64 NTFileSys::CollectCompressedRuns(const QByteArray& list, std::vector<CompressedRunRecord>* table) const
{
    quint16 offset = 0;
    const QByteArray closed = list.left(0xFFFE) + '\0';
    return AppendCompressedRuns(reinterpret_cast<const unsigned char*>(closed.constData()), closed.size(), &offset,
                                table, false);
}

quint64 NTFileSys::AppendRuns(const unsigned char* r, int size, quint16* offset, std::vector<RunRecord>* table,
                              bool keep) const
{
    quint64 sectors = 0;
    const ListEnd end = WalkRuns(r, offset, [&](const RunField& f, bool first) {
        // Each call marks its first run 'S' again. That suits a list continued in another record,
        // whose first offset counts from the volume's start and not from the run before it.
        table->push_back(RunRecord{0, f.dwLength, f.dwRawOffset, f.bOffsetWidth, quint8(first ? 'S' : 'M')});
        // Widened before multiplying: 8 sectors times 0x20000000 clusters is already 2^32.
        sectors += quint64(m_wSectorsPerCluster) * f.dwLength;
    }, size);
    return CollectedSectors(end, keep, sectors, table);
}

// Builds the table for a compressed attribute. Runs with an offset are stored as they come; a
// sparse run is what shows that the data before it may have ended inside a compression unit, so
// only then is the previous entry split or flagged.
quint64 NTFileSys::AppendCompressedRuns(const unsigned char* r, int size, quint16* offset,
                                        std::vector<CompressedRunRecord>* table, bool keep) const
{
    quint64 sectors = 0;
    const ListEnd end = WalkRuns(r, offset, [&](const RunField& f, bool first) {
        const quint8 mark = first ? 'S' : 'M';
        sectors += quint64(m_wSectorsPerCluster) * f.dwLength;
        if (f.bOffsetWidth != 0) {
            table->push_back(CompressedRunRecord{f.dwLength, f.dwRawOffset, f.bOffsetWidth, mark, 0, 0});
            return;
        }
        // A sparse run: how much of its compression unit the data before it filled.
        quint32 used = 0;
        if (!table->empty()) {
            CompressedRunRecord& p = table->back();
            if (p.dwLength > kUnitClusters) {
                // Whole units stay in the previous entry and the rest becomes an entry of its own:
                // 20 clusters become 16 and 4.
                const quint32 tail = p.dwLength % kUnitClusters;
                p.dwLength -= tail;
                p.bUnitTail = p.bHole = 0;
                // The added entry has offset width 0, so RunStartSector leaves the start alone and
                // the next stored offset still counts from the start of the unsplit run. The
                // append may move the vector's storage, so p must not be used after it.
                if (tail != 0)
                    table->push_back(CompressedRunRecord{tail, p.dwLength + p.dwRawOffset, 0, 'M', 1, 0});
                used = tail;
            } else if (p.dwLength < kUnitClusters) {
                p.bUnitTail = 1;
                used = p.dwLength;
            }
        }
        // After a tail of 4 clusters, fill is 12. A sparse run of 12 is then wholly unit fill, and
        // one of 30 becomes 12 clusters of fill and a hole of 18. With used at 0, after whole
        // units or at the start of the table, the entire run is a hole.
        const quint32 fill = kUnitClusters - used;
        if (used == 0)
            table->push_back(CompressedRunRecord{f.dwLength, 0, 0, mark, 0, 1});
        else if (f.dwLength <= fill)
            table->push_back(CompressedRunRecord{f.dwLength, 0, 0, mark, 1, 0});
        else {
            table->push_back(CompressedRunRecord{fill, 0, 0, 0, 1, 0});
            table->push_back(CompressedRunRecord{f.dwLength - fill, 0, 0, mark, 0, 1});
        }
    }, size);
    return CollectedSectors(end, keep, sectors, table);
}

// Gives the space the runs cover, not the attribute's data size, and moves locator->wOffset past
// the runs as CollectRuns does.
void NTFileSys::GetRunListBytes(unsigned char* r, quint64* bytes, AttrLocator* locator) const
{
    std::vector<RunRecord> table;
    *bytes = CollectRuns(r, locator, &table, false) * kNtfsSectorBytes;
}

quint64 NTFileSys::RunListLookup(quint32 recordNumber, quint64* secondHalf) const
{
    return RunListLookup(recordNumber, secondHalf, m_MftRuns);
}

// Returns the sector of the record's first half, or 0 when the table does not reach it. With 8
// sectors per cluster, a first run of 4 clusters at sector 1000 covers 32 sectors: record 3 has
// target 6 and lies at 1006. A *secondHalf of 0 means no separate sector was found for the second
// half.
quint64 NTFileSys::RunListLookup(quint32 recordNumber, quint64* secondHalf, const std::vector<RunRecord>& table) const
{
    *secondHalf = 0;
    if (recordNumber > m_llVolumeSectors)
        return 0;
    const quint64 target = 2 * quint64(recordNumber);
    const quint64 spc = m_wSectorsPerCluster;
    const size_t n = table.size();
    auto length = [&](size_t i) { return i < n ? table[i].dwLength : 0; };
    quint64 covered = 0;
    qint64 start = 0;
    for (size_t i = 0; i < n && length(i) != 0; ++i) {
        const quint64 runSectors = spc * table[i].dwLength;
        covered += runSectors;
        start = RunStartSector(start, table[i], m_wSectorsPerCluster);
        if (covered < target)
            continue;
        // A single sector can be left over only when the sectors covered are odd in number, as
        // with one-sector clusters: after a run of 3 sectors, record 1 starts at the third.
        if (covered > target) {
            // Its second half lies in the next run when one sector of this run is left.
            if (covered - target == 1 && length(i + 1) != 0)
                *secondHalf = quint64(RunStartSector(start, table[i + 1], m_wSectorsPerCluster));
            return quint64(start) + (target - (covered - runSectors));
        }
        // Here covered equals target, so the record begins exactly at the next run, as record 16
        // does after 32 sectors. If that run is one sector long, the second half is in the run
        // after it.
        if (length(i + 1) == 0)
            return 0;
        const qint64 next = RunStartSector(start, table[i + 1], m_wSectorsPerCluster);
        if (spc * table[i + 1].dwLength == 1 && length(i + 2) != 0)
            *secondHalf = quint64(RunStartSector(next, table[i + 2], m_wSectorsPerCluster));
        return quint64(next);
    }
    return 0;
}
