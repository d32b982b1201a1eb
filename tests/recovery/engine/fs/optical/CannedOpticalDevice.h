#pragma once
#include "platform/OpticalDevice.h"

#include <QtEndian>

#include <cstring>
#include <map>
#include <vector>

// A drive that answers from tables: replies by command (READ TOC by format,
// READ TRACK INFORMATION by track), statuses that override them, and the
// disc's bytes at a block size of the test's choosing.
class CannedOpticalDevice : public OpticalDevice
{
public:
    static quint32 Key(quint8 opcode, quint32 sub = 0) { return quint32(opcode) << 16 | (sub & 0xFFFF); }

    static quint32 KeyOf(const quint8* cdb)
    {
        if (cdb[0] == 0x43)
            return Key(0x43, cdb[2] & 0x0F);
        if (cdb[0] == 0x52)
            return Key(0x52, qFromBigEndian<quint32>(cdb + 2));
        return Key(cdb[0]);
    }

    int Command(const quint8* cdb, int cdbLength, quint8* reply, quint32 length) override
    {
        sent.emplace_back(cdb, cdb + cdbLength);
        const quint32 key = KeyOf(cdb);
        if (statuses.count(key))
            return statuses[key];
        if (cdb[0] == 0xBE)
            return ReadCd(cdb, reply, length);
        const auto it = replies.find(key);
        if (it == replies.end())
            return kCheckCondition;
        std::memcpy(reply, it->second.data(), std::min<size_t>(it->second.size(), length));
        return kGood;
    }

    quint32 BlockSize() override { return blockSize; }

    qint64 ReadAt(quint64 offset, void* buffer, quint64 length) override
    {
        reads.push_back(offset);
        if (offset >= media.size())
            return 0;
        const quint64 n = std::min<quint64>(length, media.size() - offset);
        std::memcpy(buffer, media.data() + offset, n);
        return qint64(n);
    }

    std::map<quint32, std::vector<quint8>> replies;
    std::map<quint32, int> statuses;
    quint32 blockSize = 2048;
    std::vector<quint8> media;
    std::vector<quint8> rawMedia;   // 2,352-byte sectors for READ CD; empty: READ CD fails
    std::vector<quint64> reads;
    std::vector<std::vector<quint8>> sent;   // every command block, in order

private:
    int ReadCd(const quint8* cdb, quint8* reply, quint32 length)
    {
        const quint64 lba = qFromBigEndian<quint32>(cdb + 2);
        const quint64 count = (quint32(cdb[6]) << 16) | (quint32(cdb[7]) << 8) | cdb[8];
        if ((lba + count) * 2352 > rawMedia.size() || count * 2352 > length)
            return kCheckCondition;
        std::memcpy(reply, rawMedia.data() + lba * 2352, count * 2352);
        return kGood;
    }
};

// MMC replies as a drive would give them.
namespace mmc {

inline std::vector<quint8> DiscInformation(quint8 statusByte, quint8 sessions, quint8 lastTrack)
{
    std::vector<quint8> r(34, 0);
    qToBigEndian<quint16>(32, r.data());
    r[2] = statusByte;
    r[3] = 1;
    r[4] = sessions;
    r[5] = 1;
    r[6] = lastTrack;
    return r;
}

inline std::vector<quint8> TocSessions(quint8 lastSession, quint8 firstTrackOfLast)
{
    std::vector<quint8> r(12, 0);
    qToBigEndian<quint16>(10, r.data());
    r[2] = 1;
    r[3] = lastSession;
    r[6] = firstTrackOfLast;
    return r;
}

inline std::vector<quint8> Toc(quint8 lastTrack)
{
    std::vector<quint8> r(12, 0);
    qToBigEndian<quint16>(10, r.data());
    r[2] = 1;
    r[3] = lastTrack;
    return r;
}

struct Track {
    quint8 number, session;
    bool data;
    quint8 dataMode;
    quint32 start, size;
    bool nwaValid = false, lraValid = false;
    quint32 nwa = 0, lra = 0;
};

inline std::vector<quint8> TrackInformation(const Track& t)
{
    std::vector<quint8> r(36, 0);
    qToBigEndian<quint16>(34, r.data());
    r[2] = t.number;
    r[3] = t.session;
    r[5] = t.data ? 0x04 : 0x00;
    r[6] = t.dataMode;
    r[7] = quint8((t.nwaValid ? 1 : 0) | (t.lraValid ? 2 : 0));
    qToBigEndian<quint32>(t.start, r.data() + 8);
    qToBigEndian<quint32>(t.nwa, r.data() + 12);
    qToBigEndian<quint32>(t.size, r.data() + 24);
    qToBigEndian<quint32>(t.lra, r.data() + 28);
    return r;
}

inline std::vector<quint8> Configuration(quint16 profile)
{
    std::vector<quint8> r(8, 0);
    qToBigEndian<quint32>(4, r.data());
    qToBigEndian<quint16>(profile, r.data() + 6);
    return r;
}

inline std::vector<quint8> Inquiry(const char* vendor, const char* product)
{
    std::vector<quint8> r(36, ' ');
    r[0] = 5;
    std::memcpy(&r[8], vendor, std::min<size_t>(std::strlen(vendor), 8));
    std::memcpy(&r[16], product, std::min<size_t>(std::strlen(product), 16));
    std::memcpy(&r[32], "1.00", 4);
    return r;
}

} // namespace mmc
