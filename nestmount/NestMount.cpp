#include "nestmount/NestMount.h"

#include "common/SafeName.h"

namespace {

const char kUsage[] =
    "usage: nestmount [ outer_mount_point inner_mount_point ]\n"
    "       nestmount -I   also in guest or locked mode, and makes the outermost level read-write\n";
const char kVolumes[] = "/Volumes";
const char kFirstDefault[] = "/Volumes/Image Volume";
const char kSecondDefault[] = "/Volumes/Mac OS X Install DVD";
const char kPackagesLink[] = "/System/Installation/PackagesLink";
const char kInstallCollection[] = "/System/Installation/Packages/OSInstall.collection";

enum Result { kBadArguments = -7, kOuterDmgMountFailed = -6, kEnclosingMountFailed = -4,
              kTooDeep = -2, kNoDeviceInfo = -1 };

// A folder name taken by every suffix up to here is someone else's doing.
constexpr int kMaxSuffix = 1000;

QString ReasonText(int code)
{
    static const char* const kReasons[] = {
        "* Nothing to mount",
        "* Failed to mount imgsrc device, no device info",
        "* Failed to mount imgsrc device, mount is too deep",
        "* Failed to get device name for enclosing fs device",
        "* Failed to mount enclosing file sytem",
        "* Failed to get device name for outer dmg device",
        "* Failed to mount outer dmg filesystem",
        "* Incorrect number of arguments",
    };
    return code <= 0 && code >= kBadArguments ? QLatin1String(kReasons[-code]) : QString();
}

QString Joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The last key and the last value of a dictionary element: what it names.
bool LastEntry(const PropertyList::ArrayElement& element, QString* key, QString* name)
{
    if (!element.isDictionary || element.entries.isEmpty())
        return false;
    *key = element.entries.last().first;
    *name = element.entries.last().second.toString();
    return true;
}

} // namespace

int NestMount::Run(const QStringList& args)
{
    const bool specialBoot = args == QStringList{QStringLiteral("-I")};
    if (args.size() > 2 || (args.size() == 1 && !specialBoot)) {
        err += QLatin1String(kUsage);
        return kBadArguments;
    }
    const std::optional<QString> mode = ReadRecoveryBootMode();
    if (mode && (*mode == QLatin1String("guest") || *mode == QLatin1String("locked")) && !specialBoot) {
        out += QStringLiteral("not mounting enclosing filesystems because the system is guest mode / locked\n");
        return 0;
    }
    const DeviceList devices = GetImageSourceDevices();
    QString first, second;
    if (args.size() == 2) {
        first = args[0];
        second = args[1];
    } else {
        ChooseMountPoints(devices, &first, &second);
    }
    const int result = MountEnclosingFileSystems(devices, &first, &second, specialBoot);
    Report(result, first, second);
    return result;
}

void NestMount::ChooseMountPoints(const DeviceList& devices, QString* first, QString* second)
{
    *first = QLatin1String(kFirstDefault);
    *second = QLatin1String(kSecondDefault);
    const auto list = ReadImageSourceInfo(QStringLiteral("rc_imgsrc_info"));
    if (!list || list->isEmpty())
        return;
    // More names than levels, or a name that would leave the volumes folder, is
    // a list that does not describe these volumes.
    if (!devices || list->size() > devices->size())
        return;
    QStringList names;
    for (int i = 0; i < list->size(); ++i) {
        QString key, name;
        if (!LastEntry(list->at(i), &key, &name) || SafePathComponent(name) != name)
            return;
        const std::optional<QString> uuid = GetVolumeUUID(devices->at(i));
        if (!uuid || *uuid != key)
            return;
        names << name;
    }
    *first = Joined(QLatin1String(kVolumes), names[0]);
    if (names.size() > 1)
        *second = Joined(QLatin1String(kVolumes), names[1]);
}

void NestMount::Report(int result, const QString& first, const QString& second)
{
    if (result < 0) {
        err += QStringLiteral("failed to mount enclosing file systems, error code: %1 reason: %2\n")
                   .arg(result).arg(ReasonText(result));
    } else if (result == 0) {
        out += QStringLiteral("no enclosing filesystems to mount\n");
    } else {
        out += QStringLiteral("mounted enclosing fs at: %1\n").arg(first);
        if (result == 2)
            out += QStringLiteral("mounted outer dmg fs at: %1\n").arg(second);
    }
}

int NestMount::MountEnclosingFileSystems(const DeviceList& devices, QString* first, QString* second,
                                         bool specialBoot)
{
    if (!devices)
        return kNoDeviceInfo;
    if (devices->isEmpty())
        return 0;
    if (devices->size() > 2)
        return kTooDeep;
    if (!MountLevel(0, devices->at(0), first))
        return kEnclosingMountFailed;
    bool product = false;
    bool productAnswer = false;
    QString target;
    if (devices->size() == 1) {
        productAnswer = HasInstallProductInfo(&product);
        target = Joined(*first, productAnswer && product ? QStringLiteral("OS X Install Data")
                                                         : QStringLiteral("Packages"));
    } else {
        if (!MountLevel(1, devices->at(1), second))
            return kOuterDmgMountFailed;
        productAnswer = HasInstallProductInfo(&product);
        target = Joined(*second, QStringLiteral("Packages"));
    }
    m_platform.Log(QStringLiteral("ln -s %1 %2").arg(target, QLatin1String(kPackagesLink)));
    const QString linkError = m_platform.MakeLink(target, QLatin1String(kPackagesLink));
    if (!linkError.isEmpty())
        err += QStringLiteral("* Warning: mutable product symlink creation failed: %1").arg(linkError);

    if (devices->size() == 2 && !productAnswer && !m_platform.Exists(QLatin1String(kInstallCollection))) {
        m_platform.Log(QStringLiteral("Promoting outer imgsrc to readwrite for an ordinary boot"));
        RemountReadWrite(devices->at(0), *first);
    }
    if (specialBoot) {
        m_platform.Log(QStringLiteral("Promoting outer imgsrc to readwrite for special boot"));
        RemountReadWrite(devices->at(0), *first);
    }
    return devices->size();
}

// Makes the mount point and mounts one level read-only; a failed mount takes
// its folder away again, so a rerun finds the same name free.
bool NestMount::MountLevel(quint32 height, const QString& device, QString* mountPoint)
{
    bool made = false;
    *mountPoint = UniqueMountPoint(*mountPoint, &made);
    const QString devicePath = QStringLiteral("/dev/") + device;
    m_platform.Log(QStringLiteral("mount %1 %2").arg(*mountPoint, devicePath));
    const ToolStatus mounted = m_platform.Mount(height, devicePath, *mountPoint);
    if (mounted.status == 0)
        return true;
    if (!mounted.error.isEmpty())
        err += mounted.error.trimmed() + QLatin1Char('\n');
    if (made)
        m_platform.RemoveFolder(*mountPoint);
    return false;
}

QString NestMount::UniqueMountPoint(const QString& path, bool* made)
{
    *made = false;
    QString candidate;
    QString error;
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        candidate = suffix == 0 ? path : path + QStringLiteral(" %1").arg(suffix);
        const FolderResult r = m_platform.MakeFolder(candidate, &error);
        if (r == FolderResult::Made) {
            *made = true;
            return candidate;
        }
        if (r == FolderResult::Failed)
            break;
    }
    err += QStringLiteral("* Warning: could not create: %1 due to error: %2").arg(candidate, error);
    return candidate;
}

bool NestMount::HasInstallProductInfo(bool* product)
{
    *product = false;
    if (!m_platform.FirmwareOptionsAvailable())
        return false;
    if (m_platform.FirmwareOption(QStringLiteral("install-product-url"))) {
        *product = true;
        return true;
    }
    if (m_platform.FirmwareOption(QStringLiteral("install-config")))
        return true;
    const DeviceList devices = GetImageSourceDevices();
    if (!devices || devices->isEmpty())
        return false;
    QString volumePath;
    switch (m_platform.VolumePath(devices->at(0), &volumePath)) {
    case VolumePathResult::NoDisk:
        m_platform.Log(QStringLiteral("Error attempting to get lowest level disk!"));
        return false;
    case VolumePathResult::NoDescription:
        m_platform.Log(QStringLiteral("Error attempting to get lowest level mount point!"));
        return false;
    case VolumePathResult::NotMounted:
        m_platform.Log(QStringLiteral("Lowest level disk is not mounted."));
        return false;
    case VolumePathResult::Found:
        break;
    }
    if (!m_platform.Exists(Joined(volumePath, QStringLiteral(".IAProductInfo"))))
        return false;
    *product = true;
    return true;
}

bool NestMount::RemountReadWrite(const QString& device, const QString& mountPoint)
{
    const ToolStatus r = m_platform.RemountReadWrite(QStringLiteral("/dev/") + device, mountPoint);
    if (r.status == 0)
        return true;
    m_platform.Log(QStringLiteral("mount_hfs returned error: %1").arg(r.status));
    if (!r.error.isEmpty())
        m_platform.Log(r.error.trimmed());
    return false;
}

std::optional<QString> NestMount::ReadRecoveryBootMode()
{
    const std::optional<QByteArray> value = m_platform.FirmwareOption(QStringLiteral("recovery-boot-mode"));
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(*value);
}

std::optional<QList<PropertyList::ArrayElement>> NestMount::ReadImageSourceInfo(const QString& property)
{
    const std::optional<QByteArray> value = m_platform.FirmwareOption(property);
    QList<PropertyList::ArrayElement> elements;
    if (!value || !PropertyList::ParseArray(*value, &elements))
        return std::nullopt;
    return elements;
}

NestMount::DeviceList NestMount::GetImageSourceDevices()
{
    QList<ImageSourceRecord> records;
    if (!m_platform.ImageSourceRecords(&records))
        return std::nullopt;
    QStringList byHeight;
    for (int i = 0; i < records.size(); ++i)
        byHeight << QString();
    for (const ImageSourceRecord& r : records) {
        // A height beyond the records, a repeated height or a nameless device
        // leaves a level unknown: the list is as good as unread.
        if (r.device.isEmpty() || r.height >= quint32(byHeight.size()) || !byHeight[int(r.height)].isEmpty())
            return std::nullopt;
        byHeight[int(r.height)] = r.device;
    }
    return byHeight;
}

std::optional<QString> NestMount::GetVolumeUUID(const QString& device)
{
    return m_platform.VolumeUUID(device);
}
