#pragma once
#include <QString>

// Where a program finds its files, worked out from the folder that holds the
// executable: the program's own resources one folder up, the enclosing
// product's resources four up, the launcher eleven up.
struct BundleLayout
{
    QString ownResources;
    QString enclosingResources;
    QString launcher;
};
BundleLayout BundleLayoutOf(const QString& executableDir);

// The marks that the bootable-media builder leaves on the media it makes. The
// program runs from its own media when the marker file exists and both lists
// hold these texts. root is "/" except in tests.
inline constexpr char kBootMarkerFile[] = "preinstall";
inline constexpr char kBootEncIndexList[] = "System/Library/CoreServices/com.corvane.bootmedia.plist";
inline constexpr char kBootDiskLevelList[] = "Library/Preferences/com.corvane.diskinfo.plist";
inline constexpr char kBootEncIndex[] = "KGZ-BOOT-ENC-INDEX-1";       // 20 characters
inline constexpr char kBootDiskLevel[] = "KGZ-RECOVERY-DISK-LEVEL";   // 23 characters
bool IsOwnBootMedia(const QString& root);

// `levels` folders up from dir by name (the folders need not exist); the root is as high as it goes.
QString FoldersUp(const QString& dir, int levels);
