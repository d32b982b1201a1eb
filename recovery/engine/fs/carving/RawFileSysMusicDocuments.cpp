#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint64 kFinaleWindow = 20971520;
constexpr quint64 kEncoreWindow = 10485760;
constexpr quint32 kEncoreFirstBlock = 470;
constexpr quint32 kProToolsLimit = 524287;
constexpr quint32 kProToolsWindowSectors = 10;

bool IsEncoreBlock(const CarvedWindow& w, quint64 p)
{
    for (const char* id : {"LINE", "PREC", "TITL", "TEXT", "FONT", "COLR", "DRUM", "WINI"}) {
        if (w.Is(p, id, 4))
            return true;
    }
    return false;
}

} // namespace

bool RawFileSys::CheckFinale(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kFinaleWindow);
    if (!w.Is(0, "ENIGMA B", 8))
        return false;
    const int big = w.At(512) == 0 ? 1 : 0;
    if (Stopped())
        return false;
    // Blocks of a 2-byte tag and a 32-bit length; the chain ends at a block
    // whose tag is 00 00, or 13 00 (little-endian) / 00 12 (big-endian).
    quint64 p = 512;
    while (p + 6 <= w.Size()) {
        const quint32 length = w.U32(p + 2, big);
        if (length == 0)
            return false;
        p += length;
        if (p + 2 > w.Size())
            break;
        const quint8 a = w.At(p);
        const quint8 b = w.At(p + 1);
        if ((a == 0 && b == 0) || (!big && a == 0x13 && b == 0) || (big && a == 0 && b == 0x12))
            break;
    }
    // A chain that leaves the window, or the bytes the source holds, is no file.
    if (p > w.Size() || p > w.Held())
        return false;
    entry->llSize = p;
    return true;
}

bool RawFileSys::CheckEncore(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kEncoreWindow);
    if (!w.Is(0, "SCO5", 4) && !w.Is(0, "SCOW", 4))
        return false;
    quint64 length = 0;
    quint64 p = kEncoreFirstBlock;
    quint32 searched = 0;
    while (searched <= 511 && !Stopped() && p + 8 <= w.Size()) {
        const quint64 size = w.U32(p + 4, 1);
        if (IsEncoreBlock(w, p)) {
            length = p + 8 + size;
        } else if (w.Is(p, "MEAS", 4)) {
            length = p + 62 + size;
        } else if (w.Is(p, "OMSD", 4)) {
            length = p + 8 + size;
            // The next measure lies a little way past the block.
            qint64 measure = -1;
            for (quint64 q = length + searched; searched <= 1024 && q + 8 <= w.Size(); ++q, ++searched) {
                if (w.Is(q, "MEAS", 4)) {
                    measure = static_cast<qint64>(q);
                    break;
                }
            }
            if (measure < 0)
                break;
            length = static_cast<quint64>(measure) + 62 + w.U32(static_cast<quint64>(measure) + 4, 1);
            if (Stopped())
                return false;
        } else {
            break;
        }
        p = length;
    }
    if (length > w.Held())
        return false;
    entry->llSize = length;
    return true;
}

bool RawFileSys::CheckProToolsSession(tagNTDIR* entry, quint64 sector)
{
    static const quint8 kMark[] = {0x03, 0x30, 0x30, 0x31};
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 19);
    if (!h || std::memcmp(h, kMark, 4) != 0)
        return false;
    quint32 unit = 0;
    if (h[17] == 0x00 && h[18] == 0x01)
        unit = 256;
    else if (h[17] == 0x01 && h[18] == 0x01)
        unit = 512;
    else
        return false;
    const quint8* a = file.At(unit, 2);
    if (!a)
        return false;
    const quint8 tagA[2] = {a[0], a[1]};
    const quint32 sizeA = qFromBigEndian<quint16>(tagA) * unit;
    if (sizeA == 0 || sizeA > kProToolsLimit)
        return false;
    const quint64 second = unit + sizeA;
    const quint8* b = file.At(second, 2);
    if (!b || (b[0] == 0 && b[1] == 0))
        return false;
    const quint8 tagB[2] = {b[0], b[1]};
    const quint64 sizeB = static_cast<quint64>(qFromBigEndian<quint16>(tagB)) * unit;

    const auto isTag = [&](const quint8* t) {
        return std::memcmp(t, tagA, 2) == 0 || std::memcmp(t, tagB, 2) == 0;
    };
    const quint64 windowBytes = static_cast<quint64>(kProToolsWindowSectors) * SectorSize();
    quint64 p = second + sizeB;
    quint64 length = 0;
    while (!Stopped()) {
        const quint8* t = file.At(p, 2);
        if (!t)
            break;
        if (std::memcmp(t, tagA, 2) == 0) {
            p += sizeA;
        } else if (std::memcmp(t, tagB, 2) == 0) {
            p += sizeB;
        } else {
            // The next block may follow after a gap of whole 16-byte steps
            // within the window read at the block's sector.
            const quint64 windowEnd = p - p % SectorSize() + windowBytes;
            quint64 step = 0;
            for (quint64 q = p + 16; q + 2 <= windowEnd; q += 16) {
                const quint8* s = file.At(q, 2);
                if (!s)
                    break;
                if (isTag(s)) {
                    step = q - p;
                    break;
                }
            }
            if (step == 0) {
                length = p;
                break;
            }
            p += step;
        }
        if (p > kProToolsLimit)
            return false;
        length = p;
    }
    if (length == 0)
        return false;
    entry->llSize = std::min<quint64>(length, kProToolsLimit + 1);
    return true;
}
