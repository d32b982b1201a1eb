#include "repair/app/BootableQueries.h"

#include "common/VolumeInfo.h"
#include "platform/ToolRunner.h"

#include <QRegularExpression>
#include <QStringList>

namespace mendora {

namespace {

constexpr double kSystemCopyBytes = 10200547328.0;

} // namespace

QString MountPointOf(const QString& diskutilInfo)
{
    return ParseVolumeInfo(diskutilInfo.split(QLatin1Char('\n'))).mountPoint;
}

QString GetExactVolumeName(const QString& bsdName)
{
    const ToolResult info = RunTool(QStringLiteral("diskutil"), {QStringLiteral("info"), bsdName});
    return MountPointOf(QString::fromUtf8(info.out));
}

QString ReleaseOf(const QString& swVersOutput)
{
    for (const QString& line : swVersOutput.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("ProductVersion")))
            continue;
        const QStringList parts = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        return parts.size() < 2 ? QString() : parts.at(1).trimmed();
    }
    return QString();
}

QString GetBootOSVersion()
{
    return ReleaseOf(QString::fromUtf8(RunTool(QStringLiteral("sw_vers"), {}).out));
}

ThreadBootableTool::StartMethod ProcedureFor(const QString& release)
{
    static const QRegularExpression kRelease(QStringLiteral("^10\\.(\\d{1,2})(\\.\\d{1,3})?$"));
    const QRegularExpressionMatch m = kRelease.match(release);
    const int minor = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (minor < 4 || minor > 13)
        return nullptr;
    using T = ThreadBootableTool;
    static const T::StartMethod kByMinor[] = {
        &T::ItemCopyInBootableImageForTiger,       &T::ItemCopyInBootableImageForLeopard,
        &T::ItemCopyInBootableImageForSnowLeopard, &T::ItemCopyInBootableImageForLion,
        &T::ItemCopyInBootableImageForMountainLion, &T::ItemCopyInBootableImageForMaverick,
        &T::ItemCopyInBootableImageForYoseMite,    &T::ItemCopyInBootableImageForEICaption,
        &T::ItemCopyInBootableImageForSieera,      &T::ItemCopyInBootableImageForHighSierra,
    };
    return kByMinor[minor - 4];
}

int MeasuredProgress(qint64 usedBytes)
{
    return int(double(usedBytes) * 100 / kSystemCopyBytes);
}

} // namespace mendora
