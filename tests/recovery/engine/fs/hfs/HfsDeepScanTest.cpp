#include "support/hfs/HfsCatalogImage.h"
#include "../ntfs/NtfsTestRecord.h"
#include "support/hfs/HfsTestNodes.h"
#include "HfsTestVolume.h"
#include "../AppFlags.h"
#include "../ResultListing.h"
#include "../carving/CarvingPass.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/hfs/MacFileSysDeepScan.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

struct Placed {
    quint64 sector;
    QByteArray bytes;
};

// The sector pass and the "Raw Data" tree on volumes laid out by the test:
// zero sectors, samples written by ImageMagick at known sectors, hand-made
// catalog leaf nodes, every sector free.
class HfsDeepScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(false, true);
        store.ResetScanState();
        const QString jpg = dir.file(QStringLiteral("a.jpg"));
        const QString png = dir.file(QStringLiteral("b.png"));
        HostToolOutput(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"),
                                                   QStringLiteral("gradient:red-blue"), jpg});
        HostToolOutput(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                                   QStringLiteral("-seed"), QStringLiteral("7"),
                                                   QStringLiteral("plasma:"), png});
        jpeg = FileContents(jpg);
        pngBytes = FileContents(png);
        ASSERT_GT(jpeg.size(), 1000) << "ImageMagick's convert is needed";
        ASSERT_GT(pngBytes.size(), 100);
    }
    void TearDown() override
    {
        store.ClearResultLists();
        ClearScanFlags();
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    ShippedTypesSelection shipped;

    // Writes a volume image and readies a scanner on it, every sector in one free run.
    std::unique_ptr<HfsTestVolume> Volume(quint64 sectors, const QList<Placed>& placed)
    {
        const QString path = dir.file(QStringLiteral("volume.img"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.resize(static_cast<qint64>(sectors * kSector));
        for (const Placed& p : placed) {
            f.seek(static_cast<qint64>(p.sector * kSector));
            f.write(p.bytes);
        }
        f.close();
        auto v = std::make_unique<HfsTestVolume>(path, 0, sectors, kSector, false);
        v->TakeDeepRequest();
        v->fs.SetResultStore(&store);
        v->fs.m_strDevicePath = path;
        v->fs.m_llVolumeStart = 0;
        v->fs.m_llVolumeSectors = sectors;
        auto* run = new FreeSectorRun();
        run->llEndSector = sectors;
        AppendToList(v->fs.m_pFreeRunHead, v->fs.m_pFreeRunTail, run);
        return v;
    }

    static quint64 SectorsOf(const QByteArray& bytes) { return (bytes.size() + kSector - 1) / kSector; }

    static QList<std::pair<quint64, quint64>> Carved(const MacFileSys& fs, QStringList* types = nullptr)
    {
        QList<std::pair<quint64, quint64>> found;
        for (const MacCarvedFile* n = fs.m_pCarvedHead; n; n = n->pNext) {
            found << std::make_pair(n->llSector, n->found.length);
            if (types)
                *types << n->typeName;
        }
        return found;
    }

    TempDir dir;
    QByteArray jpeg;
    QByteArray pngBytes;
    FakeTreeView view;
    ResultStore store{&view};
};

TEST_F(HfsDeepScan, EverySectorIsExaminedUpToTheVolumesEnd)
{
    // A volume under one window, and one whose last run is shorter than a window:
    // the samples that end with the volume's last sector are found too.
    for (const quint64 sectors : {quint64(3000), quint64(20000)}) {
        SCOPED_TRACE(sectors);
        const quint64 pngAt = sectors - SectorsOf(pngBytes);
        auto v = Volume(sectors, {{100, jpeg}, {pngAt, pngBytes}});
        v->fs.ScanSectors();
        QStringList types;
        const QList<std::pair<quint64, quint64>> expected{{100, quint64(jpeg.size())},
                                                          {pngAt, quint64(pngBytes.size())}};
        EXPECT_EQ(Carved(v->fs, &types), expected);
        EXPECT_EQ(types, (QStringList{QStringLiteral("JPEG"), QStringLiteral("PNG")}));
    }
}

TEST_F(HfsDeepScan, CatalogLeafNodesFormRunsAndAreNotCarved)
{
    HfsCatalogImage catalog(4096);
    catalog.Folder(1, 16, QStringLiteral("Photos"));
    catalog.File(16, 17, QStringLiteral("a.jpg"), 1234);
    catalog.NewNode();
    catalog.File(16, 18, QStringLiteral("b.png"), 99);
    const QByteArray first = catalog.Node(0), second = catalog.Node(1);
    ASSERT_TRUE(MacFileSys::IsCatalogLeafNode(reinterpret_cast<const quint8*>(first.constData()), 4096));

    // Two 4096-byte nodes one after the other, and one alone further on.
    auto v = Volume(3000, {{800, first}, {808, second}, {2000, second}, {1500, jpeg}});
    v->fs.ScanSectors();
    QList<std::pair<quint64, quint32>> runs;
    for (const CatalogNodeRun* r = v->fs.m_pFoundRunHead; r; r = r->pNext) {
        EXPECT_EQ(r->dwNodeSize, 4096u);
        runs << std::make_pair(r->llFirstSector, r->dwSectorCount);
    }
    EXPECT_EQ(runs, (QList<std::pair<quint64, quint32>>{{800, 16}, {2000, 8}}));
    EXPECT_EQ(Carved(v->fs), (QList<std::pair<quint64, quint64>>{{1500, quint64(jpeg.size())}}));
}

TEST_F(HfsDeepScan, DamagedNodesAreRejected)
{
    HfsCatalogImage catalog(4096);
    catalog.Folder(1, 16, QStringLiteral("Photos"));
    catalog.File(16, 17, QStringLiteral("a.jpg"), 1234);
    const QByteArray good = catalog.Node(0);
    const auto be16 = [](QByteArray& b, int at, quint16 v) {
        b[at] = char(v >> 8);
        b[at + 1] = char(v);
    };
    const quint16 firstOffset = 14;
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"index node", [](QByteArray& b) { b[8] = 0; }},
        {"height 2", [](QByteArray& b) { b[9] = 2; }},
        {"reserved set", [](QByteArray& b) { b[13] = 1; }},
        {"no records", [&](QByteArray& b) { be16(b, 10, 0); }},
        {"odd offset", [&](QByteArray& b) { be16(b, 4096 - 4, 61); }},
        {"offsets fall", [&](QByteArray& b) { be16(b, 4096 - 4, firstOffset); }},
        {"name too long", [&](QByteArray& b) { be16(b, firstOffset + 6, 256); }},
        {"key past node", [&](QByteArray& b) { be16(b, firstOffset, 4096); }},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        c.damage(bad);
        EXPECT_FALSE(MacFileSys::IsCatalogLeafNode(reinterpret_cast<const quint8*>(bad.constData()), 4096))
            << c.what;
    }
}

// A 512-byte HFS leaf whose middle record offsets point far past the node,
// while the last one (the free space) lies inside it: no byte outside the
// node is read (the node is a buffer of its own size, so ASan sees any).
TEST(HfsCatalogLeafCheck, OffsetsPastThePlainHfsNodeAreNotFollowed)
{
    std::vector<quint8> node(512, 0);
    node[8] = 0xFF;
    node[9] = 0x01;
    qToBigEndian<quint16>(3, node.data() + 10);
    const quint16 offsets[] = {14, 60000, 60010, 100};
    for (int k = 0; k < 4; ++k)
        qToBigEndian<quint16>(offsets[k], node.data() + 512 - 2 * (k + 1));
    node[14] = 6;    // key length, a name of no characters
    node[22] = 1;    // a folder record
    EXPECT_FALSE(MacFileSys::IsHfsCatalogLeafNode(node.data()));
}

TEST_F(HfsDeepScan, ExtentsLeafNodesAreListedUnordered)
{
    struct Case {
        const char* what;
        QByteArray node;
        bool found;
    } cases[] = {
        {"two records", ExtentsLeaf(7, 3, 2), true},
        {"key length 11", ExtentsLeaf(7, 3, 2, 11), false},
        {"only the start past the volume", ExtentsLeaf(7, 3, 1, 10, 4000), true},
        {"start and count past the volume", ExtentsLeaf(7, 3, 1, 10, 4000, 4000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Volume(3000, {{1200, c.node}});
        v->fs.m_dwSectorsPerBlock = 8;   // 375 blocks
        v->fs.ScanSectors();
        QList<QList<quint64>> found;
        for (const ExtentsNodeInfo* e = v->fs.m_pExtentsNodeHead; e; e = e->pNext)
            found << QList<quint64>{e->llFirstSector, e->dwSectorCount, e->dwBackLink, e->dwForwardLink, e->dwOrder};
        QList<QList<quint64>> expected;
        if (c.found)
            expected << QList<quint64>{1200, 8, 3, 7, 10000000};
        EXPECT_EQ(found, expected);
        EXPECT_EQ(v->fs.m_pFoundRunHead, nullptr);
    }
}

// Found extents nodes as (first sector, order number), in list order.
QList<std::pair<quint64, quint32>> ExtentsOrder(const MacFileSys& fs)
{
    QList<std::pair<quint64, quint32>> found;
    for (const ExtentsNodeInfo* e = fs.m_pExtentsNodeHead; e; e = e->pNext)
        found << std::make_pair(e->llFirstSector, e->dwOrder);
    return found;
}

TEST_F(HfsDeepScan, ExtentsNodesAreOrderedAlongTheirForwardLinks)
{
    // 2048-byte blocks (4 sectors), 4096-byte nodes (8 sectors); the extents
    // file starts at block 100, so node n starts at sector 400 + 8n. The
    // chain is node 3 -> 1 -> 2; a node at 1500 hangs on no link.
    const quint32 unordered = MacFileSys::kUnorderedExtentsNode;
    struct Case {
        const char* what;
        quint32 lastForward;   // the forward link of node 2
        quint32 firstBack;     // the backward link of node 3
        QList<std::pair<quint64, quint32>> expected;
    } cases[] = {
        {"chain", 0, 0, {{424, 1}, {408, 2}, {416, 3}, {1500, 4}}},
        {"link back to the first node", 3, 0, {{424, 1}, {408, 2}, {416, 3}, {1500, 4}}},
        {"no first leaf: backward-link order", 0, 9,
         {{416, unordered}, {408, unordered}, {1500, unordered}, {424, unordered}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Volume(3000, {{408, ExtentsLeaf(2, 3, 1)},
                               {416, ExtentsLeaf(c.lastForward, 1, 1)},
                               {424, ExtentsLeaf(1, c.firstBack, 1)},
                               {1500, ExtentsLeaf(0, 7, 1)}});
        v->fs.m_dwSectorsPerBlock = 4;
        v->fs.m_pExtentsFileExtents.Append(100, 10);
        v->fs.ScanSectors();
        EXPECT_EQ(ExtentsOrder(v->fs), c.expected);
        ASSERT_NE(v->fs.m_pExtentsNodeTail, nullptr);
        EXPECT_EQ(v->fs.m_pExtentsNodeTail->pNext, nullptr);
        EXPECT_EQ(v->fs.m_pExtentsNodeTail->llFirstSector, c.expected.last().first);
    }
}

TEST_F(HfsDeepScan, NodesInTheJournalComeFromItsOwnPassAfterTheOthers)
{
    // The journal at sector 1000 spans 64 sectors (to 1056); a size that runs
    // past the volume covers the rest of it. A second journal (of a disk image
    // stored on the volume) keeps the first, and so does a header too small
    // for a journal. Either way every node is found, the journals' after the
    // others and unordered.
    const quint32 unordered = MacFileSys::kUnorderedExtentsNode;
    HfsCatalogImage catalog(4096);
    catalog.Folder(1, 16, QStringLiteral("Kept"));
    const QByteArray leaf = catalog.Node(0);
    struct Case {
        const char* what;
        quint64 size;
        QList<Placed> more;
        QList<std::pair<quint64, quint32>> expected;
    } cases[] = {
        {"inside the volume", 64 * 512, {}, {{400, unordered}, {2000, unordered}, {1016, unordered}}},
        {"past the volume", quint64(1) << 62, {}, {{400, unordered}, {1016, unordered}, {2000, unordered}}},
        {"a second journal", 64 * 512,
         {{1500, JournalHeader(64 * 512)}, {1516, ExtentsLeaf(0, 4, 1)}},
         {{400, unordered}, {2000, unordered}, {1016, unordered}, {1516, unordered}}},
        {"a header too small inside the first", 64 * 512, {{1040, JournalHeader(2048)}},
         {{400, unordered}, {2000, unordered}, {1016, unordered}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Volume(3000, QList<Placed>{{400, ExtentsLeaf(0, 1, 1)}, {1000, JournalHeader(c.size)},
                                            {1016, ExtentsLeaf(0, 2, 1)}, {1032, leaf},
                                            {2000, ExtentsLeaf(0, 3, 1)}} + c.more);
        v->fs.m_dwSectorsPerBlock = 8;
        v->fs.ScanSectors();
        EXPECT_EQ(ExtentsOrder(v->fs), c.expected);
        EXPECT_EQ(v->fs.m_pJournalExtentsHead, nullptr);
        ASSERT_NE(v->fs.m_pFoundRunHead, nullptr);
        EXPECT_EQ(v->fs.m_pFoundRunHead->llFirstSector, 1032u);
    }
}

// A FILE record as a volume stores it, with its own record number.
QByteArray FileRecord(quint32 own, quint8 flags, quint32 parent, bool named = true)
{
    TestRecord r('0', flags);
    r.StandardInfo(0);
    if (named)
        r.FileName(parent, QStringLiteral("n%1").arg(own), 1);
    r.ResidentData(QByteArray("data"));
    r.End();
    qToLittleEndian(own, r.Bytes() + 44);
    const auto stored = r.Stored();
    return QByteArray(reinterpret_cast<const char*>(stored.data()), int(stored.size()));
}

// The "." and ".." entries that start a FAT directory cluster.
QByteArray FatDirectoryStart(quint32 dot, quint32 dotDot)
{
    QByteArray s(512, '\0');
    const auto entry = [&](int at, const char* name, quint32 cluster) {
        std::memcpy(s.data() + at, name, 11);
        s[at + 11] = 0x10;
        qToLittleEndian(quint16(cluster >> 16), s.data() + at + 20);
        qToLittleEndian(quint16(cluster), s.data() + at + 26);
    };
    entry(0, ".          ", dot);
    entry(32, "..         ", dotDot);
    return s;
}

TEST_F(HfsDeepScan, ForeignRecordsAreListedOnceAndOnlyWhenUsable)
{
    auto v = Volume(3000, {{300, FileRecord(70, 3, 5)},            // a directory under the root
                           {310, FileRecord(70, 3, 5)},            // the same directory again
                           {320, FileRecord(5, 1, 5)},             // record 5 as a file
                           {330, FileRecord(80, 1, 70)},           // a file in the directory
                           {340, FileRecord(81, 1, 70, false)},    // no name, so no parent
                           {400, FatDirectoryStart(3, 2)},
                           {410, FatDirectoryStart(0x10000, 2)},   // "." beyond the volume
                           {2999, FileRecord(90, 1, 70).left(512)}}); // its second half missing
    v->fs.ScanSectors();
    QList<QList<quint64>> dirs;
    for (const ForeignDirNode* n = v->fs.m_pForeignDirHead; n; n = n->pNext)
        dirs << QList<quint64>{n->dwParent, n->llSector, n->dwOwnId, n->bKind};
    EXPECT_EQ(dirs, (QList<QList<quint64>>{{5, 300, 70, 0}, {2, 400, 3, 1}}));
    QList<QList<quint64>> records;
    for (const NtfsRecordInfo& r : v->fs.m_NtfsRecords)
        records << QList<quint64>{r.llSector, r.dwParent, r.dwOwn, r.bFile, r.bDirectory};
    EXPECT_EQ(records, (QList<QList<quint64>>{{300, 5, 70, 0, 1}, {330, 70, 80, 1, 0}}));
}

TEST_F(HfsDeepScan, FatDirectoryEntriesBecomeFilesAndFoldersByTheirRules)
{
    // A directory cluster at sector 1000 whose "." is cluster 10 (clusters of
    // one sector, so cluster c lies at sector 990 + c), and its subdirectory's
    // cluster 30 at sector 1020.
    const auto slot = [](QByteArray& dir, int at, const char* name83, quint8 attr, quint32 cluster, quint32 size) {
        std::memcpy(dir.data() + at, name83, 11);
        dir[at + 11] = char(attr);
        qToLittleEndian(quint16(cluster >> 16), dir.data() + at + 20);
        qToLittleEndian(quint16(cluster), dir.data() + at + 26);
        qToLittleEndian(size, dir.data() + at + 28);
    };
    QByteArray top = FatDirectoryStart(10, 0);
    // One long-name slot ("Long name.txt", 13 units) before its short entry.
    const QString longName = QStringLiteral("Long name.txt");
    top[64] = char(0x41);
    top[64 + 11] = 0x0F;
    const int unitsAt[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int u = 0; u < 13; ++u)
        qToLittleEndian(quint16(longName.at(u).unicode()), top.data() + 64 + unitsAt[u]);
    slot(top, 96, "LONGNA~1TXT", 0x20, 20, 100);
    slot(top, 128, "\xE5" "ELETED TXT", 0x20, 21, 5);      // deleted: shown with an X
    slot(top, 160, "ZEROATTRTXT", 0x00, 22, 5);             // attribute 0: not added
    slot(top, 192, "ONE     TXT", 0x20, 1, 5);              // cluster 1: not added
    slot(top, 224, "HUGE    TXT", 0x20, 23, 0xFFFFFFF0u);   // beyond the volume: not added
    slot(top, 256, "SUB        ", 0x10, 30, 0);
    QByteArray sub = FatDirectoryStart(30, 10);
    slot(sub, 64, "INNER   TXT", 0x20, 40, 7);
    auto v = Volume(3000, {{1000, top}, {1020, sub}});
    v->fs.m_dwSectorsPerBlock = 1;
    v->fs.ScanSectors();
    v->fs.BuildFatFolders();

    const QString dir = QStringLiteral("FATFolder(s)/Folder 0/Folder 10");
    const QMap<QString, QString> expected{{"FATFolder(s)", "d"},
                                          {"FATFolder(s)/Folder 0", "d"},
                                          {dir, "d"},
                                          {dir + "/Long name.txt", "r 100"},
                                          {dir + "/XELETED.TXT", "r 5"},
                                          {dir + "/SUB", "d"},
                                          {dir + "/SUB/INNER.TXT", "r 7"}};
    EXPECT_EQ(ResultListing(), expected);
    EXPECT_EQ(v->fs.m_byFatClusterSectors, 1);
}

TEST_F(HfsDeepScan, AnOfficeFileWithNoContainerStillGetsATypeName)
{
    // A user-defined type named "Office" sets no container or kind flag: the
    // find is taken for an older-format document.
    SelectWithUserDefinedType({}, "Office", "OFFX", 1);
    auto v = Volume(3000, {{500, QByteArray("OFFX and some bytes")}});
    v->fs.ScanSectors();
    QStringList names;
    EXPECT_EQ(Carved(v->fs, &names).size(), 1);
    EXPECT_EQ(names, QStringList{QStringLiteral("DOC")});
}

TEST_F(HfsDeepScan, StopLeavesWhatWasFoundAndClearsTheFlag)
{
    auto v = Volume(20000, {{100, jpeg}, {19000, pngBytes}});
    int reports = 0;
    QObject::connect(&v->fs, &MacFileSys::ProcessInfo, [&reports](const QString&) {
        if (++reports == 20)
            App().bStopFlag = 1;
    });
    v->fs.ScanSectors();
    EXPECT_EQ(App().bStopFlag, 0);
    EXPECT_EQ(Carved(v->fs), (QList<std::pair<quint64, quint64>>{{100, quint64(jpeg.size())}}));
}

TEST(HfsDeepScanReads, UnreadableSectorsAreTheOnlyOnesLost)
{
    // A source of 20,000 sectors whose sector k holds k; some cannot be read,
    // and a read that reaches one of them fails whole, as a device's does.
    const quint64 total = 20000;
    const std::set<quint64> bad{0, 5, 127, 128, 4000, 4001, 16447, 19999};
    const SectorReadFn read = [&](quint64 first, quint32 count, quint8* out) -> quint64 {
        if (first >= total)
            return 0;
        const quint64 n = std::min<quint64>(count, total - first);
        for (quint64 s = first; s < first + n; ++s)
            if (bad.count(s))
                return 0;
        for (quint64 s = 0; s < n; ++s) {
            const quint64 value = first + s;
            std::memcpy(out + s * kSector, &value, sizeof value);
        }
        return n * kSector;
    };
    for (const quint64 start : {quint64(0), quint64(16384 * 1 - 100)}) {
        const quint32 sectors = 16448;
        std::vector<quint8> buffer(sectors * kSector, 0xAA);
        std::vector<bool> readable;
        ReadSectorsSkippingBad(read, kSector, start, sectors, buffer.data(), &readable);
        for (quint32 k = 0; k < sectors; ++k) {
            const quint64 s = start + k;
            const bool expected = s < total && !bad.count(s);
            ASSERT_EQ(readable[k], expected) << "sector " << s;
            quint64 held = 0;
            std::memcpy(&held, buffer.data() + quint64(k) * kSector, sizeof held);
            ASSERT_EQ(held, expected ? s : 0) << "sector " << s;
        }
    }
}

TEST_F(HfsDeepScan, RawDataFoldersHoldAtMost2500FilesAndTakeTheirOwnIds)
{
    const QString path = dir.file(QStringLiteral("empty.img"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(512 * kSector));
    f.close();
    HfsTestVolume v(path, 0, 512, kSector, false);
    v.fs.SetResultStore(&store);
    // The catalog gathering gave the id the counter holds to a duplicate.
    const quint32 taken = 0xFFFFFFF0u - 1;
    App().dwNextSyntheticId = taken;
    const auto carve = [&](const QString& type, quint64 sector, quint64 length, const QString& title) {
        auto* n = new MacCarvedFile();
        n->typeName = type;
        n->llSector = sector;
        n->found.extension = type;
        n->found.length = length;
        n->found.title = title;
        AppendToList(v.fs.m_pCarvedHead, v.fs.m_pCarvedTail, n);
    };
    for (quint64 k = 0; k < 5001; ++k)
        carve(QStringLiteral("JPEG"), 1000 + k, 10 + k, QString());
    carve(QStringLiteral("PNG"), 99, 321, QStringLiteral("Title/With:Slash"));
    v.fs.BuildRawData();

    const auto listing = ResultListing();
    QMap<QString, int> perFolder;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        if (parts.size() == 3)
            perFolder[parts[1]] += 1;
    }
    const QString raw = QStringLiteral("Raw Data");
    EXPECT_EQ(listing.value(raw), QStringLiteral("d"));
    EXPECT_EQ(perFolder, (QMap<QString, int>{{"JPEG", 2500}, {"JPEG1", 2500}, {"JPEG2", 1}, {"PNG", 1}}));
    EXPECT_EQ(listing.value(raw + QStringLiteral("/JPEG/1000.JPEG")), QStringLiteral("r 10"));
    EXPECT_EQ(listing.value(raw + QStringLiteral("/JPEG1/3500.JPEG")), QStringLiteral("r 2510"));
    EXPECT_EQ(listing.value(raw + QStringLiteral("/JPEG2/6000.JPEG")), QStringLiteral("r 5010"));
    EXPECT_EQ(listing.value(raw + QStringLiteral("/PNG/Title-With-Slash.PNG")), QStringLiteral("r 321"));
    EXPECT_EQ(v.fs.m_pCarvedHead, nullptr);

    // Every entry its own id: Raw Data, 4 folders and 5002 files below the one taken.
    QSet<quint32> ids;
    int synthetic = 0;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        EXPECT_NE(e->dwId, taken);
        if (e->dwId >= taken - 5007 && e->dwId < taken) {
            ++synthetic;
            ids.insert(e->dwId);
        }
    }
    EXPECT_EQ(synthetic, 5007);
    EXPECT_EQ(ids.size(), 5007);
    EXPECT_EQ(App().dwNextSyntheticId, taken - 5007);
    EXPECT_EQ(App().dwFileCount, 5002u);
}

} // namespace
