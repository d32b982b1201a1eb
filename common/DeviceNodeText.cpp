#include "common/DeviceNodeText.h"

#include "platform/BlockDevices.h"

#include <QRegularExpression>

QString SystemDeviceNode(const QByteArray& bsdName)
{
    BlockMedium medium;
    if (!bsdName.isEmpty() && FindMedium(QString::fromLatin1(bsdName), &medium))
        return medium.node;
    return QStringLiteral("/dev/") + QString::fromLatin1(bsdName);
}

QString SystemNodeOf(const QString& path)
{
    BlockMedium medium;
    if (IsDeviceName(path) && FindMedium(path, &medium) && !medium.node.isEmpty())
        return medium.node;
    return path;
}

QString WithSystemDeviceNames(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("(?:(/dev/r?)|\\b)(disk\\d+(?:s\\d+)*)\\b"));
    QString out;
    qsizetype done = 0;
    for (auto it = name.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        BlockMedium medium;
        if (!FindMedium(m.captured(2), &medium))
            continue;
        out += text.mid(done, m.capturedStart() - done);
        // A node keeps its path; a bare name becomes the kernel's name.
        out += m.capturedLength(1) > 0 ? medium.node : medium.sysName;
        done = m.capturedEnd();
    }
    return out + text.mid(done);
}
