#pragma once
#include <QString>

// Where the program finds its files, worked out from the folder that holds the
// executable: the program's own resources one folder up, the enclosing
// product's resources four up, the launcher eleven up.
struct BundleLayout
{
    QString ownResources;
    QString enclosingResources;
    QString launcher;
};
BundleLayout BundleLayoutOf(const QString& executableDir);

// Sets GlobalApp::bBigEndianHost; returns 1 on a little-endian host, else 0.
int HostByteOrderProbe();

// The marks that the bootable-media builder leaves on the media it makes. The
// program runs from its own media when the marker file exists and both lists
// hold these texts. root is "/" except in tests.
inline constexpr char kBootMarkerFile[] = "preinstall";
inline constexpr char kBootEncIndexList[] = "System/Library/CoreServices/com.corvane.bootmedia.plist";
inline constexpr char kBootDiskLevelList[] = "Library/Preferences/com.corvane.diskinfo.plist";
inline constexpr char kBootEncIndex[] = "KGZ-BOOT-ENC-INDEX-1";       // 20 characters
inline constexpr char kBootDiskLevel[] = "KGZ-RECOVERY-DISK-LEVEL";   // 23 characters
bool IsOwnBootMedia(const QString& root);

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
