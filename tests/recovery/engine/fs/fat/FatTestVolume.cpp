/*
 * Makes a FAT image the engine's current drive and turns both the engine's results and the output
 * of fls into maps keyed by lower-case path, so that a test can compare the two. The constructor
 * publishes its drive record through App(), and Initialize asks for a scan of the same sectors.
 * After the scan FatResultListing walks the global entry list, while the host tools supply the
 * reference listing and bytes. ReadEntryBytes fetches an entry's content through the scanner's own
 * cluster calls.
 */
#include "FatTestVolume.h"

#include "../ResultListing.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFileInfo>

#include <cstdlib>

// The division drops a partial last sector: 1,300 bytes give 2 sectors. A missing image has size 0
// and so gives 0 sectors.
FatTestVolume::FatTestVolume(const QString& image)
    : path(image), sectors(quint64(QFileInfo(image).size()) / 512), drive(new Drive())
{
    drive->llStartSector = 0;
    drive->llSectorCount = sectors;
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->bFileSystem = 2;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
    drive->dwNameBytes = SetUtf16Field(drive->DisplayName, sizeof drive->DisplayName, QStringLiteral("FATVOL"));
    // App() gets a bare pointer while this object keeps ownership, so the volume has to outlive
    // the scan that uses it.
    App().m_pCurrentDrive = drive.get();
    App().bImageSource = 0;
}

FatTestVolume::~FatTestVolume()
{
    // A volume made later may have put its own drive here; that one must stay.
    if (App().m_pCurrentDrive == drive.get())
        App().m_pCurrentDrive = nullptr;
}

void FatTestVolume::Initialize(CDosPartition* fs) const
{
    fs->Initialize(App().ScanRequestFor(0, sectors, path, false));
}

QMap<QString, FatListed> FatResultListing()
{
    QMap<QString, FatListed> listing;
    const tagNTDIR* root = App().m_pEntryList;
    // Starts after the root, which has no counterpart in the fls output. An empty list gives an
    // empty map.
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        const bool deleted = e->bFlags & 0x01;
        // The flag alone does not decide: a folder, or an entry with a nonzero llOrigin, keeps its
        // location as a cluster number.
        const bool carved = (e->bFlags & 0x04) && !IsFolder(*e) && e->llOrigin == 0;
        listing.insert(ResultPath(e).toLower(), {KindText(IsFolder(*e), e->llSize, deleted), 0, e->llLocation,
                                                 quint64(e->llSize), deleted, carved});
    }
    return listing;
}

QMap<QString, QByteArray> LiveFilesByIcat(const QString& image)
{
    QMap<QString, QByteArray> files;
    const auto listing = FatFlsListing(image);
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (!it->deleted && it->kind.startsWith(QLatin1Char('r')) && it->size > 0)
            files.insert(it.key(), HostToolBytes(QStringLiteral("icat"), {image, QString::number(it->inode)}));
    return files;
}

QMap<QString, FatListed> FatFlsListing(const QString& image)
{
    QMap<QString, FatListed> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                               QStringLiteral("-l"), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // The label entry is the volume's name, not a file.
        if (f.size() < 7 || f[1].startsWith(QLatin1Char('$')) || f[1].endsWith(QLatin1String("(Volume Label Entry)")))
            continue;
        const QStringList head = f[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool deleted = head.contains(QStringLiteral("*"));
        const bool folder = head[0].startsWith(QLatin1Char('d'));
        // "r/r * 5:" splits into "r/r", "*" and "5:", and the part before the colon gives 5.
        const quint32 inode = head.last().section(QLatin1Char(':'), 0, 0).toUInt();
        QString path = f[1].toLower();
        // Without a slash lastIndexOf gives -1, so the name starts at 0. A deleted "dir/_ile.txt"
        // becomes "dir/xile.txt".
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/')) + 1;
        if (deleted && path.mid(slash, 1) == QStringLiteral("_"))
            path[slash] = QLatin1Char('x');
        const quint64 size = folder ? 0 : f[6].toULongLong();
        listing.insert(path, {KindText(folder, size, deleted), inode, 0, size, deleted});
    }
    return listing;
}

QMap<QString, QString> Kinds(const QMap<QString, FatListed>& listing)
{
    QMap<QString, QString> kinds;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        kinds.insert(it.key(), it->kind);
    return kinds;
}

QByteArray ReadEntryBytes(CDosPartition& fs, const FatListed& entry)
{
    quint32 bytes = 0;
    quint64 first = quint64(entry.location);
    if (entry.carved)
        fs.CarvedFileLocation().Unit(entry.location, &first);
    // The list comes back with its length in bytes, 4 per cluster number, and is released with
    // free() below.
    quint32* list = fs.GetClusterList(quint32(first), &bytes, entry.size, entry.deleted);
    QByteArray data;
    QByteArray cluster(qsizetype(fs.ClusterBytes()), '\0');
    for (quint32 i = 0; i < bytes / 4 && quint64(data.size()) < entry.size; ++i) {
        if (!fs.ReadCluster(list[i], 0, cluster.data(), fs.m_nSectorsPerCluster, 0))
            break;
        // The last cluster is cut to the file size: 5,000 bytes in 4,096-byte clusters take 4,096
        // and then 904.
        data += cluster.left(qsizetype(qMin<quint64>(quint64(cluster.size()), entry.size - quint64(data.size()))));
    }
    std::free(list);
    return data;
}
