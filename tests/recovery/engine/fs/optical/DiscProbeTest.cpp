#include "CannedOpticalDevice.h"
#include "RawSectors.h"
#include "TestSupport.h"
#include "../hfs/HfsTestVolume.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/DiscProbe.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const char* field) { return field; }

std::vector<quint8> ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::vector<quint8>(bytes.begin(), bytes.end());
}

bool WriteAll(const QString& path, const std::vector<quint8>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly)
           && f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

// Registers an image file as the disc of a drive, as a device load does.
const OpticalDeviceRecord* RegisterImage(OpticalDriveContext& context, const QString& path)
{
    QString error;
    std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(path, &error);
    EXPECT_TRUE(device) << path.toStdString() << ": " << error.toStdString();
    if (!device)
        return nullptr;
    return RegisterOpticalDrive(&context, *device, "disk9", path.toUtf8().constData());
}

} // namespace

TEST(DiscProbe, ImagesAsDiscsGetTheirFileSystemTextAndLabel)
{
    const struct {
        const char* image;
        const char* fileSystem;
        const char* label;
        int bootable;
    } cases[] = {
        {"plain.iso", "ISO 9660", "PLAINVOL", 0},
        {"joliet.iso", "ISO 9660+Joliet", "JOLIETVOL", 0},
        {"level4.iso", "ISO 9660:1999", "LEVEL4", 0},
        {"udf-bridge.iso", "ISO 9660/UDF", "UDFBRIDGE", 0},
        {"hfs-classic.iso", "HFS/ISO 9660", "HFSCLASSIC", 0},
        {"hfsplus.iso", "HFS/ISO 9660", "HFSPLUS", 0},
        {"eltorito.iso", "ISO 9660", "BOOTVOL", 1},
        {"udf-only.img", "UDF", "UDFONLY", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        OpticalDriveContext context;
        const OpticalDeviceRecord* drive = RegisterImage(context, FixturePath(QStringLiteral("optical/") + c.image));
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(Text(drive->DriveName), "DVD-ROM");
        EXPECT_EQ(drive->nBlank, 0);
        EXPECT_EQ(drive->disc.bContentKind, 2);
        ASSERT_EQ(drive->disc.sessions.size(), 1u);
        const DiscSessionRecord& s = drive->disc.sessions[0];
        EXPECT_EQ(Text(s.FileSystem), c.fileSystem);
        EXPECT_EQ(Text(s.Label), c.label);
        EXPECT_EQ(drive->nBootable, c.bootable);
        EXPECT_EQ(Text(drive->MediaType), "DVD");
        EXPECT_EQ(Text(drive->DiscType), "DVD Mode");
        ASSERT_EQ(s.tracks.size(), 1u);
        EXPECT_EQ(s.tracks[0].bReadable, 1);
        EXPECT_EQ(quint64(s.tracks[0].dwSize) * 2048, quint64(QFile(FixturePath(QStringLiteral("optical/") + c.image)).size()));
    }
}

TEST(DiscProbe, RecognitionDetailsOfTheImages)
{
    OpticalDriveContext context;
    const OpticalDeviceRecord* jolietDrive = RegisterImage(context, FixturePath(QStringLiteral("optical/joliet.iso")));
    ASSERT_NE(jolietDrive, nullptr);
    ASSERT_FALSE(jolietDrive->disc.sessions.empty());
    const DiscSessionRecord& joliet = jolietDrive->disc.sessions[0];
    EXPECT_EQ(joliet.dwPrimaryCount, 1u);
    EXPECT_EQ(joliet.dwPrimary[0], 16u);
    EXPECT_EQ(joliet.dwSupplementary[0], 17u);
    EXPECT_TRUE(joliet.bTerminatorFound);
    EXPECT_EQ(joliet.dwTerminator, 18u);
    EXPECT_NE(joliet.dwPrimaryRoot, joliet.dwSupplementaryRoot);

    const OpticalDeviceRecord* bridgeDrive = RegisterImage(context, FixturePath(QStringLiteral("optical/udf-bridge.iso")));
    ASSERT_NE(bridgeDrive, nullptr);
    ASSERT_FALSE(bridgeDrive->disc.sessions.empty());
    const DiscSessionRecord& bridge = bridgeDrive->disc.sessions[0];
    EXPECT_EQ(bridge.dwBea, 18u);
    EXPECT_EQ(bridge.dwNsr, 19u);
    EXPECT_EQ(bridge.bNsrVersion, 2);
    EXPECT_EQ(bridge.dwTea, 20u);

    // The map's own entry comes first; the HFS partition is found after it.
    const OpticalDeviceRecord* hfsDrive = RegisterImage(context, FixturePath(QStringLiteral("optical/hfsplus.iso")));
    ASSERT_NE(hfsDrive, nullptr);
    ASSERT_FALSE(hfsDrive->disc.sessions.empty());
    const DiscSessionRecord& hfs = hfsDrive->disc.sessions[0];
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(FixturePath(QStringLiteral("optical/hfsplus.iso")), 512, QStringLiteral("Apple_HFS"),
                              &start, &length));
    EXPECT_TRUE(hfs.bHfsFound);
    EXPECT_EQ(hfs.dwHfsStart, start);
    EXPECT_EQ(hfs.dwHfsBlocks, length);
    EXPECT_EQ(context.bDriveCount, 3);
    EXPECT_EQ(context.bDataDiscCount, 3);
}

// Raw images of 2,352-byte sectors made by wrapping an ISO's sectors: the
// probe finds the same volume through the CD's own sector layout.
TEST(DiscProbe, RawCdImagesInModeOneAndModeTwo)
{
    const std::vector<quint8> iso = ReadAll(FixturePath(QStringLiteral("optical/joliet.iso")));
    ASSERT_FALSE(iso.empty());
    TempDir dir;
    const struct {
        quint8 mode, submode;
        quint8 trackMode;
        const char* medium;
        const char* modeText;
    } cases[] = {{1, 0, 1, "CD-DA/CD-ROM", "Mode 1"}, {2, 0x08, 2, "CD-ROM XA", "Mode 2 Form1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const QString path = dir.path() + QStringLiteral("/raw%1.bin").arg(c.mode);
        ASSERT_TRUE(WriteAll(path, WrapImage(iso, c.mode, c.submode)));
        OpticalDriveContext context;
        const OpticalDeviceRecord* drive = RegisterImage(context, path);
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(Text(drive->DriveName), "CD-ROM");
        EXPECT_EQ(drive->disc.bMediaClass, 1);
        const DiscSessionRecord& s = drive->disc.sessions.at(0);
        EXPECT_EQ(s.bFirstTrackMode, c.trackMode);
        EXPECT_EQ(s.tracks.at(0).bSectorMode, c.trackMode);
        EXPECT_EQ(Text(s.FileSystem), "ISO 9660+Joliet");
        EXPECT_EQ(Text(s.Label), "JOLIETVOL");
        EXPECT_EQ(Text(drive->MediaType), c.medium);
        EXPECT_EQ(Text(drive->DiscType), c.modeText);
    }
}

TEST(DiscProbe, SectorModeFromTheRawHeader)
{
    const quint8 user[2352] = {};
    const struct {
        quint8 mediaClass, modeByte, submode, mode;
    } cases[] = {{1, 2, 0x20, 60}, {1, 2, 0x08, 2}, {1, 1, 0, 1}, {1, 0, 0, 0}, {1, 7, 0, 1}, {2, 2, 0x20, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.modeByte) * 1000 + c.submode);
        CannedOpticalDevice d;
        d.blockSize = c.mediaClass == 1 ? 2352 : 2048;
        d.media.resize(2352);
        WrapSector(user, 0, c.modeByte, c.submode, d.media.data());
        OpticalDeviceRecord drive;
        drive.disc.bMediaClass = c.mediaClass;
        DiscProbe probe(d, drive);
        quint8 mode = 99;
        ASSERT_TRUE(probe.ProbeDiscSector(0, &mode));
        EXPECT_EQ(mode, c.mode);
        EXPECT_FALSE(probe.ProbeDiscSector(5, &mode));   // past the end
    }
}

// Disc locations that lead back to a sector under probe are not followed again.
TEST(DiscProbe, SelfReferringUdfAnchorEnds)
{
    CannedOpticalDevice d;
    d.media.assign(300 * 2048, 0);
    quint8* anchor = d.media.data() + 256 * 2048;
    anchor[0] = 2;
    anchor[12] = 0;   // tag location 256
    anchor[13] = 1;
    anchor[20] = 0;   // main sequence at 256: itself
    anchor[21] = 1;
    OpticalDeviceRecord drive;
    drive.disc.bMediaClass = 2;
    DiscSessionRecord session;
    session.dwBase = 256;
    DiscProbe probe(d, drive);
    probe.SetSession(&session);
    EXPECT_TRUE(probe.ProbeDiscSector(256));
    EXPECT_EQ(session.dwAnchor, 256u);
    EXPECT_LE(d.reads.size(), 5u);
}
