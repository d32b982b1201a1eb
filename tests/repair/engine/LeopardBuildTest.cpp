#include "ListedSystem.h"

#include "platform/PrivateTemp.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Thread = mendora::ThreadBootableTool;
constexpr StartMethod kLeopard = &Thread::ItemCopyInBootableImageForLeopard;

ListedSystem LeopardSystem()
{
    return ListedSystem::Read(QStringLiteral(MENDORA_TEST_DATA "/10.5.list"));
}

} // namespace

TEST(LeopardBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    const ListedSystem system = LeopardSystem();
    ListedMac mac(system);
    PlantArchiveLink(mac);
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = RunBuild(mac, kLeopard).outcome;
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);

    ExpectCopiedAsListed(system, mac);
    for (const char* secret : {"/private/etc/master.passwd", "/private/var/log/secure.log"})
        EXPECT_FALSE(QFileInfo::exists(mac.T(secret))) << secret;
    ExpectShippedAccounts(mac);
    for (const char* link : {"/etc", "/tmp", "/var"})
        EXPECT_EQ(QFileInfo(mac.T(link)).symLinkTarget(), mac.T("/private") + link) << link;

    const QString release = mac.reserved + QStringLiteral("/10.5");
    const struct { QString from; const char* to; } placed[] = {
        {mac.reserved + "/Util/Startup Disk.app/Contents/Info.plist", "/Util/Startup Disk.app/Contents/Info.plist"},
        {release + "/Library/Preferences/SystemConfiguration/autodiskmount.plist", "/Library/Preferences/SystemConfiguration/autodiskmount.plist"},
        {release + "/private/var/run/utmpx", "/private/var/run/utmpx"},
        {release + "/private/etc/rc.cdrom", "/private/etc/rc.cdrom"},
        {release + "/private/etc/rc.cdrom.local", "/private/etc/rc.cdrom.local"},
        {release + "/private/etc/rc.install", "/private/etc/rc.install"},
        {release + "/System/Installation/README.txt", "/System/Installation/README.txt"},
        {release + "/System/Library/Caches/README.txt", "/System/Library/Caches/README.txt"},
        {release + "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist",
         "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"},
        {release + "/System/Library/StartupItems/README.txt", "/System/Library/StartupItems/README.txt"},
    };
    for (const auto& p : placed)
        EXPECT_TRUE(SameBytes(p.from, mac.T(p.to))) << p.to;
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";

    EXPECT_EQ(o.texts, system.other.value("text"));
    EXPECT_TRUE(o.maxima.isEmpty());
    EXPECT_TRUE(o.progress.isEmpty());

    // The archive is built in the private work folder and moved onto the target.
    const QStringList calls = mac.Calls();
    const QString archive = ArchiveOf(calls);
    ASSERT_TRUE(archive.startsWith(PrivateWorkDir() + "/")) << archive.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive)) << "the work folder goes with the build";
    EXPECT_EQ(calls.filter(QRegularExpression("^(kextcache|mv) ")),
              (QStringList{"kextcache -a ppc -a i386 -k -K " + mac.T("/mach_kernel") + " -L -N -S -m " + archive + " "
                               + mac.T("/System/Library/Extensions"),
                           "mv -f " + archive + " " + mac.T("/System/Library/")}));
    EXPECT_EQ(FileContents(mac.T("/System/Library/Extensions.mkext")), "mkext\n");
    ExpectArchiveLinkUntouched(mac, "whole build");

    EXPECT_EQ(calls.filter(QRegularExpression("^bless ")), (QStringList{BlessCall(mac), BlessCall(mac)}));
    // Modes and owners change on the private stage, never in the bundle.
    const QStringList stageCalls = calls.filter(QRegularExpression("^(chmod|chown|chgrp) -R (755|system|root|wheel) /"));
    ASSERT_EQ(stageCalls.size(), 4) << calls.join('\n').toStdString();
    for (const QString& call : stageCalls) {
        EXPECT_FALSE(call.contains(mac.bundle)) << call.toStdString();
        EXPECT_TRUE(call.contains(PrivateWorkDir())) << call.toStdString();
    }
    EXPECT_EQ(calls.filter(QRegularExpression("^ch(own|grp) -f -R ")),
              (QStringList{"chown -f -R system " + mac.Target(), "chown -f -R root " + mac.Target(),
                           "chgrp -f -R wheel " + mac.Target()}));
    EXPECT_EQ(calls.last(), "chgrp -f -R wheel " + mac.Target());
}

TEST(LeopardBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held; // the command running when the stop comes
        std::function<QString(const FakeMac&)> last; // the last command the build runs
        const char* lastText;
    };
    const auto copy = [](const FakeMac& m, const char* path) { return "ditto -rsrc " + m.S(path) + " " + m.T(path); };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [copy](const FakeMac& m) { return copy(m, "/bin"); }, "Copying item from /bin"},
        {"step 31", [copy](const FakeMac& m) { return Exactly(copy(m, "/private/etc/notify.conf")); },
         [copy](const FakeMac& m) { return copy(m, "/private/etc/notify.conf"); }, "Copying item from /private/etc/passwd"},
        {"step 68", [copy](const FakeMac& m) { return Exactly(copy(m, "/private/var/tmp/mds/system")); },
         [](const FakeMac& m) { return "mkdir -p " + m.T("/private/var/vm"); }, "Copying item from /private/var"},
        {"step 55", [](const FakeMac&) { return QStringLiteral("kextcache -a ppc .*"); },
         [](const FakeMac&) { return QStringLiteral("kextcache -a ppc "); }, "Finishing DMG Creation"},
        {"steps 58 to 61", [](const FakeMac&) { return QStringLiteral("chmod -R 755 /.*"); },
         [](const FakeMac&) { return QStringLiteral("chgrp -R wheel "); }, "Copying reserved items to /Util"},
        {"step 73", [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.bundle + " " + m.T("/Applications/Mendora Süite.app")); },
         [](const FakeMac& m) { return "chown -f -R system " + m.Target(); }, "Copying reserved items to /System"},
    };
    for (const Case& c : cases) {
        ListedMac mac(LeopardSystem());
        PlantArchiveLink(mac);
        const Built end = RunBuild(mac, kLeopard, c.held(mac));
        ExpectStopped(end, mac, c.name, QString::fromUtf8(c.lastText), c.last(mac));
        const QStringList calls = mac.Calls();
        // A stop leaves no archive behind, and the planted link is not followed.
        const QString archive = ArchiveOf(calls);
        EXPECT_TRUE(archive.isEmpty() || !QFileInfo::exists(archive)) << c.name;
        ExpectArchiveLinkUntouched(mac, c.name);
    }
}

TEST(LeopardBuildTest, OnThisSystemThePreflightNamesTheToolsAndNothingIsErased)
{
    ExpectRefusedHere(LeopardSystem(), kLeopard, "kextcache (not available on this system), bless (not available on this system)");
}
