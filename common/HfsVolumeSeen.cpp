#include "common/HfsVolumeSeen.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// "JNLx" and the endian mark 0x12345678, as the journal header stores them little-endian.
constexpr quint8 kJournalMagic[8] = {0x78, 0x4C, 0x4E, 0x4A, 0x78, 0x56, 0x34, 0x12};
constexpr quint32 kJournalSizeOffset = 24;
constexpr quint32 kJournalHeaderSectors = 8;
constexpr quint32 kHeaderOffset = HfsVolumeHeaderSeen::kHeaderOffset;
constexpr quint16 kPlusSignature = 0x482B;   // "H+"
constexpr quint16 kPlusVersion = 4;
constexpr quint16 kExtendedSignature = 0x4858;   // "HX"
constexpr quint16 kExtendedVersion = 5;
constexpr quint32 kBlockSizeOffset = 40;
constexpr quint32 kTotalBlocksOffset = 44;
constexpr quint32 kCatalogExtentsOffset = 288;
constexpr quint32 kHeaderBytes = HfsVolumeHeaderSeen::kHeaderBytes;
constexpr quint32 kLargestBlockSectors = 256;
// A disk full of header copies (backups, images) keeps no more than these.
constexpr size_t kMaxHeadersKept = 64;
// The journal info block: flags (in this file system, maybe to be
// initialised), 32 bytes of device signature, offset and size of the
// journal, 128 reserved bytes; all but the flags, offset and size zero.
constexpr quint32 kInfoInFileSystem = 1;
constexpr quint32 kInfoNeedsInit = 4;
constexpr quint32 kInfoOffsetAt = 36;
constexpr quint32 kInfoSizeAt = 44;
constexpr quint32 kInfoEnd = 180;

} // namespace

void HfsJournalRegion::Note(quint64 v, const quint8* sector, quint32 sectorSize, quint64 volumeSectors)
{
    if (sectorSize < kJournalSizeOffset + 8 || std::memcmp(sector, kJournalMagic, sizeof kJournalMagic) != 0)
        return;
    const quint64 sectors = qFromLittleEndian<quint64>(sector + kJournalSizeOffset) / sectorSize;
    // A header too small to hold a journal gives no range.
    if (sectors <= kJournalHeaderSectors || v >= volumeSectors)
        return;
    // A size read from disk may reach past the volume: the range stops at its end.
    const Range added{v, std::min(volumeSectors - 1, v + (sectors - kJournalHeaderSectors))};
    auto at = std::lower_bound(ranges.begin(), ranges.end(), added.start,
                               [](const Range& r, quint64 start) { return r.start < start; });
    at = ranges.insert(at, added);
    // Overlapping ranges become one, so that each sector is probed once.
    if (at != ranges.begin() && std::prev(at)->end >= at->start) {
        std::prev(at)->end = std::max(std::prev(at)->end, at->end);
        at = std::prev(ranges.erase(at));
    }
    while (std::next(at) != ranges.end() && std::next(at)->start <= at->end) {
        at->end = std::max(at->end, std::next(at)->end);
        ranges.erase(std::next(at));
    }
}

bool HfsJournalRegion::Contains(quint64 v) const
{
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), v,
                                        [](quint64 s, const Range& r) { return s < r.start; });
    return after != ranges.begin() && v <= std::prev(after)->end;
}

bool HfsVolumeHeaderSeen::Read(quint64 d, const quint8* sector, quint32 sectorSize, HfsVolumeHeaderSeen* asPrimary,
                               HfsVolumeHeaderSeen* asAlternate)
{
    *asPrimary = *asAlternate = HfsVolumeHeaderSeen();
    if (sectorSize < kHeaderBytes)
        return false;
    // The volume's length is whole sectors, so each copy has its own place in a sector.
    const quint32 primaryAt = kHeaderOffset % sectorSize;
    const quint32 alternateAt = (sectorSize - primaryAt) % sectorSize;
    const quint32 places[2] = {primaryAt, alternateAt};
    bool any = false;
    for (int i = 0; i < (primaryAt == alternateAt ? 1 : 2); ++i) {
        const quint32 at = places[i];
        const quint8* h = sector + at;
        if (at + kHeaderBytes > sectorSize)
            continue;
        const quint16 signature = qFromBigEndian<quint16>(h);
        const quint16 version = qFromBigEndian<quint16>(h + 2);
        if (!(signature == kPlusSignature && version == kPlusVersion)
            && !(signature == kExtendedSignature && version == kExtendedVersion))
            continue;
        HfsVolumeHeaderSeen seen;
        seen.blockSize = qFromBigEndian<quint32>(h + kBlockSizeOffset);
        const quint64 blocks = qFromBigEndian<quint32>(h + kTotalBlocksOffset);
        const quint32 blockSectors = seen.blockSize / sectorSize;
        if (blocks == 0 || seen.blockSize % sectorSize || blockSectors == 0 || blockSectors > kLargestBlockSectors
            || (blockSectors & (blockSectors - 1)))
            continue;
        seen.sectors = blocks * blockSectors;
        for (int k = 0; k < 8; ++k) {
            seen.catalogExtents[k][0] = qFromBigEndian<quint32>(h + kCatalogExtentsOffset + 8 * k);
            seen.catalogExtents[k][1] = qFromBigEndian<quint32>(h + kCatalogExtentsOffset + 8 * k + 4);
        }
        const quint64 byte = d * sectorSize + at;
        if (at == primaryAt && byte >= kHeaderOffset) {
            *asPrimary = seen;
            asPrimary->start = (byte - kHeaderOffset) / sectorSize;
        }
        const quint64 end = byte + kHeaderOffset;
        if (at == alternateAt && end >= seen.sectors * sectorSize) {
            *asAlternate = seen;
            asAlternate->start = (end - seen.sectors * sectorSize) / sectorSize;
        }
        any = true;
    }
    return any;
}

bool HfsVolumeHeaderSeen::HoldsCatalogSector(quint64 s, quint32 sectorSize) const
{
    const quint64 blockSectors = blockSize / sectorSize;
    for (const auto& extent : catalogExtents) {
        if (extent[1] == 0)
            break;
        const quint64 first = start + quint64(extent[0]) * blockSectors;
        if (s >= first && s < first + quint64(extent[1]) * blockSectors)
            return true;
    }
    return false;
}

void HfsVolumeHeadersSeen::NoteHeld(quint64 d, const quint8* sector, quint32 sectorSize)
{
    HfsVolumeHeaderSeen primary, alternate;
    if (headers.size() + 2 > kMaxHeadersKept || !HfsVolumeHeaderSeen::Read(d, sector, sectorSize, &primary, &alternate))
        return;
    for (const HfsVolumeHeaderSeen& h : {primary, alternate})
        if (h.sectors)
            headers.push_back(h);
}

const HfsVolumeHeaderSeen* HfsVolumeHeadersSeen::HoldingCatalogSector(quint64 s, quint32 sectorSize, quint64 first,
                                                                      quint64 end) const
{
    for (const HfsVolumeHeaderSeen& h : headers)
        if (h.start >= first && h.start < end && h.HoldsCatalogSector(s, sectorSize))
            return &h;
    return nullptr;
}

void HfsJournalAnchorsSeen::Note(quint64 d, const quint8* sector, quint32 sectorSize)
{
    if (sectorSize < kInfoEnd || headers.size() + infoBlocks.size() >= kMaxHeadersKept)
        return;
    if (std::memcmp(sector, kJournalMagic, sizeof kJournalMagic) == 0) {
        headers.push_back(d);
        return;
    }
    if ((qFromBigEndian<quint32>(sector) & ~kInfoNeedsInit) != kInfoInFileSystem)
        return;
    const auto zero = [sector](quint32 from, quint32 to) {
        return std::all_of(sector + from, sector + to, [](quint8 b) { return b == 0; });
    };
    const quint64 offset = qFromBigEndian<quint64>(sector + kInfoOffsetAt);
    const quint64 size = qFromBigEndian<quint64>(sector + kInfoSizeAt);
    if (offset == 0 || offset % sectorSize || size / sectorSize <= kJournalHeaderSectors || !zero(4, kInfoOffsetAt)
        || !zero(kInfoSizeAt + 8, kInfoEnd))
        return;
    infoBlocks.emplace_back(d, offset);
}

bool HfsJournalAnchorsSeen::VolumeStart(quint32 sectorSize, quint32 blockSectors, quint64 first, quint64 end,
                                        quint64* start) const
{
    if (sectorSize == 0 || blockSectors == 0)
        return false;
    for (const auto& [info, offset] : infoBlocks) {
        const quint64 before = offset / sectorSize;
        for (const quint64 header : headers) {
            if (header < before)
                continue;
            const quint64 s = header - before;
            if (s >= first && s < end && info >= s && (info - s) % blockSectors == 0 && before % blockSectors == 0) {
                *start = s;
                return true;
            }
        }
    }
    return false;
}
