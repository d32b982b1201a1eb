#include "bootable/TigerSteps.h"

#include "bootable/StepGroups.h"

using namespace bootforms;

namespace {

// A step under the item prefix and `shown`, with or without a stop check after the text.
void Shown(QList<BootStep>& steps, const char* shown, const BootStep& step, bool checkAfterText = false)
{
    AddGroup(steps, Translated("Copying items from ") + P(shown), checkAfterText, {step});
}

// Copy rows: each item shown, copied to the same path, then a stop check.
void Rows(QList<BootStep>& steps, std::initializer_list<const char*> paths)
{
    for (const char* path : paths)
        Shown(steps, path, Copy(P(path)));
}

// Copies of items nothing is shown for.
void Silent(QList<BootStep>& steps, std::initializer_list<const char*> paths, bool check = true)
{
    for (const char* path : paths)
        steps << Copy(P(path), check);
}

// Reserved rows: items of the release folder "10.4" copied to the same path, then a stop check.
BootStep Row(const char* path, bool check = true)
{
    return ReservedCopy("10.4", P(path).mid(1), P(path), check);
}

void ReservedGroup(QList<BootStep>& steps, const char* folder, bool checkAfterText, QList<BootStep> group)
{
    AddGroup(steps, QStringLiteral("Copying reserved items to ") + P(folder), checkAfterText, std::move(group));
}

void SystemItems(QList<BootStep>& steps)
{
    Rows(steps, {"/bin", "/sbin", "/Library/Audio/MIDI Configurations", "/Library/Audio/MIDI Devices", "/Library/Audio/MIDI Drivers",
                 "/Library/Audio/MIDI Patch Names", "/Library/Audio/Plug-Ins", "/Library/Audio/Sounds", "/Library/Filesystems",
                 "/Library/Fonts", "/Library/Graphics", "/Library/Keyboard Layouts", "/Library/Preferences", "/usr/bin", "/usr/lib",
                 "/usr/libexec", "/usr/sbin"});
    Shown(steps, "/usr/share", Copy(P("/usr/share/icu")));
    Shown(steps, "/usr/share", Copy(P("/usr/share/misc")));
    Silent(steps, {"/usr/share/zoneinfo"});
    Rows(steps, {"/usr/standalone", "/private/etc/authorization", "/private/etc/fstab.hd", "/private/etc/gettytab", "/private/etc/group",
                 "/private/etc/hostconfig", "/private/etc/hosts", "/private/etc/kern_loader.conf", "/private/etc/localtime",
                 "/private/etc/mach_init_per_user.d", "/private/etc/mach_init.d", "/private/etc/master.passwd",
                 "/private/etc/notify.conf", "/private/etc/passwd", "/private/etc/protocols", "/private/etc/rc",
                 "/private/etc/rc.common", "/private/etc/rc.shutdown", "/private/etc/rpc", "/private/etc/services",
                 "/private/etc/shells", "/private/etc/syslog.conf", "/private/etc/ttys"});
    steps << Folder(P("/private/tmp"), kNoCheck);
    Shown(steps, "/private/var/at", Copy(P("/private/var/at")), true);
    Rows(steps, {"/private/var/audit", "/private/var/backups", "/private/var/cron"});
    Shown(steps, "/private/var/db", Copy(P("/private/var/db/CodeEquivalenceCandidates")));
    Rows(steps, {"/private/var/db/crls", "/private/var/db/netinfo", "/private/var/db/openldap", "/private/var/db/samba"});
    // The text names one folder and the step copies another, as the procedure has it.
    Shown(steps, "/private/var/db/log", Copy(P("/private/var/log")));
    Rows(steps, {"/private/var/mail", "/private/var/msgs"});
    Shown(steps, "/private/var/named", Copy(P("/private/var/named/")));
    Rows(steps, {"/private/var/netboot", "/private/var/root/Library/Preferences", "/private/var/run", "/private/var/rwho",
                 "/private/var/samba", "/private/var/spool", "/private/var/tmp/mds"});
    steps << Folder(P("/private/var/vm"), kNoCheck);
    Rows(steps, {"/private/var/xgrid", "/private/var/yp"});
    Shown(steps, "/System/Library/ColorSync", Copy(P("/System/Library/ColorSync")), true);
    Rows(steps, {"/System/Library/Components"});
    Shown(steps, "/System/Library/CoreServices", Copy(P("/System/Library/CoreServices/.disk_label")));
    Silent(steps, {"/System/Library/CoreServices/.disk_label.contentDetails", "/System/Library/CoreServices/BootX",
                   "/System/Library/CoreServices/boot.efi", "/System/Library/CoreServices/CharacterSets"});
    steps << Cp({}, {P("/System/Library/CoreServices/coreservicesd")}, P("/System/Library/CoreServices"));
    Silent(steps, {"/System/Library/CoreServices/CoreTypes.bundle", "/System/Library/CoreServices/Encodings",
                   "/System/Library/CoreServices/FixupResourceForks"});
    Silent(steps, {"/System/Library/CoreServices/Menu Extras"}, kNoCheck);
    Silent(steps, {"/System/Library/CoreServices/pbs", "/System/Library/CoreServices/Resources", "/System/Library/CoreServices/SKPlugins",
                   "/System/Library/CoreServices/SystemVersion.plist", "/System/Library/CoreServices/WindowServer"});
    Rows(steps, {"/System/Library/Displays"});
    Shown(steps, "/System/Library/DTDs", Copy(P("/System/Library/DTDs")), true);
    Shown(steps, "/System/Library/Extensions", Copy(P("/System/Library/Extensions")), true);
    Rows(steps, {"/System/Library/Filesystems", "/System/Library/Fonts"});
    Shown(steps, "/System/Library/Frameworks", Copy(P("/System/Library/Frameworks"), kNoCheck));
    Rows(steps, {"/System/Library/Keyboard Layouts", "/System/Library/LaunchDaemons", "/System/Library/OpenSSL"});
    Shown(steps, "/System/Library/Perl", Copy(P("/System/Library/Perl"), kNoCheck));
    Rows(steps, {"/System/Library/PrivateFrameworks", "/System/Library/SystemConfiguration"});
    Silent(steps, {"/mach_kernel", "/mach"});
    steps << Folders({P("/.vol"), P("/dev"), P("/Volumes"), P("/Library/StartupItems"), P("/.HFS+ Private Directory Data"),
                      P("/Applications"), P("/Applications/Utilities")});
}

void ReservedItems(QList<BootStep>& steps)
{
    ReservedGroup(steps, "/Applications", true,
                  {Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), ReservedRoot(QString())}, kNoCheck),
                   Tool("cp", {QStringLiteral("-R"), QStringLiteral("-p"), ReservedRoot(P("CorvaneLauncher.app")), Target(P("/Applications"))},
                        kNoCheck)});
    ReservedGroup(steps, "/Util", true,
                  {Tool("cp", {QStringLiteral("-R"), QStringLiteral("-p"), ReservedRoot(P("Util/Startup Disk.app")), Target(P("/Util"))},
                        kNoCheck)});
    ReservedGroup(steps, "/Library", true, {Row("/Library/Preferences/SystemConfiguration/com.apple.Boot.plist")});
    ReservedGroup(steps, "/private/etc", false, {Row("/private/etc/rc.cdrom")});
    ReservedGroup(steps, "/private/etc", false,
                  {Row("/private/etc/rc.launchapp"), Row("/private/etc/rc.cdrom.postWS"), Row("/private/etc/mach_init.d/translated.plist"),
                   Row("/private/etc/mach_init.d/securityd-installCD.plist")});
    // The shipped account database, with no password in it, in place of this system's.
    ReservedGroup(steps, "/private/var", false,
                  {Row("/private/var/db/netinfo/local.nidb/Store.64"), Row("/private/var/db/netinfo/local.nidb/Index", kNoCheck)});
    ReservedGroup(steps, "/System", true,
                  {Row("/System/Installation"), Row("/System/Library/Caches"),
                   Row("/System/Library/Components/KeyboardViewer.component", kNoCheck)});
    ReservedGroup(steps, "/usr", false, {Row("/usr/share/icu/icudt32l.dat")});
    QList<BootStep> overrides;
    for (const char* product : {"9c5a", "9c56", "9c57", "9c58", "9c59", "9c60"}) {
        const QByteArray path = QByteArray("/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-") + product;
        overrides << Row(path.constData(), qstrcmp(product, "9c56") != 0);
    }
    ReservedGroup(steps, "/System", false, overrides);
}

} // namespace

QList<BootStep> TigerSteps(const QString& bundleName)
{
    QList<BootStep> steps;
    SystemItems(steps);
    ReservedItems(steps);
    for (const char* link : {"/etc", "/tmp", "/var"})
        steps << Cp({QStringLiteral("-R")}, {P(link)}, QString(), kNoCheck);

    // The archive is built in the private work folder and moved onto the target.
    const QString archive = Work(P("Extensions.mkext"));
    BootStep archiveStep = Tool("kextcache", {QStringLiteral("-a"), QStringLiteral("ppc"), QStringLiteral("-a"), QStringLiteral("i386"),
                                              QStringLiteral("-k"), QStringLiteral("-K"), Target(P("/mach_kernel")), QStringLiteral("-L"),
                                              QStringLiteral("-N"), QStringLiteral("-S"), QStringLiteral("-m"), archive,
                                              Target(P("/System/Library/Extensions"))});
    archiveStep.status = Translated("Finishing DMG Creation");
    steps << archiveStep << Tool("mv", {QStringLiteral("-f"), archive, Target(P("/System/Library/"))}, kNoCheck) << Bless()
          << BundleCopy(bundleName);
    return steps;
}
