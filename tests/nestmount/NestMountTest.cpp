#include "FakeNestPlatform.h"
#include "nestmount/NestMount.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Records { Absent, None, One, Two, Three, Gap };
enum class List { None, Matching, SecondKeyDiffers, UnsafeName, NotDictionary };
enum class Product { None, Url, Config, IAProductInfo };

const QString kOuterUuid = "6A7B1C2D-0000-3E4F-8A9B-0C1D2E3F4A5B";
const QString kInnerUuid = "7B8C2D3E-1111-4F50-9BAC-1D2E3F405B6C";
const QString kOuter = "/Volumes/Outer Disk";
const QString kInner = "/Volumes/Install Image";
const QString kImage = "/Volumes/Image Volume";
const QString kDvd = "/Volumes/Mac OS X Install DVD";
const QString kLink = "/System/Installation/PackagesLink";
const QString kUsage =
    "usage: nestmount [ outer_mount_point inner_mount_point ]\n"
    "       nestmount -I   also in guest or locked mode, and makes the outermost level read-write\n";
const QString kOrdinary = "Promoting outer imgsrc to readwrite for an ordinary boot";
const QString kSpecial = "Promoting outer imgsrc to readwrite for special boot";
const QString kNotMounted = "Lowest level disk is not mounted.";

QByteArray Plist(const QList<QByteArray>& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + elements.join("")
           + "</array></plist>\n";
}

QByteArray Element(const QString& key, const QString& name)
{
    return "<dict><key>" + key.toUtf8() + "</key><string>" + name.toUtf8() + "</string></dict>";
}

void SetRecords(FakeNestPlatform& p, Records records)
{
    switch (records) {
    case Records::Absent: p.records.reset(); break;
    case Records::None: p.records = QList<ImageSourceRecord>{}; break;
    case Records::One: p.records = QList<ImageSourceRecord>{{0, "sdb2"}}; break;
    case Records::Two: p.records = QList<ImageSourceRecord>{{1, "loop7"}, {0, "sdb2"}}; break;
    case Records::Three: p.records = QList<ImageSourceRecord>{{0, "sdb2"}, {1, "loop7"}, {2, "loop9"}}; break;
    case Records::Gap: p.records = QList<ImageSourceRecord>{{0, "sdb2"}, {2, "loop7"}}; break;
    }
    p.uuids = {{"sdb2", kOuterUuid}, {"loop7", kInnerUuid}};
}

void SetList(FakeNestPlatform& p, List list, Records records)
{
    const QByteArray outer = Element(kOuterUuid, "Outer Disk");
    const QByteArray inner = Element(kInnerUuid, "Install Image");
    switch (list) {
    case List::None: break;
    case List::Matching:
        p.options["rc_imgsrc_info"] = Plist(records == Records::One ? QList<QByteArray>{outer}
                                                                     : QList<QByteArray>{outer, inner});
        break;
    case List::SecondKeyDiffers:
        p.options["rc_imgsrc_info"] = Plist({outer, Element(kOuterUuid, "Install Image")});
        break;
    case List::UnsafeName: p.options["rc_imgsrc_info"] = Plist({Element(kOuterUuid, "../../etc"), inner}); break;
    case List::NotDictionary: p.options["rc_imgsrc_info"] = Plist({outer, "<string>Install Image</string>"}); break;
    }
}

void SetProduct(FakeNestPlatform& p, Product product)
{
    switch (product) {
    case Product::None: break;
    case Product::Url: p.options["install-product-url"] = "x-disk-image://product"; break;
    case Product::Config: p.options["install-config"] = "1"; break;
    case Product::IAProductInfo:
        p.volumePaths["sdb2"] = "/media/outer";
        p.paths << "/media/outer/.IAProductInfo";
        break;
    }
}

QString Failure(int code, const char* reason)
{
    return QString("failed to mount enclosing file systems, error code: %1 reason: %2\n").arg(code).arg(reason);
}

QString Mounted(const QString& first, const QString& second = QString())
{
    QString text = "mounted enclosing fs at: " + first + "\n";
    if (!second.isEmpty())
        text += "mounted outer dmg fs at: " + second + "\n";
    return text;
}

QString MountLine(const QString& point, const QString& device) { return "mount " + point + " /dev/" + device; }
QString LinkLine(const QString& target) { return "ln -s " + target + " " + kLink; }

struct Row {
    const char* name;
    QStringList args;
    const char* mode;
    Records records;
    List list;
    Product product;
    std::function<void(FakeNestPlatform&)> setup;
    int result;
    QString out;
    QString err;
    QStringList log;
    QStringList mounts;
    QStringList remounts;
    QString link;
    QStringList folders;
};

// The two levels mounted at the given points, as every two-level row that gets that far logs them.
QStringList TwoMounts(const QString& first, const QString& second)
{
    return {"0 /dev/sdb2 " + first, "1 /dev/loop7 " + second};
}

QStringList TwoLevelLog(const QString& first, const QString& second)
{
    return {MountLine(first, "sdb2"), MountLine(second, "loop7")};
}

} // namespace

TEST(NestMount, RunsAsTheInputsAsk)
{
    const auto none = [](FakeNestPlatform&) {};
    const QString outerData = kOuter + "/OS X Install Data";
    const QStringList outerOnly{"0 /dev/sdb2 " + kOuter};
    const Row rows[] = {
        {"records unreadable", {}, nullptr, Records::Absent, List::None, Product::None, none,
         -1, "", Failure(-1, "* Failed to mount imgsrc device, no device info"), {}, {}, {}, "", {}},
        {"no records", {}, nullptr, Records::None, List::Matching, Product::None, none,
         0, "no enclosing filesystems to mount\n", "", {}, {}, {}, "", {}},
        {"one level, product url", {}, nullptr, Records::One, List::Matching, Product::Url, none,
         1, Mounted(kOuter), "", {MountLine(kOuter, "sdb2"), LinkLine(outerData)}, outerOnly, {}, outerData, {kOuter}},
        {"one level, install config", {}, nullptr, Records::One, List::Matching, Product::Config, none,
         1, Mounted(kOuter), "", {MountLine(kOuter, "sdb2"), LinkLine(kOuter + "/Packages")}, outerOnly, {},
         kOuter + "/Packages", {kOuter}},
        {"one level, product info file", {}, nullptr, Records::One, List::Matching, Product::IAProductInfo, none,
         1, Mounted(kOuter), "", {MountLine(kOuter, "sdb2"), LinkLine(outerData)}, outerOnly, {}, outerData, {kOuter}},
        {"one level, no product", {}, nullptr, Records::One, List::Matching, Product::None, none,
         1, Mounted(kOuter), "", {MountLine(kOuter, "sdb2"), kNotMounted, LinkLine(kOuter + "/Packages")}, outerOnly,
         {}, kOuter + "/Packages", {kOuter}},
        {"two levels, ordinary boot promoted", {}, nullptr, Records::Two, List::Matching, Product::None, none,
         2, Mounted(kOuter, kInner), "",
         TwoLevelLog(kOuter, kInner) + QStringList{kNotMounted, LinkLine(kInner + "/Packages"), kOrdinary},
         TwoMounts(kOuter, kInner), {"/dev/sdb2 " + kOuter}, kInner + "/Packages", {kInner, kOuter}},
        {"two levels, product url: no promotion", {}, nullptr, Records::Two, List::Matching, Product::Url, none,
         2, Mounted(kOuter, kInner), "", TwoLevelLog(kOuter, kInner) + QStringList{LinkLine(kInner + "/Packages")},
         TwoMounts(kOuter, kInner), {}, kInner + "/Packages", {kInner, kOuter}},
        {"two levels, automated install collection: no promotion", {}, nullptr, Records::Two, List::Matching,
         Product::None, [](FakeNestPlatform& p) { p.paths << "/System/Installation/Packages/OSInstall.collection"; },
         2, Mounted(kOuter, kInner), "",
         TwoLevelLog(kOuter, kInner) + QStringList{kNotMounted, LinkLine(kInner + "/Packages")},
         TwoMounts(kOuter, kInner), {}, kInner + "/Packages", {kInner, kOuter}},
        {"second key differs: both defaults", {}, nullptr, Records::Two, List::SecondKeyDiffers, Product::Url, none,
         2, Mounted(kImage, kDvd), "", TwoLevelLog(kImage, kDvd) + QStringList{LinkLine(kDvd + "/Packages")},
         TwoMounts(kImage, kDvd), {}, kDvd + "/Packages", {kImage, kDvd}},
        {"name leaving the volumes folder: defaults", {}, nullptr, Records::Two, List::UnsafeName, Product::Url, none,
         2, Mounted(kImage, kDvd), "", TwoLevelLog(kImage, kDvd) + QStringList{LinkLine(kDvd + "/Packages")},
         TwoMounts(kImage, kDvd), {}, kDvd + "/Packages", {kImage, kDvd}},
        {"element not a dictionary: defaults", {}, nullptr, Records::Two, List::NotDictionary, Product::Url, none,
         2, Mounted(kImage, kDvd), "", TwoLevelLog(kImage, kDvd) + QStringList{LinkLine(kDvd + "/Packages")},
         TwoMounts(kImage, kDvd), {}, kDvd + "/Packages", {kImage, kDvd}},
        {"more names than levels: defaults", {}, nullptr, Records::One, List::SecondKeyDiffers, Product::Config, none,
         1, Mounted(kImage), "", {MountLine(kImage, "sdb2"), LinkLine(kImage + "/Packages")}, {"0 /dev/sdb2 " + kImage},
         {}, kImage + "/Packages", {kImage}},
        {"three levels", {}, nullptr, Records::Three, List::None, Product::None, none,
         -2, "", Failure(-2, "* Failed to mount imgsrc device, mount is too deep"), {}, {}, {}, "", {}},
        {"gap in the heights", {}, nullptr, Records::Gap, List::Matching, Product::None, none,
         -1, "", Failure(-1, "* Failed to mount imgsrc device, no device info"), {}, {}, {}, "", {}},
        {"guest mode", {}, "guest", Records::Two, List::Matching, Product::None, none,
         0, "not mounting enclosing filesystems because the system is guest mode / locked\n", "", {}, {}, {}, "", {}},
        {"locked, -I: mounts and both promotions", {"-I"}, "locked", Records::Two, List::Matching, Product::None, none,
         2, Mounted(kOuter, kInner), "",
         TwoLevelLog(kOuter, kInner) + QStringList{kNotMounted, LinkLine(kInner + "/Packages"), kOrdinary, kSpecial},
         TwoMounts(kOuter, kInner), {"/dev/sdb2 " + kOuter, "/dev/sdb2 " + kOuter}, kInner + "/Packages",
         {kInner, kOuter}},
        {"one level, -I promotes", {"-I"}, nullptr, Records::One, List::None, Product::Config, none,
         1, Mounted(kImage), "", {MountLine(kImage, "sdb2"), LinkLine(kImage + "/Packages"), kSpecial},
         {"0 /dev/sdb2 " + kImage}, {"/dev/sdb2 " + kImage}, kImage + "/Packages", {kImage}},
        {"locked, \"-I x\" are two mount points", {"-I", "x"}, "locked", Records::Two, List::Matching, Product::None,
         none, 0, "not mounting enclosing filesystems because the system is guest mode / locked\n", "", {}, {}, {}, "",
         {}},
        {"two mount points, the list not asked", {"/Volumes/A", "/Volumes/B"}, nullptr, Records::Two,
         List::SecondKeyDiffers, Product::Url, none, 2, Mounted("/Volumes/A", "/Volumes/B"), "",
         TwoLevelLog("/Volumes/A", "/Volumes/B") + QStringList{LinkLine("/Volumes/B/Packages")},
         TwoMounts("/Volumes/A", "/Volumes/B"), {}, "/Volumes/B/Packages", {"/Volumes/A", "/Volumes/B"}},
        {"one other argument", {"x"}, nullptr, Records::Two, List::Matching, Product::None, none,
         -7, "", kUsage, {}, {}, {}, "", {}},
        {"three arguments", {"a", "b", "c"}, nullptr, Records::Two, List::Matching, Product::None, none,
         -7, "", kUsage, {}, {}, {}, "", {}},
        {"level 0 mount fails: its folder goes", {}, nullptr, Records::Two, List::Matching, Product::None,
         [](FakeNestPlatform& p) { p.failingMounts << "/dev/sdb2"; },
         -4, "", "mount_hfs: refused\n" + Failure(-4, "* Failed to mount enclosing file sytem"),
         {MountLine(kOuter, "sdb2")}, {}, {}, "", {}},
        {"level 1 mount fails: level 0 stays, no link", {}, nullptr, Records::Two, List::Matching, Product::None,
         [](FakeNestPlatform& p) { p.failingMounts << "/dev/loop7"; },
         -6, "", "mount_hfs: refused\n" + Failure(-6, "* Failed to mount outer dmg filesystem"),
         TwoLevelLog(kOuter, kInner), outerOnly, {}, "", {kOuter}},
        {"existing mount point: next suffix, named in the output", {}, nullptr, Records::One, List::None,
         Product::Config, [](FakeNestPlatform& p) { p.paths << kImage; },
         1, Mounted(kImage + " 1"), "", {MountLine(kImage + " 1", "sdb2"), LinkLine(kImage + " 1/Packages")},
         {"0 /dev/sdb2 " + kImage + " 1"}, {}, kImage + " 1/Packages", {kImage, kImage + " 1"}},
        {"existing link: warning, result stays", {}, nullptr, Records::One, List::None, Product::Config,
         [](FakeNestPlatform& p) { p.links[kLink] = "/elsewhere"; },
         1, Mounted(kImage), "* Warning: mutable product symlink creation failed: File exists",
         {MountLine(kImage, "sdb2"), LinkLine(kImage + "/Packages")}, {"0 /dev/sdb2 " + kImage}, {}, "/elsewhere",
         {kImage}},
        {"no volumes folder: warning, mount fails", {}, nullptr, Records::One, List::None, Product::Config,
         [](FakeNestPlatform& p) { p.paths.remove("/Volumes"); },
         -4, "",
         "* Warning: could not create: " + kImage + " due to error: No such file or directory"
             + "mount_hfs: no such folder\n" + Failure(-4, "* Failed to mount enclosing file sytem"),
         {MountLine(kImage, "sdb2")}, {}, {}, "", {}},
        {"every suffix taken: gives up", {}, nullptr, Records::One, List::None, Product::Config,
         [](FakeNestPlatform& p) { p.everyFolderExists = true; },
         -4, "",
         "* Warning: could not create: " + kImage + " 1000 due to error: File exists"
             + "mount_hfs: no such folder\n" + Failure(-4, "* Failed to mount enclosing file sytem"),
         {MountLine(kImage + " 1000", "sdb2")}, {}, {}, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeNestPlatform platform;
        SetRecords(platform, row.records);
        SetList(platform, row.list, row.records);
        SetProduct(platform, row.product);
        if (row.mode)
            platform.options["recovery-boot-mode"] = row.mode;
        row.setup(platform);
        NestMount tool(platform);
        // Compared as text, so a failure shows what differs.
        EXPECT_EQ(tool.Run(row.args), row.result);
        EXPECT_EQ(tool.out.toStdString(), row.out.toStdString());
        EXPECT_EQ(tool.err.toStdString(), row.err.toStdString());
        EXPECT_EQ(platform.log.join('\n').toStdString(), row.log.join('\n').toStdString());
        EXPECT_EQ(platform.mounts.join('\n').toStdString(), row.mounts.join('\n').toStdString());
        EXPECT_EQ(platform.remounts.join('\n').toStdString(), row.remounts.join('\n').toStdString());
        EXPECT_EQ(platform.links.value(kLink).toStdString(), row.link.toStdString());
        EXPECT_EQ(platform.VolumeFolders().join('\n').toStdString(), row.folders.join('\n').toStdString());
    }
}

TEST(NestMount, BootModeAndFirmwareListReadAsStored)
{
    FakeNestPlatform platform;
    NestMount tool(platform);
    EXPECT_FALSE(tool.ReadRecoveryBootMode());
    platform.options["recovery-boot-mode"] = "locked";
    EXPECT_EQ(tool.ReadRecoveryBootMode(), QString("locked"));

    // Of each dictionary the last key and value count; a binary list is none.
    platform.options["rc_imgsrc_info"] =
        Plist({"<dict><key>A</key><string>first</string><key>B</key><string>last</string></dict>"});
    const auto list = tool.ReadImageSourceInfo("rc_imgsrc_info");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->at(0).entries.last().first, "B");
    EXPECT_EQ(list->at(0).entries.last().second.toString(), "last");
    platform.options["rc_imgsrc_info"] = QByteArray("bplist00\xd0\x08", 10);
    EXPECT_FALSE(tool.ReadImageSourceInfo("rc_imgsrc_info"));
}
