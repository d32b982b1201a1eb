/*
 * Runs the catalog scan of RebuildThread on whole volume images and compares the records it stores
 * with an independent account of the same volume. That account is either what The Sleuth Kit lists
 * before the damage or the layout the volume builder reports. The tests zero chosen catalog nodes,
 * run the pass or its first steps, and then look at the record store and the signals. Where the
 * whole pass runs to its end, a hash also shows that the image was left unchanged. The helpers
 * make the volumes, and the lists are sorted on both sides, so the order of discovery does not
 * matter.
 */
#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"
#include "support/hfs/HfsToolImages.h"
#include "TestFiles.h"
#include "repair/engine/RebuildThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace {

// One catalog record as (parent, name, type, ID); a thread carries its item's parent and name.
using Rec = std::tuple<quint32, QString, quint16, quint32>;

// Folders and files as `fls -r -p` lists them on the intact volume, each with its thread.
std::vector<Rec> FlsRecords(const QString& image)
{
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-f"), QStringLiteral("hfs"),
                                                                QStringLiteral("-r"), QStringLiteral("-p"), image});
    // Starts with the root, ID 2 under the empty path, so that items at the top level find their
    // parent.
    QMap<QString, quint32> folderIds{{QString(), 2}};
    std::vector<Rec> records;
    // Matches lines such as "d/d 20:", a tab and the path. Lines of another shape are skipped.
    const QRegularExpression line(QStringLiteral(R"(^(\S)/(\S) (\d+):\t(.*)$)"));
    for (const QString& text : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        const quint32 id = m.captured(3).toUInt();
        const QString path = m.captured(4);
        if (id < 16)
            continue;   // the volume's special files
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // The parent is looked up by path, which works because a folder is listed before what it
        // holds; a path not yet seen would give 0.
        const QString folder = slash < 0 ? QString() : path.left(slash);
        const quint16 type = m.captured(1) == QLatin1String("d") ? 1 : 2;
        if (type == 1)
            folderIds.insert(path, id);
        records.push_back({folderIds.value(folder), path.mid(slash + 1), type, id});
        // Type 1 becomes 3 and type 2 becomes 4, the thread that belongs to each item.
        records.push_back({folderIds.value(folder), path.mid(slash + 1), quint16(type + 2), id});
    }
    std::sort(records.begin(), records.end());
    return records;
}

// The store's records other than the root's and the lost-items folder's.
std::vector<Rec> StoreRecords(const CatalogRecordStore& store)
{
    std::vector<Rec> records;
    // The root and its thread have parent 1, and the lost-items records are the ones that carry
    // bytes of their own. Neither kind is in the list made from fls.
    for (const auto& r : store.Records())
        if (r->parentId != 1 && r->bytes.isEmpty())
            records.push_back({r->parentId, r->name, r->recordType, r->id});
    std::sort(records.begin(), records.end());
    return records;
}

// Zeroes every catalog node that is not a leaf (header, index and map nodes).
void ZeroNonLeafNodes(const QString& image, quint32 blockSize)
{
    // File 4 is the catalog; its contents come out as one continuous fork, whatever pieces it is
    // stored in.
    const QByteArray catalog = HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-f"), QStringLiteral("hfs"), image,
                                                                      QStringLiteral("4")});
    ASSERT_GE(catalog.size(), 34);
    // The node size is the 16-bit number at byte 32 of the header node, 18 bytes into the header
    // record that follows the 14-byte descriptor. The size check above covers these two bytes.
    const quint32 nodeSize = qFromBigEndian<quint16>(catalog.constData() + 32);
    const ExtentInfoList runs = IstatRuns(image, 4);
    // The catalog may be fragmented, so a fork offset cannot simply be added to a start on the
    // volume.
    std::vector<quint64> forkToVolume;   // volume byte of each fork block
    for (const ExtentInfo& e : runs)
        for (quint32 b = 0; b < e.blockCount; ++b)
            forkToVolume.push_back(quint64(e.startBlock + b) * blockSize);
    int zeroed = 0;
    for (quint64 at = 0; at + nodeSize <= quint64(catalog.size()); at += nodeSize) {
        // Byte 8 of a node is its kind, and 0xFF marks a leaf, which must survive.
        if (quint8(catalog.at(int(at + 8))) == 0xFF)
            continue;
        // Steps by the smaller of block and node, because the blocks of one node may lie apart. A
        // 4096-byte node on 512-byte blocks takes eight writes; where a block holds several nodes,
        // one write at the remainder is enough.
        for (quint64 b = at; b < at + nodeSize; b += std::min<quint64>(blockSize, nodeSize))
            PutBytes(image, qint64(forkToVolume[b / blockSize] + b % blockSize),
                     QByteArray(int(std::min<quint64>(blockSize, nodeSize)), '\0'));
        ++zeroed;
    }
    EXPECT_GE(zeroed, 2) << "a header node and at least one index node";
}

// The number is read from text, and text that is not a number gives 0.
quint32 FsstatBlockSize(const QString& image)
{
    return FsstatValue(HostToolOutput(QStringLiteral("fsstat"), {QStringLiteral("-f"), QStringLiteral("hfs"), image}),
                       QStringLiteral("Allocation Block Size"))
        .trimmed()
        .toUInt();
}

QString NamedFile(int i)
{
    // The run of x grows from one to seven and starts over, so records differ in length and their
    // offsets are not evenly spaced. 8 gives "file 008 xx.txt".
    return QStringLiteral("file %1 %2.txt").arg(i, 3, 10, QLatin1Char('0')).arg(QString(i % 7 + 1, QLatin1Char('x')));
}

// A tree of three folders of files, enough for several leaves and an index node.
QString MakeTree(const TempDir& dir)
{
    const QString tree = dir.file(QStringLiteral("tree"));
    // File i goes into folder i % 3, fifty to each. With the folders that is 153 items, or 306
    // records with their threads.
    for (int i = 0; i < 150; ++i)
        WriteBytesMakingFolders(tree + QStringLiteral("/folder %1/").arg(i % 3) + NamedFile(i), QByteArray::number(i));
    return tree;
}

// A kind of volume to test; make returns the path of the image, or an empty string when it could
// not be made.
struct VolumeCase {
    const char* name;
    std::function<QString(const TempDir&)> make;
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

// Writes the same tree as MakeTree, but through the volume builder. A caller that needs to know
// where each record was put passes written. The image name is fixed, so a second call with the
// same folder uses the same path.
QString Builder(const TempDir& dir, const HfsVolumeOptions& options, HfsVolumeLayout* written = nullptr)
{
    HfsVolumeBuilder builder(options);
    for (int f = 0; f < 3; ++f) {
        const quint32 folder = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("folder %1").arg(f));
        // Starting at f and stepping by 3 gives each folder the files that i % 3 gives it in
        // MakeTree.
        for (int i = f; i < 150; i += 3)
            builder.AddFile(folder, NamedFile(i), QByteArray::number(i));
    }
    const QString path = dir.file(QStringLiteral("builder.img"));
    const HfsVolumeLayout layout = builder.Write(path);
    EXPECT_TRUE(layout.error.isEmpty()) << layout.error.toStdString();
    if (written)
        *written = layout;
    return path;
}

HfsVolumeOptions Options(quint32 blockSize, quint32 nodeSize, bool hfsx = false, int fragments = 1)
{
    HfsVolumeOptions o;
    o.blockSize = blockSize;
    o.catalogNodeSize = nodeSize;
    o.hfsx = hfsx;
    o.catalogFragments = fragments;
    // Small leaves on purpose: 306 records at 12 to a leaf need at least 26 leaves, and so index
    // nodes above them.
    o.maxRecordsPerLeaf = 12;
    return o;
}

class CatalogScanOfRealCatalogs : public testing::TestWithParam<VolumeCase> {};

TEST_P(CatalogScanOfRealCatalogs, WithoutHeaderAndIndexNodesTheStoreHoldsEveryRecord)
{
    TempDir dir;
    const QString image = GetParam().make(dir);
    ASSERT_FALSE(image.isEmpty());
    // Must be read before the damage, since fls depends on the nodes zeroed below.
    const std::vector<Rec> expected = FlsRecords(image);
    // The tree alone gives 306, so a listing that failed or was misread stops the test here and
    // cannot match an equally empty store.
    ASSERT_GE(expected.size(), 300u);
    ZeroNonLeafNodes(image, FsstatBlockSize(image));
    bool ok = true;
    // Shows that the damage is real: a reader that goes through the header and the index nodes
    // must fail now.
    RunHost(QStringLiteral("fls"), {QStringLiteral("-f"), QStringLiteral("hfs"), QStringLiteral("-r"), image}, &ok);
    EXPECT_FALSE(ok) << "The Sleuth Kit still reads the damaged catalog";
    // Taken after the damage, so that only a write by the pass itself could change it.
    const QByteArray before = Sha256(image);

    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    RebuildThread thread;
    const QStringList signalNames = RunPass(thread, ImageDrive(image, 512), dir.path());
    EXPECT_FALSE(signalNames.contains(QStringLiteral("NotRepaired")));
    EXPECT_EQ(StoreRecords(thread.RecordStore()), expected);
    // A completed pass has given the lost-items folder an ID; the stopped pass further down leaves
    // it 0.
    EXPECT_NE(thread.RecordStore().LostItem_Id, 0u);
    EXPECT_GT(thread.RecordStore().nextCatalogID, std::get<3>(expected.back()));
    EXPECT_EQ(Sha256(image), before);
}

// The same tree from two different writers, with blocks both smaller than a node and equal to one,
// and with a catalog in one piece and in five.
INSTANTIATE_TEST_SUITE_P(
    Volumes, CatalogScanOfRealCatalogs,
    testing::Values(
        VolumeCase{"xorriso, 512-byte blocks",
                   [](const TempDir& d) {
                       const QString v = d.file(QStringLiteral("x512.img"));
                       return MakeXorrisoHfsPlus(MakeTree(d), 512, v) ? v : QString();
                   }},
        VolumeCase{"xorriso, 2048-byte blocks",
                   [](const TempDir& d) {
                       const QString v = d.file(QStringLiteral("x2048.img"));
                       return MakeXorrisoHfsPlus(MakeTree(d), 2048, v) ? v : QString();
                   }},
        VolumeCase{"builder, 4096-byte nodes", [](const TempDir& d) { return Builder(d, Options(4096, 4096)); }},
        VolumeCase{"builder, HFSX, 8192-byte nodes",
                   [](const TempDir& d) { return Builder(d, Options(4096, 8192, true)); }},
        VolumeCase{"builder, 512-byte blocks, catalog in five pieces",
                   [](const TempDir& d) { return Builder(d, Options(512, 4096, false, 5)); }}));

// A record's place and what it says: (type, ID, node, offset, parent, name); a
// thread's key holds neither parent nor name, so they are left out.
using Placed = std::tuple<quint16, quint32, quint32, quint32, quint32, QString>;

Placed Place(quint16 type, quint32 id, quint32 node, quint32 offset, quint32 parent, const QString& name)
{
    // Both lists go through here, so the fields left out compare equal, while node and offset
    // still tell one thread from another.
    return type >= 3 ? Placed{type, id, node, offset, 0, QString()} : Placed{type, id, node, offset, parent, name};
}

TEST(CatalogScanOfOneLostLeaf, TheStoreLacksExactlyTheRecordsOfThatLeaf)
{
    TempDir dir;
    HfsVolumeLayout layout;
    const QString image = Builder(dir, Options(4096, 4096), &layout);
    ASSERT_FALSE(image.isEmpty());
    // Gathers one node number for each record, then sorts, because std::unique drops only
    // neighbouring duplicates.
    std::vector<quint32> leaves;
    for (const HfsCatalogPlace& r : layout.catalogRecords)
        leaves.push_back(r.place.node);
    std::sort(leaves.begin(), leaves.end());
    leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
    // With three or more leaves the middle one has a leaf on either side, so the scan must carry
    // on past the gap.
    ASSERT_GE(leaves.size(), 3u);
    const quint32 lost = leaves[leaves.size() / 2];
    PutBytes(image, qint64(layout.NodeOffset(layout.catalogFile, 4096, lost)), QByteArray(4096, '\0'));
    std::vector<Placed> expected;
    for (const HfsCatalogPlace& r : layout.catalogRecords)
        if (r.place.node != lost)
            expected.push_back(Place(r.recordType, r.cnid, r.place.node, r.place.offset, r.parent, r.name));
    // Unlike the list from StoreRecords, this one keeps the records with parent 1, and so does the
    // one it is compared with.
    std::sort(expected.begin(), expected.end());

    // The flag is global and outlives a test, and the stop test sets it. It is cleared here
    // because the steps are called directly.
    bStopFlag = false;
    RebuildThread thread;
    thread.CleanList();
    thread.InitialSettings(ImageDrive(image, 512), dir.path());
    // The scan depends on the volume's structures having been read, so a failure here ends the
    // test.
    ASSERT_TRUE(thread.FillAllStructureTypes());
    thread.OrphanFolder();
    thread.ScanCatalogNodes();
    std::vector<Placed> found;
    // Records with bytes of their own are not from the volume's leaves and are left out.
    for (const auto& r : thread.RecordStore().Records())
        if (r->bytes.isEmpty())
            found.push_back(Place(r->recordType, r->id, r->nodeNumber, r->offsetInNode, r->parentId, r->name));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}

TEST(CatalogScanStop, AStopInTheFirstBatchEndsThePassWithoutTheCleanUp)
{
    TempDir dir;
    const QString image = Builder(dir, Options(4096, 4096));
    ASSERT_FALSE(image.isEmpty());
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    RebuildThread thread;
    // Raises the stop flag from inside the pass, at the moment the signal arrives, so the stop
    // comes at the same point on each run.
    const QStringList signalNames = RunPass(thread, ImageDrive(image, 512), dir.path(), [](const QString& name) {
        if (name == QLatin1String("ColorChangeY"))
            bStopFlag = true;
    });
    // Nothing may be signalled after the stop, so this signal has to be the last one.
    EXPECT_EQ(signalNames.last(), QStringLiteral("ColorChangeY"));
    // Only the planted lost-items records, still under their first ID.
    ASSERT_EQ(thread.RecordStore().Records().size(), 2u);
    for (const auto& r : thread.RecordStore().Records())
        EXPECT_EQ(r->id, 0x7FFFFFFFu);
    // The ID is assigned only in a later stage, which a stopped pass must not reach.
    EXPECT_EQ(thread.RecordStore().LostItem_Id, 0u);
}

// What hfsutils list of a copy of the image: they keep their mount under HOME, so a private one.
QString HlsListing(const QString& image)
{
    TempDir home;
    // The tools work on a copy, so the hash the test takes of the image cannot be changed by
    // listing it.
    const QString copy = home.file(QStringLiteral("copy.img"));
    EXPECT_TRUE(QFile::copy(image, copy));
    // Saved and put back below, because the environment belongs to the whole test process.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    bool mounted = false;
    bool listed = false;
    bool unmounted = false;
    // The three calls depend on each other: hls lists the volume that hmount recorded under HOME,
    // and humount has to run before HOME is restored and the folder goes away.
    RunHost(QStringLiteral("hmount"), {copy}, &mounted);
    const QString listing = RunHost(QStringLiteral("hls"), {QStringLiteral("-R"), QStringLiteral("-l")}, &listed);
    RunHost(QStringLiteral("humount"), {}, &unmounted);
    qputenv("HOME", savedHome);
    EXPECT_TRUE(mounted && listed && unmounted) << "hmount/hls/humount (hfsutils) failed";
    return listing;
}

TEST(CatalogScanOfPlainHfs, EndsNotRepairedAndLeavesTheVolumeAsItWas)
{
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    // The sizes run from 0 to 11000 bytes, so an empty file is among them. The names have at most
    // 20 characters, within the 31 that HFS allows.
    for (int i = 0; i < 12; ++i)
        WriteBytesMakingFolders(tree + QLatin1Char('/') + NamedFile(i), QByteArray(1000 * i, 'h'));
    const QString image = dir.file(QStringLiteral("classic.img"));
    ASSERT_TRUE(MakeClassicHfs(tree, 4, image));
    const QString listing = HlsListing(image);
    // Makes sure that the listing shows the files; two empty listings would also compare equal at
    // the end.
    ASSERT_TRUE(listing.contains(NamedFile(11))) << listing.toStdString();
    const QByteArray before = Sha256(image);

    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    RebuildThread thread;
    const QStringList signalNames = RunPass(thread, ImageDrive(image, 512, 1), dir.path());
    // Reported exactly once and, by the next check, as the last signal.
    EXPECT_EQ(signalNames.filter(QStringLiteral("NotRepaired")).size(), 1);
    EXPECT_EQ(signalNames.last(), QStringLiteral("NotRepaired"));
    // Not even the lost-items records are there, unlike after a pass that was stopped during the
    // scan.
    EXPECT_TRUE(thread.RecordStore().Records().empty());
    EXPECT_EQ(Sha256(image), before);
    EXPECT_EQ(HlsListing(image), listing);
}

} // namespace
