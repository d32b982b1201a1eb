#include "bootable/BootableCopyRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The recovery USB build's top-level items; rsync uses the first rule that
// matches, so these come before the exclusions that prune them.
const QStringList kIncluded = {
    QStringLiteral("/.com.apple.timemachine.donotpresent"),
    QStringLiteral("/.DocumentRevisions-V100"),
    QStringLiteral("/.file"),
    QStringLiteral("/.fseventsd"),
    QStringLiteral("/.DS_Store"),
    QStringLiteral(".DocumentRevisions-V100"),
    QStringLiteral("/.PKInstallSandboxManager-SystemSoftware"),
    QStringLiteral("/.Spotlight-V100"),
    QStringLiteral("/.TemporaryItems"),
    QStringLiteral("/.hotfiles.btree"),
    QStringLiteral("/.vol"),
    QStringLiteral("/Library"),
    QStringLiteral("/Network"),
    QStringLiteral("/System"),
    QStringLiteral("/bin"),
    QStringLiteral("/cores"),
    QStringLiteral("/dev"),
    QStringLiteral("/etc"),
    QStringLiteral("/home"),
    QStringLiteral("/net"),
    QStringLiteral("/private"),
    QStringLiteral("/sbin"),
    QStringLiteral("/tmp"),
    QStringLiteral("/usr"),
    QStringLiteral("/var"),
};

// Host secrets: a bootable volume carries no copy of the machine's SSH host keys,
// password and account databases, system and root keychains or its auth and system logs.
const QStringList kSecrets = {
    QStringLiteral("/private/etc/ssh/ssh_host_*"),
    QStringLiteral("/private/etc/ssh_host_*"),
    QStringLiteral("/Library/Keychains/System.keychain"),
    QStringLiteral("/private/var/db/SystemKey"),
    QStringLiteral("/private/var/root/Library/Keychains"),
    QStringLiteral("/var/root/Library/Keychains"),
    QStringLiteral("/private/var/log/authd.log"),
    QStringLiteral("/var/log/auth.log"),
    QStringLiteral("/etc/ssh_host_*"),
    QStringLiteral("/private/etc/master.passwd"),
    QStringLiteral("/private/etc/shadow"),
    QStringLiteral("/private/var/db/dslocal"),
    QStringLiteral("/private/var/db/netinfo"),
    QStringLiteral("/private/var/log/secure.log"),
    QStringLiteral("/private/var/log/system.log"),
    QStringLiteral("/etc/ssh/ssh_host_*"),
    QStringLiteral("/etc/master.passwd"),
    QStringLiteral("/etc/shadow"),
    QStringLiteral("/etc/shadow-"),
    QStringLiteral("/etc/gshadow"),
    QStringLiteral("/etc/gshadow-"),
};

// The recovery USB build's pruned contents; the last rule drops every other top-level item.
const QStringList kExcluded = {
    // the top level and the usr folder
    QStringLiteral("/usr/include"),
    QStringLiteral("/usr/local"),
    QStringLiteral("/usr/X11"),
    QStringLiteral("/usr/X11R6"),
    QStringLiteral("/.designer"),
    QStringLiteral("/Developer"),
    QStringLiteral("/DamagedFiles"),
    QStringLiteral("/lost+found"),
    QStringLiteral("/Applications"),
    QStringLiteral("/Volumes"),
    // the Library folder
    QStringLiteral("/Library/Application Support"),
    QStringLiteral("/Library/Audio"),
    QStringLiteral("/Library/Caches"),
    QStringLiteral("/Library/ColorPickers"),
    QStringLiteral("/Library/ColorSync"),
    QStringLiteral("/Library/Components"),
    QStringLiteral("/Library/Compositions"),
    QStringLiteral("/Library/Contextual Menu Items"),
    QStringLiteral("/Library/CoreAnalytics"),
    QStringLiteral("/Library/CoreMediaIO"),
    QStringLiteral("/Library/DirectoryServices"),
    QStringLiteral("/Library/Desktop Pictures"),
    QStringLiteral("/Library/Filesystems"),
    QStringLiteral("/Library/Documentation"),
    QStringLiteral("/Library/Fonts"),
    QStringLiteral("/Library/Frameworks"),
    QStringLiteral("/Library/GPUBundles"),
    QStringLiteral("/Library/Graphics"),
    QStringLiteral("/Library/Image Capture"),
    QStringLiteral("/Library/Input Methods"),
    QStringLiteral("/Library/Internet Plug-Ins"),
    QStringLiteral("/Library/Screen Savers"),
    QStringLiteral("/Library/Java"),
    QStringLiteral("/Library/LaunchDaemons"),
    QStringLiteral("/Library/LaunchAgents"),
    QStringLiteral("/Library/Logs"),
    QStringLiteral("/Library/MessageTracer"),
    QStringLiteral("/Library/Messages"),
    QStringLiteral("/Library/Modem Scripts"),
    QStringLiteral("/Library/OpenDirectory"),
    QStringLiteral("/Library/PDF Services"),
    QStringLiteral("/Library/Perl"),
    QStringLiteral("/Library/PreferencePanes"),
    QStringLiteral("/Library/Printers"),
    QStringLiteral("/Library/PrivilegedHelperTools"),
    QStringLiteral("/Library/Python"),
    QStringLiteral("/Library/QuickLook"),
    QStringLiteral("/Library/QuickTime"),
    QStringLiteral("/Library/Ruby"),
    QStringLiteral("/Library/Raft"),
    QStringLiteral("/Library/Sandbox"),
    QStringLiteral("/Library/ScriptingAdditions"),
    QStringLiteral("/Library/Scripts"),
    QStringLiteral("/Library/Security"),
    QStringLiteral("/Library/Speech"),
    QStringLiteral("/Library/Spotlight"),
    QStringLiteral("/Library/StagedExtensions"),
    QStringLiteral("/Library/StartupItems"),
    QStringLiteral("/Library/SystemProfiler"),
    QStringLiteral("/Library/Updates"),
    QStringLiteral("/Library/User Pictures"),
    QStringLiteral("/Library/Video"),
    QStringLiteral("/Library/WebServer"),
    QStringLiteral("/Library/Widgets"),
    // the private folder
    QStringLiteral("/private/tmp"),
    QStringLiteral("/private/var/agentx"),
    QStringLiteral("/private/var/audit"),
    QStringLiteral("/private/var/backups"),
    QStringLiteral("/private/var/db/caches"),
    QStringLiteral("/private/var/db/crls"),
    QStringLiteral("/private/var/db/DifferentialPrivacy"),
    QStringLiteral("/private/var/db/dscsym"),
    QStringLiteral("/private/var/db/dyld"),
    QStringLiteral("/private/var/db/softwareupdate"),
    QStringLiteral("/private/var/db/Spotlight"),
    QStringLiteral("/private/var/db/sudo"),
    QStringLiteral("/private/var/db/timezone"),
    QStringLiteral("/private/var/empty"),
    QStringLiteral("/private/var/folders"),
    QStringLiteral("/private/var/install"),
    QStringLiteral("/private/var/jabberd"),
    QStringLiteral("/private/var/lib"),
    QStringLiteral("/private/var/log"),
    QStringLiteral("/private/var/ma"),
    QStringLiteral("/private/var/mail"),
    QStringLiteral("/private/var/msgs"),
    QStringLiteral("/private/var/netboot"),
    QStringLiteral("/private/var/root"),
    QStringLiteral("/private/var/rpc"),
    QStringLiteral("/private/var/run"),
    QStringLiteral("/private/var/rwho"),
    QStringLiteral("/private/var/spool"),
    QStringLiteral("/private/var/tmp"),
    QStringLiteral("/private/var/vm"),
    QStringLiteral("/private/var/yp"),
    // the system library, first part
    QStringLiteral("/System/Library/Accessibility/BundlesBase"),
    QStringLiteral("/System/Library/AccessoryUpdaterBundles"),
    QStringLiteral("/System/Library/Accounts"),
    QStringLiteral("/System/Library/Address Book Plug-Ins"),
    QStringLiteral("/System/Library/Assets"),
    QStringLiteral("/System/Library/Audio"),
    QStringLiteral("/System/Library/Automator"),
    QStringLiteral("/System/Library/AssetTypeDescriptors"),
    QStringLiteral("/System/Library/AWD"),
    QStringLiteral("/System/Library/Backup"),
    QStringLiteral("/System/Library/BridgeSupport"),
    QStringLiteral("/System/Library/Caches/com.apple.app-sandbox-cache.plist"),
    QStringLiteral("/System/Library/Caches/com.apple.Components2.SystemCache.Components"),
    QStringLiteral("/System/Library/Caches/com.apple.Components2.SystemCache.QuickTimeComponents"),
    QStringLiteral("/System/Library/Caches/com.apple.coresymbolicationd"),
    QStringLiteral("/System/Library/Caches/com.apple.IntlDataCache.le"),
    QStringLiteral("/System/Library/Caches/com.apple.IntlDataCache.le.kbdx"),
    QStringLiteral("/System/Library/Caches/com.apple.preferencepanes.systemcache"),
    QStringLiteral("/System/Library/Caches/com.apple.xpchelper.cache"),
    QStringLiteral("/System/Library/Caches/com.apple.receiptInstaller"),
    QStringLiteral("/System/Library/CoreServices/AddPrinter.app"),
    QStringLiteral("/System/Library/CoreServices/AddressBookUrlForwarder.app"),
    QStringLiteral("/System/Library/CoreServices/AirPlayUIAgent.app"),
    QStringLiteral("/System/Library/CoreServices/AirPort Base Station Agent.app"),
    QStringLiteral("/System/Library/CoreServices/AOS.bundle"),
    QStringLiteral("/System/Library/CoreServices/APFSUserAgent"),
    QStringLiteral("/System/Library/CoreServices/AppleFileServer.app"),
    QStringLiteral("/System/Library/CoreServices/AppleGraphicsWarning.app"),
    QStringLiteral("/System/Library/CoreServices/AppleScript Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/About This Mac.app"),
    // top-level name patterns
    QStringLiteral("/0*"),
    QStringLiteral("/1*"),
    QStringLiteral("/2*"),
    QStringLiteral("/3*"),
    QStringLiteral("/4*"),
    QStringLiteral("/5*"),
    QStringLiteral("/6*"),
    QStringLiteral("/7*"),
    QStringLiteral("/8*"),
    QStringLiteral("/9*"),
    QStringLiteral("/F*"),
    QStringLiteral("/G*"),
    QStringLiteral("/I*"),
    QStringLiteral("/i*"),
    QStringLiteral("/J*"),
    QStringLiteral("/K*"),
    // the system library, second part
    QStringLiteral("/System/Library/CoreServices/Applications/Archive Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/Directory Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/Feedback Assistant.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/Network Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/RAID Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/Screen Sharing.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/Wireless Diagnostics.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/System Image Utility.app"),
    QStringLiteral("/System/Library/CoreServices/Applications/Storage Management.app"),
    QStringLiteral("/System/Library/CoreServices/Automator Runner.app"),
    QStringLiteral("/System/Library/CoreServices/AVB Audio Configuration.app"),
    QStringLiteral("/System/Library/CoreServices/CalendarFileHandler.app"),
    QStringLiteral("/System/Library/CoreServices/Captive Network Assistant.app"),
    QStringLiteral("/System/Library/CoreServices/Certificate Assistant.app"),
    QStringLiteral("/System/Library/CoreServices/Dock.app"),
    QStringLiteral("/System/Library/CoreServices/Finder.app"),
    QStringLiteral("/System/Library/CoreServices/Games.app"),
    QStringLiteral("/System/Library/CoreServices/Photo Library Migration Utility.app"),
    QStringLiteral("/System/Library/CoreServices/NotificationCenter.app"),
    QStringLiteral("/System/Library/CoreServices/cloudphotosd.app"),
    QStringLiteral("/System/Library/CoreServices/screencapturetb.app"),
    QStringLiteral("/System/Library/CoreServices/ScreenSaverEngine.app"),
    QStringLiteral("/System/Library/CoreServices/Setup Assistant.app"),
    QStringLiteral("/System/Library/CoreServices/Siri.app"),
    QStringLiteral("/System/Library/CoreServices/Siri.bundle"),
    QStringLiteral("/System/Library/CoreServices/SocialPushAgent.app"),
    QStringLiteral("/System/Library/CoreServices/Software Update.app"),
    QStringLiteral("/System/Library/CoreServices/Spotlight.app"),
    QStringLiteral("/System/Library/CoreServices/Stocks.app"),
    QStringLiteral("/System/Library/CoreServices/ThermalTrap.app"),
    QStringLiteral("/System/Library/CoreServices/Ticket Viewer.app"),
    QStringLiteral("/System/Library/CoreServices/TimeZoneUpdates.bundle"),
    QStringLiteral("/System/Library/CoreServices/UserNotificationCenter.app"),
    QStringLiteral("/System/Library/CoreServices/UserAccountUpdater"),
    QStringLiteral("/System/Library/CoreServices/Weather.app"),
    QStringLiteral("/System/Library/DefaultsConfigurations"),
    QStringLiteral("/System/Library/DifferentialPrivacy"),
    QStringLiteral("/System/Library/DuetActivityScheduler"),
    QStringLiteral("/System/Library/DistributedEvaluation"),
    QStringLiteral("/System/Library/DuetKnowledgeBase"),
    QStringLiteral("/System/Library/Image Capture"),
    QStringLiteral("/System/Library/InternetAccounts"),
    QStringLiteral("/System/Library/LinguisticData"),
    QStringLiteral("/System/Library/LoginPlugins"),
    QStringLiteral("/System/Library/Messages"),
    QStringLiteral("/System/Library/Metadata"),
    QStringLiteral("/System/Library/MonitorPanels"),
    QStringLiteral("/System/Library/MultiversePlugins"),
    QStringLiteral("/System/Library/NetworkServiceProxy"),
    QStringLiteral("/System/Library/PairedSyncServices"),
    QStringLiteral("/System/Library/Password Server Filters"),
    QStringLiteral("/System/Library/PreferenceBundles"),
    QStringLiteral("/System/Library/PreferencePanes"),
    QStringLiteral("/System/Library/Printers"),
    QStringLiteral("/System/Library/QuickTime"),
    QStringLiteral("/System/Library/Recents"),
    QStringLiteral("/System/Library/Screen Savers"),
    QStringLiteral("/System/Library/ScreenReader"),
    QStringLiteral("/System/Library/ScriptingAdditions"),
    QStringLiteral("/System/Library/Sounds"),
    QStringLiteral("/System/Library/Services"),
    QStringLiteral("/System/Library/Spotlight"),
    QStringLiteral("/System/Library/StartupItems"),
    QStringLiteral("/System/Library/SyncServices"),
    QStringLiteral("/System/Library/Tcl"),
    QStringLiteral("/System/Library/TextEncodings"),
    QStringLiteral("/System/Library/TextInput"),
    // last
    QStringLiteral("/Users"),
    QStringLiteral("/System/Library/Videos"),
    QStringLiteral("/*"),
};

} // namespace

bool IsHostSecret(const QString& path)
{
    const QString clean = QDir::cleanPath(QLatin1Char('/') + path);
    for (const QString& secret : kSecrets) {
        // The system's volumes ignore case: "KeyChains" is the keychains folder.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(secret),
                                    QRegularExpression::CaseInsensitiveOption);
        // The secret itself or anything inside it.
        for (QString p = clean; p != QLatin1String("/"); p = QFileInfo(p).path()) {
            if (re.match(p).hasMatch())
                return true;
        }
    }
    return false;
}

QStringList HostSecretsInside(const QString& systemRoot, const QString& folder)
{
    const QString clean = QDir::cleanPath(QLatin1Char('/') + folder);
    const QString prefix = clean == QLatin1String("/") ? clean : clean + QLatin1Char('/');
    QStringList found;
    for (const QString& secret : kSecrets) {
        if (!secret.startsWith(prefix))
            continue;
        const QFileInfo pattern(systemRoot + secret);
        const QDir parent(pattern.path());
        for (const QString& name : parent.entryList({pattern.fileName()}, QDir::AllEntries | QDir::Hidden | QDir::System))
            found << QFileInfo(secret).path() + QLatin1Char('/') + name;
    }
    return found;
}

const QStringList& RecoveryCopyIncludes()
{
    return kIncluded;
}

const QStringList& RecoveryCopyExcludes()
{
    return kExcluded;
}

QStringList SystemCopyArguments(const QString& sourceRoot, const QString& targetRoot, const QStringList& includes,
                                const QStringList& excludes)
{
    QStringList args{QStringLiteral("-avxhpog")};
    // rsync takes the first rule that matches: no include can bring a secret back.
    for (const QString& p : kSecrets)
        args << QStringLiteral("--exclude") << p;
    for (const QString& p : includes)
        args << QStringLiteral("--include") << p;
    for (const QString& p : excludes)
        args << QStringLiteral("--exclude") << p;
    QString source = sourceRoot;
    if (!source.endsWith(QLatin1Char('/')))
        source += QLatin1Char('/');
    return args << source << targetRoot;
}

bool MayHoldHostSecrets(const QString& folder)
{
    const QString clean = QDir::cleanPath(QLatin1Char('/') + folder) + QLatin1Char('/');
    for (const QString& secret : kSecrets) {
        if (secret.startsWith(clean, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList FolderCopyWithoutSecrets(const QString& sourceFolder, const QString& folder, const QString& targetFolder)
{
    const QString clean = QDir::cleanPath(QLatin1Char('/') + folder);
    QStringList args{QStringLiteral("-a")};
    // Anchored patterns are relative to the copied folder.
    for (const QString& secret : kSecrets) {
        if (secret.startsWith(clean + QLatin1Char('/'), Qt::CaseInsensitive))
            args << QStringLiteral("--exclude") << secret.mid(clean.size());
    }
    return args << sourceFolder + QLatin1Char('/') << targetFolder;
}
