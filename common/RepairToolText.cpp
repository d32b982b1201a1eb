/*
 * Turns output lines of the partition and volume tools into rows, values and yes/no answers. The
 * functions run no tool and keep no state, so the caller fetches the lines first.
 */
#include "common/RepairToolText.h"

#include "common/DiskToolText.h"

#include <QCoreApplication>

namespace {

// 409600 sectors of 512 bytes are 200 MiB.
constexpr qint64 kUsualEfiSectors = 409600;

} // namespace

QList<PartitionInfo> FillGUIDVolumList(const QStringList& gptShow, quint32 sectorSize)
{
    QList<PartitionInfo> rows;
    bool inTable = false;
    int freeAreas = 0;
    for (const QString& line : gptShow) {
        if (line.contains(QLatin1String("Sec GPT table")))
            break;
        // Stays true once set, and the line that sets it is itself read as a row.
        inTable = inTable || line.contains(QLatin1String("GPT part"));
        const QStringList p = BlankParts(line);
        if (!inTable || p.size() < 2)
            continue;
        const quint64 size = p[1].toULongLong();
        if (size == kUsualEfiSectors)
            continue;
        PartitionInfo row;
        row.llStartSector = p[0].toULongLong();
        row.llSizeBytes = size * sectorSize;
        row.dwRowNumber = static_cast<quint32>(rows.size());
        // A line of just the two parts 2048 and 4096 is a free area: it starts at sector 2048 and,
        // with 512-byte sectors, holds 2097152 bytes. Free areas are numbered from 0, apart from
        // the row number.
        if (p.size() == 2) {
            row.bNamed = true;
            row.Name = QCoreApplication::translate("GetVol", "FreeSpace") + QString::number(freeAreas++);
        }
        rows.append(row);
    }
    return rows;
}

QString LastValueOf(const QStringList& lines, const QString& label, Qt::CaseSensitivity cs)
{
    QString value;
    // Each later match overwrites the value, even with an empty one.
    for (const QString& line : lines)
        if (line.contains(label, cs))
            value = QString(line).remove(label, cs).trimmed();
    return value;
}

bool NamesNtfs(const QStringList& infoLines)
{
    for (const QString& line : infoLines)
        if (line.contains(QLatin1String("File System")) && line.contains(QLatin1String("NTFS")))
            return true;
    return false;
}

bool NamesCoreStorage(const QStringList& listLines)
{
    for (const QString& line : listLines)
        if (line.contains(QLatin1String("Apple_CoreStorage")))
            return true;
    return false;
}

bool IsRepairProtectedRelease(const QString& productVersion)
{
    return productVersion.contains(QLatin1String("10.13"));
}

QString ApfsSizeText(qint64 bytes)
{
    // The division drops the fraction: 500107862016 bytes are 465.8 GiB and show as 465.
    return QString::number(bytes / (qint64(1) << 30)) + QCoreApplication::translate("GetVol", " GB");
}
