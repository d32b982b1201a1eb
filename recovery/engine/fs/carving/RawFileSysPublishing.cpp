#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>

namespace {

// No drawing has more records than this; a longer chain is damaged.
constexpr int kMaxRecords = 1 << 20;
constexpr quint64 kPageBytes = 4096;

} // namespace

struct FreeHandLayout {
    const char* signature;
    quint32 signatureBytes;
    quint32 addend;
    const char* marker;
    quint32 offset;
    quint32 fallback;   // 0: no file without the marker
};

namespace {

const FreeHandLayout kAgd1{"AGD1\xBE\xB8\xBB\xCE", 8, 1000, "\xFF\xFF\xFF\xFF", 4, 102400};
const FreeHandLayout kAgd2{"AGD2\xBE\xB8\xBB\xCD", 8, 14000, "PRVW", 12, 102400};
const FreeHandLayout kAgd3{"AGD3\xBE\xB8\xBB\xCC", 8, 14000, "PRVW", 16, 0};
const FreeHandLayout kAgd4{"AGD4\xBE\xB8\xBB\xCB", 8, 14000, "PRVW", 16, 0};
const FreeHandLayout kFh31{"FH31", 4, 0, "\xFF\xFF\xFF\xFF", 4, 0};

} // namespace

bool RawFileSys::CheckFreeHand(tagNTDIR* entry, quint64 sector, const FreeHandLayout& layout)
{
    ClearCarvedEntry(entry);
    const quint32 s = SectorSize();
    const CarvedWindow head(*this, sector, 0, 2ull * s);
    if (!head.Is(0, layout.signature, layout.signatureBytes))
        return false;
    const quint64 q = static_cast<quint64>(head.U32(8, 1)) + layout.addend;
    // The end marker is looked for in the first 100 sectors from the header offset.
    const CarvedWindow w(*this, sector, q, 100ull * s);
    if (!w.Read())
        return false;
    if (Stopped()) {
        entry->llSize = q;
        return true;
    }
    const qint64 at = w.Find(layout.marker, 4, 0, 100ull * s - 1);
    if (at >= 0)
        entry->llSize = w.Base() + quint64(at) + layout.offset;
    else
        entry->llSize = layout.fallback;
    return entry->llSize != 0;
}

bool RawFileSys::CheckFreeHandAgd1(tagNTDIR* entry, quint64 sector) { return CheckFreeHand(entry, sector, kAgd1); }
bool RawFileSys::CheckFreeHandAgd2(tagNTDIR* entry, quint64 sector) { return CheckFreeHand(entry, sector, kAgd2); }
bool RawFileSys::CheckFreeHandAgd3(tagNTDIR* entry, quint64 sector) { return CheckFreeHand(entry, sector, kAgd3); }
bool RawFileSys::CheckFreeHandAgd4(tagNTDIR* entry, quint64 sector) { return CheckFreeHand(entry, sector, kAgd4); }
bool RawFileSys::CheckFreeHand31(tagNTDIR* entry, quint64 sector) { return CheckFreeHand(entry, sector, kFh31); }

bool RawFileSys::CheckFreeHandAg(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow head(*this, sector, 0, 2ull * SectorSize());
    const char kSignature[] = "\x1C\x01\x00\x00\x02\x00\x04\x1C";
    quint64 q = 0;
    quint64 extra = 0;
    if (head.Is(0, kSignature, 8)) {
        q = static_cast<quint64>(head.U32(88, 1)) + 103;
        extra = 13;
    } else if (head.Is(128, kSignature, 8)) {
        q = static_cast<quint64>(head.U32(216, 1)) + 231;
        extra = 436;
    } else {
        return false;
    }
    const CarvedWindow w(*this, sector, q, 2ull * SectorSize());
    const quint64 p = w.PosOf(q);
    if (!w.Is(p + 4, "AG", 2))
        return false;
    entry->llSize = q + w.U32(p, 1) + extra;
    return true;
}

bool RawFileSys::CheckInDesign(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const quint64 windowBytes = 500ull * SectorSize();
    const CarvedWindow head(*this, sector, 0, windowBytes);
    if (!head.Is(16, "DOCUMENT", 8))
        return false;
    const int order = head.At(24) == 1 ? 0 : 1;

    // The highest page number of the two master pages.
    qint64 highest = -1;
    for (const quint64 master : {32768ull, 36864ull}) {
        const CarvedWindow w(*this, sector, master, kPageBytes);
        if (!w.Read())
            return false;
        for (quint64 p = 128; p <= 4088; p += 4)
            highest = std::max<qint64>(highest, static_cast<qint32>(w.U32(w.PosOf(master) + p, 0)));
    }
    if (highest < 0)
        return false;
    const quint64 packetArea = (static_cast<quint64>(highest) + 1) * kPageBytes;
    const CarvedWindow w(*this, sector, packetArea, windowBytes);
    const quint64 first = w.PosOf(packetArea);
    quint64 f = 204836;
    quint64 length = 0;
    for (quint64 j = 0; j < 50; ++j) {
        const quint64 pos = first + 36 + j * kPageBytes;
        if (pos + 16 > w.Size())
            return false;
        if (w.Is(pos, "<?xpacket begin=", 16)) {
            f = pos - first;
            length = w.U32(pos - 4, order);
            break;
        }
    }
    const quint64 end = packetArea + f + length;
    if (end < 19)
        return false;
    const CarvedWindow tail(*this, sector, end - 19, 2ull * SectorSize());
    if (!tail.Is(tail.PosOf(end - 19), "<?xpacket end=", 14))
        return false;
    const quint64 sectorStart = end - end % SectorSize();
    entry->llSize = (sectorStart + kPageBytes - 1) / kPageBytes * kPageBytes;
    return true;
}

bool RawFileSys::CheckVectorWorks(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, 2ull * SectorSize());
    if (!w.Is(0, "\x00\x00\x08\x58\x00\x00\x00\x00", 8) || !w.Is(58, "VectorWo", 8))
        return false;
    entry->llSize = w.U32(84, 1);
    return entry->llSize != 0;
}

bool RawFileSys::CheckLotusNotes(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, 2ull * SectorSize());
    if (!w.Is(0, "\x1A\x00\x00\x04\x00\x00\x2B\x00", 8))
        return false;
    entry->llSize = w.U32(87, 0);
    return entry->llSize != 0;
}

bool RawFileSys::CheckMiniCad(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow head(*this, sector, 0, 2ull * SectorSize());
    if (!head.Is(0, "\x00\x00\x07", 3) || !(head.Is(14, "Ve", 2) || head.Is(14, "VW", 2)))
        return false;
    const QByteArray w4 = head.Mid(0, 4);
    QByteArray reversed = w4;
    std::reverse(reversed.begin(), reversed.end());
    int bigEndian = -1;
    quint64 a = 4;
    for (; a < 400 && bigEndian < 0; ++a) {
        if (head.Is(a, w4.constData(), 4))
            bigEndian = 1;
        else if (head.Is(a, reversed.constData(), 4))
            bigEndian = 0;
    }
    if (bigEndian < 0)
        return false;
    quint64 record = a - 1 - 10;
    quint64 length = 0;
    for (int n = 0; n < kMaxRecords && !Stopped(); ++n) {
        const CarvedWindow w(*this, sector, record, 2ull * SectorSize());
        const quint64 r = w.PosOf(record);
        if (!w.Read())
            return false;
        if (r + 18 > w.Size())
            break;
        const quint64 size = w.U32(r + 10, bigEndian);
        const bool tagged = bigEndian ? (w.Is(r + 14, "\x05\x79\x2C\xA4", 4) || w.Is(r + 14, "\0\0\0\0", 4))
                                      : (w.Is(r + 14, "\xA4\x2C\x79\x05", 4) || w.Is(r + 14, "\0\0\0\0", 4));
        if (size == 0)
            break;
        if (!tagged && !(bigEndian && (size == 78 || size == 84)))
            break;
        length = record + size + 10;
        record += size;
    }
    if (length == 0)
        return false;
    entry->llSize = length;
    return true;
}
