#include "bootable/YosemiteSteps.h"

#include "bootable/StepForms.h"

using namespace bootforms;

namespace {

// A reserved item copied from the release folder to `to` on the target.
BootStep ReservedCopy(const QString& item, const QString& to)
{
    return Tool("ditto", {QStringLiteral("-rsrc"), Reserved("10.10", item), Target(to)});
}

// A group of the copy list: its text names the group path before its first step.
void Group(QList<BootStep>& steps, const QString& path, QList<BootStep> group)
{
    group.first().status = Translated("Copying item from ") + path;
    steps += group;
}

// A group of reserved-item steps under its own text.
void ReservedGroup(QList<BootStep>& steps, const char* folder, bool checkAfterText, QList<BootStep> group)
{
    group.first().status = QStringLiteral("Copying reserved items to ") + QLatin1String(folder);
    group.first().stopAfterStatus = checkAfterText;
    steps += group;
}

void CopyList(QList<BootStep>& steps)
{
    Group(steps, QStringLiteral("/bin"), {
        Copy(QStringLiteral("/bin")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/etc")}, QString()),
    });
    Group(steps, QStringLiteral("/sbin"), {
        Copy(QStringLiteral("/sbin")),
    });
    Group(steps, QStringLiteral("/Library/ColorSync/Profiles"), {
        Copy(QStringLiteral("/Library/ColorSync/Profiles")),
    });
    Group(steps, QStringLiteral("/Library/Application Support/Apple/ParentalControls"), {
        Copy(QStringLiteral("/Library/Application Support/Apple/ParentalControls")),
        Folder(QStringLiteral("/Library/Application Support"), kNoCheck),
        Folder(QStringLiteral("/Library/Application Support/Apple"), kNoCheck),
        Folder(QStringLiteral("/Library/Application Support/Apple/ParentalControls"), kNoCheck),
        Folder(QStringLiteral("/Library/Application Support/Apple/ParentalControls/Users"), kNoCheck),
        Folder(QStringLiteral("/Library/Application Support/Apple/ParentalControls/ALRHelperJobs"), kNoCheck),
    });
    Group(steps, QStringLiteral("/Library/Documentation/Acknowledgements.rtf"), {
        Copy(QStringLiteral("/Library/Documentation/Acknowledgements.rtf")),
    });
    Group(steps, QStringLiteral("/Library/Extensions"), {
        Copy(QStringLiteral("/Library/Extensions")),
    });
    Group(steps, QStringLiteral("/Library/Graphics"), {
        Folder(QStringLiteral("/Library/Graphics")),
    });
    Group(steps, QStringLiteral("/Library/Graphics"), {
        Copy(QStringLiteral("/Library/Graphics/Image Units")),
        Copy(QStringLiteral("/Library/Graphics/Quartz Composer Plug-Ins")),
        Folder(QStringLiteral("/Library/Keyboard Layouts")),
        Folder(QStringLiteral("/Library/Keychains"), kNoCheck),
    });
    Group(steps, QStringLiteral("/Library/Logs"), {
        Folder(QStringLiteral("/Library/Logs"), kNoCheck),
        Folder(QStringLiteral("/Library/Logs/Xsan"), kNoCheck),
        Folder(QStringLiteral("/Library/Logs/Xsan/data"), kNoCheck),
        Folder(QStringLiteral("/Library/Logs/Xsan/debug"), kNoCheck),
        Folder(QStringLiteral("/Library/Logs/DiagnosticReports")),
    });
    Group(steps, QStringLiteral("/Library/Preferences"), {
        Copy(QStringLiteral("/Library/Preferences/com.apple.airport.opproam.plist")),
        Copy(QStringLiteral("/Library/Preferences/com.apple.P2PSupervisor.plist")),
        Copy(QStringLiteral("/Library/Preferences/com.apple.security.appsandbox.plist")),
        Copy(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.Boot.plist")),
        Folder(QStringLiteral("/Library/Receipts"), kNoCheck),
        Folder(QStringLiteral("/Library/Receipts/db"), kNoCheck),
    });
    Group(steps, QStringLiteral("/Library/Scripts"), {
        Copy(QStringLiteral("/Library/Scripts/VoiceOver/Time Of Day.applescript")),
        Copy(QStringLiteral("/Library/Scripts/VoiceOver/Unread Message Count.applescript")),
        Copy(QStringLiteral("/Library/Scripts/VoiceOver/VoiceOver Screenshot To Mail")),
    });
    Group(steps, QStringLiteral("/mach_kernel"), {
        Copy(QStringLiteral("/mach_kernel"), kNoCheck),
        Folder(QStringLiteral("/private"), kNoCheck),
        Folder(QStringLiteral("/private/etc"), kNoCheck),
    });
    Group(steps, QStringLiteral("/private/etc"), {
        Cp({QStringLiteral("-R")}, {QStringLiteral("/private/etc/rc.netboot"), QStringLiteral("/private/etc/rc.install"), QStringLiteral("/private/etc/ssh_config"), QStringLiteral("/private/etc/mach_init_per_user.d"), QStringLiteral("/private/etc/rc.imaging"), QStringLiteral("/private/etc/sshd_config"), QStringLiteral("/private/etc/kern_loader.conf"), QStringLiteral("/private/etc/pf.os"), QStringLiteral("/private/etc/localtime"), QStringLiteral("/private/etc/protocols"), QStringLiteral("/private/etc/rc.cdrom"), QStringLiteral("/private/etc/hostconfig"), QStringLiteral("/private/etc/rc.common"), QStringLiteral("/private/etc/shells"), QStringLiteral("/private/etc/passwd"), QStringLiteral("/private/etc/hosts"), QStringLiteral("/private/etc/ssh_host_rsa_key"), QStringLiteral("/private/etc/fstab.hd"), QStringLiteral("/private/etc/gettytab"), QStringLiteral("/private/etc/rc.cdrom.local"), QStringLiteral("/private/etc/mach_init_per_login_session.d"), QStringLiteral("/private/etc/services"), QStringLiteral("/private/etc/resolv.conf"), QStringLiteral("/private/etc/ssh_host_key"), QStringLiteral("/private/etc/mach_init.d"), QStringLiteral("/private/etc/syslog.conf"), QStringLiteral("/private/etc/asl.conf"), QStringLiteral("/private/etc/ttys"), QStringLiteral("/private/etc/newsyslog.d"), QStringLiteral("/private/etc/rpc"), QStringLiteral("/private/etc/.DS_Store"), QStringLiteral("/private/etc/moduli"), QStringLiteral("/private/etc/notify.conf"), QStringLiteral("/private/etc/ssh_host_dsa_key"), QStringLiteral("/private/etc/asl"), QStringLiteral("/private/etc/group"), QStringLiteral("/private/etc/pam.d")}, QStringLiteral("/private/etc"), kNoCheck),
        Folder(QStringLiteral("/private/tmp"), kNoCheck),
    });
    Group(steps, QStringLiteral("/private/var"), {
        Folder(QStringLiteral("/private/var"), kNoCheck),
    });
    Group(steps, QStringLiteral("/private/var/agentx"), {
        Folder(QStringLiteral("/private/var/agentx")),
        Copy(QStringLiteral("/private/var/at")),
        Folder(QStringLiteral("/private/var/audit")),
        Folder(QStringLiteral("/private/var/backups")),
        Folder(QStringLiteral("/private/var/db")),
        Folder(QStringLiteral("/private/var/db/astris")),
        Copy(QStringLiteral("/private/var/db/BootCache.data")),
        Copy(QStringLiteral("/private/var/db/.SystemPolicy-default")),
        Folder(QStringLiteral("/private/var/db/caches")),
        Folder(QStringLiteral("/private/var/db/caches/opendirectory")),
        Folder(QStringLiteral("/private/var/db/ConfigurationProfiles")),
        Folder(QStringLiteral("/private/var/db/com.apple.xpc.launchd")),
        Folder(QStringLiteral("/private/var/db/crls")),
        Copy(QStringLiteral("/private/var/db/dslocal/nodes/Default/aliases")),
        Copy(QStringLiteral("/private/var/db/dslocal/nodes/Default/computers")),
        Copy(QStringLiteral("/private/var/db/dslocal/nodes/Default/groups")),
        Copy(QStringLiteral("/private/var/db/dslocal/nodes/Default/networks")),
        Copy(QStringLiteral("/private/var/db/dslocal/nodes/Default/users")),
        Copy(QStringLiteral("/private/var/db/dyld/shared_region_roots")),
        Folder(QStringLiteral("/private/var/db/emondClients")),
        Copy(QStringLiteral("/private/var/db/FIPS")),
        Folder(QStringLiteral("/private/var/db/geod")),
        Copy(QStringLiteral("/private/var/db/gke.auth")),
        Copy(QStringLiteral("/private/var/db/gke.sigs")),
        Folder(QStringLiteral("/private/var/db/GPURestartReporter")),
        Folder(QStringLiteral("/private/var/db/locationd")),
        Folder(QStringLiteral("/private/var/db/lockdown")),
        Folder(QStringLiteral("/private/var/db/nsurlsessiond")),
        Copy(QStringLiteral("/private/var/db/openldap")),
        Copy(QStringLiteral("/private/var/db/QuickTimePlayerVersion.plist")),
        Folder(QStringLiteral("/private/var/db/securityagent")),
        Copy(QStringLiteral("/private/var/db/SUPrefOverrides.plist")),
        Copy(QStringLiteral("/private/var/db/SystemPolicy")),
        Folder(QStringLiteral("/private/var/db/systemstats")),
        Folder(QStringLiteral("/private/var/db/systemstats/retired")),
        Folder(QStringLiteral("/private/var/empty")),
        Folder(QStringLiteral("/private/var/folders")),
        Folder(QStringLiteral("/private/var/jabberd")),
        Folder(QStringLiteral("/private/var/log")),
        Copy(QStringLiteral("/private/var/log/apache2")),
        Folder(QStringLiteral("/private/var/log/asl")),
        Folder(QStringLiteral("/private/var/log/com.apple.xpc.launchd")),
        Folder(QStringLiteral("/private/var/log/DiagnosticMessages")),
        Folder(QStringLiteral("/private/var/log/emond")),
        Copy(QStringLiteral("/private/var/log/emond/StoreData")),
        Folder(QStringLiteral("/private/var/log/fax")),
        Folder(QStringLiteral("/private/var/log/ppp")),
        Folder(QStringLiteral("/private/var/log/sa")),
        Folder(QStringLiteral("/private/var/log/uucp")),
        Folder(QStringLiteral("/private/var/mail")),
        Copy(QStringLiteral("/private/var/msgs")),
        Folder(QStringLiteral("/private/var/netboot")),
        Folder(QStringLiteral("/private/var/networkd")),
        Copy(QStringLiteral("/private/var/root/Library/Preferences/.GlobalPreferences.plist")),
        Copy(QStringLiteral("/private/var/root/Library/Preferences/com.apple.stackshot.plist")),
        Copy(QStringLiteral("/private/var/rpc/ncalrpc")),
        Copy(QStringLiteral("/private/var/rpc/ncacn_np"), kNoCheck),
        Folder(QStringLiteral("/private/var/run"), kNoCheck),
        Folder(QStringLiteral("/private/var/rwho"), kNoCheck),
        Folder(QStringLiteral("/private/var/spool"), kNoCheck),
        Copy(QStringLiteral("/private/var/spool/fax"), kNoCheck),
        Copy(QStringLiteral("/private/var/spool/uucp"), kNoCheck),
        Copy(QStringLiteral("/private/var/spool/mqueue"), kNoCheck),
        Folder(QStringLiteral("/private/var/tmp"), kNoCheck),
        Folder(QStringLiteral("/private/var/vm"), kNoCheck),
        Folder(QStringLiteral("/private/var/yp"), kNoCheck),
        Copy(QStringLiteral("/private/var/yp/Makefile.main"), kNoCheck),
        Copy(QStringLiteral("/private/var/yp/Makefile.yp"), kNoCheck),
        Folder(QStringLiteral("/private/var/yp/binding"), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/tmp"), QStringLiteral("/var")}, QString()),
    });
    Group(steps, QStringLiteral("/System/Library/Accessibility"), {
        Copy(QStringLiteral("/System/Library/Accessibility"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Accounts/Notification/PCSAccountNotificationPlugin.bundle"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/Caches"), {
        Folder(QStringLiteral("/System/Library/Caches"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.CVMS"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache")),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library/Extensions"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/ColorSync/Profiles"), {
        Copy(QStringLiteral("/System/Library/ColorSync/Profiles")),
    });
    Group(steps, QStringLiteral("/System/Library/Components"), {
        Copy(QStringLiteral("/System/Library/Components/AUSpeechSynthesis.component")),
        Copy(QStringLiteral("/System/Library/Components/AudioCodecs.component")),
        Copy(QStringLiteral("/System/Library/Components/CoreAudio.component")),
    });
    Group(steps, QStringLiteral("/System/Library/CoreServices"), {
        Copy(QStringLiteral("/System/Library/CoreServices/boot.efi")),
        Copy(QStringLiteral("/System/Library/CoreServices/AOSMigrateAgent")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/AppleFileServer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Folder(QStringLiteral("/System/Library/CoreServices/Applications"), kNoCheck),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Applications/Network Utility.app")}, QStringLiteral("/System/Library/CoreServices/Applications")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Applications/RAID Utility.app")}, QStringLiteral("/System/Library/CoreServices/Applications")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Language Chooser.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/backupd.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/com.apple.recovery.boot/PlatformSupport.plist")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/CoreServices/coreservicesd")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/CoreTypes.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/DefaultDesktop.jpg")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/DiskImageMounter.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/DMProxy")),
        Copy(QStringLiteral("/System/Library/CoreServices/Encodings")),
        Copy(QStringLiteral("/System/Library/CoreServices/iconservicesagent")),
        Copy(QStringLiteral("/System/Library/CoreServices/iconservicesd")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Installer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/InstallerStatusNotifications.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/KernelEventAgent.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/launchservicesd")),
        Copy(QStringLiteral("/System/Library/CoreServices/mDNSResponder.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/AirPort.menu")),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/TextInput.menu")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/NetAuthAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Network Diagnostics.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/pbs")),
        Copy(QStringLiteral("/System/Library/CoreServices/PlatformSupport.plist")),
        Copy(QStringLiteral("/System/Library/CoreServices/powerd.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices//RemoteManagement")),
        Copy(QStringLiteral("/System/Library/CoreServices/ReportCrash")),
        Copy(QStringLiteral("/System/Library/CoreServices/Resources")),
        Copy(QStringLiteral("/System/Library/CoreServices/SecurityAgentPlugins")),
        Copy(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/VoiceOver.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/WiFiAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
    });
    Group(steps, QStringLiteral("/System/Library/Displays"), {
        Copy(QStringLiteral("/System/Library/Displays")),
    });
    Group(steps, QStringLiteral("/System/Library/DTDs"), {
        Copy(QStringLiteral("/System/Library/DTDs/Arabic-North_Africa.icns")),
        Copy(QStringLiteral("/System/Library/DTDs/Arabic-North_Africa.keylayout")),
        Copy(QStringLiteral("/System/Library/DTDs/CoreData.dtd")),
        Copy(QStringLiteral("/System/Library/DTDs/Hungarian-QWERTY.icns")),
        Copy(QStringLiteral("/System/Library/DTDs/Hungarian-QWERTY.keylayout")),
        Copy(QStringLiteral("/System/Library/DTDs/KeyboardLayout.dtd")),
        Copy(QStringLiteral("/System/Library/DTDs/PropertyList.dtd")),
        Copy(QStringLiteral("/System/Library/DTDs/SplicedFont.dtd")),
    });
    Group(steps, QStringLiteral("/System/Library/Extensions"), {
        Copy(QStringLiteral("/System/Library/Extensions")),
    });
    Group(steps, QStringLiteral("/System/Library/Filesystems"), {
        Copy(QStringLiteral("/System/Library/Filesystems")),
    });
    Group(steps, QStringLiteral("/System/Library/Filters"), {
        Copy(QStringLiteral("/System/Library/Filters")),
    });
    Group(steps, QStringLiteral("/System/Library/Fonts"), {
        Copy(QStringLiteral("/System/Library/Fonts")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks"), {
        Copy(QStringLiteral("/System/Library/Frameworks")),
    });
    Group(steps, QStringLiteral("/System/Library/Input Methods"), {
        Copy(QStringLiteral("/System/Library/Input Methods/KoreanIM.app")),
        Copy(QStringLiteral("/System/Library/Input Methods/SCIM.app")),
        Copy(QStringLiteral("/System/Library/Input Methods/TCIM.app")),
        Copy(QStringLiteral("/System/Library/Input Methods/SCIMReduced.app")),
        Copy(QStringLiteral("/System/Library/Input Methods/TCIMReduced.app")),
    });
    Group(steps, QStringLiteral("/System/Library/KerberosPlugins"), {
        Copy(QStringLiteral("/System/Library/KerberosPlugins/KerberosFrameworkPlugins")),
    });
    Group(steps, QStringLiteral("/System/Library/Keyboard Layouts"), {
        Copy(QStringLiteral("/System/Library/Keyboard Layouts")),
    });
    Group(steps, QStringLiteral("/System/Library/Keychains"), {
        Copy(QStringLiteral("/System/Library/Keychains")),
    });
    Group(steps, QStringLiteral("/System/Library/LaunchAgents"), {
        Copy(QStringLiteral("/System/Library/LaunchAgents")),
    });
    Group(steps, QStringLiteral("/System/Library/OpenDirectory"), {
        Folder(QStringLiteral("/System/Library/OpenDirectory")),
        Folder(QStringLiteral("/System/Library/OpenDirectory/Configurations")),
        Copy(QStringLiteral("/System/Library/OpenDirectory/Configurations/Configure.plist")),
        Copy(QStringLiteral("/System/Library/OpenDirectory/Configurations/Local.plist")),
        Folder(QStringLiteral("/System/Library/OpenDirectory/Modules")),
        Copy(QStringLiteral("/System/Library/OpenDirectory/Modules/record-schema.plist")),
        Copy(QStringLiteral("/System/Library/OpenDirectory/Modules/request-schema.plist")),
    });
    Group(steps, QStringLiteral("/System/Library/OpenSSL"), {
        Copy(QStringLiteral("/System/Library/OpenSSL")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/AutoLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/AutoLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/Carp.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/Carp.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/Time"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/Time")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/POSIX.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/POSIX.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/Errno.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/Errno.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/DynaLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/DynaLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/Config.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/Config.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/auto"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/darwin-thread-multi-2level/auto")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/Exporter/Heavy.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/Exporter/Heavy.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/warnings"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/warnings")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/Exporter.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/Exporter.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/vars.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/vars.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/strict.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/strict.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.18/warnings.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.18/warnings.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/AutoLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/AutoLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/Carp.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/Carp.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/auto/POSIX"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/auto/POSIX")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/Config.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/Config.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/CORE/libperl.dylib"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/CORE/libperl.dylib")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/DynaLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/DynaLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/Errno.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/Errno.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/POSIX.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/darwin-thread-multi-2level/POSIX.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/Exporter.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/Exporter.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/strict.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/strict.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/vars.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/vars.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/warnings"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/warnings")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.16/warnings.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.16/warnings.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Printers/Libraries/USBGenericTOPrintingClass.plugin"), {
        Copy(QStringLiteral("/System/Library/Printers/Libraries/USBGenericTOPrintingClass.plugin")),
    });
    Group(steps, QStringLiteral("/System/Library/PrivateFrameworks"), {
        Copy(QStringLiteral("/System/Library/PrivateFrameworks")),
    });
    Group(steps, QStringLiteral("/System/Library/QuickLook"), {
        Copy(QStringLiteral("/System/Library/QuickLook/Security.qlgenerator")),
    });
    Group(steps, QStringLiteral("/System/Library/Sandbox"), {
        Folder(QStringLiteral("/System/Library/Sandbox"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Sandbox/Profiles"), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.corefoundation.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.CodeSigningHelper.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/application.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.IconServicesAgent.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.efilogin-helper.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/system.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/org.openssh.sshd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.authd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.xpchelper.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.xpcd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.tccd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.storeagent.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.speech.speechsynthesisd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.securitydservice.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.pboard.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.cf.appsleepd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.AssetCacheLocator.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.audio.coreaudiod.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.iconservicesd.sb")}, QStringLiteral("/System/Library/Sandbox/Profiles"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/ScreenReader"), {
        Copy(QStringLiteral("/System/Library/ScreenReader")),
    });
    Group(steps, QStringLiteral("/System/Library/ScriptingDefinitions"), {
        Copy(QStringLiteral("/System/Library/ScriptingDefinitions")),
    });
    Group(steps, QStringLiteral("/System/Library/Security"), {
        Folder(QStringLiteral("/System/Library/Security"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Security/authorization.plist")),
        Copy(QStringLiteral("/System/Library/CoreServices/SystemAppearance.bundle")),
    });
    Group(steps, QStringLiteral("/System/Library/Speech"), {
        Folder(QStringLiteral("/System/Library/Speech"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Speech/Synthesizers"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Speech/Voices"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Speech/Synthesizers/MacinTalk.SpeechSynthesizer")),
        Copy(QStringLiteral("/System/Library/Speech/Synthesizers/MultiLingual.SpeechSynthesizer")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/Fred.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Kernels")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/KyokoCompactBase.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/Ting-TingCompactBase.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/VirginieCompactBase.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/YannickCompactBase.SpeechVoice")),
        Folder(QStringLiteral("/System/Library/StartupItems")),
    });
    Group(steps, QStringLiteral("/System/Library/SystemConfiguration"), {
        Folder(QStringLiteral("/System/Library/SystemConfiguration"), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/SystemConfiguration/IPConfiguration.bundle"), QStringLiteral("/System/Library/SystemConfiguration/SCNetworkReachability.bundle"), QStringLiteral("/System/Library/SystemConfiguration/KernelEventMonitor.bundle"), QStringLiteral("/System/Library/SystemConfiguration/PreferencesMonitor.bundle"), QStringLiteral("/System/Library/SystemConfiguration/Logger.bundle"), QStringLiteral("/System/Library/SystemConfiguration/IPMonitor.bundle"), QStringLiteral("/System/Library/SystemConfiguration/EAPOLController.bundle"), QStringLiteral("/System/Library/SystemConfiguration/InterfaceNamer.bundle"), QStringLiteral("/System/Library/SystemConfiguration/ApplicationFirewallStartup.bundle"), QStringLiteral("/System/Library/SystemConfiguration/LinkConfiguration.bundle"), QStringLiteral("/System/Library/SystemConfiguration/InternetSharingPreference.bundle")}, QStringLiteral("/System/Library/SystemConfiguration"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/SystemProfiler"), {
        Copy(QStringLiteral("/System/Library/SystemProfiler")),
    });
    Group(steps, QStringLiteral("/System/Library/User Template"), {
        Copy(QStringLiteral("/System/Library/User Template")),
    });
    Group(steps, QStringLiteral("/System/Library/UserEventPlugins"), {
        Folder(QStringLiteral("/System/Library/UserEventPlugins"), kNoCheck),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/BonjourEvents.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/com.apple.cts.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/com.apple.KeyStore.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/com.apple.networkd.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/EAPOLMonitor.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/SCMonitor.plugin")),
    });
    Group(steps, QStringLiteral("/usr/bin"), {
        Copy(QStringLiteral("/usr/bin")),
    });
    Group(steps, QStringLiteral("/usr/lib"), {
        Copy(QStringLiteral("/usr/lib")),
    });
    Group(steps, QStringLiteral("/usr/libexec"), {
        Folder(QStringLiteral("/usr/libexec")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/libexec/xpccachectl"), QStringLiteral("/usr/libexec/smd"), QStringLiteral("/usr/libexec/smcupdater"), QStringLiteral("/usr/libexec/otherbsd"), QStringLiteral("/usr/libexec/findmydeviced"), QStringLiteral("/usr/libexec/corestoragehelperd"), QStringLiteral("/usr/libexec/displaypolicyd"), QStringLiteral("/usr/libexec/discoveryd_helper"), QStringLiteral("/usr/libexec/discoveryd"), QStringLiteral("/usr/libexec/iCloudStats"), QStringLiteral("/usr/libexec/wps"), QStringLiteral("/usr/libexec/kextd"), QStringLiteral("/usr/libexec/xpchelper"), QStringLiteral("/usr/libexec/dirhelper"), QStringLiteral("/usr/libexec/configd"), QStringLiteral("/usr/libexec/nlcd"), QStringLiteral("/usr/libexec/authopen"), QStringLiteral("/usr/libexec/securityd_service"), QStringLiteral("/usr/libexec/locationd"), QStringLiteral("/usr/libexec/aosnotifyd"), QStringLiteral("/usr/libexec/PlistBuddy"), QStringLiteral("/usr/libexec/sftp-server"), QStringLiteral("/usr/libexec/opendirectoryd"), QStringLiteral("/usr/libexec/diskarbitrationd"), QStringLiteral("/usr/libexec/StartupItemContext"), QStringLiteral("/usr/libexec/networkd"), QStringLiteral("/usr/libexec/xpcd"), QStringLiteral("/usr/libexec/corestoraged"), QStringLiteral("/usr/libexec/kuncd"), QStringLiteral("/usr/libexec/ApplicationFirewall"), QStringLiteral("/usr/libexec/bootpd"), QStringLiteral("/usr/libexec/hidd"), QStringLiteral("/usr/libexec/airportd"), QStringLiteral("/usr/libexec/gkreport"), QStringLiteral("/usr/libexec/secd"), QStringLiteral("/usr/libexec/ssh-keysign"), QStringLiteral("/usr/libexec/taskgated"), QStringLiteral("/usr/libexec/xpcproxy"), QStringLiteral("/usr/libexec/launchproxy"), QStringLiteral("/usr/libexec/lsboxd"), QStringLiteral("/usr/libexec/ioupsd"), QStringLiteral("/usr/libexec/repair_packages"), QStringLiteral("/usr/libexec/ssh-pkcs11-helper"), QStringLiteral("/usr/libexec/getty"), QStringLiteral("/usr/libexec/undoServerAppDNSPrefs"), QStringLiteral("/usr/libexec/sshd-keygen-wrapper"), QStringLiteral("/usr/libexec/upsshutdown"), QStringLiteral("/usr/libexec/AppSandbox"), QStringLiteral("/usr/libexec/ftp-proxy"), QStringLiteral("/usr/libexec/networkd_privileged"), QStringLiteral("/usr/libexec/sandboxd")}, QStringLiteral("/usr/libexec")),
    });
    Group(steps, QStringLiteral("/usr/sbin"), {
        Copy(QStringLiteral("/usr/sbin")),
    });
    Group(steps, QStringLiteral("/usr/share"), {
        Folder(QStringLiteral("/usr/share/groff")),
        Copy(QStringLiteral("/usr/share/groff/1.19.2")),
        Copy(QStringLiteral("/usr/share/groff/site-tmac")),
    });
    Group(steps, QStringLiteral("/usr/share/icu"), {
        Copy(QStringLiteral("/usr/share/icu")),
    });
    Group(steps, QStringLiteral("/usr/share/langid"), {
        Copy(QStringLiteral("/usr/share/langid")),
    });
    Group(steps, QStringLiteral("/usr/share/man"), {
        Folder(QStringLiteral("/usr/share/man")),
        Folder(QStringLiteral("/usr/share/man/man1")),
        Folder(QStringLiteral("/usr/share/man/man5")),
        Folder(QStringLiteral("/usr/share/man/man8")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/share/man/man1/ssh-keygen.1"), QStringLiteral("/usr/share/man/man1/ssh-agent.1"), QStringLiteral("/usr/share/man/man1/ssh.1"), QStringLiteral("/usr/share/man/man1/ssh-keyscan.1"), QStringLiteral("/usr/share/man/man1/ssh-add.1"), QStringLiteral("/usr/share/man/man1/scp.1"), QStringLiteral("/usr/share/man/man1/slogin.1"), QStringLiteral("/usr/share/man/man1/ipmitool.1"), QStringLiteral("/usr/share/man/man1/sftp.1")}, QStringLiteral("/usr/share/man/man1")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/share/man/man5/bootptab.5"), QStringLiteral("/usr/share/man/man5/pam.conf.5"), QStringLiteral("/usr/share/man/man5/sshd_config.5"), QStringLiteral("/usr/share/man/man5/ssh_config.5"), QStringLiteral("/usr/share/man/man5/moduli.5")}, QStringLiteral("/usr/share/man/man5")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/share/man/man8/systemsetup.8"), QStringLiteral("/usr/share/man/man8/bootpd.8"), QStringLiteral("/usr/share/man/man8/ipconfig.8"), QStringLiteral("/usr/share/man/man8/sftp-server.8"), QStringLiteral("/usr/share/man/man8/pam_uwtmp.8"), QStringLiteral("/usr/share/man/man8/pam_self.8"), QStringLiteral("/usr/share/man/man8/pam_sacl.8"), QStringLiteral("/usr/share/man/man8/pam_rootok.8"), QStringLiteral("/usr/share/man/man8/pam_env.8"), QStringLiteral("/usr/share/man/man8/networksetup.8"), QStringLiteral("/usr/share/man/man8/kuncd.8"), QStringLiteral("/usr/share/man/man8/sshd.8"), QStringLiteral("/usr/share/man/man8/sshd-keygen-wrapper.8"), QStringLiteral("/usr/share/man/man8/ssh-pkcs11-helper.8"), QStringLiteral("/usr/share/man/man8/ssh-keysign.8"), QStringLiteral("/usr/share/man/man8/pam_mount.8"), QStringLiteral("/usr/share/man/man8/pam_launchd.8"), QStringLiteral("/usr/share/man/man8/pam_krb5.8"), QStringLiteral("/usr/share/man/man8/pam_group.8"), QStringLiteral("/usr/share/man/man8/pam_opendirectory.8"), QStringLiteral("/usr/share/man/man8/pam_ntlm.8"), QStringLiteral("/usr/share/man/man8/pam_nologin.8")}, QStringLiteral("/usr/share/man/man8")),
        Folder(QStringLiteral("/usr/share/mecabra")),
        Folder(QStringLiteral("/usr/share/mecabra/common")),
        Copy(QStringLiteral("/usr/share/mecabra/common/descriptions")),
    });
    Group(steps, QStringLiteral("/usr/share/misc"), {
        Folder(QStringLiteral("/usr/share/misc")),
        Copy(QStringLiteral("/usr/share/misc/bootblockdata")),
    });
    Group(steps, QStringLiteral("/usr/share/sandbox"), {
        Copy(QStringLiteral("/usr/share/sandbox/airportd.sb")),
        Copy(QStringLiteral("/usr/share/sandbox/blued.sb")),
        Copy(QStringLiteral("/usr/share/sandbox/com.apple.audio.coreaudiod.sb")),
        Copy(QStringLiteral("/usr/share/sandbox/fontmover.sb")),
        Copy(QStringLiteral("/usr/share/sandbox/ftp-proxy.sb")),
        Copy(QStringLiteral("/usr/share/sandbox/mDNSResponder.sb")),
        Copy(QStringLiteral("/usr/share/sandbox/webdav_agent.sb")),
    });
    Group(steps, QStringLiteral("/usr/share/terminfo"), {
        Copy(QStringLiteral("/usr/share/terminfo")),
    });
    Group(steps, QStringLiteral("/usr/share/zoneinfo"), {
        Copy(QStringLiteral("/usr/share/zoneinfo/US/Pacific")),
    });
    Group(steps, QStringLiteral("/usr/standalone"), {
        Copy(QStringLiteral("/usr/standalone")),
        Folder(QStringLiteral("/Volumes")),
    });
}

} // namespace

QList<BootStep> YosemiteSteps(const QString& bundleName)
{
    QList<BootStep> steps = {Folder(QStringLiteral("/.vol"), kNoCheck), Folder(QStringLiteral("/Applications"), kNoCheck),
                             Folder(QStringLiteral("/dev"), kNoCheck)};
    CopyList(steps);
    steps << Bless();

    const QString stage = QLatin1String(kStage);
    ReservedGroup(steps, "/Applications", true,
                  {Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), stage}, kNoCheck),
                   Tool("chown", {QStringLiteral("-R"), QStringLiteral("root"), Reserved("10.10", QStringLiteral("private/etc"))}, kNoCheck),
                   Tool("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), Reserved("10.10", QStringLiteral("private/etc"))}, kNoCheck),
                   Tool("chown", {QStringLiteral("-R"), QStringLiteral("root"), Reserved("10.10", QStringLiteral("System/Library"))}, kNoCheck),
                   Tool("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), Reserved("10.10", QStringLiteral("System/Library"))},
                        kNoCheck)});
    ReservedGroup(steps, "/Library", true,
                  {ReservedCopy(QStringLiteral("Library/Preferences/SystemConfiguration/autodiskmount.plist"),
                                QStringLiteral("/Library/Preferences/SystemConfiguration/autodiskmount.plist"))});
    // The accounts come password-less from the reserved items, never from this system.
    ReservedGroup(steps, "/private/etc", false,
                  {ReservedCopy(QStringLiteral("private/etc/rc.cdrom"), QStringLiteral("/private/etc/rc.cdrom")),
                   ReservedCopy(QStringLiteral("private/etc/rc.cdrom.local"), QStringLiteral("/private/etc/rc.cdrom.local")),
                   ReservedCopy(QStringLiteral("private/etc/rc.install"), QStringLiteral("/private/etc/rc.install")),
                   Tool("cp", {QStringLiteral("-R"), QStringLiteral("-P"), Reserved("10.10", QStringLiteral("private/etc/master.passwd")),
                               Target(QStringLiteral("/private/etc"))})});
    ReservedGroup(steps, "/System/Installation", false,
                  {ReservedCopy(QStringLiteral("private/var/CodeEquivalenceCandidates"),
                                QStringLiteral("/private/var/db/CodeEquivalenceCandidates")),
                   ReservedCopy(QStringLiteral("private/var/root"), QStringLiteral("/private/var/root")),
                   ReservedCopy(QStringLiteral("System/Installation"), QStringLiteral("/System/Installation"))});
    ReservedGroup(steps, "/System/LaunchDaemons", false,
                  {ReservedCopy(QStringLiteral("System/Library/com.apple.recovery.boot"),
                                QStringLiteral("/System/Library/CoreServices/com.apple.recovery.boot")),
                   ReservedCopy(QStringLiteral("System/Library/Managed Preferences"), QStringLiteral("/Library/Managed Preferences")),
                   ReservedCopy(QStringLiteral("System/Library/LaunchDaemons"), QStringLiteral("/System/Library/LaunchDaemons")),
                   FolderModes(QStringLiteral("/System"), kNoCheck)});

    steps << BundleCopy(bundleName) << Bless();

    BootStep owner = Tool("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), Target(QString())});
    owner.status = Translated("Verify Permissions");
    steps << owner << Tool("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), Target(QString())});

    BootStep caches = Tool("kextcache", {QStringLiteral("-F"), QStringLiteral("-u"), Target(QString())});
    caches.status = Translated("Finishing Image Creation");
    steps << caches
          << Tool("kextcache", {QStringLiteral("-K"), System(QStringLiteral("/System/Library/Kernels/kernel")),
                                QStringLiteral("-prelinked-kernel"),
                                Target(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache")),
                                Target(QStringLiteral("/System/Library/Extensions"))});
    return steps;
}
