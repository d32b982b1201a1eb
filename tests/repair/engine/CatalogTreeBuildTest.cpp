#include "../../common/PartitionTestSupport.h"
#include "BTreeCheck.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "support/hfs/HfsToolImages.h"
#include "support/hfs/HfsVolumeBuilder.h"
#include "repair/engine/CatalogTreeBuilder.h"
#include "repair/engine/RebuildThread.h"
#include "common/ByteOrder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <ostream>

#include <gtest/gtest.h>

namespace {

const std::atomic<bool> kGo{false};


// A volume's catalog as The Sleuth Kit sees it: its bytes and its extents.
struct Catalog {
    QString image;
    quint32 blockSize = 0;
    quint32 nodeSize = 0;
    bool hfsx = false;
    ExtentInfoList extents;
    QByteArray bytes;

    qint64 ImageByte(qint64 forkByte) const
    {
        for (const ExtentInfo& e : extents) {
            const qint64 length = qint64(e.blockCount) * blockSize;
            if (forkByte < length)
                return qint64(e.startBlock) * blockSize + forkByte;
            forkByte -= length;
        }
        return -1;
    }
    // Reads or writes fork bytes of `image` through the extents, one block at a time.
    bool Io(const QString& path, qint64 forkByte, QByteArray* data, bool write) const
    {
        QFile f(path);
        if (!f.open(write ? QIODevice::ReadWrite : QIODevice::ReadOnly))
            return false;
        if (!write)
            data->resize(data->size());
        for (qint64 done = 0; done < data->size(); done += blockSize) {
            const qint64 at = ImageByte(forkByte + done);
            if (at < 0 || !f.seek(at))
                return false;
            const qint64 n = std::min<qint64>(blockSize - (forkByte + done) % blockSize, data->size() - done);
            if (write ? f.write(data->constData() + done, n) != n : f.read(data->data() + done, n) != n)
                return false;
        }
        return true;
    }
};

Catalog ReadCatalog(const QString& image)
{
    Catalog c;
    c.image = image;
    QFile f(image);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    f.seek(1024);
    const QByteArray header = f.read(512);
    c.blockSize = ReadBE32(header.constData() + 40);
    c.hfsx = header.startsWith("HX");
    c.extents = IstatRuns(image, 4);
    c.bytes = HostToolBytes("icat", {"-f", "hfs", image, "4"});
    c.nodeSize = c.bytes.size() > 34 ? ReadBE16(c.bytes.constData() + 32) : 0;
    return c;
}

// A record the damage took: the raw scan never finds it.
using LostRecord = std::function<bool(const _CatalogAttributeInfo&)>;

// The store a raw scan of the intact leaves gives: every record with its place,
// those `lost` takes left out.
void FillStore(const BTreeCheck& intact, CatalogRecordStore* store, const LostRecord& lost = {})
{
    for (const BTreeLeafRecord& r : intact.records) {
        _CatalogAttributeInfo info;
        info.nodeNumber = r.node;
        info.offsetInNode = r.offset;
        const quint32 body = 2 + ReadBE16(r.bytes.constData());
        info.recordType = ReadBE16(r.bytes.constData() + body);
        if (info.recordType == 3 || info.recordType == 4) {
            info.id = ReadBE32(r.bytes.constData() + 2);
            info.parentId = ReadBE32(r.bytes.constData() + body + 4);
            info.recordLength = body + 10 + 2 * ReadBE16(r.bytes.constData() + body + 8);
        } else {
            info.parentId = ReadBE32(r.bytes.constData() + 2);
            info.id = ReadBE32(r.bytes.constData() + body + 8);
            info.recordLength = body + (info.recordType == 1 ? 88 : 248);
        }
        info.name = CatalogKeyName(r.bytes);
        if (!lost || !lost(info))
            store->Append(info);
    }
}

QString Fls(const QString& image)
{
    bool ok = false;
    const QString out = RunHost("fls", {"-r", "-p", "-f", "hfs", image}, &ok);
    EXPECT_TRUE(ok) << "fls failed on " << image.toStdString();
    return out;
}

struct RoundTrip {
    QString copy;   // the damaged copy with the new catalog
    QString intactListing;
    QString listing;
    CatalogBuildResult result;
    BTreeCheck check;
};

// Zeroes the header and index nodes (and `alsoZero` nodes) of a copy, builds
// the tree from the intact leaves' store (less the `lost` records, the volumes
// `listedNames` listed), writes it over the copy's catalog.
RoundTrip Rebuild(const TempDir& dir, const QString& image, const QList<quint32>& alsoZero = {},
                  const LostRecord& lost = {}, const QStringList& listedNames = {})
{
    RoundTrip t;
    const Catalog c = ReadCatalog(image);
    EXPECT_GE(c.nodeSize, 512u);
    const quint8 compare = quint8(c.bytes.at(51));
    const BTreeCheck intact = CheckBTree(c.bytes, CatalogKeyCompare(compare));
    EXPECT_TRUE(intact.faults.isEmpty()) << intact.faults.join("; ").toStdString();
    t.intactListing = Fls(image);

    const QString copy = dir.file("damaged.img");
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(image, copy));
    QSet<quint32> zero{0};
    for (quint32 n = 1; n < quint32(c.bytes.size()) / c.nodeSize; ++n)
        if (c.bytes.at(qint64(n) * c.nodeSize + 8) == 0)
            zero << n;
    for (quint32 n : alsoZero)
        zero << n;
    for (quint32 n : zero) {
        QByteArray zeros(int(c.nodeSize), '\0');
        EXPECT_TRUE(c.Io(copy, qint64(n) * c.nodeSize, &zeros, true));
    }

    CatalogRecordStore store;
    FillStore(intact, &store, lost);
    auto readNode = [&c, copy](quint32 n, QByteArray* node) {
        *node = QByteArray(int(c.nodeSize), '\0');
        return c.Io(copy, qint64(n) * c.nodeSize, node, false);
    };
    QByteArray header;
    EXPECT_TRUE(readNode(0, &header));
    // The header is gone: the compare type comes from the volume's signature.
    const BTreeHeaderValues h = CatalogTreeBuilder::HeaderValues(header, c.nodeSize, c.hfsx, c.bytes.size(), 0);
    EXPECT_EQ(h.keyCompareType, compare);
    CatalogTreeBuilder builder(store, readNode, h, kGo, listedNames);
    t.result = builder.RebuildCatalogDirectory(dir.file(".CatalogRebuild"), dir.file(".CatalogBTree"));
    EXPECT_TRUE(t.result.ok) << t.result.error.toStdString();
    QByteArray tree = FileContents(dir.file(".CatalogBTree"));
    t.check = CheckBTree(tree, CatalogKeyCompare(compare));
    EXPECT_TRUE(t.check.faults.isEmpty()) << t.check.faults.join("; ").toStdString();
    EXPECT_TRUE(c.Io(copy, 0, &tree, true));
    t.listing = Fls(copy);
    t.copy = copy;
    return t;
}

} // namespace

TEST(CatalogTreeBuild, XorrisoCatalogWithoutHeaderAndIndexNodesReadsBackWhole)
{
    TempDir dir;
    const QString tree = MakeXorrisoTree(dir);
    for (int blockSize : {512, 2048}) {
        const QString volume = dir.file(QStringLiteral("x%1.hfs").arg(blockSize));
        ASSERT_TRUE(MakeXorrisoHfsPlus(tree, blockSize, volume));
        const RoundTrip t = Rebuild(dir, volume);
        EXPECT_EQ(t.listing, t.intactListing) << blockSize;
        EXPECT_FALSE(t.listing.contains("r/-"));
        EXPECT_EQ(Md5s(dir.file("damaged.img"), t.listing, 7), Md5s(volume, t.intactListing, 7)) << blockSize;
        EXPECT_EQ(t.result.unreadable, 0u);
        EXPECT_EQ(t.result.movedToLostItems, 0u);
        EXPECT_EQ(t.result.fileCount, 6u * 60 + 7);
        EXPECT_EQ(t.result.folderCount, 6u);
    }
}

TEST(CatalogTreeBuild, BuilderCatalogsReadBackWhole)
{
    struct Case {
        const char* what;
        HfsVolumeOptions options;
    };
    HfsVolumeOptions hfsx;
    hfsx.hfsx = true;
    hfsx.catalogNodeSize = 8192;
    hfsx.extraCatalogNodes = 16;
    HfsVolumeOptions small;
    small.extraCatalogNodes = 16;
    small.catalogNodeSize = 4096;
    small.maxRecordsPerLeaf = 5;
    small.catalogFragments = 3;
    for (const Case& c : {Case{"HFSX, 8192-byte nodes", hfsx}, Case{"HFS+, 4096-byte nodes, fragmented", small}}) {
        TempDir dir;
        HfsVolumeBuilder b(c.options);
        const quint32 docs = b.AddFolder(HfsVolumeBuilder::kRootFolder, "Docs");
        const quint32 sub = b.AddFolder(docs, "sub");
        quint32 target = 0;
        for (int i = 0; i < 150; ++i) {
            const quint32 id = b.AddFile(i % 2 ? docs : sub, QStringLiteral("f%1").arg(i), QByteArray::number(i).repeated(i + 3));
            target = target ? target : id;
        }
        b.AddFile(HfsVolumeBuilder::kRootFolder, "Readme", "upper");
        b.AddFile(HfsVolumeBuilder::kRootFolder, c.options.hfsx ? "readme" : "readme2", "lower");
        b.AddHardLink(HfsVolumeBuilder::kRootFolder, "link", target);
        const HfsVolumeLayout l = b.Write(dir.file("v.img"));
        ASSERT_TRUE(l.error.isEmpty()) << l.error.toStdString();
        const RoundTrip t = Rebuild(dir, dir.file("v.img"));
        EXPECT_EQ(t.listing, t.intactListing) << c.what;
        EXPECT_FALSE(t.listing.contains("r/-")) << c.what;
        EXPECT_EQ(Md5s(dir.file("damaged.img"), t.listing, 7), Md5s(dir.file("v.img"), t.intactListing, 7)) << c.what;
    }
}

// A leaf lost as well: its records are skipped whole, and so are the threads
// of the items they held; the files of a folder whose record was there go to
// the root (no lost-items folder is planted here).
TEST(CatalogTreeBuild, ALostLeafDropsExactlyItsRecords)
{
    TempDir dir;
    HfsVolumeOptions o;
    o.maxRecordsPerLeaf = 4;
    o.extraCatalogNodes = 16;
    HfsVolumeBuilder b(o);
    QMap<quint32, QString> folders;
    for (int f = 0; f < 5; ++f) {
        const quint32 id = b.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("d%1").arg(f));
        folders[id] = QStringLiteral("d%1").arg(f);
        for (int i = 0; i < 6; ++i)
            b.AddFile(id, QStringLiteral("d%1f%2").arg(f).arg(i), "x");
    }
    const HfsVolumeLayout l = b.Write(dir.file("v.img"));
    ASSERT_TRUE(l.error.isEmpty());
    const Catalog c = ReadCatalog(dir.file("v.img"));
    const BTreeCheck intact = CheckBTree(c.bytes, CatalogKeyCompare(kCaseFoldingCompare));
    auto type = [](const QByteArray& r) { return ReadBE16(r.constData() + 2 + ReadBE16(r.constData())); };
    auto id = [&](const QByteArray& r) { return type(r) >= 3 ? ReadBE32(r.constData() + 2) : ReadBE32(r.constData() + 2 + ReadBE16(r.constData()) + 8); };
    quint32 leaf = 0;
    for (const BTreeLeafRecord& r : intact.records)
        if (type(r.bytes) == 1 && CatalogKeyName(r.bytes) == "d2")
            leaf = r.node;
    ASSERT_NE(leaf, 0u);
    QSet<quint32> lostIds, lostThreads;
    int inLeaf = 0;
    for (const BTreeLeafRecord& r : intact.records)
        if (r.node == leaf) {
            ++inLeaf;
            (type(r.bytes) <= 2 ? lostIds : lostThreads) << id(r.bytes);
        }
    int kept = 0;
    for (const BTreeLeafRecord& r : intact.records)
        kept += r.node != leaf && !(type(r.bytes) >= 3 && lostIds.contains(id(r.bytes)));

    const RoundTrip t = Rebuild(dir, dir.file("v.img"), {leaf});
    EXPECT_EQ(t.result.unreadable, quint32(inLeaf));
    EXPECT_EQ(t.result.placed, quint32(kept));
    EXPECT_EQ(t.result.duplicateKeys, 0u);
    for (const BTreeLeafRecord& r : intact.records) {
        // A folder without its thread cannot be entered by name (The Sleuth Kit shows it as "d/-").
        if (type(r.bytes) != 2 || lostThreads.contains(ReadBE32(r.bytes.constData() + 2)))
            continue;
        const quint32 parent = ReadBE32(r.bytes.constData() + 2);
        const QString folder = lostIds.contains(parent) ? QString() : folders.value(parent) + "/";
        const QString line = QStringLiteral(":\t%1%2\n").arg(folder, CatalogKeyName(r.bytes));
        EXPECT_EQ((t.listing + "\n").contains(line), r.node != leaf) << line.toStdString();
    }
    for (quint32 folder : lostIds) {
        if (folders.contains(folder)) {
            EXPECT_FALSE((t.listing + "\n").contains(":\t" + folders.value(folder) + "\n"));
        }
    }
}

// The old header's values are kept where it can be read; else the volume's kind decides.
TEST(CatalogTreeBuild, HeaderValuesComeFromTheOldHeaderWhereItCanBeRead)
{
    QByteArray old(4096, '\0');
    old[8] = 1;
    old[10] = 0, old[11] = 3;
    qToBigEndian<quint16>(4096, old.data() + 32);
    qToBigEndian<quint16>(516, old.data() + 34);
    qToBigEndian<quint32>(0x12345, old.data() + 46);
    old[51] = char(kCaseFoldingCompare);
    qToBigEndian<quint32>(6, old.data() + 52);
    QByteArray otherSize = old;
    qToBigEndian<quint16>(8192, otherSize.data() + 32);
    struct Case {
        const char* what;
        QByteArray node;
        bool hfsx;
        quint8 compare;
        quint32 clump;
    };
    const Case cases[] = {
        {"readable header on HFSX keeps its case-folding compare", old, true, kCaseFoldingCompare, 0x12345},
        {"zeroed header on HFSX: binary", QByteArray(4096, '\0'), true, kBinaryCompare, 777},
        {"zeroed header on HFS Plus: case-folding", QByteArray(4096, '\0'), false, kCaseFoldingCompare, 777},
        {"header of another node size is not trusted", otherSize, true, kBinaryCompare, 777},
    };
    for (const Case& c : cases) {
        // 3 MiB of 512-byte blocks: 768 nodes of 4096 bytes.
        const BTreeHeaderValues v = CatalogTreeBuilder::HeaderValues(c.node, 4096, c.hfsx, 6144ull * 512, 777);
        EXPECT_EQ(v.keyCompareType, c.compare) << c.what;
        EXPECT_EQ(v.clumpSize, c.clump) << c.what;
        EXPECT_EQ(v.totalNodes, 768u) << c.what;
        EXPECT_EQ(v.maxKeyLength, 516) << c.what;
    }
}

// A whole pass: the raw scan and clean-up of a catalog without header and index
// nodes, then the tree in the work folder; the volume is never written. A
// catalog file too small for the new tree gets no tree and says so.
TEST(CatalogTreeBuild, APassWritesItsTreeIntoTheWorkFolderOnly)
{
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    HfsVolumeOptions o;
    o.extraCatalogNodes = 16;
    HfsVolumeBuilder b(o);
    const quint32 docs = b.AddFolder(HfsVolumeBuilder::kRootFolder, "Docs");
    for (int i = 0; i < 80; ++i)
        b.AddFile(i % 3 ? docs : HfsVolumeBuilder::kRootFolder, QStringLiteral("file %1").arg(i), QByteArray::number(i));
    ASSERT_TRUE(b.Write(dir.file("v.img")).error.isEmpty());
    const QString tight = MakeXorrisoVolume(dir, "tight.img", 512);
    ASSERT_FALSE(tight.isEmpty());

    struct Case {
        QString image;
        bool fits;
    };
    for (const Case& c : {Case{dir.file("v.img"), true}, Case{tight, false}}) {
        const Catalog catalog = ReadCatalog(c.image);
        const QString intact = Fls(c.image);
        const BTreeCheck before = CheckBTree(catalog.bytes, CatalogKeyCompare(kCaseFoldingCompare));
        for (quint32 n = 0; n < quint32(catalog.bytes.size()) / catalog.nodeSize; ++n)
            if (n == 0 || catalog.bytes.at(qint64(n) * catalog.nodeSize + 8) == 0) {
                QByteArray zeros(int(catalog.nodeSize), '\0');
                ASSERT_TRUE(catalog.Io(c.image, qint64(n) * catalog.nodeSize, &zeros, true));
            }
        const QByteArray sha = Sha256(c.image);
        RebuildThread thread;
        int notWritten = 0;
        QObject::connect(&thread, &RebuildThread::CatalogTreeNotWritten, &thread, [&] { ++notWritten; },
                         Qt::DirectConnection);
        int replacePage = 0;
        QObject::connect(&thread, &RebuildThread::ReplacePageDlg, &thread, [&] { ++replacePage; },
                         Qt::DirectConnection);
        TempDir work;
        RunPass(thread, ImageDrive(c.image, 512), work.path());
        EXPECT_EQ(Sha256(c.image), sha);
        const CatalogBuildResult& r = thread.CatalogBuild();
        EXPECT_EQ(r.ok, c.fits) << r.error.toStdString();
        EXPECT_EQ(notWritten, c.fits ? 0 : 1);
        EXPECT_EQ(replacePage, c.fits ? 1 : 0) << "the replace page only for a tree that was written";
        EXPECT_EQ(QFile::exists(work.file(".CatalogBTree")), c.fits);
        if (!c.fits) {
            EXPECT_TRUE(r.tree.tooLarge);
            continue;
        }
        QByteArray tree = FileContents(work.file(".CatalogBTree"));
        const BTreeCheck check = CheckBTree(tree, CatalogKeyCompare(kCaseFoldingCompare));
        EXPECT_TRUE(check.faults.isEmpty()) << check.faults.join("; ").toStdString();
        // Every record found, and no lost-items folder: nothing went into it.
        EXPECT_EQ(check.records.size(), before.records.size());
        ASSERT_TRUE(catalog.Io(c.image, 0, &tree, true));
        EXPECT_EQ(Fls(c.image), intact);
    }
}

namespace {

QString FsstatVolumeName(const QString& image)
{
    bool ok = false;
    const QString out = RunHost("fsstat", {"-f", "hfs", image}, &ok);
    EXPECT_TRUE(ok) << "fsstat (sleuthkit) failed on " << image.toStdString();
    const QRegularExpressionMatch m = QRegularExpression("^Volume Name: (.*)$", QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

// A lost root folder is made anew: with the name its surviving thread holds,
// else with one that no listed volume has.
TEST(CatalogTreeBuild, ALostRootKeepsTheVolumesNameOrTakesAFreeOne)
{
    TempDir dir;
    const QString volume = dir.file("x.hfs");
    ASSERT_TRUE(MakeXorrisoHfsPlus(MakeXorrisoTree(dir), 2048, volume));
    const QString original = FsstatVolumeName(volume);
    ASSERT_FALSE(original.isEmpty());
    const auto rootFolder = [](const _CatalogAttributeInfo& r) { return r.id == 2 && r.recordType == 1; };
    const auto rootAndThread = [](const _CatalogAttributeInfo& r) { return r.id == 2; };
    const struct {
        const char* what;
        LostRecord lost;
        QStringList listed;
        QString name;
    } cases[] = {
        {"folder lost, thread kept", rootFolder, {"Untitled 1"}, original},
        {"both lost", rootAndThread, {}, "Untitled 1"},
        {"both lost, names taken", rootAndThread, {original, "Untitled 1", "untitled 2"}, "Untitled 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RoundTrip t = Rebuild(dir, volume, {}, c.lost, c.listed);
        EXPECT_TRUE(t.result.rootPlanted);
        EXPECT_EQ(t.listing, t.intactListing);
        EXPECT_EQ(FsstatVolumeName(t.copy), c.name);
    }
}
