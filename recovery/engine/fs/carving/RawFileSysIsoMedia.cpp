#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr quint64 kMaxBoxes = 1ull << 20;
// A movie atom larger than this is taken for damage.
constexpr quint64 kMaxMovieAtom = 0x3FFFFFFF;
// Of a movie atom only its first bytes are searched for the header, the
// camera block and the title.
constexpr quint32 kMovieReadBytes = 16u << 20;
constexpr quint32 kTitleBytes = 128;

enum Mp4Class { kMp4 = 0, kM4a = 1, kM4v = 2, k3gp = 3, k3g2 = 4, kM4b = 6, kNoClass = -1 };

bool Is(const quint8* b, const char* text)
{
    return std::memcmp(b, text, 4) == 0;
}

bool Begins(const quint8* b, const char* text)
{
    return std::memcmp(b, text, std::strlen(text)) == 0;
}

int BrandClass(const quint8* major, const quint8* c1, const quint8* c2, const quint8* c3)
{
    if ((Begins(major, "mp4") && (Begins(c1, "mp4") || Is(c1, "isom"))) || (Begins(major, "mp4") && Is(c3, "isom")) ||
        (Is(major, "isom") && Is(c1, "isom")) || Is(c1, "MSNV") || Is(c1, "avc1"))
        return kMp4;
    if (Is(major, "M4A ") && (Is(c1, "M4A ") || Is(c1, "isom")))
        return kM4a;
    if ((Begins(major, "M4V") && Begins(c1, "M4V")) || (Is(major, "isom") && Begins(c1, "mp4")))
        return kM4v;
    if (Begins(c1, "3gp") || Begins(c2, "3gp") || Begins(major, "3gp"))
        return k3gp;
    if (Begins(c1, "3g2") || Begins(c2, "3g2"))
        return k3g2;
    if (Begins(major, "M4B") && (Begins(c1, "M4B") || Is(c1, "isom")))
        return kM4b;
    return kNoClass;
}

bool OneOf(const quint8* type, std::initializer_list<const char*> types)
{
    for (const char* t : types) {
        if (Is(type, t))
            return true;
    }
    return false;
}

// A box's size: its 32-bit field, or the 64-bit one that follows the type
// when that field is 1. 0 when the size cannot be read.
quint64 BoxSize(CarvedFile& file, quint64 p)
{
    const quint8* b = file.At(p, 8);
    if (!b)
        return 0;
    const quint32 size = qFromBigEndian<quint32>(b);
    if (size != 1)
        return size;
    const quint8* wide = file.At(p, 16);
    return wide ? qFromBigEndian<quint64>(wide + 8) : 0;
}

// Bytes of a value that a TIFF entry of this type and count holds.
quint64 TiffValueBytes(quint32 type, quint32 count)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return count;
    case 3: case 8: return 2ull * count;
    case 4: case 9: case 11: return 4ull * count;
    case 5: case 10: case 12: return 8ull * count;
    default: return 0;
    }
}

struct MovieFacts {
    quint32 seconds = 0;
    QString date;
    QString title;
};

// The camera models whose movies carry an Exif block, in the order of their codes.
const char* const kCameraModels[] = {"Canon EOS 60D",          "Canon EOS REBEL T3i", "Canon EOS 1100D",
                                     "Canon PowerShot A2200", "Canon PowerShot A810", "Canon EOS 650D",
                                     "Canon EOS 70D"};

// The Exif block of a camera's "CNDA" atom at i: date and camera model.
void ReadCameraExif(const QByteArray& moov, qint64 i, MovieFacts* facts, tagNTDIR* entry)
{
    const auto* b = reinterpret_cast<const quint8*>(moov.constData());
    const qint64 n = moov.size();
    const qint64 tiff = i + 16;
    if (tiff + 10 > n)
        return;
    const int big = b[tiff] == 'M' && b[tiff + 1] == 'M' ? 1 : 0;
    const quint32 count = static_cast<quint16>(RawFileSys::ReadUInt16(b + i + 24, big));
    for (quint32 k = 0; k < count; ++k) {
        const qint64 e = i + 26 + 12ll * k;
        if (e + 12 > n)
            break;
        const bool date = b[e] == 0x32 && b[e + 1] == 0x01;
        const bool model = b[e] == 0x10 && b[e + 1] == 0x01;
        if (!date && !model && !(b[e] == 0x0F && b[e + 1] == 0x01))
            continue;
        const quint64 size = TiffValueBytes(static_cast<quint16>(RawFileSys::ReadUInt16(b + e + 2, big)),
                                            RawFileSys::ReadUInt32(b + e + 4, big));
        const quint64 at = static_cast<quint64>(tiff) + RawFileSys::ReadUInt32(b + e + 8, big);
        if (size == 0 || at >= static_cast<quint64>(n) || size > static_cast<quint64>(n) - at)
            continue;
        const char* value = moov.constData() + at;
        if (date) {
            facts->date = QString::fromLatin1(value, static_cast<int>(strnlen(value, size)));
            facts->date.replace(QLatin1Char(':'), QLatin1Char('-'));
        } else if (model) {
            entry->bCameraModel = 0;
            if (at + 22 > static_cast<quint64>(n))
                continue;
            for (quint8 code = 0; code < std::size(kCameraModels); ++code) {
                const size_t length = std::strlen(kCameraModels[code]) + 1;
                if (length <= size && std::memcmp(value, kCameraModels[code], length) == 0) {
                    entry->bCameraModel = code + 1;
                    entry->bFlags2 |= 0x10;
                    break;
                }
            }
        }
    }
}

// The movie header's playing time, the camera block and the title of a
// movie atom whose first bytes are held.
void ReadMovieAtom(const QByteArray& moov, quint64 atomSize, MovieFacts* facts, tagNTDIR* entry,
                   const std::atomic<quint8>& stop)
{
    const auto* b = reinterpret_cast<const quint8*>(moov.constData());
    const qint64 n = moov.size();
    for (qint64 i = 0; i + 24 <= n && stop.load(std::memory_order_relaxed) == 0; ++i) {
        if (Is(b + i, "mvhd")) {
            const quint32 scale = qFromBigEndian<quint32>(b + i + 16);
            if (scale != 0)
                facts->seconds = qFromBigEndian<quint32>(b + i + 20) / scale;
        } else if (Is(b + i, "CNDA") && b[i + 4] == 0xFF && b[i + 5] == 0xD8 && b[i + 6] == 0xFF && b[i + 7] == 0xE1) {
            ReadCameraExif(moov, i, facts, entry);
        }
    }
    // The children up to the first user-data atom, whose first item may name the movie.
    quint64 c = 8;
    const quint64 end = std::min<quint64>(atomSize, static_cast<quint64>(n));
    while (c + 8 <= end) {
        const quint32 size = qFromBigEndian<quint32>(b + c);
        const quint8* type = b + c + 4;
        if (size < 8 || !OneOf(type, {"udta", "prfl", "clip", "trak", "ctab", "cmov", "rmra", "mvhd"}))
            break;
        if (Is(type, "udta")) {
            static const quint8 kName[] = {0xA9, 'n', 'a', 'm'};
            static const quint8 kSink[] = {0xA9, 's', 'n', 'k'};
            if (size > 12 && c + 20 <= end &&
                (std::memcmp(b + c + 12, kName, 4) == 0 || std::memcmp(b + c + 12, kSink, 4) == 0)) {
                const quint32 item = qFromBigEndian<quint32>(b + c + 8);
                const quint64 from = c + 20;
                const quint64 want = item > 12 ? std::min<quint64>(item - 12, kTitleBytes) : 0;
                const quint64 take = std::min<quint64>(want, end - from);
                facts->title = QString::fromLatin1(reinterpret_cast<const char*>(b + from),
                                                   static_cast<int>(strnlen(reinterpret_cast<const char*>(b + from), take)));
            }
            break;
        }
        c += size;
    }
}

} // namespace

bool RawFileSys::CheckMp4(tagNTDIR* entry, quint64 sector, int variant)
{
    ClearCarvedEntry(entry);
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 28);
    if (!h || !Is(h + 4, "ftyp") || Begins(h + 8, "qt"))
        return false;
    const int brandClass = BrandClass(h + 8, h + 16, h + 20, h + 24);
    if (brandClass == kNoClass || (variant <= 4 && brandClass != variant))
        return false;

    static const std::initializer_list<const char*> kTaken = {"mdat", "moov", "uuid", "free", "moof", "mfra",
                                                              "lgee", "junk", "skip", "wide", "lgtn"};
    quint64 p = qFromBigEndian<quint32>(h);
    for (quint64 n = 0; n < kMaxBoxes && !Stopped(); ++n) {
        const quint8* box = file.At(p, 8);
        if (!box || !OneOf(box + 4, kTaken))
            break;
        const quint64 size = BoxSize(file, p);
        if (size < 8 || __builtin_add_overflow(p, size, &p))
            break;
    }
    if (p == 0 || !EndsInSource(sector, p))
        return false;
    entry->llSize = p;
    return true;
}

bool RawFileSys::CheckQuickTimeMov(tagNTDIR* entry, quint64 sector, quint8* skip)
{
    ClearCarvedEntry(entry);
    *skip = 0;
    CarvedFile file(*this, sector);
    const quint8* h = file.At(0, 20);
    if (!h)
        return false;
    quint64 p = 0;
    if (Is(h + 4, "ftyp")) {
        if (!Is(h + 16, "qt  ") && !Is(h + 8, "qt  "))
            return false;
        p = qFromBigEndian<quint32>(h);
    }
    MovieFacts facts;
    bool header = false;
    bool media = false;
    for (quint64 n = 0; n < kMaxBoxes && !Stopped(); ++n) {
        const quint8* atom = file.At(p, 8);
        if (!atom)
            break;
        const quint64 size = BoxSize(file, p);
        if (Is(atom + 4, "moov")) {
            if (size > kMaxMovieAtom)
                return false;
            quint32 got = 0;
            const quint8* bytes = FileBytes(sector, p, static_cast<quint32>(std::min<quint64>(size, kMovieReadBytes)), &got);
            if (bytes && got)
                ReadMovieAtom(QByteArray(reinterpret_cast<const char*>(bytes), static_cast<int>(got)), size, &facts,
                              entry, m_stop);
            header = true;
        } else if (Is(atom + 4, "mdat")) {
            media = true;
        } else if (Is(atom + 4, "free")) {
            header = true;
        } else if (!OneOf(atom + 4, {"ftyp", "wide", "skip", "pict", "junk", "pnot", "uuid", "PICT"})) {
            break;
        }
        if (size < 8 || __builtin_add_overflow(p, size, &p))
            break;
    }
    const bool camera = (entry->bFlags2 & 0x10) != 0;
    if ((!(header && media) && !camera) || p == 0 || !EndsInSource(sector, p))
        return false;
    entry->llSize = p;

    strCarvedTitle = facts.title;
    if (!facts.date.isEmpty())
        ApplyDate(&strCarvedTitle, facts.date, entry);
    if (facts.seconds != 0) {
        if (!strCarvedTitle.isEmpty())
            strCarvedTitle += QLatin1Char('-');
        strCarvedTitle += QString::number(facts.seconds) + QLatin1String(" sec");
        AppendSector(sector);
    }
    return true;
}
