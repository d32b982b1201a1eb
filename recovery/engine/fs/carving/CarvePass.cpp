#include "recovery/engine/fs/carving/CarvePass.h"

#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include "platform/RawDevice.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

constexpr quint32 kRetryPieceSectors = 128;
// The signature look-up mostly waits for a sector's bytes to come from memory:
// the bytes of the sector this far ahead are asked for meanwhile.
constexpr quint32 kPrefetchSectors = 8;
constexpr quint32 kCacheLineBytes = 64;

void ReadRange(const SectorReadFn& read, quint32 sectorSize, quint64 first, quint32 count, quint8* out,
               std::vector<bool>* readable, quint32 index)
{
    const quint64 want = static_cast<quint64>(count) * sectorSize;
    const quint64 got = std::min(read(first, count, out), want);
    // What stays unread reads as zero; a retry below overwrites what it gets.
    std::memset(out + got, 0, want - got);
    // A short read is taken as it came; its last, partial sector included.
    const quint32 whole = static_cast<quint32>((got + sectorSize - 1) / sectorSize);
    for (quint32 k = 0; k < whole; ++k)
        (*readable)[index + k] = true;
    if (got == want || count == 1)
        return;
    const quint32 piece = count > kRetryPieceSectors ? kRetryPieceSectors : 1;
    for (quint32 k = whole; k < count; k += piece) {
        const quint32 n = std::min(piece, count - k);
        ReadRange(read, sectorSize, first + k, n, out + static_cast<quint64>(k) * sectorSize, readable, index + k);
    }
}

// A window never holds more sectors than the longest range: a small volume costs no large buffer.
quint32 WindowSectorsFor(const std::vector<CarveRange>& ranges, quint32 windowSectors)
{
    quint64 longest = 0;
    for (const CarveRange& r : ranges)
        longest = std::max(longest, r.end > r.first ? r.end - r.first : 0);
    return static_cast<quint32>(std::min<quint64>(windowSectors, longest));
}

} // namespace

void ReadSectorsSkippingBad(const SectorReadFn& read, quint32 sectorSize, quint64 first, quint32 sectors,
                            quint8* out, std::vector<bool>* readable)
{
    readable->assign(std::max<size_t>(readable->size(), sectors), false);
    if (sectors)
        ReadRange(read, sectorSize, first, sectors, out, readable, 0);
}

CarvePass::CarvePass(const CarveSource& source, const ScanRequest& request, WindowReader& reader, RawFileSys& raw,
                     const SignatureTable* table, UserTypeSizing sizing)
    : m_source(source), m_request(request), m_reader(reader), m_raw(raw), m_table(table), m_sizing(sizing),
      m_fd(OpenRawDevice(source.path))
{
    m_source.unitSectors = std::max<quint32>(m_source.unitSectors, 1);
    m_source.windowSectors = std::max(m_source.windowSectors, m_source.unitSectors);
}

CarvePass::~CarvePass()
{
    m_reader.Lend(0, nullptr, 0);
    if (m_thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CarvePass::Run(const std::vector<CarveRange>& ranges, const UnitHook& unit, const FoundHook& found,
                    const WindowHook& window)
{
    const quint32 ss = m_source.sectorSize;
    const quint32 step = m_source.unitSectors;
    const size_t sectors = size_t(WindowSectorsFor(ranges, m_source.windowSectors)) + m_source.slackSectors;
    if (m_window.bytes.size() < sectors * ss) {
        TakeAhead(~quint64(0));
        m_loaded = false;
        m_reader.Lend(0, nullptr, 0);
        for (Window* w : {&m_window, &m_ahead}) {
            w->bytes = ReadBuffer(sectors * ss);
            w->readable.assign(sectors, false);
        }
    }
    for (size_t k = 0; k < ranges.size(); ++k) {
        const CarveRange& range = ranges[k];
        for (quint64 s = range.first; s < range.end;) {
            if (m_request.Stopped())
                return false;
            if (!m_loaded || s < m_window.first || s >= m_window.first + m_window.examined) {
                const quint64 examined = std::min<quint64>(m_source.windowSectors, range.end - s);
                const bool more = s + examined < range.end;
                const size_t next = more ? k : k + 1;
                Load(s, range.end);
                if (next < ranges.size())
                    AskAhead(more ? s + examined : ranges[next].first, ranges[next].end);
                if (window)
                    window(s);
            }
            const quint64 i = s - m_window.first;
            if (!UnitReadable(i)) {
                s += step;
                continue;
            }
            const quint8* p = m_window.bytes.data() + i * ss;
            if (i + kPrefetchSectors < m_window.loaded) {
                for (quint32 b = 0; b < ss; b += kCacheLineBytes)
                    __builtin_prefetch(p + quint64(kPrefetchSectors) * ss + b);
            }
            const quint64 held = (m_window.loaded - i) * ss;
            const UnitStep verdict = unit ? unit(s, p, held) : UnitStep{true, 1};
            CarveResult result;
            if (verdict.dispatch && m_table
                && MatchSignature(m_raw, *m_table, p, quint32(held), m_source.baseSector + s, &result, m_sizing)) {
                s += std::max<quint64>(found(s, std::move(result)), 1) * step;
                continue;
            }
            if (verdict.endsWindow)
                s = m_window.first + m_window.examined;
            else
                s += (verdict.dispatch ? 1 : std::max<quint64>(verdict.units, 1)) * step;
        }
    }
    TakeAhead(~quint64(0));
    return !m_request.Stopped();
}

bool CarvePass::UnitReadable(quint64 index) const
{
    const quint64 end = std::min<quint64>(index + m_source.unitSectors, m_window.loaded);
    for (quint64 k = index; k < end; ++k)
        if (!m_window.readable[size_t(k)])
            return false;
    return index < end;
}

void CarvePass::Load(quint64 first, quint64 rangeEnd)
{
    if (!TakeAhead(first)) {
        // The buffer about to be filled may be the one on loan, and a fallback read goes through the reader.
        m_reader.Lend(0, nullptr, 0);
        ReadWindow(first, rangeEnd, &m_window);
    }
    m_loaded = true;
    // A window with a gap is left to the reader, which keeps its own account of what failed.
    m_reader.Lend((m_source.baseSector + first) * m_source.sectorSize, m_window.bytes.data(),
                  m_window.whole ? quint64(m_window.loaded) * m_source.sectorSize : 0);
}

void CarvePass::ReadWindow(quint64 first, quint64 rangeEnd, Window* w) const
{
    w->first = first;
    w->examined = quint32(std::min<quint64>(m_source.windowSectors, rangeEnd - first));
    const quint64 limit = m_source.endSector > first ? m_source.endSector - first : 0;
    w->loaded = quint32(std::min<quint64>(quint64(w->examined) + m_source.slackSectors, limit));
    std::fill(w->readable.begin(), w->readable.end(), false);
    bool firstRead = true;
    const SectorReadFn read = [this, w, &firstRead](quint64 at, quint32 count, quint8* out) {
        const quint64 got = ReadSectors(at, count, out);
        if (firstRead)
            w->whole = got == quint64(count) * m_source.sectorSize;
        firstRead = false;
        return got;
    };
    w->whole = false;
    ReadSectorsSkippingBad(read, m_source.sectorSize, m_source.baseSector + first, w->loaded, w->bytes.data(),
                           &w->readable);
    // A check that reads a fixed record from a window's last sector meets zeros, not an old window's bytes.
    const size_t end = size_t(w->loaded) * m_source.sectorSize;
    std::memset(w->bytes.data() + end, 0, std::min<size_t>(w->bytes.size() - end, m_source.sectorSize));
}

quint64 CarvePass::ReadSectors(quint64 first, quint32 count, quint8* out) const
{
    const quint32 ss = m_source.sectorSize;
    // Without a descriptor of its own the pass reads through the shared reader, on this thread only.
    if (m_fd < 0)
        return m_reader.Read(first * ss, out, count * ss);
    const quint64 want = quint64(count) * ss;
    quint64 done = 0;
    while (done < want) {
        const ssize_t n = ::pread(m_fd, out + done, want - done, off_t(first * ss + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += quint64(n);
    }
    return done;
}

void CarvePass::AskAhead(quint64 first, quint64 rangeEnd)
{
    if (m_fd < 0)
        return;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { ReaderLoop(); });
        } catch (const std::system_error&) {
            // Without a thread every window is read when it is needed.
            return;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_aheadFirst = first;
        m_aheadRangeEnd = rangeEnd;
        m_aheadState = Ahead::Wanted;
    }
    m_wake.notify_all();
}

// Waits for a read-ahead asked for; true when it read the window at `first`,
// which then becomes the current one.
bool CarvePass::TakeAhead(quint64 first)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_aheadState != Ahead::Wanted; });
    const bool ready = m_aheadState == Ahead::Ready;
    m_aheadState = Ahead::Idle;
    if (!ready || m_ahead.first != first)
        return false;
    std::swap(m_window, m_ahead);
    return true;
}

void CarvePass::ReaderLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_aheadState == Ahead::Wanted; });
        if (m_quit)
            return;
        const quint64 first = m_aheadFirst;
        const quint64 rangeEnd = m_aheadRangeEnd;
        lock.unlock();
        ReadWindow(first, rangeEnd, &m_ahead);
        lock.lock();
        m_aheadState = Ahead::Ready;
        m_wake.notify_all();
    }
}
