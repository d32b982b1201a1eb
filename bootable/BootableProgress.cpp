#include "bootable/BootableProgress.h"

#include <QCoreApplication>
#include <QStorageInfo>
#include <QStringList>

#include <cmath>
#include <limits>

qint64 GetUsedSize(const QString& path)
{
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady())
        return 0;
    return volume.bytesTotal() - volume.bytesFree();
}

double BuildPercent(qint64 used)
{
    return static_cast<long double>(used) * 100 / kFullBuildBytes;
}

QString TimeLeftText(qint64 elapsedSeconds, uint maximum, uint done)
{
    if (done == 0 || done >= maximum)
        return QString();
    const double left = double(elapsedSeconds) * (double(maximum - done) / done);
    if (!(left >= 1) || left > std::numeric_limits<qint32>::max())
        return QString();
    const qint32 seconds = qint32(left);
    const auto tr = [](const char* text) { return QCoreApplication::translate("QCreateBootable", text); };
    QString out;
    const struct { qint32 value; const char* unit; } parts[] = {
        {seconds / 3600, "hours"}, {seconds % 3600 / 60, "minutes"}, {seconds % 60, "seconds"}};
    for (const auto& p : parts) {
        if (p.value != 0)
            out += QString::number(p.value) + QLatin1Char(' ') + tr(p.unit) + QLatin1Char(' ');
    }
    return tr("Time left : ") + out + tr("left");
}

QString NewVolumeName(const QDateTime& now)
{
    QString name = QStringLiteral("QVRLTBootableUSB-") + now.date().toString(Qt::TextDate) + QLatin1Char(' ')
        + now.time().toString(Qt::TextDate);
    return name.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('-'));
}

bool IsSupportedRelease(const QString& productVersion)
{
    const QStringList parts = productVersion.trimmed().split(QLatin1Char('.'));
    bool majorOk = false, minorOk = false;
    const int major = parts.value(0).toInt(&majorOk);
    const int minor = parts.value(1).toInt(&minorOk);
    return majorOk && minorOk && major == 10 && (minor == 13 || minor == 14);
}
