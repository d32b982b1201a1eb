#pragma once
#include "platform/NestPlatform.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// A system in memory: records, firmware options and tools as a test sets them;
// folders, links, mounts and log lines as the tool leaves them.
class FakeNestPlatform : public NestPlatform
{
public:
    std::optional<QList<ImageSourceRecord>> records;   // absent: cannot be read
    bool optionsAvailable = true;
    QMap<QString, QByteArray> options;
    QMap<QString, QString> uuids;                      // device -> hfs.util output
    QMap<QString, QString> volumePaths;                // device -> where it is mounted
    QSet<QString> failingMounts;                       // device paths whose mount fails
    QSet<QString> paths{"/", "/Volumes", "/System", "/System/Installation"};
    QMap<QString, QString> links;                      // link -> target
    bool everyFolderExists = false;

    QStringList log;
    QStringList mounts;       // "height device mount point", the ones that succeeded
    QStringList remounts;     // "device mount point"

    // The folders the run left under /Volumes.
    QStringList VolumeFolders() const;

    bool ImageSourceRecords(QList<ImageSourceRecord>* out) override;
    bool FirmwareOptionsAvailable() override { return optionsAvailable; }
    std::optional<QByteArray> FirmwareOption(const QString& name) override;
    std::optional<QString> VolumeUUID(const QString& device) override;
    VolumePathResult VolumePath(const QString& device, QString* path) override;
    ToolStatus Mount(quint32 height, const QString& devicePath, const QString& mountPoint) override;
    ToolStatus RemountReadWrite(const QString& devicePath, const QString& mountPoint) override;
    void Log(const QString& line) override { log << line; }
    FolderResult MakeFolder(const QString& path, QString* error) override;
    bool RemoveFolder(const QString& path) override { return paths.remove(path); }
    QString MakeLink(const QString& target, const QString& link) override;
    bool Exists(const QString& path) override { return paths.contains(path) || links.contains(path); }
};
