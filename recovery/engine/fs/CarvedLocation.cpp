/*
 * Converts between a carved file's unit number and its byte position, refusing values with no
 * exact counterpart.
 */
#include "recovery/engine/fs/CarvedLocation.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <limits>

namespace {

constexpr quint8 kFoundBySignature = 0x04;

} // namespace

qint64 CarvedLocation::Bytes(quint64 unit) const
{
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    // Dividing the room left, not multiplying first, keeps the check itself from overflowing. With
    // origin 1000, unitBytes 512 and first 2, unit 5 gives 1000 + 3 * 512 = 2536.
    if (unitBytes == 0 || unit < first || origin > kMax || (unit - first) > (kMax - origin) / unitBytes)
        return -1;
    return qint64(origin + (unit - first) * unitBytes);
}

bool CarvedLocation::Unit(qint64 bytes, quint64* unit) const
{
    if (unitBytes == 0 || bytes < 0 || quint64(bytes) < origin || (quint64(bytes) - origin) % unitBytes)
        return false;
    *unit = first + (quint64(bytes) - origin) / unitBytes;
    return true;
}

bool CarvedLocation::Holds(const StoredNTDIR& e) const
{
    return (e.bFlags & kFoundBySignature) && !IsFolder(e) && e.llOrigin == 0 && e.bFileSystemCode == entryCode;
}
