/*
 * Walks a volume window by window and picks out HFS+ tree nodes, NTFS records, FAT directories
 * and, in a deep scan, files known by their signature. ScanSectors runs a SectorPass: the main
 * pass leaves node probing inside the journal to a second pass, whose extents nodes stay in a list
 * of their own until both lists are sorted. While one window is examined the next can be read on
 * another thread, and the current one is lent to the shared reader through which the node probes
 * read. The static leaf tests judge raw node bytes without reading anything.
 */
#include "recovery/fs/hfs/MacFileSysDeepScan.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/SignatureDispatch.h"
#include "recovery/fs/carving/WindowReader.h"
#include "recovery/fs/hfs/HfsNodeProbe.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/results/tagNTDIR.h"
#include "recovery/settings/SelectedFileTypeList.h"

#include "platform/RawDevice.h"
#include "platform/ReadBuffer.h"

#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>

namespace {

constexpr quint32 kWindowSectors = 16384;
// Behind the last examined sector, so that a signature there is still in memory.
constexpr quint32 kSlackSectors = 64;
constexpr quint32 kRetryPieceSectors = 128;
constexpr quint32 kProgressSectors = 128;
constexpr quint32 kJournalProgressSectors = 4096;
constexpr int kMaxTypeNameUnits = 15;
// The signature look-up mostly waits for a sector's bytes to come from memory:
// the bytes of the sector this far ahead are asked for meanwhile.
constexpr quint32 kPrefetchSectors = 8;
constexpr quint32 kCacheLineBytes = 64;

quint16 Be16(const quint8* p)
{
    return qFromBigEndian<quint16>(p);
}

// Reads a range at once and, after a short read, tries the rest in pieces of 128 sectors, then a
// short piece's rest sector by sector. If 300 sectors are asked for and 10 arrive, the pieces
// start at 10, 138 and 266. So one bad sector costs its neighbours nothing, and the recursion goes
// at most three levels deep.
void ReadRange(const SectorReadFn& read, quint32 sectorSize, quint64 first, quint32 count, quint8* out,
               std::vector<bool>* readable, quint32 index)
{
    const quint64 want = static_cast<quint64>(count) * sectorSize;
    // The count is capped because a larger one would wrap want - got below and clear far beyond
    // the buffer.
    const quint64 got = std::min(read(first, count, out), want);
    // What stays unread reads as zero; a retry below overwrites what it gets.
    std::memset(out + got, 0, want - got);
    // A short read is taken as it came; its last, partial sector included.
    const quint32 whole = static_cast<quint32>((got + sectorSize - 1) / sectorSize);
    for (quint32 k = 0; k < whole; ++k)
        (*readable)[index + k] = true;
    // A single sector is the smallest retry, so this also ends the recursion; if it gave no bytes
    // it stays zeroed and marked unreadable.
    if (got == want || count == 1)
        return;
    const quint32 piece = count > kRetryPieceSectors ? kRetryPieceSectors : 1;
    for (quint32 k = whole; k < count; k += piece) {
        const quint32 n = std::min(piece, count - k);
        ReadRange(read, sectorSize, first + k, n, out + static_cast<quint64>(k) * sectorSize, readable,
                  index + k);
    }
}

// A window never holds more than the volume: a small volume costs no large buffer.
quint32 WindowSectors(const MacFileSys& fs)
{
    return static_cast<quint32>(std::min<quint64>(kWindowSectors, fs.m_llVolumeSectors));
}

// The sectors of one window of the pass and which of them could be read.
struct PassWindow {
    ReadBuffer bytes;
    std::vector<bool> readable;
    bool whole = false;     // one read gave every byte: no sector failed, the source goes on
};

// One run of the main pass over the volume's sectors. The pass reads its
// windows through a descriptor of its own straight into its buffers, so that
// the next window is read on another core while this one is examined; it lends
// each window to the reader, so that the validators and probes read what lies
// in it without a read of their own.
class SectorPass
{
public:
    SectorPass(MacFileSys& fs, WindowReader& reader, RawFileSys& raw, const SignatureTable& table)
        : m_fs(fs), m_reader(reader), m_raw(raw), m_table(table), m_ss(fs.SectorSize()),
          m_fd(OpenRawDevice(fs.m_strDevicePath))
    {
        // Both windows get the same size, so LoadWindow can swap them, and either can hold the
        // largest examined part plus the slack.
        for (PassWindow* w : {&m_window, &m_ahead}) {
            w->bytes = ReadBuffer(static_cast<size_t>(WindowSectors(fs) + kSlackSectors) * m_ss);
            w->readable.resize(WindowSectors(fs) + kSlackSectors);
        }
    }
    ~SectorPass()
    {
        // The reader outlives this object and must let go of the window before its buffer is
        // freed.
        m_reader.Lend(0, nullptr, 0);
        // The background read uses the descriptor and writes into m_ahead, so it has to end before
        // the close and before the members are destroyed.
        if (m_reading.valid())
            m_reading.wait();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, and a running read holds this object's
    // address.
    SectorPass(const SectorPass&) = delete;
    SectorPass& operator=(const SectorPass&) = delete;

    void Run();

private:
    bool MainPass();
    void JournalPass();
    bool InJournal(quint64 v) const { return m_journal.Contains(v); }
    // readAhead: the window after this one is read meanwhile.
    void LoadWindow(quint64 base, bool readAhead = false);
    void ReadWindow(quint64 base, PassWindow* w) const;
    quint64 ReadSectors(quint64 first, quint32 count, quint8* out) const;
    HfsNodeProbe MakeNodeProbe();
    // Returns the sectors a carved file lets the pass skip.
    quint64 TestSignature(quint64 v, const quint8* p, quint32 held);
    bool InFreeRun(quint64 d);

    MacFileSys& m_fs;
    WindowReader& m_reader;
    RawFileSys& m_raw;
    const SignatureTable& m_table;
    quint32 m_ss;
    int m_fd;
    PassWindow m_window;
    PassWindow m_ahead;
    // Volume sector at which m_ahead starts; it has a meaning while m_reading is valid.
    quint64 m_aheadBase = 0;
    std::future<void> m_reading;     // fills m_ahead
    // First sector of the current window, counted from the start of the volume.
    quint64 m_base = 0;
    quint64 m_examined = 0;      // sectors of the window that belong to the volume
    quint32 m_loaded = 0;        // sectors in the buffer, slack included
    HfsJournalRegion m_journal;
};

quint64 SectorPass::ReadSectors(quint64 first, quint32 count, quint8* out) const
{
    // Without a descriptor of its own the pass reads through the shared reader, on this thread only.
    if (m_fd < 0)
        return m_reader.Read(first * m_ss, out, count * m_ss);
    const quint64 want = static_cast<quint64>(count) * m_ss;
    quint64 done = 0;
    while (done < want) {
        const ssize_t n = ::pread(m_fd, out + done, want - done, static_cast<off_t>(first * m_ss + done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of source and read error both end the loop. The bytes gained so far are returned,
        // and ReadRange sees a short read and starts its retries.
        if (n <= 0)
            break;
        done += static_cast<quint64>(n);
    }
    return done;
}

// May run on the second thread while the other window is being examined, so it writes to nothing
// but the window it was given.
void SectorPass::ReadWindow(quint64 base, PassWindow* w) const
{
    // The base must lie below the volume's sector count, or the unsigned subtraction wraps.
    const quint64 examined = std::min<quint64>(kWindowSectors, m_fs.m_llVolumeSectors - base);
    std::fill(w->readable.begin(), w->readable.end(), false);
    bool firstRead = true;
    const SectorReadFn read = [this, w, &firstRead](quint64 first, quint32 count, quint8* out) {
        const quint64 got = ReadSectors(first, count, out);
        // The first call asks for the whole window, slack included, and later calls are retries. A
        // window whose gaps were filled by retries, or whose slack runs past the end of the
        // source, therefore does not count as whole.
        if (firstRead)
            w->whole = got == static_cast<quint64>(count) * m_ss;
        firstRead = false;
        return got;
    };
    ReadSectorsSkippingBad(read, m_ss, m_fs.m_llVolumeStart + base, static_cast<quint32>(examined) + kSlackSectors,
                           w->bytes.data(), &w->readable);
}

void SectorPass::LoadWindow(quint64 base, bool readAhead)
{
    const bool ahead = m_reading.valid();
    // Waits even when the window read ahead turns out to be the wrong one, because its buffer is
    // about to be swapped or filled anew.
    if (ahead)
        m_reading.get();
    // A carved file can carry the pass beyond the next window: with 16384 read ahead and the pass
    // now at 20000, the bases differ and the window is read directly.
    if (ahead && readAhead && m_aheadBase == base)
        std::swap(m_window, m_ahead);
    else
        ReadWindow(base, &m_window);
    m_base = base;
    m_examined = std::min<quint64>(kWindowSectors, m_fs.m_llVolumeSectors - base);
    m_loaded = static_cast<quint32>(m_examined) + kSlackSectors;
    // A window with a gap is left to the reader, which keeps its own account of what failed.
    m_reader.Lend((m_fs.m_llVolumeStart + base) * m_ss, m_window.bytes.data(),
                  m_window.whole ? static_cast<quint64>(m_loaded) * m_ss : 0);
    const quint64 next = base + m_examined;
    // Without its own descriptor the pass reads through the shared reader, which has to stay on
    // one thread, so nothing is read ahead then.
    if (readAhead && m_fd >= 0 && next < m_fs.m_llVolumeSectors) {
        m_aheadBase = next;
        // Where no thread can be had, the read runs when the window is needed.
        m_reading = std::async(std::launch::async | std::launch::deferred,
                               [this, next] { ReadWindow(next, &m_ahead); });
    }
}

void SectorPass::Run()
{
    if (!MainPass())
        return;
    // Sorting and chaining wait for the end of the main pass, when the list is complete; a stop
    // leaves it as it was gathered.
    m_fs.SortExtentsNodes(m_fs.m_pExtentsNodeHead, false);
    m_fs.ChainExtentsNodes(m_fs.m_pExtentsNodeHead);
    if (!m_journal.ranges.empty()) {
        if (App().bStopFlag)
            return;
        JournalPass();
        if (App().bStopFlag)
            return;
        m_fs.SortExtentsNodes(m_fs.m_pJournalExtentsHead, true);
    }
    if (m_fs.m_pJournalExtentsHead) {
        // The journal's extents nodes go behind those of the main pass, and their own head and
        // tail are cleared so that one list owns each node.
        AppendToList(m_fs.m_pExtentsNodeHead, m_fs.m_pExtentsNodeTail, m_fs.m_pJournalExtentsHead);
        m_fs.m_pExtentsNodeTail = m_fs.m_pJournalExtentsTail;
        m_fs.m_pJournalExtentsHead = m_fs.m_pJournalExtentsTail = nullptr;
    }
}

// Returns false when a stop ended it.
bool SectorPass::MainPass()
{
    GlobalApp& app = App();
    const quint64 total = m_fs.m_llVolumeSectors;
    HfsNodeProbe probe = MakeNodeProbe();
    const HfsNodeLists lists{m_fs.m_pFoundRunHead, m_fs.m_pFoundRunTail, m_fs.m_pExtentsNodeHead,
                             m_fs.m_pExtentsNodeTail};
    bool loaded = false;
    for (quint64 v = 0; v < total;) {
        if (app.bStopFlag)
            return false;
        // The main pass moves forward only, so it is enough to test the window's upper end.
        if (!loaded || v >= m_base + m_examined) {
            LoadWindow(v, true);
            loaded = true;
        }
        const quint32 i = static_cast<quint32>(v - m_base);
        if (!m_window.readable[i]) {
            ++v;
            continue;
        }
        const quint8* p = m_window.bytes.data() + static_cast<quint64>(i) * m_ss;
        // The prefetch must stay inside the buffer. For a 512-byte sector it asks for eight cache
        // lines.
        if (i + kPrefetchSectors < m_loaded) {
            for (quint32 b = 0; b < m_ss; b += kCacheLineBytes)
                __builtin_prefetch(p + static_cast<quint64>(kPrefetchSectors) * m_ss + b);
        }
        // Comes before the InJournal test, so that whatever it learns from this sector already
        // counts for this sector.
        m_journal.Note(v, p, m_ss, m_fs.m_llVolumeSectors);
        if (!InJournal(v)) {
            // Progress goes by the sector number, so a multiple of 128 that is unreadable, skipped
            // or in the journal reports nothing.
            if (v % kProgressSectors == 0) {
                emit m_fs.ProcessInfo(MacFileSys::tr("Reading Sector ") + QString::number(v) + MacFileSys::tr(" of ")
                                      + QString::number(total));
                emit m_fs.SetProgress(static_cast<unsigned long>(v));
            }
            // The first test looks at bytes already in memory and spares the probe its reads for
            // sectors that fail it. A sector taken as a node goes no further.
            if (HfsNodeProbe::MayEndNode(p, m_ss) && probe.Probe(m_fs.m_llVolumeStart + v, m_fs.m_llVolumeStart, lists)) {
                ++v;
                continue;
            }
        }
        // These two tests also run inside the journal. The size passed is what the buffer holds
        // from p on: for the last sector of a full window 16448 - 16383 = 65 sectors, thanks to
        // the slack.
        if (m_fs.ProbeNtfsRecord(v, p, quint64(m_loaded - i) * m_ss) || m_fs.ProbeFatDirectory(v, p)) {
            ++v;
            continue;
        }
        quint64 skip = 0;
        if (app.bDeepScan)
            skip = TestSignature(v, p, (m_loaded - i) * m_ss);
        v += skip + 1;
    }
    return !app.bStopFlag;
}

// Probes the journal's sectors for nodes, which the main pass left alone.
void SectorPass::JournalPass()
{
    GlobalApp& app = App();
    HfsNodeProbe probe = MakeNodeProbe();
    // Catalog runs join the same list as in the main pass; extents nodes go to the journal's own
    // list.
    const HfsNodeLists lists{m_fs.m_pFoundRunHead, m_fs.m_pFoundRunTail, m_fs.m_pJournalExtentsHead,
                             m_fs.m_pJournalExtentsTail};
    quint32 tick = 0;
    // Both ends of a range belong to it.
    for (const HfsJournalRegion::Range& range : m_journal.ranges)
        for (quint64 v = range.start; v <= range.end; ++v) {
            if (app.bStopFlag)
                return;
            // A range may lie before the loaded window as well as behind it, so both ends are
            // tested, unlike in the main pass.
            if (v < m_base || v >= m_base + m_examined)
                LoadWindow(v);
            const quint32 i = static_cast<quint32>(v - m_base);
            // Counts the sectors visited, so that progress does not depend on where a range
            // happens to start.
            if (++tick == kJournalProgressSectors) {
                tick = 0;
                emit m_fs.ProcessInfo(MacFileSys::tr("Reading Sector ") + QString::number(v) + MacFileSys::tr(" of ")
                                      + QString::number(m_fs.m_llVolumeSectors));
                emit m_fs.SetProgress(static_cast<unsigned long>(v));
            }
            if (m_window.readable[i] && HfsNodeProbe::MayEndNode(m_window.bytes.data() + static_cast<quint64>(i) * m_ss, m_ss))
                probe.Probe(m_fs.m_llVolumeStart + v, m_fs.m_llVolumeStart, lists);
        }
}

HfsNodeProbe SectorPass::MakeNodeProbe()
{
    // With the block size still unknown, sectors stand in for blocks. That gives the largest
    // possible block count, so the probe's limit is loose rather than too tight.
    const quint64 blocks = m_fs.m_dwSectorsPerBlock ? m_fs.m_llVolumeSectors / m_fs.m_dwSectorsPerBlock
                                                    : m_fs.m_llVolumeSectors;
    return HfsNodeProbe(m_ss, blocks, [this](quint64 first, quint16 bytes, quint8* out) {
        // A short read counts as a failure, so the probe does not judge a partly filled node.
        return m_reader.Read(first * m_ss, out, bytes) == bytes;
    });
}

// Uses up the free list as it goes: runs that end at or before d are deleted, so calls must come
// with rising sectors. The end is exclusive: of a run from 100 to 200, sector 199 is inside and
// 200 drops the run.
bool SectorPass::InFreeRun(quint64 d)
{
    while (m_fs.m_pFreeRunHead && m_fs.m_pFreeRunHead->llEndSector <= d) {
        FreeSectorRun* done = m_fs.m_pFreeRunHead;
        m_fs.m_pFreeRunHead = done->pNext;
        delete done;
    }
    if (!m_fs.m_pFreeRunHead) {
        // The last run is gone, and the tail would otherwise point at freed memory.
        m_fs.m_pFreeRunTail = nullptr;
        return false;
    }
    return d >= m_fs.m_pFreeRunHead->llFirstSector;
}

quint64 SectorPass::TestSignature(quint64 v, const quint8* p, quint32 held)
{
    // Free runs and carved files are kept in source sectors, not in sectors of the volume.
    const quint64 d = m_fs.m_llVolumeStart + v;
    if (!InFreeRun(d))
        return 0;
    CarveResult found;
    if (!MatchSignature(m_raw, m_table, p, held, d, &found))
        return 0;
    // The list owns the node from here on, and FreeCarvedData deletes it.
    auto* node = new MacCarvedFile();
    node->found = std::move(found);
    // Refers to the node's copy, since found has just been moved from.
    const QString& type = node->found.extension;
    node->typeName = type.left(std::min(static_cast<int>(MacFileSys::NameLength(type)), kMaxTypeNameUnits));
    node->llSector = d;
    AppendToList(m_fs.m_pCarvedHead, m_fs.m_pCarvedTail, node);
    return node->found.skipsFile ? node->found.length / m_ss : 0;
}

} // namespace

void ReadSectorsSkippingBad(const SectorReadFn& read, quint32 sectorSize, quint64 first, quint32 sectors,
                            quint8* out, std::vector<bool>* readable)
{
    // Clears every flag and grows the vector if needed but does not shrink it, so a window's
    // vector keeps its full size when the last window is shorter.
    readable->assign(std::max<size_t>(readable->size(), sectors), false);
    if (sectors)
        ReadRange(read, sectorSize, first, sectors, out, readable, 0);
}

// Tests for an HFS+ catalog leaf: leaf kind, height 1 and a zero reserved field, then the offset
// table, then each key. Each step relies on the bounds that the one before it has proved.
bool MacFileSys::IsCatalogLeafNode(const quint8* node, quint16 nodeSize)
{
    if (nodeSize < 14 || node[8] != 0xFF || node[9] != 0x01 || Be16(node + 12) != 0)
        return false;
    const qint64 n = Be16(node + 10);
    // Each record needs at least 18 bytes and a 2-byte slot; 16 more go to the descriptor and the
    // free-space slot. A 4096-byte node thus holds at most 204: (4096 - 408 - 16) / 18 is just
    // 204. This also keeps the offset table inside the node for the reads below, and signed
    // arithmetic makes an oversized count fail.
    if (n < 1 || (static_cast<qint64>(nodeSize) - 2 * n - 16) / 18 < n)
        return false;
    // Slot n, one past the last record, gives the start of the free space, so neighbouring slots
    // always yield a record's size.
    auto offset = [&](qint64 k) { return Be16(node + nodeSize - 2 * (k + 1)); };
    for (qint64 k = 0; k <= n; ++k) {
        const quint16 o = offset(k);
        if (o % 2)
            return false;
        if (k == 0)
            continue;
        const int size = o - offset(k - 1);
        if (size < 18 || size > 734)
            return false;
        // The table takes 2n + 2 bytes and a record at least 18. With 10 records in 4096 bytes the
        // table starts at 4074, so no record may start after 4056.
        if (k < n && o > nodeSize - 2 * n - 20)
            return false;
    }
    if (offset(n) > nodeSize - 2 * n - 2)
        return false;
    for (qint64 k = 0; k < n; ++k) {
        const quint32 o = offset(k);
        if (o + 8 > nodeSize || Be16(node + o + 6) > 255)
            return false;
        const quint32 keyLength = Be16(node + o);
        if (o + keyLength + 4 > nodeSize)
            return false;
        const quint16 type = Be16(node + o + keyLength + 2);
        // A thread record has its name length 8 bytes into the data, which starts at keyLength +
        // 2; reading it needs the node to reach keyLength + 12.
        if ((type == 3 || type == 4) && (o + keyLength + 12 > nodeSize || Be16(node + o + keyLength + 10) > 255))
            return false;
    }
    return true;
}

bool MacFileSys::IsExtentsLeafNode(const quint8* node, quint16 nodeSize, quint32* backLink,
                                   quint32* forwardLink) const
{
    const quint64 blocks = m_dwSectorsPerBlock ? m_llVolumeSectors / m_dwSectorsPerBlock : m_llVolumeSectors;
    return IsExtentsLeafNode(node, nodeSize, blocks, backLink, forwardLink);
}

// Both links are written as soon as the node has 14 bytes, even if the result is false, so callers
// should use them after a true result.
bool MacFileSys::IsExtentsLeafNode(const quint8* node, quint16 nodeSize, quint64 blocks, quint32* backLink,
                                   quint32* forwardLink)
{
    // A 2-byte key length, a 10-byte key and eight extents of 8 bytes: 2 + 10 + 64.
    constexpr qint64 kRecordBytes = 76;
    if (nodeSize < 14)
        return false;
    *forwardLink = qFromBigEndian<quint32>(node);
    *backLink = qFromBigEndian<quint32>(node + 4);
    if (node[8] != 0xFF || node[9] != 0x01 || Be16(node + 12) != 0)
        return false;
    const qint64 n = Be16(node + 10);
    // Same reckoning as for the catalog, with a fixed record size: a 4096-byte node holds at most
    // 52 records, as 53 would leave room for 52.
    if (n < 1 || (static_cast<qint64>(nodeSize) - 2 * n - 16) / kRecordBytes < n)
        return false;
    auto offset = [&](qint64 k) { return Be16(node + nodeSize - 2 * (k + 1)); };
    for (qint64 k = 0; k <= n; ++k) {
        const quint16 o = offset(k);
        if (o % 2 || (k > 0 && o - offset(k - 1) != kRecordBytes))
            return false;
        if (k > 0 && k < n && o > nodeSize - 2 * n - 78)
            return false;
    }
    if (offset(n) > nodeSize - 2 * n - 2)
        return false;
    for (qint64 k = 0; k < n; ++k) {
        const quint32 o = offset(k);
        if (o + kRecordBytes > nodeSize || Be16(node + o) != 10)
            return false;
        for (int e = 0; e < 8; ++e) {
            const quint8* extent = node + o + 12 + 8 * e;
            if (qFromBigEndian<quint32>(extent) > blocks && qFromBigEndian<quint32>(extent + 4) > blocks)
                return false;
        }
    }
    return true;
}

// Counts up to the first zero character, so a five-unit name with a zero third gives 2, and caps
// the result at kMaxNameUnits.
quint32 MacFileSys::NameLength(const QString& name)
{
    const int zero = name.indexOf(QChar(0));
    const int length = zero < 0 ? name.size() : zero;
    return static_cast<quint32>(std::min(length, static_cast<int>(kMaxNameUnits)));
}

void MacFileSys::ScanSectors()
{
    GlobalApp& app = App();
    app.dwNextSyntheticId = 0xFFFFFFF0;
    emit OnResetProgress();
    emit SetMaxProgress(static_cast<unsigned long>(m_llVolumeSectors));
    // Sized for one full window with its slack.
    WindowReader reader(m_dwSectorSize, (kWindowSectors + kSlackSectors) * m_dwSectorSize);
    if (reader.Open(m_strDevicePath)) {
        RawFileSys raw(reader, Request().StopFlag());
        const SignatureTable table(Request().types);
        // The temporary pass is destroyed at the end of this statement, while the reader it has
        // lent its window to still exists.
        SectorPass(*this, reader, raw, table).Run();
    }
    // Runs after a stop, after a full pass and when the source could not be opened, so a stop does
    // not carry over into the next step.
    Request().ClearStop();
}

void MacFileSys::FreeCarvedData()
{
    FreeNodeList(m_pCarvedHead, m_pCarvedTail);
    FreeNodeList(m_pRawTypeHead, m_pRawTypeTail);
}
