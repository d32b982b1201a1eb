#pragma once
#include <QtGlobal>

struct StoredNTDIR;

// Where a scanner's carved files lie. A file found at unit n (a sector or a
// cluster, as that scanner counts them) starts origin + (n - first) * unitBytes
// bytes from the source start. In memory a carved entry holds those bytes;
// scan files keep n, as earlier builds wrote it.
struct CarvedLocation {
    quint64 origin = 0;
    quint64 unitBytes = 0;
    quint64 first = 0;
    quint8 entryCode = 0;   // the scanner's own entries' file-system code

    // -1 where the unit cannot be placed: no geometry, before the first unit,
    // or beyond what 63 bits hold.
    qint64 Bytes(quint64 unit) const;
    // The unit whose start is bytes; false where bytes is no unit's start.
    bool Unit(qint64 bytes, quint64* unit) const;
    // A file of this scanner found by its signature (a remnant of another file
    // system found the same way keeps its own kind of location).
    bool Holds(const StoredNTDIR& entry) const;
};
