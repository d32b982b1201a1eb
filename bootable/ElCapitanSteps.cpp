#include "bootable/ElCapitanSteps.h"

#include "bootable/BootableCopyRules.h"
#include "bootable/StepForms.h"

using namespace bootforms;

namespace {

QString Reserved(const QString& path)
{
    return QLatin1String(kStage) + QStringLiteral("/10.11") + path;
}

// The table in the order of the procedure: texts, rows, folders, stop checks
// and the progress milestones after them.
class Rows
{
public:
    Rows() : m_item(Translated("Copying item from ")) {}

    // The item text; a reserved text once the reserved items begin.
    Rows& Show(const QString& text) { return Add(Note(m_item + text)); }
    Rows& ShowWhole(const char* text) { return Add(Note(Translated(text))); }
    void BeginReserved() { m_item = Translated("Copying reserved items to "); }

    Rows& Copy(const QStringList& paths, bool check = true)
    {
        for (const QString& path : paths)
            Add(Tool("ditto", {QStringLiteral("-rsrc"), System(path), Target(path)}, check));
        return *this;
    }
    Rows& Folders(const QStringList& paths, bool check)
    {
        for (const QString& path : paths)
            Add(Folder(path, check));
        return *this;
    }
    // Items of the system copied into their folder on the target, keeping modes.
    // The folder is made first: into a missing one cp would copy the item
    // under the folder's own name.
    Rows& Bundles(const QStringList& paths, const QStringList& options = {QStringLiteral("-R"), QStringLiteral("-p")})
    {
        for (const QString& path : paths) {
            const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
            Add(Folder(folder, kNoCheck)).Add(Tool("cp", QStringList(options) << System(path) << Target(folder)));
        }
        return *this;
    }
    Rows& ReservedRows(const QStringList& paths)
    {
        for (const QString& path : paths)
            Add(Tool("ditto", {QStringLiteral("-rsrc"), Reserved(path), Target(path)}));
        return *this;
    }
    Rows& Check() { return Add(InProcessStep([](BootExecutor&) { return true; })); }
    Rows& Progress(int value)
    {
        m_steps.last().progressAfter = value;
        return *this;
    }
    Rows& Add(BootStep step)
    {
        m_steps << std::move(step);
        return *this;
    }
    // A best-effort step: the user "system" may not exist.
    Rows& Owner(const QStringList& args, bool check)
    {
        BootStep step = Tool("chown", args, check);
        step.required = false;
        return Add(step);
    }

    QList<BootStep> m_steps;

private:
    QString m_item;
};

// Like a missing source of the copy list, a failure here is named and the build goes on.
BootStep SshWithoutHostKeys(const QString& ssh)
{
    BootStep step = Tool("rsync", FolderCopyWithoutSecrets(System(ssh), ssh, Target(ssh)), kNoCheck);
    step.required = false;
    return step;
}

QStringList Under(const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths << folder + name;
    return paths;
}

void LibraryAndPrivate(Rows& t)
{
    const auto V = [](const QStringList& names) { return Under(QStringLiteral("/private/var/"), names); };
    const auto D = [](const QStringList& names) { return Under(QStringLiteral("/private/var/db/"), names); };
    const QString target = Target(QString());
    t.Add(Tool("vsdbutil", {QStringLiteral("-a"), target}, kNoCheck))
        .Add(Tool("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), target}))
        .Add(Tool("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), target}))
        .Folders({QStringLiteral("/.vol"), QStringLiteral("/Applications"), QStringLiteral("/dev")}, kNoCheck);
    t.Show(QStringLiteral("/bin")).Copy({QStringLiteral("/bin")}).Progress(2);
    t.Add(Tool("cp", {QStringLiteral("-R"), System(QStringLiteral("/etc")), target}));
    t.Show(QStringLiteral("/sbin")).Copy({QStringLiteral("/sbin")});
    t.Show(QStringLiteral("/Library/Application Support/Apple/ParentalControls"))
        .Folders(Under(QStringLiteral("/Library"), {"", "/Application Support", "/Application Support/Apple",
                                                   "/Application Support/Apple/ParentalControls",
                                                   "/Application Support/Apple/ParentalControls/Users",
                                                   "/Application Support/Apple/ParentalControls/ALRHelperJobs"}),
                 kNoCheck);
    t.Show(QStringLiteral("/Library/Documentation/Acknowledgements.rtf"))
        .Copy({QStringLiteral("/Library/Documentation/Acknowledgements.rtf")});
    t.Show(QStringLiteral("/Library/Extensions")).Copy({QStringLiteral("/Library/Extensions")}).Progress(3);
    t.Show(QStringLiteral("/Library/Graphics"))
        .Folders({QStringLiteral("/Library/Graphics"), QStringLiteral("/Library/Graphics/Image Units"),
                  QStringLiteral("/Library/Graphics/Quartz Composer Plug-Ins")}, true);
    t.Show(QStringLiteral("/Library/Keyboard Layouts")).Folders({QStringLiteral("/Library/Keyboard Layouts")}, true);
    t.Show(QStringLiteral("/Library/Keychains")).Folders({QStringLiteral("/Library/Keychains")}, kNoCheck);
    t.Show(QStringLiteral("/Library/Logs"))
        .Folders({QStringLiteral("/Library/Logs"), QStringLiteral("/Library/Logs/DiagnosticReports")}, kNoCheck);
    t.Show(QStringLiteral(" /Library/Preferences"))
        .Copy(Under(QStringLiteral("/Library/Preferences/"),
                    {"com.apple.airport.opproam.plist", "com.apple.P2PSupervisor.plist", "com.apple.security.appsandbox.plist",
                     "SystemConfiguration/com.apple.Boot.plist"}))
        .Progress(4);
    t.Folders({QStringLiteral("/Library/Managed Preferences")}, kNoCheck);
    t.Show(QStringLiteral("/Library/Receipts"))
        .Folders({QStringLiteral("/Library/Receipts"), QStringLiteral("/Library/Receipts/db"), QStringLiteral("/private"),
                  QStringLiteral("/private/etc")}, kNoCheck);
    // The host keys, accounts and ssh host keys of this system are passed over
    // one by one; the ssh folder comes without its host keys.
    QStringList etc = Under(QStringLiteral("/private/etc/"),
                            {"asl", "asl.conf", "bashrc_Apple_Terminal", "fstab.hd", "gettytab", "group", "hosts",
                             "kern_loader.conf", "localtime", "mach_init_per_login_session.d", "mach_init_per_user.d",
                             "mach_init.d", "master.passwd", "newsyslog.d", "notify.conf", "pam.d", "passwd", "pf.os",
                             "protocols", "rc.common", "rc.imaging", "rc.install", "rc.netboot", "resolv.conf", "rpc",
                             "services", "shells", "ssh", "ssh_host_dsa_key", "ssh_host_key", "ssh_host_rsa_key",
                             "syslog.conf", "ttys"});
    const QString ssh = QStringLiteral("/private/etc/ssh");
    etc.removeOne(ssh);
    QStringList cp{QStringLiteral("-R")};
    for (const QString& path : etc)
        cp << System(path);
    t.Show(QStringLiteral(" /private/etc"))
        .Add(Tool("cp", cp << Target(QStringLiteral("/private/etc")), kNoCheck))
        .Add(SshWithoutHostKeys(ssh))
        .Progress(5);
    t.Folders({QStringLiteral("/private/tmp")}, kNoCheck);
    t.Show(QStringLiteral(" /private/var")).Folders({QStringLiteral("/private/var")}, kNoCheck);
    t.Show(QStringLiteral(" /private/var/agentx")).Folders(V({"agentx"}), true);
    t.Show(QStringLiteral(" /private/var/at")).Copy(V({"at"})).Progress(6);
    t.Show(QStringLiteral(" /private/var/audit")).Folders(V({"audit"}), true);
    t.Show(QStringLiteral(" /private/var/backups")).Folders(V({"backups"}), true);
    t.Show(QStringLiteral("/private/var/db")).Folders(V({"db"}), true);
    t.Show(QStringLiteral(" /private/var/db/astris")).Folders(D({"astris"}), true);
    t.Show(QStringLiteral(" /private/var/db/BootCache.data")).Copy(D({"BootCache.data", ".SystemPolicy-default"}));
    t.Show(QStringLiteral(" /private/var/db/caches")).Folders(D({"caches"}), true);
    t.Show(QStringLiteral(" /private/var/db/opendirectory"))
        .Folders(D({"caches/opendirectory", "com.apple.xpc.launchd", "com.apple.xpc.launchd/config", "ConfigurationProfiles",
                    "crls"}), true);
    t.Show(QStringLiteral(" /private/var/db/diagnostics")).Folders(D({"diagnostics", "displaypolicyd"}), true);
    // The local accounts are a host secret: passed over.
    t.Show(QStringLiteral(" /private/var/db/dslocal")).Copy(D({"dslocal"}));
    t.Show(QStringLiteral(" /private/var/db/dyld")).Copy(D({"dyld/shared_region_roots"})).Folders(D({"emondClients"}), true);
    t.Show(QStringLiteral(" /private/var/db/FIPS")).Copy(D({"FIPS"})).Progress(7).Folders(D({"geod"}), true);
    t.Show(QStringLiteral(" /private/var/db/gke.auth")).Copy(D({"gke.auth"}));
    t.Show(QStringLiteral(" /private/var/db/gke.sigs")).Copy(D({"gke.sigs"}));
    t.Show(QStringLiteral(" /private/var/db/gkopaque.bundle")).Copy(D({"gkopaque.bundle"})).Progress(8);
    t.Folders(D({"GPURestartReporter", "locationd", "lockdown", "nsurlsessiond", "ondemand"}), true);
    t.Show(QStringLiteral(" /private/var/db/openldap")).Copy(D({"openldap", "QuickTimePlayerVersion.plist"}));
    t.Folders(D({"securityagent"}), true);
    // The two spindump entries named by one machine's UUIDs are left out: on
    // any other machine they are missing.
    t.Copy(D({"SystemPolicy"}));
    t.Folders(D({"systemstats", "systemstats/retired"}) + V({"empty", "folders", "jabberd", "log"}), true).Progress(9);
    t.Copy(V({"log/apache2"}));
    t.Folders(V({"log/asl", "log/com.apple.xpc.launchd", "log/DiagnosticMessages"}), true);
    t.Show(QStringLiteral(" /private/var/log")).Folders(V({"log/emond"}), true).Copy(V({"log/emond/StoreData"}));
    t.Folders(V({"log/fax", "log/ppp", "log/sa", "log/uucp", "mail"}), true);
    t.Copy(V({"msgs", "msgs/bounds"}));
    t.Folders(V({"netboot", "networkd"}), true);
    t.Copy(V({"root/Library/Preferences/.GlobalPreferences.plist"}));
    t.Folders(V({"rpc", "ncacn_np", "ncalrpc"}), true);
    t.Folders(V({"run", "rwho", "spool", "spool/fax", "spool/mqueue", "spool/uucp", "tmp", "vm", "yp", "yp/binding"}), kNoCheck);
    t.Add(Tool("cp", {QStringLiteral("-R"), System(QStringLiteral("/tmp")), System(QStringLiteral("/var")), target}));
}

void SystemLibraryToKeychains(Rows& t)
{
    const auto S = [](const QStringList& names) { return Under(QStringLiteral("/System/Library/"), names); };
    const auto CS = [](const QStringList& names) { return Under(QStringLiteral("/System/Library/CoreServices/"), names); };
    const auto K = [](const QStringList& names) {
        return Under(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/"), names);
    };
    t.Show(QStringLiteral(" /System/Library/Accessibility"))
        .Copy(S({"Accessibility/AccessibilityDefinitions.plist"}), kNoCheck)
        .Progress(10);
    t.Copy(S({"Accounts/Notification/PCSAccountNotificationPlugin.bundle", "CacheDelete/com.apple.installd.CacheDelete.plist"}),
           kNoCheck);
    t.Show(QStringLiteral(" /System/Library/Caches"))
        .Folders(S({"Caches", "Caches/com.apple.CVMS"}) + K({"Directories", "Directories/System"}), kNoCheck)
        .Progress(11);
    t.Folders(K({"Directories/System/Library", "Directories/System/Library/Extensions", "Startup"}), kNoCheck);
    t.Copy(K({"Startup/kernelcache"})).Progress(12);
    t.Copy(S({"Caches/com.apple.app-sandbox-cache.plist", "Caches/com.apple.automator.actionCache-system-readonly.plist"}))
        .Progress(13);
    t.Copy(S({"Caches/com.apple.xpc.extensions.cache", "Caches/com.apple.xpchelper.cache"}));
    t.Show(QStringLiteral(" /System/Library/ColorSync/Profiles")).Copy(S({"ColorSync/Profiles"}));
    t.Show(QStringLiteral("/System/Library/Components"))
        .Copy(S({"Components/AUSpeechSynthesis.component", "Components/AudioCodecs.component"}))
        .Progress(14);
    t.Show(QStringLiteral("/System/Library/CoreServices"))
        .Copy(CS({".disk_label", ".disk_label_2x", ".disk_label.contentDetails", "AOSMigrateAgent"}))
        .Bundles(CS({"AppleFileServer.app"}))
        .Folders(CS({"Applications"}), kNoCheck)
        .Bundles(CS({"Applications/Network Utility.app", "Applications/RAID Utility.app"}))
        .Progress(15)
        .Copy(CS({"backupd.bundle", "boot.efi", "com.apple.recovery.boot/PlatformSupport.plist"}))
        .Bundles(CS({"coreservicesd"}), {QStringLiteral("-R")})
        .Copy(CS({"CoreTypes.bundle"}))
        .Progress(16)
        .Bundles(CS({"DiskImageMounter.app"}))
        .Copy(CS({"DMProxy", "Encodings", "iconservicesagent", "iconservicesd"}))
        .Bundles(CS({"Install in Progress.app"}))
        .Progress(17)
        .Bundles(CS({"Installer Progress.app"}))
        .Copy(CS({"InstallerStatusNotifications.bundle", "KernelEventAgent.bundle"}))
        .Bundles(CS({"Language Chooser.app"}))
        .Copy(CS({"launchservicesd"}))
        .Progress(18)
        .Copy(CS({"mDNSResponder.bundle", "Menu Extras/AirPort.menu", "Menu Extras/TextInput.menu"}))
        .Bundles(CS({"NetAuthAgent.app"}))
        .Progress(19)
        .Bundles(CS({"Network Diagnostics.app"}))
        .Copy(CS({"pbs", "PlatformSupport.plist", "powerd.bundle", "ReportCrash", "Resources/Profiles",
                  "SecurityAgentPlugins/DiskUnlock.bundle", "SecurityAgentPlugins/FamilyControls.bundle"}))
        .Progress(20)
        .Copy(CS({"SecurityAgentPlugins/loginKC.bundle", "sharedfilelistd", "SystemAppearance.bundle", "SystemVersion.plist"}))
        .Bundles(CS({"VoiceOver.app", "WiFiAgent.app"}));
    t.Show(QStringLiteral(" /System/Library/Displays")).Copy(S({"Displays"}));
    t.Show(QStringLiteral(" /System/Library/DTDs"))
        .Copy(S({"DTDs/CoreData.dtd", "DTDs/KeyboardLayout.dtd", "DTDs/PropertyList.dtd"}))
        .Progress(21);
    const struct { const char* text; const char* path; int progress; } wholes[] = {
        {" /System/Library/Extensions", "Extensions", 24},
        {" /System/Library/Filesystems", "Filesystems", 25},
        {" /System/Library/Fonts", "Fonts", 26},
        {" /System/Library/Frameworks", "Frameworks", 28},
        {" /System/Library/IdentityServices", "IdentityServices/ServiceDefinitions/com.apple.private.alloy.keychainsync.plist", 29},
    };
    for (const auto& w : wholes)
        t.Show(QLatin1String(w.text)).Copy(S({w.path})).Progress(w.progress);
    t.Show(QStringLiteral(" /System/Library/Input Methods"))
        .Copy(S({"Input Methods/JapaneseIM.app", "Input Methods/KoreanIM.app"}))
        .Progress(30);
    t.Show(QStringLiteral("/System/Library/Keyboard Layouts"))
        .Copy(S({"Keyboard Layouts/AppleKeyboardLayouts.bundle"}))
        .Progress(31);
    t.Show(QStringLiteral("/System/Library/Keychains")).Copy(S({"Keychains"})).Progress(32);
}

void SystemLibraryToUserEventPlugins(Rows& t)
{
    const auto S = [](const QStringList& names) { return Under(QStringLiteral("/System/Library/"), names); };
    t.Show(QStringLiteral("/System/Library/LaunchAgents")).Copy(S({"LaunchAgents"})).Progress(33);
    t.Show(QStringLiteral("/System/Library/OpenDirectory"))
        .Folders(S({"OpenDirectory", "OpenDirectory/Configurations"}), true)
        .Copy(S({"OpenDirectory/Configurations/Configure.plist", "OpenDirectory/Configurations/Local.plist"}))
        .Progress(34);
    t.Folders(S({"OpenDirectory/Modules"}), true).Copy(S({"OpenDirectory/Modules/configure.bundle"})).Progress(35);
    t.Copy(S({"OpenDirectory/Modules/PlistFile.bundle", "OpenDirectory/record-schema.plist"})).Progress(36);
    t.Copy(S({"OpenDirectory/request-schema.plist"}));
    // Each Perl row shows its own path; some texts end in blanks, as given.
    const struct { const char* text; const char* path; int progress; } perl[] = {
        {"AutoLoader.pm", "AutoLoader.pm", 37},
        {"Carp.pm", "Carp.pm", -1},
        {"darwin-thread-multi-2level/Time", "darwin-thread-multi-2level/Time", 38},
        {"darwin-thread-multi-2level/POSIX.pm ", "darwin-thread-multi-2level/POSIX.pm", -1},
        {"darwin-thread-multi-2level/Errno.pm", "darwin-thread-multi-2level/Errno.pm", 39},
        {"darwin-thread-multi-2level/DynaLoader.pm", "darwin-thread-multi-2level/DynaLoader.pm", -1},
        {"darwin-thread-multi-2level/Config.pm", "darwin-thread-multi-2level/Config.pm", 40},
        {"darwin-thread-multi-2level/auto", "darwin-thread-multi-2level/auto", 41},
        {"warnings  ", "warnings", -1},
        {"Exporter.pm", "Exporter.pm", -1},
        {"vars.pm", "vars.pm", -1},
        {"strict.pm", "strict.pm", -1},
    };
    const QString perlFolder = QStringLiteral("/System/Library/Perl/5.18/");
    for (const auto& p : perl) {
        t.Show(QLatin1Char(' ') + perlFolder + QLatin1String(p.text)).Copy({perlFolder + QLatin1String(p.path)});
        if (p.progress >= 0)
            t.Progress(p.progress);
    }
    t.Show(QLatin1Char(' ') + perlFolder + QStringLiteral("warnings.pm")).Progress(41).Copy({perlFolder + QStringLiteral("warnings.pm")});
    const struct { const char* text; const char* path; int progress; } rows[] = {
        {"PrelinkedKernels/prelinkedkernel", "PrelinkedKernels/prelinkedkernel", -1},
        {"Printers/Libraries/USBGenericTOPrintingClass.plugin", "Printers/Libraries/USBGenericTOPrintingClass.plugin", 42},
        {"PrivateFrameworks", "PrivateFrameworks", -1},
        {"QuickLook", "QuickLook/Security.qlgenerator", -1},
        {"Sandbox", "Sandbox", 43},
        {"ScreenReader", "ScreenReader", -1},
        {"ScriptingDefinitions", "ScriptingDefinitions/CocoaStandard.sdef", -1},
    };
    for (const auto& r : rows) {
        t.Show(QStringLiteral(" /System/Library/") + QLatin1String(r.text)).Copy(S({r.path}));
        if (r.progress >= 0)
            t.Progress(r.progress);
    }
    t.Show(QStringLiteral(" /System/Library/Security"))
        .Progress(44)
        .Folders(S({"Security"}), kNoCheck)
        .Copy(S({"Security/authorization.plist", "ScreenReader/BrailleDrivers", "ScreenReader/BrailleTables/Duxbury.brailletable"}))
        .Progress(45);
    t.Show(QStringLiteral(" /System/Library/Speech"))
        .Folders(S({"Speech", "Speech/Synthesizers", "Speech/Voices"}), kNoCheck)
        .Progress(46);
    t.Copy(S({"Speech/Synthesizers/MacinTalk.SpeechSynthesizer", "Speech/Synthesizers/MultiLingual.SpeechSynthesizer"}))
        .Progress(47);
    t.Copy(S({"Speech/Voices/Fred.SpeechVoice", "Speech/Voices/KyokoCompactBase.SpeechVoice"})).Progress(48);
    t.Copy(S({"Speech/Voices/Ting-TingCompactBase.SpeechVoice", "Speech/Voices/YannickCompactBase.SpeechVoice",
              "Speech/Voices/VirginieCompactBase.SpeechVoice"}))
        .Progress(49);
    t.Folders(S({"StartupItems"}), true);
    QStringList cp{QStringLiteral("-R")};
    for (const char* name : {"IPConfiguration", "SCNetworkReachability", "KernelEventMonitor", "PreferencesMonitor", "Logger",
                             "IPMonitor", "EAPOLController", "InterfaceNamer", "ApplicationFirewallStartup",
                             "LinkConfiguration", "InternetSharingPreference"})
        cp << System(QStringLiteral("/System/Library/SystemConfiguration/") + QLatin1String(name) + QStringLiteral(".bundle"));
    t.Show(QStringLiteral(" /System/Library/SystemConfiguration"))
        .Folders(S({"SystemConfiguration"}), kNoCheck)
        .Add(Tool("cp", cp << Target(QStringLiteral("/System/Library/SystemConfiguration")), kNoCheck));
    t.Show(QStringLiteral("/System/Library/SystemProfiler")).Copy(S({"SystemProfiler"})).Progress(50);
    t.Show(QStringLiteral("/System/Library/User Template")).Copy(S({"User Template"}));
    t.Show(QStringLiteral("/System/Library/UserEventPlugins"))
        .Copy(S({"UserEventPlugins/com.apple.cts.plugin", "UserEventPlugins/com.apple.KeyStore.plugin",
                 "UserEventPlugins/com.apple.networkd.plugin", "UserEventPlugins/SCMonitor.plugin"}))
        .Progress(51);
}

void UsrAndFinishing(Rows& t, const QString& bundleName, const QString& supportFile)
{
    const auto U = [](const QStringList& names) { return Under(QStringLiteral("/usr/"), names); };
    const QString target = Target(QString());
    t.Show(QStringLiteral("/usr/bin")).Copy(U({"bin"}));
    t.Show(QStringLiteral("/usr/lib")).Copy(U({"lib"}));
    t.Show(QStringLiteral("/usr/libexec")).Copy(U({"libexec"})).Progress(52);
    t.Show(QStringLiteral("/usr/sbin")).Copy(U({"sbin"}));
    t.Show(QStringLiteral("/usr/share")).Show(QStringLiteral("/usr/share/icu")).Copy(U({"share/icu/icudt55l.dat"}));
    t.Show(QStringLiteral("/usr/share/langid")).Copy(U({"share/langid/langid.inv"}));
    t.Folders(U({"share/mecabra", "share/mecabra/common"}), true)
        .Copy(U({"share/mecabra/common/descriptions", "share/mecabra/ja"}))
        .Progress(53);
    t.Copy(U({"share/mecabra/updates/com.apple.inputmethod.SCIM.bundle", "share/mecabra/updates/com.apple.inputmethod.TCIM.bundle"}));
    t.Show(QStringLiteral("/usr/share/misc")).Folders(U({"share/misc"}), true).Progress(54).Copy(U({"share/misc/bootblockdata"}));
    t.Show(QStringLiteral("/usr/share/sandbox")).Copy(U({"share/sandbox"}));
    t.Show(QStringLiteral("/usr/share/terminfo")).Progress(58).Copy(U({"share/terminfo"}));
    t.Show(QStringLiteral("/usr/share/zoneinfo")).Copy(U({"share/zoneinfo/US/Pacific"})).Progress(60);
    t.Show(QStringLiteral("/usr/standalone")).Copy(U({"standalone"}));
    t.Folders({QStringLiteral("/Volumes")}, true).Progress(70);

    t.BeginReserved();
    // The modes and owners are set on the private stage: the bundle stays as shipped.
    const QString stage = QLatin1String(kStage);
    t.Show(QStringLiteral("/Applications")).Check().Progress(72);
    t.Add(Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), stage}, kNoCheck))
        .Add(Tool("chown", {QStringLiteral("-R"), QStringLiteral("root"), Reserved(QStringLiteral("/private/etc"))}, kNoCheck))
        .Add(Tool("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), Reserved(QStringLiteral("/private/etc"))}, kNoCheck))
        .Owner({QStringLiteral("-R"), QStringLiteral("system"), Reserved(QStringLiteral("/System/Library"))}, kNoCheck)
        .Progress(75)
        .Add(Tool("chown", {QStringLiteral("-R"), QStringLiteral("root"), Reserved(QStringLiteral("/System/Library"))}, kNoCheck))
        .Add(Tool("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), Reserved(QStringLiteral("/System/Library"))}, kNoCheck))
        .Progress(80);
    t.Show(QStringLiteral(" /Library")).Check();
    t.ReservedRows({QStringLiteral("/Library/Preferences/SystemConfiguration/autodiskmount.plist")}).Progress(85);
    t.ReservedRows({QStringLiteral("/Library/Managed Preferences/root")});
    t.Add(Tool("ditto", {QStringLiteral("-rsrc"), supportFile, Target(QStringLiteral("/.SupportFile"))})).Progress(89);
    t.Show(QStringLiteral("/private/etc"))
        .ReservedRows(Under(QStringLiteral("/private/etc/"), {"rc.cdrom", "rc.cdrom.local", "rc.install", "rc.imaging"}))
        .Progress(90)
        .Check();
    t.Show(QStringLiteral("/System/Installation")).ReservedRows({QStringLiteral("/private/var/root"), QStringLiteral("/System/Installation")});
    t.Show(QStringLiteral("/System/LaunchDaemons"))
        .Add(Tool("ditto", {QStringLiteral("-rsrc"), Reserved(QStringLiteral("/System/Library/com.apple.recovery.boot")),
                            Target(QStringLiteral("/System/Library/CoreServices/com.apple.recovery.boot"))}))
        .ReservedRows({QStringLiteral("/System/Library/CoreServices/bootbase.efi")})
        .Progress(91);
    // The target has no LaunchDaemons yet: this first mode change may find nothing.
    BootStep daemons = Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), Target(QStringLiteral("/System/Library/LaunchDaemons"))},
                            kNoCheck);
    daemons.required = false;
    // Only the folders of /System get 755: files keep their modes, setuid included.
    BootStep systemModes;
    systemModes.kind = BootStep::Kind::FolderModes;
    systemModes.arguments = {QStringLiteral("755"), Target(QStringLiteral("/System"))};
    systemModes.stopAfterCommand = kNoCheck;
    t.Add(daemons).ReservedRows({QStringLiteral("/System/Library/LaunchDaemons")}).Add(systemModes);
    t.Add(Tool("ditto", {QStringLiteral("-rsrc"), QLatin1String(kBundle), Target(QStringLiteral("/Applications/") + bundleName)},
               kNoCheck))
        .Progress(92);
    t.ShowWhole("Verify Permissions")
        .Owner({QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("system"), target}, true)
        .Add(Tool("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), target}))
        .Add(Tool("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), target}));
    t.ShowWhole("Finishing Image Creation").Progress(95);
    t.Add(SharedCache()).Progress(98);
    const QString kext = QStringLiteral("/System/Library/Caches/com.apple.kext.caches/");
    t.Copy({kext + QStringLiteral("Startup/kernelcache")});
    t.Folders(Under(kext, {"Directories", "Directories/System", "Directories/System/Library",
                           "Directories/System/Library/Extensions", "Startup"}),
              kNoCheck)
        .Check()
        .Progress(99);
    t.Add(Tool("kextcache", {QStringLiteral("-K"), System(QStringLiteral("/System/Library/Kernels/kernel")),
                             QStringLiteral("-prelinked-kernel"), Target(QStringLiteral("/System/Library/PrelinkedKernels/prelinkedkernel")),
                             Target(QStringLiteral("/System/Library/Extensions"))}))
        .Progress(100);
    t.Add(Tool("vsdbutil", {QStringLiteral("-a"), target}, kNoCheck))
        .Add(Tool("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), target}))
        .Add(Tool("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), target}))
        .Add(Tool("vsdbutil", {QStringLiteral("-d"), target}, kNoCheck));
}

} // namespace

QList<BootStep> ElCapitanSteps(const QString& bundleName, const QString& supportFile)
{
    Rows t;
    LibraryAndPrivate(t);
    SystemLibraryToKeychains(t);
    SystemLibraryToUserEventPlugins(t);
    UsrAndFinishing(t, bundleName, supportFile);
    return t.m_steps;
}
