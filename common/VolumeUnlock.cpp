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

UnlockOutcome ReadUnlockResult(const ToolResult& result)
{
    // A tool that is missing or refused prints nothing as well: only its exit
    // status tells that apart from a volume unlocked before.
    if (!result.ok())
        return UnlockOutcome::Failed;
    const UnlockOutput output = ReadUnlockOutput(result.out);
    if (output.unlocked == 2)
        return UnlockOutcome::Unlocked;
    return output.lines == 0 ? UnlockOutcome::AlreadyUnlocked : UnlockOutcome::Failed;
}
