#include "recovery/engine/app/StartUp.h"

#include "recovery/engine/app/GlobalApp.h"
#include "common/BundleLayout.h"

#ifndef SALVORA_UI_LANGUAGE
#define SALVORA_UI_LANGUAGE "English"
#endif

namespace {

QString gTranslationBase;

} // namespace

int HostByteOrderProbe()
{
    App().bBigEndianHost = Q_BYTE_ORDER == Q_BIG_ENDIAN ? 1 : 0;
    return App().bBigEndianHost ? 0 : 1;
}

void StoreStartUpState(const QString& executableDir, const QString& systemRoot)
{
    GlobalApp& app = App();
    const BundleLayout layout = BundleLayoutOf(executableDir);
    app.strBootSupportPath = layout.ownResources + QStringLiteral("/.proddb.bundle/10.13");
    app.strBundlePath = FoldersUp(executableDir, 5);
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
    if (!app.bChineseLanguage)
        return {QString(), QStringLiteral("TR_English")};
    return {QStringLiteral("qt_zh_CN"), QStringLiteral("TR_Chinese")};
}

QString TranslationFolder()
{
    return gTranslationBase + QStringLiteral("/Translation");
}
