#pragma once
#include "common/PropertyList.h"
#include "platform/NestPlatform.h"

#include <QStringList>

#include <optional>

// Mounts the file systems that enclose a booted installer image and links the
// installer's package folder. Output goes to out and err; Run returns the
// result code that the process exits with.
class NestMount
{
public:
    explicit NestMount(NestPlatform& platform) : m_platform(platform) {}

    // args without the program name.
    int Run(const QStringList& args);

    QString out;
    QString err;

    // The device list: absent, empty, or one name per nesting height.
    using DeviceList = std::optional<QStringList>;

    std::optional<QString> ReadRecoveryBootMode();
    std::optional<QList<PropertyList::ArrayElement>> ReadImageSourceInfo(const QString& property);
    DeviceList GetImageSourceDevices();
    std::optional<QString> GetVolumeUUID(const QString& device);
    // Makes the folder, or the first free one with a number suffix; *made says
    // whether a folder was made (a warning was printed when not).
    QString UniqueMountPoint(const QString& path, bool* made);
    // The mount points are the ones asked for; on success they hold the ones used.
    int MountEnclosingFileSystems(const DeviceList& devices, QString* first, QString* second, bool specialBoot);
    bool HasInstallProductInfo(bool* product);
    bool RemountReadWrite(const QString& device, const QString& mountPoint);

private:
    void ChooseMountPoints(const DeviceList& devices, QString* first, QString* second);
    bool MountLevel(quint32 height, const QString& device, QString* mountPoint);
    void Report(int result, const QString& first, const QString& second);

    NestPlatform& m_platform;
};
