#include "NtfsScanListing.h"
#include "NtfsTestRecord.h"
#include "../AppFlags.h"
#include "../carving/CarvingPass.h"
#include "support/hfs/HfsCatalogImage.h"
#include "../hfs/HfsRemnant.h"
#include "support/hfs/HfsTestNodes.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../../save/SaveTestSupport.h"

#include "common/Drive.h"
#include "common/FileSystemCodes.h"
#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QMap>

#include <optional>
#include <tuple>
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

    // Carved entries (NTFS ones: FAT entries found on the way carry the same mark) by their first cluster:
    // their place in bytes over the fixtures' 4,096-byte clusters (the volume starts the image).
    static QMap<quint64, quint64> Carved()
    {
        QMap<quint64, quint64> carved;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && (e->bFlags & 0x04) && e->bFileSystemCode == 2)
                carved.insert(quint64(e->llLocation) / 4096, e->llSize);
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
    // Each record once: the table's first records met again in the mirror
    // are not listed a second time.
    QMap<QString, int> paths;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        paths[ResultPath(e)] += 1;
    for (const char* system : {"$MFT", "$MFTMirr", "$LogFile", "$Volume"})
        EXPECT_EQ(paths.value(QLatin1String(system)), 1) << system;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();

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

// An HFS Plus volume of 4 KiB blocks (built here, read by fls and icat) whose
// catalog and file blocks lie in free clusters at the same places: the files
// the HFS scanner rebuilds save with the bytes icat reads from that volume.
TEST_F(NtfsDeepScan, HfsFilesLeftOnTheVolumeSaveAsIcatReadsThem)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("hfs-files.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image));
    const quint32 clusters = quint32(QFileInfo(image).size() / 4096);
    const quint32 data = clusters - 400;   // the files' blocks
    const quint32 catalog = clusters - 300;
    for (const auto& [from, to] : {std::pair{data, data + 12}, std::pair{catalog, catalog + 1}})
        for (quint32 c = from; c <= to; ++c)
            ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {image, QString::number(c)})
                            .contains(QLatin1String("Not Allocated")));
    QByteArray report(10000, '\0'), top(5000, '\0');
    for (int i = 0; i < report.size(); ++i)
        report[i] = char(i * 7 + i / 251);
    for (int i = 0; i < top.size(); ++i)
        top[i] = char(i * 13 + 5);
    HfsCatalogImage hfs;
    hfs.Folder(1, 2, QStringLiteral("Vol"));
    hfs.Thread(2, 1, QStringLiteral("Vol"), true);
    hfs.Folder(2, 16, QStringLiteral("Docs"));
    hfs.File(2, 18, QStringLiteral("top.bin"), quint64(top.size()), nullptr, 0, data + 10, 2);
    hfs.Thread(16, 2, QStringLiteral("Docs"), true);
    hfs.File(16, 17, QStringLiteral("report.txt"), quint64(report.size()), nullptr, 0, data, 3);
    hfs.Thread(17, 16, QStringLiteral("report.txt"), false);
    hfs.Thread(18, 2, QStringLiteral("top.bin"), false);
    hfs.Data(data, report);
    hfs.Data(data + 10, top);
    const QString volume = dir.file(QStringLiteral("hfs.img"));
    ASSERT_GT(hfs.WriteVolume(volume), 0u);
    const QMap<QString, QString> inodes = {{QStringLiteral("HFSFolder(s)/Docs/report.txt"), QStringLiteral("17")},
                                           {QStringLiteral("HFSFolder(s)/top.bin"), QStringLiteral("18")}};
    QMap<QString, QByteArray> expected;
    for (auto it = inodes.cbegin(); it != inodes.cend(); ++it)
        expected.insert(it.key(), HostToolBytes(QStringLiteral("icat"), {volume, it.value()}));
    ASSERT_EQ(expected.first().size(), report.size()) << "icat reads the built volume";
    // The catalog's header and leaf node (blocks 2 and 3), then the data where the volume has it.
    const QByteArray built = FileContents(volume);
    ASSERT_TRUE(PasteInto(image, quint64(catalog) * 4096, built.mid(2 * 4096, 2 * 4096)));
    for (const quint32 block : {data, data + 10})
        ASSERT_TRUE(PasteInto(image, quint64(block) * 4096, built.mid(int(block) * 4096, 3 * 4096)));

    MacFileSys mac;
    const GlobalHfsScanner global(&mac);
    DeepScanOf(image);
    SetSaveFlags();
    NTFileSys* savedNtfs = App().m_pNTFileSys;
    App().m_pNTFileSys = &fs;
    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), MarkAll());
    App().m_pNTFileSys = savedNtfs;
    ClearSaveFlags();
    const QMap<QString, QByteArray> saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    const auto md5 = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex(); };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key());
        EXPECT_EQ(md5(saved[it.key()]), md5(it.value())) << qPrintable(it.key());
    }
}

// An HFS Plus volume made by xorriso (2 KiB blocks) lying in free clusters of
// the NTFS volume, which starts the image or lies inside a larger disk: its
// header at byte 1,024, or only the copy at its end, tells the HFS scanner
// where the volume starts and how large its blocks are, and the files save
// with the bytes icat reads from that volume; an older copy of its catalog
// in free clusters before it, found first, does not hide its header.
TEST_F(NtfsDeepScan, XorrisoHfsPlusRemnantTakesStartAndBlockFromItsHeader)
{
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    QByteArray bytes(70000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + i / 509);
    WriteBytesMakingFolders(tree + QStringLiteral("/Docs/a.txt"), bytes.left(300));
    WriteBytesMakingFolders(tree + QStringLiteral("/Docs/b.bin"), bytes.mid(7, 5000));
    WriteBytesMakingFolders(tree + QStringLiteral("/c.bin"), bytes);
    WriteBytesMakingFolders(tree + QStringLiteral("/d.txt"), bytes.mid(100, 2100));
    // Enough names for several catalog leaf nodes.
    for (int i = 0; i < 80; ++i)
        WriteBytesMakingFolders(tree + QStringLiteral("/Many/file with a long name %1.txt").arg(i), bytes.mid(i, 100 + 37 * i));
    const QString hfsVolume = dir.file(QStringLiteral("xorriso-hfsplus.img"));
    ASSERT_TRUE(MakeXorrisoHfsPlus(tree, 2048, hfsVolume));
    QMap<QString, QByteArray> expected;
    for (const QString& top : {QStringLiteral("Docs"), QStringLiteral("Many"), QStringLiteral("c.bin"), QStringLiteral("d.txt")})
        expected.insert(IcatFiles(hfsVolume, 0, top));
    ASSERT_EQ(expected.size(), 84);
    const QByteArray hfs = FileContents(hfsVolume);
    // The catalog file: the header's first catalog extent, in 2 KiB blocks.
    const QByteArray catalog = hfs.mid(qFromBigEndian<quint32>(hfs.constData() + 1024 + 288) * 2048,
                                       qFromBigEndian<quint32>(hfs.constData() + 1024 + 292) * 2048);
    ASSERT_GE(catalog.size(), 4 * 4096);
    const QByteArray ntfsVolume = FileContents(FixturePath(QStringLiteral("ntfs-deep.img")));
    const quint64 clusters = quint64(ntfsVolume.size()) / 4096;
    const quint64 at = clusters - 700;   // the HFS volume's first cluster
    for (quint64 c = at - 100; c <= at + quint64(hfs.size()) / 4096; ++c)
        ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {FixturePath(QStringLiteral("ntfs-deep.img")),
                                                              QString::number(c)})
                        .contains(QLatin1String("Not Allocated")));

    struct Case {
        const char* what;
        quint64 ntfsStart;   // of the NTFS volume on the disk
        bool wipeHeader;
        bool catalogCopyBefore;
    } const cases[] = {
        {"its header", 0, false, false},
        {"the copy at its end, in a larger disk", 2048, true, false},
        {"the copy at its end, an older catalog before it", 2048, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.ClearResultLists();
        store.ResetScanState();
        QByteArray disk = QByteArray(qsizetype(c.ntfsStart * kSector), '\0') + ntfsVolume
                          + QByteArray(1 << 20, '\0');
        const quint64 hfsStart = c.ntfsStart + at * 8;
        disk.replace(qsizetype(hfsStart * kSector), hfs.size(), hfs);
        if (c.wipeHeader)
            disk.replace(qsizetype(hfsStart * kSector + 1024), 512, QByteArray(512, '\0'));
        if (c.catalogCopyBefore)
            disk.replace(qsizetype((c.ntfsStart + (at - 100) * 8) * kSector), catalog.size(), catalog);
        const QString image = dir.file(QStringLiteral("disk.img"));
        WriteBytes(image, disk);

        MacFileSys mac;
        const GlobalHfsScanner global(&mac);
        drive = NtfsImageDrive(image);
        drive.llStartSector = c.ntfsStart;
        drive.llSectorCount = quint64(ntfsVolume.size()) / kSector;
        App().m_pCurrentDrive = &drive;
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(true));
        ASSERT_TRUE(thread.wait(300000));
        EXPECT_EQ(mac.m_llVolumeStart, hfsStart);
        EXPECT_EQ(mac.m_dwSectorsPerBlock, 4u);

        SetSaveFlags();
        NTFileSys* savedNtfs = App().m_pNTFileSys;
        App().m_pNTFileSys = &fs;
        QSavingFilesThread saver;
        TempDir dest;
        RunSave(saver, dest.path(), MarkAll());
        App().m_pNTFileSys = savedNtfs;
        ClearSaveFlags();
        const QMap<QString, QByteArray> saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString path = QStringLiteral("HFSFolder(s)/") + it.key();
            ASSERT_TRUE(saved.contains(path)) << qPrintable(path) << " among "
                                              << qPrintable(QStringList(saved.keys()).join(QLatin1Char(' ')));
            EXPECT_TRUE(saved[path] == it.value()) << qPrintable(path);
        }
    }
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

// The times of the system records and of a file are those istat reads in
// their $STANDARD_INFORMATION, on a volume mkntfs made just now. ntfs-3g
// clears $MFT's own there when it writes: then its $FILE_NAME's hold, as the
// folder index does for the quick scan. A time that is zero is no date.
TEST_F(NtfsDeepScan, RecordTimesAreThoseIstatReads)
{
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "after ntfscp" : "as mkntfs left it");
        TempDir dir;
        const QString image = dir.file(QStringLiteral("times.img"));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
        f.close();
        bool ok = false;
        RunHost(QStringLiteral("mkntfs"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-Q"), image}, &ok);
        ASSERT_TRUE(ok) << "mkntfs is missing or failed";
        QMap<QString, QString> inodes = {{"$MFT", "0"}, {"$MFTMirr", "1"}, {"$LogFile", "2"}, {"$Volume", "3"}};
        if (written) {
            const QString text = dir.file(QStringLiteral("note.txt"));
            QFile note(text);
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write(QByteArray(3000, 'n'));
            note.close();
            RunHost(QStringLiteral("ntfscp"), {QStringLiteral("-f"), image, text, QStringLiteral("note.txt")}, &ok);
            ASSERT_TRUE(ok) << "ntfscp is missing or failed";
            inodes.insert(QStringLiteral("note.txt"), QStringLiteral("64"));
        }
        const QByteArray table = HostToolBytes(QStringLiteral("icat"), {image, QStringLiteral("0")});
        store.ClearResultLists();
        store.ResetScanState();
        DeepScanOf(image);
        const EntryDateRule dates = FileSystems::ByDrive(kDriveNtfs)->dates;
        for (auto it = inodes.cbegin(); it != inodes.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const tagNTDIR* found = nullptr;
            for (const tagNTDIR* e = App().m_pEntryList; e && !found; e = e->pNext)
                if (ResultPath(e) == it.key())
                    found = e;
            ASSERT_TRUE(found);
            // Its own $STANDARD_INFORMATION creation time, as the table holds it.
            const quint64 own = qFromLittleEndian<quint64>(table.constData() + it.value().toInt() * 1024 + 56 + 24);
            const bool cleared = written && it.key() == QLatin1String("$MFT");
            EXPECT_EQ(own == 0, cleared) << "the case this test stands on";
            // istat prints a zero time as a date of 2076: then the name's line is the one.
            const QString istat = HostToolOutput(QStringLiteral("istat"), {image, it.value()})
                                      .section(QStringLiteral("$FILE_NAME"), cleared ? 1 : 0, cleared ? 1 : 0);
            for (const auto& [label, high, low] :
                 {std::tuple{QStringLiteral("Created:\t"), found->dwCreateDate, found->dwCreateTime},
                  std::tuple{QStringLiteral("File Modified:\t"), found->dwModDate, found->dwModTime}}) {
                const std::optional<QDateTime> shown = dates(*found, high, low);
                ASSERT_TRUE(shown.has_value()) << label.toStdString();
                EXPECT_EQ(shown->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString(),
                          istat.section(label, 1).left(19).toStdString())
                    << label.toStdString();
            }
            EXPECT_FALSE(dates(*found, 0, 0).has_value()) << "a zero time is no date";
        }
    }
}
