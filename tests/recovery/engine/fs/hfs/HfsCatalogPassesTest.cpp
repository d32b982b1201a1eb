/*
 * Feeds small hand-built HFS Plus catalogs to the scanner and checks the paths, sizes and ids that
 * come out. Most tests fill an HfsCatalogImage and pass it to the fixture's Scan, which attaches
 * it to the shared volume, builds the result trees and returns them as a map from path to kind.
 * Results and scan settings live in the global App(), so SetUp and TearDown bracket each of these
 * tests. The node size test instead writes a whole volume and opens it, and the name test needs no
 * image.
 */
#include "support/hfs/HfsCatalogImage.h"
#include "HfsTestVolume.h"
#include "../ResultListing.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Hand-made catalogs: damaged nodes, hard links and parent cycles.
class HfsCatalog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App().bQuickScan = 1;
        App().bDeepScan = 0;
        App().bStopFlag = 0;
        App().bAllCategories = 1;
        store.ResetScanState();
        volume.fs.SetResultStore(&store);
    }
    // Undoes the global changes, so that the ids and results of one test do not depend on the
    // tests run before it.
    void TearDown() override
    {
        store.ClearResultLists();
        App().m_mapMac.clear();
        App().bQuickScan = 0;
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    // A new scan, after the window discarded the results of the last one.
    QMap<QString, QString> Scan(const HfsCatalogImage& catalog)
    {
        // The same scanner object serves several scans in one test, so the old scan's data is
        // freed before Init and SetSource prepare it again; the catalog is attached only after
        // that.
        volume.fs.FreeScanData();
        volume.fs.Init();
        volume.fs.SetSource();
        AttachCatalog(catalog, path, &volume.fs);
        volume.fs.BuildResultTrees();
        return ResultListing();
    }

    // The order of these members matters: path needs dir, volume needs path, and store keeps a
    // pointer to view.
    TempDir dir;
    QString path = dir.file(QStringLiteral("catalog.img"));
    HfsTestVolume volume{path, 0, 512, 512, false};
    FakeTreeView view;
    ResultStore store{&view};
};

TEST_F(HfsCatalog, DamagedNodeLosesOnlyItsOwnRecords)
{
    // Each case overwrites one 16-bit value in the middle node. The node's header takes 14 bytes
    // and the offset of its first record sits in the last 2. That record's key has a 2-byte
    // length, a 4-byte parent id and a 2-byte name length, so the name length is at 20. The four
    // letters of "Bxxx" fill 22 to 29, which puts the record type at 30. Renaming that folder to
    // another length would move it.
    struct Damage {
        const char* what;
        int at;           // offset in the node, from its end when negative
        quint16 value;
    } damages[] = {
        {"first record not at 14", -2, 20},
        {"record offset beyond the node", -2, 5000},
        {"name longer than the node holds", 14 + 6, 3000},
        {"record type 5", 14 + 2 + 6 + 2 * 4, 5},
        {"not a leaf", 8, 0x0001},
    };
    for (const Damage& d : damages) {
        // Results are global, so entries of the previous case would otherwise show up in this
        // listing.
        store.ClearResultLists();
        HfsCatalogImage catalog;
        catalog.Folder(1, 2, QStringLiteral("Vol"));
        catalog.Folder(2, 20, QStringLiteral("A"));
        catalog.File(20, 30, QStringLiteral("a.txt"), 100);
        const int damaged = catalog.NewNode();
        // Folder 21 and gone.txt exist only in the damaged node, while the children of 21 are in
        // the intact node after it.
        catalog.Folder(2, 21, QStringLiteral("Bxxx"));
        catalog.File(2, 31, QStringLiteral("gone.txt"), 10);
        catalog.NewNode();
        catalog.Folder(21, 22, QStringLiteral("C"));
        catalog.File(21, 32, QStringLiteral("x.txt"), 200);
        catalog.File(22, 33, QStringLiteral("y.txt"), 300);
        QByteArray& node = catalog.Node(damaged);
        qToBigEndian(d.value, node.data() + (d.at < 0 ? node.size() + d.at : d.at));

        const auto listing = Scan(catalog);
        const QMap<QString, QString> expected = {
            {"A", "d"}, {"A/a.txt", "r 100"}, {"Lost Folder(s)", "d"}, {"Lost Folder(s)/Folder 21", "d"},
            {"Lost Folder(s)/Folder 21/C", "d"}, {"Lost Folder(s)/Folder 21/C/y.txt", "r 300"},
            {"Lost Folder(s)/Folder 21/x.txt", "r 200"}};
        EXPECT_EQ(listing, expected) << d.what;
    }
}

TEST_F(HfsCatalog, EveryHardLinkGetsItsFileSize)
{
    HfsCatalogImage catalog;
    catalog.Folder(1, 2, QStringLiteral("Vol"));
    catalog.Folder(2, 18, QStringLiteral("Private"));
    // The links below have size 0 of their own and carry the number 77, which leads to this file
    // and its 5,000 bytes.
    catalog.File(18, 77, QStringLiteral("iNode77"), 5000, nullptr, 0, 10, 2);
    catalog.Folder(2, 40, QStringLiteral("D"));
    catalog.File(2, 41, QStringLiteral("one.txt"), 0, "hlnkhfs+", 77);
    catalog.File(40, 42, QStringLiteral("two.txt"), 0, "hlnkhfs+", 77);
    const auto listing = Scan(catalog);
    EXPECT_EQ(listing.value("one.txt"), "r 5000");
    EXPECT_EQ(listing.value("D/two.txt"), "r 5000");
    EXPECT_EQ(listing.value("Private/iNode77"), "r 5000");
    // The file and its two links each count in full, 15,000 bytes together.
    EXPECT_EQ(App().qwFoundSize, 3u * 5000);
}

TEST_F(HfsCatalog, DirectoryLinksShowTheFolderOnceAndCopiesElsewhere)
{
    HfsCatalogImage catalog;
    catalog.Folder(1, 2, QStringLiteral("Vol"));
    catalog.Folder(2, 50, QStringLiteral("target"));
    catalog.Folder(50, 51, QStringLiteral("sub"));
    catalog.File(50, 52, QStringLiteral("f1.txt"), 10);
    catalog.File(51, 53, QStringLiteral("f2.txt"), 20);
    // Both links name folder 50, so its content has to appear under two paths although the catalog
    // holds it once.
    catalog.File(2, 60, QStringLiteral("L1"), 0, "fdrpMACS", 50);
    catalog.File(2, 61, QStringLiteral("L2"), 0, "fdrpMACS", 50);
    // A damaged record with a file ID near the top of the id range: copies
    // counted on from it would wrap around to the root's id.
    catalog.File(2, 0xFFFFFFFE, QStringLiteral("odd.bin"), 1);
    const auto listing = Scan(catalog);

    // Which link comes first follows the index; the other gets copies.
    for (const QString& link : {QStringLiteral("L1"), QStringLiteral("L2")}) {
        EXPECT_EQ(listing.value(link + "/f1.txt"), "r 10") << link.toStdString();
        EXPECT_EQ(listing.value(link + "/sub/f2.txt"), "r 20") << link.toStdString();
    }
    EXPECT_EQ(listing.value("target"), "d");
    // The folder itself stays listed, but its content is shown under the links instead.
    EXPECT_FALSE(listing.contains("target/f1.txt"));

    // The copies need ids of their own, as a repeated id would make parent lookups ambiguous. HFS
    // Plus reserves catalog ids below 16, so apart from the root, first in the list, no entry may
    // have one.
    QSet<quint32> ids;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        EXPECT_FALSE(ids.contains(e->dwId)) << "id " << e->dwId << " given twice";
        ids.insert(e->dwId);
        EXPECT_TRUE(e->dwId >= 16 || e == App().m_pEntryList) << "copy took id " << e->dwId;
    }
}

// Copying folder 50 for a link meets L1 inside it, which leads back to 50, and following parents
// from p.jpg goes 70, 71, 70 and so on. A walk without a stop would hang this test.
TEST_F(HfsCatalog, ParentCyclesEndEveryWalk)
{
    HfsCatalogImage catalog;
    catalog.Folder(1, 2, QStringLiteral("Vol"));
    // A link inside the folder it links to, and a second link to that folder.
    catalog.Folder(2, 50, QStringLiteral("target"));
    catalog.Folder(50, 51, QStringLiteral("sub"));
    catalog.File(51, 60, QStringLiteral("L1"), 0, "fdrpMACS", 50);
    catalog.File(2, 61, QStringLiteral("L2"), 0, "fdrpMACS", 50);
    // Two folders that are each other's parent, with a picture inside.
    catalog.Folder(71, 70, QStringLiteral("loopA"));
    catalog.Folder(70, 71, QStringLiteral("loopB"));
    catalog.File(70, 72, QStringLiteral("p.jpg"), 30);
    // Asks for photos alone, so the scan runs with a file filter. The extension list is rebuilt
    // after each change of the flags to keep it in step with them.
    App().bRecoverEverything = 0;
    App().bRecoverPhotos = 1;
    App().BuildExtensionList();
    const auto listing = Scan(catalog);
    // Restored before the checks, since TearDown does not reset these flags.
    App().bRecoverEverything = 1;
    App().bRecoverPhotos = 0;
    App().BuildExtensionList();
    App().bAllCategories = 1;
    // The cycle is cut at folder 70, the picture's direct parent, which then appears as a lost
    // folder under its number.
    EXPECT_EQ(listing.value("Lost Folder(s)/Folder 70/p.jpg"), "r 30");
    for (const QString& path : listing.keys())
        EXPECT_FALSE(path.contains('?')) << path.toStdString();
}

// 32,768 bytes is the largest node size a catalog may have: it is read from the
// header node and, with that node broken, found from where the nodes end.
TEST_F(HfsCatalog, LargestNodeSizeOpensAndLists)
{
    HfsCatalogImage catalog(32768);
    catalog.Folder(1, 2, QStringLiteral("Vol"));
    catalog.Folder(2, 20, QStringLiteral("A"));
    catalog.File(20, 30, QStringLiteral("a.txt"), 100);
    const QString image = dir.file(QStringLiteral("big-nodes.img"));
    const quint64 sectors = catalog.WriteVolume(image);

    HfsTestVolume v(image, 0, sectors, 512, false);
    v.fs.SetResultStore(&store);
    ASSERT_TRUE(v.fs.OpenVolume());
    EXPECT_TRUE(v.fs.IsCatalogTreeHeaderValid());
    // 32,768 is one more than a signed 16-bit value can hold, so this also catches a size that
    // turned negative.
    EXPECT_EQ(v.fs.m_wCatalogNodeSize, 32768);
    v.fs.BuildResultTrees();
    const QMap<QString, QString> expected = {{"A", "d"}, {"A/a.txt", "r 100"}};
    EXPECT_EQ(ResultListing(), expected);

    // Bytes 4 to 7 of a node are its backward link. The header is the first node and must have 0
    // there, so a 1 makes it invalid while its node size field stays intact.
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(qint64(v.fs.m_llCatalogHeaderSector) * 512 + 4));
    ASSERT_EQ(f.write(QByteArray("\0\0\0\1", 4)), 4);   // a backward link
    f.close();
    // A fresh volume, so that the size found by the first one cannot carry over.
    HfsTestVolume broken(image, 0, sectors, 512, false);
    ASSERT_TRUE(broken.fs.OpenVolume());
    EXPECT_FALSE(broken.fs.IsCatalogTreeHeaderValid());
    EXPECT_EQ(broken.fs.m_wCatalogNodeSize, 32768);
}

// The two checks differ: the wanted list is matched by exact extension, whatever the case, so
// "a.jpeg" is a picture but not wanted when the list has JPG. A trailing space belongs to the
// extension, which makes "a.jpg " fail both.
TEST(HfsNames, WantedExtensionAndPictureTests)
{
    MacFileSys fs;
    ScanRequest request;
    request.kinds.extensions = QStringList{QStringLiteral("JPG"), QStringLiteral("PNG")};
    fs.Initialize(request);
    struct Case {
        const char* name;
        bool wanted;
        bool picture;
    } cases[] = {
        {"a.jpg", true, true},  {"A.JPG", true, true},     {"a.jpeg", false, true},
        {"x.Nef", false, true}, {"a.jpg ", false, false},  {"noext", false, false},
        {"dot.", false, false}, {"a.tar.gz", false, false}, {"s.svg", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fs.IsWantedExtension(QString::fromUtf8(c.name)), c.wanted) << c.name;
        EXPECT_EQ(MacFileSys::GetPictureCategory(QString::fromUtf8(c.name)) == kCategoryPhotos, c.picture)
            << c.name;
    }
    // A request without extensions matches no name; it does not mean that every file is wanted.
    fs.Initialize(ScanRequest());
    EXPECT_FALSE(fs.IsWantedExtension(QStringLiteral("a.jpg"))) << "empty list";
}

} // namespace
