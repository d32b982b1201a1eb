/*
 * Reads names, paths and keys out of drive records and decides which volume belongs under which
 * disk. RecordDeviceKey asks the system what medium is present, while IsVolumeOf compares record
 * fields alone.
 */
#include "common/DriveRows.h"

#include "common/Drive.h"
#include "platform/BlockDevices.h"
#include "platform/DriveNames.h"

QString RecordDisplayName(const StoredDrive& d)
{
    return GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes);
}

// Cuts trailing blanks only; a label of nothing but blanks becomes empty.
QString LabelInText(const QString& label)
{
    qsizetype end = label.size();
    while (end > 0 && label.at(end - 1) == QLatin1Char(' '))
        --end;
    return label.left(end);
}

QString RecordDevicePath(const StoredDrive& d)
{
    return GetUtf16Field(d.DevicePath, sizeof d.DevicePath, d.dwDevicePathBytes);
}

QString RecordDeviceKey(const StoredDrive& d)
{
    const QString at = QLatin1Char('@') + QString::number(d.llStartSector);
    const QString path = RecordDevicePath(d);
    BlockMedium medium;
    // A device number is reused (a loop device attached to another file): the
    // medium's identity tells what is there; model and size alone need the number too.
    for (const QString& name : {QString::fromLatin1(GetTextField(d.BsdName, sizeof d.BsdName)), path})
        if (!name.isEmpty() && FindMedium(name, &medium))
            return (IsStrongIdentity(medium.identity) ? medium.identity : medium.identity + QLatin1Char('#') + medium.devNumber)
                 + at;
    return path.isEmpty() ? QString() : path + at;
}

QString ZeroEndedText(const unsigned char* field, size_t bytes)
{
    QString text;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        // Joins the low byte first: 41 00 gives "A".
        const char16_t unit = char16_t(field[i] | field[i + 1] << 8);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

bool IsVolumeOf(const StoredDrive& v, const StoredDrive& d)
{
    if (v.dwParentId == 0 || v.bFreeOrSystem != 0)
        return false;
    const QString diskPath = RecordDevicePath(d);
    if (!v.bSipProtected && d.bApfs == 1 && v.bApfs == 1) {
        QString shortPath = diskPath;
        // Leaves "disk0" of "/dev/rdisk0", to compare with the bare name in ApfsStoreDisk.
        shortPath.remove(QStringLiteral("/dev/r"));
        return GetTextField(v.ApfsStoreDisk, sizeof v.ApfsStoreDisk).startsWith(shortPath.toLatin1());
    }
    QString key = RecordDevicePath(v);
    if (v.bSipProtected)
        key.truncate(diskPath.size());
    if (key == diskPath)
        return true;
    // PhysicalDevicePath has no length field beside it, so it is read up to its zero unit.
    return v.bCoreStorage == 1 && v.bCoreStorageUnlocked == 1
        && ZeroEndedText(v.PhysicalDevicePath, sizeof v.PhysicalDevicePath) == diskPath;
}
