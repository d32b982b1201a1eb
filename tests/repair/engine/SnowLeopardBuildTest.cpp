#include "ListedSystem.h"

#include "platform/PrivateTemp.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Thread = mendora::ThreadBootableTool;
constexpr StartMethod kSnowLeopard = &Thread::ItemCopyInBootableImageForSnowLeopard;

ListedSystem SnowLeopardSystem()
{
    return ListedSystem::Read(QStringLiteral(MENDORA_TEST_DATA "/10.6.list"));
}

} // namespace

TEST(SnowLeopardBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    const ListedSystem system = SnowLeopardSystem();
    ListedMac mac(system);
    // A link planted where the archive was once built must not be followed.
    PlantArchiveLink(mac);
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = RunBuild(mac, kSnowLeopard).outcome;
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);

    ExpectCopiedAsListed(system, mac);
    ExpectShippedAccounts(mac);
    EXPECT_FALSE(QFileInfo::exists(mac.T("/private/etc/master.passwd")));
    for (const char* log : {"/private/var/log/secure.log", "/private/var/log/system.log"}) {
        EXPECT_TRUE(QFileInfo(mac.T(log)).isFile()) << log;
        EXPECT_EQ(QFileInfo(mac.T(log)).size(), 0) << log;
    }
    for (const char* link : {"/etc", "/tmp", "/var"})
        EXPECT_EQ(QFileInfo(mac.T(link)).symLinkTarget(), mac.T("/private") + link) << link;

    // The reserved items at their places; autodiskmount.plist replaces the copied one.
    const QString release = mac.reserved + QStringLiteral("/10.6");
    const struct { QString from; const char* to; } placed[] = {
        {release + "/Library/Preferences/SystemConfiguration/autodiskmount.plist", "/Library/Preferences/SystemConfiguration/autodiskmount.plist"},
        {release + "/private/etc/rc.cdrom", "/private/etc/rc.cdrom"},
        {release + "/private/etc/rc.cdrom.local", "/private/etc/rc.cdrom.local"},
        {release + "/private/etc/rc.install", "/private/etc/rc.install"},
        {release + "/private/var/db/BootCache.playlist32", "/private/var/db/BootCache.playlist32"},
        {release + "/System/Installation/README.txt", "/System/Installation/README.txt"},
        {release + "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist",
         "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"},
        // cp makes /Util itself the copy of the application.
        {mac.reserved + "/Util/Startup Disk.app/Contents/Info.plist", "/Util/Contents/Info.plist"},
        {mac.reserved + "/Util/Startup Disk.app/Contents/MacOS/Startup Disk", "/Util/Contents/MacOS/Startup Disk"},
    };
    for (const auto& p : placed)
        EXPECT_TRUE(SameBytes(p.from, mac.T(p.to))) << p.to;
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";

    EXPECT_EQ(o.texts, system.other.value("text"));
    EXPECT_EQ(o.maxima, QList<uint>{252});
    EXPECT_EQ(o.progress, Values(system.other.value("progress").value(0)));

    // The archive is built in the private work folder and moved onto the target;
    // the planted link and what it points at stay as they were.
    const QStringList calls = mac.Calls();
    const QString archive = ArchiveOf(calls);
    ASSERT_TRUE(archive.startsWith(PrivateWorkDir() + "/")) << archive.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive)) << "the work folder goes with the build";
    EXPECT_EQ(calls.filter(QRegularExpression("^(kextcache|mv) ")),
              (QStringList{"kextcache -a ppc -a i386 -k -K " + mac.T("/mach_kernel") + " -L -N -S -m " + archive + " "
                               + mac.T("/System/Library/Extensions"),
                           "mv -f " + archive + " " + mac.T("/System/Library/"),
                           "kextcache -F -u " + mac.Target(),
                           "kextcache -a i386 -a x86_64 -l -n -mkext2 "
                               + mac.T("/System/Library/Caches/com.apple.kext.caches/Startup/Extensions.mkext") + " -volume-root "
                               + mac.Target() + " " + mac.T("/System/Library/Extensions")}));
    EXPECT_EQ(FileContents(mac.T("/System/Library/Extensions.mkext")), "mkext\n");
    ExpectArchiveLinkUntouched(mac, "whole build");

    // The bootinfo file is not on the target, so bless is not given it.
    EXPECT_EQ(calls.filter(QRegularExpression("^bless ")), (QStringList{BlessCall(mac), BlessCall(mac)}));
    // Modes and owners change on the private stage, never in the bundle.
    const QStringList stageCalls = calls.filter(QRegularExpression("^(chmod|chown|chgrp) -R (755|root|wheel) /"));
    ASSERT_EQ(stageCalls.size(), 3) << calls.join('\n').toStdString();
    for (const QString& call : stageCalls) {
        EXPECT_FALSE(call.contains(mac.bundle)) << call.toStdString();
        EXPECT_TRUE(call.contains(PrivateWorkDir())) << call.toStdString();
    }
    EXPECT_TRUE(stageCalls[1].endsWith("/10.6/private/etc")) << stageCalls[1].toStdString();
    EXPECT_EQ(calls.filter(QRegularExpression("^ch(own|grp) -f -R ")),
              (QStringList{"chown -f -R root " + mac.Target(), "chgrp -f -R wheel " + mac.Target()}));
    EXPECT_EQ(calls.filter("diskutil eraseVolume"), QStringList{"diskutil eraseVolume JHFS+ MendoraUSB " + mac.volumes + "/USB"});
    EXPECT_EQ(calls.last(), "chgrp -f -R wheel " + mac.Target());
    EXPECT_FALSE(o.skipped.filter("/private/etc/master.passwd: ").isEmpty()) << o.skipped.join('\n').toStdString();
}

TEST(SnowLeopardBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held; // the command running when the stop comes
        std::function<QString(const FakeMac&)> last; // the last command the build runs
        const char* lastText;
        QList<uint> lastProgress;                    // the progress values at the end
    };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [](const FakeMac& m) { return "ditto -rsrc " + m.S("/bin") + " " + m.T("/bin"); }, "Copying items from /bin", {1}},
        {"cvmsServer.sb",
         [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.S("/usr/share/sandbox/cvmsServer.sb") + " " + m.T("/usr/share/sandbox/cvmsServer.sb")); },
         [](const FakeMac& m) { return "ditto -rsrc " + m.S("/usr/share/sandbox/fontmover.sb"); }, "Copying items from /usr/share",
         {13, 14}},
        {"archive", [](const FakeMac&) { return QStringLiteral("kextcache -a ppc .*"); },
         [](const FakeMac&) { return QStringLiteral("kextcache -a ppc "); }, "Finishing DMG Creation", {91, 93}},
        {"first bless", [](const FakeMac& m) { return Exactly(BlessCall(m)); }, [](const FakeMac& m) { return BlessCall(m); },
         "Copying reserved items to /Applications", {93, 95}},
        {"reserved modes", [](const FakeMac&) { return QStringLiteral("chmod -R 755 /.*"); },
         [](const FakeMac&) { return QStringLiteral("chgrp -R wheel "); }, "Copying reserved items to /Util", {93, 95}},
        {"owner", [](const FakeMac& m) { return Exactly("chown -f -R root " + m.Target()); },
         [](const FakeMac& m) { return "chown -f -R root " + m.Target(); }, "Copying reserved items to /System", {97, 99}},
    };
    for (const Case& c : cases) {
        ListedMac mac(SnowLeopardSystem());
        const Built end = RunBuild(mac, kSnowLeopard, c.held(mac));
        ExpectStopped(end, mac, c.name, QString::fromUtf8(c.lastText), c.last(mac));
        const QStringList calls = mac.Calls();
        EXPECT_EQ(end.outcome.progress.mid(end.outcome.progress.size() - c.lastProgress.size()), c.lastProgress) << c.name;
        EXPECT_EQ(end.outcome.maxima, QList<uint>{252}) << c.name;
        // A stop leaves no archive behind, in the work folder or in the system's /tmp.
        const QString archive = ArchiveOf(calls);
        EXPECT_TRUE(archive.isEmpty() || !QFileInfo::exists(archive)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(mac.S("/private/tmp/Extensions.mkext"))) << c.name;
    }
}

TEST(SnowLeopardBuildTest, OnThisSystemThePreflightNamesTheToolsAndNothingIsErased)
{
    ExpectRefusedHere(SnowLeopardSystem(), kSnowLeopard, "kextcache (not available on this system), bless (not available on this system)");
}
