#include "NestMountFuzzInput.h"

#include "FuzzInputs.h"
#include "ScratchDir.h"

#include "common/PropertyList.h"
#include "nestmount/NestMount.h"
#include "platform/LinuxNestPlatform.h"
#include "platform/MountInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>

namespace {

// A system tree of its own in the scratch folder, the bytes written as one of
// its files; removed after the input.
class FakeRoot
{
public:
    FakeRoot(const QString& file, const uint8_t* data, size_t size)
        : m_root(ScratchDir().isEmpty() ? QString() : ScratchDir() + QStringLiteral("/root"))
    {
        const QString path = m_root + file;
        QFile f(path);
        if (m_root.isEmpty() || !QDir().mkpath(QFileInfo(path).path()) || !f.open(QIODevice::WriteOnly)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            m_root.clear();
    }
    ~FakeRoot()
    {
        if (!m_root.isEmpty())
            QDir(ScratchDir() + QStringLiteral("/root")).removeRecursively();
    }
    const QString& path() const { return m_root; }

private:
    QString m_root;
};

} // namespace

void FuzzFirmwareList(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<PropertyList::ArrayElement> elements;
    PropertyList::ParseArray(bytes, &elements);
    // The same bytes as the firmware's variable (four attribute bytes first),
    // read by the tool through the system's view.
    const FakeRoot root(QStringLiteral("/sys/firmware/efi/efivars/rc_imgsrc_info-7c436110-ab2a-4bbb-a880-fe41995c9f82"),
                        data, size);
    if (root.path().isEmpty())
        return;
    LinuxNestPlatform platform(root.path());
    NestMount tool(platform);
    tool.ReadImageSourceInfo(QStringLiteral("rc_imgsrc_info"));
}

void FuzzMountTable(const uint8_t* data, size_t size)
{
    const FakeRoot root(QStringLiteral("/proc/self/mountinfo"), data, size);
    if (root.path().isEmpty())
        return;
    const QList<MountEntry> mounts = ReadMountInfo(root.path() + QStringLiteral("/proc/self/mountinfo"));
    for (const MountEntry& m : mounts.mid(0, 16)) {
        MountPointOf(mounts, m.devNumber);
        DevNumberMountedAt(mounts, m.mountPoint);
        DevNumberHolding(mounts, m.mountPoint + QStringLiteral("/file"));
    }
    // The enclosing devices as the tool finds them: the loop chain from the root.
    LinuxNestPlatform platform(root.path());
    QList<ImageSourceRecord> records;
    platform.ImageSourceRecords(&records);
    QString path;
    platform.VolumePath(QStringLiteral("loop0"), &path);
}

const FuzzTarget* FindFuzzTarget(const char* name)
{
    static const FuzzTarget targets[] = {
        {"firmware_list", FuzzFirmwareList},
        {"mount_table", FuzzMountTable},
    };
    return FindFuzzTargetIn(std::begin(targets), std::end(targets), name);
}
