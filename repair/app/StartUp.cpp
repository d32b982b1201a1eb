#include "repair/app/StartUp.h"

#include "repair/app/RestoreOffer.h"
#include "repair/app/ShellGlobals.h"
#include "common/BundleLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace mendora {

void StoreStartUpPaths(const QString& executableDir)
{
    const BundleLayout layout = BundleLayoutOf(executableDir);
    strKeswoldLauncherName = layout.launcher;
    HelpFilePath = layout.enclosingResources;
    strPlistPath = layout.enclosingResources + QStringLiteral("/Mendora.plist");
}

QString TranslationFolderOf(const QString& executableDir)
{
    return BundleLayoutOf(executableDir).ownResources + QStringLiteral("/Translation");
}

bool CheckForBootFromDVD()
{
    const QDir root(strSystemRoot);
    for (const char* marker : {"etc/rc.launchapp", "etc/rc.install"}) {
        if (QFileInfo(root.filePath(QLatin1String(marker))).isReadable())
            return true;
    }
    return QFileInfo::exists(root.filePath(QStringLiteral(".CorvanebootFile")));
}

void OfferUnfinishedRestores(const QString& backupRoot)
{
    for (const WriteBackMark& mark : UnfinishedWriteBacks(backupRoot))
        OfferRestore(mark);
}

Agreement FirstRunAgreement(const std::function<bool()>& askUser)
{
    QSettings prefs(QStringLiteral("corvane"), QStringLiteral("KGZPreferences"));
    const QString key = QStringLiteral("LicenseAgreement");
    const QString agreed = QStringLiteral("Agree");
    if (prefs.value(key).toString() == agreed)
        return Agreement::AgreedBefore;
    if (!askUser())
        return Agreement::Declined;
    prefs.setValue(key, agreed);
    return Agreement::AgreedNow;
}

QString RepairToolTipStyle()
{
    return QStringLiteral("QToolTip { color: #000000; background-color: #ffffff; border: 1px solid back; }");
}

} // namespace mendora
