#include "bootable/LeopardSteps.h"

#include "bootable/StepGroups.h"

using namespace bootforms;

namespace {

// A step under its own text: the item prefix and `path`.
void Item(QList<BootStep>& steps, const QString& path, const BootStep& step, bool checkAfterText = false)
{
    AddGroup(steps, Translated("Copying item from ") + path, checkAfterText, {step});
}

// The system folders, /usr, /private/etc and /private/var.
void SystemFolders(QList<BootStep>& steps)
{
    Item(steps, QStringLiteral("/bin"), Copy(QStringLiteral("/bin")));
    steps << Cp({QStringLiteral("-R")}, {QStringLiteral("/etc")}, QString(), kNoCheck);
    Item(steps, QStringLiteral("/sbin"), Copy(QStringLiteral("/sbin")));
    Item(steps, QStringLiteral("/Library/Preferences"), Copy(QStringLiteral("/Library/Preferences")));
    Item(steps, QStringLiteral("/Library/Graphics"), Copy(QStringLiteral("/Library/Graphics")));
    steps << Folder(QStringLiteral("/Library/Keyboard Layouts"), kNoCheck);
    steps << Folder(QStringLiteral("/Library/StartupItems"));
    Item(steps, QStringLiteral("/usr/bin"), Copy(QStringLiteral("/usr/bin")));
    Item(steps, QStringLiteral("/usr/lib"), Copy(QStringLiteral("/usr/lib")));
    Item(steps, QStringLiteral("/usr/libexec/airportd"), Copy(QStringLiteral("/usr/libexec/airportd")));
    steps << Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/libexec/ApplicationFirewall"), QStringLiteral("/usr/libexec/configureLocalKDC"), QStringLiteral("/usr/libexec/cups"), QStringLiteral("/usr/libexec/getty"), QStringLiteral("/usr/libexec/hidd"), QStringLiteral("/usr/libexec/ioupsd"), QStringLiteral("/usr/libexec/kextd"), QStringLiteral("/usr/libexec/launchproxy"), QStringLiteral("/usr/libexec/load_hdi"), QStringLiteral("/usr/libexec/oah"), QStringLiteral("/usr/libexec/repair_packages"), QStringLiteral("/usr/libexec/StartupItemContext"), QStringLiteral("/usr/libexec/upsshutdown"), QStringLiteral("/usr/libexec/wps")}, QStringLiteral("/usr/libexec"));
    Item(steps, QStringLiteral("/usr/sbin"), Copy(QStringLiteral("/usr/sbin")));
    Item(steps, QStringLiteral("/usr/share/icu"), Copy(QStringLiteral("/usr/share/icu")));
    Item(steps, QStringLiteral("/usr/share/misc/bootblockdata"), Copy(QStringLiteral("/usr/share/misc/bootblockdata")));
    Item(steps, QStringLiteral("/usr/share/misc/hfsbootdata"), Copy(QStringLiteral("/usr/share/misc/hfsbootdata")));
    steps << Copy(QStringLiteral("/usr/share/sandbox"), kNoCheck);
    Item(steps, QStringLiteral("/usr/share/zoneinfo"), Copy(QStringLiteral("/usr/share/zoneinfo")));
    Item(steps, QStringLiteral("/usr/standalone"), Copy(QStringLiteral("/usr/standalone")));
    Item(steps, QStringLiteral("/private/etc/authorization"), Copy(QStringLiteral("/private/etc/authorization")));
    Item(steps, QStringLiteral("/private/etc/fstab.hd"), Copy(QStringLiteral("/private/etc/fstab.hd")));
    Item(steps, QStringLiteral("/private/etc/gettytab"), Copy(QStringLiteral("/private/etc/gettytab")));
    Item(steps, QStringLiteral("/private/etc/group"), Copy(QStringLiteral("/private/etc/group")));
    Item(steps, QStringLiteral("/private/etc/hostconfig"), Copy(QStringLiteral("/private/etc/hostconfig")));
    Item(steps, QStringLiteral("/private/etc/hosts"), Copy(QStringLiteral("/private/etc/hosts")));
    Item(steps, QStringLiteral("/private/etc/kern_loader.conf"), Copy(QStringLiteral("/private/etc/kern_loader.conf")));
    // A link is followed: the target gets the zone file itself.
    Item(steps, QStringLiteral("/private/etc/localtime"), Cp({}, {QStringLiteral("/private/etc/localtime")}, QStringLiteral("/private/etc")));
    Item(steps, QStringLiteral("/private/etc/mach_init_per_login_session.d"), Copy(QStringLiteral("/private/etc/mach_init_per_login_session.d")));
    Item(steps, QStringLiteral("/private/etc/mach_init_per_user.d"), Copy(QStringLiteral("/private/etc/mach_init_per_user.d")));
    Item(steps, QStringLiteral("/private/etc/master.passwd"), Copy(QStringLiteral("/private/etc/master.passwd")));
    Item(steps, QStringLiteral("/private/etc/notify.conf"), Copy(QStringLiteral("/private/etc/notify.conf"), kNoCheck));
    Item(steps, QStringLiteral("/private/etc/passwd"), Copy(QStringLiteral("/private/etc/passwd")), true);
    Item(steps, QStringLiteral("/private/etc/protocols"), Copy(QStringLiteral("/private/etc/protocols")));
    Item(steps, QStringLiteral("/private/etc/rc.common"), Copy(QStringLiteral("/private/etc/rc.common")));
    Item(steps, QStringLiteral("/private/etc/rpc"), Copy(QStringLiteral("/private/etc/rpc")));
    Item(steps, QStringLiteral("/private/etc/services"), Copy(QStringLiteral("/private/etc/services")));
    Item(steps, QStringLiteral("/private/etc/shells"), Copy(QStringLiteral("/private/etc/shells")));
    Item(steps, QStringLiteral("/private/etc/syslog.conf"), Copy(QStringLiteral("/private/etc/syslog.conf")));
    Item(steps, QStringLiteral("/private/etc/ttys"), Copy(QStringLiteral("/private/etc/ttys")));
    steps << Cp({QStringLiteral("-R")}, {QStringLiteral("/tmp")}, QString(), kNoCheck);
    steps << Cp({QStringLiteral("-R")}, {QStringLiteral("/var")}, QString(), kNoCheck);
    steps << Folder(QStringLiteral("/private/tmp"), kNoCheck);
    Item(steps, QStringLiteral("/private/var/agentx"), Copy(QStringLiteral("/private/var/agentx")), true);
    Item(steps, QStringLiteral("/private/var/amavis"), Copy(QStringLiteral("/private/var/amavis")));
    Item(steps, QStringLiteral("/private/var/at"), Copy(QStringLiteral("/private/var/at")));
    Item(steps, QStringLiteral("/private/var/audit"), Copy(QStringLiteral("/private/var/audit")));
    Item(steps, QStringLiteral("/private/var/backups"), Copy(QStringLiteral("/private/var/backups"), kNoCheck));
    Item(steps, QStringLiteral("/private/var/db"), Copy(QStringLiteral("/private/var/db/CodeEquivalenceCandidates")));
    steps << Copy(QStringLiteral("/private/var/db/crls"), kNoCheck);
    steps << Copy(QStringLiteral("/private/var/db/dslocal"));
    steps << Copy(QStringLiteral("/private/var/db/dyld/shared_region_roots"));
    steps << Copy(QStringLiteral("/private/var/db/openldap"));
    steps << Copy(QStringLiteral("/private/var/db/samba"));
    Item(steps, QStringLiteral("/private/var"), Copy(QStringLiteral("/private/var/empty"), kNoCheck));
    steps << Folder(QStringLiteral("/private/var/folders"));
    steps << Folder(QStringLiteral("/private/var/log"));
    steps << Cp({QStringLiteral("-R"), QStringLiteral("-L")}, {QStringLiteral("/private/var/log/apache2"), QStringLiteral("/private/var/log/CDIS.custom"), QStringLiteral("/private/var/log/fax"), QStringLiteral("/private/var/log/ipfw.log"), QStringLiteral("/private/var/log/ppp"), QStringLiteral("/private/var/log/sa"), QStringLiteral("/private/var/log/samba"), QStringLiteral("/private/var/log/secure.log"), QStringLiteral("/private/var/log/uucp")}, QStringLiteral("/private/var/log"));
    Item(steps, QStringLiteral("/private/var/mail"), Copy(QStringLiteral("/private/var/mail")));
    Item(steps, QStringLiteral("/private/var/msgs"), Copy(QStringLiteral("/private/var/msgs")), true);
    Item(steps, QStringLiteral("/private/var/named"), Copy(QStringLiteral("/private/var/named/")));
    Item(steps, QStringLiteral("/private/var/netboot"), Copy(QStringLiteral("/private/var/netboot")));
    steps << Copy(QStringLiteral("/private/var/root/.forward"));
    Item(steps, QStringLiteral("/private/var/root"), Copy(QStringLiteral("/private/var/root/Library/.localized")));
    steps << Copy(QStringLiteral("/private/var/root/Library/Preferences"));
    Item(steps, QStringLiteral("/private/var/rwho"), Copy(QStringLiteral("/private/var/rwho")));
    Item(steps, QStringLiteral("/private/var/samba"), Copy(QStringLiteral("/private/var/samba")));
    Item(steps, QStringLiteral("/private/var/spool"), Copy(QStringLiteral("/private/var/spool")));
    Item(steps, QStringLiteral("/private/var/tmp"), Copy(QStringLiteral("/private/var/tmp/mds/system"), kNoCheck));
    steps << Folder(QStringLiteral("/private/var/virusmails"), kNoCheck);
    Item(steps, QStringLiteral("/private/var"), Folder(QStringLiteral("/private/var/vm")));
    steps << Copy(QStringLiteral("/private/var/xgrid"));
    steps << Copy(QStringLiteral("/private/var/yp"), kNoCheck);
}

void SystemLibrary(QList<BootStep>& steps)
{
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/ColorSync"), true, {
        Copy(QStringLiteral("/System/Library/ColorSync/Profiles")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Components"), false, {
        Copy(QStringLiteral("/System/Library/Components/AUSpeechSynthesis.component")),
        Copy(QStringLiteral("/System/Library/Components/AudioCodecs.component")),
        Copy(QStringLiteral("/System/Library/Components/CoreAudio.component")),
        Copy(QStringLiteral("/System/Library/Components/KeyboardViewer.component")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/CoreServices"), false, {
        Copy(QStringLiteral("/System/Library/CoreServices/.disk_label")),
        Copy(QStringLiteral("/System/Library/CoreServices/.disk_label.contentDetails")),
        Copy(QStringLiteral("/System/Library/CoreServices/boot.efi")),
        Copy(QStringLiteral("/System/Library/CoreServices/Bootx")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Apple80211Agent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/AppleFileServer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/backupd")),
        Copy(QStringLiteral("/System/Library/CoreServices/backupd.bundle")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/CCacheServer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({}, {QStringLiteral("/System/Library/CoreServices/coreservicesd")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/CoreTypes.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/DefaultDesktop.jpg")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/DiskImageMounter.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/Encodings")),
        Copy(QStringLiteral("/System/Library/CoreServices/FixupResourceForks")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Installer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Kerberos.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/KerberosAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/mDNSResponder.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/AirPort.menu")),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/TextInput.menu")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/NetAuthAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/pbs")),
        Copy(QStringLiteral("/System/Library/CoreServices/ReportCrash")),
        Copy(QStringLiteral("/System/Library/CoreServices/Resources")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/SecurityAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/SKPlugins")),
        Copy(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/DirectoryServices/DefaultLocalDB"), false, {
        Copy(QStringLiteral("/System/Library/DirectoryServices/DefaultLocalDB"), kNoCheck),
        Copy(QStringLiteral("/System/Library/DirectoryServices/Templates")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Displays"), false, {
        Copy(QStringLiteral("/System/Library/Displays")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/DTDs"), false, {
        Copy(QStringLiteral("/System/Library/DTDs"), kNoCheck),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Extensions"), true, {
        Copy(QStringLiteral("/System/Library/Extensions")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Filesystems"), false, {
        Copy(QStringLiteral("/System/Library/Filesystems")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Fonts"), false, {
        Copy(QStringLiteral("/System/Library/Fonts")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Frameworks"), false, {
        Copy(QStringLiteral("/System/Library/Frameworks")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library"), false, {
        Copy(QStringLiteral("/System/Library/KerberosPlugins/KerberosDatabasePlugins")),
        Copy(QStringLiteral("/System/Library/KerberosPlugins/KerberosFrameworkPlugins")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/Keyboard Layouts"), false, {
        Copy(QStringLiteral("/System/Library/Keyboard Layouts")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/LaunchAgents"), false, {
        Copy(QStringLiteral("/System/Library/LaunchAgents"), kNoCheck),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/OpenSSL"), false, {
        Copy(QStringLiteral("/System/Library/OpenSSL"), kNoCheck),
        Copy(QStringLiteral("/System/Library/Perl")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/PrivateFrameworks"), false, {
        Copy(QStringLiteral("/System/Library/PrivateFrameworks")),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/ScreenReader"), false, {
        Copy(QStringLiteral("/System/Library/ScreenReader")),
        Copy(QStringLiteral("/System/Library/ScriptingDefinitions"), kNoCheck),
    });
    AddGroup(steps, Translated("Copying item from ") + QStringLiteral("/System/Library/SystemConfiguration"), true, {
        Copy(QStringLiteral("/System/Library/SystemConfiguration")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/AirPortUserAgent.plugin")),
    });
}

BootStep Owner(const char* tool, const QStringList& args, bool check)
{
    BootStep step = Tool(tool, args, check);
    // No user "system" on some systems: that owner is best effort.
    step.required = !args.contains(QStringLiteral("system"));
    return step;
}

} // namespace

QList<BootStep> LeopardSteps(const QString& bundleName)
{
    QList<BootStep> steps;
    SystemFolders(steps);
    SystemLibrary(steps);
    steps << Copy(QStringLiteral("/mach_kernel"))
          << Folders({QStringLiteral("/.vol"), QStringLiteral("/dev"), QStringLiteral("/Volumes"), QStringLiteral("/Applications")},
                     kNoCheck);

    // The archive is built in the private work folder and moved onto the target.
    const QString archive = Work(QStringLiteral("Extensions.mkext"));
    AddGroup(steps, Translated("Finishing DMG Creation"), true,
             {Tool("kextcache", {QStringLiteral("-a"), QStringLiteral("ppc"), QStringLiteral("-a"), QStringLiteral("i386"),
                                 QStringLiteral("-k"), QStringLiteral("-K"), Target(QStringLiteral("/mach_kernel")), QStringLiteral("-L"),
                                 QStringLiteral("-N"), QStringLiteral("-S"), QStringLiteral("-m"), archive,
                                 Target(QStringLiteral("/System/Library/Extensions"))}),
              Tool("mv", {QStringLiteral("-f"), archive, Target(QStringLiteral("/System/Library/"))}, kNoCheck)});
    BootStep bless = Bless();
    bless.stopAfterCommand = true;
    steps << bless;

    const QString etc = Reserved("10.5", QStringLiteral("private/etc"));
    AddGroup(steps, QStringLiteral("Copying reserved items to /Applications"), true,
             {Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), ReservedRoot(QString())}, kNoCheck),
              Owner("chown", {QStringLiteral("-R"), QStringLiteral("system"), etc}, kNoCheck),
              Owner("chown", {QStringLiteral("-R"), QStringLiteral("root"), etc}, kNoCheck),
              Owner("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), etc}, kNoCheck)});
    AddGroup(steps, QStringLiteral("Copying reserved items to /Util"), true,
             {Tool("ditto", {QStringLiteral("-rsrc"), ReservedRoot(QStringLiteral("Util/Startup Disk.app")),
                             Target(QStringLiteral("/Util/Startup Disk.app"))},
                   kNoCheck)});
    const auto reserved = [](const char* path) {
        return ReservedCopy("10.5", QLatin1String(path), QLatin1Char('/') + QLatin1String(path));
    };
    AddGroup(steps, QStringLiteral("Copying reserved items to /Library"), true,
             {reserved("Library/Preferences/SystemConfiguration/autodiskmount.plist")});
    AddGroup(steps, QStringLiteral("Copying reserved items to /private/var"), false, {reserved("private/var/run")});
    AddGroup(steps, QStringLiteral("Copying reserved items to /private/etc"), false,
             {reserved("private/etc/rc.cdrom"), reserved("private/etc/rc.cdrom.local"), reserved("private/etc/rc.install")});
    AddGroup(steps, QStringLiteral("Copying reserved items to /System"), false,
             {reserved("System/Installation"), reserved("System/Library/Caches"), reserved("System/Library/LaunchDaemons"),
              reserved("System/Library/StartupItems")});
    steps << bless << BundleCopy(bundleName)
          << Owner("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("system"), Target(QString())}, true)
          << Owner("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), Target(QString())}, true)
          << Owner("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), Target(QString())}, true);
    return steps;
}
