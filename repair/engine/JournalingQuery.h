#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Whether a volume's file system is journaled, by the line of its `diskutil info`
// report that the running system's version names.

// The product version of the first "ProductVersion" line of `sw_vers`, trimmed;
// empty when there is none or it has no value after a colon.
QString ProductVersionOf(const QByteArray& swVersOutput);

// The running system's product version, or empty.
QString GetOSVersion();

// The report line that names a volume's file system: "File System:" on 10.4 to
// 10.6, "File System Personality:" on every other version and when unreadable.
QString JournalingKey(const QString& version);

enum class Journaling { Unknown, Journaled, NotJournaled };

// From the first report line holding `key` that has a part after ": ": the
// value names "Journaled" (any case) or not. Unknown when no line has one.
Journaling JournalingOf(const QStringList& report, const QString& key);
