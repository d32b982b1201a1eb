#include "OpticalTestDisc.h"
#include "TestSupport.h"
#include "../ResultListing.h"
#include "recovery/engine/fs/hfs/HfsTestVolume.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The HFS volume folders of the scan, in the order they were made.
std::vector<const tagNTDIR*> HfsVolumes()
{
    std::vector<const tagNTDIR*> volumes;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (e->dwId >= 200 && e->dwId < 500 && e->DiscFsKind == 5)
            volumes.push_back(e);
    return volumes;
}

// Paths of the HFS entries below any of the volume folders; `count` gets how
// many entries there are (entries moved below a volume share names).
QSet<QString> HfsListing(int* count = nullptr)
{
    QHash<quint32, const tagNTDIR*> folders;
    QSet<quint32> volumes;
    for (const tagNTDIR* v : HfsVolumes())
        volumes.insert(v->dwId);
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (IsFolder(*e) && e->dwId >= 2001 && e->DiscFsKind == 5)
            folders.insert(e->dwId, e);
    QSet<QString> listing;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        if (e->dwId < 2001 || e->DiscFsKind != 5)
            continue;
        QString path = EntryName(e);
        quint32 parent = e->dwParentId;
        for (int depth = 0; !volumes.contains(parent) && folders.contains(parent) && depth < 256; ++depth) {
            path = EntryName(folders[parent]) + QLatin1Char('/') + path;
            parent = folders[parent]->dwParentId;
        }
        if (volumes.contains(parent)) {
            listing.insert(path);
            if (count)
                ++*count;
        }
    }
    return listing;
}

// What The Sleuth Kit lists of the HFS Plus partition, its own files left out.
QSet<QString> FlsListing(const QString& image, quint64* start)
{
    quint64 length = 0;
    EXPECT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), start, &length)) << "mmls (sleuthkit)";
    QSet<QString> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"), {"-r", "-p", "-o", QString::number(*start), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char('\t'), 1);
        if (!path.startsWith(QLatin1Char('$')) && !path.contains(QLatin1String("HFS+ Private")))
            listing.insert(path);
    }
    return listing;
}

class HfsDisc : public ::testing::Test
{
protected:
    void SetUp() override { store.ResetScanState(); }
    void TearDown() override
    {
        store.ClearResultLists();
        App().bStopFlag = 0;
    }

    std::unique_ptr<CDFilesys> Scan(const QString& image, const std::set<quint64>& bad = {})
    {
        store.ClearResultLists();
        store.ResetScanState();
        messages.clear();
        return ScanTestDisc(test, store, image, bad, {}, [this](CDFilesys& fs) {
            QObject::connect(&fs, &ScannerSignals::ProcessInfo, [this](const QString& text) { messages << text; });
        });
    }

    // A copy of a fixture to patch.
    QString Copy(const QString& fixture)
    {
        const QString path = dir.file(fixture.section(QLatin1Char('/'), -1));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(FixturePath(fixture), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    TempDir dir;
    QStringList messages;
    SelectedTestDrive test;
    ResultStore store;
};

// The catalog of an HFS Plus volume on a disc, at the byte where its header
// node starts, and its node size.
struct CatalogPlace {
    qint64 header = 0;
    quint32 nodeSize = 0;
};

// A node size of 0 when the image holds no such volume (a missing or cut fixture).
CatalogPlace FindCatalog(const QByteArray& image, quint64 partitionStart)
{
    CatalogPlace place;
    const qint64 volume = qint64(partitionStart) * 512;
    if (image.size() < volume + 1536)
        return place;
    const auto* h = reinterpret_cast<const uchar*>(image.constData() + volume + 1024);
    const quint32 block = qFromBigEndian<quint32>(h + 40);
    place.header = volume + qint64(qFromBigEndian<quint32>(h + 288)) * block;
    if (place.header + 34 > image.size())
        return place;
    place.nodeSize = qFromBigEndian<quint16>(image.constData() + place.header + 32);
    return place;
}

} // namespace

// Healthy discs: every file and folder that fls sees, under a volume folder
// named after the root folder, one "Entries Found" text per entry, no search.
TEST_F(HfsDisc, HealthyDiscsListWhatFlsLists)
{
    for (const char* fixture : {"hfsplus-tree.iso", "optical/hfsplus.iso"}) {
        SCOPED_TRACE(fixture);
        const QString image = FixturePath(QString::fromLatin1(fixture));
        auto fs = Scan(image);
        ASSERT_TRUE(fs);
        quint64 start = 0;
        const QSet<QString> expected = FlsListing(image, &start);
        ASSERT_GT(expected.size(), 2);
        const std::vector<const tagNTDIR*> volumes = HfsVolumes();
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(EntryName(volumes[0]), QString::fromLatin1(fixture).contains("tree") ? "TREE (HFS)" : "HFSPLUS (HFS)");
        EXPECT_EQ(HfsListing(), expected);
        EXPECT_FALSE(messages.contains(CDFilesys::tr("Searching broken directories...")));
        EXPECT_GE(messages.filter(QStringLiteral("Entries Found")).size(), expected.size());
    }
}

// A file of several extents starts at its first one and keeps them all; a
// catalog without a first leaf node is searched and gives the same listing; an
// unreadable first leaf gives "Lost HFS Disc" and the rest still appears.
TEST_F(HfsDisc, DamagedCatalogsAndFragmentedFiles)
{
    const QString image = Copy(QStringLiteral("hfsplus-tree.iso"));
    quint64 start = 0;
    const QSet<QString> expected = FlsListing(image, &start);
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const CatalogPlace catalog = FindCatalog(bytes, start);
    ASSERT_GE(catalog.nodeSize, 512u);
    const quint32 firstLeaf = qFromBigEndian<quint32>(bytes.constData() + catalog.header + 24);
    ASSERT_NE(firstLeaf, 0u);

    // large.bin, 3 MiB + 5: its one extent split in two at its first block.
    QByteArray key(2, '\0');   // the key's name: its length and UTF-16 units, big-endian
    qToBigEndian<quint16>(9, key.data());
    for (const QChar c : QStringLiteral("large.bin")) {
        char unit[2];
        qToBigEndian<quint16>(c.unicode(), unit);
        key.append(unit, 2);
    }
    qint64 record = -1;
    for (qint64 at = bytes.indexOf(key, catalog.header); at >= 0; at = bytes.indexOf(key, at + 1)) {
        const qint64 data = at + key.size();
        if (qFromBigEndian<quint16>(bytes.constData() + data) == 2) {
            record = data;
            break;
        }
    }
    ASSERT_GT(record, 0) << "the file record of large.bin";
    char* extents = bytes.data() + record + 104;
    const quint32 blockStart = qFromBigEndian<quint32>(extents);
    const quint32 blocks = qFromBigEndian<quint32>(extents + 4);
    ASSERT_GT(blocks, 1u);
    ASSERT_EQ(qFromBigEndian<quint32>(extents + 12), 0u);
    qToBigEndian<quint32>(1, extents + 4);
    qToBigEndian<quint32>(blockStart + 1, extents + 8);
    qToBigEndian<quint32>(blocks - 1, extents + 12);
    file.seek(0);
    file.write(bytes);
    file.flush();

    auto fs = Scan(image);
    ASSERT_TRUE(fs);
    EXPECT_EQ(HfsListing(), expected);
    const tagNTDIR* large = nullptr;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (e->DiscFsKind == 5 && EntryName(e) == QLatin1String("large.bin"))
            large = e;
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->llSize, 3u * 1024 * 1024 + 5);
    const quint32 blockSize = qFromBigEndian<quint32>(bytes.constData() + start * 512 + 1024 + 40);
    const quint64 first = (start * 512 + quint64(blockStart) * blockSize);
    EXPECT_EQ(quint64(large->llLocation), first / 2048) << "the first extent, not the last";
    EXPECT_EQ(large->dwImage2Offset, first % 2048);
    EXPECT_TRUE(large->bFlags2 & 0x10);
    const std::vector<quint32> sectors = fs->GetExtentSectorList(quint32(large->llLocation), large->llSize, true, 0x20);
    ASSERT_FALSE(sectors.empty());
    EXPECT_EQ(sectors.size(), (large->llSize + 2047) / 2048);

    // No first leaf node in the header.
    qToBigEndian<quint32>(0, bytes.data() + catalog.header + 24);
    file.seek(0);
    file.write(bytes);
    file.flush();
    fs = Scan(image);
    ASSERT_TRUE(fs);
    EXPECT_TRUE(messages.contains(QStringLiteral("Reading nodes...")));
    EXPECT_TRUE(messages.contains(CDFilesys::tr("Searching broken directories...")));
    EXPECT_EQ(HfsListing(), expected);
    ASSERT_FALSE(HfsVolumes().empty());
    EXPECT_EQ(EntryName(HfsVolumes().back()), QStringLiteral("TREE (HFS)"));

    // The header is whole again, but the first leaf node cannot be read.
    qToBigEndian<quint32>(firstLeaf, bytes.data() + catalog.header + 24);
    file.seek(0);
    file.write(bytes);
    file.close();
    const quint64 leafSector = (catalog.header + quint64(firstLeaf) * catalog.nodeSize) / 2048;
    fs = Scan(image, {leafSector});
    ASSERT_TRUE(fs);
    const std::vector<const tagNTDIR*> volumes = HfsVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(EntryName(volumes.front()), QStringLiteral("Lost HFS Disc"));
    EXPECT_TRUE(messages.filter(QStringLiteral("Leaf node ")).size() >= 1);
    // What the lost leaf named is gone; the rest hangs below the volume.
    int listed = 0;
    HfsListing(&listed);
    EXPECT_GT(listed, expected.size() * 9 / 10);
    EXPECT_LT(listed, expected.size());
}

// A leaf whose record offset is the node's last byte: that record is passed
// over without a byte read past the node, and the rest of the catalog is listed.
TEST_F(HfsDisc, ARecordOffsetAtTheNodesLastByteIsPassedOver)
{
    const QString image = Copy(QStringLiteral("hfsplus-tree.iso"));
    quint64 start = 0;
    const QSet<QString> expected = FlsListing(image, &start);
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const CatalogPlace catalog = FindCatalog(bytes, start);
    ASSERT_GE(catalog.nodeSize, 512u);
    const qint64 leaf = catalog.header + qint64(qFromBigEndian<quint32>(bytes.constData() + catalog.header + 24))
                        * catalog.nodeSize;
    ASSERT_LE(leaf + catalog.nodeSize, bytes.size());
    const quint16 records = qFromBigEndian<quint16>(bytes.constData() + leaf + 10);
    ASSERT_GE(records, 2);
    char* lastSlot = bytes.data() + leaf + catalog.nodeSize - 2 * records;
    qToBigEndian<quint16>(quint16(catalog.nodeSize - 1), lastSlot);
    file.seek(0);
    file.write(bytes);
    file.close();

    auto fs = Scan(image);
    ASSERT_TRUE(fs);
    const QSet<QString> listed = HfsListing();
    EXPECT_TRUE(expected.contains(listed));
    // What the passed-over record named (a folder takes its files along) is gone.
    EXPECT_GT(listed.size(), expected.size() * 9 / 10);
}

// Classic HFS on a disc (genisoimage -hfs): the files the fixture put there
// and the desktop database genisoimage adds.
TEST_F(HfsDisc, ClassicHfsDiscListsItsFiles)
{
    auto fs = Scan(FixturePath(QStringLiteral("optical/hfs-classic.iso")));
    ASSERT_TRUE(fs);
    const std::vector<const tagNTDIR*> volumes = HfsVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(EntryName(volumes[0]), QStringLiteral("HFSCLASSIC (HFS)"));
    EXPECT_EQ(HfsListing(), (QSet<QString>{"a.txt", "boot.img", "sub", "sub/b.bin", "Desktop DB", "Desktop DF"}));
}

// The broken-directory search looks at the nodes that lie on the disc, not at
// the millions a damaged header claims: a catalog extent of 2^24 - 1 blocks
// with no first leaf node in the header, and a header counting 2^32 - 1 nodes
// whose first leaf cannot be read. The search takes one step per node of the
// catalog on the disc, and still finds what the first shape's catalog holds.
TEST_F(HfsDisc, TheBrokenDirectorySearchStopsAtTheDiscsEnd)
{
    const QString image = Copy(QStringLiteral("hfsplus-tree.iso"));
    quint64 start = 0;
    const QSet<QString> expected = FlsListing(image, &start);
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray intact = file.readAll();
    const CatalogPlace catalog = FindCatalog(intact, start);
    ASSERT_GE(catalog.nodeSize, 512u);
    const quint32 firstLeaf = qFromBigEndian<quint32>(intact.constData() + catalog.header + 24);
    const qint64 extentCount = qint64(start) * 512 + 1024 + 288 + 4;
    const quint64 nodesOnDisc = quint64(intact.size() - catalog.header) / catalog.nodeSize;
    const quint64 catalogNodes = qFromBigEndian<quint32>(intact.constData() + extentCount)
                                 * qFromBigEndian<quint32>(intact.constData() + start * 512 + 1024 + 40)
                                 / catalog.nodeSize;
    struct Case {
        const char* name;
        bool hugeExtent;   // else a huge node count and an unreadable first leaf
        quint64 steps;     // nodes the search may look at
    };
    for (const Case& c : {Case{"huge extent", true, nodesOnDisc}, Case{"huge node count", false, catalogNodes}}) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = intact;
        std::set<quint64> bad;
        if (c.hugeExtent) {
            qToBigEndian<quint32>(0x00FFFFFF, bytes.data() + extentCount);
            qToBigEndian<quint32>(0, bytes.data() + catalog.header + 24);
        } else {
            qToBigEndian<quint32>(0xFFFFFFFF, bytes.data() + catalog.header + 36);
            bad.insert((catalog.header + quint64(firstLeaf) * catalog.nodeSize) / 2048);
        }
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        auto fs = Scan(image, bad);
        ASSERT_TRUE(fs);
        const qsizetype steps = messages.filter(CDFilesys::tr("Searching broken directories...")).size()
                                + messages.filter(CDFilesys::tr("Please wait for current process to complete.")).size();
        EXPECT_GT(steps, 0);
        EXPECT_LE(quint64(steps), c.steps);
        int listed = 0;
        const QSet<QString> found = HfsListing(&listed);
        if (c.hugeExtent)
            EXPECT_EQ(found, expected);
        else
            EXPECT_GT(listed, expected.size() * 9 / 10);
    }
}
