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

namespace {

const QStringList kRebuildStarts{QStringLiteral("SetPgrogessBar"), QStringLiteral("NoVerdict"),
                                 QStringLiteral("stopButtonClick")};
// A pass that found a header goes on to scan the catalog: one batch on these small volumes.
const QStringList kOneCatalogBatch{QStringLiteral("ColorChangeY")};

template <typename T>
QByteArray Be(T v)
{
    QByteArray b(int(sizeof v), '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray Be32(quint32 v) { return Be(v); }
QByteArray Be64(quint64 v) { return Be(v); }

// What The Sleuth Kit reads of a volume: the special files' extents, the
// block size and count, and the catalog's node size from its header node.
struct Expected {
    ExtentInfoList allocation, extents, catalog, attributes;
    quint32 blockSize = 0;
    quint32 totalBlocks = 0;
    quint32 nodeSize = 0;
};

Expected ReadByTsk(const QString& image)
{
    Expected e;
    e.allocation = IstatRuns(image, 6);
    e.extents = IstatRuns(image, 3);
    e.catalog = IstatRuns(image, 4);
    e.attributes = IstatRuns(image, 8);
    const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {QStringLiteral("-f"), QStringLiteral("hfs"), image});
    e.blockSize = QRegularExpression(QStringLiteral(R"(Allocation Block Size: (\d+))")).match(fsstat).captured(1).toUInt();
    e.totalBlocks =
        QRegularExpression(QStringLiteral(R"(Block Range: 0 - (\d+))")).match(fsstat).captured(1).toUInt() + 1;
    const QByteArray catalog = HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-f"), QStringLiteral("hfs"), image,
                                                                      QStringLiteral("4")});
    if (catalog.size() >= 34)
        e.nodeSize = qFromBigEndian<quint16>(catalog.constData() + 32);
    return e;
}

// The header holds a fork's first eight extents; the overflow file the rest.
ExtentInfoList InHeader(const ExtentInfoList& runs)
{
    return ExtentInfoList(runs.begin(), runs.begin() + qMin<size_t>(runs.size(), 8));
}

void ExpectFound(const Expected& e)
{
    EXPECT_EQ(vib.blockSize, e.blockSize);
    EXPECT_EQ(vib.totalBlocks, e.totalBlocks);
    EXPECT_EQ(First_Allocation_Extents, InHeader(e.allocation));
    EXPECT_EQ(First_ExtentFile_extent, InHeader(e.extents));
    EXPECT_EQ(First_Catalog_extent, InHeader(e.catalog));
    EXPECT_EQ(m_pFirstAttribute_extent, InHeader(e.attributes));
    EXPECT_EQ(m_dwCatalogFileNodeSize, e.nodeSize);
    EXPECT_FALSE(e.catalog.empty());
}

// No header anywhere: the journal step finds none, the repeated system check
// gives no verdict, and the volume has no catalog extent.
void ExpectNoHeaderFound(const QStringList& signalNames)
{
    EXPECT_EQ(signalNames, (kRebuildStarts + QStringList{"ColorChangeG1", "SetPgrogessBar", "NotRepaired"}));
    EXPECT_TRUE(First_Allocation_Extents.empty());
    EXPECT_TRUE(First_Catalog_extent.empty());
    EXPECT_TRUE(bNotRepairable);
}

} // namespace

TEST(RebuildHeaderSearch, FindsTheHeaderTheSleuthKitReads)
{
    enum Shape { Intact, PrimaryZeroed, Extended, BothZeroed };
    struct Case {
        const char* name;
        int xorrisoBlockSize;   // 0: the test builder's volume of `options`
        HfsVolumeOptions options;
        Shape shape;
    };
    auto builder = [](quint32 sectorSize, bool hfsx, bool attributes, int catalogFragments,
                      int attributesFragments = 1) {
        HfsVolumeOptions o;
        o.sectorSize = sectorSize;
        o.hfsx = hfsx;
        o.attributesFile = attributes;
        o.catalogFragments = catalogFragments;
        o.attributesFragments = attributesFragments;
        return o;
    };
    const Case cases[] = {
        {"xorriso, 512-byte blocks", 512, {}, Intact},
        {"xorriso, 2048-byte blocks", 2048, {}, Intact},
        {"xorriso, 512-byte blocks, primary zeroed", 512, {}, PrimaryZeroed},
        {"xorriso, 2048-byte blocks, primary zeroed", 2048, {}, PrimaryZeroed},
        {"xorriso, 2048-byte blocks, HX", 2048, {}, Extended},
        {"xorriso, both headers zeroed", 2048, {}, BothZeroed},
        {"builder, attributes file", 0, builder(512, false, true, 1), Intact},
        {"builder, HFSX", 0, builder(512, true, true, 1), Intact},
        {"builder, 4096-byte sectors", 0, builder(4096, false, true, 1), Intact},
        {"builder, 4096-byte sectors, primary zeroed", 0, builder(4096, false, false, 1), PrimaryZeroed},
        {"builder, catalog going on in the overflow file", 0, builder(512, false, true, 10), Intact},
        {"builder, attributes file going on in the overflow file", 0, builder(512, false, true, 1, 10), Intact},
    };
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString image = c.xorrisoBlockSize ? MakeXorrisoVolume(dir, QStringLiteral("volume.img"), c.xorrisoBlockSize)
                                                 : MakeBuilderVolume(dir, QStringLiteral("volume.img"), c.options);
        ASSERT_FALSE(image.isEmpty());
        const Expected expected = ReadByTsk(image);
        if (c.xorrisoBlockSize) {
            ASSERT_EQ(expected.blockSize, quint32(c.xorrisoBlockSize));
            ASSERT_TRUE(expected.attributes.empty()) << "xorriso makes no attributes file";
        } else {
            ASSERT_EQ(expected.attributes.empty(), !c.options.attributesFile);
        }
        if (c.shape == PrimaryZeroed || c.shape == BothZeroed)
            ZeroHeaders(image, c.shape == BothZeroed);
        if (c.shape == Extended) {
            const qint64 size = QFileInfo(image).size();
            PutBytes(image, 1024, QByteArray("HX\0\5", 4));
            PutBytes(image, size - 1024, QByteArray("HX\0\5", 4));
        }
        const QByteArray before = Sha256(image);
        RebuildThread thread;
        TempDir work;
        const quint32 sectorSize = c.xorrisoBlockSize ? 512 : c.options.sectorSize;
        const QStringList signalNames = RunPass(thread, ImageDrive(image, sectorSize), work.path());
        if (c.shape == BothZeroed) {
            ExpectNoHeaderFound(signalNames);
        } else {
            EXPECT_EQ(signalNames, kRebuildStarts + kOneCatalogBatch);
            ExpectFound(expected);
        }
        EXPECT_EQ(Sha256(image), before);
    }
}

namespace {

HfsJournalBlock Junk(quint32 sectorSize)
{
    HfsJournalBlock b;
    b.bnum = 100;
    b.bsize = sectorSize;
    b.data = QByteArray(int(sectorSize), '\x11');
    return b;
}

// The builder copies the finished volume's bytes into blocks that carry no data.
HfsJournalBlock Copied(quint64 bnum, quint32 bsize)
{
    HfsJournalBlock b;
    b.bnum = bnum;
    b.bsize = bsize;
    return b;
}

HfsJournalTransaction Transaction(const QList<HfsJournalBlock>& blocks)
{
    HfsJournalTransaction t;
    t.blocks = blocks;
    return t;
}

struct JournalCase {
    const char* name;
    quint32 sectorSize;
    bool hfsx;
    // Shapes the journal; `header` is the intact volume's header.
    std::function<void(HfsJournalOptions&, const QByteArray& header)> shape;
    bool found;
};

} // namespace

TEST(RebuildHeaderSearch, TakesTheHeaderCopyOfTheJournal)
{
    // Each case shapes a journal that starts as a transaction of another block
    // followed by one that logged the header's sector.
    const quint32 s = 512;
    const HfsJournalBlock headerSector = Copied(1024 / s, s);
    const auto none = [](HfsJournalOptions&, const QByteArray&) {};
    const JournalCase cases[] = {
        {"the newest transaction logged the header's sector", s, false, none, true},
        {"the newest transaction logged block 0", s, false,
         [&](HfsJournalOptions& o, const QByteArray&) { o.transactions[1] = Transaction({Junk(s), Copied(0, 4096)}); },
         true},
        {"an older transaction holds the copy", s, false,
         [&](HfsJournalOptions& o, const QByteArray&) { o.transactions << Transaction({Junk(s)}); }, true},
        {"HFSX", s, true, none, true},
        {"4096-byte sectors", 4096, false, none, true},
        {"num_blocks without the chain entry", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.transactions[1].numBlocks = 1; }, true},
        {"only the first transaction holds a copy", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { std::swap(o.transactions[0], o.transactions[1]); }, false},
        {"a copy that does not fit the volume", s, false,
         [](HfsJournalOptions& o, const QByteArray& header) {
             if (header.isEmpty())
                 return;   // the intact twin keeps the builder's own copy
             QByteArray& copy = o.transactions[1].blocks[0].data;
             copy = header;
             copy.replace(44, 4, Be32(qFromBigEndian<quint32>(header.constData() + 44) + 1));
         },
         false},
        {"bytes_used 0 ends the chain at its first list", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.transactions[0].bytesUsed = 0; }, false},
        {"bytes_used below a sector ends the chain at its first list", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.transactions[0].bytesUsed = 100; }, false},
        {"a block list header size past any list", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.blhdrSizeField = 0x7FFFFE00; }, false},
        {"a journal header size of 0", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.jhdrSizeField = 0; }, false},
        {"a journal header size past the journal", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.jhdrSizeField = 0x40000000; }, false},
        {"num_blocks past the block list header", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.transactions[1].numBlocks = 0xFFFF; }, false},
        {"a block size past the journal", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.transactions[1].blocks[0].bsizeField = 0xFFFFFE00; }, false},
        {"a block size of 0", s, false,
         [](HfsJournalOptions& o, const QByteArray&) { o.transactions[1].blocks[0].bsizeField = 0; }, false},
    };
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    for (const JournalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        HfsVolumeOptions options;
        options.sectorSize = c.sectorSize;
        options.hfsx = c.hfsx;
        options.journal = HfsJournalOptions();
        options.journal->transactions = {Transaction({Junk(c.sectorSize)}),
                                          Transaction({Copied(1024 / c.sectorSize, c.sectorSize)})};
        const HfsJournalOptions plain = *options.journal;
        c.shape(*options.journal, QByteArray());
        HfsVolumeLayout intact;
        const QString volume = MakeBuilderVolume(work, QStringLiteral("intact.img"), options, &intact);
        ASSERT_FALSE(volume.isEmpty());
        const Expected expected = ReadByTsk(volume);
        options.journal = plain;
        c.shape(*options.journal, intact.header);
        options.zeroPrimaryHeader = options.zeroAlternateHeader = true;
        const QString image = MakeBuilderVolume(work, QStringLiteral("damaged.img"), options);
        ASSERT_FALSE(image.isEmpty());
        const QByteArray before = Sha256(image);
        RebuildThread thread;
        const QStringList signalNames = RunPass(thread, ImageDrive(image, c.sectorSize), work.path());
        if (c.found) {
            EXPECT_EQ(signalNames,
                      (kRebuildStarts + QStringList{"ColorChangeG1", "ColorChangeY", "SetPgrogessBar"} + kOneCatalogBatch));
            ExpectFound(expected);
            EXPECT_EQ(FileContents(work.file(QStringLiteral("VIBInfo"))), intact.header);
        } else {
            ExpectNoHeaderFound(signalNames);
        }
        EXPECT_EQ(Sha256(image), before);
    }
}

TEST(RebuildHeaderSearch, RefusesABlockSmallerThanTheSector)
{
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    const QString image = MakeXorrisoVolume(dir, QStringLiteral("volume.img"), 2048);
    ASSERT_FALSE(image.isEmpty());
    const QByteArray before = Sha256(image);
    RebuildThread thread;
    TempDir work;
    // 2048-byte blocks cannot be addressed in 4096-byte sectors.
    const QStringList signalNames = RunPass(thread, ImageDrive(image, 4096), work.path());
    ExpectNoHeaderFound(signalNames);
    EXPECT_EQ(Sha256(image), before);
}

TEST(RebuildHeaderSearch, ReadsAPlainHfsVolumeThroughItsMasterDirectoryBlock)
{
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("tree")));
    WriteBytes(dir.file(QStringLiteral("tree/letter.txt")), QByteArray(20000, 'x'));
    const QString image = dir.file(QStringLiteral("classic.img"));
    ASSERT_TRUE(MakeClassicHfs(dir.file(QStringLiteral("tree")), 2, image));

    // The master directory block's extent records, decoded by the format's offsets.
    const QByteArray mdb = FileContents(image).mid(1024, 162);
    ASSERT_EQ(mdb.left(2), QByteArray("BD"));
    auto extents = [&](int at) {
        ExtentInfoList list;
        for (int i = 0; i < 3; ++i) {
            const quint16 start = qFromBigEndian<quint16>(mdb.constData() + at + 4 * i);
            const quint16 count = qFromBigEndian<quint16>(mdb.constData() + at + 4 * i + 2);
            if (start == 0 && count == 0)
                break;
            list.push_back({start, count});
        }
        return list;
    };
    const QByteArray before = Sha256(image);
    RebuildThread thread;
    TempDir work;
    // The HFS+ record layout does not fit a plain HFS catalog: the pass ends there.
    EXPECT_EQ(RunPass(thread, ImageDrive(image, 512, 1), work.path()), kRebuildStarts + QStringList{"NotRepaired"});
    EXPECT_EQ(First_ExtentFile_extent, extents(0x86));
    EXPECT_EQ(First_Catalog_extent, extents(0x96));
    EXPECT_FALSE(First_Catalog_extent.empty());
    EXPECT_TRUE(First_Allocation_Extents.empty());
    EXPECT_EQ(Sha256(image), before);
}

TEST(RebuildHeaderSearch, EveryPassOverADamagedVolumeEnds)
{
    const char* images[] = {"hfsplus-truncated.img", "hfsplus-zero-header.img", "hfsplus-leaf-loop.img",
                            "hfsplus-huge-counts.img", "hfsplus-root-loop.img", "hfsplus-catalog-past-end.img"};
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    for (const char* name : images) {
        SCOPED_TRACE(name);
        TempDir work;
        const QString image = work.file(QLatin1String(name));
        WriteBytes(image, ExistingFileContents(FixturePath(QStringLiteral("damaged/") + QLatin1String(name))));
        const QByteArray before = Sha256(image);
        RebuildThread thread;
        const QStringList signalNames = RunPass(thread, ImageDrive(image, 512), work.path());
        EXPECT_EQ(signalNames.mid(0, 3), kRebuildStarts);
        EXPECT_EQ(Sha256(image), before);
    }
}

TEST(RebuildHeaderSearch, ASpecialFileMayGoOnInTheOverflowFile)
{
    const struct {
        const char* name;
        int descriptors;   // used ones, of one block each
        bool trusted;
    } cases[] = {
        {"all eight descriptors used, the rest in the overflow file", 8, true},
        {"a free descriptor yet blocks missing", 7, false},
    };
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString image = MakeXorrisoVolume(dir, QStringLiteral("volume.img"), 512);
        ASSERT_FALSE(image.isEmpty());
        // The allocation file's fork (byte 112 of the header): 12 blocks, c.descriptors
        // of them in the header, in the volume's last blocks.
        QByteArray fork = Be64(12 * 512) + Be32(0) + Be32(12);
        const qint64 size = QFileInfo(image).size();
        const quint32 last = quint32(size / 512) - 8;
        ExtentInfoList listed;
        for (int i = 0; i < 8; ++i) {
            const bool used = i < c.descriptors;
            fork += Be32(used ? last + quint32(i) : 0) + Be32(used ? 1 : 0);
            if (used)
                listed.push_back({last + quint32(i), 1});
        }
        PutBytes(image, 1024 + 112, fork);
        PutBytes(image, size - 1024 + 112, fork);
        const QByteArray before = Sha256(image);
        RebuildThread thread;
        TempDir work;
        const QStringList signalNames = RunPass(thread, ImageDrive(image, 512), work.path());
        if (c.trusted) {
            EXPECT_EQ(signalNames, kRebuildStarts + kOneCatalogBatch);
            EXPECT_EQ(First_Allocation_Extents, listed);
        } else {
            ExpectNoHeaderFound(signalNames);
        }
        EXPECT_EQ(Sha256(image), before);
    }
}

// The header the pass settles on is kept in the work folder for the write-back,
// whichever place it came from; a pass that cannot keep it says so and ends.
TEST(RebuildHeaderSearch, KeepsTheHeaderItUsesOrEnds)
{
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    HfsVolumeLayout layout;
    const QString image = MakeBuilderVolume(dir, QStringLiteral("v.img"), HfsVolumeOptions(), &layout);
    ASSERT_FALSE(image.isEmpty());
    const QByteArray alternate = ExistingFileContents(image).right(1024).left(512);
    ZeroHeaders(image, false);
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    {
        RebuildThread thread;
        const QStringList names = RunPass(thread, ImageDrive(image, 512), work);
        EXPECT_FALSE(names.contains(QStringLiteral("HeaderCopyNotWritten")));
        EXPECT_EQ(FileContents(work + QStringLiteral("/VIBInfo")), alternate);
    }
    // A folder where the copy should go.
    QFile::remove(work + QStringLiteral("/VIBInfo"));
    QDir().mkpath(work + QStringLiteral("/VIBInfo/x"));
    RebuildThread thread;
    const QStringList names = RunPass(thread, ImageDrive(image, 512), work);
    EXPECT_EQ(names, (kRebuildStarts + QStringList{"HeaderCopyNotWritten"}));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/.TreeSource")));
}
