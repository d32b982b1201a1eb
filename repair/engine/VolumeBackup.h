#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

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
