#include "repair/engine/JournalingQuery.h"

#include "platform/ToolRunner.h"

#include <QVersionNumber>

QString ProductVersionOf(const QByteArray& swVersOutput)
{
    for (const QByteArray& line : swVersOutput.split('\n')) {
        if (!line.contains("ProductVersion"))
            continue;
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        return parts.size() > 1 ? parts[1].trimmed() : QString();
    }
    return QString();
}

QString GetOSVersion()
{
    return ProductVersionOf(RunTool(QStringLiteral("sw_vers"), {}).out);
}

QString JournalingKey(const QString& version)
{
    const QVersionNumber v = QVersionNumber::fromString(version);
    if (v.majorVersion() == 10 && v.minorVersion() >= 4 && v.minorVersion() <= 6)
        return QStringLiteral("File System:");
    return QStringLiteral("File System Personality:");
}

Journaling JournalingOf(const QStringList& report, const QString& key)
{
    for (const QString& line : report) {
        if (!line.contains(key))
            continue;
        const QStringList parts = line.split(QStringLiteral(": "), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        return parts.value(1).contains(QLatin1String("Journaled"), Qt::CaseInsensitive) ? Journaling::Journaled
                                                                                         : Journaling::NotJournaled;
    }
    return Journaling::Unknown;
}
