#pragma once
#include "common/SectorRead.h"
#include "recovery/engine/fs/carving/CarveResult.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"

#include "platform/ReadBuffer.h"

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RawFileSys;
class WindowReader;
struct ScanRequest;

// Reads `sectors` sectors from `first` into out (zero-filled first). A read
// that fails is retried in smaller pieces down to single sectors, so that only
// the sectors that cannot be read are lost; readable[k] says whether sector
// first + k holds data. read(first, count, out) returns the bytes it read.
using SectorReadFn = std::function<quint64(quint64 first, quint32 count, quint8* out)>;
void ReadSectorsSkippingBad(const SectorReadFn& read, quint32 sectorSize, quint64 first,
                            quint32 sectors, quint8* out, std::vector<bool>* readable);

// Sectors [first, end) a pass walks, counted from the source's base sector.
struct CarveRange {
    quint64 first = 0;
    quint64 end = 0;
};

// Where a pass reads and in what steps.
struct CarveSource {
    // A window and its slack of 512-byte sectors fill one 2 MiB page; 4032 is a
    // multiple of every cluster size up to 64 sectors.
    static constexpr quint32 kWindowSectors = 4032;
    static constexpr quint32 kSlackSectors = 64;

    QString path;
    quint64 baseSector = 0;              // absolute sector of the source that is sector 0 of the ranges
    quint64 endSector = ~quint64(0);     // no read reaches this sector (relative) or past it
    quint32 sectorSize = 512;
    quint32 unitSectors = 1;             // a unit (sector or cluster) is examined as a whole
    quint32 windowSectors = kWindowSectors;   // a multiple of unitSectors
    quint32 slackSectors = kSlackSectors;     // read behind a window, so that a file starting late in it is in memory
};

// What a scanner's own check of one unit decides.
struct UnitStep {
    bool dispatch = false;   // offer the unit to the signature dispatch
    quint64 units = 1;       // otherwise, the units to move on
    bool endsWindow = false; // the rest of the window is passed over
};

// One walk over ranges of a source in large windows. Reader threads of the
// pass's own read the windows ahead into a ring of buffers and look up where
// signatures start in them while the walk examines the current one; a walk
// that jumps past what was read ahead reads its window itself, and the readers
// go on after it. Each window is lent to the window reader (validators and
// probes read it without a read of their own), a window's unreadable sectors
// are skipped, and at each unit the scanner's check runs and then, where it
// asks, the signature dispatch.
class CarvePass
{
public:
    // At each readable unit, with its first sector (relative) and the bytes from it.
    using UnitHook = std::function<UnitStep(quint64 sector, const quint8* bytes, quint64 held)>;
    // A find at the unit; returns the units to move on (1: the next unit).
    using FoundHook = std::function<quint64(quint64 sector, CarveResult&& found)>;
    // At each window read, with its first sector.
    using WindowHook = std::function<void(quint64 first)>;

    // table null: nothing is dispatched, only the unit checks run.
    CarvePass(const CarveSource& source, const ScanRequest& request, WindowReader& reader, RawFileSys& raw,
              const SignatureTable* table, UserTypeSizing sizing = UserTypeSizing::AverageSize);
    ~CarvePass();
    CarvePass(const CarvePass&) = delete;
    CarvePass& operator=(const CarvePass&) = delete;

    // False when the request's stop ended it; when its source stopped
    // answering, the windows read by then are walked first.
    bool Run(const std::vector<CarveRange>& ranges, const UnitHook& unit, const FoundHook& found,
             const WindowHook& window = {});

    // Inside a unit hook: whether a selected signature starts at the unit at
    // `sector`, as a reader looked it up ahead (looked up here in a window the
    // walk read itself), so that a check needing it does not match again.
    bool SignatureStartsAt(quint64 sector) const;

private:
    // Sectors [first, end) of range `range` that a window's walk looks at.
    struct Span {
        size_t range = 0;
        quint64 first = 0;
        quint64 end = 0;
        bool Holds(size_t k, quint64 s) const { return range == k && first <= s && s < end; }
        bool Before(size_t k, quint64 s) const { return range < k || (range == k && end <= s); }
    };
    struct Window {
        ReadBuffer bytes;
        std::vector<bool> readable;
        Span span;
        quint64 order = 0;      // the span's place in the walk's order
        quint32 loaded = 0;     // sectors read, slack included
        bool whole = false;     // one read gave every byte
        bool lookedUp = false;  // `signature` holds, per unit of the span, whether a signature starts there
        std::vector<bool> signature;
    };

    void Prepare(const std::vector<CarveRange>& ranges);
    void EndReadingAhead();
    bool Load(size_t k, quint64 s, bool mayRead);
    Window* Restart(size_t k, quint64 s);
    void Cancel();
    void Release(Window* w);
    void DropBefore(size_t k, quint64 s);
    void WakeReader(bool always);
    Span SpanAt(size_t k, quint64 first) const;
    Span NextSpan(const Span& after);
    void ReadWindow(const Span& span, Window* w, bool lookUp) const;
    quint64 LookUp(Window* w, quint64 from, quint64 readBytes) const;
    bool MayMatch(const Window& w, quint64 index) const;
    quint64 ReadSectors(quint64 first, quint32 count, quint8* out) const;
    bool UnitReadable(quint64 index) const;
    bool Coming(size_t k, quint64 s) const;
    void PutReady(Window* w);
    bool StartReaders();
    void ReaderLoop();

    // One reader copying from the page cache and looking up fell behind the
    // walk; three keep ahead of it, where the process has the cores for them.
    static constexpr size_t kMostReaders = 3;

    CarveSource m_source;
    const ScanRequest& m_request;
    WindowReader& m_reader;
    RawFileSys& m_raw;
    const SignatureTable* m_table;
    UserTypeSizing m_sizing;
    int m_fd;
    size_t m_readers;                // reader threads to start
    std::vector<Window> m_ring;      // two windows a reader, the walk's and one to spare
    Window* m_current = nullptr;   // the walk's own; the reader never touches it

    // Shared with the reader threads, under m_mutex: the ranges and the next
    // span to read, the windows being read, the ones read and waiting in the
    // walk's order, the free ones.
    std::vector<std::thread> m_threads;
    bool m_threadsFailed = false;
    // The scan thread's account of failed reads, which the readers report to.
    ReadObserver m_observer;
    std::mutex m_mutex;
    std::condition_variable m_readerWake;
    std::condition_variable m_walkWake;
    std::vector<CarveRange> m_ranges;
    Span m_next;
    quint64 m_nextOrder = 0;
    bool m_planEnded = true;
    quint64 m_epoch = 0;            // raised when what is read ahead is no longer wanted
    std::deque<Window*> m_ready;
    std::vector<Window*> m_free;
    struct Reading {
        Span span;
        quint64 epoch;
    };
    std::vector<Reading> m_reading;
    size_t m_readersWaiting = 0;
    bool m_walkWaits = false;
    bool m_quit = false;
};
