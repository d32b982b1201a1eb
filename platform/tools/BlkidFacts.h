#pragma once
#include <QList>
#include <QString>

// What libblkid reads from a device: the file system on it and its partition
// table. Positions are in 512-byte sectors, as libblkid gives them.

struct FileSystemFacts {
    QString type;      // "vfat", "ntfs", "hfsplus", ... empty when none was found
    QString version;   // "FAT32" for vfat
    QString label;
    QString uuid;      // as libblkid prints it, lower case
    bool readError = false;  // the probe could not read what it needed: nothing is known
};

struct PartitionFacts {
    int partNo = 0;
    qint64 start = 0;
    qint64 size = 0;
    int typeCode = 0;          // MBR type byte
    QString typeString;        // GUID of a GPT entry, type text of an Apple map entry
    QString name;
    bool active = false;
    bool extended = false;
    bool logical = false;
};

struct PartitionTableFacts {
    QString scheme;            // "dos", "gpt", "mac", ... empty when none was found
    QList<PartitionFacts> partitions;
};

// offset and size in bytes narrow the probe to a volume inside the device
// (a partition the kernel does not list); size 0 runs to the device's end.
bool ProbeFileSystem(const QString& node, FileSystemFacts* facts, qint64 offset = 0, qint64 size = 0);
bool ProbePartitionTable(const QString& node, PartitionTableFacts* facts);
