// Camera raws that are not TIFF files themselves: Minolta's block layout.
#include "recovery/fs/carving/RawFileSys.h"

#include "recovery/fs/carving/TiffDirectory.h"
#include "recovery/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

using namespace TiffTag;

namespace {

// The block area of a Minolta raw is tens of kilobytes; its length field can
// say anything up to 4 GiB, so no more than this is read.
constexpr quint64 kMaxMrwBlockArea = 8u << 20;

} // namespace

// Finds the picture's dimensions in the block area to work out the file size, and collects date,
// make and preview position from the embedded TIFF structure on the way.
bool RawFileSys::CheckMinoltaMrw(tagNTDIR* entry, quint64 sector)
{
    // The tests of dwImage1Offset against 0 further down rely on starting from a cleared entry.
    ClearCarvedEntry(entry);
    const quint32 sectorSize = SectorSize();
    TiffWindow a(*this, sector, 1, 1);
    if (!a.Load(0) || std::memcmp(a.At(0, 4), "\0MRM", 4) != 0)
        return false;
    const quint64 areaLength = a.U32(4);
    // Rounded up to whole sectors: with 512-byte sectors, a length of 1000 gives 1024, two
    // sectors. A length of zero is rejected next.
    const quint64 z = std::min((areaLength + sectorSize - 1) / sectorSize * sectorSize, kMaxMrwBlockArea);
    if (z <= 4 || Stopped() || !a.Load(0, static_cast<quint32>(z / sectorSize)))
        return false;

    CameraTexts texts;
    quint64 width = 0, height = 0;
    bool found = false;
    bool stopped = false;
    const auto isBlock = [&](quint64 p, const char* name) { return std::memcmp(a.At(p, 4), name, 4) == 0; };
    for (quint64 p = 0; a.Inside(p + 4) && !stopped; ++p) {
        if (Stopped())
            break;
        if (isBlock(p, "\0WBG") || isBlock(p, "\0RIF") || isBlock(p, "\0PAD")) {
            // The jump and the loop's own step stop seven bytes short of the next block: from 16
            // with length 100, p becomes 117 and the byte-wise search meets the header at 124.
            if (a.Inside(p + 8))
                p += a.U32(p + 4);
        } else if (isBlock(p, "\0PRD")) {
            height = a.U16(p + 16);
            width = a.U16(p + 18);
            // A zero or unreachable depth byte counts as 12 bits. An area length of 992 with 100
            // by 100 pixels then gives 992 + 8 + 15000 = 16000 bytes.
            const quint64 bits = a.Inside(p + 24) && *a.At(p + 24, 1) ? *a.At(p + 24, 1) : 12;
            // In 64 bits: a damaged block must not wrap the length round.
            const quint64 length = areaLength + 8 + width * height * bits / 8;
            entry->llSize = length;
            found = true;
        } else if (isBlock(p, "\0TTW")) {
            if (!a.Inside(p + 12))
                break;
            if (std::memcmp(a.At(p + 8, 4), "MM\0\x2A", 4) != 0)
                continue;
            // A big-endian TIFF structure: date, make and the maker note's preview.
            const quint64 t = p + 8;
            // Tracks the end of the furthest directory entry visited, so that the block search can
            // resume there.
            quint64 reached = t + 9;
            quint64 exif = 0;
            const auto track = [&](const TiffEntry& e) { reached = std::max(reached, e.pos + 12); };
            a.Walk(t + 8, [&](const TiffEntry& e) {
                track(e);
                const quint64 n = e.DataSize();
                if ((e.tag == DateTime || e.tag == Make) && n != 0 && n < z && e.whole) {
                    if (e.tag == DateTime) {
                        texts.dated = true;
                        texts.date = a.Text(t + e.value, n);
                    } else if (n <= sizeof(texts.text) && a.Holds(t + e.value, n)) {
                        std::memset(texts.text, 0, sizeof(texts.text));
                        std::memcpy(texts.text, a.At(t + e.value, n), n);
                    }
                } else if (e.tag == ExifIfd) {
                    exif = e.whole ? t + e.value : 0;
                    // Ends the walk, since TIFF directories are sorted by tag and the date and
                    // make come earlier.
                    return false;
                }
                return true;
            });
            stopped = Stopped();
            quint64 note = 0;
            if (exif != 0 && !stopped)
                a.Walk(exif, [&](const TiffEntry& e) {
                    track(e);
                    if (e.tag == MakerNote)
                        note = e.whole ? t + e.value : 0;
                    return e.tag != MakerNote;
                });
            if (note != 0 && !stopped)
                a.Walk(note, [&](const TiffEntry& e) {
                    track(e);
                    if (e.tag == 0x0088)
                        entry->dwImage1Offset = static_cast<quint32>(t + e.value);
                    else if (e.tag == 0x0089)
                        entry->dwImage1Length = e.value;
                    // Goes on until the length entry is met with the preview offset already known.
                    return !(e.tag == 0x0089 && entry->dwImage1Offset != 0);
                });
            stopped = stopped || Stopped();
            // The loop's increment brings p to reached itself.
            p = reached - 1;
        }
    }
    // Only the dimensions block sets the size, so a candidate without one is rejected, as is a
    // scan stopped before reaching it.
    if (!found)
        return false;
    AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
    // Without an embedded preview, the image length covers the whole file.
    if (entry->dwImage1Offset == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
    return true;
}
