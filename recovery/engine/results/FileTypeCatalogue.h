#pragma once
#include <QMutex>
#include <QString>
#include <QtGlobal>

// File-type codes: one block of 247 per file-system group, eight appended types
// with four codes each, and run-time codes counted down per pool for extensions
// that neither table holds.
constexpr quint32 kTypeIndexCount = 247;
constexpr quint32 kNoExtensionIndex = 94;
constexpr quint32 kHfsTypeBase = 0x7FFFF5A8;
constexpr quint32 kFatTypeBase = kHfsTypeBase + kTypeIndexCount;
constexpr quint32 kNtfsTypeBase = kFatTypeBase + kTypeIndexCount;
constexpr quint32 kExFatTypeBase = kNtfsTypeBase + kTypeIndexCount;
constexpr quint32 kAppendedTypeBase = kExFatTypeBase + kTypeIndexCount;  // 0x7FFFF984
constexpr quint32 kAppendedTypeCount = 8;
constexpr quint32 kRunTimeCodeFloor = 2000000000u;
constexpr quint32 kHfsCodeStart = 2100000000u;
constexpr quint32 kFatCodeStart = 2200000000u;
constexpr quint32 kExFatCodeStart = 2300000000u;
constexpr quint32 kNtfsCodeStart = 2400000000u;

// The lock of the four run-time code tables (in GlobalApp) and the counters.
QMutex& RunTimeCodeLock();

// Gives file-type codes for the results of one scan and names them. The
// counters belong to the results; the tables they fill live in GlobalApp.
class FileTypeCatalogue
{
public:
    FileTypeCatalogue();

    quint32 GetFileTypeCodeByExtension(QString name, int fileSystemCode);
    QString GetFileTypeNameWithFileSystem(quint32 code) const;
    int GetFileSystemOfFileType(quint32 code) const;

    // Back to the start values; the tables must be empty by then.
    void ResetCodeCounters();

    quint32 nLastCodeHfs;
    quint32 nLastCodeFat;
    quint32 nLastCodeExFat;
    quint32 nLastCodeNtfs;

private:
    quint32 RunTimeCode(const QString& ext, int fileSystemCode, bool hfsOnly);
};
