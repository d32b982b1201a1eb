#include "recovery/engine/fs/optical/OpticalMmc.h"

#include "platform/OpticalDevice.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kRawSector = 2352;
constexpr quint32 kMaxReply = 0xFFFF + 2;

} // namespace

int SendSizedCommand(OpticalDevice& device, const quint8* cdb, int cdbLength, int lengthByte,
                     std::vector<quint8>* reply)
{
    quint8 command[12] = {};
    std::memcpy(command, cdb, size_t(qMin(cdbLength, 12)));
    reply->assign(4, 0);
    qToBigEndian<quint16>(4, command + lengthByte);
    const int first = device.Command(command, cdbLength, reply->data(), 4);
    if (first != OpticalDevice::kGood)
        return first;
    quint32 length = qFromBigEndian<quint16>(reply->data()) + 2u;
    length = qMin(length + (length & 1), kMaxReply - 1);
    reply->assign(length, 0);
    qToBigEndian<quint16>(quint16(length), command + lengthByte);
    return device.Command(command, cdbLength, reply->data(), length);
}

int ReadDiscInformation(OpticalDevice& device, std::vector<quint8>* reply)
{
    const quint8 cdb[10] = {0x51};
    return SendSizedCommand(device, cdb, 10, 7, reply);
}

int ReadToc(OpticalDevice& device, int format, bool msf, std::vector<quint8>* reply)
{
    const quint8 cdb[10] = {0x43, quint8(msf ? 0x02 : 0x00), quint8(format & 0x0F)};
    return SendSizedCommand(device, cdb, 10, 7, reply);
}

int ReadTrackInformation(OpticalDevice& device, quint32 track, std::vector<quint8>* reply)
{
    quint8 cdb[10] = {0x52, 0x01};
    qToBigEndian<quint32>(track, cdb + 2);
    return SendSizedCommand(device, cdb, 10, 7, reply);
}

int Inquiry(OpticalDevice& device, quint8 (&reply)[36])
{
    const quint8 cdb[6] = {0x12, 0, 0, 0, sizeof reply, 0};
    std::memset(reply, 0, sizeof reply);
    return device.Command(cdb, 6, reply, sizeof reply);
}

int CurrentProfile(OpticalDevice& device)
{
    quint8 cdb[10] = {0x46, 0x00};
    std::vector<quint8> reply(2048, 0);
    qToBigEndian<quint16>(quint16(reply.size()), cdb + 7);
    if (device.Command(cdb, 10, reply.data(), quint32(reply.size())) != OpticalDevice::kGood)
        return -1;
    return qFromBigEndian<quint16>(reply.data() + 6);
}

bool ReadCdSectors(OpticalDevice& device, quint32 lba, quint32 count, quint8* buffer, quint64 bufferBytes)
{
    if (count == 0 || count > 0xFFFF || quint64(count) * kRawSector > bufferBytes)
        return false;
    quint8 cdb[12] = {0xBE, 0x00};
    qToBigEndian<quint32>(lba, cdb + 2);
    cdb[6] = quint8(count >> 16);
    cdb[7] = quint8(count >> 8);
    cdb[8] = quint8(count);
    cdb[9] = 0xF8;   // sync, all headers, user data, EDC/ECC
    return device.Command(cdb, 12, buffer, count * kRawSector) == OpticalDevice::kGood;
}

const char* ProfileName(int profile)
{
    switch (profile & 0xFF) {
    case 0x08: return "CD-ROM";
    case 0x09: return "CD-R";
    case 0x0A: return "CD-RW";
    case 0x10: return "DVD-ROM";
    case 0x11: return "DVD-R";
    case 0x12: return "DVD-RAM";
    case 0x13:
    case 0x14: return "DVD-RW";
    case 0x15: return "DVD-R/DL Sequential";
    case 0x16: return "DVD-R/DL Layer Jump";
    case 0x1A: return "DVD+RW";
    case 0x1B: return "DVD+R";
    case 0x2B: return "DVD+R/DL";
    case 0x41: return "BD-R";
    case 0x43: return "BD-RE";
    default: return "InValid";
    }
}
