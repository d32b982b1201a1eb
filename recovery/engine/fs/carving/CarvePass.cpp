#include "recovery/engine/fs/carving/CarvePass.h"

#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include "platform/RawDevice.h"

#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

constexpr quint32 kRetryPieceSectors = 128;
// The signature look-up mostly waits for a sector's bytes to come from memory:
// the bytes of the sector this far ahead are asked for meanwhile.
constexpr quint32 kPrefetchSectors = 8;
// Pieces a reader reads and then looks up: small enough to stay in its cache.
constexpr quint32 kLookUpPieceSectors = 256;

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

// The sectors a walk over the ranges reads when it jumps nowhere.
quint64 PlannedSectors(const std::vector<CarveRange>& ranges)
{
    quint64 sectors = 0;
    for (const CarveRange& r : ranges)
        sectors += r.end > r.first ? r.end - r.first : 0;
    return sectors;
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
      m_fd(OpenRawDevice(source.path)),
      // The cores this process may run on, one of them the walk's.
      m_readers(std::clamp<size_t>(size_t(std::max(QThread::idealThreadCount(), 2)) - 1, 1, kMostReaders)),
      m_observer(CurrentReadObserver())
{
    m_source.unitSectors = std::max<quint32>(m_source.unitSectors, 1);
    m_source.windowSectors = std::max(m_source.windowSectors, m_source.unitSectors);
}

CarvePass::~CarvePass()
{
    Cancel();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_readerWake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CarvePass::Run(const std::vector<CarveRange>& ranges, const UnitHook& unit, const FoundHook& found,
                    const WindowHook& window)
{
    Prepare(ranges);
    const quint32 ss = m_source.sectorSize;
    const quint32 step = m_source.unitSectors;
    // A source that stopped answering while windows were read ends the walk
    // at the first window not read: what was read before, good parts of the
    // failing window included, is examined first, validators too. Any other
    // stop ends it at once.
    std::optional<StopHeldBack> stopped;
    for (size_t k = 0; k < ranges.size(); ++k) {
        const CarveRange& range = ranges[k];
        for (quint64 s = range.first; s < range.end;) {
            if (m_request.Stopped()) {
                if (stopped || !m_request.SourceGone()) {
                    Cancel();
                    return false;
                }
                stopped.emplace(m_request);
                EndReadingAhead();
            }
            if (!m_current || !m_current->span.Holds(k, s)) {
                if (!Load(k, s, !stopped)) {
                    Cancel();
                    return false;
                }
                if (window)
                    window(m_current->span.first);
            }
            const Window& w = *m_current;
            const quint64 i = s - w.span.first;
            if (!UnitReadable(i)) {
                s += step;
                continue;
            }
            const quint8* p = w.bytes.data() + i * ss;
            if (i + kPrefetchSectors < w.loaded) {
                // Checks read a sector's head and its tail (node and record endings); the
                // other lines come when asked, as most sectors are passed over.
                const quint8* ahead = p + quint64(kPrefetchSectors) * ss;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + ss - 1);
            }
            const quint64 held = (w.loaded - i) * ss;
            const UnitStep verdict = unit ? unit(s, p, held) : UnitStep{true, 1};
            CarveResult result;
            if (verdict.dispatch && m_table && MayMatch(w, i)
                && MatchSignature(m_raw, *m_table, p, quint32(held), m_source.baseSector + s, &result, m_sizing)) {
                s += std::max<quint64>(found(s, std::move(result)), 1) * step;
                continue;
            }
            if (verdict.endsWindow)
                s = w.span.end;
            else
                s += (verdict.dispatch ? 1 : std::max<quint64>(verdict.units, 1)) * step;
        }
    }
    Cancel();
    return !stopped && !m_request.Stopped();
}

bool CarvePass::UnitReadable(quint64 index) const
{
    const quint64 end = std::min<quint64>(index + m_source.unitSectors, m_current->loaded);
    for (quint64 k = index; k < end; ++k)
        if (!m_current->readable[size_t(k)])
            return false;
    return index < end;
}

// Sizes the ring for the ranges and sets the reader on their first window.
void CarvePass::Prepare(const std::vector<CarveRange>& ranges)
{
    Cancel();
    const size_t bytes = (size_t(WindowSectorsFor(ranges, m_source.windowSectors)) + m_source.slackSectors)
                         * m_source.sectorSize;
    // A plan no longer than one large window (a small volume, walked however
    // small its windows) gains nothing from reading ahead: the walk reads it
    // into a ring of one, with no reader to start or wake.
    const bool ahead = !m_threads.empty() || PlannedSectors(ranges) > CarveSource::kWindowSectors;
    const size_t windows = ahead ? 2 * m_readers + 2 : 1;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_ring.size() < windows || m_ring.front().bytes.size() < bytes) {
        m_free.clear();
        m_ring = std::vector<Window>(windows);
        for (Window& w : m_ring) {
            w.bytes = ReadBuffer(bytes);
            w.readable.assign(bytes / m_source.sectorSize, false);
            m_free.push_back(&w);
        }
    }
    m_ranges = ranges;
    m_next = NextSpan(Span{0, 0, 0});
    if (!m_planEnded && ahead && StartReaders())
        WakeReader(true);
}

// No window is read ahead past those being read.
void CarvePass::EndReadingAhead()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_planEnded = true;
}

// Makes the window holding sector s of range k the current one: one read
// ahead, the one being read, or else one read here when mayRead; false when
// there is none.
bool CarvePass::Load(size_t k, quint64 s, bool mayRead)
{
    // The buffer lent may be filled again as soon as it is given back.
    m_reader.Lend(0, nullptr, 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    Release(m_current);
    m_current = nullptr;
    for (;;) {
        DropBefore(k, s);
        if (!m_ready.empty() && m_ready.front()->span.Holds(k, s)) {
            m_current = m_ready.front();
            m_ready.pop_front();
            WakeReader(false);
            break;
        }
        if (!Coming(k, s)) {
            if (!mayRead)
                return false;
            lock.unlock();
            m_current = Restart(k, s);
            break;
        }
        WakeReader(true);
        m_walkWaits = true;
        m_walkWake.wait(lock);
        m_walkWaits = false;
    }
    if (lock.owns_lock())
        lock.unlock();
    const Window& w = *m_current;
    // A window with a gap is left to the reader, which keeps its own account of what failed.
    m_reader.Lend((m_source.baseSector + w.span.first) * m_source.sectorSize, w.bytes.data(),
                  w.whole ? quint64(w.loaded) * m_source.sectorSize : 0);
    return true;
}

// Whether a reader is reading the window that holds sector s of range k, or
// takes it next.
bool CarvePass::Coming(size_t k, quint64 s) const
{
    for (const Reading& r : m_reading)
        if (r.epoch == m_epoch && r.span.Holds(k, s))
            return true;
    return m_ready.empty() && !m_threads.empty() && !m_planEnded && m_next.Holds(k, s);
}

// What was read ahead is dropped; the window at s is read here while the
// reader goes on with the ones after it.
CarvePass::Window* CarvePass::Restart(size_t k, quint64 s)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_epoch;
    while (!m_ready.empty()) {
        m_free.push_back(m_ready.front());
        m_ready.pop_front();
    }
    Window* w = m_free.back();
    m_free.pop_back();
    const Span span = SpanAt(k, s);
    m_next = NextSpan(span);
    w->order = m_nextOrder++;
    WakeReader(true);
    lock.unlock();
    ReadWindow(span, w, false);
    return w;
}

// Ends the reads ahead; the ring is the walk's alone when it returns.
void CarvePass::Cancel()
{
    m_reader.Lend(0, nullptr, 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_epoch;
    m_planEnded = true;
    DropBefore(~size_t(0), 0);
    Release(m_current);
    m_current = nullptr;
    while (!m_reading.empty()) {
        m_walkWaits = true;
        m_walkWake.wait(lock);
        m_walkWaits = false;
    }
}

void CarvePass::Release(Window* w)
{
    if (w)
        m_free.push_back(w);
}

// Windows read ahead that end before sector s of range k are given back.
void CarvePass::DropBefore(size_t k, quint64 s)
{
    while (!m_ready.empty() && m_ready.front()->span.Before(k, s)) {
        m_free.push_back(m_ready.front());
        m_ready.pop_front();
    }
}

// A reader with nothing to do is woken when half the ring is free, so that it
// reads several windows a wake; `always` when the walk waits for it.
void CarvePass::WakeReader(bool always)
{
    if (m_readersWaiting && !m_planEnded && !m_free.empty() && (always || m_free.size() >= m_ring.size() / 2))
        m_readerWake.notify_all();
}

CarvePass::Span CarvePass::SpanAt(size_t k, quint64 first) const
{
    return Span{k, first, first + std::min<quint64>(m_source.windowSectors, m_ranges[k].end - first)};
}

// The window after `after` in the walk's order; the plan ends after the last range.
CarvePass::Span CarvePass::NextSpan(const Span& after)
{
    if (after.end > after.first && after.end < m_ranges[after.range].end) {
        m_planEnded = false;
        return SpanAt(after.range, after.end);
    }
    for (size_t k = after.end > after.first ? after.range + 1 : 0; k < m_ranges.size(); ++k) {
        if (m_ranges[k].first < m_ranges[k].end) {
            m_planEnded = false;
            return SpanAt(k, m_ranges[k].first);
        }
    }
    m_planEnded = true;
    return Span{};
}

// With lookUp, where signatures start is looked up piece by piece, each piece
// while its bytes are still in this core's cache.
void CarvePass::ReadWindow(const Span& span, Window* w, bool lookUp) const
{
    const quint32 ss = m_source.sectorSize;
    w->span = span;
    w->lookedUp = false;
    const quint64 limit = m_source.endSector > span.first ? m_source.endSector - span.first : 0;
    w->loaded = quint32(std::min<quint64>(span.end - span.first + m_source.slackSectors, limit));
    std::fill(w->readable.begin(), w->readable.end(), false);
    w->whole = true;
    const quint32 step = m_source.unitSectors;
    const quint64 units = (span.end - span.first + step - 1) / step;
    if (lookUp)
        w->signature.assign(size_t(units), false);
    const quint32 piece = lookUp ? std::max(kLookUpPieceSectors, step) : std::max<quint32>(w->loaded, 1);
    quint64 looked = 0;
    for (quint32 at = 0; at < w->loaded; at += piece) {
        const quint32 count = std::min(piece, w->loaded - at);
        bool firstRead = true;
        const SectorReadFn read = [this, w, &firstRead](quint64 from, quint32 n, quint8* out) {
            const quint64 got = ReadSectors(from, n, out);
            if (firstRead && got != quint64(n) * m_source.sectorSize)
                w->whole = false;
            firstRead = false;
            return got;
        };
        ReadRange(read, ss, m_source.baseSector + span.first + at, count, w->bytes.data() + quint64(at) * ss,
                  &w->readable, at);
        if (lookUp)
            looked = LookUp(w, looked, at + count == w->loaded ? ~quint64(0) : quint64(at + count) * ss);
    }
    w->lookedUp = lookUp;
    // A check that reads a fixed record from a window's last sector meets zeros, not an old window's bytes.
    const size_t end = size_t(w->loaded) * ss;
    std::memset(w->bytes.data() + end, 0, std::min<size_t>(w->bytes.size() - end, ss));
}

// Looks up the units from `from` whose signatures lie wholly in the first
// `readBytes` of the window; returns the first unit not looked up.
quint64 CarvePass::LookUp(Window* w, quint64 from, quint64 readBytes) const
{
    const quint32 ss = m_source.sectorSize;
    const quint32 step = m_source.unitSectors;
    const quint64 units = w->signature.size();
    quint64 j = from;
    for (; j < units && j * step < w->loaded; ++j) {
        const quint64 i = j * step;
        if (i * ss + m_table->Reach() > readBytes)
            break;
        w->signature[size_t(j)] = SignatureStartsHere(*m_table, w->bytes.data() + i * ss, quint32((w->loaded - i) * ss));
    }
    return j;
}

// False only where the look-up ahead saw no signature start at the unit.
bool CarvePass::MayMatch(const Window& w, quint64 index) const
{
    if (!w.lookedUp || index % m_source.unitSectors)
        return true;
    return w.signature[size_t(index / m_source.unitSectors)];
}

bool CarvePass::SignatureStartsAt(quint64 sector) const
{
    if (!m_table || !m_current)
        return false;
    const Window& w = *m_current;
    const quint64 i = sector - w.span.first;
    if (w.lookedUp && i % m_source.unitSectors == 0)
        return w.signature[size_t(i / m_source.unitSectors)];
    const quint32 ss = m_source.sectorSize;
    return SignatureStartsHere(*m_table, w.bytes.data() + i * ss, quint32((w.loaded - i) * ss));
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
        // A failed run is read again sector by sector: each sector that still fails is one failure.
        if (n < 0 && count == 1)
            ReportReadFailure(qint64(first), DescriptorProbe(m_fd, ss));
        if (n <= 0)
            break;
        ReportReadSuccess();
        done += quint64(n);
    }
    return done;
}

// Called under the lock; false when the pass reads every window itself.
bool CarvePass::StartReaders()
{
    if (!m_threads.empty())
        return true;
    if (m_fd < 0 || m_threadsFailed)
        return false;
    try {
        while (m_threads.size() < m_readers)
            m_threads.emplace_back([this] {
                SetReadObserver(m_observer);
                ReaderLoop();
            });
    } catch (const std::system_error&) {
        // With fewer readers the walk waits longer; with none it reads every window itself.
        m_threadsFailed = true;
    }
    return !m_threads.empty();
}

// Readers finish out of order; the walk takes windows in the order they were planned.
void CarvePass::PutReady(Window* w)
{
    auto at = m_ready.end();
    while (at != m_ready.begin() && (*(at - 1))->order > w->order)
        --at;
    m_ready.insert(at, w);
}

void CarvePass::ReaderLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_quit && (m_planEnded || m_free.empty())) {
            ++m_readersWaiting;
            m_readerWake.wait(lock);
            --m_readersWaiting;
        }
        if (m_quit)
            return;
        Window* w = m_free.back();
        m_free.pop_back();
        const Span span = m_next;
        w->order = m_nextOrder++;
        m_next = NextSpan(span);
        const quint64 epoch = m_epoch;
        m_reading.push_back(Reading{span, epoch});
        lock.unlock();
        ReadWindow(span, w, m_table != nullptr);
        lock.lock();
        m_reading.erase(std::find_if(m_reading.begin(), m_reading.end(), [&](const Reading& r) {
            return r.epoch == epoch && r.span.range == span.range && r.span.first == span.first;
        }));
        if (epoch == m_epoch)
            PutReady(w);
        else
            m_free.push_back(w);
        if (m_walkWaits)
            m_walkWake.notify_one();
    }
}
