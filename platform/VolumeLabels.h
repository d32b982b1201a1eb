#pragma once
#include <QList>
#include <QString>

// The name the system gives the volume on a medium: the label of its file
// system as libblkid reads it. Every whole medium and partition is listed;
// the label is empty where there is no file system or no label.
struct MediumLabel {
    QString bsdName;       // disk2, disk2s1
    QString volumeName;
};

QList<MediumLabel> ListMediumLabels();

// The label of the file system that starts `offset` bytes into a device and
// spans `size` bytes: for volumes of partition maps the kernel does not read
// (Apple maps on loop devices), as far as the device holds it. Empty without
// a file system or label.
QString VolumeLabelAt(const QString& device, qint64 offset, qint64 size);
