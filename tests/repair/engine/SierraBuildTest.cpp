#include "BootFakes.h"

namespace {

using T = mendora::ThreadBootableTool;

Outcome BuildSierra(FakeMac& mac)
{
    return RunBuild(mac, &T::ItemCopyInBootableImageForSieera).outcome;
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(SierraBuildTest, CopiesItemByItemAndRemovesWhatTheVolumeDoesNotNeed)
{
    ModernMac mac;
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = BuildSierra(mac);
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();

    for (const char* item : {"/bin/ls", "/sbin/launchd", "/private/etc/hosts", "/private/etc/sudoers", "/usr/bin/ssh",
                             "/private/var/db/BootCache.data", "/private/var/at/at.deny",
                             "/Library/Preferences/com.apple.P2PSupervisor.plist",
                             "/private/var/root/Library/Preferences/.GlobalPreferences.plist",
                             "/System/Library/CoreServices/boot.efi", "/System/Library/CoreServices/SystemVersion.plist",
                             "/System/Library/CoreServices/Installer.app/Contents/Info.plist",
                             "/System/Library/Frameworks/Kit.framework/Versions/A/Kit",
                             "/System/Library/PrelinkedKernels/prelinkedkernel"})
        EXPECT_TRUE(SameBytes(mac.S(item), mac.T(item))) << item;
    // CoreServices without the removed items.
    for (const char* removed : {"Finder.app", "Dock.app", "Setup Assistant.app", "Applications", "CrashReporterSupportHelper"})
        EXPECT_FALSE(QFileInfo::exists(mac.T("/System/Library/CoreServices/") + removed)) << removed;
    EXPECT_FALSE(QFileInfo::exists(mac.T("/bin/bash")));
    EXPECT_EQ(Entries(mac.T("/System/Library/UserEventPlugins")),
              (QStringList{"SCMonitor.plugin", "com.apple.KeyStore.plugin", "com.apple.cts.plugin", "com.apple.networkd.plugin"}));
    EXPECT_EQ(Entries(mac.T("/System/Library/PrelinkedKernels")), QStringList{"prelinkedkernel"});
    for (const char* empty : {"/System/Library/Sounds", "/System/Library/StartupItems", "/System/Library/Video", "/Volumes",
                              "/Library/Keychains", "/private/var/agentx"}) {
        EXPECT_TRUE(QFileInfo(mac.T(empty)).isDir()) << empty;
        EXPECT_EQ(Entries(mac.T(empty)), QStringList()) << empty;
    }
    for (const char* link : {"/etc", "/var", "/tmp"})
        EXPECT_TRUE(QFileInfo(mac.T(link)).isSymLink()) << link;
    EXPECT_TRUE(QFileInfo(mac.T("/var/root/Desktop")).isDir());
    EXPECT_TRUE(SameBytes(mac.reserved + "/10.12/preinstall", mac.T("/preinstall")));
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(QFileInfo(mac.T("/.CorvanebootFile")).size(), 1024);
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore);

    // Secrets: /private/etc and /private/var/db come without them, root's keychains not at all.
    QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        EXPECT_FALSE(FileContents(file).contains(kSecretMark)) << file.toStdString();
    }
    ExpectShippedAccounts(mac);
    EXPECT_FALSE(o.skipped.filter("/private/var/root/Library/KeyChains: a host secret").isEmpty()) << o.skipped.join('\n').toStdString();

    // The texts: 50, 48 and 42 (root at the console) in the three parts of the procedure.
    ASSERT_EQ(o.texts.size(), 140);
    EXPECT_EQ(o.texts.first(), "Erasing volume...");
    EXPECT_EQ(o.texts[1], "Copying item from /bin");
    EXPECT_EQ(o.texts.mid(o.texts.indexOf("Copying item from /Library/Logs"), 2),
              (QStringList{"Copying item from /Library/Logs", "Copying item from /Library/Logs/DiagnosticReports"}));
    EXPECT_EQ(o.texts[49], "Copying item from /Library/WebServer");
    EXPECT_EQ(o.texts[50], "Copying item from /private/etc");
    EXPECT_EQ(o.texts[51], "Copying item from  /private/var");
    EXPECT_TRUE(o.texts.contains("Copying item from  /System/Library/Assets"));
    EXPECT_TRUE(o.texts.contains("Copying item from  /System/Library/Perl"));
    EXPECT_FALSE(o.texts.contains("Copying item from /System/Users"));
    EXPECT_EQ(o.texts.mid(o.texts.size() - 3),
              (QStringList{"Copying item from /usr", "Verify Permissions", "Finishing Image Creation"}));
    EXPECT_EQ(o.maxima, QList<uint>{100});
    EXPECT_TRUE(o.progress.isEmpty());
    EXPECT_EQ(o.finishProgress, 1);

    // The shared cache: this system's tool, by name, with -root on the target.
    const QStringList calls = mac.Calls();
    EXPECT_EQ(calls.filter(QRegularExpression("update_dyld_shared_cache")),
              QStringList{"update_dyld_shared_cache -root " + mac.Target()});
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{BlessCall(mac), "vsdbutil -d " + mac.Target()}));
    EXPECT_TRUE(calls.filter(QRegularExpression("^(launchctl|louch) ")).isEmpty());
}

TEST(SierraBuildTest, RemovalsActOnlyUnderTheTarget)
{
    ModernMac mac;
    // A copied link that leads out of the volume: its removal is refused.
    QDir(mac.S("/System/Library/CoreServices/Dock.app")).removeRecursively();
    WriteFile(mac.outside + "/Dock.app/keep", "theirs\n");
    QFile::link(mac.outside + "/Dock.app", mac.S("/System/Library/CoreServices/Dock.app"));
    const QStringList before = StatTree(mac.outside);
    const Outcome o = BuildSierra(mac);
    ASSERT_EQ(o.failures.size(), 1);
    EXPECT_TRUE(o.failures[0].contains("outside the USB volume")) << o.failures[0].toStdString();
    EXPECT_EQ(StatTree(mac.outside), before);
}

TEST(SierraBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held;
        std::function<QString(const FakeMac&)> last;
        const char* lastText;
        int finishProgress;
    };
    const Case cases[] = {
        {"/var copy", [](const FakeMac& m) { return Exactly("cp -R " + m.S("/var") + " " + m.Target()); },
         [](const FakeMac& m) { return "rm -f " + m.T("/bin/bash"); }, "Copying item from /System/Library/WidgetResources", 0},
        {"CoreServices copy",
         [](const FakeMac& m) { return Exactly("ditto " + m.S("/System/Library/CoreServices") + " " + m.T("/System/Library/CoreServices")); },
         [](const FakeMac& m) { return "ditto " + m.S("/System/Library/CoreServices"); }, "Copying item from /System/Library/CoreServices", 0},
        {"bundle copy", [](const FakeMac& m) { return Exactly("ditto " + m.bundle + " " + m.T("/Applications/Mendora Süite.app")); },
         [](const FakeMac& m) { return "vsdbutil -a " + m.Target(); }, "Verify Permissions", 0},
        {"sudo modes", [](const FakeMac& m) { return Exactly("chmod -R 0700 " + m.T("/private/var/db/sudo")); },
         [](const FakeMac& m) { return "update_dyld_shared_cache -root " + m.Target(); }, "Verify Permissions", 0},
        {"bless", [](const FakeMac& m) { return Exactly(BlessCall(m)); },
         [](const FakeMac& m) { return "vsdbutil -d " + m.Target(); }, "Finishing Image Creation", 1},
    };
    for (const Case& c : cases) {
        ModernMac mac;
        const Built b = RunBuild(mac, &T::ItemCopyInBootableImageForSieera, c.held(mac));
        const Outcome& o = b.outcome;
        EXPECT_EQ(o.aborted, 1) << c.name;
        EXPECT_TRUE(o.failures.isEmpty()) << c.name << o.failures.join('\n').toStdString();
        EXPECT_EQ(o.finishProgress, c.finishProgress) << c.name;
        EXPECT_EQ(o.texts.value(o.texts.size() - 1), QString::fromUtf8(c.lastText)) << c.name;
        const QStringList calls = mac.Calls().filter(QRegularExpression("^(?!defaults )"));
        EXPECT_TRUE(calls.value(calls.size() - 1).startsWith(c.last(mac))) << c.name << " " << calls.join('\n').toStdString();
        EXPECT_EQ(b.mountedName, "MendoraUSB") << c.name;
        EXPECT_FALSE(QFileInfo::exists(mac.hook)) << c.name;
    }
}

TEST(SierraBuildTest, TheUsersLoginHookIsKeptBy1012And1013)
{
    const struct { const char* release; bool (T::*start)(const BootRequest&); const char* held; } releases[] = {
        {"10.12", &T::ItemCopyInBootableImageForSieera, "ditto .*/System/Library/Kernels .*"},
        {"10.13", &T::ItemCopyInBootableImageForHighSierra, "rsync .*"},
    };
    for (const auto& r : releases) {
        for (const char* hook : {"/Users/someone/hook.sh", ""}) {
            for (bool stopped : {false, true}) {
                ModernMac mac;
                if (*hook)
                    WriteFile(mac.hook, QByteArray(hook) + "\n");
                const Outcome o = RunBuild(mac, r.start, stopped ? QLatin1String(r.held) : QString()).outcome;
                const std::string what = std::string(r.release) + " " + hook + (stopped ? " stopped" : " finished");
                EXPECT_EQ(o.finished, stopped ? 0 : 1) << what << o.failures.join('\n').toStdString();
                EXPECT_EQ(o.aborted, stopped ? 1 : 0) << what;
                EXPECT_EQ(mac.Calls().filter("defaults write com.apple.loginwindow LoginHook /preinstall").size(), 1) << what;
                EXPECT_EQ(FileLines(mac.hook), *hook ? QStringList{hook} : QStringList()) << what;
                EXPECT_TRUE(mac.Calls().filter(QRegularExpression("^(launchctl|louch) ")).isEmpty()) << what;
            }
        }
    }
}
