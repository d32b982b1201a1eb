#include "platform/VolumeLabels.h"

#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"
#include "platform/tools/BlkidFacts.h"

#include <unistd.h>

#include <algorithm>

namespace {

MediumLabel LabelOf(const BlockMedium& m)
{
    FileSystemFacts fs;
    ProbeFileSystem(m.node, &fs);
    return MediumLabel{m.bsdName, fs.label};
}

// The part of [offset, offset + size) the device holds: a volume cut short by
// its medium's end (a cut image) is still named, as blkid refuses an area past
// the end. 0 when the device holds none of it.
qint64 HeldBytes(const QString& device, qint64 offset, qint64 size)
{
    const int fd = OpenRawDevice(device);
    if (fd < 0)
        return size;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    if (end < 0)
        return size;
    return end > offset ? std::min<qint64>(size, end - offset) : 0;
}

} // namespace

QList<MediumLabel> ListMediumLabels()
{
    QList<MediumLabel> labels;
    for (const BlockMedium& whole : ListWholeMedia()) {
        labels.append(LabelOf(whole));
        for (const BlockMedium& part : ListPartitions(whole))
            labels.append(LabelOf(part));
    }
    return labels;
}

QString VolumeLabelAt(const QString& device, qint64 offset, qint64 size)
{
    FileSystemFacts fs;
    if (offset < 0 || size <= 0)
        return QString();
    size = HeldBytes(device, offset, size);
    if (size <= 0 || !ProbeFileSystem(device, &fs, offset, size))
        return QString();
    return fs.label;
}
