#include "bootable/HighSierraSteps.h"

#include "bootable/BootableCopyRules.h"
#include "bootable/StepForms.h"

using namespace bootforms;

namespace {

BootStep Folders(const QStringList& paths, bool check)
{
    // MakeFolders ends in a stop check; the step keeps it only where `check` says.
    return InProcessStep([paths](BootExecutor& b) { return b.MakeFolders(paths) || b.Failure().isEmpty(); }, check);
}

} // namespace

QStringList HighSierraCopyIncludes()
{
    QStringList includes = RecoveryCopyIncludes();
    includes.insert(9, QStringLiteral("/.fseventsd"));
    return includes;
}

QStringList HighSierraCopyExcludes()
{
    QStringList excludes = RecoveryCopyExcludes();
    excludes.replace(excludes.indexOf(QStringLiteral("/System/Library/Caches/com.apple.app-sandbox-cache.plist")),
                     QStringLiteral("/System/Library/Caches"));
    // Repeated, each where it stands in the 10.13 list.
    for (int at : {17, 39, 43, 76, 107})
        excludes.insert(at, QStringLiteral("/Applications"));
    return excludes;
}

QList<BootStep> HighSierraSteps(const SystemCopyPlan& plan)
{
    const bool recovery = plan.build == SystemCopyBuild::RecoveryUsb;
    const QString waiting = Translated("Copying items. Please wait...");
    const QString copying = Translated("Copying items from ");
    const QString rootPrefs = QStringLiteral("/private/var/root/Library/Preferences");

    QList<BootStep> steps{
        Tool("vsdbutil", {QStringLiteral("-a"), Target(QString())}),
        Tool("diskutil", {QStringLiteral("enableOwnership"), Target(QString())}),
        SetLoginHook(plan.hook),
        MarkerFile(),
        // /var is the system's link into /private: its folder is made behind the
        // link, so that the copy can place the link itself.
        Folders({QStringLiteral("/Applications"), QStringLiteral("/private/var/tmp"), QStringLiteral("/Library/Updates"),
                 QStringLiteral("/private/tmp")}, false),
        WithStatus(Tool("rsync", SystemCopyArguments(QLatin1String(kSystemRoot), Target(QString()),
                                                     recovery ? RecoveryCopyIncludes() : HighSierraCopyIncludes(),
                                                     recovery ? RecoveryCopyExcludes() : HighSierraCopyExcludes())),
                   recovery ? waiting : copying + QStringLiteral("/System/Library, /Library, /private, /etc, /usr...")),
    };
    if (!recovery)
        steps << MarkerFile();
    steps << Folders({QStringLiteral("/private/var/agentx"), QStringLiteral("/private/var/audit"),
                      QStringLiteral("/private/var/backups"), QStringLiteral("/private/var/empty"),
                      QStringLiteral("/private/var/folders"), QStringLiteral("/private/var/install"),
                      QStringLiteral("/private/var/jabberd"), QStringLiteral("/private/var/log"),
                      QStringLiteral("/private/var/netboot")}, false)
          << WithStatus(Tool("ditto", {QLatin1String(kSystemRoot) + rootPrefs, Target(rootPrefs)}),
                        recovery ? waiting : copying + QStringLiteral("/Library"))
          << PutLoginHookBack(plan.hook)
          << Folders({QStringLiteral("/private/var/rpc"), QStringLiteral("/private/var/run"), QStringLiteral("/private/var/rwho"),
                      QStringLiteral("/private/var/tmp"), QStringLiteral("/private/var/yp"), QStringLiteral("/private/var/vm"),
                      QStringLiteral("/System/Library/StartupItems")}, false)
          << Home(plan.consoleUser)
          << Folders({QStringLiteral("/Volumes")}, true)
          // The login hook reaches the target with the copied preferences: nothing
          // is loaded into this system's service manager.
          << Tool("ditto", {plan.preinstall, Target(QString())});

    BootStep bundle = Tool("ditto", {QLatin1String(kBundle), Target(QStringLiteral("/Applications/") + plan.bundleName)});
    bundle.stopAfterCommand = false;
    if (recovery)
        bundle.status = waiting;
    steps << bundle;
    if (recovery) {
        const QList<BootMarker> markers = plan.markers;
        steps << InProcessStep([markers](BootExecutor& b) { return b.WriteMarkers(markers); }, false) << Bless(true)
              << SharedCache() << Bless(true);
    } else {
        steps << Bless(true) << Bless(true);
    }
    return steps;
}
