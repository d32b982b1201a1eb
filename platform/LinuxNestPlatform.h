#pragma once
#include "platform/NestPlatform.h"

// The mount tool's view of a Linux system whose root file system may sit on a
// loop device: the enclosing file systems are the loop chain outwards. Every
// path is read under root ("/" on a real system, a fake tree in tests).
class LinuxNestPlatform : public NestPlatform
{
public:
    explicit LinuxNestPlatform(const QString& root);

    bool ImageSourceRecords(QList<ImageSourceRecord>* records) override;
    bool FirmwareOptionsAvailable() override;
    std::optional<QByteArray> FirmwareOption(const QString& name) override;
    std::optional<QString> VolumeUUID(const QString& device) override;
    VolumePathResult VolumePath(const QString& device, QString* path) override;
    ToolStatus Mount(quint32 height, const QString& devicePath, const QString& mountPoint) override;
    ToolStatus RemountReadWrite(const QString& devicePath, const QString& mountPoint) override;
    void Log(const QString& line) override;
    FolderResult MakeFolder(const QString& path, QString* error) override;
    bool RemoveFolder(const QString& path) override;
    QString MakeLink(const QString& target, const QString& link) override;
    bool Exists(const QString& path) override;

    // The file a loop device ("major:minor") reads; empty for any other device.
    QString LoopBackingFile(const QString& devNumber) const;

private:
    QString Under(const QString& path) const;
    QString DeviceName(const QString& devNumber) const;

    QString m_root;
};
