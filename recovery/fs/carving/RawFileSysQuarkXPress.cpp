#include "recovery/fs/carving/CarvedWindow.h"
#include "recovery/fs/carving/RawFileSys.h"

#include "recovery/results/tagNTDIR.h"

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
