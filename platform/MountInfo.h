#pragma once
#include <QList>
#include <QString>

// One line of a mountinfo file (/proc/self/mountinfo): the mounted device's
// number and where it is mounted, unescaped.
struct MountEntry {
    QString devNumber;    // "major:minor"
    QString mountPoint;
};

// The entries in file order; empty when the file cannot be read.
QList<MountEntry> ReadMountInfo(const QString& path = QStringLiteral("/proc/self/mountinfo"));

// The first mount point of a device; empty when it is not mounted.
QString MountPointOf(const QList<MountEntry>& mounts, const QString& devNumber);

// The device seen at a path: the last mount over it, as later mounts hide earlier ones.
QString DevNumberMountedAt(const QList<MountEntry>& mounts, const QString& path);

// The device that holds a file: the one mounted on the longest folder above it.
QString DevNumberHolding(const QList<MountEntry>& mounts, const QString& file);
