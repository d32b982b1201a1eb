// Plain TIFF images and the TIFF-based raws of Kodak, Pentax, Olympus and the
// older Sony model.
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/fs/carving/TiffDirectory.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <algorithm>
#include <cstring>

using namespace TiffTag;

namespace {

// A directory chain that points back at itself ends after this many directories.
constexpr int kMaxDirectories = 64;
// The embedded-JPEG search reads no more than this of a value.
constexpr quint64 kMaxSearchBytes = 16u << 20;

void SetLength(tagNTDIR* entry, quint64 length)
{
    entry->llSize = length;
}

// An entry without a first preview gets the file itself as its preview.
void FinishPreview(tagNTDIR* entry)
{
    if (entry->dwImage1Offset == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
}

// The last element of a SHORT or LONG array of count elements at pos.
quint32 LastElement(TiffWindow& w, quint64 pos, quint32 count, quint16 type, bool* ok)
{
    const quint64 at = pos + (static_cast<quint64>(count) - 1) * std::max<quint32>(TiffTypeSize(type), 1);
    *ok = count != 0 && w.Load(at) && w.Holds(at, TiffTypeSize(type) == 2 ? 2 : 4);
    return *ok ? w.Element(at, type) : 0;
}

// Make, Model and DateTime of a first directory read from the file's first
// sectors `first`: entries of unknown type, too long or placed beyond it are passed over.
void CollectFromStart(CameraTexts& texts, const TiffWindow& first, const TiffEntry& e)
{
    const quint64 s = e.DataSize();
    if (s == 0 || s >= first.Size() || e.value >= first.Size())
        return;
    if (e.tag == Make)
        texts.AddMaker(first, e);
    else if (e.tag == Model)
        texts.AddModel(first, e);
    else if (e.tag == DateTime)
        texts.SetDate(first, e);
}

} // namespace

void RawFileSys::AppendCameraTitle(tagNTDIR* entry, const QByteArray* date, const QByteArray& text, quint64 width,
                                   quint64 height, quint64 sector)
{
    if (date) {
        strCarvedTitle += QLatin1Char('(') + QString::fromLatin1(*date) + QLatin1Char(')');
        strCarvedTitle.replace(QLatin1Char(':'), QLatin1Char('-'));
        char* digits = reinterpret_cast<char*>(entry->reserved106);
        std::memset(digits, 0, 32);
        int n = 0;
        for (int i = 0; i < std::min(32, static_cast<int>(date->size())); ++i) {
            const char c = date->at(i);
            if (c != ':' && c != ' ' && c != '-')
                digits[n++] = c;
        }
    }
    strCarvedTitle += QString::fromLatin1(text);
    AppendDimensions(width, height, sector);
}

bool RawFileSys::CheckTiff(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    TiffWindow dir(*this, sector, 2, 0);
    if (!dir.Load(0))
        return false;
    const int order = TiffByteOrder(dir.At(0, 4));
    if (order < 0)
        return false;
    dir.SetOrder(order);
    const quint64 o0 = dir.U32(4);
    if (!dir.Load(o0))
        return false;

    // Sub-directories and DNG versions belong to the raw validators, unless
    // an IPTC entry after them shows an edited image.
    bool refused = false;
    quint64 exif = 0;
    dir.Walk(o0, [&](const TiffEntry& e) {
        if (e.tag == SubIFDs || e.tag == DngVersion)
            refused = true;
        else if (e.tag == Iptc)
            refused = false;
        else if (e.tag == ExifIfd)
            exif = e.value;
        return true;
    });
    if (refused)
        return false;

    const quint32 sectorSize = SectorSize();
    quint64 width = 0, height = 0;
    bool haveWidth = false, haveHeight = false, haveName = false, haveDate = false, haveModel = false;
    QByteArray date, model;
    quint64 so = 0, sbc = 0;
    quint32 soCount = 0, sbcCount = 0;
    quint16 soType = 0, sbcType = 0;
    quint64 length = 0;
    quint64 lastValue = 0, lastSize = 0;
    bool search = false;

    // A text of fewer than two sectors, read where it lies; zeros when it runs out of them.
    const auto readText = [&](const TiffEntry& e, bool* taken, QByteArray* out) {
        const quint64 s = e.DataSize();
        if (*taken || s >= 2ull * sectorSize)
            return;
        *taken = true;
        TiffWindow text(*this, sector, 2, order);
        if (text.Load(e.value))
            *out = text.Text(e.value, s);
    };

    quint64 d = o0;
    for (int hops = 0; hops < kMaxDirectories && !Stopped(); ++hops) {
        bool counted = false;
        dir.Walk(d, [&](const TiffEntry& e) {
            // Tags sort the texts behind the byte counts: the rest of the
            // directory still names the file, but no longer sizes it.
            if (counted && e.tag != DocumentName && e.tag != DateTime && e.tag != Model)
                return true;
            switch (e.tag) {
            case ImageWidth:
                if (!haveWidth)
                    width = dir.U16(e.pos + 8);
                haveWidth = true;
                break;
            case ImageLength:
                if (!haveHeight)
                    height = dir.U16(e.pos + 8);
                haveHeight = true;
                break;
            case DocumentName: {
                QByteArray name;
                const bool before = haveName;
                readText(e, &haveName, &name);
                if (!before && haveName && name.startsWith("NEW"))
                    strCarvedTitle = QString::fromLatin1(name.replace(".tiff", ""));
                break;
            }
            case DateTime:
                readText(e, &haveDate, &date);
                break;
            case Model:
                readText(e, &haveModel, &model);
                break;
            case StripOffsets:
                so = e.value;
                soCount = e.count;
                soType = e.type;
                break;
            case StripByteCounts:
                sbc = e.value;
                sbcCount = e.count;
                sbcType = e.type;
                counted = true;
                break;
            default:
                break;
            }
            return true;
        });
        if (!counted)
            break;

        // The end rule, from the directory where the byte counts stood.
        const quint32 n = dir.EntryCount(d);
        const TiffEntry last = dir.Entry(d, n - 1);
        bool ok = false;
        const quint64 next = dir.NextDirectory(d, &ok);
        if (!ok)
            break;
        lastValue = last.value;
        lastSize = last.DataSize();
        if (next != 0 && next >= o0) {
            if (!dir.Load(next))
                break;
            d = next;
            continue;
        }
        if (next != 0) {
            length = lastValue + lastSize;
        } else if (lastValue > sbc && lastValue > so && lastValue > o0) {
            // The values behind the image data: the file ends with the last of
            // them, which need not be the last entry's.
            length = lastValue + lastSize;
            for (quint32 i = 0; i < n && dir.Holds(d + 2 + 12ull * i, 12); ++i) {
                const TiffEntry e = dir.Entry(d, i);
                if (e.DataSize() > 4)
                    length = std::max(length, e.value + e.DataSize());
            }
            if (length < exif)
                length = exif + 4;
            search = true;
        } else {
            const quint64 q = d % sectorSize + 12ull * n;
            if (sbc < o0 && so < o0)
                length = q + o0 + 8;
            else
                length = so == 8 ? sbc + q + 8 : sbc + so;
        }
        break;
    }

    if (search) {
        // A JPEG inside the last entry's data, such as a scanner's preview.
        const quint64 within = lastValue % sectorSize;
        const quint64 bytes = std::min(within + lastSize, kMaxSearchBytes);
        TiffWindow data(*this, sector, 1, order);
        if (data.Load(lastValue, static_cast<quint32>((bytes + sectorSize - 1) / sectorSize))) {
            const quint64 base = data.Start();
            bool started = false;
            quint32 counted = 0;
            for (quint64 i = within; data.Inside(base + i + 4) && !Stopped(); ++i) {
                const quint8* b = data.At(base + i, 4);
                if (b[0] == 0xFF && b[1] == 0xD9) {
                    if (started)
                        entry->dwImage1Length = counted + 2;
                    break;
                }
                if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF &&
                    (b[3] == 0xE0 || b[3] == 0xFE || b[3] == 0xE2 || b[3] == 0xEC || b[3] == 0xED || b[3] == 0xEE)) {
                    entry->dwImage1Offset = static_cast<quint32>(base + i);
                    started = true;
                }
                if (started)
                    ++counted;
            }
        }
    }

    // Strips may lie behind the directory: the last strip's end counts too.
    if (soCount > 1 && sbcCount > 1) {
        TiffWindow array(*this, sector, 2, order);
        bool okOffset = false, okCount = false;
        const quint64 lastOffset = LastElement(array, so, soCount, soType, &okOffset);
        const quint64 lastCount = LastElement(array, sbc, sbcCount, sbcType, &okCount);
        if (okOffset && okCount)
            length = std::max(length, lastOffset + lastCount);
    }

    AppendCameraTitle(entry, haveDate ? &date : nullptr, haveModel ? model : QByteArray(), width, height, sector);
    SetLength(entry, length);
    FinishPreview(entry);
    return length != 0;
}

bool RawFileSys::CheckKodakTiff(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    constexpr quint32 kSectors = 10;
    TiffWindow w(*this, sector, kSectors, 0);
    if (!w.Load(0) || std::memcmp(w.At(0, 4), "II\x2A\0", 4) != 0)
        return false;
    const quint64 o0 = w.U32(4);
    if (o0 >= w.Size() || Stopped())
        return false;
    bool kodak = false;
    bool refused = false;
    quint64 jpegEnd = 0;
    for (quint32 i = 0, n = w.EntryCount(o0); i < n && w.Inside(o0 + 2 + 12ull * i + 1); ++i) {
        const TiffEntry e = w.Entry(o0, i);
        if (e.tag == Model) {
            if (e.value + 6ull >= w.Size()) {
                refused = true;
                break;
            }
            kodak = std::memcmp(w.At(e.value, 6), "KODAK ", 6) == 0;
        } else if (e.tag == JpegOffset) {
            jpegEnd = e.value;
        } else if (e.tag == JpegLength) {
            jpegEnd += e.value;
        }
    }
    if (refused || !kodak)
        return false;
    // The camera's JPEG closes the file.
    SetLength(entry, jpegEnd);
    return true;
}

namespace {

// A Kodak raw directory: its window and where its entries lie.
struct KodakDirectory {
    explicit KodakDirectory(RawFileSys& raw, quint64 sector) : w(raw, sector, 1, 1) {}
    TiffWindow w;
    quint64 pos = 0;
    quint32 count = 0;

    bool Read(quint64 at, quint32 sectorSize)
    {
        if (!w.Load(at, 1) || !w.Inside(at + 2))
            return false;
        pos = at;
        count = w.U16(at);
        // The entries rounded up to whole sectors, and one sector more.
        const quint64 bytes = (12u * count & 0xFFFF) + 2ull * sectorSize - 12ull * count % sectorSize;
        return w.Load(at, static_cast<quint32>((bytes + sectorSize - 1) / sectorSize));
    }
    // The first place the tag's bytes stand among the entries, on any byte.
    bool Find(quint16 tag, TiffEntry* e) const
    {
        const quint8 hi = tag >> 8, lo = tag & 0xFF;
        const quint64 end = pos + 2 + 12ull * count;
        for (quint64 at = pos + 2; at + 1 < end && w.Inside(at + 1); ++at) {
            const quint8* b = w.At(at, 2);
            if (b[0] != hi || b[1] != lo)
                continue;
            if (!w.Holds(at, 12))
                return false;
            e->pos = at;
            e->tag = tag;
            e->type = static_cast<quint16>(w.U16(at + 2));
            e->count = w.U32(at + 4);
            e->value = w.U32(at + 8);
            e->whole = true;
            return true;
        }
        return false;
    }
    bool Has(quint16 tag) const
    {
        TiffEntry e;
        return Find(tag, &e);
    }
    // StripOffsets + StripByteCounts; false when either is missing.
    bool StripEnd(quint64* end) const
    {
        TiffEntry offsets, counts;
        if (!Find(StripOffsets, &offsets) || !Find(StripByteCounts, &counts))
            return false;
        *end = static_cast<quint64>(offsets.value) + counts.value;
        return true;
    }
};

} // namespace

bool RawFileSys::CheckKodakRaw(tagNTDIR* entry, quint64 sector, int variant)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const quint32 sectorSize = SectorSize();
    TiffWindow head(*this, sector, 1, 1);
    if (!head.Load(0))
        return false;
    KodakDirectory ifd0(*this, sector);
    if (!ifd0.Read(head.U32(4), sectorSize))
        return false;
    TiffEntry kind, model, sub;
    if (!ifd0.Find(NewSubfileType, &kind))
        return false;
    if (kind.value == 1 && !(ifd0.Has(Compression) && ifd0.Has(StripOffsets) && ifd0.Has(StripByteCounts)))
        return false;
    if (!ifd0.Find(Model, &model) || !ifd0.Find(SubIFDs, &sub))
        return false;

    TiffWindow text(*this, sector, 1, 1);
    const quint64 m = model.value % sectorSize;
    if (!text.Load(model.value) || m + 10 >= sectorSize)
        return false;
    const quint8* t = text.At(model.value, 10);
    const auto before = [&](quint64 back, const char* word) {
        return m >= back && std::memcmp(text.At(model.value - back, 5), word, 5) == 0;
    };
    const bool maker = std::memcmp(t, "KODAK", 5) == 0 || std::memcmp(t, "Kodak", 5) == 0 ||
                       (m >= 8 && (before(8, "Kodak") || before(6, "KODAK") || before(6, "Kodak")));
    if (!maker)
        return false;
    const char* const marks[] = {nullptr, "KODAK DC25", "DCS Pro ", "Kodak"};
    if (variant < 1 || variant > 3 || std::memcmp(t, marks[variant], std::strlen(marks[variant])) != 0)
        return false;

    quint64 first = sub.value;
    quint64 last = 0;
    if (sub.count > 1) {
        TiffWindow list(*this, sector, 1, 1);
        if (!list.Load(sub.value))
            return true;
        first = list.U32(sub.value + 4);
        if (!list.Load(sub.value + 4ull * sub.count - 4))
            return true;
        last = list.U32(sub.value + 4ull * sub.count - 4);
    }
    if (sub.count == 0 || Stopped())
        return true;

    KodakDirectory raw(*this, sector);
    quint64 end = 0;
    if (!raw.Read(first, sectorSize) || !raw.Has(NewSubfileType) || !raw.StripEnd(&end))
        return false;
    SetLength(entry, end);
    entry->dwImage1Length = static_cast<quint32>(end);
    if (sub.count == 1)
        return true;
    // The largest image is in the last sub-directory; its strip ends one byte short.
    if (raw.Read(last, sectorSize) && raw.StripEnd(&end)) {
        SetLength(entry, end + 1);
        entry->dwImage1Length = static_cast<quint32>(end + 1);
    }
    return true;
}

bool RawFileSys::CheckPentaxPef(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    strCarvedTitle.clear();
    TiffWindow first(*this, sector, 3, 1);
    if (!first.Load(0) || std::memcmp(first.At(0, 4), "MM\0\x2A", 4) != 0)
        return false;
    const quint64 o0 = first.U32(4);
    TiffWindow dir(*this, sector, 3, 1);
    if (!dir.Load(o0))
        return false;
    bool ok = false;
    const quint64 next1 = dir.NextDirectory(o0, &ok);
    quint64 width = 0, height = 0, exif = 0;
    bool dng = false;
    CameraTexts texts;
    dir.Walk(o0, [&](const TiffEntry& e) {
        if (e.tag == ImageWidth)
            width = e.value;
        else if (e.tag == ImageLength)
            height = e.value;
        else if (e.tag == ExifIfd)
            exif = e.value;
        else if (e.tag == DngVersion)
            dng = true;
        else
            CollectFromStart(texts, first, e);
        return true;
    });
    if (dng || !texts.StartsWith("PENTAX"))
        return false;

    // The large preview is the third directory's JPEG.
    bool readable = true;
    if (next1 != 0) {
        readable = dir.Load(next1);
        const quint64 next2 = readable ? dir.NextDirectory(next1, &ok) : 0;
        if (next2 != 0) {
            readable = dir.LoadAndWalk(next2, [&](const TiffEntry& e) {
                if (e.tag == JpegOffset)
                    entry->dwImage1Offset = e.value;
                if (e.tag != JpegLength)
                    return true;
                entry->dwImage1Length = e.value;
                SetLength(entry, static_cast<quint64>(entry->dwImage1Offset) + e.value);
                return false;
            });
        }
    }
    if (readable && exif != 0) {
        quint64 note = 0;
        if (dir.LoadAndWalk(exif, [&](const TiffEntry& e) {
                if (e.tag == MakerNote)
                    note = e.value;
                return e.tag != MakerNote;
            }) &&
            note != 0 && dir.Load(note + 6)) {
            dir.Walk(note + 6, [&](const TiffEntry& e) {
                if (e.tag == 0x0003)
                    entry->dwImage2Length = e.value;
                if (e.tag != 0x0004)
                    return true;
                entry->dwImage2Offset = e.value;
                return false;
            });
        }
    }
    if (entry->dwImage1Length == 0)
        entry->dwImage1Length = static_cast<quint32>(entry->llSize);
    AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
    return true;
}

bool RawFileSys::CheckOlympusOrf(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    TiffWindow first(*this, sector, 3, 0);
    if (!first.Load(0))
        return false;
    const quint8* h = first.At(0, 2);
    if (h[0] != h[1] || (h[0] != 'I' && h[0] != 'M'))
        return false;
    const int order = h[0] == 'M' ? 1 : 0;
    first.SetOrder(order);
    const quint64 o0 = first.U32(4);
    TiffWindow dir(*this, sector, 3, order);
    if (!dir.Load(o0))
        return false;
    bool ok = false;
    const quint64 next1 = dir.NextDirectory(o0, &ok);
    quint64 width = 0, height = 0, exif = 0;
    TiffEntry offsets, counts;
    bool dng = false;
    CameraTexts texts;
    dir.Walk(o0, [&](const TiffEntry& e) {
        switch (e.tag) {
        case ImageWidth: width = e.value; break;
        case ImageLength: height = e.value; break;
        case StripOffsets: offsets = e; break;
        case StripByteCounts: counts = e; break;
        case ExifIfd: exif = e.value; break;
        case DngVersion: dng = true; break;
        case Make: case Model: case DateTime: {
            const quint64 s = e.DataSize();
            if (s == 0 || s >= first.Size())
                break;
            if (first.Holds(e.value, s)) {
                CollectFromStart(texts, first, e);
                break;
            }
            // A text beyond the first sectors is read where it lies.
            TiffWindow text(*this, sector, 2, order);
            text.Load(e.value);
            if (s >= text.Size())
                break;
            if (e.tag == Make)
                texts.AddMaker(text, e);
            else if (e.tag == Model)
                texts.AddModel(text, e);
            else
                texts.SetDate(text, e);
            break;
        }
        default: break;
        }
        return true;
    });
    if (dng || !texts.StartsWith("OLYMPUS"))
        return false;

    const auto finish = [&] {
        AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
        FinishPreview(entry);
        return true;
    };
    // The file ends with its last strip.
    quint64 stripOffset = offsets.value, stripBytes = counts.value;
    TiffWindow array(*this, sector, 3, order);
    bool readable = true;
    if (offsets.count != 1) {
        stripOffset = LastElement(array, offsets.value, offsets.count, offsets.type, &readable);
    }
    if (readable && counts.count != 1) {
        stripBytes = LastElement(array, counts.value, counts.count, counts.type, &readable);
    }
    if (!readable)
        return finish();
    if (counts.count == 1 || offsets.count != 1)
        SetLength(entry, stripOffset + stripBytes);

    if (next1 != 0 && !dir.LoadAndWalk(next1, [&](const TiffEntry& e) {
            return TakeJpeg(e, &entry->dwImage2Offset, &entry->dwImage2Length);
        }))
        return finish();
    const bool thumbnail = entry->dwImage2Offset != 0;

    quint64 note = 0;
    if (exif == 0 || !dir.LoadAndWalk(exif, [&](const TiffEntry& e) {
            if (e.tag == MakerNote)
                note = e.value;
            return e.tag != MakerNote;
        }))
        return finish();
    if (note == 0 || !dir.Load(note) || !dir.Holds(note, 5) || std::memcmp(dir.At(note, 5), "OLYMP", 5) != 0)
        return finish();
    const quint8* mark = dir.At(note + 8, 2);
    const quint64 header = mark && (std::memcmp(mark, "II", 2) == 0 || std::memcmp(mark, "MM", 2) == 0) ? 12 : 8;
    quint64 subDir = 0;
    bool sawSub = false;
    dir.Walk(note + header, [&](const TiffEntry& e) {
        if (e.tag == 0x0100) {
            entry->dwImage1Length = e.count;
            entry->dwImage1Offset = static_cast<quint32>(e.value + note);
            return !thumbnail;
        }
        if (e.tag == 0x2010) {
            sawSub = true;
            subDir = e.value;
            return false;
        }
        return true;
    });
    if (sawSub && subDir != 0) {
        quint64 pos = 0;
        if (dir.LoadAndWalk(subDir + note, [&](const TiffEntry& e) {
                if (e.tag == 0x1003)
                    pos = static_cast<quint64>(e.value) + e.count + note + 4;
                return e.tag != 0x1003;
            }) &&
            pos != 0 && dir.Load(pos) && dir.U16(pos) == 0x0001 && dir.Holds(pos, 2)) {
            entry->dwImage2Offset = dir.U32(pos + 4);
            entry->dwImage2Length = dir.U32(pos + 8);
        }
    }
    return finish();
}

bool RawFileSys::CheckSonySr2(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    TiffWindow first(*this, sector, 4, 0);
    if (!first.Load(0) || std::memcmp(first.At(0, 4), "II\x2A\0", 4) != 0)
        return false;
    const quint64 o0 = first.U32(4);
    TiffWindow dir(*this, sector, 4, 0);
    if (!dir.Load(o0))
        return false;
    bool ok = false;
    const quint64 next1 = dir.NextDirectory(o0, &ok);
    quint64 sub = 0;
    bool dng = false;
    CameraTexts texts;
    dir.Walk(o0, [&](const TiffEntry& e) {
        if (e.tag == JpegOffset)
            entry->dwImage1Offset = e.value;
        else if (e.tag == JpegLength)
            entry->dwImage1Length = e.value;
        else if (e.tag == SubIFDs)
            sub = e.value;
        else if (e.tag == DngVersion)
            dng = true;
        else
            CollectFromStart(texts, first, e);
        return true;
    });
    if (dng || !texts.StartsWith("SONY DSC-R1"))
        return false;

    quint64 width = 0, height = 0, stripOffset = 0;
    if (sub != 0) {
        dir.LoadAndWalk(sub, [&](const TiffEntry& e) {
            if (e.tag == ImageWidth)
                width = e.value;
            else if (e.tag == ImageLength)
                height = e.value;
            else if (e.tag == StripOffsets)
                stripOffset = e.value;
            else if (e.tag == StripByteCounts)
                SetLength(entry, stripOffset + e.value);
            return e.tag != StripByteCounts;
        });
    }
    // Without a raw strip to measure, the file is left to the next type with
    // this header (the same camera's files without sub-directories).
    if (entry->llSize == 0)
        return false;
    if (next1 != 0) {
        dir.LoadAndWalk(next1, [&](const TiffEntry& e) {
            return TakeJpeg(e, &entry->dwImage2Offset, &entry->dwImage2Length);
        });
    }
    AppendCameraTitle(entry, texts.Date(), texts.Text(), width, height, sector);
    FinishPreview(entry);
    return true;
}
