#pragma once
#include <QString>

// Sets GlobalApp::bBigEndianHost; returns 1 on a little-endian host, else 0.
int HostByteOrderProbe();

// Fills the start-up state of GlobalApp: bundle paths, boot media, launcher
// and the build's interface language.
void StoreStartUpState(const QString& executableDir, const QString& systemRoot);

// The Qt and program translation files of the interface language (base names
// in the "Translation" folder); qt is empty when none is loaded.
struct TranslationNames
{
    QString qt;
    QString program;
};
TranslationNames LanguageTranslations();

// The folder of the translation files.
QString TranslationFolder();
