#include "ListedSystem.h"

#include "platform/PrivateTemp.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Thread = mendora::ThreadBootableTool;
constexpr StartMethod kTiger = &Thread::ItemCopyInBootableImageForTiger;

ListedSystem TigerSystem()
{
    return ListedSystem::Read(QStringLiteral(MENDORA_TEST_DATA "/10.4.list"));
}

} // namespace

TEST(TigerBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    const ListedSystem system = TigerSystem();
    ListedMac mac(system);
    // The link has to be there before the build starts, since ExpectArchiveLinkUntouched checks at
    // the end that the build left it as it was.
    PlantArchiveLink(mac);
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = RunBuild(mac, kTiger).outcome;
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);

    ExpectCopiedAsListed(system, mac);
    EXPECT_FALSE(QFileInfo::exists(mac.T("/private/etc/master.passwd")));
    // symLinkTarget gives an absolute path, so a link is judged by where it leads: /etc must lead
    // to the target's own /private/etc, not to the host's.
    for (const char* link : {"/etc", "/tmp", "/var"})
        EXPECT_EQ(QFileInfo(mac.T(link)).symLinkTarget(), mac.T("/private") + link) << link;
    for (const char* folder : {"/.vol", "/dev", "/Volumes", "/Library/StartupItems", "/.HFS+ Private Directory Data", "/Applications/Utilities"})
        EXPECT_TRUE(QFileInfo(mac.T(folder)).isDir()) << folder;

    // The reserved items at their places; the shipped account database replaces this system's.
    const QString release = mac.reserved + QStringLiteral("/10.4");
    const char* const reserved[] = {
        "/Library/Preferences/SystemConfiguration/com.apple.Boot.plist",
        "/private/etc/rc.cdrom",
        "/private/etc/rc.launchapp",
        "/private/etc/rc.cdrom.postWS",
        "/private/etc/mach_init.d/translated.plist",
        "/private/etc/mach_init.d/securityd-installCD.plist",
        "/private/var/db/netinfo/local.nidb/Store.64",
        "/private/var/db/netinfo/local.nidb/Index",
        "/System/Installation/README.txt",
        "/System/Library/Caches/README.txt",
        "/System/Library/Components/KeyboardViewer.component/Contents/Info.plist",
        "/usr/share/icu/icudt32l.dat",
        "/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c5a",
        "/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c60",
    };
    for (const char* item : reserved)
        EXPECT_TRUE(SameBytes(release + item, mac.T(item))) << item;
    // These items come from the reserved folder itself, not from its 10.4 subfolder. Startup
    // Disk.app loses its name on the way: its Contents folder lies directly under /Util.
    EXPECT_TRUE(SameBytes(mac.reserved + "/CorvaneLauncher.app/Contents/Info.plist", mac.T("/Applications/CorvaneLauncher.app/Contents/Info.plist")));
    EXPECT_TRUE(SameBytes(mac.reserved + "/Util/Startup Disk.app/Contents/Info.plist", mac.T("/Util/Contents/Info.plist")));
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";

    EXPECT_EQ(o.texts, system.other.value("text"));
    EXPECT_TRUE(o.maxima.isEmpty());
    EXPECT_TRUE(o.progress.isEmpty());

    const QStringList calls = mac.Calls();
    // The text after the last "DisplayProductID-" is kept, so a call ending in
    // DisplayProductID-9c5a gives "9c5a". The list is compared in call order, which is not sorted
    // order: 9c5a comes first.
    QStringList overrides;
    for (const QString& call : calls.filter("/DisplayVendorID-610/DisplayProductID-"))
        overrides << call.section("DisplayProductID-", -1);
    EXPECT_EQ(overrides, (QStringList{"9c5a", "9c56", "9c57", "9c58", "9c59", "9c60"}));
    // The archive's name is not known beforehand, so it is taken from the kextcache call: counted
    // from 0 between spaces, -m is field 11 and the path after it field 12. Without such a call
    // the text is empty and the next assertion ends the test.
    const QString archive = mac.Calls().filter(QRegularExpression("^kextcache ")).value(0).section(' ', 12, 12);
    ASSERT_TRUE(archive.startsWith(PrivateWorkDir() + "/")) << archive.toStdString();
    EXPECT_EQ(calls.filter(QRegularExpression("^(kextcache|mv|bless) ")),
              (QStringList{"kextcache -a ppc -a i386 -k -K " + mac.T("/mach_kernel") + " -L -N -S -m " + archive + " "
                               + mac.T("/System/Library/Extensions"),
                           "mv -f " + archive + " " + mac.T("/System/Library/"),
                           "bless --folder " + mac.T("/System/Library/CoreServices") + " --bootefi "
                               + mac.T("/System/Library/CoreServices/boot.efi")}));
    // mv was given a folder as its goal, so the archive must already have borne the name
    // Extensions.mkext in the private work folder.
    EXPECT_EQ(FileContents(mac.T("/System/Library/Extensions.mkext")), "mkext\n");
    ExpectArchiveLinkUntouched(mac, "whole build");
    const QStringList modes = calls.filter(QRegularExpression("^chmod "));
    ASSERT_EQ(modes.size(), 1);
    // Modes may be changed on the private copy of the bundle, not on the bundle itself.
    EXPECT_FALSE(modes[0].contains(mac.bundle)) << modes[0].toStdString();
    EXPECT_TRUE(modes[0].startsWith("chmod -R 755 " + PrivateWorkDir() + "/")) << modes[0].toStdString();
    EXPECT_EQ(calls.last(), "ditto -rsrc " + mac.bundle + " " + mac.T("/Applications/Mendora Süite.app"));
    EXPECT_FALSE(o.skipped.filter("/private/var/db/netinfo: a host secret").isEmpty()) << o.skipped.join('\n').toStdString();
}

TEST(TigerBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held; // the command running when the stop comes
        std::function<QString(const FakeMac&)> last; // the last command the build runs
        const char* lastText;
        const char* absent;                          // what the stop leaves off the target
    };
    const auto copy = [](const FakeMac& m, const char* path) { return "ditto -rsrc " + m.S(path) + " " + m.T(path); };
    // A stop takes effect at the build's next check, not at once. Held at the erase, the build
    // still copies /bin and leaves out /sbin; held at ttys, it ends with that same command. The
    // text can be one step ahead of the last command, as in step 9.
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [copy](const FakeMac& m) { return copy(m, "/bin"); }, "Copying items from /bin", "/sbin"},
        {"ttys", [copy](const FakeMac& m) { return Exactly(copy(m, "/private/etc/ttys")); },
         [copy](const FakeMac& m) { return copy(m, "/private/etc/ttys"); }, "Copying items from /private/etc/ttys", "/private/tmp"},
        {"step 9", [](const FakeMac& m) { return Exactly("mkdir -p " + m.T("/private/tmp")); },
         [](const FakeMac& m) { return "mkdir -p " + m.T("/private/tmp"); }, "Copying items from /private/var/at", "/private/var/at"},
        {"step 36", [](const FakeMac&) { return QStringLiteral("mkdir -p .*/Applications/Utilities"); },
         [](const FakeMac& m) { return "mkdir -p " + m.T("/.vol"); }, "Copying items from /System/Library/SystemConfiguration",
         "/Util"},
        {"after step 52", [](const FakeMac&) { return QStringLiteral("mv -f .*"); },
         [](const FakeMac& m) { return "ditto -rsrc " + m.bundle + " "; }, "Finishing DMG Creation", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new Mac, so that files and calls of an earlier build cannot satisfy its
        // checks.
        ListedMac mac(TigerSystem());
        const Built end = RunBuild(mac, kTiger, c.held(mac));
        ExpectStopped(end, mac, c.name, QString::fromUtf8(c.lastText), c.last(mac));
        const QStringList calls = mac.Calls();
        // An empty path means that the stop comes too late to leave an item off, so there is
        // nothing to look for.
        if (*c.absent) {
            EXPECT_FALSE(QFileInfo::exists(mac.T(c.absent))) << c.name;
        }
    }
}

TEST(TigerBuildTest, OnThisSystemThePreflightNamesTheToolsAndNothingIsErased)
{
    ExpectRefusedHere(TigerSystem(), kTiger, "kextcache (not available on this system), bless (not available on this system)");
}
