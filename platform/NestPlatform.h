#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What the installer-image mount tool asks of the system. Paths are the system's
// own ("/Volumes/Image Volume"); an implementation may place them under a root.

struct ImageSourceRecord {
    quint32 height = 0;   // 0 is the outermost enclosing file system
    QString device;       // bare block-device name; empty when the lookup found none
};

// The outcome of a tool the system runs for a mount or a remount.
struct ToolStatus {
    int status = -1;      // 0 is success
    QString error;        // what the tool said went wrong
};

enum class FolderResult { Made, Exists, Failed };

enum class VolumePathResult { Found, NoDisk, NoDescription, NotMounted };

class NestPlatform
{
public:
    virtual ~NestPlatform() = default;

    // The enclosing file systems of the root, one record each; false when they
    // cannot be read.
    virtual bool ImageSourceRecords(QList<ImageSourceRecord>* records) = 0;

    // The firmware's variables: whether they can be read at all, and one by name
    // (absent when missing).
    virtual bool FirmwareOptionsAvailable() = 0;
    virtual std::optional<QByteArray> FirmwareOption(const QString& name) = 0;

    // The volume UUID text as the HFS tool prints it; absent when it cannot run.
    virtual std::optional<QString> VolumeUUID(const QString& device) = 0;

    // Where a device's volume is mounted.
    virtual VolumePathResult VolumePath(const QString& device, QString* path) = 0;

    // Mounts a device ("/dev/" + name) read-only for the given nesting height.
    virtual ToolStatus Mount(quint32 height, const QString& devicePath, const QString& mountPoint) = 0;
    // Makes a mounted volume writable.
    virtual ToolStatus RemountReadWrite(const QString& devicePath, const QString& mountPoint) = 0;

    virtual void Log(const QString& line) = 0;

    // One folder, never its parents; error is the system's text on failure.
    virtual FolderResult MakeFolder(const QString& path, QString* error) = 0;
    virtual bool RemoveFolder(const QString& path) = 0;
    // A symbolic link; empty when made, else the system's error text.
    virtual QString MakeLink(const QString& target, const QString& link) = 0;
    virtual bool Exists(const QString& path) = 0;
};
