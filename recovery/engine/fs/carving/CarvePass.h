#pragma once
#include "recovery/engine/fs/carving/CarveResult.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"

#include "platform/ReadBuffer.h"

#include <QString>
#include <QtGlobal>

#include <condition_variable>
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
    static constexpr quint32 kWindowSectors = 16384;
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

// One walk over ranges of a source in large windows: the next window is read on
// a reader thread of the pass's own while this one is examined, each window is
// lent to the window reader (validators and probes read it without a read of
// their own), a window's unreadable sectors are skipped, and at each unit the
// scanner's check runs and then, where it asks, the signature dispatch.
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

    // False when the request's stop ended it.
    bool Run(const std::vector<CarveRange>& ranges, const UnitHook& unit, const FoundHook& found,
             const WindowHook& window = {});

private:
    struct Window {
        ReadBuffer bytes;
        std::vector<bool> readable;
        quint64 first = 0;
        quint32 examined = 0;   // sectors the walk looks at
        quint32 loaded = 0;     // sectors read, slack included
        bool whole = false;     // one read gave every byte
    };

    void Load(quint64 first, quint64 rangeEnd);
    void ReadWindow(quint64 first, quint64 rangeEnd, Window* w) const;
    quint64 ReadSectors(quint64 first, quint32 count, quint8* out) const;
    bool UnitReadable(quint64 index) const;
    void AskAhead(quint64 first, quint64 rangeEnd);
    bool TakeAhead(quint64 first);
    void ReaderLoop();

    CarveSource m_source;
    const ScanRequest& m_request;
    WindowReader& m_reader;
    RawFileSys& m_raw;
    const SignatureTable* m_table;
    UserTypeSizing m_sizing;
    int m_fd;
    Window m_window;
    Window m_ahead;
    bool m_loaded = false;

    // The reader thread reads m_ahead while the walk examines m_window.
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    enum class Ahead { Idle, Wanted, Ready } m_aheadState = Ahead::Idle;
    quint64 m_aheadFirst = 0;
    quint64 m_aheadRangeEnd = 0;
    bool m_quit = false;
};
