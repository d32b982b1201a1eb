/*
 * Works out the program's paths, boot-media state and interface language from the executable's
 * folder, the system root and a build-time language name, and stores them for the rest of the
 * program. StoreStartUpState() has to run before LanguageTranslations() and TranslationFolder(),
 * which only read what it stored.
 */
#include "recovery/app/StartUp.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/app/PlistSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#ifndef SALVORA_UI_LANGUAGE
// A build may define another name, which must be a string literal; one that StoreStartUpState()
// does not compare against ends up with the English texts.
#define SALVORA_UI_LANGUAGE "English"
#endif

namespace {

// Steps up by name (the folders need not exist); the root is as high as it goes.
QString Up(const QString& dir, int levels)
{
    QString path = QDir::cleanPath(QDir(dir).absolutePath());
    for (int i = 0; i < levels; ++i) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // "/a/b" becomes "/a", then "/", and further steps stay there.
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }
    return path;
}

// A missing file or key gives an empty text, which matches neither of the expected marks.
QString ListText(const QString& path, const QString& key)
{
    if (!QFile::exists(path))
        return QString();
    return QSettings(path, PlistFormat()).value(key).toString();
}

QString gTranslationBase;

} // namespace

BundleLayout BundleLayoutOf(const QString& executableDir)
{
    // For /Applications/A.app/Contents/Resources/B.app/Contents/MacOS, one step up leads to
    // B.app/Contents/Resources and four steps up to A.app/Contents/Resources. Eleven steps exceed
    // this path's depth, so the launcher would be "/".
    BundleLayout layout;
    layout.ownResources = QDir(Up(executableDir, 1)).filePath(QStringLiteral("Resources"));
    layout.enclosingResources = QDir(Up(executableDir, 4)).filePath(QStringLiteral("Resources"));
    layout.launcher = Up(executableDir, 11);
    return layout;
}

int HostByteOrderProbe()
{
    // The byte order is a compile-time constant, so nothing is measured at run time; the stored
    // flag and the returned value are opposites.
    App().bBigEndianHost = Q_BYTE_ORDER == Q_BIG_ENDIAN ? 1 : 0;
    return App().bBigEndianHost ? 0 : 1;
}

bool IsOwnBootMedia(const QString& root)
{
    const QDir top(root);
    // Without the marker neither list is read. The list paths have no leading slash, so they
    // resolve under root and not under the running system.
    if (!QFile::exists(top.filePath(QLatin1String(kBootMarkerFile))))
        return false;
    return ListText(top.filePath(QLatin1String(kBootEncIndexList)), QStringLiteral("EncIndex"))
               == QLatin1String(kBootEncIndex)
        && ListText(top.filePath(QLatin1String(kBootDiskLevelList)), QStringLiteral("DiskLevel"))
               == QLatin1String(kBootDiskLevel);
}

void StoreStartUpState(const QString& executableDir, const QString& systemRoot)
{
    GlobalApp& app = App();
    const BundleLayout layout = BundleLayoutOf(executableDir);
    app.strBootSupportPath = layout.ownResources + QStringLiteral("/.proddb.bundle/10.13");
    // Five steps up is the enclosing bundle itself, /Applications/A.app in the example of
    // BundleLayoutOf().
    app.strBundlePath = Up(executableDir, 5);
    app.strSystemRoot = systemRoot;
    app.bOwnBootMedia = IsOwnBootMedia(systemRoot) ? 1 : 0;
    // The launcher the program would go back to on quitting exists only in the
    // original desktop; a Linux desktop has none to reopen.
    app.bKeswoldForLauncher = 0;
    app.strKeswoldLauncherName = layout.launcher;

    const QString language = QStringLiteral(SALVORA_UI_LANGUAGE);
    app.bGermanLanguage = language == QLatin1String("German");
    app.bFrenchLanguage = language == QLatin1String("French");
    app.bItalianLanguage = language == QLatin1String("Italian");
    app.bSpanishLanguage = language == QLatin1String("Spanish");
    app.bChineseLanguage = language == QLatin1String("Chinese");

    app.strPlistPath = layout.enclosingResources + QStringLiteral("/Salvora.plist");
    app.strTempPath = QStringLiteral("/var/tmp");
    app.strResourcesPath = layout.enclosingResources;
    app.strHeaderFilePath = layout.ownResources + QStringLiteral("/HeaderFile.cfg");
    gTranslationBase = layout.ownResources;
    app.strHelperAppPath = layout.ownResources + QStringLiteral("/Tessup.app/Contents/MacOS/Tessup");
}

TranslationNames LanguageTranslations()
{
    const GlobalApp& app = App();
    if (app.bGermanLanguage)
        return {QStringLiteral("qt_de"), QStringLiteral("TR_German")};
    if (app.bFrenchLanguage)
        return {QStringLiteral("qt_fr"), QStringLiteral("TR_French")};
    if (app.bItalianLanguage)
        return {QStringLiteral("qt_it"), QStringLiteral("TR_Italian")};
    if (app.bSpanishLanguage)
        return {QStringLiteral("qt_es"), QStringLiteral("TR_Spanish")};
    // Reached with no other language flag set; without the Chinese flag too, only the program's
    // own English file is named.
    if (!app.bChineseLanguage)
        return {QString(), QStringLiteral("TR_English")};
    return {QStringLiteral("qt_zh_CN"), QStringLiteral("TR_Chinese")};
}

QString TranslationFolder()
{
    return gTranslationBase + QStringLiteral("/Translation");
}
