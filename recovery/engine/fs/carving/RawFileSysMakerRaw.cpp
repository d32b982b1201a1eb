// Camera raws measured through their makers' own directories: Nikon, Canon
// CR2, Sony SRF and ARW, Epson and Mamiya.
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/fs/carving/TiffDirectory.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <cstring>

using namespace TiffTag;

namespace {

// Maker, model and date of a first directory. Some makers' files are only
// trusted with texts that lie in the directory's own window.
void Collect(CameraTexts& texts, const TiffWindow& w, const TiffEntry& e, quint16 makerTag, bool insideOnly)
{
    if (e.tag != makerTag && e.tag != Model && e.tag != DateTime)
        return;
    if (insideOnly && !w.Inside(e.value))
        return;
    if (e.tag == makerTag)
        texts.AddMaker(w, e);
    else if (e.tag == Model)
        texts.AddModel(w, e);
    else
        texts.SetDate(w, e);
}

// The first directory of a camera file: its window, byte order and position.
struct FirstDirectory {
    FirstDirectory(RawFileSys& raw, quint64 sector, quint32 sectors) : w(raw, sector, sectors, 0) {}
    TiffWindow w;
    quint64 pos = 0;

    // Reads the header (firstRead sectors) and the directory; accepted byte
    // orders: 0 little-endian, 1 big-endian, -1 either.
    bool Read(quint32 firstRead, int accepted)
    {
        if (!w.Load(0, firstRead))
            return false;
        const int order = TiffByteOrder(w.At(0, 4));
        if (order < 0 || (accepted >= 0 && order != accepted))
            return false;
        w.SetOrder(order);
        pos = w.U32(4);
        return w.Load(pos);
    }
};

void Finish(tagNTDIR* entry)
{
    if (entry->dwImage1Offset == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
}

} // namespace

bool RawFileSys::FinishMakerRaw(tagNTDIR* entry, const CameraTexts& texts, quint64 width, quint64 height,
                                quint64 sector)
{
    AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
    Finish(entry);
    return true;
}

bool RawFileSys::CheckNikonNef(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    FirstDirectory ifd0(*this, sector, 3);
    if (!ifd0.Read(3, -1))
        return false;
    TiffWindow& w = ifd0.w;
    CameraTexts texts;
    bool dng = false;
    quint64 sub = 0, exif = 0;
    quint32 subCount = 0;
    w.Walk(ifd0.pos, [&](const TiffEntry& e) {
        Collect(texts, w, e, Make, false);
        if (e.tag == DngVersion)
            dng = true;
        else if (e.tag == SubIFDs) {
            sub = e.value;
            subCount = e.count;
        } else if (e.tag == ExifIfd)
            exif = e.value;
        return true;
    });
    if (dng || exif == 0 || !w.Load(exif))
        return false;
    quint64 note = 0;
    if (!w.Walk(exif, [&](const TiffEntry& e) {
            if (e.tag != MakerNote)
                return true;
            note = e.whole ? e.value : 0;
            return false;
        }, 1) || note == 0 || !w.Load(note))
        return false;

    // The maker note carries a TIFF header of its own 10 bytes on; its
    // directory follows that header at +8.
    const quint64 header = note + 10;
    if (!w.Inside(note + 14) || TiffByteOrder(w.At(header, 4)) < 0)
        return false;
    bool accepted = false, refused = false;
    quint64 preview = 0;
    w.Walk(note + 18, [&](const TiffEntry& e) {
        if (e.tag == 0x0004) {
            const quint64 q = header + e.value;
            if (w.Inside(q + 3) && std::memcmp(w.At(q, 3), "RAW", 3) == 0) {
                accepted = true;
            } else if (!accepted) {
                refused = true;
                return false;
            }
        } else if (e.tag == 0x0011) {
            preview = e.whole ? e.value : 0;
            return false;
        }
        return true;
    });
    if (refused || !accepted)
        return false;

    quint64 width = 0, height = 0;
    const auto finish = [&] { return FinishMakerRaw(entry, texts, width, height, sector); };
    if (preview != 0 && !w.LoadAndWalk(header + preview, [&](const TiffEntry& e) {
            return TakeJpeg(e, &entry->dwImage1Offset, &entry->dwImage1Length, header);
        }))
        return finish();

    quint64 rawDir = 0;
    bool oneStripOnly = false;
    if (subCount == 1) {
        rawDir = sub;
    } else if (subCount == 2 || subCount == 3) {
        if (!w.Load(sub))
            return finish();
        const quint64 d2 = w.U32(sub + 4);
        if (subCount == 2) {
            const quint64 d1 = w.U32(sub);
            if (d1 != 0 && !w.LoadAndWalk(d1, [&](const TiffEntry& e) {
                    return TakeJpeg(e, &entry->dwImage2Offset, &entry->dwImage2Length);
                }, 1))
                return finish();
        }
        rawDir = d2;
        oneStripOnly = subCount == 3;
    }
    if (rawDir == 0 || !w.Load(rawDir))
        return finish();
    StripPair strip;
    quint64 resolution = 0;
    w.Walk(rawDir, [&](const TiffEntry& e) {
        if (strip.Take(e, StripOffsets, StripByteCounts)) {
            if (strip.Both() && strip.offsets.count == 1 && strip.counts.count == 1) {
                entry->llSize = strip.End();
                return false;
            }
        } else if (!oneStripOnly && e.tag == ImageWidth) {
            width = e.value;
        } else if (!oneStripOnly && e.tag == ImageLength) {
            height = e.value;
        } else if (!oneStripOnly && e.tag == XResolution) {
            resolution = e.value;
            return false;
        }
        return true;
    }, 1);
    // Several strips: their two arrays stand back to back before the
    // resolution value, so the last byte count and the last offset end them.
    if (resolution != 0 && entry->llSize == 0) {
        if (!w.Load(resolution - 4))
            return finish();
        const quint64 lastCount = w.U32(resolution - 4);
        const quint64 counts = strip.counts.value;
        if (!w.Load(counts - 4))
            return finish();
        entry->llSize = lastCount + w.U32(counts - 4);
    }
    return finish();
}

bool RawFileSys::CheckCanonCr2(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    TiffWindow w(*this, sector, 3, 0);
    if (!w.Load(0) || std::memcmp(w.At(0, 4), "II\x2A\0", 4) != 0 || std::memcmp(w.At(8, 4), "CR\x02\0", 4) != 0)
        return false;
    const quint64 rawDir = w.U32(12);
    const quint64 o0 = w.U32(4);
    CameraTexts texts;
    quint64 width = 0, height = 0;
    const auto finish = [&] { return FinishMakerRaw(entry, texts, width, height, sector); };
    if (!w.Inside(o0))
        return finish();
    bool ok = false;
    const quint64 next1 = w.NextDirectory(o0, &ok);
    bool dng = false;
    quint64 exif = 0;
    w.Walk(o0, [&](const TiffEntry& e) {
        Collect(texts, w, e, Make, false);
        if (e.tag == StripOffsets)
            entry->dwImage1Offset = e.value;
        else if (e.tag == StripByteCounts)
            entry->dwImage1Length = e.value;
        else if (e.tag == DngVersion)
            dng = true;
        else if (e.tag == ExifIfd)
            exif = e.value;
        return e.tag != ExifIfd;
    });
    if (dng) {
        AppendCameraTitle(entry, texts.Date(), QByteArray(), 0, 0, sector);
        Finish(entry);
        return true;
    }
    quint64 note = 0;
    if (exif != 0 && !w.LoadAndWalk(exif, [&](const TiffEntry& e) {
            if (e.tag == MakerNote)
                note = e.value;
            else if (e.tag == PixelXDimension)
                width = e.value;
            else if (e.tag == PixelYDimension)
                height = e.value;
            return true;
        }))
        return finish();
    // The camera appends a data block at X of Y bytes behind the image.
    quint64 blockAt = 0, blockSize = 0;
    if (note != 0 && !w.LoadAndWalk(note, [&](const TiffEntry& e) {
            if (e.tag == 0x0015 && e.whole)
                blockSize = qFromBigEndian<quint32>(w.At(e.pos + 8, 4));
            if (e.tag != 0x0083)
                return true;
            blockAt = e.value;
            return blockAt == 0;
        }))
        return finish();
    if (rawDir != 0) {
        if (!w.Load(rawDir))
            return finish();
        StripPair strip;
        w.Walk(rawDir, [&](const TiffEntry& e) {
            strip.Take(e, StripOffsets, StripByteCounts);
            return !strip.Both();
        });
        if (strip.Both()) {
            quint64 end = strip.End();
            if (end <= blockAt)
                end = blockAt + blockSize;
            entry->llSize = end;
            if (!w.Load(end))
                return finish();
            if (w.Holds(end, 28) && std::memcmp(w.At(end, 6), "CANON ", 6) == 0)
                entry->llSize = end + qFromBigEndian<quint32>(w.At(end + 24, 4)) + 92;
        } else if (strip.haveOffsets) {
            entry->llSize = strip.offsets.value;
        }
    }
    if (next1 != 0)
        w.LoadAndWalk(next1, [&](const TiffEntry& e) {
            return TakeJpeg(e, &entry->dwImage2Offset, &entry->dwImage2Length);
        });
    return finish();
}

namespace {

bool IsSrfCamera(const CameraTexts& texts)
{
    return texts.StartsWith("SONY DSC-R1") || texts.StartsWith("SONY DSC-F828");
}

} // namespace

bool RawFileSys::CheckSonySrf(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    FirstDirectory ifd0(*this, sector, 4);
    if (!ifd0.Read(1, 0))
        return false;
    TiffWindow& w = ifd0.w;
    CameraTexts texts;
    bool dng = false, sub = false;
    quint64 width = 0, height = 0, stripBytes = 0, exif = 0;
    w.Walk(ifd0.pos, [&](const TiffEntry& e) {
        Collect(texts, w, e, Make, true);
        switch (e.tag) {
        case ImageWidth: width = e.value; break;
        case ImageLength: height = e.value; break;
        case DngVersion: dng = true; break;
        case StripByteCounts: stripBytes = e.value; break;
        case ExifIfd: exif = e.value; break;
        case SubIFDs: sub = true; return false;
        default: break;
        }
        return true;
    });
    if (sub || dng || !IsSrfCamera(texts))
        return false;
    // The raw data follows the maker note directly.
    if (exif != 0)
        w.LoadAndWalk(exif, [&](const TiffEntry& e) {
            if (e.tag != MakerNote)
                return true;
            entry->llSize = static_cast<quint64>(e.count) + stripBytes + e.value;
            return false;
        }, 1);
    return FinishMakerRaw(entry, texts, width, height, sector);
}

bool RawFileSys::CheckSonyArw(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    FirstDirectory ifd0(*this, sector, 3);
    if (!ifd0.Read(1, 0))
        return false;
    TiffWindow& w = ifd0.w;
    bool ok = false;
    const quint64 next1 = w.NextDirectory(ifd0.pos, &ok);
    CameraTexts texts;
    bool dng = false, hasSub = false;
    quint64 sub = 0, exif = 0, blocks = 0;
    w.Walk(ifd0.pos, [&](const TiffEntry& e) {
        Collect(texts, w, e, Make, true);
        switch (e.tag) {
        case DngVersion: dng = true; break;
        case JpegOffset: entry->dwImage1Offset = e.value; break;
        case JpegLength: entry->dwImage1Length = e.value; break;
        case SubIFDs: sub = e.value; hasSub = true; break;
        case ExifIfd: exif = e.value; break;
        case DngPrivateData: blocks = e.whole ? e.value : 0; return false;
        default: break;
        }
        return true;
    });
    if (dng || !hasSub || !texts.StartsWith("SONY") || IsSrfCamera(texts))
        return false;

    quint64 width = 0, height = 0;
    const auto finish = [&] { return FinishMakerRaw(entry, texts, width, height, sector); };
    // Some files carry a directory of the older maker's style, whose tag 0x0040
    // sizes the file from the sub-directory.
    bool minoltaStyle = false;
    quint64 note = 0;
    if (exif != 0) {
        if (!w.LoadAndWalk(exif, [&](const TiffEntry& e) {
                if (e.tag == MakerNote)
                    note = e.value;
                return e.tag != MakerNote;
            }, 1))
            return finish();
    }
    if (note != 0) {
        quint64 dir = 0;
        if (!w.Load(note + 12))
            return finish();
        w.Walk(note + 12, [&](const TiffEntry& e) {
            if (e.tag == 0xB028)
                dir = e.value;
            return e.tag != 0xB028;
        }, 1);
        if (dir != 0) {
            if (!w.Load(dir))
                return finish();
            if (w.Inside(dir + 14) && std::memcmp(w.At(dir + 10, 4), "MLT0", 4) == 0) {
                minoltaStyle = true;
                w.Walk(dir, [&](const TiffEntry& e) {
                    if (e.tag != 0x0040)
                        return true;
                    entry->llSize = (e.whole ? static_cast<quint64>(e.value) : 0) + sub;
                    return false;
                }, 1);
            }
        }
    }
    if (minoltaStyle) {
        if (blocks != 0) {
            if (!w.Load(blocks))
                return finish();
            if (w.Inside(blocks + 12) && std::memcmp(w.At(blocks, 4), "\0MRI", 4) == 0 &&
                std::memcmp(w.At(blocks + 8, 4), "\0PRD", 4) == 0) {
                width = w.U16(blocks + 26);
                height = w.U16(blocks + 28);
            }
        }
    } else if (sub != 0) {
        if (!w.Load(sub))
            return finish();
        StripPair strip;
        w.Walk(sub, [&](const TiffEntry& e) {
            strip.Take(e, StripOffsets, StripByteCounts);
            if (strip.Both())
                entry->llSize = strip.End();
            return !strip.Both();
        }, 1);
    }
    if (next1 != 0)
        w.LoadAndWalk(next1, [&](const TiffEntry& e) {
            return TakeJpeg(e, &entry->dwImage2Offset, &entry->dwImage2Length);
        }, 1);
    return finish();
}

bool RawFileSys::CheckEpsonErf(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    FirstDirectory ifd0(*this, sector, 3);
    if (!ifd0.Read(1, -1))
        return false;
    TiffWindow& w = ifd0.w;
    CameraTexts texts;
    quint64 exif = 0;
    w.Walk(ifd0.pos, [&](const TiffEntry& e) {
        Collect(texts, w, e, ImageDescription, true);
        if (e.tag == ExifIfd)
            exif = e.value;
        return true;
    }, 1);
    if (!texts.StartsWith("EPSON"))
        return false;
    // The file ends with the preview its maker note points at.
    quint64 note = 0;
    if (exif != 0 && w.LoadAndWalk(exif, [&](const TiffEntry& e) {
            if (e.tag == MakerNote && e.whole)
                note = e.value;
            return e.tag != MakerNote;
        }, 1) && note != 0 && w.Load(note)) {
        w.Walk(note + 8, [&](const TiffEntry& e) {
            if (e.tag != 0x0280)
                return true;
            if (e.whole) {
                entry->dwImage1Offset = e.value;
                entry->dwImage1Length = e.count;
                entry->llSize = static_cast<quint64>(e.value) + e.count;
            }
            return false;
        }, 1);
    }
    if (entry->dwImage1Length == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
    strCarvedTitle.clear();
    AppendCameraTitle(entry, texts.Date(), texts.Text(), 0, 0, sector);
    return true;
}

bool RawFileSys::CheckMamiyaMos(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    FirstDirectory ifd0(*this, sector, 3);
    if (!ifd0.Read(3, 1))
        return false;
    TiffWindow& w = ifd0.w;
    CameraTexts texts;
    quint64 sub = 0;
    w.Walk(ifd0.pos, [&](const TiffEntry& e) {
        Collect(texts, w, e, Make, false);
        if (e.tag == SubIFDs)
            sub = e.value;
        return true;
    }, 1);
    if (!texts.StartsWith("Mamiya"))
        return false;
    quint64 width = 0, height = 0;
    if (sub != 0 && w.Load(sub)) {
        const quint64 raw = w.Holds(sub, 4) ? w.U32(sub) : sub;
        StripPair strip;
        if (raw != 0 && w.LoadAndWalk(raw, [&](const TiffEntry& e) {
                if (e.tag == ImageWidth)
                    width = w.U16(e.pos + 8);
                else if (e.tag == ImageLength)
                    height = w.U16(e.pos + 8);
                else
                    strip.Take(e, StripOffsets, StripByteCounts);
                return true;
            }, 1))
            entry->llSize = strip.End();
    }
    return FinishMakerRaw(entry, texts, width, height, sector);
}

bool RawFileSys::CheckLeafMos(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    FirstDirectory ifd0(*this, sector, 3);
    if (!ifd0.Read(1, -1))
        return false;
    TiffWindow& w = ifd0.w;
    const bool bigEndian = w.Order() == 1;
    if (Stopped() || !w.Inside(ifd0.pos + 4))
        return false;
    quint64 width = 0, height = 0, blocks = 0, leafEnd = 0;
    StripPair tiles;
    w.Walk(ifd0.pos, [&](const TiffEntry& e) {
        if (!e.whole)
            return true;
        if (e.tag == ImageWidth)
            width = e.value;
        else if (e.tag == ImageLength)
            height = e.value;
        else if (bigEndian && tiles.Take(e, TileOffsets, TileByteCounts))
            return true;
        else if (e.tag == 0x8606) {
            blocks = e.value;
            leafEnd = static_cast<quint64>(e.value) + e.count;
            return false;
        }
        return true;
    });
    // The Leaf data begin with the camera profile.
    if (!w.Load(blocks) || !w.Holds(blocks, 22) ||
        (std::memcmp(w.At(blocks, 22), "PKTS\0\0\0\1camera_profile", 22) != 0 &&
         std::memcmp(w.At(blocks, 22), "STKP\1\0\0\0camera_profile", 22) != 0))
        return false;
    // The third block holds the preview JPEG.
    quint64 block = blocks;
    for (int n = 0; n < 2; ++n) {
        const quint64 next = block + w.U32(block + 48) + 52;
        if (!w.Load(next) || !w.Holds(next, 4) || std::memcmp(w.At(next, 4), "PKTS", 4) != 0)
            break;
        block = next;
        if (n == 1 && w.Holds(block + 52, 2) && std::memcmp(w.At(block + 52, 2), "\xFF\xD8", 2) == 0) {
            entry->dwImage1Offset = static_cast<quint32>(block + 52);
            entry->dwImage1Length = w.U32(block + 48);
        }
    }
    entry->llSize = bigEndian ? tiles.End() : leafEnd;
    AppendDimensions(width, height, sector);
    Finish(entry);
    return true;
}

bool RawFileSys::CheckPanasonicRaw(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    TiffWindow w(*this, sector, 3, 0);
    if (!w.Load(0) || std::memcmp(w.At(0, 4), "IIU\0", 4) != 0)
        return false;
    const quint64 o0 = w.U32(4);
    CameraTexts texts;
    quint64 width = 0, height = 0, exif = 0;
    const auto finish = [&] {
        *skip = 1;
        return FinishMakerRaw(entry, texts, width, height, sector);
    };
    if (!w.Load(o0))
        return finish();
    StripPair strip;
    w.Walk(o0, [&](const TiffEntry& e) {
        if (e.tag == Make || e.tag == Model)
            Collect(texts, w, e, Make, false);
        else if (e.tag == 0x0002)
            width = e.value;
        else if (e.tag == 0x0003)
            height = e.value;
        else if (e.tag == ExifIfd)
            exif = e.value;
        else if (e.tag == 0x002E) {
            entry->dwImage1Offset = e.value;
            entry->dwImage1Length = e.count;
        } else if (strip.Take(e, StripOffsets, StripByteCounts))
            entry->llSize = strip.End();
        return true;
    }, 1);

    // The date is the capture date of the Exif directory; a date that cannot
    // be read leaves the embedded JPEG unexamined.
    bool readable = true;
    if (exif != 0) {
        TiffEntry original;
        readable = w.LoadAndWalk(exif, [&](const TiffEntry& e) {
            if (e.tag == DateTimeOriginal)
                original = e;
            return e.tag != DateTimeOriginal;
        }, 1);
        if (readable && original.whole && original.DataSize() != 0) {
            TiffWindow value(*this, sector, 3, 0);
            texts.dated = true;
            readable = value.Load(original.value);
            if (readable)
                texts.SetDate(value, original);
        }
    }

    // The embedded JPEG's own Exif data may point at its thumbnail.
    if (readable && entry->dwImage1Offset != 0) {
        const quint64 t0 = entry->dwImage1Offset + 12ull;
        if (w.Load(t0) && w.Holds(t0, 8)) {
            w.SetOrder(std::memcmp(w.At(t0, 4), "MM\0\x2A", 4) == 0 ? 1 : 0);
            const quint64 d0 = t0 + w.U32(t0 + 4);
            bool ok = false;
            const quint64 next = w.Load(d0) ? w.NextDirectory(d0, &ok) : 0;
            if (ok && next != 0)
                w.LoadAndWalk(t0 + next, [&](const TiffEntry& e) {
                    return TakeJpeg(e, &entry->dwImage1Offset, &entry->dwImage1Length, t0);
                });
        }
    }
    return finish();
}
