#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Reading the answers of the system tools that the repair program's volume list asks.

// One row of `gpt -r show` that the volume list keeps.
struct PartitionInfo {
    quint64 llStartSector = 0;
    quint64 llSizeBytes = 0;
    QString Name;                // "FreeSpace" + number for a free area, else empty
    quint32 dwRowNumber = 0;     // counts kept rows only
    bool bNamed = false;         // a free area
};

// The rows from the first "GPT part" line up to "Sec GPT table": an EFI system
// partition of the usual size is passed over, rows without an index are free areas.
QList<PartitionInfo> FillGUIDVolumList(const QStringList& gptShow, quint32 sectorSize);

// The text after label on the last line that holds it, trimmed; empty when none.
QString LastValueOf(const QStringList& lines, const QString& label, Qt::CaseSensitivity cs);

// True when a "File System" line of `diskutil info` names NTFS.
bool NamesNtfs(const QStringList& infoLines);

// True when a line of `diskutil list` names a CoreStorage partition.
bool NamesCoreStorage(const QStringList& listLines);

// The release on which the repair program asks the integrity protection state.
bool IsRepairProtectedRelease(const QString& productVersion);

// An APFS container's size as the repair program shows it: whole GiB, " GB".
QString ApfsSizeText(qint64 bytes);
