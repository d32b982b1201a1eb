#include "bootable/MavericksSteps.h"

#include "bootable/StepForms.h"

using namespace bootforms;

namespace {

const char kRelease[] = "10.9";

void SkeletonAndSystemFolders(Table& t)
{
    t(M("/.vol", kNoCheck))(M("/Applications", kNoCheck))(M("/dev", kNoCheck));
    t(C("/bin"), "/bin", 2);
    t(Cp({QStringLiteral("-R")}, {QStringLiteral("/etc")}, QString()));
    t(C("/sbin"), "/sbin", 3);
    t(C("/Library/ColorSync/Profiles"), "/Library/ColorSync/Profiles");
    t(C("/Library/Application Support/Apple/ParentalControls"), "/Library/Application Support/Apple/ParentalControls", 4);
    t(C("/Library/Documentation/Acknowledgements.rtf"), "/Library/Documentation/Acknowledgements.rtf", 5);
    t(C("/Library/Extensions"), "/Library/Extensions");
    t(C("/Library/Graphics"), "/Library/Graphics", 6);
    t(C("/Library/Graphics/Image Units"), "/Library/Graphics");
    t(C("/Library/Graphics/Quartz Composer Plug-Ins"));
    t(M("/Library/Keyboard Layouts"), nullptr, 7);
    t(M("/Library/Keychains", kNoCheck));
    t(M("/Library/Logs", kNoCheck), "/Library/Logs");
    t(M("/Library/Logs/Xsan", kNoCheck))(M("/Library/Logs/Xsan/data", kNoCheck))(M("/Library/Logs/Xsan/debug", kNoCheck));
    t(M("/Library/Logs/DiagnosticReports"));
    t(C("/Library/Preferences/com.apple.airport.opproam.plist"), "/Library/Preferences");
    t(C("/Library/Preferences/com.apple.P2PSupervisor.plist"), nullptr, 8);
    t(C("/Library/Preferences/com.apple.security.appsandbox.plist"));
    t(C("/Library/Preferences/com.apple.Bluetooth.plist"));
    t(C("/Library/Preferences/SystemConfiguration/autodiskmount.plist"));
    t(C("/Library/Preferences/SystemConfiguration/com.apple.Boot.plist"));
    t(M("/Library/Receipts", kNoCheck))(M("/Library/Receipts/db", kNoCheck));
    t(C("/Library/Scripts/VoiceOver/Time Of Day.applescript"), "/Library/Scripts", -1, 9);
    t(C("/Library/Scripts/VoiceOver/Unread Message Count.applescript"));
    t(C("/Library/Scripts/VoiceOver/VoiceOver Screenshot To Mail"), nullptr, 10);
    t(M("/Library/StartupItems", kNoCheck));
    t(C("/mach_kernel", kNoCheck), "/mach_kernel");
    t(M("/private", kNoCheck))(M("/private/etc", kNoCheck));
    // Host keys and the password database are held back by the executor's secrets filter.
    t(CpInto({QStringLiteral("-R")}, "/private/etc",
             {"rc.install", "ssh_config", "mach_init_per_user.d", "master.passwd", "rc.imaging", "sshd_config",
              "kern_loader.conf", "pf.os", "localtime", "protocols", "rc.cdrom", "hostconfig", "rc.common", "shells",
              "passwd", "hosts", "ssh_host_rsa_key", "fstab.hd", "gettytab", "rc.cdrom.local",
              "mach_init_per_login_session.d", "services", "resolv.conf", "ssh_host_key", "mach_init.d", "syslog.conf",
              "asl.conf", "ttys", "newsyslog.d", "rpc", ".DS_Store", "moduli", "notify.conf", "ssh_host_dsa_key", "asl",
              "group", "pam.d"},
             kNoCheck),
      "/private/etc");
    t(M("/private/tmp", kNoCheck));
    t(M("/private/var", kNoCheck), "/private/var");
}

void PrivateVar(Table& t)
{
    t(M("/private/var/agentx"), "/private/var/agentx", 11);
    t(C("/private/var/at"))(M("/private/var/audit"))(M("/private/var/backups"))(M("/private/var/db"));
    t(C("/private/var/db/BootCache.data"), nullptr, 12);
    t(C("/private/var/db/.SystemPolicy-default"))(M("/private/var/db/caches"))(M("/private/var/db/caches/opendirectory"));
    t(M("/private/var/db/ConfigurationProfiles"))(C("/private/var/db/CodeEquivalenceCandidates"))(M("/private/var/db/crls"));
    // The local directory's nodes, users among them, are held back by the secrets filter.
    t(C("/private/var/db/dslocal/nodes/Default/aliases"), nullptr, 13);
    t(C("/private/var/db/dslocal/nodes/Default/computers"))(C("/private/var/db/dslocal/nodes/Default/groups"));
    t(C("/private/var/db/dslocal/nodes/Default/networks"))(C("/private/var/db/dslocal/nodes/Default/users"));
    t(C("/private/var/db/dyld/shared_region_roots"), nullptr, 14);
    t(M("/private/var/db/emondClients"))(C("/private/var/db/FIPS"))(M("/private/var/db/geod"))(C("/private/var/db/gke.auth"));
    t(C("/private/var/db/gke.sigs"), nullptr, 15);
    t(M("/private/var/db/GPURestartReporter"))(M("/private/var/db/launchd.db"))(M("/private/var/db/launchd.db/com.apple.launchd"));
    t(M("/private/var/db/lockdown"));
    t(C("/private/var/db/openldap"), nullptr, 16);
    t(C("/private/var/db/QuickTimePlayerVersion.plist"))(M("/private/var/db/ServerPerfLogClients"));
    t(C("/private/var/db/systempaths.plist"));
    t(C("/private/var/db/SystemPolicy"), nullptr, 17);
    t(M("/private/var/db/systemstats"))(M("/private/var/db/systemstats/retired"))(M("/private/var/empty"));
    t(M("/private/var/folders"))(M("/private/var/jabberd"))(M("/private/var/log"));
    t(C("/private/var/log/apache2"), nullptr, 18);
    t(M("/private/var/log/asl"))(M("/private/var/log/com.apple.launchd"))(M("/private/var/log/DiagnosticMessages"));
    t(M("/private/var/log/emond"));
    t(C("/private/var/log/emond/StoreData"), nullptr, 19);
    t(M("/private/var/log/fax"))(M("/private/var/log/performance"))(C("/private/var/log/performance/StoreData"));
    t(M("/private/var/log/ppp"))(M("/private/var/log/sa"))(M("/private/var/log/uucp"))(M("/private/var/mail"));
    t(C("/private/var/msgs"), nullptr, 21);
    t(M("/private/var/netboot"))(M("/private/var/networkd"));
    t(C("/private/var/root/Library/Preferences/.GlobalPreferences.plist"));
    t(C("/private/var/root/Library/Preferences/com.apple.stackshot.plist"));
    t(C("/private/var/rpc/ncalrpc"));
    t(C("/private/var/rpc/ncacn_np", kNoCheck), nullptr, 22);
    t(M("/private/var/run", kNoCheck))(M("/private/var/rwho", kNoCheck))(M("/private/var/spool", kNoCheck));
    t(C("/private/var/spool/fax", kNoCheck))(C("/private/var/spool/uucp", kNoCheck))(C("/private/var/spool/mqueue", kNoCheck));
    t(M("/private/var/tmp", kNoCheck));
    t(M("/private/var/vm", kNoCheck), nullptr, 23);
    t(M("/private/var/yp", kNoCheck), nullptr, 24);
    t(M("/private/var/yp/binding", kNoCheck));
    t(Cp({QStringLiteral("-R")}, {QStringLiteral("/tmp"), QStringLiteral("/var")}, QString()));
}

void SystemLibraryToPerl(Table& t)
{
    t(C("/System/Library/Accessibility", kNoCheck), "/System/Library/Accessibility");
    t(M("/System/Library/Caches", kNoCheck), "/System/Library/Caches");
    t(M("/System/Library/Caches/com.apple.CVMS", kNoCheck));
    // The running system's kernel cache is copied; none is built.
    t(C("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache"));
    t(M("/System/Library/Caches/com.apple.kext.caches/Directories", kNoCheck));
    t(M("/System/Library/Caches/com.apple.kext.caches/Directories/System", kNoCheck), nullptr, 25);
    t(M("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library", kNoCheck));
    t(M("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library/Extensions", kNoCheck));
    t(C("/System/Library/ColorSync/Profiles"), "/System/Library/ColorSync/Profiles");
    t(C("/System/Library/Components/AUSpeechSynthesis.component"), "/System/Library/Components");
    t(C("/System/Library/Components/AudioCodecs.component"));
    t(C("/System/Library/Components/CoreAudio.component"), nullptr, 26);

    const char cs[] = "/System/Library/CoreServices";
    t(C("/System/Library/CoreServices/.disk_label"), cs);
    t(C("/System/Library/CoreServices/.disk_label.contentDetails"));
    t(C("/System/Library/CoreServices/boot.efi"), nullptr, 28);
    t(CpKeep(cs, "Apple80211Agent.app"))(CpKeep(cs, "AppleFileServer.app"));
    t(M("/System/Library/CoreServices/Applications", kNoCheck));
    t(CpKeep("/System/Library/CoreServices/Applications", "Network Utility.app"), nullptr, 30);
    t(CpKeep("/System/Library/CoreServices/Applications", "RAID Utility.app"));
    t(C("/System/Library/CoreServices/backupd"))(C("/System/Library/CoreServices/backupd.bundle"));
    t(C("/System/Library/CoreServices/com.apple.recovery.boot/PlatformSupport.plist"));
    t(CpInto({QStringLiteral("-R")}, cs, {QStringLiteral("coreservicesd")}), nullptr, 31);
    t(C("/System/Library/CoreServices/CoreTypes.bundle"))(C("/System/Library/CoreServices/DefaultDesktop.jpg"));
    t(CpKeep(cs, "DiskImageMounter.app"), nullptr, 33);
    t(C("/System/Library/CoreServices/DMProxy"))(C("/System/Library/CoreServices/Encodings"));
    t(CpKeep(cs, "Installer.app"), nullptr, 34);
    t(C("/System/Library/CoreServices/InstallerStatusNotifications.bundle"));
    t(C("/System/Library/CoreServices/KernelEventAgent.bundle"))(C("/System/Library/CoreServices/launchservicesd"));
    t(C("/System/Library/CoreServices/mDNSResponder.bundle"), nullptr, 35);
    t(C("/System/Library/CoreServices/Menu Extras/AirPort.menu"));
    t(C("/System/Library/CoreServices/Menu Extras/TextInput.menu"), nullptr, 36);
    t(CpKeep(cs, "NetAuthAgent.app"))(CpKeep(cs, "Network Diagnostics.app"))(C("/System/Library/CoreServices/pbs"));
    t(C("/System/Library/CoreServices/PlatformSupport.plist"), nullptr, 37);
    t(C("/System/Library/CoreServices/powerd.bundle"))(C("/System/Library/CoreServices/RemoteManagement"));
    t(C("/System/Library/CoreServices/ReportCrash"));
    t(C("/System/Library/CoreServices/Resources"), nullptr, 38);
    t(C("/System/Library/CoreServices/SecurityAgentPlugins"))(C("/System/Library/CoreServices/SystemVersion.plist"));
    t(CpKeep(cs, "VoiceOver.app"), nullptr, 39);

    t(C("/System/Library/DirectoryServices"), "/System/Library/DirectoryServices");
    t(C("/System/Library/Displays"), "/System/Library/Displays", -1, 40);
    t(C("/System/Library/DTDs/Arabic-North_Africa.icns"), "/System/Library/DTDs");
    t(C("/System/Library/DTDs/Arabic-North_Africa.keylayout"), nullptr, 41);
    t(C("/System/Library/DTDs/CoreData.dtd"))(C("/System/Library/DTDs/Hungarian-QWERTY.icns"));
    t(C("/System/Library/DTDs/Hungarian-QWERTY.keylayout"))(C("/System/Library/DTDs/KeyboardLayout.dtd"));
    t(C("/System/Library/DTDs/PropertyList.dtd"));
    t(C("/System/Library/DTDs/SplicedFont.dtd"), nullptr, 42);
    t(C("/System/Library/Extensions"), "/System/Library/Extensions");
    t(C("/System/Library/Filesystems"), "/System/Library/Filesystems");
    t(C("/System/Library/Filters"), "/System/Library/Filters", 45);
    t(C("/System/Library/Fonts"), "/System/Library/Fonts");
    t(C("/System/Library/Frameworks"), "/System/Library/Frameworks");
    t(C("/System/Library/Input Methods/KoreanIM.app"), "/System/Library/Input Methods", 47);
    t(CpKeep("/System/Library/Input Methods", "Kotoeri.app"))(CpKeep("/System/Library/Input Methods", "TCIMReduced.app"));
    t(CpKeep("/System/Library/Input Methods", "SCIMReduced.app"));
    t(C("/System/Library/KerberosPlugins/KerberosFrameworkPlugins"), "/System/Library/KerberosPlugins", 48);
    t(C("/System/Library/Keyboard Layouts"), "/System/Library/Keyboard Layouts");
    t(C("/System/Library/Keychains"), "/System/Library/Keychains");
    t(C("/System/Library/LaunchAgents"), "/System/Library/LaunchAgents");
    t(M("/System/Library/OpenDirectory"), "/System/Library/OpenDirectory", -1, 50);
    t(M("/System/Library/OpenDirectory/Configurations"), nullptr, 51);
    t(C("/System/Library/OpenDirectory/Configurations/Configure.plist"));
    t(C("/System/Library/OpenDirectory/Configurations/Local.plist"), nullptr, 52);
    t(C("/System/Library/OpenDirectory/Modules/record-schema.plist"));
    t(C("/System/Library/OpenDirectory/Modules/request-schema.plist"));
    t(C("/System/Library/OpenSSL"), "/System/Library/OpenSSL", 53);

    // Every Perl item sends its own path; the Extras items send their folder.
    const struct { const char* path; int after; int first; } perl[] = {
        {"/System/Library/Perl/5.12/AutoLoader.pm", 54, -1},
        {"/System/Library/Perl/5.12/Carp", -1, -1},
        {"/System/Library/Perl/5.12/Carp.pm", 55, -1},
        {"/System/Library/Perl/5.12/darwin-thread-multi-2level/Time", -1, -1},
        {"/System/Library/Perl/5.12/darwin-thread-multi-2level/POSIX.pm", -1, -1},
        {"/System/Library/Perl/5.12/darwin-thread-multi-2level/Errno.pm", -1, 56},
        {"/System/Library/Perl/5.12/darwin-thread-multi-2level/DynaLoader.pm", -1, -1},
        {"/System/Library/Perl/5.12/darwin-thread-multi-2level/Config.pm", 57, -1},
        {"/System/Library/Perl/5.12/darwin-thread-multi-2level/auto", -1, -1},
        {"/System/Library/Perl/5.12/Exporter/Heavy.pm", -1, -1},
        {"/System/Library/Perl/5.12/warnings", -1, -1},
        {"/System/Library/Perl/5.12/Exporter.pm", -1, 58},
        {"/System/Library/Perl/5.12/vars.pm", -1, -1},
        {"/System/Library/Perl/5.12/strict.pm", -1, -1},
        {"/System/Library/Perl/5.12/warnings.pm", -1, 60},
        {"/System/Library/Perl/5.16/AutoLoader.pm", -1, -1},
        {"/System/Library/Perl/5.16/Carp.pm", -1, 62},
        {"/System/Library/Perl/5.16/darwin-thread-multi-2level/auto/POSIX", -1, -1},
        {"/System/Library/Perl/5.16/darwin-thread-multi-2level/Config.pm", -1, 65},
        {"/System/Library/Perl/5.16/darwin-thread-multi-2level/CORE/libperl.dylib", -1, -1},
        {"/System/Library/Perl/5.16/darwin-thread-multi-2level/DynaLoader.pm", -1, -1},
        {"/System/Library/Perl/5.16/darwin-thread-multi-2level/Errno.pm", 66, -1},
        {"/System/Library/Perl/5.16/darwin-thread-multi-2level/POSIX.pm", -1, -1},
        {"/System/Library/Perl/5.16/Exporter.pm", -1, 68},
        {"/System/Library/Perl/5.16/strict.pm", 70, -1},
        {"/System/Library/Perl/5.16/vars.pm", -1, -1},
        {"/System/Library/Perl/5.16/warnings", -1, -1},
        {"/System/Library/Perl/5.16/warnings.pm", -1, 73},
    };
    for (const auto& p : perl)
        t(C(p.path), p.path, p.after, p.first);
    for (const char* name : {"auto", "CoreFoundation.pm", "Foundation.pm", "PerlObjCBridge.pm"})
        t(Copy(QStringLiteral("/System/Library/Perl/Extras/5.12/darwin-thread-multi-2level/") + P(name)),
          "/System/Library/Perl/Extras");
}

void SystemLibraryToUserEventPlugins(Table& t)
{
    t(C("/System/Library/Printers/Libraries/USBGenericTOPrintingClass.plugin"),
      "/System/Library/Printers/Libraries/USBGenericTOPrintingClass.plugin");
    t(C("/System/Library/PrivateFrameworks"), "/System/Library/PrivateFrameworks", 77);
    t(C("/System/Library/QuickLook/Security.qlgenerator"), "/System/Library/QuickLook");
    t(M("/System/Library/Sandbox", kNoCheck), "/System/Library/Sandbox");
    t(M("/System/Library/Sandbox/Profiles", kNoCheck), nullptr, 80);
    t(CpInto({QStringLiteral("-R")}, "/System/Library/Sandbox/Profiles",
             {"com.apple.corefoundation.sb", "com.apple.CodeSigningHelper.sb", "application.sb",
              "com.apple.IconServicesAgent.sb", "com.apple.efilogin-helper.sb", "system.sb", "org.openssh.sshd.sb",
              "com.apple.authd.sb", "com.apple.xpchelper.sb", "com.apple.xpcd.sb", "com.apple.tccd.sb",
              "com.apple.storeagent.sb", "com.apple.speech.speechsynthesisd.sb", "com.apple.securitydservice.sb",
              "com.apple.pboard.sb", "com.apple.cf.appsleepd.sb"},
             kNoCheck));
    t(C("/System/Library/ScreenReader"), "/System/Library/ScreenReader");
    t(C("/System/Library/ScriptingDefinitions"), "/System/Library/ScriptingDefinitions");
    t(M("/System/Library/Security", kNoCheck), "/System/Library/Security", 81);
    t(C("/System/Library/Security/authorization.plist"));
    t(M("/System/Library/Speech", kNoCheck), "/System/Library/Speech");
    t(M("/System/Library/Speech/Synthesizers", kNoCheck))(M("/System/Library/Speech/Voices", kNoCheck));
    t(C("/System/Library/Speech/Synthesizers/MacinTalk.SpeechSynthesizer"), nullptr, 85);
    t(C("/System/Library/Speech/Synthesizers/MultiLingual.SpeechSynthesizer"));
    t(C("/System/Library/Speech/Voices/Fred.SpeechVoice"))(C("/System/Library/Speech/Voices/KyokoCompactBase.SpeechVoice"));
    t(C("/System/Library/Speech/Voices/Ting-TingCompactBase.SpeechVoice"));
    t(C("/System/Library/Speech/Voices/VirginieCompactBase.SpeechVoice"));
    t(C("/System/Library/Speech/Voices/YannickCompactBase.SpeechVoice"), nullptr, 86);
    t(M("/System/Library/StartupItems"));
    t(M("/System/Library/SystemConfiguration", kNoCheck), "/System/Library/SystemConfiguration");
    t(CpInto({QStringLiteral("-R")}, "/System/Library/SystemConfiguration",
             {"IPConfiguration.bundle", "SCNetworkReachability.bundle", "KernelEventMonitor.bundle",
              "PreferencesMonitor.bundle", "Logger.bundle", "IPMonitor.bundle", "EAPOLController.bundle",
              "InterfaceNamer.bundle", "ApplicationFirewallStartup.bundle", "LinkConfiguration.bundle"},
             kNoCheck));
    t(C("/System/Library/SystemProfiler"), "/System/Library/SystemProfiler");
    t(C("/System/Library/User Template"), "/System/Library/User Template");
    t(C("/System/Library/UserEventPlugins/AirPortUserAgent.plugin"), "/System/Library/UserEventPlugins");
    t(C("/System/Library/UserEventPlugins/ParentalControlsUEAPlugin.plugin"));
    t(C("/System/Library/UserEventPlugins/SCMonitor.plugin"))(C("/System/Library/UserEventPlugins/DiskUnmountWatcher.plugin"));
    t(C("/System/Library/UserEventPlugins/EAPOLMonitor.plugin"));
}

void UsrItems(Table& t)
{
    t(C("/usr/bin"), "/usr/bin");
    t(C("/usr/lib"), "/usr/lib", 87);
    t(M("/usr/libexec"), "/usr/libexec");
    t(CpInto({QStringLiteral("-R")}, "/usr/libexec",
             {"iCloudStats", "wps", "kextd", "xpchelper", "dirhelper", "configd", "nlcd", "authopen", "securityd_service",
              "locationd", "aosnotifyd", "PlistBuddy", "sftp-server", "opendirectoryd", "diskarbitrationd",
              "StartupItemContext", "networkd", "xpcd", "corestoraged", "kuncd", "ApplicationFirewall", "bootpd", "hidd",
              "airportd", "gkreport", "secd", "ssh-keysign", "taskgated", "xpcproxy", "launchproxy", "lsboxd", "ioupsd",
              "repair_packages", "ssh-pkcs11-helper", "getty", "undoServerAppDNSPrefs", "sshd-keygen-wrapper",
              "upsshutdown", "AppSandbox", "ftp-proxy", "networkd_privileged", "sandboxd"}),
      nullptr, 88);
    t(C("/usr/sbin"), "/usr/sbin");
    t(M("/usr/share/groff"), "/usr/share");
    t(C("/usr/share/groff/1.19.2"))(C("/usr/share/groff/site-tmac"));
    t(C("/usr/share/icu"), "/usr/share/icu");
    t(C("/usr/share/langid"), "/usr/share/langid");
    t(M("/usr/share/man"), "/usr/share/man");
    t(M("/usr/share/man/man1"))(M("/usr/share/man/man5"))(M("/usr/share/man/man8"));
    t(CpInto({QStringLiteral("-R")}, "/usr/share/man/man1",
             {"ssh-keygen.1", "ssh-agent.1", "ssh.1", "ssh-keyscan.1", "ssh-add.1", "scp.1", "slogin.1", "ipmitool.1",
              "sftp.1"}));
    t(CpInto({QStringLiteral("-R")}, "/usr/share/man/man5",
             {"bootptab.5", "pam.conf.5", "sshd_config.5", "ssh_config.5", "moduli.5"}));
    t(CpInto({QStringLiteral("-R")}, "/usr/share/man/man8",
             {"systemsetup.8", "bootpd.8", "ipconfig.8", "sftp-server.8", "pam_uwtmp.8", "pam_self.8", "pam_sacl.8",
              "pam_rootok.8", "pam_env.8", "networksetup.8", "kuncd.8", "sshd.8", "sshd-keygen-wrapper.8",
              "ssh-pkcs11-helper.8", "ssh-keysign.8", "pam_mount.8", "pam_launchd.8", "pam_krb5.8", "pam_group.8",
              "pam_opendirectory.8", "pam_ntlm.8", "pam_nologin.8"}));
    t(M("/usr/share/mecabra"))(M("/usr/share/mecabra/common"))(C("/usr/share/mecabra/common/descriptions"));
    t(M("/usr/share/misc"), "/usr/share/misc");
    t(C("/usr/share/misc/bootblockdata"));
    t(C("/usr/share/sandbox/airportd.sb"), "/usr/share/sandbox");
    for (const char* name : {"blued.sb", "com.apple.audio.coreaudiod.sb", "fontmover.sb", "ftp-proxy.sb", "mDNSResponder.sb",
                             "webdav_agent.sb"})
        t(Copy(QStringLiteral("/usr/share/sandbox/") + P(name)));
    t(C("/usr/share/terminfo"), "/usr/share/terminfo");
    t(C("/usr/share/zoneinfo/US/Pacific"), "/usr/share/zoneinfo");
    t(C("/usr/standalone"), "/usr/standalone");
}

// The reserved items' modes and owners change on the private stage only.
void ReservedItems(Table& t)
{
    t.Reserved("/Applications", true, Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), QLatin1String(kStage)}, kNoCheck));
    t(StageOwner(kRelease, "chown", "root", "private/etc"))(StageOwner(kRelease, "chgrp", "wheel", "private/etc"));
    // Debian has no user "system": best effort, as root then owns the folder anyway.
    t(StageOwner(kRelease, "chown", "system", "System/Library", false))(StageOwner(kRelease, "chown", "root", "System/Library"));
    t(StageOwner(kRelease, "chgrp", "wheel", "System/Library"), nullptr, 93);
    t.Reserved("/Util", true, StartupDiskCopy());
    t.Reserved("/Library", true, ReservedCopy(kRelease, "Library/Preferences/SystemConfiguration/autodiskmount.plist"), 94);
    t.Reserved("/private/etc", false, ReservedCopy(kRelease, "private/etc/rc.cdrom"));
    t(ReservedCopy(kRelease, "private/etc/rc.cdrom.local"))(ReservedCopy(kRelease, "private/etc/rc.install"));
    t.Reserved("/System/Installation", false, ReservedCopy(kRelease, "System/Installation"), 95);
    BootStep daemons = ReservedCopy(kRelease, "System/Library/LaunchDaemons");
    daemons.stopAfterCommand = kNoCheck;
    t.Reserved("/System/LaunchDaemons", false, daemons);
    t(FolderModes(QStringLiteral("/System/Library/LaunchDaemons"), kNoCheck))(FolderModes(QStringLiteral("/System"), kNoCheck));
}

} // namespace

QList<BootStep> MavericksSteps(const QString& bundleName)
{
    Table t(Translated("Copying item from "), QStringLiteral("Copying reserved items to "));
    SkeletonAndSystemFolders(t);
    PrivateVar(t);
    SystemLibraryToPerl(t);
    SystemLibraryToUserEventPlugins(t);
    UsrItems(t);
    t(M("/Volumes"))(Bless());
    ReservedItems(t);
    t(BundleCopy(bundleName), nullptr, 96)(Bless());
    QList<BootStep> steps = t.Steps();
    BootStep owner = TargetOwner("chown", "root");
    owner.status = Translated("Verify Permissions");
    owner.progressBefore = 97;
    owner.progressAfter = 98;
    BootStep group = TargetOwner("chgrp", "wheel");
    group.progressAfter = 100;
    return steps << owner << group;
}
