#include "BootFakes.h"

namespace {

using T = mendora::ThreadBootableTool;

const char* const kSpindump = "/private/var/db/spindump/OLDDSC-2EE256F9-41E3-3B52-9DBA-A072EA8727F5";

// A running 10.11 system: the shared fake with the items this build names,
// and the support file beside the reserved items.
class ElCapitanMac : public ModernMac
{
public:
    ElCapitanMac()
    {
        for (const char* item : {"/private/etc/ssh/ssh_config", "/private/etc/rc.common", kSpindump,
                                 "/System/Library/CoreServices/AppleFileServer.app/Contents/Info.plist",
                                 "/System/Library/Perl/5.18/darwin-thread-multi-2level/POSIX.pm",
                                 "/System/Library/SystemConfiguration/Logger.bundle/Contents/Info.plist",
                                 "/usr/share/misc/bootblockdata"})
            WriteFile(root + QLatin1String(item), QByteArray("item ") + item + "\n");
        WriteFile(root + "/private/etc/ssh/ssh_host_ed25519_key", kSecretMark + " ed25519\n");
        supportFile = QFileInfo(reserved).path() + "/.SupportFile";
        EXPECT_EQ(QProcess::execute("/usr/bin/cp", {QStringLiteral(MENDORA_RESERVED_ITEMS "/../.SupportFile"), supportFile}), 0);
        Tool("kextcache", "");
    }
    QString supportFile;
};

Outcome BuildElCapitan(FakeMac& mac)
{
    return RunBuild(mac, &T::ItemCopyInBootableImageForEICaption).outcome;
}

} // namespace

TEST(ElCapitanBuildTest, CopiesItemByItemWithMilestones)
{
    ElCapitanMac mac;
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = BuildElCapitan(mac);
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();

    // The milestones of the four parts of the procedure.
    QList<uint> expected;
    for (uint v = 1; v <= 21; ++v)
        expected << v;
    expected << 24 << 25 << 26;
    for (uint v = 28; v <= 41; ++v)
        expected << v;
    expected << 41;
    for (uint v = 42; v <= 51; ++v)
        expected << v;
    expected << 52 << 53 << 54 << 58 << 60 << 70 << 72 << 75 << 80 << 85 << 89 << 90 << 91 << 92 << 95 << 98 << 99 << 100;
    EXPECT_EQ(o.maxima, QList<uint>{252});
    EXPECT_EQ(o.progress, expected);
    EXPECT_EQ(o.finishProgress, 0);

    // Texts as given, with their double and trailing blanks.
    for (const char* text : {"Copying item from /bin", "Copying item from  /private/var", "Copying item from /private/var/db",
                             "Copying item from  /System/Library/Perl/5.18/darwin-thread-multi-2level/POSIX.pm ",
                             "Copying item from  /System/Library/Perl/5.18/warnings  ",
                             "Copying reserved items to /Applications", "Copying reserved items to  /Library"})
        EXPECT_TRUE(o.texts.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(o.texts.first(), "Erasing volume...");
    EXPECT_EQ(o.texts.mid(o.texts.indexOf("Copying item from /usr/share"), 2),
              (QStringList{"Copying item from /usr/share", "Copying item from /usr/share/icu"}));
    EXPECT_EQ(o.texts.mid(o.texts.size() - 2), (QStringList{"Verify Permissions", "Finishing Image Creation"}));

    for (const char* item : {"/bin/ls", "/private/etc/hosts", "/private/etc/rc.common", "/private/etc/ssh/ssh_config",
                             "/private/var/db/BootCache.data", "/System/Library/CoreServices/boot.efi",
                             "/System/Library/CoreServices/AppleFileServer.app/Contents/Info.plist",
                             "/System/Library/Perl/5.18/darwin-thread-multi-2level/POSIX.pm",
                             "/System/Library/SystemConfiguration/Logger.bundle/Contents/Info.plist",
                             "/usr/share/misc/bootblockdata", "/usr/share/zoneinfo/US/Pacific",
                             "/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache"})
        EXPECT_TRUE(SameBytes(mac.S(item), mac.T(item))) << item;
    EXPECT_FALSE(QFileInfo::exists(mac.T(kSpindump))) << "one machine's spindump entries stay off";
    const QString release = mac.reserved + QStringLiteral("/10.11");
    for (const char* item : {"/Library/Preferences/SystemConfiguration/autodiskmount.plist",
                             "/Library/Managed Preferences/root/com.apple.SetupAssistant.plist", "/private/etc/rc.imaging",
                             "/private/var/root/.profile", "/System/Installation/README.txt",
                             "/System/Library/CoreServices/bootbase.efi",
                             "/System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"})
        EXPECT_TRUE(SameBytes(release + QLatin1String(item), mac.T(item))) << item;
    EXPECT_TRUE(SameBytes(release + "/System/Library/com.apple.recovery.boot/PlatformSupport.plist",
                          mac.T("/System/Library/CoreServices/com.apple.recovery.boot/PlatformSupport.plist")));
    EXPECT_TRUE(SameBytes(mac.supportFile, mac.T("/.SupportFile")));
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "modes and owners change on the private stage only";

    QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        EXPECT_FALSE(FileContents(file).contains(kSecretMark)) << file.toStdString();
    }
    ExpectShippedAccounts(mac);

    const QStringList calls = mac.Calls();
    EXPECT_EQ(calls.filter(QRegularExpression("^(kextcache|update_dyld_shared_cache) ")),
              (QStringList{"update_dyld_shared_cache -root " + mac.Target(),
                           "kextcache -K " + mac.S("/System/Library/Kernels/kernel") + " -prelinked-kernel "
                               + mac.T("/System/Library/PrelinkedKernels/prelinkedkernel") + " "
                               + mac.T("/System/Library/Extensions")}));
    EXPECT_EQ(calls.filter(QRegularExpression("^chown -R system ")).size(), 1);
    EXPECT_TRUE(calls.filter(QRegularExpression("^ch(own|grp|mod) .*" + QRegularExpression::escape(mac.reserved))).isEmpty())
        << calls.join('\n').toStdString();
    EXPECT_EQ(calls.last(), "vsdbutil -d " + mac.Target());
    EXPECT_FALSE(QFileInfo::exists(mac.hook)) << "no login hook is set for 10.11";
}

TEST(ElCapitanBuildTest, WithoutTheReservedItemsNothingChanges)
{
    ElCapitanMac mac;
    QDir(mac.reserved).removeRecursively();
    const QStringList before = StatTree(mac.bundle) + StatTree(mac.root);
    const Outcome o = BuildElCapitan(mac);
    ASSERT_EQ(o.failures.size(), 1);
    EXPECT_TRUE(o.failures[0].contains(mac.reserved + "/10.11")) << o.failures[0].toStdString();
    EXPECT_TRUE(mac.Calls().isEmpty());
    EXPECT_EQ(StatTree(mac.bundle) + StatTree(mac.root), before);
}

TEST(ElCapitanBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held;
        std::function<QString(const FakeMac&)> last;
        const char* lastText;
        uint lastProgress;
    };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [](const FakeMac& m) { return "chown -f -R root " + m.Target(); }, "Erasing volume...", 1},
        {"private/etc copy", [](const FakeMac&) { return QStringLiteral("cp -R .*/private/etc/hosts .*"); },
         [](const FakeMac&) { return QStringLiteral("mkdir -p "); }, "Copying item from  /private/var/agentx", 5},
        {"Extensions", [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.S("/System/Library/Extensions") + " " + m.T("/System/Library/Extensions")); },
         [](const FakeMac& m) { return "ditto -rsrc " + m.S("/System/Library/Extensions"); },
         "Copying item from  /System/Library/Extensions", 21},
        {"bundle copy", [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.bundle + " " + m.T("/Applications/Mendora Süite.app")); },
         [](const FakeMac& m) { return "chown -f -R system " + m.Target(); }, "Verify Permissions", 92},
    };
    for (const Case& c : cases) {
        ElCapitanMac mac;
        const Built b = RunBuild(mac, &T::ItemCopyInBootableImageForEICaption, c.held(mac));
        const Outcome& o = b.outcome;
        EXPECT_EQ(o.aborted, 1) << c.name;
        EXPECT_TRUE(o.failures.isEmpty()) << c.name << o.failures.join('\n').toStdString();
        EXPECT_EQ(o.texts.value(o.texts.size() - 1), QString::fromUtf8(c.lastText)) << c.name;
        EXPECT_EQ(o.progress.value(o.progress.size() - 1), c.lastProgress) << c.name;
        const QStringList calls = mac.Calls();
        EXPECT_TRUE(calls.value(calls.size() - 1).startsWith(c.last(mac))) << c.name << " " << calls.join('\n').toStdString();
        EXPECT_EQ(b.mountedName, "MendoraUSB") << c.name;
    }
}
