#include "recovery/engine/fs/optical/CDFilesys.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/fs/optical/OpticalMmc.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kRaw = 2352;
constexpr quint32 kUser = 2048;
constexpr quint32 kForm2 = 2324;
constexpr quint64 kMaxListedSectors = quint64(1) << 26;   // more than any disc holds

bool KnownMode(quint8 mode)
{
    return mode == kModeAudio || mode == kModeOne || mode == kModeTwoForm1 || mode == kModeTwoForm2;
}

// What a sector of the mode delivers when its header says nothing else.
quint32 NominalPayload(quint8 mode)
{
    return mode == kModeAudio ? kRaw : mode == kModeTwoForm2 ? kForm2 : kUser;
}

void ClearHead(quint8* buffer)
{
    if (buffer)
        std::memset(buffer, 0, 4);
}

} // namespace

// Clears the read state and checks the call. A disc of no known class or a
// mode the reads do not know delivers nothing, and says so. Raw sectors are
// wanted from a CD in every mode but 1; a device that does not tell its block
// size is taken to hand out blocks of the size wanted, so that a sector lands
// at the same place whether it is read in a long run or a short one.
bool CDFilesys::PlanRead(quint32 count, quint8* buffer, quint8 mode, quint8 raw, ReadPlan* plan)
{
    m_dwSectorPayloadLength = 0;
    plan->kind = m_disc.bMediaClass == 1 ? raw : m_disc.bMediaClass;
    if (plan->kind == 0 || !KnownMode(mode) || count == 0 || !buffer) {
        ClearHead(buffer);
        return false;
    }
    plan->rawWanted = plan->kind == 1 && mode != kModeOne;
    OpticalDevice* device = Device();
    plan->block = device ? device->BlockSize() : 0;
    if (plan->block < kUser)
        plan->block = plan->rawWanted ? kRaw : kUser;
    return true;
}

// Reads `count` blocks into the scratch. A raw sector wanted from a drive that
// hands out cooked 2,048-byte blocks is asked for with READ CD; the block size
// then becomes 2,352.
bool CDFilesys::ReadBlocks(quint32 first, quint32 count, const ReadPlan& plan, std::vector<quint8>& scratch)
{
    OpticalDevice* device = Device();
    if (!device)
        return false;
    if (plan.rawWanted && plan.block != kRaw) {
        scratch.assign(quint64(count) * kRaw, 0);
        return ReadCdSectors(*device, first, count, scratch.data(), scratch.size());
    }
    const quint64 bytes = quint64(count) * plan.block;
    scratch.assign(bytes, 0);
    const qint64 got = device->ReadAt(quint64(first) * plan.block, scratch.data(), bytes);
    // A failed run is read again sector by sector: each sector that still fails counts once.
    if (got < 0 && count == 1)
        ReportReadFailure(qint64(first), [device, &plan](qint64 block) {
            std::vector<quint8> bytes(plan.block);
            return device->ReadAt(quint64(block) * plan.block, bytes.data(), plan.block);
        });
    else if (got > 0)
        ReportReadSuccess();
    return got == qint64(bytes);
}

// Copies one sector's user data to `out`; returns the bytes delivered. In
// modes 2 and 60 the sector's own header tells Mode 1 from Mode 2 and Form 1
// from Form 2; a sector without a header keeps the skip of the last one.
quint32 CDFilesys::Deliver(const quint8* sector, quint32 block, quint8 mode, quint8 kind, quint8* out, int* skip)
{
    if (kind != 1)
        mode = kModeOne;   // DVD and BD sectors are all user data
    switch (mode) {
    case kModeAudio:
        std::memcpy(out, sector, kRaw);
        return kRaw;
    case kModeOne:
        std::memcpy(out, sector + (block == kRaw ? 16 : 0), kUser);
        return kUser;
    default: {
        quint32 payload = NominalPayload(mode);
        if (sector[15] == 1) {
            payload = kUser;
            *skip = 16;
        } else if (sector[15] == 2) {
            payload = (sector[18] & 0x20) ? kForm2 : kUser;
            *skip = 24;
        }
        std::memcpy(out, sector + *skip, payload);
        return payload;
    }
    }
}

bool CDFilesys::ReadDiscSectors(quint32 first, quint32 count, quint8* buffer, quint8 mode, quint8 raw)
{
    if (count > kMaxSectorsPerRead)
        return ReadDiscSectorsSingly(first, count, buffer, mode, raw);
    ReadPlan plan;
    if (!PlanRead(count, buffer, mode, raw, &plan))
        return false;
    std::vector<quint8> scratch;
    if (!ReadBlocks(first, count, plan, scratch)) {
        ClearHead(buffer);
        return false;
    }
    const quint32 step = quint32(scratch.size() / count);
    int skip = 24;
    quint32 delivered = 0;
    for (quint32 i = 0; i < count; ++i)
        delivered += Deliver(scratch.data() + quint64(i) * step, step, mode, plan.kind, buffer + delivered, &skip);
    m_dwSectorPayloadLength = delivered;
    return true;
}

bool CDFilesys::ReadDiscSectorsSingly(quint32 first, quint32 count, quint8* buffer, quint8 mode, quint8 raw)
{
    ReadPlan plan;
    if (!PlanRead(count, buffer, mode, raw, &plan))
        return false;
    bool anyRead = false;
    int skip = 24;
    quint64 delivered = 0;
    std::vector<quint8> scratch;
    for (quint32 i = 0; i < count && first + quint64(i) <= 0xFFFFFFFFu; ++i) {
        const bool read = ReadBlocks(first + i, 1, plan, scratch);
        if (!read && !anyRead) {
            // The place stays as it was; the sectors after it keep their places.
            ClearHead(buffer);
            delivered += plan.kind == 1 ? NominalPayload(mode) : kUser;
            continue;
        }
        anyRead = anyRead || read;
        if (!read)
            scratch.assign(plan.rawWanted ? kRaw : plan.block, 0);
        delivered += Deliver(scratch.data(), quint32(scratch.size()), mode, plan.kind, buffer + delivered, &skip);
    }
    m_dwSectorPayloadLength = quint32(qMin<quint64>(delivered, 0xFFFFFFFFu));
    return anyRead;
}

std::vector<quint32> CDFilesys::GetExtentSectorList(quint32 first, quint64 size, bool fragmented,
                                                    quint8 attribute) const
{
    const quint64 sectorSize = (attribute & 0x40) ? kRaw : kUser;
    const quint64 blockBytes = sectorSize * bSectorsPerBlock;
    const quint64 sectors = size / sectorSize + (size % sectorSize ? 1 : 0);
    // A size read from the disc cannot ask for more sectors than the disc has.
    const quint64 bound = m_disc.qwUsedBlocks ? qMin(m_disc.qwUsedBlocks, kMaxListedSectors) : kMaxListedSectors;
    const quint64 capacity = qMin(sectors / bSectorsPerBlock + (sectors % bSectorsPerBlock ? 1 : 0), bound);
    std::vector<quint32> list;
    if (!fragmented) {
        for (quint64 left = size; left > 0 && list.size() < capacity; left -= qMin(left, blockBytes)) {
            const quint64 sector = quint64(first) + list.size();
            if (sector > 0xFFFFFFFFu)
                break;
            list.push_back(quint32(sector));
        }
        return list;
    }
    for (const FileExtentRecord& record : m_extents) {
        if (record.dwKey != first)
            continue;
        const size_t extents = qMin(record.lengths.size(), record.starts.size());
        for (size_t e = 0; e < extents && list.size() < capacity; ++e) {
            const quint64 blocks = record.lengths[e] / blockBytes + (record.lengths[e] % blockBytes ? 1 : 0);
            for (quint64 b = 0; b < blocks && list.size() < capacity; ++b) {
                const quint64 sector = quint64(record.starts[e]) + b;
                if (sector > 0xFFFFFFFFu)
                    break;
                list.push_back(quint32(sector));
            }
        }
    }
    return list;
}

bool CDFilesys::ReadUdfFileEntryData(quint32 first, quint32 count, quint8* buffer, bool embedded,
                                     quint8 attribute, quint8 mode)
{
    const bool cd = m_disc.bMediaClass == 1;
    // Audio tracks are read as they are, 2,352 bytes a sector, so that what
    // follows the AIFF header is the track's sound.
    const quint8 used = (attribute & 0x40) ? (cd ? quint8(kModeAudio) : quint8(kModeOne))
                                           : (cd ? mode : quint8(kModeOne));
    const bool ok = ReadDiscSectors(first, count, buffer, used, m_disc.bMediaClass);
    if (!ok || !embedded)
        return ok;
    const quint16 tag = ReadLE16(buffer);
    if ((tag != 261 && tag != 266) || buffer[27] != 5)
        return ok;
    const quint64 header = tag == 261 ? 176 : 216;
    const quint64 from = header + ReadLE32(buffer + header - 8);
    quint64 length = ReadLE32(buffer + header - 4);
    // The embedded data stays inside the entry's own sector.
    length = from >= kUser ? 0 : qMin(length, kUser - from);
    quint8 scratch[kUser] = {};
    std::memcpy(scratch, buffer + from, length);
    std::memcpy(buffer, scratch, kUser);
    return ok;
}

void CDFilesys::BuildAiffHeader(quint8* block, quint32 n)
{
    std::memset(block, 0, kAiffHeaderSize);
    std::memcpy(block, "FORM", 4);
    qToBigEndian<quint32>(n + 2344, block + 4);
    std::memcpy(block + 8, "AIFFCOMM", 8);
    qToBigEndian<quint32>(18, block + 16);
    qToBigEndian<quint16>(2, block + 20);
    qToBigEndian<quint32>(n / 4, block + 22);
    qToBigEndian<quint16>(16, block + 26);
    static const quint8 kRate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    std::memcpy(block + 28, kRate, sizeof kRate);
    std::memcpy(block + 38, "SSND", 4);
    qToBigEndian<quint32>(n + 2306, block + 42);
    qToBigEndian<quint32>(2298, block + 46);
}
