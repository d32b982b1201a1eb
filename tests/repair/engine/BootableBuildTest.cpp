#include "BootFakes.h"

#include <QRegularExpression>

namespace {

Outcome BuildYosemite(FakeMac& mac)
{
    return RunBuild(mac, &mendora::ThreadBootableTool::ItemCopyInBootableImageForYoseMite).outcome;
}

} // namespace

TEST(YosemiteBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    YosemiteMac mac;
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = BuildYosemite(mac);
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);
    EXPECT_EQ(o.aborted, 0);

    ExpectOnlyTheNamedItems(mac);
    ExpectShippedAccounts(mac);

    // The reserved items, three of them at other places than their own.
    const QString release = mac.reserved + QStringLiteral("/10.10/");
    const struct { const char* from; const char* to; } placed[] = {
        {"Library/Preferences/SystemConfiguration/autodiskmount.plist", "/Library/Preferences/SystemConfiguration/autodiskmount.plist"},
        {"private/etc/rc.cdrom", "/private/etc/rc.cdrom"},
        {"private/etc/rc.cdrom.local", "/private/etc/rc.cdrom.local"},
        {"private/etc/rc.install", "/private/etc/rc.install"},
        {"private/etc/master.passwd", "/private/etc/master.passwd"},
        {"private/var/CodeEquivalenceCandidates", "/private/var/db/CodeEquivalenceCandidates"},
        {"private/var/root/.profile", "/private/var/root/.profile"},
        {"System/Installation/README.txt", "/System/Installation/README.txt"},
        {"System/Library/com.apple.recovery.boot/PlatformSupport.plist",
         "/System/Library/CoreServices/com.apple.recovery.boot/PlatformSupport.plist"},
        {"System/Library/Managed Preferences/.GlobalPreferences.plist", "/Library/Managed Preferences/.GlobalPreferences.plist"},
        {"System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist",
         "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"},
    };
    for (const auto& p : placed)
        EXPECT_TRUE(SameBytes(release + QLatin1String(p.from), mac.T(p.to))) << p.to;
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";

    // Folders of /System get 755; files keep their modes, setuid included.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(mac.T(yosemite::kNamedItems[22])).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04755u);
    ASSERT_EQ(::stat(QFile::encodeName(mac.T("/System/Library/Frameworks/Kit.framework")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    ASSERT_EQ(o.texts.size(), 94);
    EXPECT_EQ(o.texts.first(), "Erasing volume...");
    EXPECT_EQ(o.texts[1], "Copying item from /bin");
    EXPECT_EQ(o.texts[15], "Copying item from /private/var/agentx");
    EXPECT_EQ(o.texts[86], "Copying item from /usr/standalone");
    EXPECT_EQ(o.texts.mid(87), (QStringList{"Copying reserved items to /Applications", "Copying reserved items to /Library",
                                            "Copying reserved items to /private/etc",
                                            "Copying reserved items to /System/Installation",
                                            "Copying reserved items to /System/LaunchDaemons", "Verify Permissions",
                                            "Finishing Image Creation"}));

    // bootx.bootinfo is not on the target, so bless is not given it.
    const QStringList calls = mac.Calls();
    EXPECT_EQ(calls.filter(QRegularExpression("^bless ")), (QStringList{BlessCall(mac), BlessCall(mac)}));
    EXPECT_EQ(calls.filter(QRegularExpression("^kextcache ")),
              (QStringList{"kextcache -F -u " + mac.Target(),
                           "kextcache -K " + mac.S("/System/Library/Kernels/kernel") + " -prelinked-kernel "
                               + mac.T("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache") + " "
                               + mac.T("/System/Library/Extensions")}));
    EXPECT_EQ(calls.filter(QRegularExpression("^ch(own|grp) -f -R ")),
              (QStringList{"chown -f -R root " + mac.Target(), "chgrp -f -R wheel " + mac.Target()}));
    EXPECT_EQ(calls.filter("diskutil eraseVolume"), QStringList{"diskutil eraseVolume JHFS+ MendoraUSB " + mac.volumes + "/USB"});
    EXPECT_EQ(calls.last(), calls.filter(QRegularExpression("^kextcache ")).last());

    // Items this system lacks are passed over and named; secrets are named too.
    EXPECT_FALSE(o.skipped.filter(mac.S("/System/Library/Fonts") + ": missing").isEmpty()) << o.skipped.join('\n').toStdString();
    EXPECT_FALSE(o.skipped.filter("/private/etc/ssh_host_rsa_key: ").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mac.hook)) << "no login hook was set";
}

TEST(YosemiteBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held;     // the command running when the stop comes
        std::function<QString(const FakeMac&)> last;     // the last command the build runs
        const char* lastText;
    };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [](const FakeMac& m) { return "ditto -rsrc " + m.S("/bin") + " " + m.T("/bin"); }, "Copying item from /bin"},
        {"ncacn_np",
         [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.S("/private/var/rpc/ncacn_np") + " " + m.T("/private/var/rpc/ncacn_np")); },
         [](const FakeMac& m) { return "cp -R " + m.S("/tmp") + " " + m.S("/var") + " " + m.Target(); },
         "Copying item from /private/var/agentx"},
        {"first bless", [](const FakeMac& m) { return Exactly(BlessCall(m)); }, [](const FakeMac& m) { return BlessCall(m); },
         "Copying reserved items to /Applications"},
        {"reserved modes", [](const FakeMac&) { return QStringLiteral("chown -R root .*/10\\.10/private/etc"); },
         [](const FakeMac&) { return QStringLiteral("chgrp -R wheel "); }, "Copying reserved items to /Library"},
        {"bundle copy", [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.bundle + " " + m.T("/Applications/Mendora Süite.app")); },
         [](const FakeMac& m) { return "chown -f -R root " + m.Target(); }, "Verify Permissions"},
    };
    for (const Case& c : cases) {
        YosemiteMac mac;
        mac.Hold(c.held(mac));
        mendora::ThreadBootableTool thread;
        Recorder recorder(thread);
        StopWhileHeld(mac, thread, [&] { return thread.ItemCopyInBootableImageForYoseMite(mac.Request()); }, c.name);
        ExpectStoppedAfter(mac, thread, recorder.Get(), c.lastText, c.last(mac), c.name);
    }
}

TEST(YosemiteBuildTest, AStopBeforeTheProcedureRunsNothing)
{
    YosemiteMac mac;
    mendora::ThreadBootableTool thread;
    Recorder recorder(thread);
    // Raised on the worker between DataCopyStart and the stop test of run().
    QObject::connect(&thread, &mendora::ThreadBootableTool::DataCopyStart, &thread, [&mac] { mac.stop = 1; },
                     Qt::DirectConnection);
    ASSERT_TRUE(thread.ItemCopyInBootableImageForYoseMite(mac.Request()));
    ASSERT_TRUE(thread.wait(60000));
    const Outcome o = recorder.Get();
    EXPECT_EQ(o.aborted, 1);
    EXPECT_TRUE(o.texts.isEmpty());
    EXPECT_TRUE(mac.Calls().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mac.volumes + "/USB/old-data.txt"));
    EXPECT_TRUE(thread.ProcessRunning());
    EXPECT_FALSE(thread.ProcessStarted());
    EXPECT_EQ(mac.stop, 0);
}

TEST(YosemiteBuildTest, FailuresEndTheBuildAndWriteNothingOutsideTheTarget)
{
    struct Case {
        const char* name;
        std::function<void(FakeMac&)> arrange;
        const char* reason;          // a part of the failure text
        bool erased;                 // the erase ran
    };
    const Case cases[] = {
        // No fake: the stand-in answers for diskutil, and it never erases.
        {"erase refused", [](FakeMac& m) { QFile::remove(m.tools + "/diskutil"); }, "diskutil (not available on this system)", false},
        // This system as it is: the macOS tools are the stand-in's, Debian's file tools are real.
        {"this system", [](FakeMac&) { qunsetenv("SALVORA_TOOLS_DIR"); },
         "diskutil (not available on this system), ditto (not available on this system), bless (not available on this "
         "system), kextcache (not available on this system). Nothing was erased.", false},
        {"nothing mounted", [](FakeMac& m) { m.Tool("diskutil", "exit 0\n"); }, "no volume of disk9s1 is mounted", true},
        {"another MendoraUSB", [](FakeMac& m) { WriteFile(m.volumes + "/MendoraUSB/canary.txt", "theirs\n"); },
         "not at", true},
        {"failing ditto", [](FakeMac& m) {
             m.Tool("ditto", "echo 'ditto: cannot copy /sbin' >&2; exit 1\n");
         }, "ditto: cannot copy /sbin", true},
        {"link out of the target", [](FakeMac& m) { m.Erase("ln -s '" + m.outside.toUtf8() + "' \"$v/private\""); },
         "would write outside the USB volume", true},
    };
    for (const Case& c : cases) {
        YosemiteMac mac;
        c.arrange(mac);
        const QStringList before = StatTree(mac.outside) + StatTree(mac.bundle);
        const Outcome o = BuildYosemite(mac);
        EXPECT_EQ(o.finished, 0) << c.name;
        EXPECT_EQ(o.aborted, 0) << c.name;
        ASSERT_EQ(o.failures.size(), 1) << c.name;
        EXPECT_TRUE(o.failures[0].contains(QString::fromUtf8(c.reason))) << c.name << ": " << o.failures[0].toStdString();
        EXPECT_EQ(mac.Calls().filter("diskutil eraseVolume").size(), c.erased ? 1 : 0) << c.name;
        if (!c.erased) {
            EXPECT_TRUE(QFileInfo::exists(mac.volumes + "/USB/old-data.txt")) << c.name;
        }
        EXPECT_EQ(StatTree(mac.outside) + StatTree(mac.bundle), before) << c.name;
    }
    // The failing ditto is the first copy; nothing runs after it.
    YosemiteMac mac;
    mac.Tool("ditto", "exit 1\n");
    BuildYosemite(mac);
    EXPECT_TRUE(mac.Calls().last().startsWith("ditto -rsrc " + mac.S("/bin"))) << mac.Calls().join('\n').toStdString();
    // Another volume of that name keeps what it held, and nothing more.
    YosemiteMac taken;
    WriteFile(taken.volumes + "/MendoraUSB/canary.txt", "theirs\n");
    const QStringList theirs = StatTree(taken.volumes + "/MendoraUSB");
    BuildYosemite(taken);
    EXPECT_EQ(StatTree(taken.volumes + "/MendoraUSB"), theirs);
}

TEST(YosemiteBuildTest, TheUsersLoginHookIsKept)
{
    enum class End { Finished, Stopped, Failed };
    for (const char* hook : {"/Users/someone/hook.sh", ""}) {
        for (End end : {End::Finished, End::Stopped, End::Failed}) {
            YosemiteMac mac;
            if (*hook)
                WriteFile(mac.hook, QByteArray(hook) + "\n");
            if (end == End::Failed)
                mac.Tool("bless", "exit 1\n");
            if (end == End::Stopped)
                mac.Hold(Exactly("ditto -rsrc " + mac.S("/sbin") + " " + mac.T("/sbin")));
            mendora::ThreadBootableTool thread;
            Recorder recorder(thread);
            ASSERT_TRUE(thread.ItemCopyInBootableImageForYoseMite(mac.Request()));
            if (end == End::Stopped) {
                ASSERT_TRUE(mac.WaitHeld());
                mac.stop = 1;
                mac.Release();
            }
            ASSERT_TRUE(thread.wait(300000));
            const Outcome o = recorder.Get();
            EXPECT_EQ(o.finished, end == End::Finished ? 1 : 0) << hook << int(end);
            EXPECT_EQ(o.aborted, end == End::Stopped ? 1 : 0) << hook << int(end);
            EXPECT_EQ(o.failures.size(), end == End::Failed ? 1 : 0) << hook << int(end);
            EXPECT_EQ(FileLines(mac.hook), *hook ? QStringList{hook} : QStringList()) << hook << int(end);
        }
    }
}

TEST(YosemiteBuildTest, AStartDuringABuildIsRefusedAndQuittingStopsTheBuild)
{
    YosemiteMac mac;
    mac.Hold(Exactly("ditto -rsrc " + mac.S("/sbin") + " " + mac.T("/sbin")));
    {
        mendora::ThreadBootableTool thread;
        ASSERT_TRUE(thread.ItemCopyInBootableImageForYoseMite(mac.Request()));
        ASSERT_TRUE(mac.WaitHeld());
        EXPECT_TRUE(thread.ProcessStarted());
        EXPECT_FALSE(thread.ItemCopyInBootableImageForYoseMite(mac.Request()));
        EXPECT_EQ(mac.stop, 0) << "the running build is left alone";
        // The thread is destroyed here, as when the program quits: the held
        // command is ended and the build stops at its next check.
    }
    const QStringList calls = mac.Calls();
    EXPECT_TRUE(calls.last().startsWith("ditto -rsrc " + mac.S("/sbin"))) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.filter("diskutil eraseVolume").size(), 1);
}

TEST(YosemiteBuildTest, OnThisSystemEachReleaseIsRefusedBeforeTheErase)
{
    using T = mendora::ThreadBootableTool;
    const struct { bool (T::*start)(const BootRequest&); const char* refused; } cases[] = {
        {&T::ItemCopyInBootableImageForLion, "diskutil (not available on this system), ditto (not available on this system), "
                                             "bless (not available on this system), kextcache (not available on this system). "
                                             "Nothing was erased."},
        {&T::ItemCopyInBootableImageForMaverick, "diskutil (not available on this system), ditto (not available on this system), "
                                                 "bless (not available on this system). Nothing was erased."},
    };
    for (const auto& c : cases) {
        YosemiteMac mac;
        qunsetenv("SALVORA_TOOLS_DIR");
        T thread;
        Recorder recorder(thread);
        // A window asks the same before its erase warning.
        const QString preflight = thread.Preflight(c.start, mac.Request());
        ASSERT_TRUE((thread.*c.start)(mac.Request()));
        ASSERT_TRUE(thread.wait(60000));
        const Outcome o = recorder.Get();
        ASSERT_EQ(o.failures.size(), 1) << c.refused;
        EXPECT_TRUE(o.failures[0].endsWith(QLatin1String(c.refused))) << o.failures[0].toStdString();
        EXPECT_EQ(preflight, o.failures[0]);
        EXPECT_TRUE(thread.TargetRoot().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(mac.volumes + "/USB/old-data.txt"));
        EXPECT_TRUE(o.texts.isEmpty());
    }
}
