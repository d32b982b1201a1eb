#include "platform/VolumeLabels.h"

#include "platform/BlockDevices.h"
#include "platform/tools/BlkidFacts.h"

namespace {

MediumLabel LabelOf(const BlockMedium& m)
{
    FileSystemFacts fs;
    ProbeFileSystem(m.node, &fs);
    return MediumLabel{m.bsdName, fs.label};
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
    if (offset < 0 || size <= 0 || !ProbeFileSystem(device, &fs, offset, size))
        return QString();
    return fs.label;
}
