#include "HfsDeepImage.h"
#include "HfsTestVolume.h"
#include "../ResultListing.h"
#include "../carving/CarvingPass.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"

#include <gtest/gtest.h>

namespace {

// A deep scan of an HFS Plus volume made by xorriso whose last file the test
// deletes as the file system would (its catalog record taken out, its blocks
// freed), leaving the old leaf node and two picture samples in those blocks.
class HfsDeepImage : public ::testing::Test
{
protected:
    void SetUp() override { store.ResetScanState(); }
    void TearDown() override
    {
        store.ClearResultLists();
        GlobalApp& app = App();
        app.m_mapMac.clear();
        app.bDeepScan = app.bQuickScan = app.bStopFlag = 0;
    }

    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};
    TempDir dir;
    DeletedHfsImage deleted;
    FakeTreeView view;
    ResultStore store{&view};
};

TEST_F(HfsDeepImage, DeletedFileUnderItsFolderAndSamplesInRawData)
{
    const QString image = deleted.Make(dir, false);
    ASSERT_FALSE(image.isEmpty());
    ASSERT_LT(deleted.sectors * 512, quint64(8) << 20);
    // The live tree no longer has the file.
    QMap<QString, QString> live = deleted.original;
    live.remove(QStringLiteral("zfiller.bin"));
    ASSERT_EQ(Text(FlsListing(image, deleted.start)), Text(live));

    HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
    v.fs.SetResultStore(&store);
    v.TakeDeepRequest();
    v.fs.DeepScan();

    QMap<QString, QString> expected = deleted.original;
    expected.insert(QStringLiteral("Raw Data"), QStringLiteral("d"));
    expected.insert(QStringLiteral("Raw Data/JPEG"), QStringLiteral("d"));
    expected.insert(QStringLiteral("Raw Data/PNG"), QStringLiteral("d"));
    // Pictures are named by their size in pixels (as the fixture made them) and sector.
    expected.insert(QStringLiteral("Raw Data/JPEG/320x240-%1.JPEG").arg(deleted.jpegSector),
                    QStringLiteral("r %1").arg(deleted.jpeg.size()));
    expected.insert(QStringLiteral("Raw Data/PNG/64x48-%1.PNG").arg(deleted.pngSector), QStringLiteral("r %1").arg(deleted.png.size()));
    EXPECT_EQ(Text(ResultListing()), Text(expected));
    EXPECT_EQ(App().bStopFlag, 0);
}

TEST_F(HfsDeepImage, RemnantsOfOtherFileSystemsBecomeFolders)
{
    // The NTFS record functions belong to the program's one NTFS scanner.
    NTFileSys ntfs;
    ScopedValue<NTFileSys*> scanner(App().m_pNTFileSys, &ntfs);
    store.ResetScanState();
    const QString image = deleted.Make(dir, true);
    ASSERT_FALSE(image.isEmpty());
    HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
    v.fs.SetResultStore(&store);
    v.TakeDeepRequest();
    v.fs.DeepScan();

    QMap<QString, QString> foreign;
    const auto listing = ResultListing();
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (it.key().startsWith(QLatin1String("NTFS Folder(s)")) || it.key().startsWith(QLatin1String("FATFolder(s)")))
            foreign.insert(it.key(), it.value());
    QMap<QString, QString> expected;
    expected.insert(QStringLiteral("NTFS Folder(s)"), QStringLiteral("d"));
    for (auto it = deleted.ntfsListing.cbegin(); it != deleted.ntfsListing.cend(); ++it)
        expected.insert(QStringLiteral("NTFS Folder(s)/") + it.key(), it.value());
    // The top FAT folder's parent (the root, cluster 0) was not found: a
    // stand-in named after it holds the folder named after its own cluster.
    const QString top = QStringLiteral("FATFolder(s)/Folder 0/Folder %1").arg(deleted.alphaCluster);
    expected.insert(QStringLiteral("FATFolder(s)"), QStringLiteral("d"));
    expected.insert(QStringLiteral("FATFolder(s)/Folder 0"), QStringLiteral("d"));
    expected.insert(top, QStringLiteral("d"));
    expected.insert(top + QStringLiteral("/Beta"), QStringLiteral("d"));
    EXPECT_EQ(Text(foreign), Text(expected));
    // The HFS tree and the carved files are there as before.
    EXPECT_EQ(listing.value(QStringLiteral("Docs/keep.txt")), deleted.original.value(QStringLiteral("Docs/keep.txt")));
    EXPECT_EQ(listing.value(QStringLiteral("Raw Data/JPEG/320x240-%1.JPEG").arg(deleted.jpegSector)),
              QStringLiteral("r %1").arg(deleted.jpeg.size()));
}

// The NTFS records met on an HFS volume are read without any NTFS scanner:
// the program's one, absent here, plays no part in their tree.
TEST_F(HfsDeepImage, NtfsRemnantsNeedNoNtfsScanner)
{
    ScopedValue<NTFileSys*> noScanner(App().m_pNTFileSys, nullptr);
    const QString image = deleted.Make(dir, true);
    ASSERT_FALSE(image.isEmpty());
    HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
    v.fs.SetResultStore(&store);
    App().bDeepScan = 1;
    v.fs.DeepScan();

    QMap<QString, QString> ntfs;
    const auto listing = ResultListing();
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (it.key().startsWith(QLatin1String("NTFS Folder(s)/")))
            ntfs.insert(it.key().mid(QStringLiteral("NTFS Folder(s)/").size()), it.value());
    ASSERT_FALSE(deleted.ntfsListing.isEmpty());
    EXPECT_EQ(Text(ntfs), Text(deleted.ntfsListing));
}

} // namespace
