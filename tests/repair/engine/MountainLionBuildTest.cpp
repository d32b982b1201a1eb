#include "ListedSystem.h"

#include "platform/PrivateTemp.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Thread = mendora::ThreadBootableTool;
constexpr StartMethod kMountainLion = &Thread::ItemCopyInBootableImageForMountainLion;

ListedSystem MountainLionSystem()
{
    return ListedSystem::Read(QStringLiteral(MENDORA_TEST_DATA "/10.8.list"));
}

} // namespace

TEST(MountainLionBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    const ListedSystem system = MountainLionSystem();
    ListedMac mac(system);
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = RunBuild(mac, kMountainLion).outcome;
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);

    ExpectCopiedAsListed(system, mac);
    ExpectShippedAccounts(mac);
    for (const char* secret : {"/private/etc/master.passwd", "/private/etc/ssh_host_rsa_key",
                               "/private/etc/ssh_host_key", "/private/etc/ssh_host_dsa_key"})
        EXPECT_FALSE(QFileInfo::exists(mac.T(secret))) << secret;
    // This system's accounts are not copied: the shipped ones replace them.
    EXPECT_FALSE(o.skipped.filter("/private/var/db/dslocal/nodes/Default/users: replaced by the shipped accounts").isEmpty())
        << o.skipped.join('\n').toStdString();

    // The reserved items of "10.9" and of its "10.8" at their places.
    const QString release = mac.reserved + QStringLiteral("/10.9");
    const struct { QString from; const char* to; } placed[] = {
        {release + "/10.8/Managed Preferences/.GlobalPreferences.plist", "/Library/Managed Preferences/.GlobalPreferences.plist"},
        {release + "/Library/Preferences/SystemConfiguration/autodiskmount.plist", "/Library/Preferences/SystemConfiguration/autodiskmount.plist"},
        {release + "/private/etc/rc.cdrom", "/private/etc/rc.cdrom"},
        {release + "/private/etc/rc.cdrom.local", "/private/etc/rc.cdrom.local"},
        {release + "/private/etc/rc.install", "/private/etc/rc.install"},
        {release + "/System/Installation/README.txt", "/System/Installation/README.txt"},
        {release + "/10.8/LaunchDaemons/com.corvane.mendora.bootable.plist",
         "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"},
        // cp makes /Util itself the copy of the application.
        {mac.reserved + "/Util/Startup Disk.app/Contents/Info.plist", "/Util/Contents/Info.plist"},
    };
    for (const auto& p : placed)
        EXPECT_TRUE(SameBytes(p.from, mac.T(p.to))) << p.to;
    EXPECT_FALSE(QFileInfo::exists(mac.T("/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"))
                 && SameBytes(release + "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist",
                              mac.T("/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist")))
        << "the launch daemons are those of 10.8";
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(mac.T("/System/Library/CoreServices")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    EXPECT_EQ(o.texts, system.other.value("text"));
    EXPECT_TRUE(o.maxima.isEmpty());
    EXPECT_TRUE(o.progress.isEmpty());

    const QStringList calls = mac.Calls();
    EXPECT_EQ(calls.filter(QRegularExpression("^bless ")), (QStringList{BlessCall(mac), BlessCall(mac)}));
    EXPECT_EQ(calls.filter(QRegularExpression("^kextcache ")),
              (QStringList{"kextcache -F -u " + mac.Target(),
                           "kextcache -K " + mac.S("/mach_kernel") + " -prelinked-kernel "
                               + mac.T("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache") + " "
                               + mac.T("/System/Library/Extensions")}));
    // Modes and owners change on the private stage, never in the bundle.
    const QStringList stageCalls = calls.filter(QRegularExpression("^(chmod|chown|chgrp) -R (755|root|wheel) /"));
    ASSERT_EQ(stageCalls.size(), 7) << calls.join('\n').toStdString();
    const char* const owned[] = {"", "/10.9/private/etc", "/10.9/private/etc", "/10.9/System/Library", "/10.9/System/Library",
                                 "/10.9/10.8", "/10.9/10.8"};
    for (int i = 0; i < stageCalls.size(); ++i) {
        EXPECT_FALSE(stageCalls[i].contains(mac.bundle)) << stageCalls[i].toStdString();
        EXPECT_TRUE(stageCalls[i].contains(PrivateWorkDir())) << stageCalls[i].toStdString();
        EXPECT_TRUE(stageCalls[i].endsWith(QLatin1String(owned[i]))) << stageCalls[i].toStdString();
    }
    EXPECT_EQ(calls.filter(QRegularExpression("^ch(own|grp) -f -R ")),
              (QStringList{"chown -f -R root " + mac.Target(), "chgrp -f -R wheel " + mac.Target()}));
    EXPECT_EQ(calls.last(), calls.filter(QRegularExpression("^kextcache ")).last());
}

TEST(MountainLionBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held; // the command running when the stop comes
        std::function<QString(const FakeMac&)> last; // the last command the build runs
        const char* lastText;
        const char* absent;                          // what the stop leaves off the target
    };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [](const FakeMac& m) { return "ditto -rsrc " + m.S("/bin") + " " + m.T("/bin"); }, "Copying item from /bin", "/etc"},
        {"ncacn_np",
         [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.S("/private/var/rpc/ncacn_np") + " " + m.T("/private/var/rpc/ncacn_np")); },
         [](const FakeMac& m) { return "cp -R " + m.S("/tmp") + " " + m.S("/var") + " " + m.Target(); },
         "Copying item from /private/var/agentx", "/System/Library/Accessibility"},
        {"first bless", [](const FakeMac& m) { return Exactly(BlessCall(m)); }, [](const FakeMac& m) { return BlessCall(m); },
         "Copying reserved items to /Applications", "/Util"},
        {"reserved modes", [](const FakeMac&) { return QStringLiteral("chmod -R 755 /.*"); },
         [](const FakeMac&) { return QStringLiteral("chgrp -R wheel "); }, "Copying reserved items to /Util", "/Util"},
        {"launch daemons", [](const FakeMac&) { return QStringLiteral("ditto -rsrc /.*/10\\.9/10\\.8/LaunchDaemons .*"); },
         [](const FakeMac& m) { return "chown -f -R root " + m.Target(); }, "Verify Permissions", ""},
    };
    for (const Case& c : cases) {
        ListedMac mac(MountainLionSystem());
        const Built end = RunBuild(mac, kMountainLion, c.held(mac));
        ExpectStopped(end, mac, c.name, QString::fromUtf8(c.lastText), c.last(mac));
        const QStringList calls = mac.Calls();
        if (*c.absent) {
            EXPECT_FALSE(QFileInfo::exists(mac.T(c.absent))) << c.name;
        }
    }
}

TEST(MountainLionBuildTest, OnThisSystemThePreflightNamesTheToolsAndNothingIsErased)
{
    ExpectRefusedHere(MountainLionSystem(), kMountainLion, "bless (not available on this system), kextcache (not available on this system)");
}
