#pragma once
#include <QByteArray>
#include <QString>

// The programs name devices as the stand-in layer does (disk3s1); what the user
// reads names them as this system does (/dev/loop3p1, /dev/sdb1).

// The system's device node of `bsdName` (disk3s1 -> /dev/loop3p1); "/dev/" and
// the name when no such medium exists now.
QString SystemDeviceNode(const QByteArray& bsdName);

// The system's node of a device path (/dev/disk3s1 or /dev/rdisk3 ->
// /dev/loop3p1, /dev/loop3); any other path, or a device no medium answers
// now, as it is.
QString SystemNodeOf(const QString& path);

// `text` with every stand-in device name in it (disk3, disk3s1, /dev/disk3s1,
// /dev/rdisk3) given as the system names it; names of no medium stay.
QString WithSystemDeviceNames(const QString& text);
