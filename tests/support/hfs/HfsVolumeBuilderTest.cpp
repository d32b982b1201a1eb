/*
 * Builds volumes with HfsVolumeBuilder in the shapes of kCases and checks each one twice. First
 * The Sleuth Kit's fls, icat and fsstat read the image, and their listing must equal the map of
 * paths and hashes gathered while the volume was filled. Then the layout that Write returns is
 * compared with the raw bytes, record by record. A last test puts the same helpers to images made
 * by xorriso, and checks a classic HFS image by its bytes alone.
 */
#include "HfsToolImages.h"
#include "HfsVolumeBuilder.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Bytes that differ in every block, so a block read from the wrong place shows.
QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all 512-byte pieces equal; i / 512
    // shifts each piece by one. With seed 1, byte 0 is 31 and byte 512 is 32.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed * 31 + i / 512) & 0xFF);
    return b;
}

// What The Sleuth Kit lists: path -> "d", or the md5 of what icat reads.
QMap<QString, QString> SleuthKitListing(const QString& image)
{
    QMap<QString, QString> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"), image});
    // Captures the entry's type letter, its catalog ID and its path. A row "r/r
    // 20:<tab>Docs/empty" gives "r", "20" and "Docs/empty"; the star of a deleted entry and a
    // suffix after the ID are matched but dropped.
    static const QRegularExpression row(QStringLiteral(R"(^(\S)/\S\s+\*?\s*(\d+)(?:-\S+)?:\t(.*)$)"));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = row.match(line);
        // IDs below 16 belong to the volume's own files, such as the catalog. Paths that start
        // with '^' are the private metadata folder, whose name begins with unprintable characters;
        // its link targets would otherwise turn up as extra entries.
        if (!m.hasMatch() || m.captured(2).toUInt() < 16 || m.captured(3).startsWith(QLatin1Char('^')))
            continue;
        listing.insert(m.captured(3), m.captured(1) == QLatin1String("d")
                                          ? QStringLiteral("d")
                                          : Md5(HostToolBytes(QStringLiteral("icat"), {image, m.captured(2)})));
    }
    return listing;
}

// One row of kCases. The rows are filled by position, so a field added or moved here must be added
// or moved in every row too.
struct BuilderCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    quint32 blockSize;
    quint32 nodeSize;
    bool hfsx;
    bool journaled;
    int fragments;   // of the catalog and of one file; past 8 they continue in the overflow file
    quint32 sectorSize;
    bool attributesFile;
};

// GoogleTest finds this through the namespace of BuilderCase; without it a failing case is printed
// as raw bytes.
void PrintTo(const BuilderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HfsVolumeBuilderTable : public ::testing::TestWithParam<BuilderCase>
{
};

TEST_P(HfsVolumeBuilderTable, SleuthKitReadsWhatWasPutIn)
{
    const BuilderCase& c = GetParam();
    HfsVolumeOptions options;
    options.blockSize = c.blockSize;
    options.catalogNodeSize = c.nodeSize;
    options.hfsx = c.hfsx;
    options.catalogFragments = c.fragments;
    options.attributesFragments = c.fragments;
    options.maxRecordsPerLeaf = 5;   // several leaves and an index level
    options.sectorSize = c.sectorSize;
    options.attributesFile = c.attributesFile;
    if (c.journaled)
        options.journal = HfsJournalOptions{};
    HfsVolumeBuilder b(options);

    QMap<QString, QString> expected;
    // Adds a file and notes its hash under the full path. The builder gets only the last part,
    // "zeta" for "Docs/Sub/zeta", so parent must be the ID of the folder that the path names.
    const auto file = [&](quint32 parent, const QString& path, const QByteArray& data, int fragments = 1) {
        expected.insert(path, Md5(data));
        return b.AddFile(parent, path.section(QLatin1Char('/'), -1), data, fragments);
    };
    const auto folder = [&](quint32 parent, const QString& path) {
        expected.insert(path, QStringLiteral("d"));
        return b.AddFolder(parent, path.section(QLatin1Char('/'), -1));
    };
    const quint32 root = HfsVolumeBuilder::kRootFolder;
    const QByteArray readme = Pattern(100, 1);
    const quint32 readmeId = file(root, QStringLiteral("readme.txt"), readme);
    const quint32 docs = folder(root, QStringLiteral("Docs"));
    // Sizes around the block boundary: exactly one block, one byte into a second, and none at all.
    file(docs, QStringLiteral("Docs/one block.bin"), Pattern(int(c.blockSize), 2));
    file(docs, QStringLiteral("Docs/block and a byte.bin"), Pattern(int(c.blockSize) + 1, 3));
    file(docs, QStringLiteral("Docs/empty"), QByteArray());
    // Fills 20 blocks, the last one 7 bytes short. Each extent needs at least one block, so a case
    // can ask for 20 fragments at most.
    file(docs, QStringLiteral("Docs/fragmented.bin"), Pattern(int(c.blockSize) * 20 - 7, 4), c.fragments);
    const quint32 sub = folder(docs, QStringLiteral("Docs/Sub"));
    // Case-folded order puts "alpha" before "Beta" before "zeta"; binary order puts capitals first.
    QMap<QString, quint32> ids;
    for (const char* name : {"zeta", "Beta", "alpha", "\xc3\xa9t\xc3\xa9.txt"})
        ids.insert(QString::fromUtf8(name), file(sub, QStringLiteral("Docs/Sub/") + QString::fromUtf8(name), Pattern(300, name[0])));
    // Differs from "alpha" only in case, so it can be a separate key only where the catalog
    // compares names binary.
    if (c.hfsx)
        file(sub, QStringLiteral("Docs/Sub/Alpha"), Pattern(301, 9));
    // From here readme.txt is itself a link record, yet both names must still list with the same
    // contents.
    b.AddHardLink(docs, QStringLiteral("readme link"), readmeId);
    expected.insert(QStringLiteral("Docs/readme link"), Md5(readme));

    TempDir dir;
    const QString image = dir.file(QStringLiteral("v.img"));
    const HfsVolumeLayout layout = b.Write(image);
    ASSERT_TRUE(layout.error.isEmpty()) << qPrintable(layout.error);

    const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {image});
    EXPECT_EQ(FsstatValue(fsstat, QStringLiteral("Allocation Block Size")).toUInt(), c.blockSize);
    EXPECT_EQ(FsstatValue(fsstat, QStringLiteral("Block Range")),
              QStringLiteral("0 - %1").arg(QFileInfo(image).size() / c.blockSize - 1));
    EXPECT_EQ(FsstatValue(fsstat, QStringLiteral("Volume Name")), QStringLiteral("Builder"));
    EXPECT_EQ(FsstatValue(fsstat, QStringLiteral("File System Version")), c.hfsx ? "HFSX" : "HFS+");
    EXPECT_EQ(!FsstatValue(fsstat, QStringLiteral("Journal Info Block")).isEmpty(), c.journaled);
    // Comparing whole maps also catches entries that nobody added, not just lost or altered ones.
    EXPECT_EQ(SleuthKitListing(image), expected);

    // Each record's reported place holds its key, in a leaf node whose offset
    // table lists it: what a test needs to damage one record or one leaf.
    // Blocks are read through the catalog's extents (overflow ones included).
    const QByteArray bytes = ExistingFileContents(image);
    for (const HfsCatalogPlace& p : layout.catalogRecords) {
        // The node read block by block through the catalog's extents.
        QByteArray node;
        const quint64 first = quint64(p.place.node) * c.nodeSize;
        // Steps by the smaller of block and node, so no piece crosses a block and one ForkOffset
        // call covers it. With 512-byte blocks a 4096-byte node takes eight pieces; with
        // 65536-byte blocks a 2048-byte node takes one.
        for (quint64 at = first; at < first + c.nodeSize; at += qMin(c.blockSize, c.nodeSize))
            node += bytes.mid(qint64(layout.ForkOffset(layout.catalogFile, at)), int(qMin(c.blockSize, c.nodeSize)));
        // mid() returns fewer bytes at the end of the image, so the size must hold before the
        // fixed offsets below are read.
        ASSERT_EQ(node.size(), int(c.nodeSize)) << qPrintable(p.name);
        EXPECT_EQ(node[8], char(0xFF)) << "leaf kind " << qPrintable(p.name);
        bool listed = false;
        // Bytes 10 and 11 hold the record count. The offset table grows backwards from the node's
        // end: in a 4096-byte node record 0 has its offset at 4094, record 1 at 4092.
        for (int k = 0; k < qFromBigEndian<quint16>(node.constData() + 10); ++k)
            listed |= qFromBigEndian<quint16>(node.constData() + c.nodeSize - 2 - 2 * k) == p.place.offset;
        EXPECT_TRUE(listed) << qPrintable(p.name);
        // Compares only the two-byte key length, because the rest of the record may continue in
        // another extent.
        EXPECT_EQ(bytes.mid(qint64(p.offset), 2), node.mid(int(p.place.offset), 2)) << qPrintable(p.name);
        // The key is a two-byte length, the parent ID at 2, the name's length in UTF-16 units at 6
        // and the units from 8 on, all big-endian. A thread record has length 0 and so an empty
        // name.
        const char* key = node.constData() + p.place.offset;
        EXPECT_EQ(qFromBigEndian<quint32>(key + 2), p.parent);
        QString name;
        for (int u = 0; u < qFromBigEndian<quint16>(key + 6); ++u)
            name += QChar(qFromBigEndian<quint16>(key + 8 + 2 * u));
        EXPECT_EQ(name, p.name);
    }
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const HfsCatalogPlace* p = layout.Record(it.key(), 2);
        ASSERT_NE(p, nullptr) << qPrintable(it.key());
        EXPECT_EQ(p->cnid, it.value());
        EXPECT_EQ(p->parent, sub);
    }
    // Five records a leaf make an index level: its nodes are index nodes (kind 0).
    EXPECT_GE(layout.catalogTree.depth, 2);
    // Without this an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(layout.catalogIndexNodes.isEmpty());
    for (quint32 n : layout.catalogIndexNodes)
        EXPECT_EQ(bytes[qint64(layout.NodeOffset(layout.catalogFile, c.nodeSize, n)) + 8], char(0)) << n;
}

// Nodes are larger than, equal to and smaller than blocks. Fragment counts of 9, 12 and 20 go past
// the eight extents a fork record holds, while 3 stays within them.
const BuilderCase kCases[] = {
    {"blocks512_nodes4096", 512, 4096, false, false, 1, 512, true},
    {"blocks1024_nodes8192", 1024, 8192, false, false, 1, 512, true},
    {"blocks2048_nodes4096_hfsx", 2048, 4096, true, false, 1, 512, true},
    {"blocks4096_nodes4096_journaled", 4096, 4096, false, true, 1, 512, true},
    {"blocks8192_nodes8192", 8192, 8192, false, false, 1, 512, true},
    {"blocks4096_nodes8192_fragmented", 4096, 8192, false, false, 12, 512, true},
    {"blocks512_nodes4096_fragmented_journaled_hfsx", 512, 4096, true, true, 20, 512, true},
    {"blocks4096_nodes512_no_attributes_file", 4096, 512, false, false, 1, 512, false},
    {"blocks65536_nodes2048", 65536, 2048, false, false, 3, 512, true},
    {"blocks4096_sectors4096_journaled", 4096, 4096, false, true, 9, 4096, true},
};

// The generator puts the case's name in place of its index, so one shape can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Shapes, HfsVolumeBuilderTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The independent volumes: xorriso's HFS Plus (512 and 2048-byte blocks) cut out
// of its hybrid image, read back by The Sleuth Kit, and hfsutils' classic HFS.
TEST(HfsToolImages, XorrisoAndHfsutilsVolumesHoldTheSourceFiles)
{
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree));
    QMap<QString, QString> expected;
    for (int k = 0; k < 3; ++k) {
        const QByteArray data = Pattern(1000 + 3000 * k, k);
        const QString name = QStringLiteral("file%1.bin").arg(k);
        // Closed at the end of each round, which flushes the data before the tools read the
        // folder.
        QFile f(tree + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        expected.insert(name, Md5(data));
    }
    for (int blockSize : {512, 2048}) {
        const QString volume = dir.file(QStringLiteral("xorriso%1.hfs").arg(blockSize));
        ASSERT_TRUE(MakeXorrisoHfsPlus(tree, blockSize, volume));
        const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {volume});
        EXPECT_EQ(FsstatValue(fsstat, QStringLiteral("Allocation Block Size")).toInt(), blockSize);
        EXPECT_EQ(FsstatValue(fsstat, QStringLiteral("Block Range")),
                  QStringLiteral("0 - %1").arg(QFileInfo(volume).size() / blockSize - 1));
        EXPECT_EQ(SleuthKitListing(volume), expected) << blockSize;
    }
    // The Sleuth Kit reads no classic HFS: the master directory block's signature
    // and root file count (Inside Macintosh: Files), and the files' bytes, stored whole.
    const QString classic = dir.file(QStringLiteral("classic.hfs"));
    ASSERT_TRUE(MakeClassicHfs(tree, 2, classic));
    const QByteArray image = FileContents(classic);
    EXPECT_EQ(image.mid(1024, 2), QByteArray("BD"));
    EXPECT_EQ(qFromBigEndian<quint16>(image.constData() + 1024 + 12), 3);
    // The sizes are 1000, 4000 and 7000 bytes, as written above. contains() finds a file only if
    // its bytes lie in one unbroken run.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(image.contains(Pattern(1000 + 3000 * k, k))) << k;
}

} // namespace
