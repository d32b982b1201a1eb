#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One stretch of a volume that a change may overwrite, and its backup.
struct BackupRange {
    QString name;         // the backup file's name
    quint64 byte = 0;     // from the start of the device
    quint64 bytes = 0;
    QByteArray sha256;    // of the bytes backed up, once copied
};

enum class BackupError {
    None,
    Place,     // the backup folder is on the volume's disk, or its place cannot be told
    NoRoom,
    Failed,    // the backup could not be written or read back equal
};

// Reads `bytes` at `byte` of the device; false unless every byte was read.
using DeviceRead = std::function<bool(quint64 byte, char* out, quint32 bytes)>;

// Copies each range into a new folder "<root>/<node name>-<UTC time>" (mode 0700),
// the node named as this system names it (loop3p1),
// only when the root lies off the device's disk and has room; each file is synced
// and read back, and a list "ranges" (name, byte, length) lies beside them.
// `folder` is set once the folder exists.
BackupError MakeVolumeBackup(const DeviceRead& read, const QString& devicePath, const QString& deviceNode,
                             const QString& root, QList<BackupRange>* ranges, QString* folder);

// A sector that begins as a volume header ("H+" or "HX").
bool IsVolumeHeader(const QByteArray& sector);

// The two volume-header sectors of a volume of `volumeBytes` at `volumeByte`.
QList<BackupRange> HeaderRanges(quint64 volumeByte, quint64 volumeBytes);

// Where the journal info block lies that the first valid header names; 0 when
// no header is valid, the volume is not journaled, or the block is outside it.
quint64 JournalInfoByte(const DeviceRead& read, quint64 volumeByte, quint64 volumeBytes);

// Where the journal info block lies that a volume header (512 bytes as on disk)
// names; 0 when it is no header, the volume is not journaled, or the block is
// outside the volume.
quint64 JournalInfoByteOf(const QByteArray& header, quint64 volumeByte, quint64 volumeBytes);

// Writes `bytes` at `byte` of the device; false unless every byte was written.
using DeviceWrite = std::function<bool(quint64 byte, const char* data, quint32 bytes)>;

// The ranges a backup folder lists, with the checksums of its files; false when
// the list or a file is missing or does not match the list.
bool ReadBackupRanges(const QString& folder, QList<BackupRange>* ranges);

// Writes every range of the backup back (all of them, even after one fails),
// has the device flush (`flush`), then reads each range past the page cache and
// compares it byte for byte with its backup file. True only when all are equal.
bool RestoreVolumeBackup(const QString& folder, const QString& devicePath, const DeviceWrite& write,
                         const std::function<bool()>& flush);
// The same through the device itself, opened for writing.
bool RestoreVolumeBackup(const QString& folder, const QString& devicePath);

// A write-back in progress: the mark lies in its backup folder from before its
// first write until it ends with the volume written and checked, or put back.
// A mark found later means that the write-back was cut short (a crash, a power
// cut, a pulled cable) or left a volume that did not read back.
struct WriteBackMark {
    QString folder;            // the backup folder that holds the mark
    QString devicePath;
    QString deviceNode;        // as this system named it; older marks hold the stand-in's name
    QString volumeName;        // as the user knew the volume
    quint64 startSector = 0;
    quint64 sectorCount = 0;
    quint32 sectorSize = 0;
    QByteArray newHeaderSha256;  // of the primary header the write-back writes
};
extern const char kWriteBackMarkFile[];

// The items a repair did not leave as they were, one a line, in the backup
// folder: "Items that lost data.txt" where one of them lost data (`dataLost`),
// else "Items moved or renamed.txt"; the file's path, empty when it could not
// be written.
QString WriteLossList(const QString& backupFolder, const QStringList& lines, bool dataLost);

// Written and synced; false when it could not be.
bool SetWriteBackMark(const WriteBackMark& mark);
void ClearWriteBackMark(const QString& folder);

// Every marked backup folder under `root`, newest first.
QList<WriteBackMark> FindWriteBackMarks(const QString& root);

// Whether the device still holds the marked volume: its primary header is the
// one backed up or the one the write-back writes.
bool DeviceHoldsMarkedVolume(const WriteBackMark& mark);
