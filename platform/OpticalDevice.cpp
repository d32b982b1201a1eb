#include "platform/OpticalDevice.h"

#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr quint32 kRawSector = 2352;
constexpr quint32 kUserSector = 2048;
constexpr unsigned kScsiCdromMajor = 11;
constexpr quint8 kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

void PutBe16(quint8* p, quint32 v) { qToBigEndian<quint16>(quint16(v), p); }
void PutBe32(quint8* p, quint32 v) { qToBigEndian<quint32>(v, p); }

// Answers the commands the optical code sends as a finalised disc would that
// holds the file's sectors as one data session with one track.
class ImageDisc
{
public:
    ImageDisc(quint32 blockSize, quint64 bytes) : m_block(blockSize), m_sectors(quint32(std::min<quint64>(bytes / blockSize, 0xFFFFFFFFu))) {}

    // The reply in full; empty for a command a disc would refuse.
    std::vector<quint8> Reply(const quint8* cdb, int cdbLength) const
    {
        if (cdbLength < 10)
            return cdbLength >= 6 && cdb[0] == 0x12 ? Inquiry() : std::vector<quint8>();
        switch (cdb[0]) {
        case 0x46: return Configuration();
        case 0x51: return DiscInformation();
        case 0x43: return Toc(cdb[2] & 0x0F);
        case 0x52: return TrackInformation(qFromBigEndian<quint32>(cdb + 2));
        default: return {};
        }
    }

private:
    static std::vector<quint8> Inquiry()
    {
        std::vector<quint8> r(36, 0);
        r[0] = 0x05;
        r[4] = 31;
        std::memcpy(&r[8], "IMAGE   ", 8);
        std::memcpy(&r[16], "Disc Image File ", 16);
        std::memcpy(&r[32], "1.0 ", 4);
        return r;
    }

    std::vector<quint8> Configuration() const
    {
        std::vector<quint8> r(8, 0);
        PutBe32(&r[0], 4);
        PutBe16(&r[6], m_block == kRawSector ? 0x08 : 0x10);   // CD-ROM or DVD-ROM
        return r;
    }

    static std::vector<quint8> DiscInformation()
    {
        std::vector<quint8> r(34, 0);
        PutBe16(&r[0], 32);
        r[2] = 0x0E;   // last session complete, disc finalised
        r[3] = 1;      // first track
        r[4] = 1;      // sessions
        r[5] = 1;      // first track of the last session
        r[6] = 1;      // last track of the last session
        return r;
    }

    std::vector<quint8> Toc(int format) const
    {
        if (format == 1) {
            std::vector<quint8> r(12, 0);
            PutBe16(&r[0], 10);
            r[2] = r[3] = 1;
            r[5] = 0x14;
            r[6] = 1;
            return r;
        }
        std::vector<quint8> r(20, 0);
        PutBe16(&r[0], 18);
        r[2] = r[3] = 1;
        r[5] = 0x14;
        r[6] = 1;
        r[13] = 0x14;
        r[14] = 0xAA;   // lead-out
        PutBe32(&r[16], m_sectors);
        return r;
    }

    std::vector<quint8> TrackInformation(quint32 track) const
    {
        if (track != 1)
            return {};
        std::vector<quint8> r(36, 0);
        PutBe16(&r[0], 34);
        r[2] = 1;
        r[3] = 1;
        r[5] = 0x04;   // data track
        r[6] = 0x01;   // data mode 1
        PutBe32(&r[24], m_sectors);
        return r;
    }

    quint32 m_block;
    quint32 m_sectors;
};

bool PreadAll(int fd, quint64 offset, void* buffer, quint64 length, qint64* done)
{
    auto* out = static_cast<char*>(buffer);
    quint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, out + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += quint64(n);
    }
    *done = qint64(got);
    return got == length;
}

// A descriptor of a drive node or of an image file.
class DescriptorDevice final : public OpticalDevice
{
public:
    DescriptorDevice(int fd, bool owned) : m_fd(fd), m_owned(owned)
    {
        quint64 bytes = 0;
        if (HoldsImage(&bytes)) {
            const quint32 block = IsRawImage(bytes) ? kRawSector : kUserSector;
            m_image = std::make_unique<ImageDisc>(block, bytes);
            m_imageBlock = block;
        }
    }
    ~DescriptorDevice() override
    {
        if (m_owned)
            ::close(m_fd);
    }

    int Command(const quint8* cdb, int cdbLength, quint8* reply, quint32 length) override
    {
        if (m_image)
            return ImageCommand(cdb, cdbLength, reply, length);
        return SendCommand(cdb, cdbLength, reply, length);
    }

    quint32 BlockSize() override
    {
        if (m_image)
            return m_imageBlock;
        int size = 0;
        if (::ioctl(m_fd, BLKSSZGET, &size) != 0 || size <= 0)
            return 0;
        return quint32(size);
    }

    qint64 ReadAt(quint64 offset, void* buffer, quint64 length) override
    {
        qint64 done = 0;
        errno = 0;
        if (!PreadAll(m_fd, offset, buffer, length, &done) && done == 0 && errno != 0)
            return -1;   // an error, not the end of the disc
        return done;
    }

private:
    // An image file, or a disk that is no optical drive (a disc image on a
    // loop device): both hold a disc's sectors and answer no drive commands.
    bool HoldsImage(quint64* bytes) const
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return false;
        if (S_ISREG(st.st_mode)) {
            *bytes = quint64(st.st_size);
            return true;
        }
        unsigned long long size = 0;
        if (!S_ISBLK(st.st_mode) || major(st.st_rdev) == kScsiCdromMajor || ::ioctl(m_fd, BLKGETSIZE64, &size) != 0)
            return false;
        *bytes = size;
        return true;
    }

    bool IsRawImage(quint64 bytes)
    {
        if (bytes == 0 || bytes % kRawSector != 0)
            return false;
        quint8 head[sizeof kSync] = {};
        qint64 done = 0;
        return PreadAll(m_fd, 0, head, sizeof head, &done) && std::memcmp(head, kSync, sizeof kSync) == 0;
    }

    int ImageCommand(const quint8* cdb, int cdbLength, quint8* reply, quint32 length)
    {
        if (cdbLength >= 12 && cdb[0] == 0xBE)
            return ImageReadCd(cdb, reply, length);
        const std::vector<quint8> r = m_image->Reply(cdb, cdbLength);
        if (r.empty())
            return kCheckCondition;
        std::memcpy(reply, r.data(), std::min<size_t>(r.size(), length));
        return kGood;
    }

    // READ CD of whole raw sectors. A raw image holds them; a 2,048-byte image
    // gets each sector wrapped as Mode 1 (sync, header, user data, no EDC).
    int ImageReadCd(const quint8* cdb, quint8* reply, quint32 length)
    {
        const quint32 lba = qFromBigEndian<quint32>(cdb + 2);
        const quint32 count = (quint32(cdb[6]) << 16) | (quint32(cdb[7]) << 8) | cdb[8];
        if (quint64(count) * kRawSector > length)
            return kCheckCondition;
        qint64 done = 0;
        if (m_imageBlock == kRawSector)
            return PreadAll(m_fd, quint64(lba) * kRawSector, reply, quint64(count) * kRawSector, &done)
                       ? kGood : kCheckCondition;
        for (quint32 i = 0; i < count; ++i) {
            quint8* sector = reply + quint64(i) * kRawSector;
            std::memset(sector, 0, kRawSector);
            std::memcpy(sector, kSync, sizeof kSync);
            const quint32 address = lba + i + 150;   // MSF of the sector, in BCD
            const auto bcd = [](quint32 v) { return quint8(((v / 10) << 4) | (v % 10)); };
            sector[12] = bcd(address / 4500);
            sector[13] = bcd(address / 75 % 60);
            sector[14] = bcd(address % 75);
            sector[15] = 1;
            if (!PreadAll(m_fd, quint64(lba + i) * kUserSector, sector + 16, kUserSector, &done))
                return kCheckCondition;
        }
        return kGood;
    }

    int SendCommand(const quint8* cdb, int cdbLength, quint8* reply, quint32 length)
    {
        quint8 command[16] = {};
        std::memcpy(command, cdb, size_t(std::clamp(cdbLength, 0, 16)));
        quint8 sense[18] = {};
        sg_io_hdr_t io {};
        io.interface_id = 'S';
        io.cmdp = command;
        io.cmd_len = quint8(std::clamp(cdbLength, 6, 16));
        io.dxfer_direction = length ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
        io.dxferp = reply;
        io.dxfer_len = length;
        io.sbp = sense;
        io.mx_sb_len = sizeof sense;
        io.timeout = 30000;
        if (::ioctl(m_fd, SG_IO, &io) != 0)
            return kNotSent;
        if (io.status != 0)
            return io.status & 0x3E;
        if (io.host_status != 0 || (io.driver_status & 0x0F) != 0)
            return kNotSent;
        return kGood;
    }

    int m_fd;
    bool m_owned;
    std::unique_ptr<ImageDisc> m_image;
    quint32 m_imageBlock = 0;
};

} // namespace

std::unique_ptr<OpticalDevice> OpenOpticalDevice(const QString& path, QString* error)
{
    const int fd = OpenRawDevice(path);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<DescriptorDevice>(fd, true);
}

std::unique_ptr<OpticalDevice> OpticalDeviceOnDescriptor(int fd)
{
    if (fd < 0)
        return nullptr;
    return std::make_unique<DescriptorDevice>(fd, false);
}

QList<OpticalDriveNode> ListOpticalDrives()
{
    QList<OpticalDriveNode> drives;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.kind == kMediumCD || m.kind == kMediumDVD)
            drives.append({m.bsdName, m.node});
    return drives;
}
