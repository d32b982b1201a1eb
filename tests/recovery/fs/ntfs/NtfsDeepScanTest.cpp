#include "NtfsScanListing.h"
#include "NtfsTestRecord.h"
#include "../AppFlags.h"
#include "../carving/CarvingPass.h"
#include "../hfs/HfsRemnant.h"
#include "../hfs/HfsTestNodes.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/QNTFSThread.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <utility>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

// Deep scans of ntfs-deep.img (files and a folder removed, a JPEG and a PNG
// removed with their clusters intact) and of its copy without boot sectors
// and system records. fls and istat of the intact volume say what is there.
class NtfsDeepScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(false, false);
        store.ResetScanState();
        fs.SetResultStore(&store);
    }
    void TearDown() override
    {
        store.ClearResultLists();
        ClearScanFlags();
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    ShippedTypesSelection shipped;

    void DeepScanOf(const QString& image)
    {
        drive = NtfsImageDrive(image);
        App().m_pCurrentDrive = &drive;
        QObject::connect(&fs, &ScannerSignals::ResetProgress, [this] { phases << App().strPhaseText; });
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(true));
        ASSERT_TRUE(thread.wait(300000));
    }

    // fls's listing of the intact volume: every entry must be in ours.
    void ExpectFlsListingIn(const QMap<QString, QString>& ours)
    {
        const QMap<QString, QString> fls = FlsTree(FixturePath(QStringLiteral("ntfs-deep.img")));
        ASSERT_GT(fls.size(), 10);
        for (auto it = fls.cbegin(); it != fls.cend(); ++it)
            EXPECT_EQ(ours.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
    }

    // Carved entries (NTFS ones: FAT entries found on the way carry the same mark) by their first cluster.
    static QMap<quint64, quint64> Carved()
    {
        QMap<quint64, quint64> carved;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && (e->bFlags & 0x04) && e->bFileSystemCode == 2)
                carved.insert(quint64(e->llLocation), e->llSize);
        return carved;
    }

    SavedAppState saved;
    NTFileSys fs;
    ResultStore store;
    Drive drive{};
    QStringList phases;
};

TEST_F(NtfsDeepScan, ListsEveryRecordInItsTreeAndCarvesTheRemovedPictures)
{
    const QString image = FixturePath(QStringLiteral("ntfs-deep.img"));
    DeepScanOf(image);
    EXPECT_EQ(phases, QStringList({QStringLiteral("Phase 2 of 4"), QStringLiteral("Phase 3 of 4"),
                                   QStringLiteral("Phase 4 of 4")}));
    const QMap<QString, QString> ours = ScanListing();
    ExpectFlsListingIn(ours);
    EXPECT_EQ(ours.value(QStringLiteral("Raw Data")), QStringLiteral("d"));
    // One result root: every other entry hangs below it.
    int roots = 0;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        roots += e->dwParentId == 0 ? 1 : 0;
    EXPECT_EQ(roots, 1);

    // The pictures' bytes lie in free clusters from the first cluster istat gives.
    const QMap<quint64, quint64> carved = Carved();
    for (const auto& [inode, sample] : {std::pair{QStringLiteral("77"), QStringLiteral("ntfs-deep-sample.jpg")},
                                        std::pair{QStringLiteral("78"), QStringLiteral("ntfs-deep-sample.png")}}) {
        const std::vector<quint64> clusters = IstatClusters(HostToolOutput(QStringLiteral("istat"), {image, inode}));
        ASSERT_FALSE(clusters.empty()) << inode.toStdString();
        EXPECT_EQ(carved.value(clusters.front()), quint64(QFileInfo(FixturePath(sample)).size())) << sample.toStdString();
    }
    // Only free clusters are carved: the kept files' clusters give nothing.
    const std::vector<quint64> kept = IstatClusters(HostToolOutput(QStringLiteral("istat"), {image, QStringLiteral("70")}));
    ASSERT_FALSE(kept.empty());
    EXPECT_FALSE(carved.contains(kept.front()));
}

TEST_F(NtfsDeepScan, WithoutBootSectorsAndSystemRecordsTheClusterSizeIsVotedAndTheFilesStillListed)
{
    DeepScanOf(FixturePath(QStringLiteral("ntfs-deep-damaged.img")));
    EXPECT_EQ(phases.value(0), QStringLiteral("Phase 1 of 4"));
    EXPECT_EQ(fs.m_wSectorsPerCluster, 8) << "the volume has 4,096-byte clusters";
    ExpectFlsListingIn(ScanListing());
    EXPECT_TRUE(Carved().isEmpty()) << "without the $Bitmap no cluster is known to be free";
}

// The walk reads the volume to its last sector: a picture in free clusters
// 400 KiB before the end is carved.
TEST_F(NtfsDeepScan, FreeClustersAtTheVolumeEndAreCarvedToo)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("end.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image));
    const quint64 clusters = quint64(QFileInfo(image).size()) / 4096;
    const quint64 cluster = clusters - 100;
    ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {image, QString::number(cluster)})
                    .contains(QLatin1String("Not Allocated")));
    QFile png(FixturePath(QStringLiteral("ntfs-deep-sample.png")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    ASSERT_LT(quint64(bytes.size()), 90 * 4096u);
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(qint64(cluster * 4096));
    f.write(bytes);
    f.close();

    DeepScanOf(image);
    EXPECT_EQ(Carved().value(cluster), quint64(bytes.size()));
}

// The data area of a FAT volume pasted into free clusters: its folders are
// placed under "FATFolder(s)", in a folder for their missing parent (the FAT
// root, cluster 0), with the entries mdir lists and the sizes mcopy wrote.
TEST_F(NtfsDeepScan, FatFoldersLeftOnTheVolumeAreListedWithTheirFiles)
{
    DeepScanOf(FixturePath(QStringLiteral("ntfs-deep.img")));
    const QMap<QString, QString> ours = ScanListing();
    QString photos;
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        if (it.key().startsWith(QLatin1String("FATFolder(s)/Folder 0/Folder ")) && it.key().endsWith(QLatin1String("/OLD")))
            photos = it.key().chopped(4);
    ASSERT_FALSE(photos.isEmpty()) << "no FAT folder with OLD in it";
    const QString mdir = HostToolOutput(QStringLiteral("mdir"), {QStringLiteral("-i"), FixturePath(QStringLiteral("ntfs-deep-fat.img")),
                                                                 QStringLiteral("-/"), QStringLiteral("-b"), QStringLiteral("::/PHOTOS")});
    const QMap<QString, quint64> sizes{{QStringLiteral("B.DAT"), 5000},
                                       {QStringLiteral("Long File Name.txt"), 300},
                                       {QStringLiteral("OLD/C.DAT"), 7000}};
    int seen = 0;
    for (QString line : mdir.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed().mid(QStringLiteral("::/PHOTOS/").size());
        const bool folder = line.endsWith(QLatin1Char('/'));
        if (folder)
            line.chop(1);
        const QString expected = folder ? QStringLiteral("d *") : QStringLiteral("r %1 *").arg(sizes.value(line));
        EXPECT_EQ(ours.value(photos + QLatin1Char('/') + line, QStringLiteral("missing")), expected) << line.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, 4);
}

// The catalog of an HFS Plus volume (its header node and its leaf) pasted into
// free clusters: the leaf is found and the HFS scanner rebuilds the folders
// and files that fls lists on the source, under "HFSFolder(s)".
TEST_F(NtfsDeepScan, HfsCatalogLeftOnTheVolumeIsRebuilt)
{
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    TempDir dir;
    const QString image = dir.file(QStringLiteral("hfs.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image));
    const quint64 cluster = quint64(QFileInfo(image).size()) / 4096 - 300;
    // After the catalog, an extents tree of one-cluster nodes: the header at
    // cluster e, leaves chained node 3 -> 1 -> 2, then an HFS Plus journal
    // (header sector and 56 sectors) holding an old copy of the first leaf.
    const quint64 e = cluster + quint64(remnant.catalog.size()) / 4096 + 8;
    const quint64 journal = e + 10;
    for (quint64 c = cluster; c <= journal + 7; ++c)
        ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {image, QString::number(c)})
                        .contains(QLatin1String("Not Allocated")));
    ASSERT_TRUE(PasteInto(image, cluster * 4096, remnant.catalog));
    const std::pair<quint64, QByteArray> extents[] = {
        {e * 4096, TreeHeaderNode(10)},          {(e + 1) * 4096, ExtentsLeaf(2, 3, 1)},
        {(e + 2) * 4096, ExtentsLeaf(0, 1, 1)},  {(e + 3) * 4096, ExtentsLeaf(1, 0, 1)},
        {journal * 4096, JournalHeader(64 * 512)}, {(journal + 2) * 4096, ExtentsLeaf(1, 0, 1)},
    };
    for (const auto& [at, bytes] : extents)
        ASSERT_TRUE(PasteInto(image, at, bytes));

    MacFileSys mac;
    const GlobalHfsScanner global(&mac);
    DeepScanOf(image);
    const QMap<QString, QString> ours = HfsResultListing();
    for (auto it = remnant.listing.cbegin(); it != remnant.listing.cend(); ++it)
        EXPECT_EQ(ours.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
    EXPECT_EQ(fs.m_HfsNodes.CatalogRuns(), nullptr) << "the HFS scanner owns the nodes now";
    EXPECT_NE(mac.m_pFoundRunHead, nullptr);
    // The live leaves along their links, then the journal's copy.
    QList<std::pair<quint64, quint32>> order;
    for (const ExtentsNodeInfo* n = mac.m_pExtentsNodeHead; n; n = n->pNext)
        order << std::make_pair(n->llFirstSector, n->dwOrder);
    const QList<std::pair<quint64, quint32>> expected = {
        {(e + 3) * 8, 1}, {(e + 1) * 8, 2}, {(e + 2) * 8, 3}, {(journal + 2) * 8, MacFileSys::kUnorderedExtentsNode}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mac.m_llExtentsHeaderSector, e * 8);
    EXPECT_TRUE(ScanListing().contains(QStringLiteral("Raw Data"))) << "the steps after the HFS trees still ran";
}

} // namespace

// A find of a user-defined type runs over the free clusters after it until
// one starts with a selected signature, or until it reaches its average size.
TEST_F(NtfsDeepScan, UserDefinedTypeRunsToTheNextSignatureOrItsAverageSize)
{
    SelectWithUserDefinedType(*FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)), "Mine", "MYFT", 16);
    QFile sample(FixturePath(QStringLiteral("ntfs-deep-sample.png")));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray png = sample.readAll();
    const quint64 cluster = quint64(QFileInfo(FixturePath(QStringLiteral("ntfs-deep.img"))).size()) / 4096 - 100;
    const struct {
        const char* name;
        quint64 next;       // clusters from the find to a PNG, or 0
        quint64 clusters;   // the find's length
    } cases[] = {{"signature 2 clusters on", 2, 2}, {"average size", 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString image = dir.file(QStringLiteral("user.img"));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image));
        for (quint64 k = 0; k < 6; ++k)
            ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {image, QString::number(cluster + k)})
                            .contains(QLatin1String("Not Allocated")));
        ASSERT_TRUE(PasteInto(image, cluster * 4096, QByteArray("MYFT") + QByteArray(2000, 'm')));
        if (c.next) {
            ASSERT_TRUE(PasteInto(image, (cluster + c.next) * 4096, png));
        }
        store.ClearResultLists();
        store.ResetScanState();
        DeepScanOf(image);
        EXPECT_EQ(Carved().value(cluster), c.clusters * 4096);
    }
}
