#include "BootFakes.h"

#include "bootable/BootableCopyRules.h"

#include <QRegularExpression>

namespace {

// Items of the running 10.9 system that the procedure names, copied to the same
// place on the target; some come in through multi-source cp steps into folders.
const char* const kNamedItems[] = {
    "/bin/ls",
    "/sbin/launchd",
    "/Library/Graphics/Image Units/Scale.plugin/Contents/Info.plist",
    "/Library/Preferences/com.apple.Bluetooth.plist",
    "/Library/Scripts/VoiceOver/Time Of Day.applescript",
    "/mach_kernel",
    "/private/etc/hosts",
    "/private/etc/rc.common",
    "/private/etc/pam.d/sudo",
    "/private/var/at/at.deny",
    "/private/var/db/BootCache.data",
    "/private/var/log/emond/StoreData",
    "/private/var/rpc/ncacn_np",
    "/private/var/spool/mqueue/queue",
    "/System/Library/Accessibility/Access.bundle/Contents/Info.plist",
    "/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache",
    "/System/Library/CoreServices/boot.efi",
    "/System/Library/CoreServices/coreservicesd",
    "/System/Library/CoreServices/Installer.app/Contents/Info.plist",
    "/System/Library/CoreServices/Applications/Network Utility.app/Contents/Info.plist",
    "/System/Library/CoreServices/Menu Extras/AirPort.menu/Contents/Info.plist",
    "/System/Library/Input Methods/KoreanIM.app/Contents/Info.plist",
    "/System/Library/Input Methods/Kotoeri.app/Contents/Info.plist",
    "/System/Library/Extensions/Storage.kext/Contents/Info.plist",
    "/System/Library/OpenDirectory/Configurations/Local.plist",
    "/System/Library/Perl/5.16/strict.pm",
    "/System/Library/Perl/Extras/5.12/darwin-thread-multi-2level/Foundation.pm",
    "/System/Library/Printers/Libraries/USBGenericTOPrintingClass.plugin/Contents/Info.plist",
    "/System/Library/Sandbox/Profiles/system.sb",
    "/System/Library/Sandbox/Profiles/com.apple.cf.appsleepd.sb",
    "/System/Library/PrivateFrameworks/Login.framework/Versions/A/Login",
    "/System/Library/Speech/Synthesizers/MacinTalk.SpeechSynthesizer/Contents/Info.plist",
    "/System/Library/Speech/Voices/Fred.SpeechVoice/Contents/Info.plist",
    "/System/Library/Speech/Voices/YannickCompactBase.SpeechVoice/Contents/Info.plist",
    "/System/Library/SystemConfiguration/IPMonitor.bundle/Contents/Info.plist",
    "/System/Library/SystemConfiguration/LinkConfiguration.bundle/Contents/Info.plist",
    "/System/Library/User Template/English.lproj/Desktop/.localized",
    "/System/Library/UserEventPlugins/EAPOLMonitor.plugin/Contents/Info.plist",
    "/usr/bin/ssh",
    "/usr/libexec/PlistBuddy",
    "/usr/libexec/sandboxd",
    "/usr/share/man/man1/ssh.1",
    "/usr/share/man/man5/moduli.5",
    "/usr/share/man/man8/pam_nologin.8",
    "/usr/share/mecabra/common/descriptions",
    "/usr/share/sandbox/webdav_agent.sb",
    "/usr/share/zoneinfo/US/Pacific",
    "/usr/standalone/i386/boot.efi",
};

// Items the procedure does not name: they stay off the target.
const char* const kDecoys[] = {
    "/private/etc/decoy.conf",
    "/private/var/log/system.log",
    "/private/var/db/decoy.db",
    "/Library/Caches/decoy.db",
    "/System/Library/CoreServices/Finder.app/Contents/Info.plist",
    "/System/Library/LaunchDaemons/com.example.host.plist",
    "/System/Library/Sandbox/Profiles/decoy.sb",
    "/System/Library/Speech/Voices/Alex.SpeechVoice/Contents/Info.plist",
    "/usr/libexec/decoyd",
    "/usr/share/man/man1/decoy.1",
    "/usr/share/zoneinfo/Europe/Paris",
    "/Users/someone/Documents/letter.txt",
};

// Host secrets, most where the procedure names them.
const char* const kSecrets[] = {
    "/private/etc/ssh_host_rsa_key",
    "/private/etc/ssh_host_dsa_key",
    "/private/etc/ssh_host_key",
    "/private/etc/master.passwd",
    "/private/var/db/dslocal/nodes/Default/users/root.plist",
    "/Library/Keychains/System.keychain",
    "/private/var/db/SystemKey",
};

class MavericksMac : public FakeMac
{
public:
    MavericksMac()
        : FakeMac({std::begin(kNamedItems), std::end(kNamedItems)}, {std::begin(kDecoys), std::end(kDecoys)},
                  {std::begin(kSecrets), std::end(kSecrets)})
    {
        // The release folder's own sub-folder, for another release.
        WriteFile(reserved + "/10.9/10.8/System/Installation/other.txt", "another release\n");
    }
};

// The whole run's progress values, in the order they are sent.
const QList<uint> kProgress = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                               19, 21, 22, 23, 24, 25, 26, 28, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40,
                               41, 42, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 60, 62, 65, 66,
                               68, 70, 73, 77, 80, 81, 85, 86, 87, 88, 93, 94, 95, 96, 97, 98, 100};

} // namespace

TEST(MavericksBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    MavericksMac mac;
    const QStringList bundleBefore = StatTree(mac.bundle);
    mendora::ThreadBootableTool thread;
    Recorder recorder(thread, mac.log);
    ASSERT_TRUE(thread.ItemCopyInBootableImageForMaverick(mac.Request()));
    ASSERT_TRUE(thread.wait(300000));
    const Outcome o = recorder.Get();
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);
    EXPECT_EQ(o.aborted, 0);

    ExpectOnlyTheNamedItems(mac);
    // Another release's sub-folder stays off the target (the bundle copy holds it).
    QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        if (!file.startsWith(mac.T("/Applications/"))) {
            EXPECT_FALSE(file.contains("/10.8/")) << file.toStdString();
        }
    }
    ExpectShippedAccounts(mac);
    // The folders the list makes, each one level at a time.
    for (const char* folder : {"/.vol", "/dev", "/Library/Logs/Xsan/debug", "/private/var/yp/binding", "/Volumes",
                               "/System/Library/Caches/com.apple.kext.caches/Directories/System/Library/Extensions",
                               "/System/Library/StartupItems", "/usr/share/man/man8"})
        EXPECT_TRUE(QFileInfo(mac.T(folder)).isDir()) << folder;

    ExpectReservedItemsAndBundle(mac, "10.9");
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";

    const QStringList journal = mac.Calls();
    EXPECT_TRUE(journal.filter(QRegularExpression("^kextcache ")).isEmpty()) << "the kernel cache is copied, not built";
    EXPECT_EQ(journal.filter(QRegularExpression("^bless ")).size(), 2);
    EXPECT_EQ(journal.filter(QRegularExpression("^ch(own|grp) -f -R ")),
              (QStringList{"chown -f -R root " + mac.Target(), "chgrp -f -R wheel " + mac.Target()}));

    // Texts, progress and their places among the commands.
    EXPECT_EQ(o.texts, FileLines(QStringLiteral(MENDORA_TEST_DATA "/mavericks-status.txt")));
    EXPECT_EQ(o.maxima, QList<uint>{252});
    EXPECT_EQ(o.progress, kProgress);
    const int erase = int(journal.indexOf(QRegularExpression("^diskutil eraseVolume .*")));
    ASSERT_GE(erase, 0);
    EXPECT_EQ(journal.mid(erase + 1, 3),
              (QStringList{"diskutil info disk9s1", "» max 252", "» progress 1"}));
    const int scripts = int(journal.indexOf("» Copying item from /Library/Scripts"));
    ASSERT_GE(scripts, 0);
    EXPECT_EQ(journal.value(scripts + 1), "» progress 9");
    EXPECT_TRUE(journal.value(scripts + 2).startsWith("ditto -rsrc " + mac.S("/Library/Scripts/VoiceOver/Time Of Day.applescript")));
    EXPECT_EQ(journal.last(), "» progress 100");

    EXPECT_FALSE(o.skipped.filter("/private/etc/master.passwd: ").isEmpty()) << o.skipped.join('\n').toStdString();
    EXPECT_FALSE(o.skipped.filter("/private/var/db/dslocal/nodes/Default/users: ").isEmpty());
}

TEST(MavericksBuildTest, StopsAtTheNextCheckWithoutTheValueAfterIt)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held;  // the command running when the stop comes
        std::function<QString(const FakeMac&)> last;  // the last command the build runs
        const char* lastText;
        uint lastProgress;
    };
    const auto ditto = [](const char* path) {
        return [path](const FakeMac& m) { return Exactly("ditto -rsrc " + m.S(path) + " " + m.T(path)); };
    };
    const auto dittoStart = [](const char* path) {
        return [path](const FakeMac& m) { return "ditto -rsrc " + m.S(path) + " " + m.T(path); };
    };
    const auto owner = [](const FakeMac& m) { return "chown -f -R root " + m.Target(); };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         dittoStart("/bin"), "Copying item from /bin", 1},
        {"private frameworks", ditto("/System/Library/PrivateFrameworks"), dittoStart("/System/Library/PrivateFrameworks"),
         "Copying item from /System/Library/PrivateFrameworks", 73},
        {"first synthesizer", ditto("/System/Library/Speech/Synthesizers/MacinTalk.SpeechSynthesizer"),
         dittoStart("/System/Library/Speech/Synthesizers/MacinTalk.SpeechSynthesizer"), "Copying item from /System/Library/Speech", 81},
        {"last voice", ditto("/System/Library/Speech/Voices/YannickCompactBase.SpeechVoice"),
         dittoStart("/System/Library/Speech/Voices/YannickCompactBase.SpeechVoice"), "Copying item from /System/Library/Speech", 85},
        {"reserved launch daemons", [](const FakeMac&) { return QStringLiteral("ditto -rsrc .*/10\\.9/System/Library/LaunchDaemons .*"); },
         owner, "Verify Permissions", 97},
        {"bundle copy", [](const FakeMac& m) { return Exactly("ditto -rsrc " + m.bundle + " " + m.T("/Applications/Mendora Süite.app")); },
         owner, "Verify Permissions", 97},
        {"last step", [](const FakeMac& m) { return Exactly("chgrp -f -R wheel " + m.Target()); },
         [](const FakeMac& m) { return "chgrp -f -R wheel " + m.Target(); }, "Verify Permissions", 98},
    };
    for (const Case& c : cases) {
        MavericksMac mac;
        mac.Hold(c.held(mac));
        mendora::ThreadBootableTool thread;
        Recorder recorder(thread, mac.log);
        StopWhileHeld(mac, thread, [&] { return thread.ItemCopyInBootableImageForMaverick(mac.Request()); }, c.name);
        const Outcome o = recorder.Get();
        ExpectStoppedAfter(mac, thread, o, c.lastText, c.last(mac), c.name);
        EXPECT_EQ(o.progress.value(o.progress.size() - 1), c.lastProgress) << c.name;
    }
}

TEST(MavericksBuildTest, TheShippedReleaseFolderHoldsNoSecret)
{
    const QString folder = QStringLiteral(MENDORA_RESERVED_ITEMS "/10.9");
    ASSERT_TRUE(QFileInfo(folder).isDir());
    // A crypt hash in a password field, as master.passwd or shadow would hold it.
    const QRegularExpression hash("^[^:#\\n]*:[^*:!\\n][^:\\n]{12,}:", QRegularExpression::MultilineOption);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString path = file.mid(folder.size());
        const QByteArray bytes = FileContents(file);
        ++files;
        EXPECT_FALSE(IsHostSecret(path)) << path.toStdString();
        EXPECT_FALSE(path.contains("keychain", Qt::CaseInsensitive)) << path.toStdString();
        EXPECT_FALSE(bytes.contains("PRIVATE KEY")) << path.toStdString();
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(hash)) << path.toStdString();
    }
    EXPECT_GT(files, 0);
}
