#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace {

const char kLocalHeader[] = "PK\x03\x04";
const char kCentralHeader[] = "PK\x01\x02";
const char kEndOfCentral[] = "PK\x05\x06";
const char kDescriptor[] = "PK\x07\x08";
const char kZip64End[] = "PK\x06\x06";
const char kZip64Locator[] = "PK\x06\x07";
// Bit 3 of the flags: the sizes follow the data in a data descriptor.
constexpr quint8 kSizesFollow = 0x08;
// Entry data is searched for its descriptor in windows this large.
constexpr quint64 kDescriptorScan = 4u << 20;
// No entry's data is searched further than this for its descriptor.
constexpr quint64 kMaxDescriptorData = 1ull << 30;
// Headers are all a walk step needs of its window; a header, its name and its
// extra field fit in this much, however large the window the step asks for.
constexpr quint64 kZipHeaderRead = 256u << 10;
// The 7z start header's fields after its signature, version and CRC.
constexpr quint32 k7zStartFields = 12;
constexpr quint32 k7zStartFieldBytes = 20;
constexpr quint32 k7zStartHeaderBytes = k7zStartFields + k7zStartFieldBytes;
// No archive has more blocks or entries than this; a chain that does is damaged.
constexpr int kMaxSteps = 1 << 22;

// The window a walk step reads: grown by the step just taken.
quint64 StepWindow(quint64 step, quint32 sectorSize)
{
    return step > sectorSize ? (step / sectorSize + 2) * sectorSize : 2ull * sectorSize;
}

const char kArjHeader[] = "\x60\xEA";
// A basic header holds at most this many bytes; its fixed part at least 30.
constexpr quint32 kArjHeaderMax = 2600;
constexpr quint8 kArjFirstMin = 30;
// The file type of the archive's main header.
constexpr quint8 kArjMainHeader = 2;
// More extended headers than this after one header: the chain is damaged.
constexpr int kArjMaxExtended = 16;

// The OpenDocument kinds by the "mimetype" entry that opens their archives.
const struct {
    const char* mimeType;
    const char* extension;
} kOpenDocumentKinds[] = {{"application/vnd.oasis.opendocument.text", "ODT"},
                          {"application/vnd.oasis.opendocument.spreadsheet", "ODS"},
                          {"application/vnd.oasis.opendocument.presentation", "ODP"}};

// bzip2: a block and the stream's end begin with these 48 bits, the end's
// followed by the stream's CRC; the end mark need not fall on a byte.
constexpr quint64 kBzip2Block = 0x314159265359ull;
constexpr quint64 kBzip2End = 0x177245385090ull;
// The end mark is sought this far at most; beyond it the average size holds.
constexpr quint64 kBzip2Search = 256ull << 20;

// LHA headers: the compression method text at 2 and the header level at 20.
constexpr int kLhaMaxLevel = 2;
constexpr quint32 kLhaLevel2Min = 26;
constexpr quint8 kLhaLevel01Min = 22;

quint64 U64(const CarvedWindow& w, quint64 pos)
{
    return w.U32(pos, 0) | (static_cast<quint64>(w.U32(pos + 4, 0)) << 32);
}

} // namespace

// What the names of a central directory tell of the archive's kind.
struct ZipContents {
    bool word = false;
    bool excel = false;
    bool powerPoint = false;
    bool javaManifest = false;

    void Note(const QByteArray& name)
    {
        word = word || name.startsWith("word/");
        excel = excel || name.startsWith("xl/");
        powerPoint = powerPoint || name.startsWith("ppt/");
        javaManifest = javaManifest || name == "META-INF/MANIFEST.MF";
    }
    bool Office() const { return word || excel || powerPoint; }
};

quint64 RawFileSys::ZipEndByHeaders(quint64 sector, ZipContents* contents)
{
    quint64 offset = 0;
    for (int steps = 0; steps < kMaxSteps && !Stopped(); ++steps) {
        const CarvedWindow w(*this, sector, offset, 2ull * SectorSize(), kZipHeaderRead);
        const quint64 p = w.PosOf(offset);
        if (w.Is(p, kCentralHeader, 4))
            return ZipEndFromDirectory(sector, offset, contents);
        if (!w.Is(p, kLocalHeader, 4))
            return 0;
        const quint64 data = offset + 30 + w.U16(p + 26, 0) + w.U16(p + 28, 0);
        offset = (w.At(p + 6) & kSizesFollow) ? ZipDescriptorEnd(sector, data) : data + w.U32(p + 18, 0);
        if (offset == 0)
            return 0;
    }
    return 0;
}

// The end of the descriptor after an entry's data: the first signed
// descriptor whose compressed size (32 or 64 bits) is the data's length.
quint64 RawFileSys::ZipDescriptorEnd(quint64 sector, quint64 data)
{
    for (quint64 from = data; from < data + kMaxDescriptorData && !Stopped(); from += kDescriptorScan) {
        const CarvedWindow w(*this, sector, from, kDescriptorScan + SectorSize() + 24);
        if (!w.Read())
            return 0;
        const quint64 start = w.PosOf(from);
        for (qint64 at = w.Find(kDescriptor, 4, start, start + kDescriptorScan); at >= 0;
             at = w.Find(kDescriptor, 4, quint64(at) + 1, start + kDescriptorScan)) {
            const quint64 q = quint64(at);
            const quint64 length = w.Base() + q - data;
            if (w.U32(q + 8, 0) == length)
                return w.Base() + q + 16;
            if (U64(w, q + 8) == length)
                return w.Base() + q + 24;
        }
        if (w.Held() < w.Size())
            return 0;
    }
    return 0;
}

// Walks the central directory from its first record to the end record (and
// the zip64 end record and locator before it) and checks the counts, size and
// offset those records state against the walk.
quint64 RawFileSys::ZipEndFromDirectory(quint64 sector, quint64 directory, ZipContents* contents)
{
    quint64 offset = directory;
    quint64 entries = 0;
    bool zip64 = false;
    for (int steps = 0; steps < kMaxSteps && !Stopped(); ++steps) {
        const CarvedWindow w(*this, sector, offset, 2ull * SectorSize(), kZipHeaderRead);
        const quint64 p = w.PosOf(offset);
        if (w.Is(p, kCentralHeader, 4)) {
            // The first entry's local header starts the archive.
            if (entries == 0 && w.U32(p + 42, 0) != 0)
                return 0;
            ++entries;
            contents->Note(w.Mid(p + 46, w.U16(p + 28, 0)));
            offset += 46ull + w.U16(p + 28, 0) + w.U16(p + 30, 0) + w.U16(p + 32, 0);
        } else if (w.Is(p, kZip64End, 4) && !zip64) {
            if (U64(w, p + 32) != entries || U64(w, p + 40) != offset - directory || U64(w, p + 48) != directory)
                return 0;
            const quint64 locator = offset + 12 + U64(w, p + 4);
            const CarvedWindow l(*this, sector, locator, 2ull * SectorSize());
            if (!l.Is(l.PosOf(locator), kZip64Locator, 4) || U64(l, l.PosOf(locator) + 8) != offset)
                return 0;
            zip64 = true;
            offset = locator + 20;
        } else if (w.Is(p, kEndOfCentral, 4)) {
            const quint64 end = offset + 22 + w.U16(p + 20, 0);
            if (zip64)
                return end;
            const bool fits = w.U16(p + 10, 0) == entries && w.U32(p + 12, 0) == offset - directory &&
                              w.U32(p + 16, 0) == directory;
            return fits ? end : 0;
        } else {
            return 0;
        }
    }
    return 0;
}

bool RawFileSys::WalkZip(tagNTDIR* entry, quint64 sector, quint64 offset, quint64 step, bool openXml,
                         quint64 averageSizeKB)
{
    // The walk learns the office parts afresh.
    bNoOfficePart = 1;
    bWordDocument = bExcelDocument = bPowerPointDocument = 0;
    if (Stopped())
        return false;
    const quint32 sectorSize = SectorSize();
    quint64 length = offset;
    bool passedCentral = false;
    bool finished = false;
    for (int steps = 0; steps < kMaxSteps && !finished; ++steps) {
        const CarvedWindow w(*this, sector, offset, StepWindow(step, sectorSize), kZipHeaderRead);
        if (!w.Read())
            return false;
        const quint64 p = w.PosOf(offset);
        if (p + 4 >= w.Size())
            break;
        if (w.Is(p, kLocalHeader, 4)) {
            if (p + 30 >= w.Size())
                break;
            if (w.At(p + 6) & kSizesFollow)
                return EndZipByDirectory(entry, sector, openXml, averageSizeKB);
            step = 30ull + w.U32(p + 18, 0) + w.U16(p + 26, 0) + w.U16(p + 28, 0);
            if (p + 34 >= w.Size())
                break;
            const struct {
                const char* folder;
                quint32 n;
                quint8* flag;
            } kFolders[] = {{"word", 4, &bWordDocument}, {"xl", 2, &bExcelDocument}, {"ppt", 3, &bPowerPointDocument}};
            for (const auto& f : kFolders) {
                if (!w.Is(p + 30, f.folder, f.n))
                    continue;
                *f.flag = 1;
                bNoOfficePart = 0;
                if (openXml) {
                    bOpenXmlOfficeKind = 1;
                    bOle2OfficeKind = 0;
                }
            }
            offset += step;
            length += step;
        } else if (w.Is(p, kCentralHeader, 4) && p + 46 < w.Size()) {
            step = 46ull + w.U16(p + 28, 0) + w.U16(p + 30, 0);
            if (p + step + 4 >= w.Size())
                break;
            if (w.Is(p + step, kEndOfCentral, 4)) {
                length += step + 22;
                finished = true;
                break;
            }
            passedCentral = true;
            offset += step;
            length += step;
        } else {
            break;
        }
        if (Stopped())
            break;
    }
    if (!finished && !passedCentral)
        return false;
    if (openXml ? bNoOfficePart != 0 : (bWordDocument || bExcelDocument || bPowerPointDocument))
        return false;
    entry->llSize = length;
    return true;
}

// Sizes follow the data: the archive's end record gives the length and its
// central directory the kind. Without a sound directory the ZIP type gives
// the average size and the Office type nothing.
bool RawFileSys::EndZipByDirectory(tagNTDIR* entry, quint64 sector, bool openXml, quint64 averageSizeKB)
{
    ZipContents contents;
    const quint64 end = ZipEndByHeaders(sector, &contents);
    if (end == 0 || (openXml && !contents.Office())) {
        entry->llSize = openXml ? 0 : averageSizeKB * 1024;
        return !openXml;
    }
    bWordDocument = contents.word;
    bExcelDocument = contents.excel;
    bPowerPointDocument = contents.powerPoint;
    bNoOfficePart = !contents.Office();
    if (contents.Office()) {
        bOpenXmlOfficeKind = 1;
        bOle2OfficeKind = 0;
        strCarvedExtension = QStringLiteral("Office");
    } else {
        strCarvedExtension = OpenDocumentExtension(sector);
        if (strCarvedExtension.isEmpty() && contents.javaManifest)
            strCarvedExtension = QStringLiteral("JAR");
    }
    entry->llSize = end;
    return true;
}

// An OpenDocument archive opens with its media type, stored uncompressed in
// an entry named "mimetype": the extension of that kind, or empty.
QString RawFileSys::OpenDocumentExtension(quint64 sector)
{
    const CarvedWindow w(*this, sector, 0, 2ull * SectorSize());
    constexpr quint32 kStored = 0;
    if (!w.Is(30, "mimetype", 8) || w.U16(26, 0) != 8 || w.U16(8, 0) != kStored || (w.At(6) & kSizesFollow))
        return QString();
    const QByteArray type = w.Mid(38ull + w.U16(28, 0), w.U32(18, 0));
    for (const auto& kind : kOpenDocumentKinds) {
        if (type == kind.mimeType)
            return QLatin1String(kind.extension);
    }
    return QString();
}

bool RawFileSys::CheckZip(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow header(*this, sector, 0, 2ull * SectorSize());
    if (!header.Is(0, kLocalHeader, 4))
        return false;
    if (header.At(6) & kSizesFollow)
        return EndZipByDirectory(entry, sector, false, averageSizeKB);
    const quint64 step = 30ull + header.U32(18, 0) + header.U16(26, 0) + header.U16(28, 0);
    return WalkZip(entry, sector, step, step, false, averageSizeKB);
}

bool RawFileSys::CheckOfficeOpenXml(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow header(*this, sector, 0, 2ull * SectorSize());
    if (!header.Is(0, kLocalHeader, 4))
        return false;
    return WalkZip(entry, sector, 0, 0, true, 0);
}

bool RawFileSys::CheckRar(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow marker(*this, sector, 0, 2ull * SectorSize());
    if (!marker.Is(0, "Rar!", 4) || Stopped())
        return false;
    constexpr quint8 kFileHeader = 0x74;
    constexpr quint8 kWindowsHost = 2;
    quint64 offset = 20;
    quint64 step = 0;
    for (int blocks = 0; blocks < kMaxSteps; ++blocks) {
        // Only the block's first bytes are read, whatever its packed size.
        const CarvedWindow w(*this, sector, offset, StepWindow(step, SectorSize()), 2ull * SectorSize());
        const quint64 p = w.PosOf(offset);
        if (!w.Read() || p + 15 >= w.Size())
            break;
        if (w.At(p + 2) != kFileHeader && w.At(p + 15) != kWindowsHost)
            break;
        if (Stopped())
            return false;
        step = static_cast<quint64>(w.U16(p + 5, 0)) + w.U32(p + 7, 0);
        // A block of no size would be read again for ever.
        if (step == 0)
            break;
        offset += step;
    }
    entry->llSize = offset;
    return true;
}

bool RawFileSys::CheckArj(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    quint64 offset = 0;
    for (int headers = 0; headers < kMaxSteps && !Stopped(); ++headers) {
        const CarvedWindow w(*this, sector, offset, kArjHeaderMax + 2ull * SectorSize());
        const quint64 p = w.PosOf(offset);
        const quint32 size = w.U16(p + 2, 0);
        if (!w.Is(p, kArjHeader, 2) || (headers > 0 && size == 0)) {
            // An archive whose main header checked out but whose chain breaks
            // off is given the average size.
            if (headers == 0)
                return false;
            entry->llSize = w.Is(p, kArjHeader, 2) ? offset + 4 : averageSizeKB * 1024;
            return true;
        }
        const QByteArray basic = w.Mid(p + 4, size);
        const quint8 firstSize = w.At(p + 4);
        const bool sound = size <= kArjHeaderMax && firstSize >= kArjFirstMin && firstSize <= size &&
                           quint32(basic.size()) == size &&
                           crc32(0, reinterpret_cast<const Bytef*>(basic.constData()), size) == w.U32(p + 4 + size, 0);
        if (headers == 0 && (!sound || w.At(p + 10) != kArjMainHeader))
            return false;
        if (!sound) {
            entry->llSize = averageSizeKB * 1024;
            return true;
        }
        const quint64 packed = headers == 0 ? 0 : w.U32(p + 16, 0);
        offset += 4ull + size + 4;
        // Extended headers: a size, the bytes and their CRC, up to a size of 0.
        quint32 extended = w.U16(w.PosOf(offset), 0);
        for (int n = 0; extended != 0 && n < kArjMaxExtended; ++n) {
            offset += 2ull + extended + 4;
            const CarvedWindow e(*this, sector, offset, 2ull * SectorSize());
            extended = e.U16(e.PosOf(offset), 0);
        }
        if (extended != 0) {
            entry->llSize = averageSizeKB * 1024;
            return true;
        }
        offset += 2 + packed;
    }
    return false;
}

// The next header, where the start header puts it, under its own CRC. One
// too large to read whole is taken on the start header's word.
bool RawFileSys::SevenZipNextHeaderSound(quint64 sector, quint64 at, quint64 size, quint32 crc)
{
    if (size > CarvedWindow::kMaxReadBytes)
        return true;
    const CarvedWindow next(*this, sector, at, size + SectorSize());
    const QByteArray bytes = next.Mid(next.PosOf(at), static_cast<quint32>(size));
    return quint64(bytes.size()) == size &&
           crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(size)) == crc;
}

bool RawFileSys::CheckSevenZip(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, SectorSize());
    // The start header: the next header's offset (from its end), size and CRC,
    // under a CRC of its own.
    const QByteArray start = w.Mid(k7zStartFields, k7zStartFieldBytes);
    if (quint32(start.size()) != k7zStartFieldBytes) {
        entry->llSize = averageSizeKB * 1024;
        return true;
    }
    const quint64 offset = qFromLittleEndian<quint64>(start.constData());
    const quint64 size = qFromLittleEndian<quint64>(start.constData() + 8);
    quint64 length = 0;
    if (size != 0 &&
        crc32(0, reinterpret_cast<const Bytef*>(start.constData()), k7zStartFieldBytes) == w.U32(8, 0) &&
        !__builtin_add_overflow(offset, size, &length) &&
        !__builtin_add_overflow(length, quint64(k7zStartHeaderBytes), &length) &&
        SevenZipNextHeaderSound(sector, length - size, size, qFromLittleEndian<quint32>(start.constData() + 16))) {
        entry->llSize = length;
        return true;
    }
    entry->llSize = averageSizeKB * 1024;
    return true;
}

bool RawFileSys::CheckBzip2(tagNTDIR* entry, quint64 sector, quint64 averageSizeKB)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    // A stream's head: "BZh", the block size digit, then a block's or the end's mark.
    const auto streamAt = [this, sector](quint64 at) {
        quint32 got = 0;
        const quint8* h = FileBytes(sector, at, 10, &got);
        if (!h || got < 10 || std::memcmp(h, "BZh", 3) != 0 || h[3] < '1' || h[3] > '9')
            return false;
        const quint64 mark = (quint64(qFromBigEndian<quint16>(h + 4)) << 32) | qFromBigEndian<quint32>(h + 6);
        return mark == kBzip2Block || mark == kBzip2End;
    };
    if (!streamAt(0))
        return false;
    // A file may hold several streams back to back (as parallel compressors
    // and `cat` of .bz2 files make them): each one's end is followed in turn.
    // The bits of the last eight bytes; the end mark is looked for at each of
    // the eight bit offsets as every byte comes in.
    constexpr quint32 kChunk = 1u << 20;
    quint64 stream = 0;
    quint64 bits = 0;
    for (quint64 pos = 4; pos < kBzip2Search && !Stopped();) {
        quint32 got = 0;
        const quint8* b = FileBytes(sector, pos, kChunk, &got);
        if (!b || got == 0)
            return false;
        quint64 streamEnd = 0;
        for (quint32 i = 0; i < got && streamEnd == 0; ++i) {
            bits = (bits << 8) | b[i];
            for (int shift = 0; shift < 8; ++shift) {
                if (((bits >> shift) & 0xFFFFFFFFFFFFull) == kBzip2End && pos + i >= stream + 9) {
                    // The mark's last bit is `shift` bits before this byte's end;
                    // the CRC's 32 bits follow, padded to a whole byte.
                    const quint64 endBits = (pos + i + 1) * 8 - shift + 32;
                    streamEnd = (endBits + 7) / 8;
                    break;
                }
            }
        }
        if (streamEnd == 0) {
            pos += got;
            continue;
        }
        if (!streamAt(streamEnd)) {
            entry->llSize = streamEnd;
            return true;
        }
        stream = streamEnd;
        pos = stream + 4;
        bits = 0;
    }
    entry->llSize = averageSizeKB * 1024;
    return true;
}

// An LHA archive: headers of level 0, 1 (checked by their byte sum) or 2,
// each followed by its packed data, up to the zero byte that ends the archive.
bool RawFileSys::CheckLha(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    quint64 offset = 0;
    for (int headers = 0; headers < kMaxSteps && !Stopped(); ++headers) {
        const CarvedWindow w(*this, sector, offset, 2ull * SectorSize() + 256);
        const quint64 p = w.PosOf(offset);
        if (headers > 0 && w.Read() && p < w.Held() && w.At(p) == 0) {
            entry->llSize = offset + 1;
            return true;
        }
        const quint8 method = w.At(p + 5);
        const int level = w.At(p + 20);
        const bool known = w.Is(p + 2, "-lh", 3) && w.At(p + 6) == '-' &&
                           ((method >= '0' && method <= '7') || method == 'd') && level <= kLhaMaxLevel;
        quint64 header = 0;
        if (known && level < 2) {
            const quint8 size = w.At(p);
            quint32 sum = 0;
            for (quint32 i = 0; i < size; ++i)
                sum += w.At(p + 2 + i);
            header = size >= kLhaLevel01Min && (sum & 0xFF) == w.At(p + 1) ? 2ull + size : 0;
        } else if (known) {
            header = w.U16(p, 0) >= kLhaLevel2Min ? w.U16(p, 0) : 0;
        }
        if (header == 0) {
            // The entries walked so far make the archive when a later header breaks.
            if (headers == 0)
                return false;
            entry->llSize = offset;
            return true;
        }
        offset += header + w.U32(p + 7, 0);
    }
    return false;
}

namespace {

// A tar header's checksum: its bytes summed with the checksum field as spaces.
bool TarHeaderSound(const CarvedWindow& w, quint64 p)
{
    quint32 sum = 0;
    for (quint64 i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : w.At(p + i);
    const QByteArray field = w.Mid(p + 148, 8);
    bool ok = false;
    const quint32 stated = field.left(field.indexOf('\0') < 0 ? 8 : field.indexOf('\0')).trimmed().toUInt(&ok, 8);
    return ok && stated == sum;
}

// An octal number field of a tar header (base-256 when its top bit is set).
quint64 TarNumber(const CarvedWindow& w, quint64 p, quint32 n)
{
    if (w.At(p) & 0x80) {
        quint64 v = 0;
        for (quint32 i = 1; i < n; ++i)
            v = (v << 8) | w.At(p + i);
        return v;
    }
    quint64 v = 0;
    for (quint32 i = 0; i < n && w.At(p + i) >= '0' && w.At(p + i) <= '7'; ++i)
        v = v * 8 + (w.At(p + i) - '0');
    return v;
}

bool AllZero(const CarvedWindow& w, quint64 p, quint64 n)
{
    for (quint64 i = 0; i < n; ++i) {
        if (p + i >= w.Held() || w.At(p + i) != 0)
            return false;
    }
    return true;
}

} // namespace

// A tape archive: headers under their checksums, each followed by its data
// in whole blocks, up to the two zero blocks at the end and the zeros that
// fill the last record.
bool RawFileSys::CheckTar(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    constexpr quint64 kBlock = 512;
    constexpr quint64 kRecord = 20 * kBlock;
    quint64 offset = 0;
    for (int headers = 0; headers < kMaxSteps && !Stopped(); ++headers) {
        const CarvedWindow w(*this, sector, offset, kRecord + kBlock);
        const quint64 p = w.PosOf(offset);
        if (headers > 0 && AllZero(w, p, 2 * kBlock)) {
            const quint64 end = offset + 2 * kBlock;
            const quint64 record = (end + kRecord - 1) / kRecord * kRecord;
            const CarvedWindow fill(*this, sector, end, record - end + kBlock);
            entry->llSize = AllZero(fill, fill.PosOf(end), record - end) ? record : end;
            return true;
        }
        if (!w.Is(p + 257, "ustar", 5) || !TarHeaderSound(w, p))
            return false;
        offset += kBlock + (TarNumber(w, p + 124, 12) + kBlock - 1) / kBlock * kBlock;
    }
    return false;
}

// A cabinet states its own size; its version is 1.3 and it holds at least
// one folder and one file.
bool RawFileSys::CheckCabinet(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, SectorSize());
    const quint32 size = w.U32(8, 0);
    if (!w.Is(0, "MSCF\0\0\0\0", 8) || w.At(24) != 3 || w.At(25) != 1 || size < 36 || w.U32(16, 0) >= size ||
        w.U16(26, 0) == 0 || w.U16(28, 0) == 0)
        return false;
    entry->llSize = size;
    return true;
}

// A help file states its own size, and its directory starts inside it.
bool RawFileSys::CheckWinHelp(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, SectorSize());
    const quint32 size = w.U32(12, 0);
    const quint32 directory = w.U32(4, 0);
    const quint32 free = w.U32(8, 0);
    if (!w.Is(0, "\x3F\x5F\x03\x00", 4) || size <= 16 || directory < 16 || directory >= size ||
        (free != 0xFFFFFFFFu && free >= size))
        return false;
    entry->llSize = size;
    return true;
}

bool RawFileSys::CheckStuffIt(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, 0, SectorSize());
    if (w.Is(0, "StuffIt (c)199", 14))
        entry->llSize = w.U32(84, 1);
    else if (w.Is(0, "SIT!", 4))
        entry->llSize = w.U32(6, 1);
    else
        return false;
    return true;
}

bool RawFileSys::CheckBinHex(tagNTDIR* entry, quint64 sector)
{
    ClearCarvedEntry(entry);
    if (Stopped())
        return false;
    const quint32 sectorSize = SectorSize();
    const CarvedWindow first(*this, sector, 0, sectorSize);
    if (!first.Is(0, "(This file", 10) || !first.Is(34, "BinHex 4.0", 10))
        return false;
    const qint64 colon = first.Find(":", 1, 46, sectorSize - 1);
    if (colon < 0)
        return false;
    const QByteArray lineBreak = first.Mid(45, static_cast<quint32>(colon - 45));
    const quint32 n = static_cast<quint32>(lineBreak.size());

    quint64 pos = 109 + n;
    quint32 last = 0;
    for (;;) {
        if (Stopped())
            return false;
        const CarvedWindow w(*this, sector, pos, 2ull * sectorSize);
        const quint64 p = w.PosOf(pos);
        // Past the end of the source every line break test fails.
        const bool readable = w.Read() && p < w.Held();
        if (readable && w.Is(p, lineBreak.constData(), n)) {
            pos += n + 64;
            last = n;
        } else if (readable && w.At(p) == static_cast<quint8>(lineBreak[0])) {
            const bool two = n >= 2 && w.At(p + 1) == static_cast<quint8>(lineBreak[1]);
            pos += two ? 66 : 65;
            last = two ? 2 : 1;
        } else {
            break;
        }
    }
    const quint64 lastBreak = pos - (last + 64);
    if (Stopped()) {
        entry->llSize = lastBreak;
        return true;
    }
    const CarvedWindow tail(*this, sector, lastBreak, 2ull * sectorSize);
    const qint64 closing = tail.Find(":", 1, tail.PosOf(lastBreak) + 1, tail.Size());
    entry->llSize = closing >= 0 ? tail.Base() + closing + 1 + last : tail.Base() + tail.Size() - 1;
    return true;
}
