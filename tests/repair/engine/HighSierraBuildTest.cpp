#include "BootFakes.h"

#include "bootable/BootableCopyRules.h"
#include "bootable/HighSierraSteps.h"

namespace {

// What the 10.13 copy must take, prune or drop on the fake system.
const char* const kCopied[] = {
    "/bin/ls", "/sbin/launchd", "/private/etc/hosts", "/private/etc/pam.d/sudo", "/usr/bin/ssh", "/usr/lib/libSystem.B.dylib",
    "/System/Library/CoreServices/boot.efi", "/System/Library/Frameworks/Kit.framework/Versions/A/Kit",
    "/Library/Preferences/com.apple.P2PSupervisor.plist", "/private/var/at/at.deny",
    "/private/var/root/Library/Preferences/.GlobalPreferences.plist",
};
const char* const kLeftOut[] = {
    // pruned inside included items
    "/usr/local/bin/tool", "/Library/Caches/decoy.db", "/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache",
    "/System/Library/CoreServices/Finder.app/Contents/Info.plist", "/private/var/log/apache2/access_log",
    "/private/var/db/sudo/ts", "/System/Library/Sounds/Ping.aiff",
    // top-level items the includes do not name
    "/mach_kernel", "/Stray/top-level.txt", "/Users/someone/Documents/letter.txt", "/Applications/Other.app/x",
};

Outcome BuildHighSierra(FakeMac& mac)
{
    return RunBuild(mac, &mendora::ThreadBootableTool::ItemCopyInBootableImageForHighSierra).outcome;
}

} // namespace

TEST(HighSierraBuildTest, CopiesTheSystemInOneFilteredRsyncRun)
{
    ModernMac mac;
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = BuildHighSierra(mac);
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);

    for (const char* item : kCopied)
        EXPECT_TRUE(SameBytes(mac.S(item), mac.T(item))) << item;
    for (const char* item : kLeftOut)
        EXPECT_FALSE(QFileInfo::exists(mac.T(item))) << item;
    // Secrets stay off, also inside the included /private and /Library.
    QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        EXPECT_FALSE(FileContents(file).contains(kSecretMark)) << file.toStdString();
    }
    // The accounts are the shipped ones; no other secret has a path on the target.
    for (const char* secret : yosemite::kSecrets) {
        if (QByteArray(secret).startsWith("/private/var/db/dslocal/"))
            EXPECT_TRUE(SameBytes(mac.reserved + "/Accounts" + secret, mac.T(secret))) << secret;
        else
            EXPECT_FALSE(QFileInfo::exists(mac.T(secret))) << secret;
    }

    // The folders the copy leaves out, the marker file, the login script and the bundle.
    for (const char* folder : {"/private/var/log", "/private/var/tmp", "/System/Library/StartupItems", "/Volumes",
                               "/var/root/Desktop", "/Library/Updates", "/private/tmp"})
        EXPECT_TRUE(QFileInfo(mac.T(folder)).isDir()) << folder;
    for (const char* link : {"/etc", "/var", "/tmp"})
        EXPECT_TRUE(QFileInfo(mac.T(link)).isSymLink()) << link;
    EXPECT_EQ(QFileInfo(mac.T("/.CorvanebootFile")).size(), 1024);
    EXPECT_TRUE(SameBytes(mac.reserved + "/10.12/preinstall", mac.T("/preinstall")));
    EXPECT_TRUE(SameBytes(mac.S("/private/var/root/Library/Preferences/com.apple.loginwindow.plist"),
                          mac.T("/private/var/root/Library/Preferences/com.apple.loginwindow.plist")));
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore);

    EXPECT_EQ(o.texts, (QStringList{"Erasing volume...", "Copying items from /System/Library, /Library, /private, /etc, /usr...",
                                    "Copying items from /Library"}));
    // Measured progress: the window reads the volume's use; the build sets 100 and ends it.
    EXPECT_EQ(o.maxima, QList<uint>{100});
    EXPECT_TRUE(o.progress.isEmpty());
    EXPECT_EQ(o.finishProgress, 1);

    const QStringList calls = mac.Calls();
    EXPECT_EQ(calls.filter(QRegularExpression("^(vsdbutil|diskutil enableOwnership) ")),
              (QStringList{"vsdbutil -a " + mac.Target(), "diskutil enableOwnership " + mac.Target()}));
    EXPECT_EQ(calls.filter(QRegularExpression("^bless ")), (QStringList{BlessCall(mac), BlessCall(mac)}));
    EXPECT_EQ(calls.last(), BlessCall(mac));
    EXPECT_EQ(calls.filter(QRegularExpression("^rsync ")).size(), 1);
    EXPECT_TRUE(calls.filter(QRegularExpression("^(launchctl|louch|update_dyld_shared_cache) ")).isEmpty())
        << calls.join('\n').toStdString();
}

TEST(HighSierraBuildTest, TheRsyncWordsAreTheSecretsThenBothListsInOrder)
{
    const QStringList args = SystemCopyArguments("/", "/Volumes/MendoraUSB", HighSierraCopyIncludes(), HighSierraCopyExcludes());
    ASSERT_EQ(args.first(), "-avxhpog");
    // The secret excludes come before every include.
    QStringList secrets, includes, excludes;
    for (int i = 1; i < args.size() - 2; i += 2) {
        ASSERT_TRUE(args[i] == "--include" || args[i] == "--exclude") << args[i].toStdString();
        if (args[i] == "--include")
            includes << args[i + 1];
        else
            (includes.isEmpty() ? secrets : excludes) << args[i + 1];
    }
    for (const char* secret : {"/private/etc/master.passwd", "/private/var/db/dslocal", "/private/etc/ssh/ssh_host_*",
                               "/Library/Keychains/System.keychain", "/private/var/log/authd.log"})
        EXPECT_TRUE(secrets.contains(QLatin1String(secret))) << secret;
    EXPECT_EQ(includes, (QStringList{"/.com.apple.timemachine.donotpresent", "/.DocumentRevisions-V100", "/.file", "/.fseventsd",
                                     "/.DS_Store", ".DocumentRevisions-V100", "/.PKInstallSandboxManager-SystemSoftware",
                                     "/.Spotlight-V100", "/.TemporaryItems", "/.fseventsd", "/.hotfiles.btree", "/.vol",
                                     "/Library", "/Network", "/System", "/bin", "/cores", "/dev", "/etc", "/home", "/net",
                                     "/private", "/sbin", "/tmp", "/usr", "/var"}));
    ASSERT_EQ(excludes.size(), 216);
    QList<int> applications;
    for (int i = 0; i < excludes.size(); ++i) {
        if (excludes[i] == "/Applications")
            applications << i + 1;
    }
    EXPECT_EQ(applications, (QList<int>{9, 18, 40, 44, 77, 108}));
    EXPECT_EQ(excludes.first(), "/usr/include");
    EXPECT_EQ(excludes.indexOf("/System/Library/Caches"), excludes.indexOf("/System/Library/BridgeSupport") + 1);
    EXPECT_EQ(excludes.indexOf("/System/Library/Caches/com.apple.Components2.SystemCache.Components"),
              excludes.indexOf("/System/Library/Caches") + 1);
    EXPECT_FALSE(excludes.contains("/System/Library/Caches/com.apple.app-sandbox-cache.plist"));
    EXPECT_EQ(excludes.indexOf("/private/var/mail"), excludes.indexOf("/private/var/ma") + 1);
    EXPECT_EQ(excludes.mid(excludes.size() - 3), (QStringList{"/Users", "/System/Library/Videos", "/*"}));
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"/", "/Volumes/MendoraUSB"}));

    // The recovery build's lists: the same shape, without the 10.13 repeats.
    const QStringList recovery =
        SystemCopyArguments("/", "/Volumes/R", RecoveryCopyIncludes(), RecoveryCopyExcludes());
    EXPECT_EQ(recovery.count("--include"), 25);
    EXPECT_EQ(recovery.count("--exclude"), secrets.size() + 211);
    EXPECT_EQ(RecoveryCopyExcludes().count("/Applications"), 1);
    EXPECT_TRUE(RecoveryCopyExcludes().contains("/System/Library/Caches/com.apple.app-sandbox-cache.plist"));
}

TEST(HighSierraBuildTest, StopsAtTheNextCheckAfterTheHeldCommand)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held;
        std::function<QString(const FakeMac&)> last;   // the start of the last command the build runs
        const char* lastText;
    };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         [](const FakeMac& m) { return "vsdbutil -a " + m.Target(); }, "Erasing volume..."},
        {"login hook", [](const FakeMac&) { return QStringLiteral("defaults write com\\.apple\\.loginwindow LoginHook /preinstall"); },
         [](const FakeMac&) { return QStringLiteral("rsync -avxhpog "); },
         "Copying items from /System/Library, /Library, /private, /etc, /usr..."},
        {"system copy", [](const FakeMac&) { return QStringLiteral("rsync .*"); },
         [](const FakeMac&) { return QStringLiteral("rsync -avxhpog "); },
         "Copying items from /System/Library, /Library, /private, /etc, /usr..."},
        {"bundle copy", [](const FakeMac& m) { return Exactly("ditto " + m.bundle + " " + m.T("/Applications/Mendora Süite.app")); },
         [](const FakeMac& m) { return BlessCall(m); }, "Copying items from /Library"},
    };
    for (const Case& c : cases) {
        ModernMac mac;
        const Built b = RunBuild(mac, &mendora::ThreadBootableTool::ItemCopyInBootableImageForHighSierra, c.held(mac));
        const Outcome& o = b.outcome;
        EXPECT_EQ(o.aborted, 1) << c.name;
        EXPECT_TRUE(o.failures.isEmpty()) << c.name << o.failures.join('\n').toStdString();
        EXPECT_EQ(o.finishProgress, 0) << c.name;
        EXPECT_EQ(o.maxima, QList<uint>{100}) << c.name;
        EXPECT_EQ(o.texts.value(o.texts.size() - 1), QString::fromUtf8(c.lastText)) << c.name;
        const QStringList calls = mac.Calls().filter(QRegularExpression("^(?!defaults )"));
        EXPECT_TRUE(calls.value(calls.size() - 1).startsWith(c.last(mac))) << c.name << " " << calls.join('\n').toStdString();
        EXPECT_EQ(b.mountedName, "MendoraUSB") << c.name;
        EXPECT_TRUE(b.processRunning) << c.name;
        EXPECT_FALSE(QFileInfo::exists(mac.hook)) << c.name << ": the login hook is gone again";
    }
}

TEST(HighSierraBuildTest, AMissingReservedFolderEndsTheBuildBeforeTheErase)
{
    ModernMac mac;
    QDir(mac.reserved + "/10.12").removeRecursively();
    const Outcome o = BuildHighSierra(mac);
    ASSERT_EQ(o.failures.size(), 1);
    EXPECT_TRUE(o.failures[0].contains(mac.reserved + "/10.12")) << o.failures[0].toStdString();
    EXPECT_TRUE(mac.Calls().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mac.volumes + "/USB/old-data.txt"));
}

// A stopped build whose login hook cannot be put back says so, beside the stop.
TEST(HighSierraBuildTest, ALoginHookThatCannotBePutBackIsReportedAfterAStop)
{
    ModernMac mac;
    const QByteArray hook = mac.hook.toUtf8();
    mac.Tool("defaults", "case \"$1\" in\n"
                         "read) echo \"The domain/default pair of ($2, $3) does not exist\" >&2; exit 1;;\n"
                         "write) printf '%s\\n' \"$4\" > '" + hook + "';;\n"
                         "delete) echo 'Could not write domain' >&2; exit 1;;\n"
                         "esac\n");
    const Built b = RunBuild(mac, &mendora::ThreadBootableTool::ItemCopyInBootableImageForHighSierra,
                             QStringLiteral("rsync .*"));
    EXPECT_EQ(b.outcome.aborted, 1);
    EXPECT_EQ(b.outcome.failures, QStringList{"The login hook of this system could not be put back."});
}
