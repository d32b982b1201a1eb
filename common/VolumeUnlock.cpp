#include "common/VolumeUnlock.h"

ToolResult RunUnlockTool(const QString& identifier, QByteArray& passphrase)
{
    const ToolResult result = RunTool(QStringLiteral("diskutil"),
                                      {QStringLiteral("corestorage"), QStringLiteral("unlockVolume"), identifier,
                                       QStringLiteral("-stdinpassphrase")},
                                      60000, passphrase);
    passphrase.fill('\0');
    return result;
}

UnlockOutput ReadUnlockOutput(const QByteArray& out)
{
    UnlockOutput read;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        ++read.lines;
        if (line.contains("Logical Volume successfully unlocked") || line.contains("Logical Volume successfully attached as"))
            ++read.unlocked;
    }
    return read;
}
