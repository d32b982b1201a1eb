#pragma once
#include "common/Drive.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

// A volume record as the partition tests compare it.
struct FoundVolume {
    quint64 start = 0;
    quint64 sectors = 0;
    QString fileSystem;   // FileSystemName
    QString name;         // VolumeName
    QString display;      // DisplayName
    quint8 fsCode = 0;
    quint8 scheme = 0;
    quint8 partitionType = 0;
    quint8 freeOrSystem = 0;
    quint64 hfsStart = 0;
};

// Runs the partition-map walk over an image as a whole disk of sectSize-byte sectors.
QList<FoundVolume> WalkImage(const QString& path, quint32 sectSize = 512);

// The partitions mmls lists for an image (start, length, description), tables
// and unallocated space left out.
struct MmlsPartition {
    quint64 start = 0;
    quint64 length = 0;
    QString description;
};
QList<MmlsPartition> MmlsPartitions(const QString& path);

// An HFS Plus volume named `name` as xorriso writes it behind an Apple map, cut
// out of the image it makes in dir; empty when xorriso failed (a test failure).
QByteArray HfsPlusVolume(const QString& dir, const QString& name);

// Writes bytes at a byte offset of a file, growing it as needed.
void PutBytes(const QString& path, qint64 offset, const QByteArray& bytes);

// Puts a program named `name` that prints `output` into dir; it also writes
// its arguments, one a line, to dir/<name>.args.
void WriteFakeTool(const QString& dir, const QString& name, const QByteArray& output);

// Puts a program named `name` into dir that answers each argument list (the
// arguments joined by blanks, no quotes in them) with its text and exit 0,
// and fails any other call. Every call's arguments go, one call a line, to
// dir/<name>.calls.
void WriteFakeToolByArgs(const QString& dir, const QString& name, const QList<QPair<QString, QByteArray>>& answers);
// The calls a fake tool received.
QStringList FakeToolCalls(const QString& dir, const QString& name);

// The program's name of the whole disk at `node` (/dev/loop3 -> disk4); empty when it lists none.
QString BsdNameOfNode(const QString& node);

// Points the tool resolver at a folder for as long as it lives.
class ToolsDirOverride
{
public:
    explicit ToolsDirOverride(const QString& dir);
    ~ToolsDirOverride();

private:
    QByteArray m_old;
    bool m_had;
};
