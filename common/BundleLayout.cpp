#include "common/BundleLayout.h"

#include "common/PlistSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

QString ListText(const QString& path, const QString& key)
{
    if (!QFile::exists(path))
        return QString();
    return QSettings(path, PlistFormat()).value(key).toString();
}

} // namespace

QString FoldersUp(const QString& dir, int levels)
{
    QString path = QDir::cleanPath(QDir(dir).absolutePath());
    for (int i = 0; i < levels; ++i) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
    return path;
}

BundleLayout BundleLayoutOf(const QString& executableDir)
{
    BundleLayout layout;
    layout.ownResources = QDir(FoldersUp(executableDir, 1)).filePath(QStringLiteral("Resources"));
    layout.enclosingResources = QDir(FoldersUp(executableDir, 4)).filePath(QStringLiteral("Resources"));
    layout.launcher = FoldersUp(executableDir, 11);
    return layout;
}

bool IsOwnBootMedia(const QString& root)
{
    const QDir top(root);
    if (!QFile::exists(top.filePath(QLatin1String(kBootMarkerFile))))
        return false;
    return ListText(top.filePath(QLatin1String(kBootEncIndexList)), QStringLiteral("EncIndex"))
               == QLatin1String(kBootEncIndex)
        && ListText(top.filePath(QLatin1String(kBootDiskLevelList)), QStringLiteral("DiskLevel"))
               == QLatin1String(kBootDiskLevel);
}
