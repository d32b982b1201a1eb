/*
 * Recovers lost run lists and sizes by replaying what the NTFS log says about them. Init turns the
 * log's extents into a list of page sectors and indexes the wanted files by cluster; FindLogStart
 * then picks a page, WalkRecords goes through the records from there, and Examine keeps the pieces
 * that belong to a target. ComputeResults weighs those pieces against each other, and WriteBack
 * turns the winners into run tables, so the public steps must run in that order. Page reads go
 * through the one buffer m_page, so loading a page invalidates pointers into the page before it.
 */
#include "recovery/engine/fs/ntfs/LogFileScanner.h"

#include "common/ByteOrder.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kPage = LogFileScanner::kPageBytes;
constexpr quint32 kPageHeader = 64;
constexpr quint32 kPageData = kPage - kPageHeader;     // 4,032 bytes of records a page
// A record's full size is this header plus the client length stored at its byte 24. Offsets to
// redo and undo data count from the end of this header.
constexpr quint32 kRecordHeader = 48;
constexpr quint32 kLargestRecord = 409600;
constexpr quint16 kUpdateMappingPairs = 9;
constexpr quint16 kSetNewAttributeSizes = 11;
// A $LogFile larger than this many pages is not a $LogFile.
constexpr quint64 kPageLimit = quint64(1) << 20;

} // namespace

LogFileScanner::LogFileScanner(const NTFileSys& fs) : m_fs(fs) {}

// Resets everything a search leaves behind, so one scanner can be started again with another list.
void LogFileScanner::Init(const std::vector<UnsizedFileNode>& unsized)
{
    m_targets = unsized;
    m_targetsByCluster.clear();
    // A multi-hash, because several FILE records can lie in one cluster; Examine tells them apart
    // by the other fields.
    for (size_t i = 0; i < m_targets.size(); ++i)
        m_targetsByCluster.insert(m_targets[i].dwCluster, i);
    m_clusterBytes = quint64(m_fs.m_wSectorsPerCluster) * kNtfsSectorBytes;
    m_pageSectors.clear();
    const quint64 pageSectors = kPage / kNtfsSectorBytes;
    for (const LogFileRun& run : m_fs.m_LogFileRuns) {
        const quint64 first = quint64(run.dwFirstCluster) * m_fs.m_wSectorsPerCluster;
        const quint64 sectors = (quint64(run.dwCountMinusOne) + 1) * m_fs.m_wSectorsPerCluster;
        // An extent that leaves the volume ends the list instead of being skipped, since the pages
        // after a gap would no longer follow on from those before it.
        if (first + sectors > m_fs.m_llVolumeSectors)
            break;
        // Only whole pages are taken, and collecting stops at the page limit. With 512-byte
        // sectors, 8 sectors a cluster, first cluster 100 and a stored count of 1, the run has 16
        // sectors from 800, which gives pages at 800 and 808.
        for (quint64 s = 0; s + pageSectors <= sectors && m_pageSectors.size() < kPageLimit; s += pageSectors)
            m_pageSectors.push_back(first + s);
    }
    // No page has this number, so the next LoadPage really reads.
    m_loadedPage = ~quint64(0);
    m_walkStart = m_searchedPages = 0;
    m_undoPairs.clear();
    m_redoPairs.clear();
    m_sizes.clear();
    m_candidates.clear();
    m_results.clear();
}

// Reads a page and applies its update sequence; false when it is not a record page.
bool LogFileScanner::LoadPage(quint64 page)
{
    // The outcome is remembered with the page, so a page that failed is not read again either.
    if (page == m_loadedPage)
        return m_loadedIsRecordPage;
    m_loadedPage = page;
    m_loadedIsRecordPage = false;
    if (page >= m_pageSectors.size() || !m_fs.ReadVolumeBytes(m_pageSectors[page], m_page, kPage)) {
        std::memset(m_page, 0, kPage);
        return false;
    }
    if (std::memcmp(m_page, "RCRD", 4) != 0)
        return false;
    // The last two bytes of each sector are restored from the words that start at byte 42. With
    // 512-byte sectors, the word at 42 goes to bytes 510 and 511, and the one at 44 to bytes 1022
    // and 1023.
    for (quint32 i = 0; i < kPage / kNtfsSectorBytes; ++i)
        std::memcpy(m_page + (i + 1) * kNtfsSectorBytes - 2, m_page + 42 + 2 * i, 2);
    m_loadedIsRecordPage = true;
    return true;
}

// Loads the following page without wrapping. The page in m_page changes, so the caller must not
// rely on its old contents.
bool LogFileScanner::ProbeNextPage(quint64 page)
{
    return page + 1 < m_pageSectors.size() && LoadPage(page + 1);
}

quint64 LogFileScanner::NextPage(quint64 page) const
{
    return page + 1 < m_pageSectors.size() ? page + 1 : kFirstRecordPage;
}

// Compares the LSN at byte 8 of successive pages. With 500, 620, 310 the third page is chosen;
// when the values never fall, the first record page stays chosen. A page that does not load ends
// the comparison, and the walk then begins at the first record page.
bool LogFileScanner::FindLogStart()
{
    const quint64 pages = m_pageSectors.size();
    if (m_targets.empty() || pages <= kFirstRecordPage)
        return false;
    // The oldest page of the circular log is where the page numbers fall back.
    quint64 chosen = kFirstRecordPage;
    quint64 previous = 0;
    for (quint64 p = kFirstRecordPage; p < pages; ++p) {
        if (!LoadPage(p)) {
            m_walkStart = kFirstRecordPage;
            return true;
        }
        const quint64 last = ReadLE64(m_page + 8);
        if (p > kFirstRecordPage && last < previous) {
            chosen = p;
            break;
        }
        previous = last;
    }
    return FindStartFrom(chosen, &m_walkStart, &m_searchedPages);
}

// A page may begin with the tail of a record begun on the page before it: the
// walk starts on a page that is known to begin with a whole record.
bool LogFileScanner::FindStartFrom(quint64 page, quint64* start, quint64* searched)
{
    // The page itself will do when the record named at its byte 24 lies wholly inside it. The test
    // for 4049 comes before the length is read: 4048 is the last offset at which a 48-byte header
    // still fits.
    if (LoadPage(page)) {
        const quint32 next = ReadLE16(m_page + 24);
        if (next > kPage)
            return false;
        if (next != 0 && next < 4049 && next + kRecordHeader + quint64(ReadLE32(m_page + next + 24)) <= 4095) {
            *start = page;
            return true;
        }
    }
    quint64 q = page;
    // Otherwise look for a page whose last record ends on it, because the page after it then
    // begins with a fresh record. The count limits the search to one trip round the log.
    for (quint64 k = 0; k < m_pageSectors.size(); ++k, q = NextPage(q)) {
        if (!LoadPage(q))
            continue;
        *searched += 1;
        const quint32 next = ReadLE16(m_page + 24);
        // A page is also settled when its next-record offset is past the end or points at a zero
        // LSN, as no record runs on from there.
        bool settled = next >= kPage || (next + 8 <= kPage && ReadLE64(m_page + next) == 0);
        // The record must carry the page's own last LSN and end inside the page. At offset 3800 a
        // client length of 200 ends at 4048 and settles it; a length of 300 ends at 4148 and runs
        // over, so the search goes on.
        if (!settled && next + kRecordHeader <= kPage)
            settled = ReadLE64(m_page + next) == ReadLE64(m_page + 8) &&
                      next + kRecordHeader + quint64(ReadLE32(m_page + next + 24)) <= kPage;
        if (settled) {
            *start = NextPage(q);
            return true;
        }
    }
    return false;
}

// Visits the records in log order, first from the start page to the end of the log, then once more
// from the first record page up to wrapEnd. What it finds goes into the kept lists.
bool LogFileScanner::WalkRecords()
{
    const quint64 pages = m_pageSectors.size();
    quint64 p = m_walkStart;
    quint64 end = pages;
    // After the end of the log the walk wraps round and stops short of the
    // pages it already passed over while looking for its start.
    const quint64 wrapEnd = m_walkStart > kFirstRecordPage + m_searchedPages + 1 ? m_walkStart - m_searchedPages - 1 : 0;
    bool wrapped = false;
    quint32 off = kPageHeader;
    quint64 previousLsn = 0;
    QByteArray assembled;
    // Restarts and the wrap can visit a page a few times at most.
    for (quint64 budget = 4 * pages + 16; budget > 0; --budget) {
        if (p >= end) {
            if (wrapped || wrapEnd <= kFirstRecordPage)
                return true;
            wrapped = true;
            // previousLsn is deliberately not reset here: the front of the log continues the
            // sequence, so a lower LSN there marks older records and ends the pass.
            p = kFirstRecordPage;
            end = wrapEnd;
            off = kPageHeader;
            continue;
        }
        bool passEnded = !LoadPage(p);
        bool nextPage = false;
        while (!passEnded && !nextPage) {
            if (off + kRecordHeader > kPage) {
                nextPage = true;
                break;
            }
            const unsigned char* header = m_page + off;
            const quint64 lsn = ReadLE64(header);
            const quint64 size = quint64(ReadLE32(header + 24)) + kRecordHeader;
            // An empty client area, an oversized record or a falling LSN means the bytes here no
            // longer continue the log. An equal LSN is accepted.
            if (size == kRecordHeader || size > kLargestRecord || lsn < previousLsn) {
                passEnded = true;
                break;
            }
            previousLsn = lsn;
            if (off + size <= kPage) {
                Examine(header, quint32(size));
                const quint64 recordEnd = off + size;
                // Fewer than 48 bytes left cannot hold another header, so once the page's last LSN
                // has been seen the walk moves on. A record that ends at 4060 leaves 36 bytes, for
                // example.
                if ((kPage - recordEnd <= 47 && lsn == ReadLE64(m_page + 8)) || recordEnd >= 4095)
                    nextPage = true;
                else
                    off = quint32(recordEnd);
                continue;
            }
            // A record across pages: the rest of this page, then the record
            // data of the pages after it.
            assembled.resize(int(size));
            // The first part must be copied before the next LoadPage, which overwrites the page
            // that header points into.
            quint64 got = kPage - off;
            std::memcpy(assembled.data(), header, got);
            quint64 q = p;
            while (got < size) {
                if (++q >= end || !LoadPage(q)) {
                    passEnded = true;
                    break;
                }
                const quint64 take = std::min<quint64>(kPageData, size - got);
                std::memcpy(assembled.data() + got, m_page + kPageHeader, take);
                got += take;
                // Where the next record begins if this was the last part. A 5,000-byte record at
                // offset 3900 takes 196 bytes here, 4,032 from the next page and 772 from the one
                // after, so the walk resumes at 836.
                off = quint32(kPageHeader + take);
            }
            if (passEnded)
                break;
            Examine(reinterpret_cast<const unsigned char*>(assembled.constData()), quint32(size));
            // m_page already holds page q, so the inner loop can go on there without loading it.
            p = q;
            if (kPage - off <= 47)
                nextPage = true;
        }
        if (nextPage) {
            ++p;
            off = kPageHeader;
            continue;
        }
        // The pass ended early: the log may go on after a damaged stretch.
        quint64 start = 0;
        quint64 unused = 0;
        // Restarting needs a record page straight after this one and a start further on. A start
        // at or before p means the search wrapped round, and going there would repeat pages.
        if (p + 1 >= end || !ProbeNextPage(p) || !FindStartFrom(p + 1, &start, &unused) || start <= p)
            return true;
        p = start;
        off = kPageHeader;
        // The new stretch may begin with a lower LSN than the damaged one ended with, so the order
        // check starts afresh.
        previousLsn = 0;
    }
    return true;
}

// Makes its own copy of the data, because the record lies in m_page or in the assembly buffer and
// both are reused for later records.
void LogFileScanner::Keep(std::vector<KeptItem>* list, const unsigned char* record, quint32 recordNumber,
                          quint16 attrOffset, const unsigned char* data, quint32 bytes) const
{
    KeptItem item;
    item.llLsn = ReadLE64(record);
    item.dwRecord = recordNumber;
    item.dwClientLength = ReadLE32(record + 24);
    item.wAttrOffset = attrOffset;
    item.wBlockOffset = ReadLE16(record + 68);
    item.data = QByteArray(reinterpret_cast<const char*>(data), int(bytes));
    list->push_back(item);
}

// Filters one whole record. Only updates whose redo and undo are both of the same wanted kind
// count, and the record must then name the place of a target's data attribute.
void LogFileScanner::Examine(const unsigned char* record, quint32 size)
{
    // The last fixed field read below is the 8-byte cluster number at byte 80, so 88 bytes are the
    // least that can be examined.
    if (size < 88)
        return;
    const quint16 redoOp = ReadLE16(record + 48);
    const quint16 undoOp = ReadLE16(record + 50);
    const bool pairs = redoOp == kUpdateMappingPairs && undoOp == kUpdateMappingPairs;
    const bool sizes = redoOp == kSetNewAttributeSizes && undoOp == kSetNewAttributeSizes;
    if (!pairs && !sizes)
        return;
    const quint64 cluster = ReadLE64(record + 80);
    // Targets are keyed by 32-bit clusters; without this test a larger number would be cut down
    // and could match the wrong one.
    if (cluster > 0xFFFFFFFFu)
        return;
    const quint32 client = size - kRecordHeader;
    const quint32 redoOffset = ReadLE16(record + 52), redoLength = ReadLE16(record + 54);
    const quint32 undoOffset = ReadLE16(record + 56), undoLength = ReadLE16(record + 58);
    // Both ranges are measured within the client data, and their bytes are read only when the
    // matching flag holds.
    const bool redoInside = redoOffset + redoLength <= client;
    const bool undoInside = undoOffset + undoLength <= client;
    const unsigned char* redo = record + kRecordHeader + redoOffset;
    const unsigned char* undo = record + kRecordHeader + undoOffset;
    const quint16 attrOffset = ReadLE16(record + 66);
    for (auto it = m_targetsByCluster.constFind(quint32(cluster));
         it != m_targetsByCluster.cend() && it.key() == quint32(cluster); ++it) {
        const UnsizedFileNode& t = m_targets[it.value()];
        if (ReadLE64(record + 72) != t.dwMftCluster || ReadLE16(record + 68) != t.wSectorInCluster ||
            ReadLE16(record + 64) != t.wDataAttrOffset)
            continue;
        // An update may begin at the list's first header byte or one byte after it, when that
        // header byte did not change.
        if (pairs && (attrOffset == t.wRunsOffset || attrOffset == t.wRunsOffset + 1)) {
            // Undo data is preferred, as it holds the list from before the change. A leading zero
            // is the end mark of a run list, so such undo data is empty and the redo data is kept
            // instead.
            if (undoInside && undoLength > 0 && undo[0] != 0)
                Keep(&m_undoPairs, record, t.dwRecord, attrOffset, undo, undoLength);
            else if (redoInside && redoLength > 0)
                Keep(&m_redoPairs, record, t.dwRecord, attrOffset, redo, redoLength);
        } else if (sizes && attrOffset == 0 && undoInside && undoLength >= 24) {
            // The 24 bytes required are three 64-bit values; later steps read the allocated size
            // at 0 and the file size at 16 without checking the length again.
            Keep(&m_sizes, record, t.dwRecord, 0, undo, undoLength);
        }
    }
}

// The clusters a run list covers; 0 for a list that is malformed or reaches
// outside the volume.
quint64 LogFileScanner::DecodedClusters(const QByteArray& pairs) const
{
    const auto* data = reinterpret_cast<const unsigned char*>(pairs.constData());
    const int size = std::min<int>(pairs.size(), 0xFFFF);
    const quint64 volumeClusters = m_fs.m_wSectorsPerCluster ? m_fs.m_llVolumeSectors / m_fs.m_wSectorsPerCluster : 0;
    qint64 cluster = 0;
    quint64 total = 0;
    int offset = 0;
    for (;;) {
        // Running out of bytes counts as a normal end, so a list that was cut short still yields
        // the clusters read so far.
        if (offset >= size || data[offset] == 0xFF)
            return total;
        RunField run;
        const RunStep step = NextRun(data, &offset, &run, size);
        if (step == RunStep::End)
            return total;
        if (step == RunStep::Malformed)
            return 0;
        // A run without an offset is sparse: it adds to the total but has no place on the volume
        // to check.
        if (run.bOffsetWidth != 0) {
            // Offsets are relative to the run before. Ten clusters at +100 and five at -20 lie at
            // clusters 100 and 80, and the total is 15.
            cluster += RunSignedOffset(run.dwRawOffset, run.bOffsetWidth);
            if (cluster < 0 || quint64(cluster) + run.dwLength > volumeClusters)
                return 0;
        }
        total += run.dwLength;
    }
}

// Finds the file size logged together with a given allocation, but only if that is the largest
// allocation logged for the record. With 40,960 and 8,192 bytes logged, asking for 8,192 fails,
// since it describes a smaller state of the file. On failure fileSize is left alone.
bool LogFileScanner::SizesFor(quint32 record, quint64 allocation, quint64* fileSize) const
{
    quint64 largest = 0;
    for (const KeptItem& s : m_sizes)
        if (s.dwRecord == record)
            largest = std::max(largest, ReadLE64(s.data.constData()));
    for (const KeptItem& s : m_sizes) {
        const quint64 alloc = ReadLE64(s.data.constData());
        const quint64 bytes = ReadLE64(s.data.constData() + 16);
        if (s.dwRecord == record && alloc == allocation && alloc == largest && bytes != 0) {
            *fileSize = bytes;
            return true;
        }
    }
    return false;
}

// Settles one file from its distinct undo pieces; the group must not be empty. Pieces at different
// offsets only produce candidates and a result without pairs, which later steps fill in. Pieces
// that share one offset are versions of the same list, and the longest is taken.
void LogFileScanner::SettleGroup(const std::vector<const KeptItem*>& group)
{
    Result result;
    result.dwRecord = group.front()->dwRecord;
    quint16 lowest = 0xFFFF;
    for (const KeptItem* item : group)
        lowest = std::min(lowest, item->wAttrOffset);
    quint8 header = 0;
    bool above = false;
    for (const KeptItem* item : group) {
        // Pieces at the lowest offset supply the header byte that the others lack; the largest one
        // is used.
        if (item->wAttrOffset == lowest)
            header = std::max<quint8>(header, quint8(item->data.at(0)));
        else
            above = true;
    }
    if (above) {
        // Later updates that begin one byte into the list: each, behind the
        // list's header byte, is a candidate run list.
        for (const KeptItem* item : group) {
            if (item->wAttrOffset == lowest)
                continue;
            Candidate c;
            c.dwRecord = result.dwRecord;
            c.pairs = QByteArray(1, char(header)) + item->data;
            c.llClusters = DecodedClusters(c.pairs);
            m_candidates.push_back(c);
        }
        m_results.push_back(result);
        return;
    }
    const KeptItem* longest = group.front();
    for (const KeptItem* item : group)
        if (item->data.size() > longest->data.size())
            longest = item;
    result.pairs = longest->data;
    // A redo of the same file that holds more of the list.
    for (const KeptItem& redo : m_redoPairs) {
        // The comparison is with the current choice, which may already be a redo, so the longest
        // one wins.
        if (redo.dwRecord != result.dwRecord || redo.data.size() <= result.pairs.size())
            continue;
        if (redo.wAttrOffset == longest->wAttrOffset)
            result.pairs = redo.data;
        else if (redo.wAttrOffset == longest->wAttrOffset + 1)
            result.pairs = longest->data.left(1) + redo.data;
    }
    result.llClusters = DecodedClusters(result.pairs);
    // Empty pairs mark the file as still open for TakeSizedCandidates and the fallbacks in
    // ComputeResults.
    if (result.llClusters == 0)
        result.pairs.clear();
    m_results.push_back(result);
}

// Accepts a candidate only when a logged allocation equals its clusters exactly: 10 clusters of
// 4,096 bytes need a logged 40,960. The first match in log order wins.
void LogFileScanner::TakeSizedCandidates()
{
    const quint64 volumeBytes = m_fs.m_llVolumeSectors * kNtfsSectorBytes;
    for (Result& r : m_results) {
        if (!r.pairs.isEmpty())
            continue;
        for (const Candidate& c : m_candidates) {
            if (c.dwRecord != r.dwRecord || c.llClusters == 0)
                continue;
            for (const KeptItem& s : m_sizes) {
                const quint64 bytes = ReadLE64(s.data.constData() + 16);
                if (s.dwRecord == r.dwRecord && ReadLE64(s.data.constData()) == c.llClusters * m_clusterBytes &&
                    bytes > 0 && bytes < volumeBytes) {
                    r.pairs = c.pairs;
                    r.llClusters = c.llClusters;
                    r.llSize = bytes;
                    break;
                }
            }
            // The break above leaves only the loop over sizes; this one stops a later candidate
            // from replacing the match.
            if (!r.pairs.isEmpty())
                break;
        }
    }
}

// Confirms results that have no size yet by pairing a kept list with the sizes logged for the same
// allocation. All the items are tried, so a later list that matches and is at least as large
// replaces an earlier one.
void LogFileScanner::MatchRunLists(const std::vector<KeptItem>& items)
{
    for (Result& r : m_results) {
        if (r.llSize != 0)
            continue;
        for (const KeptItem& item : items) {
            if (item.dwRecord != r.dwRecord)
                continue;
            const quint64 clusters = DecodedClusters(item.data);
            quint64 bytes = 0;
            if (clusters == 0 || !SizesFor(r.dwRecord, clusters * m_clusterBytes, &bytes))
                continue;
            if (clusters >= r.llClusters) {
                r.pairs = item.data;
                r.llClusters = clusters;
                r.llSize = bytes;
            } else {
                // The settled list is longer than the confirmed one, so it stays and the logged
                // size is not used. Twelve settled clusters of 4,096 bytes give a size of 49,152.
                r.llSize = r.llClusters * m_clusterBytes;
            }
        }
    }
}

void LogFileScanner::ComputeResults()
{
    m_results.clear();
    m_candidates.clear();
    QHash<quint32, quint8> compression;
    for (const UnsizedFileNode& t : m_targets)
        compression.insert(t.dwRecord, t.bCompression);
    // With no undo data there is nothing to settle, so each record gets one empty result that only
    // redo lists can fill.
    if (m_undoPairs.empty()) {
        QSet<quint32> seen;
        for (const UnsizedFileNode& t : m_targets)
            if (!seen.contains(t.dwRecord)) {
                seen.insert(t.dwRecord);
                Result r;
                r.dwRecord = t.dwRecord;
                m_results.push_back(r);
            }
        MatchRunLists(m_redoPairs);
    } else {
        // The same update logged twice counts once.
        QSet<QByteArray> seenItems;
        QHash<quint32, std::vector<const KeptItem*>> groups;
        for (const KeptItem& item : m_undoPairs) {
            // The LSN is left out of the key, which is what lets a repeated update match. The
            // fields of fixed width come first, so the data that follows cannot be confused with
            // them.
            QByteArray key(reinterpret_cast<const char*>(&item.wAttrOffset), 2);
            key += QByteArray(reinterpret_cast<const char*>(&item.wBlockOffset), 2);
            key += QByteArray(reinterpret_cast<const char*>(&item.dwClientLength), 4);
            key += QByteArray(reinterpret_cast<const char*>(&item.dwRecord), 4);
            key += item.data;
            if (seenItems.contains(key))
                continue;
            seenItems.insert(key);
            // The groups point into m_undoPairs, which must not change until they are settled.
            groups[item.dwRecord].push_back(&item);
        }
        QSet<quint32> settled;
        // Going through the targets rather than the hash keeps the results in queue order.
        for (const UnsizedFileNode& t : m_targets) {
            const auto it = groups.constFind(t.dwRecord);
            if (it == groups.cend() || settled.contains(t.dwRecord))
                continue;
            settled.insert(t.dwRecord);
            SettleGroup(it.value());
        }
        // The order sets the priority: exact candidates first, then redo lists, then undo lists. A
        // result that has a size is passed over by the later steps.
        TakeSizedCandidates();
        MatchRunLists(m_redoPairs);
        MatchRunLists(m_undoPairs);
        for (Result& r : m_results) {
            if (!r.pairs.isEmpty())
                continue;
            // Without a confirming size, the candidate that covers the most clusters is the best
            // guess.
            const Candidate* best = nullptr;
            for (const Candidate& c : m_candidates)
                if (c.dwRecord == r.dwRecord && c.llClusters > 0 && (!best || c.llClusters > best->llClusters))
                    best = &c;
            if (best) {
                r.pairs = best->pairs;
                r.llClusters = best->llClusters;
            }
        }
    }
    for (Result& r : m_results) {
        r.bCompression = compression.value(r.dwRecord);
        // When no file size was found, the whole allocation stands in for it.
        if (r.llClusters != 0 && r.llSize == 0)
            r.llSize = r.llClusters * m_clusterBytes;
    }
}

// Updates every queued entry of a record, and leaves an entry as it was when its result is
// incomplete or gives no sectors.
void LogFileScanner::WriteBack(std::vector<UnsizedFileNode>* unsized) const
{
    const quint64 volumeBytes = m_fs.m_llVolumeSectors * kNtfsSectorBytes;
    QMultiHash<quint32, size_t> byRecord;
    for (size_t i = 0; i < unsized->size(); ++i)
        byRecord.insert((*unsized)[i].dwRecord, i);
    for (const Result& r : m_results) {
        if (r.pairs.isEmpty() || r.llSize == 0 || r.llSize >= volumeBytes)
            continue;
        QByteArray table;
        quint64 sectors = 0;
        // The table is stored as raw bytes, and the two kinds of run have different record types,
        // so a reader of the table must choose by the same compression flag.
        if (r.bCompression != 0) {
            std::vector<CompressedRunRecord> runs;
            sectors = m_fs.CollectCompressedRuns(r.pairs, &runs);
            table = QByteArray(reinterpret_cast<const char*>(runs.data()), int(runs.size() * sizeof(CompressedRunRecord)));
        } else {
            std::vector<RunRecord> runs;
            sectors = m_fs.CollectRuns(r.pairs, &runs);
            table = QByteArray(reinterpret_cast<const char*>(runs.data()), int(runs.size() * sizeof(RunRecord)));
        }
        if (sectors == 0)
            continue;
        for (auto it = byRecord.constFind(r.dwRecord); it != byRecord.cend() && it.key() == r.dwRecord; ++it) {
            UnsizedFileNode& node = (*unsized)[it.value()];
            node.llSize = r.llSize;
            node.runTable = table;
            node.llRunSectors = sectors;
        }
    }
}
