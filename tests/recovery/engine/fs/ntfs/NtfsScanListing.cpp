#include "NtfsScanListing.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

// The result list as paths: "d" or "r <size>", then " *" for a deleted entry.
// Paths beginning with '$' (the volume's own files) are left out, as are
// entries under a parent no folder entry carries ("?<id>/...").
QMap<QString, QString> ScanListing()
{
    QHash<quint32, const tagNTDIR*> folders;
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        if (IsFolder(*e))
            folders.insert(e->dwId, e);
    QMap<QString, QString> listing;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        QString path = EntryName(e);
        quint32 parent = e->dwParentId;
        for (int depth = 0; parent != root->dwId && depth < 64; ++depth) {
            const tagNTDIR* folder = folders.value(parent);
            path = (folder ? EntryName(folder) : QStringLiteral("?%1").arg(parent)) + QLatin1Char('/') + path;
            if (!folder)
                break;
            parent = folder->dwParentId;
        }
        if (path.startsWith(QLatin1Char('$')))
            continue;
        const QString kind = IsFolder(*e) ? QStringLiteral("d") : QStringLiteral("r %1").arg(quint64(e->llSize));
        listing.insert(path, kind + ((e->bFlags & 1) ? QStringLiteral(" *") : QString()));
    }
    return listing;
}

// The same from fls -r -p -l, without the volume's own files and its orphan folder.
QMap<QString, QString> FlsTree(const QString& image)
{
    QMap<QString, QString> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                              QStringLiteral("-l"), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        const QStringList head = f.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7 || f[1].startsWith(QLatin1Char('$')))
            continue;
        const bool folder = head.value(0).endsWith(QLatin1Char('d'));
        const bool deleted = head.value(1) == QLatin1String("*");
        const QString kind = folder ? QStringLiteral("d") : QStringLiteral("r ") + f[6];
        listing.insert(f[1], kind + (deleted ? QStringLiteral(" *") : QString()));
    }
    return listing;
}

Drive NtfsImageDrive(const QString& image)
{
    Drive drive{};
    drive.dwKind = 1;
    drive.dwParentId = 3;
    drive.bFileSystem = 4;
    drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
    return drive;
}
