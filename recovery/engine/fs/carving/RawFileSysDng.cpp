// Digital negatives: TIFF files with the DNG tags.
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/fs/carving/TiffDirectory.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>

using namespace TiffTag;

namespace {

// The raw directory is not walked beyond this many entries.
constexpr quint32 kMaxRawEntries = 99;

// What the walk of the first directory collects; zero offsets stand for absent entries. With an
// end of 8000, a packet of 3000 bytes at 9000 makes WithXmp return 11000, while one at 5000
// changes nothing.
struct DngLayout {
    quint64 ifd0 = 0;
    quint32 ifd0Entries = 0;
    quint64 raw = 0;            // the raw directory, or what stands in for it
    quint32 subCount = 0;
    bool sawSub = false;
    quint64 privateData = 0;
    quint64 xmpLength = 0;
    quint64 xmpAt = 0;
    bool dng = false;

    // The XMP packet lies behind an end: it belongs to the file.
    quint64 WithXmp(quint64 end) const { return xmpAt >= end ? end + xmpLength : end; }
};

// File positions taken from the raw directory. tileCounts, linearization, blackLevel and cropSize
// say where the values lie and are not the values themselves.
struct DngRaw {
    StripPair strips;
    quint64 tileCounts = 0;
    quint64 linearization = 0;
    bool sawLinearization = false;
    quint64 blackLevel = 0;
    quint64 cropSize = 0;
    quint64 cropBytes = 0;
};

} // namespace

// Works inwards: byte order, first directory, raw directory, preview, then the maker note. Once
// the DNG tag has been seen the result is true, and a read that fails later only ends the search
// with the length known by then.
bool RawFileSys::CheckDng(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    const quint32 sectorSize = SectorSize();
    TiffWindow w(*this, sector, 3, 0);
    if (!w.Load(0))
        return false;
    const int order = TiffByteOrder(w.At(0, 4));
    if (order < 0)
        return false;
    // Must come before the first U32, which depends on the byte order.
    w.SetOrder(order);
    DngLayout dng;
    dng.ifd0 = w.U32(4);
    if (!w.Load(dng.ifd0))
        return false;
    dng.ifd0Entries = w.EntryCount(dng.ifd0);

    // An entry of an unknown type takes the size last computed.
    quint64 lastSize = 0;
    // The remembered size outlives the first walk, so an entry in the raw directory may also fall
    // back on it.
    const auto sizeOf = [&](const TiffEntry& e) {
        if (TiffTypeSize(e.type) != 0)
            lastSize = e.DataSize();
        return lastSize;
    };

    CameraTexts texts;
    bool unreadable = false;
    const bool walked = w.Walk(dng.ifd0, [&](const TiffEntry& e) {
        switch (e.tag) {
        case Make: case Model: case DateTime: {
            TiffEntry sized = e;
            const quint64 s = sizeOf(e);
            if (s == 0 || s >= w.Size() || e.value >= 3ull * sectorSize)
                break;
            // The entry as the collector sees it: a known type of that size.
            sized.type = 1;
            sized.count = static_cast<quint32>(s);
            // A value before the directory is read where it lies.
            TiffWindow before(*this, sector, 2, order);
            if (e.value < dng.ifd0 && !before.Load(e.value)) {
                unreadable = true;
                return false;
            }
            const TiffWindow& from = e.value < dng.ifd0 ? before : w;
            if (e.tag == Make)
                texts.AddMaker(from, sized);
            else if (e.tag == Model)
                texts.AddModel(from, sized);
            else
                texts.SetDate(from, sized);
            break;
        }
        // With a count of one the value is the directory's offset; with more it is the offset of a
        // list of such offsets, which is resolved after the walk.
        case SubIFDs:
            dng.subCount = e.count;
            dng.raw = e.value;
            dng.sawSub = true;
            break;
        // Without sub-directories this value's position stands in for the raw directory.
        case BaselineExposure:
            if (!dng.sawSub)
                dng.raw = e.value;
            break;
        case DngPrivateData: dng.privateData = e.value; break;
        case Xmp:
            dng.xmpLength = e.count;
            dng.xmpAt = e.value;
            break;
        // The presence of the tag is enough; the version itself is not read.
        case DngVersion: dng.dng = true; break;
        default: break;
        }
        return true;
    }, 1);
    if (!walked || !dng.dng)
        return false;
    if (unreadable)
        return true;

    quint64 width = 0, height = 0;
    quint64 length = 0;
    quint64 preview = 0;
    // Captures by reference, so an early return uses the length, width and height reached at that
    // moment. Without a preview offset, the first image is given the length of the whole file.
    const auto finish = [&] {
        entry->llSize = length;
        strCarvedTitle.clear();
        if (entry->dwImage1Offset == 0)
            entry->dwImage1Length = static_cast<quint32>(length);
        AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
        return true;
    };

    // The raw directory and where its data ends.
    quint32 rawEntries = 0;
    if ((dng.subCount >= 1 && dng.subCount <= 3) || (!dng.sawSub && dng.raw != 0)) {
        if (!w.Load(dng.raw))
            return finish();
        // The list's first offset is the raw directory and its second the preview: a list at 1024
        // is read at 1024 and 1028. A third offset is ignored.
        if (dng.subCount == 2 || dng.subCount == 3) {
            const quint64 list = dng.raw;
            dng.raw = w.U32(list);
            preview = w.U32(list + 4);
            if (!w.Load(dng.raw))
                return finish();
        }
        rawEntries = w.EntryCount(dng.raw);
        DngRaw raw;
        if (rawEntries == 0) {
            if (!dng.sawSub)
                length = dng.WithXmp(dng.raw < dng.ifd0 ? dng.ifd0 + 12ull * dng.ifd0Entries : dng.raw);
        } else if (rawEntries > kMaxRawEntries) {
            // Such a count is not believed. Zeroing it keeps it out of the directory size worked
            // out further down.
            rawEntries = 0;
        } else {
            w.Walk(dng.raw, [&](const TiffEntry& e) {
                // The walk ends once both strip arrays are held. Entries are sorted by tag in
                // TIFF, so for an image in strips the tile and crop entries are then not reached.
                if (raw.strips.Take(e, StripOffsets, StripByteCounts))
                    return !raw.strips.Both();
                switch (e.tag) {
                case TileByteCounts: raw.tileCounts = e.value; break;
                case LinearizationTable:
                    raw.linearization = e.value;
                    raw.sawLinearization = true;
                    break;
                case BlackLevel:
                    // A linearization table takes precedence as the mark for the end of the tile
                    // byte counts.
                    if (!raw.sawLinearization)
                        raw.blackLevel = e.value;
                    break;
                case DefaultCropSize:
                    raw.cropSize = e.value;
                    raw.cropBytes = sizeOf(e);
                    break;
                default: break;
                }
                return true;
            });
            TiffWindow one(*this, sector, 1, order);
            const quint32 soCount = raw.strips.offsets.count, sbCount = raw.strips.counts.count;
            if (soCount > 1 && sbCount > 1) {
                // The last strip's offset and byte count, each read by its array's type.
                const TiffEntry& so = raw.strips.offsets;
                const TiffEntry& sb = raw.strips.counts;
                // Steps to the last element: 10 offsets of 4 bytes at 2000 put it at 2000 + 9 * 4
                // = 2036. The last offset plus the last byte count is then taken as the end of the
                // data.
                const quint64 lastOffset = so.value + (soCount - 1ull) * TiffTypeSize(so.type);
                const quint64 lastCount = sb.value + (sbCount - 1ull) * TiffTypeSize(sb.type);
                if (!one.Load(lastOffset) || !one.Holds(lastOffset, 4))
                    return finish();
                length = one.Element(lastOffset, so.type);
                if (!one.Load(lastCount) || !one.Holds(lastCount, 2))
                    return finish();
                length += one.Element(lastCount, sb.type);
            } else if (soCount == 1 && sbCount == 1) {
                // A single strip has its offset and length in the entries themselves, so no
                // further read is needed.
                length = raw.strips.End();
            }
            if (raw.tileCounts != 0) {
                // The last tile offset stands just before the tile byte counts,
                // the last byte count just before the table that follows them.
                if (!one.Load(raw.tileCounts - 4))
                    return finish();
                // Replaces any length found from strips. With tile counts at 5000 the last offset
                // is read at 4996; if that is 900000 and the table at 5400 has 30000 before it,
                // the data ends at 930000.
                length = one.U32(raw.tileCounts - 4);
                const quint64 after = raw.sawLinearization && raw.linearization != 0 ? raw.linearization
                                                                                     : raw.blackLevel;
                if (after != 0) {
                    if (!one.Load(after - 4))
                        return finish();
                    length = dng.WithXmp(length + one.U32(after - 4));
                }
            }
            // The crop size names the file.
            if (raw.cropSize != 0) {
                if (!one.Load(raw.cropSize))
                    return finish();
                // 8 bytes are two 32-bit numbers and 16 are two rationals, of which only the
                // numerators are read. Half the size leads to the second value in both cases.
                if (raw.cropBytes == 8 || raw.cropBytes == 16) {
                    width = one.U32(raw.cropSize);
                    height = one.U32(raw.cropSize + raw.cropBytes / 2);
                }
            }
        }
    }

    // Also covers a file without a raw directory, where raw is 0. The end is then that of the
    // first directory: a 2-byte count, 12 bytes an entry and a 4-byte link, so 50 entries at 8 end
    // at 8 + 600 + 6 = 614.
    if (dng.raw < dng.ifd0)
        length = dng.WithXmp(dng.ifd0 + 12ull * dng.ifd0Entries + 6);
    // The data cannot end before the directory that describes it, so a smaller length is replaced
    // by that directory's own end.
    if (length < dng.raw)
        length = dng.WithXmp(dng.raw + 12ull * rawEntries + 6);
    if (preview != 0) {
        if (!w.LoadAndWalk(preview, [&](const TiffEntry& e) {
                return TakeOffsetAndLength(e, StripOffsets, StripByteCounts, &entry->dwImage1Offset,
                                           &entry->dwImage1Length);
            }))
            return finish();
    }
    // A preview at or behind the end found so far belongs to the file: with a length of 900000, a
    // preview of 40000 bytes at 950000 moves the end to 990000.
    if (entry->dwImage1Offset >= length)
        length = static_cast<quint64>(entry->dwImage1Offset) + entry->dwImage1Length;

    // A preview of the camera's own, found through the maker note kept in the private data.
    const quint64 p = dng.privateData;
    if (p == 0 || !w.Load(p))
        return finish();
    quint64 header = p;
    quint64 rel = 0;
    int noteOrder = order;
    // The mark contains zero bytes, hence the explicit length of 11. The test of p + 32 covers the
    // farther of the two places tried below.
    if (w.Holds(p, 11) && std::memcmp(w.At(p, 11), "Adobe\0MakN\0", 11) == 0 && w.Inside(p + 32)) {
        for (const quint64 at : {30, 14}) {
            const quint8* mark = w.At(p + at, 2);
            if (std::memcmp(mark, "II", 2) == 0 || std::memcmp(mark, "MM", 2) == 0) {
                // The note has a byte order of its own, which may differ from the file's. Its
                // directory is expected 8 bytes behind the order mark; if no mark is found, p and
                // the file's order are kept.
                header = p + at;
                rel = at;
                noteOrder = mark[0] == 'M' ? 1 : 0;
                break;
            }
        }
    }
    w.SetOrder(noteOrder);
    quint64 jpeg = 0, jpegLength = 0, makerPreview = 0;
    w.Walk(header + 8, [&](const TiffEntry& e) {
        // This offset counts from the start of the private data, while the one in tag 0x0011
        // counts from the order mark and gets rel added later.
        if (e.tag == 0x0004)
            jpeg = p + e.value;
        else if (e.tag == 0x0003)
            jpegLength = e.value;
        else if (e.tag == 0x0011)
            makerPreview = e.value;
        return true;
    });
    if (jpeg != 0) {
        TiffWindow one(*this, sector, 1, noteOrder);
        if (!one.Load(jpeg))
            return finish();
        // Only data that starts with the JPEG marker is taken; otherwise the preview directory
        // below is tried.
        if (one.Holds(jpeg, 2) && std::memcmp(one.At(jpeg, 2), "\xFF\xD8", 2) == 0) {
            entry->dwImage2Offset = static_cast<quint32>(jpeg);
            entry->dwImage2Length = static_cast<quint32>(jpegLength);
            return finish();
        }
    }
    if (makerPreview != 0)
        w.LoadAndWalk(p + rel + makerPreview, [&](const TiffEntry& e) {
            // Turned from an offset within the note into one within the file. The walk goes on
            // until the length entry, which follows the offset in tag order.
            if (e.tag == JpegOffset)
                entry->dwImage2Offset = static_cast<quint32>(e.value + p + rel);
            if (e.tag != JpegLength)
                return true;
            entry->dwImage2Length = e.value;
            return false;
        });
    return finish();
}
