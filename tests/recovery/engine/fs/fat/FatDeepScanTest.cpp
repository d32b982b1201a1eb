#include "FatTestVolume.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../AppFlags.h"
#include "../ResultListing.h"
#include "../carving/CarvingPass.h"
#include "../hfs/HfsRemnant.h"
#include "../../lostvolume/LostVolumeTestSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>

#include <gtest/gtest.h>


namespace {

constexpr qint64 kSector = 512;

// What The Sleuth Kit says of the intact image: where the cluster area starts,
// the cluster size, and the first cluster of each path.
struct TskLayout {
    explicit TskLayout(const QString& image)
    {
        const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {image});
        const auto area = QRegularExpression(QStringLiteral("Cluster Area: (\\d+)")).match(fsstat);
        const auto size = QRegularExpression(QStringLiteral("Cluster Size: (\\d+)")).match(fsstat);
        EXPECT_TRUE(area.hasMatch() && size.hasMatch()) << qPrintable(fsstat);
        clusterArea = area.captured(1).toLongLong();
        clusterSectors = size.captured(1).toLongLong() / kSector;
        listing = FatFlsListing(image);
        this->image = image;
    }
    // First cluster of a path, from the first sector istat gives for it.
    qint64 Cluster(const QString& path) const
    {
        EXPECT_TRUE(listing.contains(path)) << qPrintable(path);
        const QString istat = HostToolOutput(QStringLiteral("istat"), {image, QString::number(listing[path].inode)});
        const qint64 sector = istat.section(QStringLiteral("Sectors:\n"), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
        if (clusterSectors <= 0)
            return 0;   // fsstat failed, which has failed the test
        return (sector - clusterArea) / clusterSectors + 2;
    }
    qint64 SectorOf(qint64 cluster) const { return clusterArea + (cluster - 2) * clusterSectors; }

    QString image;
    qint64 clusterArea = 0;
    qint64 clusterSectors = 0;
    QMap<QString, FatListed> listing;
};

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The root slot of a short name, made a deleted long-name slot: the walk
// passes over it, and nothing links to the folder any more.
void UnlinkRootEntry(QByteArray& bytes, qint64 rootSector, const char* shortName)
{
    const QByteArray name(shortName, 11);
    for (qint64 at = rootSector * kSector; at < bytes.size(); at += 32) {
        if (bytes.mid(at, 11) == name) {
            bytes[at] = char(0xE5);
            bytes[at + 11] = char(0x0F);
            return;
        }
    }
    ADD_FAILURE() << "no root entry " << shortName;
}

class FatDeepScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(false, true);
        store.ResetScanState();
        fs.SetResultStore(&store);
    }
    void TearDown() override
    {
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
    }

    ShippedTypesSelection shipped;

    void DeepScan(const QString& image)
    {
        store.ResetScanState();
        FatTestVolume volume(image);
        fs.Cleanup();
        fs.Reset();
        volume.Initialize(&fs);
        fs.DeepScan();
    }

    TempDir dir;
    ResultStore store;
    CDosPartition fs;
};

// /Parent loses its root entry and its first cluster: its sub-folders are
// found by their "." entries and hang under a stand-in for the parent cluster.
// The deleted JPEG and PNG are carved from their free clusters whole.
TEST_F(FatDeepScan, LostFoldersDeletedFoldersAndCarvedFiles)
{
    const TskLayout tsk(FixturePath(QStringLiteral("fat-lost16-intact.img")));
    const qint64 parent = tsk.Cluster(QStringLiteral("parent"));
    const qint64 child = tsk.Cluster(QStringLiteral("parent/child"));
    const qint64 child2 = tsk.Cluster(QStringLiteral("parent/child2"));
    const qint64 jpeg = tsk.Cluster(QStringLiteral("sample.jpg"));
    const qint64 png = tsk.Cluster(QStringLiteral("sample.png"));
    const QString image = PatchedFixture(dir, QStringLiteral("fat-lost16.img"), [&](QByteArray& bytes) {
        UnlinkRootEntry(bytes, 132, "PARENT     ");
        bytes.replace(tsk.SectorOf(parent) * kSector, tsk.clusterSectors * kSector,
                      QByteArray(int(tsk.clusterSectors * kSector), '\0'));
    });
    DeepScan(image);
    const auto ours = FatResultListing();

    const QString lost = QStringLiteral("lost folder(s)/folder%1/").arg(parent);
    const struct {
        QString path;
        QString kind;
    } expected[] = {
        {QStringLiteral("keep/a.txt"), QStringLiteral("r 10")},
        {lost + QStringLiteral("folder%1/c.txt").arg(child), QStringLiteral("r 44")},
        {lost + QStringLiteral("folder%1/d.txt").arg(child2), QStringLiteral("r 13")},
        {QStringLiteral("gone"), QStringLiteral("d *")},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(qPrintable(e.path));
        ASSERT_TRUE(ours.contains(e.path));
        EXPECT_EQ(ours[e.path].kind, e.kind);
    }
    EXPECT_FALSE(ours.contains(QStringLiteral("parent"))) << "nothing names the unlinked folder";

    // Each deleted sample is carved once from its first cluster (located at
    // that cluster's byte), with its length, and its bytes read as a run from
    // there equal the sample.
    const struct {
        QString folder;
        qint64 cluster;
        QString sample;
    } carved[] = {{QStringLiteral("raw data/jpeg/"), jpeg, QStringLiteral("fat-lost-sample.jpg")},
                  {QStringLiteral("raw data/png/"), png, QStringLiteral("fat-lost-sample.png")}};
    for (const auto& c : carved) {
        SCOPED_TRACE(qPrintable(c.sample));
        const QByteArray sample = ExistingFileContents(FixturePath(c.sample));
        QList<FatListed> finds;
        for (auto it = ours.cbegin(); it != ours.cend(); ++it)
            if (it.key().startsWith(c.folder))
                finds << *it;
        ASSERT_EQ(finds.size(), 1);
        EXPECT_EQ(finds[0].location, tsk.SectorOf(c.cluster) * kSector);
        EXPECT_EQ(finds[0].size, quint64(sample.size()));
        FatListed run = finds[0];
        run.deleted = true;
        EXPECT_EQ(Md5(ReadEntryBytes(fs, run)), Md5(sample));
    }
}


// Deleted text files that begin "%!Po", each followed on the volume (mkfs.fat,
// 2 KiB clusters) by a plain text file holding "Pages: 1": the one without a
// page count of its own is not carved with the text after it, the one that
// ends with its page count is carved whole.
TEST_F(FatDeepScan, PostScriptTextEndsBeforeTheFileAfterIt)
{
    const QString image = dir.file(QStringLiteral("ps-text.img"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
    }
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                         QStringLiteral("4"), image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    QByteArray report = "Printing report\r\n";
    for (int i = 0; i < 40; ++i)
        report += "a line of plain text that the report holds\r\n";
    report += "Total Pages: 1\r\nend of the report\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"uncount.ps", "%!PostScript without a page count\r\n72 720 moveto (Hello) show\r\nshowpage\r\n"},
        {"report1.txt", report},
        {"counted.ps", "%!PostScript with a page count\r\n72 720 moveto (Hi) show\r\nshowpage\r\n%%Pages: 1\r\n"},
        {"report2.txt", report},
    };
    for (const auto& file : files) {
        const QString path = dir.file(QString::fromLatin1(file.name));
        WriteBytes(path, file.bytes);
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, path, QStringLiteral("::/")}, &ok);
        ASSERT_TRUE(ok) << "mcopy (mtools) is needed";
    }
    const TskLayout tsk(image);
    const qint64 counted = tsk.SectorOf(tsk.Cluster(QStringLiteral("counted.ps"))) * kSector;
    for (const auto& file : files) {
        RunHost(QStringLiteral("mdel"), {QStringLiteral("-i"), image, QStringLiteral("::/") + QLatin1String(file.name)}, &ok);
        ASSERT_TRUE(ok);
    }

    DeepScan(image);
    QList<FatListed> finds;
    for (const FatListed& e : FatResultListing())
        if (e.carved)
            finds << e;
    ASSERT_EQ(finds.size(), 1);
    EXPECT_EQ(finds[0].location, counted);
    EXPECT_EQ(finds[0].size, quint64(files[2].bytes.size()));
    FatListed run = finds[0];
    run.deleted = true;
    EXPECT_EQ(ReadEntryBytes(fs, run), files[2].bytes);
}

// Boot sector and both FATs wiped: the geometry comes from the folders found,
// every cluster counts as free, the root's folders are found by their "."
// entries and then take their names from the fixed root directory.
TEST_F(FatDeepScan, WithoutBootSectorAndFats)
{
    const TskLayout tsk(FixturePath(QStringLiteral("fat-lost16-intact.img")));
    const QString fsck = HostToolOutput(QStringLiteral("fsck.fat"), {QStringLiteral("-v"), QStringLiteral("-n"),
                                                                     FixturePath(QStringLiteral("fat-lost16.img"))});
    const auto reserved = QRegularExpression(QStringLiteral("(\\d+) reserved sector")).match(fsck);
    const auto perFat = QRegularExpression(QStringLiteral("= (\\d+) sectors\\)")).match(fsck);
    ASSERT_TRUE(reserved.hasMatch() && perFat.hasMatch()) << qPrintable(fsck);
    const qint64 fatStart = reserved.captured(1).toLongLong() * kSector;
    const qint64 fatBytes = 2 * perFat.captured(1).toLongLong() * kSector;
    const QString image = PatchedFixture(dir, QStringLiteral("fat-lost16.img"), [&](QByteArray& bytes) {
        bytes.replace(0, int(kSector), QByteArray(int(kSector), '\0'));
        bytes.replace(fatStart, fatBytes, QByteArray(int(fatBytes), '\0'));
    });
    DeepScan(image);
    EXPECT_EQ(fs.m_nFatSource, 2);
    EXPECT_EQ(fs.m_nSectorsPerCluster, tsk.clusterSectors);
    const auto ours = FatResultListing();
    for (const char* path : {"keep/a.txt", "parent/child/c.txt", "parent/child2/d.txt"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(ours.contains(QLatin1String(path)));
        EXPECT_TRUE(ours[QLatin1String(path)].deleted) << "without a FAT nothing is known to be in use";
    }
    EXPECT_FALSE(ours.contains(QStringLiteral("00000%1").arg(tsk.Cluster(QStringLiteral("keep")))))
        << "the root entry renamed the folder found by its cluster";
}

// Two found folders that name each other as parent get no entry, and the
// scan still ends.
TEST_F(FatDeepScan, FoundFoldersInALoopAreLeftOut)
{
    const TskLayout tsk(FixturePath(QStringLiteral("fat-lost16-intact.img")));
    const qint64 parent = tsk.Cluster(QStringLiteral("parent"));
    const qint64 child = tsk.Cluster(QStringLiteral("parent/child"));
    const qint64 child2 = tsk.Cluster(QStringLiteral("parent/child2"));
    const QString image = PatchedFixture(dir, QStringLiteral("fat-lost16.img"), [&](QByteArray& bytes) {
        UnlinkRootEntry(bytes, 132, "PARENT     ");
        bytes.replace(tsk.SectorOf(parent) * kSector, tsk.clusterSectors * kSector,
                      QByteArray(int(tsk.clusterSectors * kSector), '\0'));
        // ".." of each child names the other one.
        for (const auto& [self, other] : {std::pair{child, child2}, std::pair{child2, child}}) {
            const qint64 dotdot = tsk.SectorOf(self) * kSector + 32;
            bytes[dotdot + 26] = char(other & 0xFF);
            bytes[dotdot + 27] = char((other >> 8) & 0xFF);
        }
    });
    DeepScan(image);
    const auto ours = FatResultListing();
    EXPECT_TRUE(ours.contains(QStringLiteral("keep/a.txt")));
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        EXPECT_FALSE(it.key().contains(QStringLiteral("folder%1").arg(child))) << qPrintable(it.key());
        EXPECT_FALSE(it.key().contains(QStringLiteral("folder%1").arg(child2))) << qPrintable(it.key());
    }
}


// A FAT volume made over an NTFS one: the FILE records of the NTFS files lie
// in free clusters and are listed under "NTFS Folder(s)" with the names and
// sizes fls gives for the NTFS volume as it was.
TEST_F(FatDeepScan, NtfsRecordsLeftOnTheVolume)
{
    const QString before = FixturePath(QStringLiteral("fat-over-ntfs-before.img"));
    QMap<QString, QString> expected;
    const QString fls = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-l"), before});
    for (const QString& line : fls.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() >= 7 && line.startsWith(QStringLiteral("r/r")) && !f[1].startsWith(QLatin1Char('$')))
            expected.insert(QStringLiteral("ntfs folder(s)/") + f[1].toLower(), QStringLiteral("r ") + f[6]);
    }
    ASSERT_EQ(expected.size(), 4) << qPrintable(fls);

    DeepScan(FixturePath(QStringLiteral("fat-over-ntfs.img")));
    QMap<QString, QString> ntfs;
    const auto ours = FatResultListing();
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("ntfs folder(s)/")))
            ntfs.insert(it.key(), it->kind);
    // The system files are compared apart: the FAT overwrote $MFT's first
    // records, only the copies in $MFTMirr are left.
    QStringList system;
    for (auto it = ntfs.begin(); it != ntfs.end();) {
        if (it.key().startsWith(QStringLiteral("ntfs folder(s)/$"))) {
            system << it.key().section(QLatin1Char('/'), 1);
            it = ntfs.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(system, QStringList({QStringLiteral("$logfile"), QStringLiteral("$mft"), QStringLiteral("$mftmirr"),
                                   QStringLiteral("$volume")}));
    EXPECT_EQ(ntfs, expected);

    // The old volume's cluster size, voted from its file records, as fsstat gives it.
    quint32 clusterBytes = 0;
    for (const QString& line : HostToolOutput(QStringLiteral("fsstat"), {before}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Cluster Size:")))
            clusterBytes = line.section(QLatin1Char(':'), 1).trimmed().toUInt();
    EXPECT_EQ(fs.m_wNtfsSectorsPerCluster, clusterBytes / 512);
}


// A free cluster that holds plausible short entries but no "." entry is
// listed as "Broken<cluster>" with its files; one that holds a single entry
// followed by a slot that is not blank is left alone.
TEST_F(FatDeepScan, BrokenEntriesInFreeClusters)
{
    const TskLayout tsk(FixturePath(QStringLiteral("fat-lost16-intact.img")));
    const qint64 target = tsk.Cluster(QStringLiteral("keep/a.txt"));
    auto slot = [&](const char* name, quint32 size) {
        QByteArray e(32, '\0');
        e.replace(0, 11, QByteArray(name, 11));
        e[11] = 0x20;
        e[24] = char(0x21);   // 1980-01-01
        e[25] = char(0x00);
        e[26] = char(target & 0xFF);
        e[27] = char((target >> 8) & 0xFF);
        for (int k = 0; k < 4; ++k)
            e[28 + k] = char((size >> (8 * k)) & 0xFF);
        return e;
    };
    const qint64 three = 400;
    const qint64 lone = 420;
    const QString image = PatchedFixture(dir, QStringLiteral("fat-lost16.img"), [&](QByteArray& bytes) {
        const QByteArray entries = slot("FIRST   TXT", 10) + slot("SECOND  TXT", 20) + slot("THIRD   TXT", 30);
        bytes.replace(tsk.SectorOf(three) * kSector, entries.size(), entries);
        const QByteArray single = slot("ALONE   TXT", 10) + QByteArray(1, 'x');
        bytes.replace(tsk.SectorOf(lone) * kSector, single.size(), single);
    });
    DeepScan(image);
    const auto ours = FatResultListing();
    for (const char* name : {"first.txt", "second.txt", "third.txt"}) {
        const QString path = QStringLiteral("broken%1/").arg(three) + QLatin1String(name);
        EXPECT_TRUE(ours.contains(path)) << qPrintable(path);
    }
    EXPECT_FALSE(ours.contains(QStringLiteral("broken%1").arg(lone)));
}

} // namespace

namespace {

// The catalog of an HFS Plus volume pasted into the free data area of a new
// FAT16 volume: the HFS scanner rebuilds what fls lists on the source.
TEST_F(FatDeepScan, HfsCatalogLeftOnTheVolumeIsRebuilt)
{
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    const QString image = dir.file(QStringLiteral("hfs-under-fat.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 16, QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"),
                                                                       QStringLiteral("-s"), QStringLiteral("4")}))
        << "mkfs.fat (dosfstools) is needed";
    // Not a cluster boundary: nodes are found by their sectors.
    ASSERT_TRUE(PasteInto(image, (8 << 20) + 3 * 512, remnant.catalog));

    MacFileSys mac;
    const GlobalHfsScanner global(&mac);
    DeepScan(image);
    const QMap<QString, QString> ours = HfsResultListing();
    for (auto it = remnant.listing.cbegin(); it != remnant.listing.cend(); ++it)
        EXPECT_EQ(ours.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
    EXPECT_FALSE(fs.m_HfsNodes.HasCatalogNodes()) << "the HFS scanner owns the nodes now";
    EXPECT_NE(mac.m_pFoundRunHead, nullptr);
}

} // namespace

namespace {

// minfo's value after "<key>: ".
quint32 MinfoValue(const QString& minfo, const QString& key)
{
    for (const QString& line : minfo.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toUInt();
    return 0;
}

// A volume handed over by the lost-volume search with its boot data and its
// directory clusters: the root directory is gone, the folder at a listed
// cluster is named by that cluster and walked, and what lies below it is
// listed as mdir names it.
TEST_F(FatDeepScan, KnownFolderClustersOfAFoundVolume)
{
    const QString image = dir.file(QStringLiteral("found.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 16, QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"),
                                                                       QStringLiteral("-s"), QStringLiteral("4")}))
        << "mkfs.fat (dosfstools) is needed";
    qputenv("MTOOLS_SKIP_CHECK", "1");
    const QString note = dir.file(QStringLiteral("note.txt"));
    {
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a note\n");
    }
    HostToolOutput(QStringLiteral("mmd"), {QStringLiteral("-i"), image, QStringLiteral("::/ALPHA"), QStringLiteral("::/ALPHA/BETA")});
    HostToolOutput(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, note, QStringLiteral("::/ALPHA/BETA/")});
    const QString minfo = HostToolOutput(QStringLiteral("minfo"), {QStringLiteral("-i"), image});
    const quint32 spc = MinfoValue(minfo, QStringLiteral("cluster size"));
    const quint32 reserved = MinfoValue(minfo, QStringLiteral("reserved (boot) sectors"));
    const quint32 perFat = MinfoValue(minfo, QStringLiteral("sectors per fat"));
    const quint32 rootSectors = MinfoValue(minfo, QStringLiteral("max available root directory slots")) * 32 / 512;
    ASSERT_TRUE(spc && reserved && perFat && rootSectors) << qPrintable(minfo);
    const QString fat = HostToolOutput(QStringLiteral("mshowfat"), {QStringLiteral("-i"), image, QStringLiteral("::/ALPHA")});
    const quint32 alpha = fat.section(QLatin1Char('<'), 1).section(QLatin1Char('>'), 0, 0).toUInt();
    ASSERT_GE(alpha, 2u) << qPrintable(fat);
    // The root directory and the boot sector are gone.
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(512, '\0'));
        ASSERT_TRUE(f.seek(qint64(reserved + 2 * perFat) * 512));
        f.write(QByteArray(int(rootSectors * 512), '\0'));
    }

    store.ResetScanState();
    FatTestVolume volume(image);
    volume.drive->bRebuiltBootData = 1;
    volume.drive->fatGeometry.bSectorsPerCluster = quint8(spc);
    volume.drive->fatGeometry.dwSectorsPerFat = perFat;
    volume.drive->fatGeometry.dwReservedSectors = reserved;
    volume.drive->fatGeometry.wRootDirSectors = quint16(rootSectors);
    // The search recorded the folder's cluster twice.
    quint32 found[] = {alpha, alpha};
    volume.drive->pLostData = found;
    volume.drive->dwLostDataCount = 2;
    volume.drive->llLostDataBytes = sizeof found;
    fs.Cleanup();
    fs.Reset();
    volume.Initialize(&fs);
    fs.DeepScan();
    volume.drive->pLostData = nullptr;

    const auto ours = FatResultListing();
    const QString top = QString::number(alpha);
    EXPECT_EQ(ours.value(top).kind.section(QLatin1Char(' '), 0, 0), QStringLiteral("d")) << qPrintable(QStringList(ours.keys()).join(QLatin1Char('\n')));
    EXPECT_EQ(ours.value(top + QStringLiteral("/beta")).kind.section(QLatin1Char(' '), 0, 0), QStringLiteral("d"));
    EXPECT_EQ(ours.value(top + QStringLiteral("/beta/note.txt")).kind.section(QLatin1Char(' '), 0, 1),
              QStringLiteral("r 7"));
    int listed = 0;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        listed += EntryName(e) == top ? 1 : 0;
    EXPECT_EQ(listed, 1) << "a cluster listed twice is one folder";
}

// The smallest FAT32 volume with 4 KiB clusters has FATs of a few hundred
// sectors, a size the folders found give no layout for: the boot sector gives
// the geometry, and the deleted pictures of both folders are carved whole.
TEST_F(FatDeepScan, Fat32WithSmallFatsCarvesDeletedPictures)
{
    const QString image = FixturePath(QStringLiteral("fat32-pictures.img"));
    const TskLayout tsk(image);
    DeepScan(image);
    EXPECT_EQ(fs.m_nFatType, 2);
    EXPECT_EQ(fs.m_nSectorsPerCluster, tsk.clusterSectors);
    EXPECT_EQ(qint64(fs.ClusterToSector(2)), tsk.clusterArea);
    const auto ours = FatResultListing();
    EXPECT_TRUE(ours.contains(QStringLiteral("d1/keep.txt")));
    EXPECT_TRUE(ours.contains(QStringLiteral("d2/keep.txt")));

    QMap<QString, FatListed> carved;
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("raw data/")) && !it->kind.startsWith(QLatin1Char('d')))
            carved.insert(it.key(), *it);
    EXPECT_EQ(carved.size(), 4) << qPrintable(QStringList(carved.keys()).join(QLatin1Char('\n')));
    for (const char* name : {"fat32-picture1.jpg", "fat32-picture1.png", "fat32-picture2.jpg", "fat32-picture2.png"}) {
        SCOPED_TRACE(name);
        const QByteArray sample = ExistingFileContents(FixturePath(QLatin1String(name)));
        int whole = 0;
        for (FatListed find : carved) {
            find.deleted = true;
            whole += find.size == quint64(sample.size()) && Md5(ReadEntryBytes(fs, find)) == Md5(sample) ? 1 : 0;
        }
        EXPECT_EQ(whole, 1);
    }
}

} // namespace

namespace {

constexpr quint64 kFoundVolumeStart = 2048;

void Mtool(const QString& tool, const QStringList& args)
{
    bool ok = false;
    RunHost(tool, args, &ok);
    EXPECT_TRUE(ok) << qPrintable(tool) << " (mtools) is needed";
}

// A volume made by mkfs.fat with the arguments, with five folders (the search
// rebuilds a volume from four or more), files and a deleted picture in its
// root, kept intact as volume.img, and laid at kFoundVolumeStart of disk.img,
// whose map and whose volume's boot sector are then wiped.
void MakeFoundVolumeDisk(const TempDir& dir, const QStringList& mkfs)
{
    const QString volume = dir.file(QStringLiteral("volume.img"));
    ASSERT_TRUE(MakeFormattedImage(volume, 24, QStringLiteral("mkfs.fat"), mkfs)) << "mkfs.fat (dosfstools) is needed";
    qputenv("MTOOLS_SKIP_CHECK", "1");
    const auto copy = [&](const QString& name, const QByteArray& bytes, const QString& to) {
        WriteBytes(dir.file(name), bytes);
        Mtool(QStringLiteral("mcopy"), {QStringLiteral("-i"), volume, dir.file(name), to});
    };
    Mtool(QStringLiteral("mmd"), {QStringLiteral("-i"), volume, QStringLiteral("::/DOCS"), QStringLiteral("::/DOCS/OLD"),
                                  QStringLiteral("::/PICS"), QStringLiteral("::/ARCHIVE"), QStringLiteral("::/ARCHIVE/2019")});
    copy(QStringLiteral("README.TXT"), "read me first\r\n", QStringLiteral("::/"));
    copy(QStringLiteral("NOTES.TXT"), QByteArray("notes of the folder\r\n").repeated(300), QStringLiteral("::/DOCS/"));
    copy(QStringLiteral("LETTER.TXT"), "a letter kept two folders down\r\n", QStringLiteral("::/DOCS/OLD/"));
    copy(QStringLiteral("PHOTO.JPG"), ExistingFileContents(FixturePath(QStringLiteral("ntfs-deep-sample.jpg"))),
         QStringLiteral("::/"));
    Mtool(QStringLiteral("mdel"), {QStringLiteral("-i"), volume, QStringLiteral("::/PHOTO.JPG")});
    const QString disk = dir.file(QStringLiteral("disk.img"));
    const QString made = MakePartitionedImage(disk, 32, "label: dos\nstart=2048, type=6\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    QByteArray bytes = ExistingFileContents(disk);
    const QByteArray fat = ExistingFileContents(volume);
    const qsizetype at = qsizetype(kFoundVolumeStart * kSector);
    bytes.replace(at, fat.size(), fat);
    bytes.replace(0, kSector, QByteArray(kSector, '\0'));
    bytes.replace(at, kSector, QByteArray(kSector, '\0'));
    WriteBytes(disk, bytes);
}

// The search of the whole disk; the volume it rebuilt at kFoundVolumeStart,
// made current (null when there is none).
const Drive* FindRebuiltVolume(const QString& disk)
{
    const Drive* source = AddImageDisk(disk);
    QSearchVolumeThread search;
    search.StartThread(source->llTotalBytes / 512);
    search.wait();
    App().m_pCurrentDrive = nullptr;
    QMutexLocker lock(&DriveListLock());
    for (Drive* r = pDriveListStart; r; r = r->pNext)
        if (r->dwFoundBySearch == 1 && r->bRebuiltBootData == 1 && r->llStartSector == kFoundVolumeStart)
            App().m_pCurrentDrive = r;
    return App().m_pCurrentDrive;
}

std::string Lines(const QMap<QString, QString>& listing)
{
    QStringList lines;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        lines << it.key() + QLatin1Char(' ') + it.value();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// FAT12 and FAT16 volumes without boot sector or partition map, found by the
// lost-volume search from their folders and FATs: their scan lists what fls
// lists of the intact volume (the fixed root's files, the root's folders by
// their names), and carves the deleted picture from its free clusters whole.
TEST_F(FatDeepScan, VolumeFoundByTheSearchIsScannedWhole)
{
    const struct {
        const char* what;
        QStringList mkfs;
    } cases[] = {
        {"FAT16", {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-a"), QStringLiteral("-R"),
                   QStringLiteral("1"), QStringLiteral("-s"), QStringLiteral("4")}},
        {"FAT12", {QStringLiteral("-F"), QStringLiteral("12"), QStringLiteral("-a"), QStringLiteral("-R"),
                   QStringLiteral("1"), QStringLiteral("-s"), QStringLiteral("16")}},
    };
    const SmallDisksShown smallDisks;
    struct DrivesFreed {
        ~DrivesFreed() { FreeDrivesAndLostData(); }
    } freed;
    const QByteArray jpeg = ExistingFileContents(FixturePath(QStringLiteral("ntfs-deep-sample.jpg")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        MakeFoundVolumeDisk(here, c.mkfs);
        const QMap<QString, QString> expected = Kinds(FatFlsListing(here.file(QStringLiteral("volume.img"))));
        ASSERT_TRUE(expected.contains(QStringLiteral("readme.txt"))) << Lines(expected);
        const Drive* found = FindRebuiltVolume(here.file(QStringLiteral("disk.img")));
        ASSERT_NE(found, nullptr) << "the search did not rebuild the volume";
        const quint32 folders = found->dwLostDataCount;
        ASSERT_GE(folders, 4u);

        store.ResetScanState();
        fs.Cleanup();
        fs.Reset();
        fs.Initialize(App().CurrentScanRequest());
        fs.StartScan();

        const QMap<QString, FatListed> ours = FatResultListing();
        QMap<QString, QString> listed;
        QList<FatListed> carved;
        for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
            if (it.key().startsWith(QStringLiteral("raw data")))
                carved << *it;
            else
                listed.insert(it.key(), it->kind);
        }
        EXPECT_EQ(Lines(listed), Lines(expected));
        const auto whole = std::find_if(carved.begin(), carved.end(), [&](const FatListed& e) {
            FatListed run = e;
            run.deleted = true;
            return e.size == quint64(jpeg.size()) && ReadEntryBytes(fs, run) == jpeg;
        });
        EXPECT_NE(whole, carved.end()) << "the deleted picture is carved whole";

        fs.Cleanup();
        store.ClearResultLists();
        App().m_pCurrentDrive = nullptr;
        FreeDrivesAndLostData();
    }
}

} // namespace
