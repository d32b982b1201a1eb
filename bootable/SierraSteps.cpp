#include "bootable/SierraSteps.h"

#include "bootable/BootableCopyRules.h"
#include "bootable/StepForms.h"

using namespace bootforms;

namespace {

// An item of the running system copied to the same place on the target; a
// folder that may hold host secrets is copied without them.
BootStep CopyWithoutSecrets(const QString& path, bool check = true)
{
    if (MayHoldHostSecrets(path))
        return Tool("rsync", FolderCopyWithoutSecrets(System(path), path, Target(path)), check);
    return Tool("ditto", {System(path), Target(path)}, check);
}

// Copy rows whose text is the prefix and the path, or a blank and the path.
void Rows(QList<BootStep>& steps, const QString& prefix, const QStringList& paths, bool check = true)
{
    for (const QString& path : paths)
        steps << WithStatus(CopyWithoutSecrets(path, check), prefix + path);
}

void Folders(QList<BootStep>& steps, const QStringList& paths, bool check)
{
    for (const QString& path : paths)
        steps << Folder(path, check);
}

// Removals from the copied CoreServices; an item the copy lacks is no failure.
void Removals(QList<BootStep>& steps, const QStringList& names)
{
    for (const QString& name : names)
        steps << Tool("rm", {QStringLiteral("-r"), QStringLiteral("-f"),
                             Target(QStringLiteral("/System/Library/CoreServices/") + name)});
}

QStringList Under(const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths << folder + name;
    return paths;
}

void LibraryItems(QList<BootStep>& steps, const QString& a)
{
    const auto L = [](const QStringList& names) { return Under(QStringLiteral("/Library/"), names); };
    Folders(steps, {QStringLiteral("/.vol"), QStringLiteral("/Applications"), QStringLiteral("/dev")}, kNoCheck);
    Rows(steps, a, {QStringLiteral("/bin")});
    steps << Folder(QStringLiteral("/cores"), kNoCheck)
          << Tool("cp", {QStringLiteral("-R"), System(QStringLiteral("/etc")), Target(QString())})
          << Folder(QStringLiteral("/home"), kNoCheck);
    Rows(steps, a, QStringList{QStringLiteral("/sbin")}
                       + L({"Application Support/Apple", "Application Support/com.apple.TCC", "Application Support/CrashReporter",
                            "Application Support/iLifeMediaBrowser", "Application Support/Script Editor",
                            "Application Support/ProApps", "Audio", "Caches"}));
    steps << Folder(QStringLiteral("/Library/ColorPickers"), kNoCheck);
    Rows(steps, a, L({"ColorSync"}));
    Folders(steps, L({"Components", "Compositions"}), kNoCheck);
    Rows(steps, a, L({"Contextual Menu Items", "CoreMediaIO"}));
    steps << Folder(QStringLiteral("/Library/Desktop Pictures"), kNoCheck);
    Rows(steps, a, L({"Dictionaries", "DirectoryServices", "Documentation", "Extensions", "FileSystems/NetFSPlugins", "Fonts",
                      "Frameworks", "Graphics", "Image Capture", "Input Methods", "Internet Plug-Ins", "Java"}));
    steps << WithStatus(Folder(QStringLiteral("/Library/Keyboard Layouts")), a + QStringLiteral("/Library/Keyboard Layouts"))
          // This system's keychains stay here: the target gets the empty folder.
          << WithStatus(Folder(QStringLiteral("/Library/Keychains")), a + QStringLiteral("/Library/Keychains"));
    Folders(steps, L({"LaunchAgents", "LaunchDaemons"}), true);
    steps << Note(a + QStringLiteral("/Library/Logs"));
    Rows(steps, a, L({"Logs/DiagnosticReports", "Logs/LKDC-setup.log", "Messages", "Modem Scripts", "OpenDirectory",
                      "PDF Services", "Perl"}));
    steps << Folder(QStringLiteral("/Library/PreferencePanes"), kNoCheck);
    Rows(steps, a, L({"Preferences"}));
    steps << Folder(QStringLiteral("/Library/Printers"), kNoCheck);
    Rows(steps, a, L({"Python", "QuickLook", "QuickTime", "Receipts", "Ruby", "Raft", "Sandbox"}));
    Folders(steps, L({"Screen Savers", "ScriptingAdditions"}), kNoCheck);
    Rows(steps, a, L({"Scripts", "Security", "Speech", "Spotlight"}));
    Folders(steps, L({"StartupItems", "SystemProfiler", "Updates", "User Pictures", "Video"}), kNoCheck);
    Rows(steps, a, L({"washery", "WebServer"}));
    Folders(steps, {QStringLiteral("/Library/Widgets"), QStringLiteral("/net"), QStringLiteral("/Network"),
                    QStringLiteral("/private")}, kNoCheck);
}

void PrivateAndSystemItems(QList<BootStep>& steps, const QString& a, LoginHook* hook)
{
    const QString b = a + QLatin1Char(' ');
    const auto V = [](const QStringList& names) { return Under(QStringLiteral("/private/var/"), names); };
    const auto S = [](const QStringList& names) { return Under(QStringLiteral("/System/Library/"), names); };
    Rows(steps, a, {QStringLiteral("/private/etc")});
    steps << Folder(QStringLiteral("/private/tmp"), kNoCheck)
          << WithStatus(Folder(QStringLiteral("/private/var"), kNoCheck), b + QStringLiteral("/private/var"))
          << WithStatus(Folder(QStringLiteral("/private/var/agentx")), a + QStringLiteral("/private/var/agentx"));
    Rows(steps, a, V({"at", "audit"}));
    steps << Folder(QStringLiteral("/private/var/backups"));
    Rows(steps, a, V({"db"}));
    Folders(steps, V({"empty", "folders", "jabberd"}), true);
    Rows(steps, a, V({"lib"}));
    Folders(steps, V({"log", "log/asl", "log/com.apple.xpc.launchd", "mail"}), true);
    Rows(steps, a, V({"msgs"}));
    steps << Folder(QStringLiteral("/private/var/netboot"));
    Rows(steps, a, V({"networkd"}));
    // Root's keychains ("KeyChains") are a host secret: passed over.
    for (const QString& path : V({"root/Library/Preferences/.GlobalPreferences.plist",
                                  "root/Library/Preferences/com.apple.loginwindow.plist", "root/Library/KeyChains"}))
        steps << CopyWithoutSecrets(path);
    steps << PutLoginHookBack(hook);
    Rows(steps, a, V({"rpc", "spool", "run"}));
    Folders(steps, V({"rwho", "spool", "tmp", "vm"}), kNoCheck);
    Rows(steps, a, V({"yp"}));
    Rows(steps, b, S({"Accessibility", "Accounts", "Address Book Plug-Ins"}), kNoCheck);
    steps << Note(b + QStringLiteral("/System/Library/Assets"));
    Rows(steps, b, S({"Assistant", "Automator", "BridgeSupport", "CacheDelete", "Caches"}), kNoCheck);
    Rows(steps, b, S({"Colors", "ColorSync"}));
    Rows(steps, a, S({"Components", "Compositions", "ConfigurationProfiles", "CoreServices"}));
    Removals(steps, {QStringLiteral("AddPrinter.app"), QStringLiteral("AppDownloadLauncher.app"), QStringLiteral("Applications"),
                     QStringLiteral("AddressBookUrlForwarder.app"), QStringLiteral("BluetoothUIServer.app"),
                     QStringLiteral("CalendarFileHandler.app"), QStringLiteral("CrashReporterSupportHelper"),
                     QStringLiteral("AppleGraphicsWarning.app"), QStringLiteral("Siri.app"), QStringLiteral("Setup Assistant.app"),
                     QStringLiteral("AppleScript Utility.app"), QStringLiteral("AVB Audio Configuration.app"),
                     QStringLiteral("Bluetooth Setup Assistant.app"), QStringLiteral("Certificate Assistant.app"),
                     QStringLiteral("Network Setup Assistant.app"), QStringLiteral("Network Diagnostics.app"),
                     QStringLiteral("Install Command Line Developer Tools.app"),
                     QStringLiteral("Photo Library Migration Utility.app"), QStringLiteral("Finder.app"),
                     QStringLiteral("NotificationCenter.app"), QStringLiteral("Dock.app")});
    Rows(steps, b, S({"CryptoTokenKit", "DirectoryServices", "Displays", "DTDs", "DuetKnowledgeBase", "Extensions", "Filters",
                      "Filesystems", "Fonts", "Frameworks", "Graphics", "HIDPlugins", "IdentityServices", "Image Capture",
                      "Input Methods", "Intelligent Suggestions", "InternetAccounts", "Java", "KerberosPlugins", "Kernels"}));
}

void RemainingSystemItems(QList<BootStep>& steps, const QString& a)
{
    const QString b = a + QLatin1Char(' ');
    const auto S = [](const QStringList& names) { return Under(QStringLiteral("/System/Library/"), names); };
    Rows(steps, a, S({"Keyboard Layouts", "Keychains", "LaunchAgents", "LaunchDaemons", "LinguisticData", "LocationBundles",
                      "LoginPlugins", "Messages", "Metadata", "MonitorPanels", "OpenDirectory", "OpenSSL",
                      "Password Server Filters"}));
    Rows(steps, b, S({"Perl", "PrelinkedKernels/prelinkedkernel", "Printers", "PrivateFrameworks", "QuickLook", "QuickTime",
                      "Receipts", "Recents", "Sandbox", "Screen Savers", "ScreenReader", "ScriptingAdditions",
                      "ScriptingDefinitions", "SDKSettingsPlist", "Security", "Services", "Speech"}));
    steps << Folder(QStringLiteral("/System/Library/Sounds"), kNoCheck);
    Rows(steps, b, S({"Spotlight"}));
    steps << Folder(QStringLiteral("/System/Library/StartupItems"));
    Rows(steps, b, S({"SyncServices", "SystemConfiguration"}));
    Rows(steps, a, S({"SystemProfiler", "Tcl", "TextEncodings", "User Template"}));
    steps << Note(a + QStringLiteral("/System/Library/UserEventPlugins"));
    for (const QString& path : S({"UserEventPlugins/com.apple.cts.plugin", "UserEventPlugins/com.apple.KeyStore.plugin",
                                  "UserEventPlugins/com.apple.networkd.plugin", "UserEventPlugins/SCMonitor.plugin"}))
        steps << CopyWithoutSecrets(path);
    steps << Folder(QStringLiteral("/System/Library/Video"));
    Rows(steps, a, S({"WidgetResources"}));
    for (const char* link : {"/etc", "/var", "/tmp"})
        steps << Tool("cp", {QStringLiteral("-R"), System(QLatin1String(link)), Target(QString())}, kNoCheck);
    steps << Tool("rm", {QStringLiteral("-f"), Target(QStringLiteral("/bin/bash"))}) << Folder(QStringLiteral("/Users"));
}

} // namespace

QList<BootStep> SierraSteps(const QString& bundleName, const QString& preinstall, const QString& consoleUser, LoginHook* hook)
{
    const QString a = Translated("Copying item from ");
    QList<BootStep> steps{Tool("vsdbutil", {QStringLiteral("-a"), Target(QString())}, kNoCheck), SetLoginHook(hook),
                          MarkerFile()};
    LibraryItems(steps, a);
    PrivateAndSystemItems(steps, a, hook);
    RemainingSystemItems(steps, a);
    // Root gets its desktop; any other user's folders come under "/System/Users".
    steps << (consoleUser == QLatin1String("root") ? Home(consoleUser)
                                                   : WithStatus(Home(consoleUser), a + QStringLiteral("/System/Users")));
    Rows(steps, a, {QStringLiteral("/usr")});
    steps << Folder(QStringLiteral("/Volumes"))
          // The login hook reaches the target with the copied preferences: nothing
          // is loaded into this system's service manager.
          << Tool("ditto", {preinstall, Target(QString())})
          << Tool("ditto", {QLatin1String(kBundle), Target(QStringLiteral("/Applications/") + bundleName)}, kNoCheck)
          << WithStatus(Tool("vsdbutil", {QStringLiteral("-a"), Target(QString())}), Translated("Verify Permissions"))
          << Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), Target(QStringLiteral("/System/Library/LaunchDaemons"))})
          << Tool("chmod", {QStringLiteral("440"), Target(QStringLiteral("/private/etc/sudoers"))})
          << Tool("chmod", {QStringLiteral("-R"), QStringLiteral("0700"), Target(QStringLiteral("/private/var/db/sudo"))}, kNoCheck)
          << SharedCache()
          << WithStatus(Bless(kNoCheck), Translated("Finishing Image Creation"))
          << Tool("vsdbutil", {QStringLiteral("-d"), Target(QString())}, kNoCheck);
    return steps;
}
