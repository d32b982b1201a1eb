#include "../../common/PartitionTestSupport.h"
#include "../DetailsToolFakes.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QString Details(const QStringList& lines, const DetailsVariant& variant, VolumeFlags* flags = nullptr)
{
    VolumeDetails details;
    ReadDetailsReport(lines, variant, &details);
    if (flags)
        *flags = details.flags;
    return details.text;
}

bool AnyFlag(const VolumeFlags& f)
{
    return f.bDiskImage || f.bDiskFailing || f.bDiskSupported || f.bApple_Boot_Drive;
}

} // namespace

TEST(VolumeDetails, ReportLinesGiveTheCardRows)
{
    const struct {
        const char* name;
        QStringList lines;
        QString text;
    } cases[] = {
        {"binary units become decimal ones", Report({"Total Size: 465.8 Gi (500107862016 Bytes) (exactly 976773168 512-Byte-Units)"}),
         "\n Capacity : 465.8 GB"},
        {"a decimal size stays", Report({"Total Size: 500.1 GB (500107862016 Bytes)"}), "\n Capacity : 500.1 GB"},
        {"mebibytes", Report({"Total Size: 200.0 Mi (209715200 Bytes)"}), "\n Capacity : 200.0 MB"},
        {"not mounted", Report({"Mounted: NO"}), "\n Status : Not Mounted"},
        {"mounted", Report({"Mounted: Yes"}), "\n Status : Mounted"},
        {"only Yes itself is mounted", Report({"Mounted: yes"}), "\n Status : Not Mounted"},
        {"the first status line decides", Report({"Mounted: No", "Mount Point: /Volumes/Backup"}),
         "\n Status : Not Mounted"},
        {"a mount point is mounted", Report({"Mount Point: /Volumes/Backup", "Mounted: No"}), "\n Status : Mounted"},
        {"an empty mount point is not", {QStringLiteral("   Mount Point:"), QStringLiteral("   Mounted: Yes")},
         "\n Status : Not Mounted"},
        {"blanks inside a name become one", Report({"Volume Name: My    Backup  "}), "\n Volume Name : My Backup"},
        {"a name of blanks is not available", {QStringLiteral("   Volume Name:                  ")},
         "\n Volume Name : Not Available"},
        {"rows in the report's order", Report({"Volume Name: Macintosh HD", "Mounted: Yes", "Protocol: SATA",
                                               "Total Size: 500.1 GB (500107862016 Bytes)"}),
         "\n Volume Name : Macintosh HD\n Status : Mounted\n Protocol : SATA\n Capacity : 500.1 GB"},
        {"partition type and health show no row",
         Report({"Partition Type: Apple_HFS", "SMART Status: Verified", "Device Node: /dev/disk1s2"}), ""},
        {"the report's file system is not the repair page's row", Report({"File System: Journaled HFS+"}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Details(c.lines, kDriveDetails), c.text) << c.name;
}

TEST(VolumeDetails, ReportLinesRaiseTheirFlags)
{
    const struct {
        const char* name;
        QString line;
        const DetailsVariant* variant;
        VolumeFlags flags;
        QString text;
    } cases[] = {
        {"disk image", "Protocol: Disk Image", &kDriveDetails, {true, false, false, false}, "\n Protocol : Disk Image"},
        {"disk image in any case", "Protocol: disk image", &kDriveDetails, {true, false, false, false},
         "\n Protocol : disk image"},
        {"a result's refresh still sees a disk image", "Protocol: Disk Image", &kShowVolumeDeatils,
         {true, false, false, false}, "\n Protocol : Disk Image"},
        {"failing disk", "SMART Status: Failing", &kDriveDetails, {false, true, false, false}, ""},
        {"a verified disk", "SMART Status: Verified", &kDriveDetails, {}, ""},
        {"CoreStorage", "Partition Type: Apple_CoreStorage", &kDriveDetails, {false, false, true, false}, ""},
        {"boot-support partition", "Partition Type: apple_boot", &kDriveDetailsOnButton, {false, false, false, true},
         ""},
        {"a result's refresh does not test the partition type", "Partition Type: Apple_CoreStorage",
         &kShowVolumeDeatils, {}, ""},
        {"nor the health", "SMART Status: Failing", &kShowVolumeDeatils, {}, ""},
        {"read-only device", "Read-Only Media: Yes", &kDriveDetails, {false, false, false, false, true}, ""},
        {"a writable device", "Read-Only Media: No", &kDriveDetails, {}, ""},
    };
    for (const auto& c : cases) {
        VolumeFlags flags;
        EXPECT_EQ(Details(Report({c.line}), *c.variant, &flags), c.text) << c.name;
        EXPECT_EQ(flags.bDiskImage, c.flags.bDiskImage) << c.name;
        EXPECT_EQ(flags.bDiskFailing, c.flags.bDiskFailing) << c.name;
        EXPECT_EQ(flags.bDiskSupported, c.flags.bDiskSupported) << c.name;
        EXPECT_EQ(flags.bApple_Boot_Drive, c.flags.bApple_Boot_Drive) << c.name;
        EXPECT_EQ(flags.bReadOnly, c.flags.bReadOnly) << c.name;
    }
}

// A checked volume is journaled or not by its header's attribute (as the
// report names it); the answer alone decides only where that is not known.
TEST(VolumeDetails, QuickCheckAnswersNameTheFileSystem)
{
    constexpr Journaling kUnknown = Journaling::Unknown, kYes = Journaling::Journaled, kNo = Journaling::NotJournaled;
    const struct {
        QStringList lines;
        Journaling journaling;
        QString text;
    } cases[] = {
        {{"** QUICKCHECK ONLY; FILESYSTEM CLEAN"}, kUnknown, "\n File System : HFS - Journaled"},
        {{"** QUICKCHECK ONLY; FILESYSTEM DIRTY"}, kUnknown, "\n File System : HFS - Non Journaled"},
        {{"** QUICKCHECK ONLY; FILESYSTEM CLEAN"}, kNo, "\n File System : HFS - Non Journaled"},
        {{"** QUICKCHECK ONLY; FILESYSTEM CLEAN"}, kYes, "\n File System : HFS - Journaled"},
        {{"** QUICKCHECK ONLY; FILESYSTEM DIRTY"}, kYes, "\n File System : HFS - Journaled"},
        {{"** QUICKCHECK ONLY; NO HFS SIGNATURE FOUND"}, kYes, "\n File System : HFS - No Signature"},
        {{"** QUICKCHECK ONLY; filesystem clean"}, kUnknown, "\n File System : HFS - Journaled"},
        {{"** QUICKCHECK ONLY; VOLUME  BUSY"}, kNo, "\n File System : VOLUMEBUSY"},
        {{"** /dev/rdisk1s2", "** Checking volume"}, kNo, "\n File System : HFS - Root\n File System : HFS - Root"},
        {{"fsck_hfs: cannot open /dev/disk9", ""}, kUnknown, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadQuickCheck(c.lines, "RebuildPage", c.journaling), c.text) << c.lines.join('|').toStdString();
}

namespace {

VolumeDetailsQuery Query(quint32 id, const char* bsd, bool startup)
{
    VolumeDetailsQuery query;
    query.id = id;
    query.bsdName = bsd;
    query.startupVolume = startup;
    query.infoDevice = startup ? QStringLiteral("/") : QString::fromLatin1(bsd);
    return query;
}

VolumeDetails ReadOnce(VolumeDetailsReader& reader, const VolumeDetailsQuery& query, const DetailsVariant& variant)
{
    QSignalSpy spy(&reader, &VolumeDetailsReader::DetailsRead);
    reader.Read(query, variant);
    if (!spy.wait(60000) || spy.isEmpty()) {
        ADD_FAILURE() << "no details arrived";
        return {};
    }
    return spy.takeFirst().at(0).value<VolumeDetails>();
}

} // namespace

TEST(VolumeDetails, SelectionOffersWhatTheVolumeAllows)
{
    FakeDetailsTools tools;
    const QStringList plain = Report({"Volume Name: Backup", "Mounted: Yes", "Mount Point: /Volumes/Backup",
                                      "Partition Type: Apple_HFS", "Protocol: SATA", "SMART Status: Verified",
                                      "Read-Only Media: No",
                                      "Total Size: 465.8 Gi (500107862016 Bytes) (exactly 976773168 512-Byte-Units)"});
    auto with = [&](const QString& label, const QString& value) {
        QStringList lines = plain;
        for (QString& line : lines)
            if (line.contains(label + QLatin1Char(':')))
                line = Report({label + QStringLiteral(": ") + value}).first();
        return lines;
    };
    tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
    const struct {
        const char* name;
        bool startup;
        bool ownBootMedia;
        QStringList report;
        RepairOffer offer;
    } cases[] = {
        {"plain volume", false, false, plain, RepairOffer::Repair},
        {"startup volume", true, false, plain, RepairOffer::BootableUsb},
        {"startup volume on own boot media", true, true, plain, RepairOffer::Repair},
        {"disk image on own boot media", false, true, with("Protocol", "Disk Image"), RepairOffer::Repair},
        {"disk image", false, false, with("Protocol", "Disk Image"), RepairOffer::NotRepairable},
        {"failing disk", false, false, with("SMART Status", "Failing"), RepairOffer::NotRepairable},
        {"CoreStorage", false, false, with("Partition Type", "Apple_CoreStorage"), RepairOffer::NotRepairable},
        {"boot-support partition", false, false, with("Partition Type", "Apple_Boot"), RepairOffer::NotRepairable},
        {"read-only device", false, false, with("Read-Only Media", "Yes"), RepairOffer::NotRepairable},
        {"read-only device on own boot media", false, true, with("Read-Only Media", "Yes"), RepairOffer::NotRepairable},
        {"plain volume right after a disk image", false, false, plain, RepairOffer::Repair},
    };
    VolumeDetailsReader reader;
    for (const auto& c : cases) {
        tools.Answer(c.startup ? QStringLiteral("info-_") : QStringLiteral("info-disk1s2"), c.report);
        const VolumeDetails details = ReadOnce(reader, Query(7, "disk1s2", c.startup), kDriveDetails);
        EXPECT_EQ(details.query.id, 7u) << c.name;
        EXPECT_EQ(details.query.bsdName, QByteArray("disk1s2")) << c.name;
        EXPECT_EQ(DecideRepairOffer(details, c.ownBootMedia), c.offer) << c.name;
        EXPECT_EQ(details.report, c.report.join('\n') + '\n') << c.name;
        // The quick check reads the volume itself, also behind the startup volume's "/".
        EXPECT_EQ(tools.Calls(QStringLiteral("diskutil")).last(),
                  c.startup ? QStringLiteral("info /") : QStringLiteral("info disk1s2")) << c.name;
        EXPECT_EQ(tools.Calls(QStringLiteral("fsck_hfs")).last(), QStringLiteral("-q /dev/disk1s2")) << c.name;
    }
}

TEST(VolumeDetails, EachVariantComposesItsText)
{
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("info-disk2s2"),
                 Report({"Volume Name: Backup", "Mounted: No", "Partition Type: Apple_Boot", "Protocol: USB",
                         "Total Size: 1.0 Gi (1073741824 Bytes)"}));
    tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM DIRTY")});
    const QString rows = "\n Volume Name : Backup\n Status : Not Mounted\n Protocol : USB\n Capacity : 1.0 GB"
                         "\n File System : HFS - Non Journaled";
    const struct {
        const DetailsVariant* variant;
        QString text;
        bool bootFlag;
    } cases[] = {
        {&kDriveDetails, rows, true},
        {&kDriveDetailsOnButton, "       Volume Details     \n" + rows, true},
        {&kShowVolumeDeatils, rows, false},
    };
    VolumeDetailsReader reader;
    for (const auto& c : cases) {
        const VolumeDetails details = ReadOnce(reader, Query(3, "disk2s2", false), *c.variant);
        EXPECT_EQ(details.text, c.text);
        EXPECT_EQ(details.flags.bApple_Boot_Drive, c.bootFlag);
        EXPECT_FALSE(details.volumeMounted);
        EXPECT_EQ(details.variant.heading, c.variant->heading);
    }
}

TEST(VolumeDetails, ToolsThatCannotRunGiveNoRowsAndNoFlags)
{
    FakeDetailsTools tools;   // no answer files: the disk tool prints nothing
    WriteScriptTool(tools.dir.path(), QStringLiteral("fsck_hfs"), "echo 'fsck_hfs: no such device' >&2; exit 8\n");
    VolumeDetailsReader reader;
    const VolumeDetails details = ReadOnce(reader, Query(4, "disk5s1", false), kDriveDetailsOnButton);
    EXPECT_EQ(details.text, QStringLiteral("       Volume Details     \n"));
    EXPECT_FALSE(AnyFlag(details.flags));
    EXPECT_EQ(DecideRepairOffer(details, false), RepairOffer::Repair);
}

namespace {

Drive* Volume(quint32 parent, const char* bsd)
{
    auto* drive = new Drive();
    drive->dwId = dwGlobalId++;
    drive->dwParentId = parent;
    SetTextField(drive->BsdName, sizeof drive->BsdName, sizeof drive->BsdName - 1, bsd);
    return drive;
}

} // namespace

TEST(VolumeDetails, TheSelectionIsFoundAgainOnlyAsTheSameVolume)
{
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
    AppendToDriveList(Volume(0, "disk1"));
    Drive* locked = Volume(1, "disk1s2");
    locked->repair.bEncrypted = 1;
    std::memcpy(locked->CoreStorageInfo, "5A1D3E7C-0000-4000-8000-00000000AB12", 36);
    AppendToDriveList(locked);
    lock.unlock();

    VolumeDetailsQuery query;
    EXPECT_FALSE(FindVolumeQuery(1, &query)) << "a whole disk is no volume";
    EXPECT_FALSE(FindVolumeQuery(9, &query));
    ASSERT_TRUE(FindVolumeQuery(2, &query));
    EXPECT_EQ(query.bsdName, QByteArray("disk1s2"));
    EXPECT_EQ(query.infoDevice, QStringLiteral("disk1s2"));
    EXPECT_TRUE(NeedsUnlock(query));
    EXPECT_EQ(query.logicalVolume, QStringLiteral("5A1D3E7C-0000-4000-8000-00000000AB12"));
    EXPECT_TRUE(IsStillListed(query));

    lock.relock();
    locked->bCoreStorageUnlocked = 1;
    lock.unlock();
    VolumeDetailsQuery unlocked;
    ASSERT_TRUE(FindVolumeQuery(2, &unlocked));
    EXPECT_FALSE(NeedsUnlock(unlocked));

    // A reload numbers from 1 again: id 2 is now another volume.
    lock.relock();
    FreeDriveList();
    AppendToDriveList(Volume(0, "disk1"));
    AppendToDriveList(Volume(1, "disk1s3"));
    lock.unlock();
    EXPECT_FALSE(IsStillListed(query));

    lock.relock();
    FreeDriveList();
}

// Real volumes behind the stand-in tools: an HFS+ volume made by xorriso in two
// GUID partitions of a loop-attached image, the second one marked as not cleanly
// unmounted. The Sleuth Kit's fsstat is the oracle for the name and the state.
// Attached read-only, a loop device is a disk image; neither of xorriso's
// volumes has a journal, cleanly unmounted or not.
TEST(VolumeDetails, ReadOnlyLoopVolumesAreDiskImages)
{
    TempDir dir;
    const QString volume = MakeXorrisoVolume(dir, QStringLiteral("hfs.vol"), 2048);
    ASSERT_FALSE(volume.isEmpty());
    const QByteArray clean = FileContents(volume);
    QByteArray dirty = clean;
    dirty[1024 + 6] = char(dirty[1024 + 6] & ~0x01);   // the header's unmounted-cleanly attribute
    const QString image = dir.file(QStringLiteral("gpt.img"));
    WriteBytes(image, QByteArray());
    QFile(image).resize(32 << 20);
    bool ok = false;
    const QString out = RunHost(QStringLiteral("sgdisk"), {QStringLiteral("-n1:2048:22527"), QStringLiteral("-t1:AF00"),
                                                           QStringLiteral("-n2:24576:45055"), QStringLiteral("-t2:AF00"),
                                                           image}, &ok);
    ASSERT_TRUE(ok) << "sgdisk failed (scripts/setup-deps.sh installs gdisk): " << out.toStdString();
    ASSERT_LE(clean.size(), 20480 * 512);
    PutBytes(image, 2048 * 512, clean);
    PutBytes(image, 24576 * 512, dirty);

    LoopDeviceLock hold;
    AttachedLoop loop(image, true, true);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    QString disk;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop.node())
            disk = m.bsdName;
    ASSERT_FALSE(disk.isEmpty());

    const struct {
        int slice;
        quint64 start;
    } cases[] = {{1, 2048}, {2, 24576}};
    QStringList states;
    VolumeDetailsReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slice);
        const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {QStringLiteral("-o"), QString::number(c.start), image});
        const QString name = QRegularExpression(QStringLiteral("Volume Name: (.*)")).match(fsstat).captured(1).trimmed();
        const bool unmountedProperly = fsstat.contains(QLatin1String("Volume Unmounted Properly"));
        states << QString::number(unmountedProperly);
        const QByteArray bsd = (disk + QStringLiteral("s") + QString::number(c.slice)).toLatin1();
        VolumeDetailsQuery query;
        query.id = 2;
        query.bsdName = bsd;
        query.infoDevice = QString::fromLatin1(bsd);
        const VolumeDetails details = ReadOnce(reader, query, kDriveDetails);
        EXPECT_TRUE(details.flags.bDiskImage);
        EXPECT_FALSE(details.flags.bDiskSupported || details.flags.bApple_Boot_Drive || details.flags.bDiskFailing);
        EXPECT_EQ(DecideRepairOffer(details, false), RepairOffer::NotRepairable);
        EXPECT_TRUE(details.text.contains(QStringLiteral("\n Volume Name : ") + name + QLatin1Char('\n')))
            << details.text.toStdString();
        EXPECT_TRUE(details.text.contains(QLatin1String("\n Status : Not Mounted\n"))) << details.text.toStdString();
        EXPECT_TRUE(details.text.contains(QLatin1String("\n Protocol : Disk Image\n"))) << details.text.toStdString();
        EXPECT_TRUE(details.flags.bReadOnly);
        EXPECT_TRUE(details.text.endsWith(QLatin1String("\n File System : HFS - Non Journaled")))
            << details.text.toStdString();
        EXPECT_TRUE(details.report.contains(QStringLiteral("(%1 Bytes)").arg(20480 * 512))) << details.report.toStdString();
    }
    EXPECT_EQ(states, (QStringList{QStringLiteral("1"), QStringLiteral("0")})) << "fsstat sees one clean, one not";
}
