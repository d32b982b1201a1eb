#include "FakeNestPlatform.h"

QStringList FakeNestPlatform::VolumeFolders() const
{
    QStringList found;
    for (const QString& p : paths)
        if (p.startsWith("/Volumes/"))
            found << p;
    found.sort();
    return found;
}

bool FakeNestPlatform::ImageSourceRecords(QList<ImageSourceRecord>* out)
{
    if (records)
        *out = *records;
    return records.has_value();
}

std::optional<QByteArray> FakeNestPlatform::FirmwareOption(const QString& name)
{
    if (!optionsAvailable || !options.contains(name))
        return std::nullopt;
    return options.value(name);
}

std::optional<QString> FakeNestPlatform::VolumeUUID(const QString& device)
{
    if (!uuids.contains(device))
        return std::nullopt;
    return uuids.value(device);
}

VolumePathResult FakeNestPlatform::VolumePath(const QString& device, QString* path)
{
    if (!volumePaths.contains(device))
        return VolumePathResult::NotMounted;
    *path = volumePaths.value(device);
    return VolumePathResult::Found;
}

ToolStatus FakeNestPlatform::Mount(quint32 height, const QString& devicePath, const QString& mountPoint)
{
    if (failingMounts.contains(devicePath))
        return {1, "mount_hfs: refused\n"};
    if (!paths.contains(mountPoint))
        return {1, "mount_hfs: no such folder\n"};
    mounts << QString("%1 %2 %3").arg(height).arg(devicePath, mountPoint);
    return {0, QString()};
}

ToolStatus FakeNestPlatform::RemountReadWrite(const QString& devicePath, const QString& mountPoint)
{
    remounts << devicePath + " " + mountPoint;
    return {0, QString()};
}

FolderResult FakeNestPlatform::MakeFolder(const QString& path, QString* error)
{
    const QString parent = path.section('/', 0, -2).isEmpty() ? "/" : path.section('/', 0, -2);
    if (everyFolderExists || Exists(path)) {
        *error = "File exists";
        return FolderResult::Exists;
    }
    if (!paths.contains(parent)) {
        *error = "No such file or directory";
        return FolderResult::Failed;
    }
    paths.insert(path);
    return FolderResult::Made;
}

QString FakeNestPlatform::MakeLink(const QString& target, const QString& link)
{
    if (Exists(link))
        return "File exists";
    links.insert(link, target);
    return QString();
}
