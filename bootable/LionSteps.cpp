#include "bootable/LionSteps.h"

#include "bootable/StepForms.h"

using namespace bootforms;

namespace {

const char kRelease[] = "10.7";

BootStep Echoed(BootStep step)
{
    step.echo = true;
    return step;
}

BootStep StatusChecked(BootStep step)
{
    step.stopAfterStatus = true;
    return step;
}

void SystemFoldersAndPrivateEtc(Table& t)
{
    t(Echoed(C("/bin")), "/bin");
    t(C("/sbin"), "/sbin");
    t(C("/Library/Preferences/com.apple.Bluetooth.plist"), "/Library/Fonts");
    t(C("/Library/Fonts"));
    t(C("/Library/ColorSync"), "/Library/ColorSync");
    t(C("/Library/Preferences/com.apple.airport.opproam.plist"), "/Library/Preferences");
    t(C("/Library/Preferences/com.apple.P2PSupervisor.plist"));
    t(C("/Library/Preferences/SystemConfiguration/autodiskmount.plist"));
    t(C("/Library/Preferences/SystemConfiguration/com.apple.Boot.plist"));
    for (const char* path : {"/Library/Scripts/VoiceOver/Time Of Day.applescript",
                             "/Library/Scripts/VoiceOver/Unread Message Count.applescript",
                             "/Library/Scripts/VoiceOver/VoiceOver Screenshot To Mail.applescript"})
        t(C(path), path);
    for (const char* path : {"/Library/Application Support", "/Library/Logs", "/Library/Logs/DiagnosticReports",
                             "/Library/Documentation", "/Library/Graphics"})
        t(M(path), path);
    for (const char* path : {"/Library/Keyboard Layouts", "/Library/LaunchAgents", "/Library/Receipts", "/Library/Keychains",
                             "/Library/Security", "/Library/Security/SecurityAgentPlugins"})
        t(M(path));
    t(M("/Library/StartupItems", kNoCheck));
    for (const char* path : {"/Library/Audio/MIDI Configurations", "/Library/Audio/MIDI Devices", "/Library/Audio/MIDI Drivers",
                             "/Library/Audio/MIDI Patch Names", "/Library/Audio/Plug-Ins", "/Library/Audio/Sounds"})
        t(C(path), path);

    t(C("/usr/bin"), "/usr/bin");
    t(C("/usr/lib"), "/usr/lib");
    t(C("/usr/libexec/airportd"), "/usr/libexec");
    t(CpInto({QStringLiteral("-R")}, "/usr/libexec",
             {"checkLocalKDC", "corestoraged", "ftp-proxy", "opendirectoryd", "rtspproxy", "serial", "xpchelper", "xpcproxy",
              "ApplicationFirewall", "authopen", "autofsd", "automountd", "bootlog", "bootpd", "changeip", "chkpasswd", "chum",
              "comsat", "configd", "configureLocalKDC", "cups", "dirhelper", "emacs", "fingerd", "getNAME", "getty", "gnurmt",
              "hidd", "ifcstart", "ioupsd", "java_home", "kdumpd", "kextd", "kuncd", "launchdadd", "launchproxy",
              "locate.bigram", "locate.code", "locate.concatdb", "locate.mklocatedb", "locate.updatedb", "locationd",
              "makekey", "makewhatis", "makewhatis.local", "mcxalr", "migcom", "migrateLocalKDC", "MiniTerm.app", "mount_url",
              "ntalkd", "ntpd-wrapper", "oah", "path_helper", "pilotfish", "PlistBuddy", "repair_packages", "rexecd",
              "rlogind", "rpc.rquotad", "rpc.yppasswdd", "rshd", "sandboxd", "security_authtrampoline",
              "security-checksystem", "service_helper", "ssh-keysign", "sshd-keygen-wrapper", "stackshot",
              "StartupItemContext", "statsCollector", "taskgated", "tcpd", "telnetd", "tftpd", "upsshutdown",
              "UserEventAgent", "vfontedpr", "vndevice", "warmd", "warmd_agent", "wps", "ypserv"}));
    for (const char* path : {"/usr/sbin", "/usr/share/icu", "/usr/share/germantok", "/usr/share/groff/1.19.2/font/devascii",
                             "/usr/share/groff/1.19.2/tmac", "/usr/share/groff/site-tmac/mdoc.local", "/usr/share/langid",
                             "/usr/share/mecab"})
        t(C(path), path);
    t(C("/usr/share/sandbox/cvmsCompAgent.sb"), "/usr/share/sandbox");
    for (const char* name : {"cvmsServer.sb", "fontmover.sb", "ftp-proxy.sb", "mDNSResponder.sb", "rtspproxy.sb", "sshd.sb"})
        t(Copy(QStringLiteral("/usr/share/sandbox/") + P(name)));
    t(C("/usr/share/terminfo"), "/usr/share/terminfo");
    t(C("/usr/share/misc/bootblockdata"), "/usr/share/misc");
    t(C("/usr/share/misc/hfsbootdata"));
    t(C("/usr/share/zoneinfo/US/Pacific"), "/usr/share/zoneinfo");
    t(C("/usr/share/man/man1"), "/usr/share/man");
    t(C("/usr/share/man/man5"))(C("/usr/share/man/man8"));
    t(C("/usr/standalone"), "/usr/standalone");

    // The password database is held back by the executor's secrets filter.
    bool first = true;
    for (const char* name : {"asl.conf", "authorization", "fstab.hd", "gettytab", "group", "hostconfig", "hosts",
                             "kern_loader.conf", "localtime", "mach_init_per_login_session.d", "mach_init_per_user.d",
                             "mach_init.d", "master.passwd", "newsyslog.d/wifi.conf", "moduli", "wifi.conf", "notify.conf",
                             "passwd", "pam.d", "pf.os", "protocols", "rc.common", "rc.imaging"}) {
        t(Copy(QStringLiteral("/private/etc/") + P(name)), first ? "/private/etc" : nullptr);
        first = false;
    }
    t(CpInto({QStringLiteral("-R")}, "/private/etc", {QStringLiteral("resolv.conf")}));
    for (const char* name : {"rpc", "services", "ssh_config", "shells", "sshd_config", "syslog.conf", "ttys"})
        t(Copy(QStringLiteral("/private/etc/") + P(name)));
    t(M("/private/tmp"));
}

void PrivateVar(Table& t)
{
    for (const char* path : {"/private/var/agentx", "/private/var/amavis", "/private/var/at", "/private/var/audit",
                             "/private/var/backups"})
        t(C(path), path);
    t(C("/private/var/db/.SystemPolicy-default"), "/private/var/db");
    t(C("/private/var/db/BootCache.data"))(C("/private/var/db/BootCache.playlist"));
    t(C("/private/var/db/CodeEquivalenceCandidates"));
    t(M("/private/var/db/ConfigurationProfiles", kNoCheck))(M("/private/var/db/crls", kNoCheck));
    // The local directory's nodes, users among them, are held back by the secrets filter.
    for (const char* node : {"aliases", "computers", "groups", "networks", "users"})
        t(Copy(QStringLiteral("/private/var/db/dslocal/nodes/Default/") + P(node)));
    for (const char* path : {"/private/var/db/dyld/shared_region_roots", "/private/var/db/launchd.db", "/private/var/db/lockdown",
                             "/private/var/db/QuickTimePlayerVersion.plist", "/private/var/db/RosettaVersion.plist",
                             "/private/var/db/openldap", "/private/var/db/samba"})
        t(C(path));
    t(C("/private/var/empty"), "/private/var/empty");
    t(M("/private/var/folders"));
    t(C("/private/var/jabberd/ChatHome"), "/private/var/jabberd");
    t(C("/private/var/lib"), "/private/var/lib");
    t(M("/private/var/log"), "/private/var/log");
    // The target's system and security logs start empty: the running system's are
    // never copied, so the log copy leaves them out.
    BootStep logs;
    logs.kind = BootStep::Kind::EmptyFiles;
    logs.arguments = {Target(QStringLiteral("/private/var/log/system.log")), Target(QStringLiteral("/private/var/log/secure.log"))};
    t(logs);
    t(CpInto({QStringLiteral("-R")}, "/private/var/log",
             {"apache2", "CDIS.custom", "asl", "devicemgr", "DiagnosticMessages", "fax", "ipfw.log", "kernel.log",
              "performance", "ppp", "sa", "samba", "emond", "securityproxy", "uucp"}));
    for (const char* path : {"/private/var/mail", "/private/var/msgs", "/private/var/named", "/private/var/netboot",
                             "/private/var/pgsql_socket", "/private/var/root/Library/Preferences/.GlobalPreferences.plist",
                             "/private/var/root/Library/Preferences/com.apple.stackshot.plist", "/private/var/rpc/ncalrpc",
                             "/private/var/rpc/ncacn_np"})
        t(C(path));
    t(M("/private/var/run", kNoCheck));
    t(C("/private/var/rwho"))(C("/private/var/samba"))(C("/private/var/spool"));
    t(M("/private/var/tmp"))(M("/private/var/virusmails", kNoCheck))(M("/private/var/vm"));
    t(C("/private/var/xgrid"))(C("/private/var/yp"));
    for (const char* path : {"/etc", "/tmp", "/var"})
        t(Cp({QStringLiteral("-R")}, {P(path)}, QString(), kNoCheck));
}

void SystemLibraryToCoreServices(Table& t)
{
    t(StatusChecked(C("/System/Library/Accessibility")), "/System/Library/Accessibility");
    t(StatusChecked(C("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache")), "/System/Library/Caches");
    t(C("/System/Library/Caches/com.apple.kext.caches/Directories"));
    t(M("/System/Library/Caches/com.apple.bootstamps"));
    t(StatusChecked(C("/System/Library/ColorSync/Profiles")), "/System/Library/ColorSync");
    t(C("/System/Library/Components/AUSpeechSynthesis.component"), "/System/Library/Components");
    t(C("/System/Library/Components/AudioCodecs.component"))(C("/System/Library/Components/CoreAudio.component"));

    const char cs[] = "/System/Library/CoreServices";
    t(C("/System/Library/CoreServices/.disk_label"), cs);
    t(C("/System/Library/CoreServices/.disk_label.contentDetails"))(C("/System/Library/CoreServices/boot.efi"));
    t(CpKeep(cs, "Apple80211Agent.app"))(CpKeep(cs, "AppleFileServer.app"));
    t(C("/System/Library/CoreServices/backupd"))(C("/System/Library/CoreServices/backupd.bundle"));
    t(C("/System/Library/CoreServices/com.apple.recovery.boot/PlatformSupport.plist"));
    t(C("/System/Library/CoreServices/CoreLocationAgent.app"));
    // Named as its own destination: no such item is on the target yet, so it lands there.
    t(Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/CCacheServer.app")},
         QStringLiteral("/System/Library/CoreServices/CCacheServer.app")));
    t(CpInto({}, cs, {QStringLiteral("coreservicesd")}));
    t(C("/System/Library/CoreServices/CoreTypes.bundle"))(C("/System/Library/CoreServices/DefaultDesktop.jpg"));
    t(CpKeep(cs, "DiskImageMounter.app"));
    t(C("/System/Library/CoreServices/DMProxy"))(C("/System/Library/CoreServices/Encodings"));
    t(C("/System/Library/CoreServices/FixupResourceForks"));
    t(CpKeep(cs, "Installer.app"))(CpKeep(cs, "KerberosAgent.app"));
    t(C("/System/Library/CoreServices/InstallerStatusNotifications.bundle"));
    t(C("/System/Library/CoreServices/KernelEventAgent.bundle"))(C("/System/Library/CoreServices/mDNSResponder.bundle"));
    t(C("/System/Library/CoreServices/Menu Extras/AirPort.menu"))(C("/System/Library/CoreServices/Menu Extras/TextInput.menu"));
    t(CpKeep(cs, "NetAuthAgent.app"));
    for (const char* name : {"pbs", "powerd.bundle", "RemoteManagement", "ReportCrash", "Resources"})
        t(Copy(QStringLiteral("/System/Library/CoreServices/") + P(name)));
    t(CpKeep(cs, "SecurityAgent.app"));
    for (const char* name : {"SecurityAgentPlugins", "SKPlugins", "SystemVersion.plist"})
        t(Copy(QStringLiteral("/System/Library/CoreServices/") + P(name)));
    t(CpKeep(cs, "VoiceOver.app"));
}

void SystemLibraryToUserEventPlugins(Table& t)
{
    t(C("/System/Library/DirectoryServices"), "/System/Library/DirectoryServices");
    t(C("/System/Library/Displays"), "/System/Library/Displays");
    t(C("/System/Library/DTDs/CoreData.dtd"), "/System/Library/DTDs");
    t(C("/System/Library/DTDs/KeyboardLayout.dtd"))(C("/System/Library/DTDs/PropertyList.dtd"));
    t(C("/System/Library/DTDs/SplicedFont.dtd"));
    for (const char* path : {"/System/Library/Extensions", "/System/Library/Filesystems", "/System/Library/Filters",
                             "/System/Library/Fonts", "/System/Library/Frameworks"})
        t(C(path), path);
    // Without a running-system "Input Methods/Contents" the first copy fails and the
    // ditto after it makes the folder; with one, that item becomes the folder.
    const char im[] = "/System/Library/Input Methods";
    t(Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/Contents")}, P(im)),
      "/System/Library/Input Methods/Contents");
    t(C("/System/Library/Input Methods/KoreanIM.app"), "/System/Library/Input Methods/Contents/KoreanIM");
    t(CpKeep(im, "Kotoeri.app"), "/System/Library/Input Methods/Contents/Kotoeri");
    t(CpKeep(im, "SCIMReduced.app"))(CpKeep(im, "TCIMReduced.app"));
    t(CpKeep(im, "SCIM.app"), "/System/Library/Input Methods/Contents/SCIM");
    t(CpKeep(im, "TCIM.app"), "/System/Library/Input Methods/Contents/TCIM");
    t(C("/System/Library/KerberosPlugins/KerberosDatabasePlugins", kNoCheck), "/System/Library/KerberosPlugins");
    t(C("/System/Library/KerberosPlugins/KerberosFrameworkPlugins"));
    for (const char* path : {"/System/Library/Keyboard Layouts", "/System/Library/Keychains", "/System/Library/LaunchAgents",
                             "/System/Library/OpenSSL", "/System/Library/Perl/5.10", "/System/Library/Perl/5.12",
                             "/System/Library/Perl/Extras"})
        t(C(path), path);
    t(C("/System/Library/PreferencePanes/ParentalControls.prefPane"), "/System/Library/PreferencePanes");
    t(C("/System/Library/Printers/Libraries"), "/System/Library/Printers");
    for (const char* path : {"/System/Library/PrivateFrameworks", "/System/Library/QuickLook", "/System/Library/Sandbox",
                             "/System/Library/ScreenReader", "/System/Library/ScriptingDefinitions",
                             "/System/Library/ServerSetup", "/System/Library/Speech/Synthesizers"})
        t(C(path), path);
    for (const char* name : {"Fred.SpeechVoice", "KyokoCompact.SpeechVoice", "Ting-TingCompact.SpeechVoice",
                             "VirginieCompact.SpeechVoice", "YannickCompact.SpeechVoice"})
        t(Copy(QStringLiteral("/System/Library/Speech/Voices/") + P(name)), "/System/Library/Speech/Voices");
    t(M("/System/Library/StartupItems"), "/System/Library/StartupItems");
    for (const char* path : {"/System/Library/SystemConfiguration", "/System/Library/SystemProfiler", "/System/Library/User Template"})
        t(C(path), path);
    t(C("/System/Library/UserEventPlugins/AirPortUserAgent.plugin"), "/System/Library/UserEventPlugins");
    for (const char* name : {"ParentalControlsUEAPlugin.plugin", "SCMonitor.plugin", "DiskUnmountWatcher.plugin",
                             "EAPOLMonitor.plugin"})
        t(Copy(QStringLiteral("/System/Library/UserEventPlugins/") + P(name)));
}

// The reserved items' modes and owners change on the private stage only.
void KernelReservedItemsAndFinishing(Table& t, const QString& bundleName)
{
    t(C("/mach_kernel"), "/mach_kernel");
    t(Tool("mkdir", {QStringLiteral("-p"), Target(QStringLiteral("/.vol")), Target(QStringLiteral("/dev")),
                     Target(QStringLiteral("/Volumes")), Target(QStringLiteral("/Applications")),
                     Target(QStringLiteral("/Applications/Utilities"))}));
    t(Bless());
    t.Reserved("/Applications", true,
               Echoed(Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), QLatin1String(kStage)}, kNoCheck)));
    t(Echoed(StageOwner(kRelease, "chown", "root", "private/etc")))(Echoed(StageOwner(kRelease, "chgrp", "wheel", "private/etc")));
    // Debian has no user "system": best effort, as root then owns the folder anyway.
    t(Echoed(StageOwner(kRelease, "chown", "system", "System/Library", false)));
    t(Echoed(StageOwner(kRelease, "chown", "root", "System/Library")))(Echoed(StageOwner(kRelease, "chgrp", "wheel", "System/Library")));
    t.Reserved("/Util", true, Echoed(StartupDiskCopy()));
    t.Reserved("/Library", true, ReservedCopy(kRelease, "Library/Preferences/SystemConfiguration/autodiskmount.plist"));
    t.Reserved("/private/etc", false, ReservedCopy(kRelease, "private/etc/rc.cdrom"));
    t(ReservedCopy(kRelease, "private/etc/rc.cdrom.local"))(ReservedCopy(kRelease, "private/etc/rc.install"));
    t.Reserved("/System/Installation", false, ReservedCopy(kRelease, "System/Installation"));
    BootStep daemons = ReservedCopy(kRelease, "System/Library/LaunchDaemons");
    daemons.stopAfterCommand = kNoCheck;
    t.Reserved("/System/LaunchDaemons", false, daemons);
    t(Echoed(FolderModes(QStringLiteral("/System/Library/LaunchDaemons"), kNoCheck)))(Echoed(FolderModes(QStringLiteral("/System"))));

    t(Tool("kextcache", {QStringLiteral("-F"), QStringLiteral("-u"), Target(QString())}));
    t(Echoed(BundleCopy(bundleName)))(Bless());
    QList<BootStep> owners = {TargetOwner("chown", "system"), TargetOwner("chown", "root"), TargetOwner("chgrp", "wheel")};
    owners[0].status = Translated("Verify Permissions");
    owners[0].required = false;
    for (const BootStep& step : owners)
        t(step);
    BootStep prelinked = Tool("kextcache", {QStringLiteral("-K"), System(QStringLiteral("/mach_kernel")), QStringLiteral("-prelinked-kernel"),
                                            Target(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache")),
                                            Target(QStringLiteral("/System/Library/Extensions"))});
    prelinked.status = Translated("Finishing DMG Creation");
    t(prelinked);
}

} // namespace

QList<BootStep> LionSteps(const QString& bundleName)
{
    Table t(Translated("Copying items from "), Translated("Copying reserved items to "));
    SystemFoldersAndPrivateEtc(t);
    PrivateVar(t);
    SystemLibraryToCoreServices(t);
    SystemLibraryToUserEventPlugins(t);
    KernelReservedItemsAndFinishing(t, bundleName);
    return t.Steps();
}
