#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "repair/engine/RebuildThread.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const QStringList kRebuildStarts{QStringLiteral("SetPgrogessBar"), QStringLiteral("NoVerdict"),
                                 QStringLiteral("stopButtonClick")};

template <typename T>
QByteArray Be(T v)
{
    QByteArray b(int(sizeof v), '\0');
    qToBigEndian(v, b.data());
    return b;
}

template <typename T>
QByteArray Le(T v)
{
    QByteArray b(int(sizeof v), '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Be32(quint32 v) { return Be(v); }
QByteArray Be64(quint64 v) { return Be(v); }
QByteArray Le16(quint16 v) { return Le(v); }
QByteArray Le32(quint32 v) { return Le(v); }
QByteArray Le64(quint64 v) { return Le(v); }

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

void ExpectFound(const Expected& e)
{
    EXPECT_EQ(vib.blockSize, e.blockSize);
    EXPECT_EQ(vib.totalBlocks, e.totalBlocks);
    EXPECT_EQ(First_Allocation_Extents, e.allocation);
    EXPECT_EQ(First_ExtentFile_extent, e.extents);
    EXPECT_EQ(First_Catalog_extent, e.catalog);
    EXPECT_EQ(m_pFirstAttribute_extent, e.attributes);
    EXPECT_EQ(m_dwCatalogFileNodeSize, e.nodeSize);
    EXPECT_FALSE(e.catalog.empty());
}

void ExpectNothingFound()
{
    EXPECT_TRUE(First_Allocation_Extents.empty());
    EXPECT_TRUE(First_Catalog_extent.empty());
    EXPECT_TRUE(bNotRepairable);
}

void MakeExtended(const QString& path, const QByteArray& header, int sizeBytes)
{
    PutBytes(path, 1024, header);
    PutBytes(path, sizeBytes - 1024, header);
}

} // namespace

TEST(RebuildHeaderSearch, FindsTheHeaderTheSleuthKitReads)
{
    enum Shape { Intact, PrimaryZeroed, Extended, BothZeroed };
    const struct {
        const char* name;
        int blockSize;
        Shape shape;
    } cases[] = {
        {"intact, 512-byte blocks", 512, Intact},
        {"intact, 2048-byte blocks", 2048, Intact},
        {"primary zeroed, 512-byte blocks", 512, PrimaryZeroed},
        {"primary zeroed, 2048-byte blocks", 2048, PrimaryZeroed},
        {"HX, 2048-byte blocks", 2048, Extended},
        {"both headers zeroed", 2048, BothZeroed},
    };
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString image = MakeXorrisoVolume(dir, QStringLiteral("volume.img"), c.blockSize);
        ASSERT_FALSE(image.isEmpty());
        const Expected expected = ReadByTsk(image);
        ASSERT_EQ(expected.blockSize, quint32(c.blockSize));
        ASSERT_TRUE(expected.attributes.empty()) << "xorriso makes no attributes file";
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
        const QStringList signalNames = RunPass(thread, ImageDrive(image, 512), work.path());
        if (c.shape == BothZeroed) {
            EXPECT_EQ(signalNames, (kRebuildStarts + QStringList{"ColorChangeG1", "SetPgrogessBar", "NotRepaired"}));
            ExpectNothingFound();
        } else {
            EXPECT_EQ(signalNames, kRebuildStarts);
            ExpectFound(expected);
        }
        EXPECT_EQ(Sha256(image), before);
    }
}

namespace {

// A journaled copy of a volume made by xorriso, grown by 256 blocks of 512
// bytes that hold its journal info block and a 64 KiB journal with two
// transactions, in the published layout. `volume` keeps its headers (for The
// Sleuth Kit); the test's image has both zeroed.
struct JournalShape {
    const char* name;
    quint64 copyBnum = 2;          // where the copy says it belongs, in 512-byte units
    quint32 copyBytes = 512;
    bool copyInNewest = true;      // else in the first transaction, which is never used
    bool copyFitsVolume = true;    // a copy of the header before the volume grew
    quint32 listSize = 16384;      // blhdr_size
    quint32 headerSize = 512;      // jhdr_size
    quint16 newestCount = 2;       // num_blocks of the newest transaction
    qint64 firstBytesUsed = -1;    // -1: the real length
    qint64 newestBsize = -1;       // -1: the copy's length
};

constexpr int kGrownBlocks = 256;
constexpr quint64 kJournalBlock = 1;   // after the old end
constexpr quint64 kJournalSize = 65536;

void WriteJournal(const QString& path, quint64 oldEnd, const QByteArray& header, const JournalShape& s)
{
    const quint64 journal = oldEnd + kJournalBlock * 512;
    PutBytes(path, qint64(oldEnd), Be32(1) + QByteArray(32, '\0') + Be64(journal) + Be64(kJournalSize));

    // Block 0 of the volume as it would be journaled: boot blocks, then the header.
    QByteArray copy(int(s.copyBytes), '\0');
    const qint64 at = 1024 - qint64(s.copyBnum) * 512;
    if (at >= 0 && at + 512 <= copy.size())
        copy.replace(int(at), 512, header);
    const QByteArray filler(512, '\x11');
    // A hostile list size is only told, never laid out.
    const quint32 listBytes = qMin<quint32>(s.listSize, 16384);
    auto blockList = [&](quint16 count, quint32 bytesUsed, quint64 bnum, quint32 bsize) {
        QByteArray b = Le16(1023) + Le16(count) + Le32(bytesUsed) + QByteArray(8, '\0');
        b += QByteArray(16, '\0');   // the chain entry
        b += Le64(bnum) + Le32(bsize) + Le32(0);
        b.append(int(listBytes) - b.size(), '\0');
        return b;
    };
    const QByteArray firstData = s.copyInNewest ? filler : copy;
    const QByteArray newestData = s.copyInNewest ? copy : filler;
    const quint32 firstUsed = s.firstBytesUsed >= 0 ? quint32(s.firstBytesUsed) : listBytes + quint32(firstData.size());
    const QByteArray first = blockList(2, firstUsed, s.copyInNewest ? 100 : s.copyBnum, quint32(firstData.size()));
    const QByteArray newest = blockList(s.newestCount, listBytes + quint32(newestData.size()),
                                        s.copyInNewest ? s.copyBnum : 100,
                                        s.newestBsize >= 0 ? quint32(s.newestBsize) : quint32(newestData.size()));
    const quint64 firstAt = 512;
    const quint64 newestAt = firstAt + listBytes + quint64(firstData.size());
    const quint64 end = newestAt + listBytes + quint64(newestData.size());
    const QByteArray journalHeader = Le32(0x4A4E4C78) + Le32(0x12345678) + Le64(firstAt) + Le64(end)
                                   + Le64(kJournalSize) + Le32(s.listSize) + Le32(0) + Le32(s.headerSize);
    PutBytes(path, qint64(journal), journalHeader);
    PutBytes(path, qint64(journal + firstAt), first + firstData);
    PutBytes(path, qint64(journal + newestAt), newest + newestData);
}

} // namespace

TEST(RebuildHeaderSearch, TakesTheHeaderCopyOfTheJournal)
{
    const JournalShape found[] = {
        {"the newest transaction logged the header's sector"},
        {"the newest transaction logged block 0", 0, 4096},
        {"the list counts its entries without the chain entry", 2, 512, true, true, 16384, 512, 1},
    };
    const JournalShape notFound[] = {
        {"only the first transaction holds a copy", 2, 512, false},
        {"the copy does not fit the volume", 2, 512, true, false},
        {"bytes_used 0 ends the chain at its first list", 2, 512, true, true, 16384, 512, 2, 0},
        {"bytes_used below a sector ends the chain at its first list", 2, 512, true, true, 16384, 512, 2, 100},
        {"a block list header larger than the journal", 2, 512, true, true, 0x7FFFFE00},
        {"a journal header size of 0", 2, 512, true, true, 16384, 0},
        {"a journal header size past the journal", 2, 512, true, true, 16384, 0x40000000},
        {"num_blocks past the block list header", 2, 512, true, true, 16384, 512, 0xFFFF},
        {"a block size past the journal", 2, 512, true, true, 16384, 512, 2, -1, 0xFFFFFE00},
        {"a block size of 0", 2, 512, true, true, 16384, 512, 2, -1, 0},
    };
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    const QString made = MakeXorrisoVolume(dir, QStringLiteral("made.img"), 512);
    ASSERT_FALSE(made.isEmpty());
    const QByteArray original = FileContents(made);
    const QByteArray oldHeader = original.mid(1024, 512);
    const int grownSize = original.size() + kGrownBlocks * 512;
    QByteArray header = oldHeader;
    header.replace(44, 4, Be32(quint32(grownSize / 512)));   // total blocks
    header.replace(12, 4, Be32(quint32(original.size() / 512)));   // journal info block
    header.replace(4, 4, Be32(qFromBigEndian<quint32>(oldHeader.constData() + 4) | (1u << 13)));   // journaled

    auto run = [&](const JournalShape& s, bool expectFound) {
        SCOPED_TRACE(s.name);
        TempDir work;
        const QString volume = work.file(QStringLiteral("volume.img"));
        WriteBytes(volume, original + QByteArray(kGrownBlocks * 512, '\0'));
        MakeExtended(volume, header, grownSize);
        WriteJournal(volume, quint64(original.size()), s.copyFitsVolume ? header : oldHeader, s);
        const Expected expected = ReadByTsk(volume);
        ASSERT_EQ(expected.totalBlocks, quint32(grownSize / 512));
        const QString image = work.file(QStringLiteral("damaged.img"));
        WriteBytes(image, FileContents(volume));
        ZeroHeaders(image, true);
        const QByteArray before = Sha256(image);
        RebuildThread thread;
        const QStringList signalNames = RunPass(thread, ImageDrive(image, 512), work.path());
        if (expectFound) {
            EXPECT_EQ(signalNames, (kRebuildStarts + QStringList{"ColorChangeG1", "ColorChangeY", "SetPgrogessBar"}));
            ExpectFound(expected);
            EXPECT_EQ(FileContents(work.file(QStringLiteral("VIBInfo"))), header);
        } else {
            EXPECT_EQ(signalNames, (kRebuildStarts + QStringList{"ColorChangeG1", "SetPgrogessBar", "NotRepaired"}));
            ExpectNothingFound();
        }
        EXPECT_EQ(Sha256(image), before);
    };
    for (const JournalShape& s : found)
        run(s, true);
    for (const JournalShape& s : notFound)
        run(s, false);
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
    EXPECT_EQ(signalNames, (kRebuildStarts + QStringList{"ColorChangeG1", "SetPgrogessBar", "NotRepaired"}));
    ExpectNothingFound();
    EXPECT_EQ(Sha256(image), before);
}

TEST(RebuildHeaderSearch, ReadsAPlainHfsVolumeThroughItsMasterDirectoryBlock)
{
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    const QString image = dir.file(QStringLiteral("classic.img"));
    WriteBytes(image, QByteArray(1440 * 1024, '\0'));
    const QString local = dir.file(QStringLiteral("letter.txt"));
    WriteBytes(local, QByteArray(20000, 'x'));
    bool ok = false;
    RunHost(QStringLiteral("hformat"), {QStringLiteral("-l"), QStringLiteral("Classic"), image}, &ok);
    ASSERT_TRUE(ok) << "hformat failed (scripts/setup-deps.sh installs hfsutils)";
    RunHost(QStringLiteral("hmount"), {image}, &ok);
    ASSERT_TRUE(ok);
    RunHost(QStringLiteral("hcopy"), {QStringLiteral("-r"), local, QStringLiteral(":letter.txt")}, &ok);
    EXPECT_TRUE(ok);
    RunHost(QStringLiteral("humount"), {image}, &ok);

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
    EXPECT_EQ(RunPass(thread, ImageDrive(image, 512, 1), work.path()), kRebuildStarts);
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
            EXPECT_EQ(signalNames, kRebuildStarts);
            EXPECT_EQ(First_Allocation_Extents, listed);
        } else {
            EXPECT_EQ(signalNames, (kRebuildStarts + QStringList{"ColorChangeG1", "SetPgrogessBar", "NotRepaired"}));
            ExpectNothingFound();
        }
        EXPECT_EQ(Sha256(image), before);
    }
}
