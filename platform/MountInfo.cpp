#include "platform/MountInfo.h"

#include <QFile>

namespace {

// The kernel writes blanks and a few other bytes as \ooo.
QString Unescape(const QString& field)
{
    QString s;
    for (int i = 0; i < field.size(); ++i) {
        bool ok = false;
        const int code = field.mid(i + 1, 3).toInt(&ok, 8);
        if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size() && ok) {
            s += QChar(code);
            i += 3;
        } else {
            s += field.at(i);
        }
    }
    return s;
}

} // namespace

QList<MountEntry> ReadMountInfo(const QString& path)
{
    QList<MountEntry> mounts;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return mounts;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() > 4)
            mounts.append({QString::fromUtf8(parts[2]), Unescape(QString::fromUtf8(parts[4]))});
    }
    return mounts;
}

QString MountPointOf(const QList<MountEntry>& mounts, const QString& devNumber)
{
    for (const MountEntry& m : mounts)
        if (!devNumber.isEmpty() && m.devNumber == devNumber)
            return m.mountPoint;
    return QString();
}

QString DevNumberMountedAt(const QList<MountEntry>& mounts, const QString& path)
{
    QString found;
    for (const MountEntry& m : mounts)
        if (m.mountPoint == path)
            found = m.devNumber;
    return found;
}

QString DevNumberHolding(const QList<MountEntry>& mounts, const QString& file)
{
    QString found;
    qsizetype longest = -1;
    for (const MountEntry& m : mounts) {
        const QString folder = m.mountPoint.endsWith(QLatin1Char('/')) ? m.mountPoint : m.mountPoint + QLatin1Char('/');
        if ((file == m.mountPoint || file.startsWith(folder)) && m.mountPoint.size() >= longest) {
            longest = m.mountPoint.size();
            found = m.devNumber;
        }
    }
    return found;
}
