#include "bootable/MountainLionSteps.h"

#include "bootable/StepGroups.h"

using namespace bootforms;

namespace {

// A group of the copy list under "Copying item from " and its path.
void Group(QList<BootStep>& steps, const QString& path, QList<BootStep> group)
{
    AddGroup(steps, Translated("Copying item from ") + path, false, std::move(group));
}

// A group of reserved-item steps under its own text.
void ReservedGroup(QList<BootStep>& steps, const char* folder, bool checkAfterText, QList<BootStep> group)
{
    AddGroup(steps, QStringLiteral("Copying reserved items to ") + QLatin1String(folder), checkAfterText, std::move(group));
}

// An item of the release folder "10.9" (the 10.8 ones are in its folder "10.8") copied to `to`.
BootStep Reserved109(const char* item, const char* to, bool check = true)
{
    return ReservedCopy("10.9", QLatin1String(item), QLatin1String(to), check);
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
    });
    Group(steps, QStringLiteral("/Library/Documentation/Acknowledgements.rtf"), {
        Copy(QStringLiteral("/Library/Documentation/Acknowledgements.rtf")),
    });
    Group(steps, QStringLiteral("/Library/Extensions"), {
        Copy(QStringLiteral("/Library/Extensions")),
    });
    Group(steps, QStringLiteral("/Library/Graphics"), {
        Copy(QStringLiteral("/Library/Graphics")),
        Folder(QStringLiteral("/Library/Keyboard Layouts")),
        Folder(QStringLiteral("/Library/Keychains"), kNoCheck),
    });
    Group(steps, QStringLiteral("/Library/Logs"), {
        Folder(QStringLiteral("/Library/Logs"), kNoCheck),
        Folder(QStringLiteral("/Library/Logs/DiagnosticReports"), kNoCheck),
        Folder(QStringLiteral("/Library/Logs/PostgreSQL"), kNoCheck),
    });
    Group(steps, QStringLiteral("/Library/Preferences"), {
        Copy(QStringLiteral("/Library/Preferences/com.apple.airport.opproam.plist")),
        Copy(QStringLiteral("/Library/Preferences/com.apple.P2PSupervisor.plist")),
        Copy(QStringLiteral("/Library/Preferences/com.apple.security.appsandbox.plist")),
        Copy(QStringLiteral("/Library/Preferences/com.apple.Bluetooth.plist")),
        Copy(QStringLiteral("/Library/Preferences/SystemConfiguration/autodiskmount.plist")),
        Copy(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.Boot.plist")),
        Folder(QStringLiteral("/Library/Receipts"), kNoCheck),
        Folder(QStringLiteral("/Library/Receipts/db"), kNoCheck),
    });
    Group(steps, QStringLiteral("/Library/Scripts"), {
        Copy(QStringLiteral("/Library/Scripts/VoiceOver/Time Of Day.applescript")),
        Copy(QStringLiteral("/Library/Scripts/VoiceOver/Unread Message Count.applescript")),
        Copy(QStringLiteral("/Library/Scripts/VoiceOver/VoiceOver Screenshot To Mail")),
        Folder(QStringLiteral("/Library/StartupItems"), kNoCheck),
    });
    Group(steps, QStringLiteral("/mach_kernel"), {
        Copy(QStringLiteral("/mach_kernel"), kNoCheck),
        Folder(QStringLiteral("/private"), kNoCheck),
        Folder(QStringLiteral("/private/etc"), kNoCheck),
    });
    Group(steps, QStringLiteral("/private/etc"), {
        Cp({QStringLiteral("-R")}, {QStringLiteral("/private/etc/rc.install"), QStringLiteral("/private/etc/ssh_config"), QStringLiteral("/private/etc/mach_init_per_user.d"), QStringLiteral("/private/etc/master.passwd"), QStringLiteral("/private/etc/rc.imaging"), QStringLiteral("/private/etc/sshd_config"), QStringLiteral("/private/etc/kern_loader.conf"), QStringLiteral("/private/etc/pf.os"), QStringLiteral("/private/etc/localtime"), QStringLiteral("/private/etc/protocols"), QStringLiteral("/private/etc/rc.cdrom"), QStringLiteral("/private/etc/hostconfig"), QStringLiteral("/private/etc/rc.common"), QStringLiteral("/private/etc/shells"), QStringLiteral("/private/etc/passwd"), QStringLiteral("/private/etc/hosts"), QStringLiteral("/private/etc/ssh_host_rsa_key"), QStringLiteral("/private/etc/fstab.hd"), QStringLiteral("/private/etc/gettytab"), QStringLiteral("/private/etc/rc.cdrom.local"), QStringLiteral("/private/etc/mach_init_per_login_session.d"), QStringLiteral("/private/etc/services"), QStringLiteral("/private/etc/resolv.conf"), QStringLiteral("/private/etc/ssh_host_key"), QStringLiteral("/private/etc/mach_init.d"), QStringLiteral("/private/etc/syslog.conf"), QStringLiteral("/private/etc/asl.conf"), QStringLiteral("/private/etc/ttys"), QStringLiteral("/private/etc/newsyslog.d"), QStringLiteral("/private/etc/rpc"), QStringLiteral("/private/etc/.DS_Store"), QStringLiteral("/private/etc/moduli"), QStringLiteral("/private/etc/notify.conf"), QStringLiteral("/private/etc/ssh_host_dsa_key"), QStringLiteral("/private/etc/asl"), QStringLiteral("/private/etc/group"), QStringLiteral("/private/etc/pam.d")}, QStringLiteral("/private/etc"), kNoCheck),
        Copy(QStringLiteral("/private/etc/authorization")),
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
        Copy(QStringLiteral("/private/var/db/BootCache.data")),
        Copy(QStringLiteral("/private/var/db/.SystemPolicy-default")),
        Folder(QStringLiteral("/private/var/db/caches")),
        Folder(QStringLiteral("/private/var/db/caches/opendirectory")),
        Folder(QStringLiteral("/private/var/db/ConfigurationProfiles")),
        Copy(QStringLiteral("/private/var/db/CodeEquivalenceCandidates")),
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
        Folder(QStringLiteral("/private/var/db/launchd.db")),
        Folder(QStringLiteral("/private/var/db/launchd.db/com.apple.launchd")),
        Folder(QStringLiteral("/private/var/db/lockdown")),
        Copy(QStringLiteral("/private/var/db/openldap")),
        Copy(QStringLiteral("/private/var/db/QuickTimePlayerVersion.plist")),
        Folder(QStringLiteral("/private/var/db/ServerPerfLogClients")),
        Copy(QStringLiteral("/private/var/db/systempaths.plist")),
        Copy(QStringLiteral("/private/var/db/SystemPolicy")),
        Folder(QStringLiteral("/private/var/db/systemstats")),
        Folder(QStringLiteral("/private/var/db/systemstats/retired")),
        Folder(QStringLiteral("/private/var/empty")),
        Folder(QStringLiteral("/private/var/folders")),
        Folder(QStringLiteral("/private/var/jabberd")),
        Folder(QStringLiteral("/private/var/jabberd/ChatHome")),
        Folder(QStringLiteral("/private/var/log")),
        Copy(QStringLiteral("/private/var/log/apache2")),
        Folder(QStringLiteral("/private/var/log/asl")),
        Folder(QStringLiteral("/private/var/log/com.apple.launchd")),
        Folder(QStringLiteral("/private/var/log/DiagnosticMessages")),
        Folder(QStringLiteral("/private/var/log/emond")),
        Copy(QStringLiteral("/private/var/log/emond/StoreData")),
        Folder(QStringLiteral("/private/var/log/fax")),
        Folder(QStringLiteral("/private/var/log/performance")),
        Copy(QStringLiteral("/private/var/log/performance/StoreData")),
        Folder(QStringLiteral("/private/var/log/ppp")),
        Folder(QStringLiteral("/private/var/log/sa")),
        Folder(QStringLiteral("/private/var/log/uucp")),
        Folder(QStringLiteral("/private/var/mail")),
        Copy(QStringLiteral("/private/var/msgs")),
        Folder(QStringLiteral("/private/var/netboot")),
        Copy(QStringLiteral("/private/var/named/localhost.zone")),
        Copy(QStringLiteral("/private/var/named/named.ca")),
        Copy(QStringLiteral("/private/var/named/named.local")),
        Folder(QStringLiteral("/private/var/networkd")),
        Folder(QStringLiteral("/private/var/pgsql_socket_alt")),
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
        Folder(QStringLiteral("/private/var/yp/binding"), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/tmp"), QStringLiteral("/var")}, QString()),
    });
    Group(steps, QStringLiteral("/System/Library/Accessibility"), {
        Copy(QStringLiteral("/System/Library/Accessibility"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/Caches"), {
        Folder(QStringLiteral("/System/Library/Caches"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.CVMS"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache")),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library/Extensions"), kNoCheck),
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
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Apple80211Agent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/AppleFileServer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/backupd")),
        Copy(QStringLiteral("/System/Library/CoreServices/backupd.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/com.apple.recovery.boot/PlatformSupport.plist")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/CoreServices/coreservicesd")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/CoreTypes.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/DefaultDesktop.jpg")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/DiskImageMounter.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/SecurityAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/DMProxy")),
        Copy(QStringLiteral("/System/Library/CoreServices/Encodings")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Installer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/InstallerStatusNotifications.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/KernelEventAgent.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/mDNSResponder.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/AirPort.menu")),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/TextInput.menu")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/NetAuthAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Network Diagnostics.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/pbs")),
        Copy(QStringLiteral("/System/Library/CoreServices/PlatformSupport.plist")),
        Copy(QStringLiteral("/System/Library/CoreServices/powerd.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/RemoteManagement")),
        Copy(QStringLiteral("/System/Library/CoreServices/ReportCrash")),
        Copy(QStringLiteral("/System/Library/CoreServices/Resources")),
        Copy(QStringLiteral("/System/Library/CoreServices/SecurityAgentPlugins")),
        Copy(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/VoiceOver.app")}, QStringLiteral("/System/Library/CoreServices")),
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
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/Kotoeri.app")}, QStringLiteral("/System/Library/Input Methods")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/TCIMReduced.app")}, QStringLiteral("/System/Library/Input Methods")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/SCIMReduced.app")}, QStringLiteral("/System/Library/Input Methods")),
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
        Copy(QStringLiteral("/System/Library/OpenDirectory/Modules/record-schema.plist")),
        Copy(QStringLiteral("/System/Library/OpenDirectory/Modules/request-schema.plist")),
    });
    Group(steps, QStringLiteral("/System/Library/OpenSSL"), {
        Copy(QStringLiteral("/System/Library/OpenSSL")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/AutoLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/AutoLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/Carp.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/Carp.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/Time"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/Time")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/POSIX.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/POSIX.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/Errno.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/Errno.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/DynaLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/DynaLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/Config.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/Config.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/auto"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/darwin-thread-multi-2level/auto")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/AutoLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/AutoLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/Carp"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/Carp")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/Carp.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/Carp.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/Time"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/Time")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/POSIX.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/POSIX.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/Errno.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/Errno.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/DynaLoader.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/DynaLoader.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/Config.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/Config.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/auto"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/darwin-thread-multi-2level/auto")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/Exporter/Heavy.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/Exporter/Heavy.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/warnings"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/warnings")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/Exporter.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.10/Exporter.pm")),
        Copy(QStringLiteral("/System/Library/Perl/5.12/Exporter.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/vars.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/vars.pm")),
        Copy(QStringLiteral("/System/Library/Perl/5.10/vars.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/strict.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/strict.pm")),
        Copy(QStringLiteral("/System/Library/Perl/5.10/strict.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/5.12/warnings.pm"), {
        Copy(QStringLiteral("/System/Library/Perl/5.12/warnings.pm")),
        Copy(QStringLiteral("/System/Library/Perl/5.10/warnings/register.pm")),
        Copy(QStringLiteral("/System/Library/Perl/5.10/warnings.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl/Extras"), {
        Copy(QStringLiteral("/System/Library/Perl/Extras/5.12/darwin-thread-multi-2level/auto")),
        Copy(QStringLiteral("/System/Library/Perl/Extras/5.12/darwin-thread-multi-2level/CoreFoundation.pm")),
        Copy(QStringLiteral("/System/Library/Perl/Extras/5.12/darwin-thread-multi-2level/Foundation.pm")),
        Copy(QStringLiteral("/System/Library/Perl/Extras/5.12/darwin-thread-multi-2level/PerlObjCBridge.pm")),
    });
    Group(steps, QStringLiteral("/System/Library/Printers"), {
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
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.corefoundation.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.CodeSigningHelper.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/application.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.IconServicesAgent.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.efilogin-helper.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/system.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/org.openssh.sshd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.authd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.xpchelper.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.xpcd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.tccd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.storeagent.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.speech.speechsynthesisd.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.securitydservice.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.pboard.sb"), QStringLiteral("/System/Library/Sandbox/Profiles/com.apple.cf.appsleepd.sb")}, QStringLiteral("/System/Library/Sandbox/Profiles"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/ScreenReader"), {
        Copy(QStringLiteral("/System/Library/ScreenReader")),
    });
    Group(steps, QStringLiteral("/System/Library/ScriptingDefinitions"), {
        Copy(QStringLiteral("/System/Library/ScriptingDefinitions")),
    });
    Group(steps, QStringLiteral("/System/Library/Speech"), {
        Folder(QStringLiteral("/System/Library/Speech"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Speech/Synthesizers"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Speech/Voices"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Speech/Synthesizers/MacinTalk.SpeechSynthesizer")),
        Copy(QStringLiteral("/System/Library/Speech/Synthesizers/MultiLingual.SpeechSynthesizer")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/Fred.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/KyokoCompactBase.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/Ting-TingCompactBase.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/VirginieCompactBase.SpeechVoice")),
        Copy(QStringLiteral("/System/Library/Speech/Voices/YannickCompactBase.SpeechVoice")),
        Folder(QStringLiteral("/System/Library/StartupItems")),
    });
    Group(steps, QStringLiteral("/System/Library/SystemConfiguration"), {
        Folder(QStringLiteral("/System/Library/SystemConfiguration"), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/SystemConfiguration/IPConfiguration.bundle"), QStringLiteral("/System/Library/SystemConfiguration/SCNetworkReachability.bundle"), QStringLiteral("/System/Library/SystemConfiguration/KernelEventMonitor.bundle"), QStringLiteral("/System/Library/SystemConfiguration/PreferencesMonitor.bundle"), QStringLiteral("/System/Library/SystemConfiguration/Logger.bundle"), QStringLiteral("/System/Library/SystemConfiguration/IPMonitor.bundle"), QStringLiteral("/System/Library/SystemConfiguration/EAPOLController.bundle"), QStringLiteral("/System/Library/SystemConfiguration/InterfaceNamer.bundle"), QStringLiteral("/System/Library/SystemConfiguration/ApplicationFirewallStartup.bundle"), QStringLiteral("/System/Library/SystemConfiguration/LinkConfiguration.bundle")}, QStringLiteral("/System/Library/SystemConfiguration"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/SystemProfiler"), {
        Copy(QStringLiteral("/System/Library/SystemProfiler")),
    });
    Group(steps, QStringLiteral("/System/Library/User Template"), {
        Copy(QStringLiteral("/System/Library/User Template")),
    });
    Group(steps, QStringLiteral("/System/Library/UserEventPlugins"), {
        Copy(QStringLiteral("/System/Library/UserEventPlugins/AirPortUserAgent.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/ParentalControlsUEAPlugin.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/SCMonitor.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/DiskUnmountWatcher.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/EAPOLMonitor.plugin")),
    });
    Group(steps, QStringLiteral("/usr/bin"), {
        Copy(QStringLiteral("/usr/bin")),
    });
    Group(steps, QStringLiteral("/usr/lib"), {
        Copy(QStringLiteral("/usr/lib")),
    });
    Group(steps, QStringLiteral("/usr/libexec"), {
        Folder(QStringLiteral("/usr/libexec")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/libexec/iCloudStats"), QStringLiteral("/usr/libexec/wps"), QStringLiteral("/usr/libexec/kextd"), QStringLiteral("/usr/libexec/xpchelper"), QStringLiteral("/usr/libexec/dirhelper"), QStringLiteral("/usr/libexec/configd"), QStringLiteral("/usr/libexec/nlcd"), QStringLiteral("/usr/libexec/authopen"), QStringLiteral("/usr/libexec/securityd_service"), QStringLiteral("/usr/libexec/locationd"), QStringLiteral("/usr/libexec/aosnotifyd"), QStringLiteral("/usr/libexec/PlistBuddy"), QStringLiteral("/usr/libexec/sftp-server"), QStringLiteral("/usr/libexec/opendirectoryd"), QStringLiteral("/usr/libexec/diskarbitrationd"), QStringLiteral("/usr/libexec/StartupItemContext"), QStringLiteral("/usr/libexec/networkd"), QStringLiteral("/usr/libexec/xpcd"), QStringLiteral("/usr/libexec/corestoraged"), QStringLiteral("/usr/libexec/kuncd"), QStringLiteral("/usr/libexec/ApplicationFirewall"), QStringLiteral("/usr/libexec/bootpd"), QStringLiteral("/usr/libexec/hidd"), QStringLiteral("/usr/libexec/airportd"), QStringLiteral("/usr/libexec/gkreport"), QStringLiteral("/usr/libexec/secd"), QStringLiteral("/usr/libexec/ssh-keysign"), QStringLiteral("/usr/libexec/taskgated"), QStringLiteral("/usr/libexec/xpcproxy"), QStringLiteral("/usr/libexec/launchproxy"), QStringLiteral("/usr/libexec/lsboxd"), QStringLiteral("/usr/libexec/ioupsd"), QStringLiteral("/usr/libexec/repair_packages"), QStringLiteral("/usr/libexec/ssh-pkcs11-helper"), QStringLiteral("/usr/libexec/getty"), QStringLiteral("/usr/libexec/undoServerAppDNSPrefs"), QStringLiteral("/usr/libexec/sshd-keygen-wrapper"), QStringLiteral("/usr/libexec/upsshutdown"), QStringLiteral("/usr/libexec/AppSandbox"), QStringLiteral("/usr/libexec/ftp-proxy"), QStringLiteral("/usr/libexec/networkd_privileged"), QStringLiteral("/usr/libexec/sandboxd")}, QStringLiteral("/usr/libexec")),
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
        Copy(QStringLiteral("/usr/share/sandbox/rtspproxy.sb")),
    });
    Group(steps, QStringLiteral("/usr/share/terminfo"), {
        Copy(QStringLiteral("/usr/share/terminfo")),
    });
    Group(steps, QStringLiteral("/usr/share/zoneinfo"), {
        Copy(QStringLiteral("/usr/share/zoneinfo/US/Pacific")),
    });
    Group(steps, QStringLiteral("/usr/standalone"), {
        Copy(QStringLiteral("/usr/standalone")),
    });

}

} // namespace

QList<BootStep> MountainLionSteps(const QString& bundleName)
{
    QList<BootStep> steps = {Folder(QStringLiteral("/.vol"), kNoCheck), Folder(QStringLiteral("/Applications"), kNoCheck),
                             Folder(QStringLiteral("/dev"), kNoCheck)};
    CopyList(steps);
    steps << Folder(QStringLiteral("/Volumes")) << Bless();

    QList<BootStep> modes = {Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), ReservedRoot(QString())}, kNoCheck)};
    for (const char* folder : {"private/etc", "System/Library", "10.8"}) {
        modes << Tool("chown", {QStringLiteral("-R"), QStringLiteral("root"), Reserved("10.9", QLatin1String(folder))}, kNoCheck)
              << Tool("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), Reserved("10.9", QLatin1String(folder))}, kNoCheck);
    }
    ReservedGroup(steps, "/Applications", true, modes);
    ReservedGroup(steps, "/Util", true,
                  {Tool("cp", {QStringLiteral("-R"), QStringLiteral("-p"), ReservedRoot(QStringLiteral("Util/Startup Disk.app")),
                               Target(QStringLiteral("/Util"))},
                        kNoCheck)});
    ReservedGroup(steps, "/Library", true,
                  {Reserved109("10.8/Managed Preferences", "/Library/Managed Preferences"),
                   Reserved109("Library/Preferences/SystemConfiguration/autodiskmount.plist",
                            "/Library/Preferences/SystemConfiguration/autodiskmount.plist")});
    // No SSH host keys come from the reserved items, and those of this system are never copied.
    ReservedGroup(steps, "/private/etc", false,
                  {Reserved109("private/etc/rc.cdrom", "/private/etc/rc.cdrom"),
                   Reserved109("private/etc/rc.cdrom.local", "/private/etc/rc.cdrom.local"),
                   Reserved109("private/etc/rc.install", "/private/etc/rc.install")});
    ReservedGroup(steps, "/System/Installation", false, {Reserved109("System/Installation", "/System/Installation")});
    ReservedGroup(steps, "/System/LaunchDaemons", false,
                  {Reserved109("10.8/LaunchDaemons", "/System/Library/LaunchDaemons", kNoCheck),
                   FolderModes(QStringLiteral("/System"), kNoCheck)});

    steps << BundleCopy(bundleName) << Bless();

    BootStep owner = Tool("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), Target(QString())});
    owner.status = Translated("Verify Permissions");
    steps << owner << Tool("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), Target(QString())});

    BootStep caches = Tool("kextcache", {QStringLiteral("-F"), QStringLiteral("-u"), Target(QString())});
    caches.status = Translated("Finishing DMG Creation");
    steps << caches
          << Tool("kextcache", {QStringLiteral("-K"), System(QStringLiteral("/mach_kernel")), QStringLiteral("-prelinked-kernel"),
                                Target(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache")),
                                Target(QStringLiteral("/System/Library/Extensions"))});
    return steps;
}
