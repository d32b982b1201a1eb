#include "HfsTestVolume.h"
#include "../AppFlags.h"
#include "../ResultListing.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ThreadMacFileSys.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Sets the stop flag once the tree holds a given number of items.
class StoppingView : public FakeTreeView
{
public:
    QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc) override
    {
        if (stopAfter && items.size() + 1 >= stopAfter) {
            App().bStopFlag = 1;
            stopAfter = 0;
        }
        return FakeTreeView::MakeTreeItem(parent, desc);
    }
    size_t stopAfter = 0;
};

// Quick scans of volumes made by xorriso and hfsutils, read back through the
// result store and compared with an independent reader.
class HfsQuickScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        App().bRecoverPhotos = 0;
        SetRecoverEverything(true);
        store.ResetScanState();
    }
    void TearDown() override
    {
        store.ClearResultLists();
        App().m_mapMac.clear();
        ClearScanFlags();
        App().bRecoverPhotos = 0;
        SetRecoverEverything(false);
    }

    // The tree image behind its Apple partition map.
    std::unique_ptr<HfsTestVolume> TreeVolume(quint64* start)
    {
        quint64 length = 0;
        const QString image = FixturePath(QStringLiteral("hfsplus-tree.iso"));
        EXPECT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), start, &length));
        auto v = std::make_unique<HfsTestVolume>(image, *start, length, 512, false);
        v->fs.SetResultStore(&store);
        return v;
    }

    StoppingView view;
    ResultStore store{&view};
};

TEST_F(HfsQuickScan, ThreadScansTheCatalogIntoTheSameListingAsFls)
{
    quint64 start = 0;
    auto v = TreeVolume(&start);
    ThreadMacFileSys thread([&v] { return &v->fs; });
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(thread.wait(120000));

    const auto ours = ResultListing();
    const auto fls = FlsListing(v->fs.m_strDevicePath, start);
    ASSERT_GT(fls.size(), 2000);
    EXPECT_EQ(ours, fls);
    EXPECT_EQ(ours.value(QStringLiteral("empty.txt")), QStringLiteral("r 0"));
    EXPECT_EQ(ours.value(QStringLiteral("large.bin")), QStringLiteral("r 3145733"));
    // HFS Plus keeps names decomposed.
    const QString deep = QStringLiteral("Spécial ünïcödé/日本語/ファイル.txt");
    EXPECT_TRUE(ours.contains(deep.normalized(QString::NormalizationForm_D)));
    EXPECT_EQ(App().dwFileCount, quint32(std::count_if(fls.cbegin(), fls.cend(),
                                                       [](const QString& t) { return t != "d"; })));
    EXPECT_EQ(App().bDeepScan, 0) << "a catalog with files needs no deep scan";
}

// A primary header whose catalog, or extents file, starts past the end of the
// source: the copy at the volume's end is read instead, and the volume lists
// and reads as fls and icat read the intact one.
TEST_F(HfsQuickScan, PrimaryHeaderWithForksPastTheEndGivesWayToItsCopy)
{
    const QString intact = FixturePath(QStringLiteral("hfsplus-tree.iso"));
    quint64 start = 0;
    quint64 length = 0;
    ASSERT_TRUE(MmlsPartition(intact, 512, QStringLiteral("Apple_HFS"), &start, &length));
    const QMap<QString, QString> fls = FlsListing(intact, start);
    ASSERT_GT(fls.size(), 2000);
    const QString offset = QString::number(start);
    const QString inode = HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-o"), offset, QStringLiteral("-n"),
                                                                   QStringLiteral("large.bin"), intact})
                              .trimmed();
    const QByteArray large = HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-o"), offset, intact, inode});
    ASSERT_EQ(large.size(), 3145733);
    // The first extent's start block of the catalog (byte 288) and of the extents file (byte 208).
    for (int field : {288, 208}) {
        SCOPED_TRACE(field);
        TempDir dir;
        const QString image = dir.file(QStringLiteral("damaged.iso"));
        ASSERT_TRUE(QFile::copy(intact, image));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(qint64(start) * 512 + 1024 + field));
        f.write(QByteArray("\x7F\xFF\xFF\x00", 4));
        f.close();

        store.ClearResultLists();
        HfsTestVolume v(image, start, length, 512, false);
        v.fs.SetResultStore(&store);
        ThreadMacFileSys thread([&v] { return &v.fs; });
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(thread.wait(120000));
        EXPECT_EQ(ResultListing(), fls);
        EXPECT_EQ(App().bDeepScan, 0) << "the volume opened as a quick scan";
        EXPECT_EQ(v.ReadFile(QStringLiteral("large.bin")), large);
    }
}

TEST_F(HfsQuickScan, ClassicHfsVolumesListTheirFiles)
{
    struct Case {
        const char* image;
        quint64 sectors;
        QMap<QString, QString> expected;
        bool whole;   // the whole listing, or a part of it
    } cases[] = {
        {"hfs.img", 2880, {{"a.txt", "r 6"}, {"Sub", "d"}, {"Sub/b.txt", "r 6"}}, true},
        {"hfs-frag.img", 1600, {{"big.bin", "r 60000"}}, false},
    };
    for (const Case& c : cases) {
        store.ClearResultLists();
        HfsTestVolume v(FixturePath(QString::fromLatin1(c.image)), 0, c.sectors, 512, true);
        v.fs.SetResultStore(&store);
        ASSERT_TRUE(v.fs.OpenVolume()) << c.image;
        v.fs.BuildResultTrees();
        const auto ours = ResultListing();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            EXPECT_EQ(ours.value(it.key()), it.value()) << c.image << " " << it.key().toStdString();
        }
        if (c.whole) {
            EXPECT_EQ(ours, c.expected) << c.image;
        }
        for (const QString& path : ours.keys()) {
            EXPECT_FALSE(path.contains(QLatin1Char('?'))) << path.toStdString();
        }
    }
}

// The volume is read at its own start past sector 2^32, not at the start cut to 32 bits
// (a sparse image).
TEST_F(HfsQuickScan, ClassicHfsPastSector2To32)
{
    QFile hfs(FixturePath(QStringLiteral("hfs.img")));
    ASSERT_TRUE(hfs.open(QIODevice::ReadOnly));
    const QByteArray bytes = hfs.readAll();
    TempDir dir;
    const QString img = dir.file(QStringLiteral("far.img"));
    constexpr quint64 start = (quint64(1) << 32) + 64;
    QFile out(img);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.seek(qint64(start) * 512));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();

    HfsTestVolume v(img, start, 2880, 512, true);
    v.fs.SetResultStore(&store);
    ASSERT_TRUE(v.fs.OpenVolume());
    v.fs.BuildResultTrees();
    const QMap<QString, QString> expected{{"a.txt", "r 6"}, {"Sub", "d"}, {"Sub/b.txt", "r 6"}};
    EXPECT_EQ(ResultListing(), expected);
}

TEST_F(HfsQuickScan, KindFilterKeepsWantedFilesAndTheFoldersToThem)
{
    App().bRecoverEverything = 0;
    App().bRecoverPhotos = 1;
    App().BuildExtensionList();
    quint64 start = 0;
    auto v = TreeVolume(&start);
    ASSERT_TRUE(v->fs.OpenVolume());
    v->fs.BuildResultTrees();
    const auto ours = ResultListing();
    int pictures = 0;
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        if (it.value() == QStringLiteral("d")) {
            EXPECT_TRUE(it.key().startsWith(QStringLiteral("dir"))) << it.key().toStdString();
        } else {
            pictures += it.key().endsWith(QStringLiteral(".jpg")) ? 1 : 1000;
        }
    }
    EXPECT_EQ(pictures, 100);
    EXPECT_EQ(ours.size(), 100 + 20 + 100);   // files, dirNN, subN
}

// Every entry hangs under a folder entry of the list, up to the root.
void ExpectConsistentTree(const char* when)
{
    for (const QString& path : ResultListing().keys())
        EXPECT_FALSE(path.contains(QLatin1Char('?'))) << when << ": " << path.toStdString();
    EXPECT_EQ(App().bStopFlag, 0) << when;
}

TEST_F(HfsQuickScan, StopMidScanLeavesAConsistentPartialTree)
{
    quint64 start = 0;
    auto v = TreeVolume(&start);
    ASSERT_TRUE(v->fs.OpenVolume());
    v->fs.BuildResultTrees();
    const int whole = ResultListing().size();

    // During the gathering: after the first batch of nodes.
    store.ClearResultLists();
    store.ResetScanState();
    v->fs.Init();
    v->fs.SetSource();
    ASSERT_TRUE(v->fs.OpenVolume());
    int batches = 0;
    auto c = QObject::connect(&v->fs, &MacFileSys::SetProgress, [&batches](unsigned long) {
        if (++batches == 2)
            App().bStopFlag = 1;
    });
    v->fs.BuildResultTrees();
    QObject::disconnect(c);
    ASSERT_GE(batches, 2) << "the catalog must take more than one batch";
    const int gathered = ResultListing().size();
    EXPECT_GT(gathered, 0);
    EXPECT_LT(gathered, whole);
    ExpectConsistentTree("stopped while gathering");

    // During the folder tree: after 30 folders.
    store.ClearResultLists();
    store.ResetScanState();
    v->fs.Init();
    v->fs.SetSource();
    ASSERT_TRUE(v->fs.OpenVolume());
    c = QObject::connect(&v->fs, &MacFileSys::ProcessInfo, [this](const QString& text) {
        if (text == QStringLiteral("Creating Directory Tree..."))
            view.stopAfter = view.items.size() + 30;
    });
    v->fs.BuildResultTrees();
    QObject::disconnect(c);
    view.stopAfter = 0;
    const auto partial = ResultListing();
    EXPECT_TRUE(partial.contains(QStringLiteral("Lost Folder(s)"))) << "files of unplaced folders";
    EXPECT_EQ(App().dwFileCount, quint32(whole - 122)) << "every file is still listed";
    ExpectConsistentTree("stopped while building the tree");
}

} // namespace

// Both headers put the catalog's first extent past the end of the volume
// while the catalog itself lies intact at block 1: the quick scan finds no
// catalog to read and says so, and the scan searches the whole volume as it
// does one whose headers are gone (both zeroed), finding what fls finds.
TEST_F(HfsQuickScan, BothHeadersWithTheCatalogPastTheEndAreSearchedAsAVolumeWithoutHeaders)
{
    const QString intact = FixturePath(QStringLiteral("hfsplus-tree.iso"));
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(intact, 512, QStringLiteral("Apple_HFS"), &start, &length));
    const QMap<QString, QString> fls = FlsListing(intact, start);
    ASSERT_GT(fls.size(), 2000);

    TempDir dir;
    for (const bool zero : {false, true}) {
        const QString name = zero ? QStringLiteral("zeroed") : QStringLiteral("past the end");
        SCOPED_TRACE(qPrintable(name));
        const QString image = dir.file(name + QStringLiteral(".iso"));
        ASSERT_TRUE(CopyWithoutUsableHeaders(intact, start, zero, image));

        store.ClearResultLists();
        store.ResetScanState();
        SetScanFlags(true, false);
        HfsTestVolume v(image, start, length, 512, false);
        v.fs.SetResultStore(&store);
        ThreadMacFileSys thread([&v] { return &v.fs; });
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(thread.wait(300000));
        EXPECT_EQ(App().bDeepScan, 1) << "no catalog for a quick scan";
        const bool said = thread.Notices().contains(
            QStringLiteral("The volume headers place the catalog past the end of the volume"));
        EXPECT_EQ(said, !zero) << qPrintable(thread.Notices().join(QLatin1Char('|')));
        // The catalog B-tree is intact: the search lists what fls lists of the intact volume.
        const auto listed = ResultListing();
        EXPECT_TRUE(listed == fls) << listed.size() << " entries against " << fls.size();
    }

}
