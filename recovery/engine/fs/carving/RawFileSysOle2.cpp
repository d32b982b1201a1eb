#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"

#include "recovery/engine/results/tagNTDIR.h"

namespace {

const char kOle2Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
// The length when the FAT tells nothing.
constexpr quint64 kUnknownLength = 20971520;
// The header's own fields and its list of FAT sectors fill its first 512 bytes.
constexpr quint32 kHeaderBytes = 512;
// FAT sectors the header lists; the DIFAT sectors list the rest.
constexpr quint64 kHeaderFatSectors = 109;
// Enough DIFAT sectors for files far larger than any source.
constexpr quint64 kMaxDifatSectors = 1u << 16;

// A directory name as stored: UTF-16LE, compared over n bytes.
struct Ole2Name {
    char bytes[32];
    quint32 n;
};

constexpr Ole2Name Utf16(const char* text, quint32 n)
{
    Ole2Name name{{}, n};
    for (quint32 i = 0; text[i] && 2 * i < sizeof(name.bytes); ++i)
        name.bytes[2 * i] = text[i];
    return name;
}

constexpr Ole2Name kRootEntry = Utf16("Root Entry", 19);

bool HasName(const CarvedWindow& w, quint64 pos, const Ole2Name& name)
{
    return w.Is(pos, name.bytes, name.n);
}

// The compound file's own sector size: 4096 bytes in version 4 files, else 512.
quint32 Ole2Unit(const CarvedWindow& header)
{
    return header.U16(0x1A, 0) == 4 && header.U16(0x1E, 0) == 12 ? 4096 : 512;
}

enum Application { PageMaker, CorelPresentations, FlashFla };

} // namespace

void RawFileSys::EndCarvedTitle(quint64 sector)
{
    if (!strCarvedTitle.isEmpty())
        strCarvedTitle += QLatin1Char('-') + QString::number(sector);
}

quint64 RawFileSys::WalkOle2Fat(quint64 sector, quint64 offset, quint32 entryBytes, quint32 unit)
{
    const CarvedWindow w(*this, sector, offset, 2ull * std::max(SectorSize(), entryBytes));
    if (!w.Read())
        return 0;
    const quint64 first = w.PosOf(offset);
    quint32 specials = 0;
    quint32 trailing = 0;
    quint64 last = 0;
    bool sawSector = false;
    for (quint64 p = first; p + 4 <= first + entryBytes; p += 4) {
        if (Stopped())
            return sawSector ? (last + 1 + trailing) * unit : 0;
        const quint32 v = w.U32(p, 0);
        if (v == kFreeSector) {
            ++specials;
        } else if (v == kEndOfChain || v == kFatSector || v == kDifatSector) {
            ++specials;
            ++trailing;
        } else {
            last = v;
            trailing = 0;
            sawSector = true;
        }
    }
    return specials > 4 ? (last + 1 + trailing) * unit : kUnknownLength;
}

quint64 RawFileSys::Ole2EndFromDifat(quint64 sector, const CarvedWindow& header, quint32 unit)
{
    const quint64 perSector = unit / 4;
    const quint64 fatSectors = header.U32(0x2C, 0);
    const quint64 difatSectors = header.U32(0x48, 0);
    // Each DIFAT sector lists perSector - 1 FAT sectors and links to the next
    // in its last entry; a count that does not fit the FAT's is damage.
    if (fatSectors <= kHeaderFatSectors || difatSectors > kMaxDifatSectors ||
        difatSectors != (fatSectors - kHeaderFatSectors + perSector - 2) / (perSector - 1))
        return 0;
    // The entry at a byte offset of the file; kFreeSector when it cannot be read.
    const auto entryAt = [&](quint64 offset) {
        const CarvedWindow w(*this, sector, offset, SectorSize() + 4ull);
        return w.Held() >= w.PosOf(offset) + 4 ? w.U32(w.PosOf(offset), 0) : kFreeSector;
    };
    quint64 difat = header.U32(0x44, 0);
    for (quint64 n = 1; n < difatSectors; ++n) {
        if (Stopped() || difat >= kDifatSector)
            return 0;
        difat = entryAt((difat + 2) * unit - 4);
    }
    const quint64 index = fatSectors - kHeaderFatSectors - 1 - (difatSectors - 1) * (perSector - 1);
    const quint64 lastFat = difat < kDifatSector ? entryAt((difat + 1) * unit + 4 * index) : kFreeSector;
    if (lastFat >= kDifatSector)
        return 0;
    const quint64 offset = (lastFat + 1) * unit;
    const CarvedWindow fat(*this, sector, offset, SectorSize() + static_cast<quint64>(unit));
    const quint64 p = fat.PosOf(offset);
    if (fat.Held() < p + unit)
        return 0;
    for (quint64 i = perSector; i-- > 0;) {
        if (fat.U32(p + 4 * i, 0) != kFreeSector)
            return ((fatSectors - 1) * perSector + i + 2) * unit;
    }
    return 0;
}

bool RawFileSys::FindOle2Streams(quint64 sector, quint64 offset)
{
    bWordDocument = bPowerPointDocument = bExcelDocument = 0;
    if (Stopped())
        return false;
    const CarvedWindow w(*this, sector, offset, 8ull * SectorSize());
    const quint64 p = w.PosOf(offset);
    quint64 pos = 0;
    if (HasName(w, p, kRootEntry))
        pos = w.Is(p + 19, "\0\x52\0\0", 4) ? p + 23 : p + 19;
    else if (w.Is(p, "\0\x52\0\0", 4))
        pos = p + 4;
    else
        return false;

    static constexpr Ole2Name kWord = Utf16("WordDocument", 23);
    static constexpr Ole2Name kPowerPoint = Utf16("PowerPoint Doc", 27);
    static constexpr Ole2Name kPictures = Utf16("Pictures", 15);
    static constexpr Ole2Name kWorkbook = Utf16("Workbook", 15);
    for (; pos + 27 < w.Size(); ++pos) {
        if ((pos & 0xFFF) == 0 && Stopped())
            return false;
        if (HasName(w, pos, kWord)) {
            bWordDocument = 1;
            return true;
        }
        if (HasName(w, pos, kPowerPoint) || HasName(w, pos, kPictures)) {
            bPowerPointDocument = 1;
            return true;
        }
        if (HasName(w, pos, kWorkbook)) {
            bExcelDocument = 1;
            return true;
        }
    }
    return false;
}

bool RawFileSys::CheckOle2Document(tagNTDIR* entry, quint64 sector)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    const CarvedWindow header(*this, sector, 0, 2ull * SectorSize());
    if (!header.Is(0, kOle2Signature, 8))
        return false;
    bOle2OfficeKind = 1;
    bOpenXmlOfficeKind = 0;
    const quint32 unit = Ole2Unit(header);
    const quint64 directory = (header.U32(0x30, 0) + 1ull) * unit;
    const bool difat = header.U32(0x48, 0) != 0;
    // The sector that ends the file is described by the last FAT sector, which
    // the header lists, or estimated from the last DIFAT sector when there are any.
    const quint64 lastTable = difat
                                  ? (static_cast<quint64>(header.U32(0x44, 0)) + header.U32(0x48, 0)) * unit
                                  : WalkOle2Fat(sector, 0, kHeaderBytes, unit);
    if (lastTable == 0 || lastTable == directory)
        return false;
    // With DIFAT sectors the last FAT sector is found by its index and read by
    // entry: the estimate from the last DIFAT sector's values falls short.
    const quint64 fromFat = difat ? Ole2EndFromDifat(sector, header, unit) : 0;
    const quint64 end = fromFat ? fromFat : WalkOle2Fat(sector, lastTable, unit, unit);
    if (end == 0 || !FindOle2Streams(sector, directory))
        return false;
    const bool beyond = difat ? end > directory : end >= directory;
    entry->llSize = beyond ? end : directory + 10ull * SectorSize();
    return true;
}

bool RawFileSys::CheckOle2Application(tagNTDIR* entry, quint64 sector, int application)
{
    if (Stopped())
        return false;
    ClearCarvedEntry(entry);
    const CarvedWindow header(*this, sector, 0, SectorSize());
    if (!header.Is(0, kOle2Signature, 8))
        return false;
    const quint64 unit = Ole2Unit(header);
    // Every FAT sector describes unit / 4 sectors, after the header.
    const quint64 length = header.U32(0x2C, 0) * (unit * unit / 4) + unit;
    const quint64 directory = (header.U32(0x30, 0) + 1ull) * unit;
    const CarvedWindow dir(*this, sector, directory, SectorSize() + 512ull);
    if (!dir.Read())
        return false;
    const quint64 d = dir.PosOf(directory);
    const auto at = [&](int index, const Ole2Name& name) { return HasName(dir, d + 128ull * index, name); };

    bool found = false;
    switch (application) {
    case PageMaker:
        found = at(0, kRootEntry) && at(1, Utf16("PageMaker", 17));
        break;
    case CorelPresentations: {
        static constexpr Ole2Name kPerfect = Utf16("Perfect", 14);
        found = at(0, kRootEntry) && (at(1, kPerfect) || at(2, kPerfect) || at(3, kPerfect) ||
                                      at(1, Utf16("Main", 8)) || at(1, Utf16("SlideS", 12)));
        break;
    }
    case FlashFla:
        found = (at(0, kRootEntry) || dir.Is(d, "\0\x52", 2)) && at(1, Utf16("Contents", 16));
        break;
    }
    if (!found)
        return false;
    entry->llSize = length;
    return true;
}

bool RawFileSys::CheckPageMaker(tagNTDIR* entry, quint64 sector)
{
    return CheckOle2Application(entry, sector, PageMaker);
}

bool RawFileSys::CheckCorelPresentations(tagNTDIR* entry, quint64 sector)
{
    return CheckOle2Application(entry, sector, CorelPresentations);
}

bool RawFileSys::CheckFlashFla(tagNTDIR* entry, quint64 sector)
{
    return CheckOle2Application(entry, sector, FlashFla);
}
