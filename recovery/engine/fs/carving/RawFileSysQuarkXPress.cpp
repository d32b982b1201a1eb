#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint64 kHeaderWindow = 10485760;
constexpr quint64 kMaxBlockLink = 524287999;
constexpr quint64 kMaxLinks = 1u << 20;

// The version letter of a C, D or E document (0: none), from the mark at 8.
char VersionCde(const CarvedWindow& w, int big)
{
    for (const char v : {'C', 'D', 'E'}) {
        for (const char pad : {'\0', ' '}) {
            const char mark[5] = {big ? pad : v, big ? v : pad, big ? pad : v, big ? v : pad, 'X'};
            if (w.Is(8, mark, 5))
                return v;
        }
    }
    return 0;
}

} // namespace

bool RawFileSys::CheckQuarkXPressCde(tagNTDIR* entry, quint64 sector, int big)
{
    ClearCarvedEntry(entry);
    quint64 first = 0;
    quint64 figure = 0;
    bool small = false;
    {
        const CarvedWindow w(*this, sector, 0, kHeaderWindow);
        if (!w.Is(0, big ? "\0\0MMXPR3" : "\0\0IIXPR3", 8))
            return false;
        const char version = VersionCde(w, big);
        if (version == 0)
            return false;
        const quint32 at = w.U32(1052, big);
        quint64 blocks = 0;
        if (at < 984) {
            figure = w.U32(at + 1060, big);
            blocks = version == 'C' ? figure : figure + 1;
            small = true;
        } else {
            figure = w.U32(version == 'C' ? 25596 : version == 'D' ? 32764 : 35836, big);
            blocks = figure;
        }
        if (blocks == 0)
            return false;
        first = blocks * 1024 - 4;
    }
    // The chain of 1 KiB blocks: a link is relative (FF in its top byte, a
    // block count after it), absolute (a block number) or 0 at the end.
    CarvedFile file(*this, sector);
    quint64 p = first;
    quint64 length = first;
    for (quint64 n = 0; n < kMaxLinks; ++n) {
        if (Stopped()) {
            entry->llSize = length;
            return true;
        }
        const quint8* link = file.At(p, 6);
        if (!link)
            return false;
        const quint32 value = ReadUInt32(link, big);
        quint64 next = 0;
        if ((value >> 24) == 0xFF) {
            next = p + static_cast<quint64>(static_cast<quint16>(ReadUInt16(link + 4, big))) * 1024;
        } else if (value == 0) {
            quint64 tail = 512000;
            if (small && figure <= 400)
                tail = 102400;
            else if (small && figure - 400 > 5600)
                tail = 1536000;
            entry->llSize = length + tail;
            return true;
        } else if (value > kMaxBlockLink) {
            return false;
        } else {
            next = static_cast<quint64>(value) * 1024 - 4;
        }
        // A link that does not lead on is damage, not a chain.
        if (next <= p)
            return false;
        p = length = next;
    }
    return false;
}

bool RawFileSys::CheckQuarkXPressLittleEndianCDE(tagNTDIR* entry, quint64 sector)
{
    return CheckQuarkXPressCde(entry, sector, 0);
}

bool RawFileSys::CheckQuarkXPressBigEndianCDE(tagNTDIR* entry, quint64 sector)
{
    return CheckQuarkXPressCde(entry, sector, 1);
}

namespace {

constexpr quint64 kAbWindow = 20971520;
constexpr quint64 kAbBlock = 256;
// The bytes an A or B document adds after its last link.
constexpr quint64 kAbTail = 102400;
constexpr quint64 kTail98 = 20480;

// The "A" or "B" mark at 8.
bool HasAbMark(const CarvedWindow& w, int big)
{
    for (const char v : {'A', 'B'}) {
        const char mark[6] = {big ? '\0' : v, big ? v : '\0', big ? '\0' : v, big ? v : '\0', 'D', 'C'};
        if (w.Is(8, mark, 6))
            return true;
    }
    return false;
}

bool HasSignature(const CarvedWindow& w, int big)
{
    return w.Is(0, big ? "\0\0MMXPR3" : "\0\0IIXPR3", 8);
}

quint64 BlockOf(quint64 pos)
{
    return pos / kAbBlock * kAbBlock;
}

} // namespace

enum class RawFileSys::QuarkChainEnd { Ended, LeftWindow, Damaged, Stopped };

RawFileSys::QuarkChainEnd RawFileSys::WalkQuarkBlocks(const CarvedWindow& w, quint64 e, int big, quint64* length,
                                                      quint64* links)
{
    // Where the link stands beside its 00 00 or FF FF mark, and how far
    // before a block's end an absolute link lands.
    const quint64 relativeAt = big ? 4 : 2;
    const quint64 before = big ? 4 : 2;
    for (;; ++*links) {
        if (Stopped() || *links >= kMaxLinks)
            return QuarkChainEnd::Stopped;
        if (e < 2 || e + relativeAt + 2 > w.Size())
            return QuarkChainEnd::LeftWindow;
        const quint32 mark = w.U16(e, big);
        if (mark == 0) {
            const quint64 link = w.U16(big ? e + 2 : e - 2, big);
            if (link == 0) {
                *length = e + 2 + kAbTail;
                return QuarkChainEnd::Ended;
            }
            *length = e + 2;
            // A link that does not lead on is damage, not a chain.
            if (link * kAbBlock - before <= e)
                return QuarkChainEnd::Damaged;
            e = link * kAbBlock - before;
        } else if (mark == 0xFFFF) {
            const quint64 link = w.U16(e + relativeAt, big);
            if (link == 0) {
                *length = e + 4 + kAbTail;
                return QuarkChainEnd::Ended;
            }
            *length = e + 4;
            e += link * kAbBlock;
        } else {
            *length += kAbTail;
            return QuarkChainEnd::Ended;
        }
    }
}

bool RawFileSys::CheckQuarkXPressLittleEndianAB(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kAbWindow);
    if (!HasSignature(w, 0) || !HasAbMark(w, 0))
        return false;
    const quint32 key = w.U16(128, 0);
    quint64 length = 0;
    quint64 links = 0;
    // The chain starts in the block whose link mark follows the key.
    quint64 i = 252;
    while (i + 2 < w.Size()) {
        if ((i & 0xFFFF) == 0 && Stopped())
            break;
        if (w.U16(i, 0) != key) {
            ++i;
            continue;
        }
        const quint32 mark = w.U32(i + 2, 0);
        if (mark != 0 && mark != 0xFFFF && mark != 0xFFFF0000u && mark != 0xFFFFFFFFu) {
            i = BlockOf(i) + kAbBlock;
            continue;
        }
        const QuarkChainEnd end = WalkQuarkBlocks(w, BlockOf(i + 2) + kAbBlock - 2, 0, &length, &links);
        if (end == QuarkChainEnd::Damaged)
            return false;
        if (end != QuarkChainEnd::LeftWindow)
            break;
        i += 3;
    }
    entry->llSize = length;
    return length != 0;
}

bool RawFileSys::CheckQuarkXPressBigEndianAB(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const CarvedWindow w(*this, sector, 0, kAbWindow);
    if (!HasSignature(w, 1))
        return false;
    if (w.Is(8, "\0\x39\0\x38", 4))
        return WalkQuarkXPress98(entry, w);
    if (!HasAbMark(w, 1))
        return false;
    const quint32 key = w.U16(128, 1);
    for (quint64 i = 384; i + 2 <= w.Size();) {
        if ((i & 0xFFFF) == 0 && Stopped())
            return false;
        if (w.U16(i, 1) != key) {
            ++i;
            continue;
        }
        const quint64 block = BlockOf(i);
        // A pair may start at the block's last byte.
        if (w.Find("\xFF\xFF", 2, block, block + kAbBlock + 1) < 0) {
            i = block + kAbBlock;
            continue;
        }
        quint64 length = 0;
        quint64 links = 0;
        if (WalkQuarkBlocks(w, block + kAbBlock - 4, 1, &length, &links) == QuarkChainEnd::Damaged)
            return false;
        entry->llSize = length;
        return length != 0;
    }
    return false;
}

bool RawFileSys::WalkQuarkXPress98(tagNTDIR* entry, const CarvedWindow& w)
{
    quint64 q = 510;
    while (q < w.Size() && w.At(q) != 0xFF)
        q += kAbBlock;
    if (q >= w.Size())
        return false;
    quint64 length = q + 2;
    quint64 e = length + static_cast<quint64>(w.U16(q + 2, 1)) * kAbBlock - 2;
    for (quint64 n = 0; n < kMaxLinks && !Stopped() && e + 4 <= w.Size(); ++n) {
        const quint8 mark = w.At(e);
        if (mark == 0) {
            const quint64 block = w.At(e + 1);
            if (block == 0) {
                length = e + 2 + kTail98;
                break;
            }
            length = e + 2;
            // A block number that does not lead on is damage, not a chain.
            if (block * kAbBlock - 2 <= e)
                return false;
            e = block * kAbBlock - 2;
        } else if (mark == 0xFF) {
            const quint64 link = w.U16(e + 2, 1);
            if (link == 0) {
                length = e + 4 + kTail98;
                break;
            }
            length = e + 4;
            e += link * kAbBlock;
        } else {
            length += kTail98;
            break;
        }
    }
    entry->llSize = length;
    return true;
}
