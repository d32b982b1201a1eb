#include "BootFakes.h"

#include <QRegularExpression>

namespace {

// Items of the running 10.7 system that the procedure names, copied to the same
// place on the target; some come in through multi-source cp steps into folders.
const char* const kNamedItems[] = {
    "/bin/ls",
    "/sbin/launchd",
    "/Library/Fonts/Geneva.dfont",
    "/Library/Audio/MIDI Configurations/Default.mcfg",
    "/Library/Scripts/VoiceOver/Time Of Day.applescript",
    "/mach_kernel",
    "/usr/libexec/airportd",
    "/usr/libexec/PlistBuddy",
    "/usr/libexec/MiniTerm.app/Contents/Info.plist",
    "/usr/libexec/ypserv",
    "/usr/share/man/man1/ssh.1",
    "/usr/share/sandbox/sshd.sb",
    "/usr/standalone/i386/boot.efi",
    "/private/etc/hosts",
    "/private/etc/newsyslog.d/wifi.conf",
    "/private/etc/resolv.conf",
    "/private/etc/pam.d/sudo",
    "/private/etc/ttys",
    "/private/var/db/BootCache.data",
    "/private/var/jabberd/ChatHome/room.plist",
    "/private/var/log/apache2/access_log",
    "/private/var/log/kernel.log",
    "/private/var/log/uucp/Log",
    "/private/var/yp/binding/domain",
    "/System/Library/Accessibility/Access.bundle/Contents/Info.plist",
    "/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache",
    "/System/Library/CoreServices/boot.efi",
    "/System/Library/CoreServices/coreservicesd",
    "/System/Library/CoreServices/CCacheServer.app/Contents/Info.plist",
    "/System/Library/CoreServices/Installer.app/Contents/Info.plist",
    "/System/Library/CoreServices/Menu Extras/AirPort.menu/Contents/Info.plist",
    "/System/Library/CoreServices/VoiceOver.app/Contents/Info.plist",
    "/System/Library/Input Methods/KoreanIM.app/Contents/Info.plist",
    "/System/Library/Input Methods/Kotoeri.app/Contents/Info.plist",
    "/System/Library/Input Methods/TCIM.app/Contents/Info.plist",
    "/System/Library/KerberosPlugins/KerberosDatabasePlugins/db.plugin",
    "/System/Library/KerberosPlugins/KerberosFrameworkPlugins/fw.plugin",
    "/System/Library/Speech/Voices/YannickCompact.SpeechVoice/Contents/Info.plist",
    "/System/Library/User Template/English.lproj/Desktop/.localized",
    "/System/Library/UserEventPlugins/EAPOLMonitor.plugin/Contents/Info.plist",
};

// Items the procedure does not name: they stay off the target.
const char* const kDecoys[] = {
    "/private/etc/decoy.conf",
    "/private/var/log/decoy.log",
    "/Library/Caches/decoy.db",
    "/System/Library/CoreServices/Finder.app/Contents/Info.plist",
    "/System/Library/LaunchDaemons/com.example.host.plist",
    "/System/Library/Speech/Voices/Alex.SpeechVoice/Contents/Info.plist",
    "/usr/libexec/decoyd",
    "/Users/someone/Documents/letter.txt",
};

// Host secrets, most where the procedure names them, and the logs that start empty.
const char* const kSecrets[] = {
    "/private/etc/ssh_host_rsa_key",
    "/private/etc/ssh_host_key",
    "/private/etc/master.passwd",
    "/private/var/db/dslocal/nodes/Default/users/root.plist",
    "/Library/Keychains/System.keychain",
    "/private/var/log/system.log",
    "/private/var/log/secure.log",
};

class LionMac : public FakeMac
{
public:
    LionMac()
        : FakeMac({std::begin(kNamedItems), std::end(kNamedItems)}, {std::begin(kDecoys), std::end(kDecoys)},
                  {std::begin(kSecrets), std::end(kSecrets)})
    {
    }

    // The request, with the command echo caught in `echoed`.
    BootRequest EchoRequest()
    {
        BootRequest r = Request();
        r.echo = [this](const QByteArray& text) { echoed += text; };
        return r;
    }

    QByteArray echoed;
};

Outcome BuildLion(LionMac& mac)
{
    mendora::ThreadBootableTool thread;
    Recorder recorder(thread, mac.log);
    EXPECT_TRUE(thread.ItemCopyInBootableImageForLion(mac.EchoRequest()));
    EXPECT_TRUE(thread.wait(300000));
    return recorder.Get();
}

} // namespace

TEST(LionBuildTest, CopiesTheNamedItemsAndReservedItemsAndNothingElse)
{
    LionMac mac;
    const QStringList bundleBefore = StatTree(mac.bundle);
    const Outcome o = BuildLion(mac);
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.built, 1);

    ExpectOnlyTheNamedItems(mac);
    // The system and security logs start empty.
    for (const char* log : {"/private/var/log/system.log", "/private/var/log/secure.log"}) {
        EXPECT_TRUE(QFileInfo(mac.T(log)).isFile()) << log;
        EXPECT_EQ(QFileInfo(mac.T(log)).size(), 0) << log;
    }
    ExpectShippedAccounts(mac);
    for (const char* link : {"/etc", "/tmp", "/var"})
        EXPECT_EQ(QFileInfo(mac.T(link)).symLinkTarget(), mac.T("/private") + QLatin1String(link)) << link;
    for (const char* folder : {"/.vol", "/dev", "/Volumes", "/Applications/Utilities", "/Library/Security/SecurityAgentPlugins",
                               "/private/var/virusmails", "/System/Library/Caches/com.apple.bootstamps", "/System/Library/StartupItems"})
        EXPECT_TRUE(QFileInfo(mac.T(folder)).isDir()) << folder;

    ExpectReservedItemsAndBundle(mac, "10.7");
    EXPECT_EQ(StatTree(mac.bundle), bundleBefore) << "the bundle is never changed";

    const QStringList journal = mac.Calls();
    EXPECT_EQ(journal.filter(QRegularExpression("^kextcache ")),
              (QStringList{"kextcache -F -u " + mac.Target(),
                           "kextcache -K " + mac.S("/mach_kernel") + " -prelinked-kernel "
                               + mac.T("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache") + " "
                               + mac.T("/System/Library/Extensions")}));
    EXPECT_EQ(journal.filter(QRegularExpression("^ch(own|grp) -f -R ")),
              (QStringList{"chown -f -R system " + mac.Target(), "chown -f -R root " + mac.Target(),
                           "chgrp -f -R wheel " + mac.Target()}));
    EXPECT_EQ(LastCommand(journal), journal.filter(QRegularExpression("^kextcache -K ")).value(0));
    EXPECT_EQ(o.texts, FileLines(QStringLiteral(MENDORA_TEST_DATA "/lion-status.txt")));
    EXPECT_TRUE(o.progress.isEmpty());
    EXPECT_TRUE(o.maxima.isEmpty());

    // Twelve commands echoed, run together: the erase, /bin, the reserved items'
    // six mode and owner steps and /Util, the two /System modes and the bundle copy.
    QStringList echoes = journal.filter(QRegularExpression("^diskutil eraseVolume "));
    echoes << "ditto -rsrc " + mac.S("/bin") + " " + mac.T("/bin");
    echoes << journal.filter(QRegularExpression("^(chmod -R 755|chown -R|chgrp -R) "));
    echoes << journal.filter(QRegularExpression("^cp -R -p .*/Util/Startup Disk\\.app "));
    echoes << "chmod -R 755 " + mac.T("/System/Library/LaunchDaemons") << "chmod -R 755 " + mac.T("/System");
    echoes << "ditto -rsrc " + mac.bundle + " " + mac.T("/Applications/Mendora Süite.app");
    ASSERT_EQ(echoes.size(), 12) << echoes.join('\n').toStdString();
    EXPECT_EQ(QString::fromUtf8(mac.echoed), echoes.join(QString()));
}

TEST(LionBuildTest, StopsAtTheNextCheck)
{
    struct Case {
        const char* name;
        std::function<QString(const FakeMac&)> held;  // the command running when the stop comes
        std::function<QString(const FakeMac&)> last;  // the last command the build runs
        const char* lastText;
        const char* absent;  // an item the build never made on the target
    };
    const auto ditto = [](const char* path) {
        return [path](const FakeMac& m) { return "ditto -rsrc " + m.S(path) + " " + m.T(path); };
    };
    const Case cases[] = {
        {"erase", [](const FakeMac& m) { return Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + m.volumes + "/USB"); },
         ditto("/bin"), "Copying items from /bin", "/sbin"},
        {"startup items", [](const FakeMac& m) { return Exactly("mkdir -p " + m.T("/Library/StartupItems")); },
         ditto("/Library/Audio/MIDI Configurations"), "Copying items from /Library/Audio/MIDI Configurations", "/usr"},
        {"/etc", [](const FakeMac& m) { return Exactly("cp -R " + m.S("/etc") + " " + m.Target()); },
         [](const FakeMac& m) { return "cp -R " + m.S("/var") + " " + m.Target(); },
         "Copying items from /System/Library/Accessibility", "/System"},
        {"database plug-ins", [ditto](const FakeMac& m) { return Exactly(ditto("/System/Library/KerberosPlugins/KerberosDatabasePlugins")(m)); },
         ditto("/System/Library/KerberosPlugins/KerberosFrameworkPlugins"), "Copying items from /System/Library/KerberosPlugins",
         "/System/Library/Keyboard Layouts"},
        {"reserved modes", [](const FakeMac&) { return QStringLiteral("chown -R root .*/10\\.7/private/etc"); },
         [](const FakeMac&) { return QStringLiteral("chgrp -R wheel "); }, "Copying reserved items to /Util", "/Util"},
    };
    for (const Case& c : cases) {
        LionMac mac;
        WriteFile(mac.S("/Library/Keyboard Layouts/Layout.bundle"), "layout\n");
        mac.Hold(c.held(mac));
        mendora::ThreadBootableTool thread;
        Recorder recorder(thread, mac.log);
        StopWhileHeld(mac, thread, [&] { return thread.ItemCopyInBootableImageForLion(mac.EchoRequest()); }, c.name);
        ExpectStoppedAfter(mac, thread, recorder.Get(), c.lastText, c.last(mac), c.name);
        EXPECT_FALSE(QFileInfo::exists(mac.T(c.absent))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(mac.T("/private/etc/rc.cdrom"))) << c.name;
    }
    // A stop during the erase still echoes the /bin copy after it.
    LionMac mac;
    mac.Hold(Exactly("diskutil eraseVolume JHFS+ MendoraUSB " + mac.volumes + "/USB"));
    mendora::ThreadBootableTool thread;
    StopWhileHeld(mac, thread, [&] { return thread.ItemCopyInBootableImageForLion(mac.EchoRequest()); }, "erase echo");
    EXPECT_EQ(QString::fromUtf8(mac.echoed), "diskutil eraseVolume JHFS+ MendoraUSB " + mac.volumes + "/USB" + "ditto -rsrc "
                                                 + mac.S("/bin") + " " + mac.T("/bin"));
    EXPECT_TRUE(SameBytes(mac.S("/bin/ls"), mac.T("/bin/ls")));
}

TEST(LionBuildTest, InputMethodsWithAndWithoutAContentsItem)
{
    for (const bool contents : {true, false}) {
        LionMac mac;
        if (contents)
            WriteFile(mac.S("/System/Library/Input Methods/Contents/Resources/im.plist"), "im\n");
        const Outcome o = BuildLion(mac);
        ASSERT_EQ(o.finished, 1) << contents << o.failures.join('\n').toStdString();
        const QString folder = mac.T("/System/Library/Input Methods");
        // The Contents item becomes the folder itself; the applications land inside it.
        EXPECT_EQ(QFileInfo::exists(folder + "/Resources/im.plist"), contents) << contents;
        EXPECT_FALSE(QFileInfo::exists(folder + "/Contents")) << contents;
        for (const char* app : {"KoreanIM.app", "Kotoeri.app", "TCIM.app"})
            EXPECT_TRUE(QFileInfo::exists(folder + "/" + app + "/Contents/Info.plist")) << contents << app;
        EXPECT_EQ(o.skipped.filter("/System/Library/Input Methods/Contents: missing").size(), contents ? 0 : 1) << contents;
    }
}
