/*
 * Opens HFS Plus and classic HFS images through HfsTestVolume and compares the file bytes, node
 * size, free runs and notices the scanner yields with known data. The parameterised tests alter
 * chosen bytes in a fresh copy of a partitioned image, addressed from the partition start that
 * mmls gives. Some first open a probe volume to learn where a structure lies, write the change,
 * then open a second volume that meets it. The tests after them use classic HFS fixtures and two
 * small images made on the spot.
 */
#include "HfsTestVolume.h"

#include "recovery/engine/app/GlobalApp.h"
#include "FailingSource.h"
#include "TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// ReadWrite keeps the rest of an existing file and creates a missing one, which the short-image
// test below relies on.
bool WriteAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

struct ApmImage {
    const char* name;
    int blockSize;
};

// GoogleTest finds this by argument type and shows the fixture's name in messages instead of the
// struct's raw bytes.
void PrintTo(const ApmImage& image, std::ostream* os)
{
    *os << image.name;
}

class HfsPlusInApm : public ::testing::TestWithParam<ApmImage>
{
protected:
    void SetUp() override
    {
        image = dir.file(QStringLiteral("v.iso"));
        // The tests write into the image, so each works on its own copy and the shared fixture
        // stays as it is.
        ASSERT_TRUE(QFile::copy(FixturePath(QLatin1String(GetParam().name)), image));
        ASSERT_TRUE(MmlsPartition(image, GetParam().blockSize, QStringLiteral("Apple_HFS"), &start, &length))
            << "mmls lists no Apple_HFS partition";
        expected = FileContents(FixturePath(QStringLiteral("hfsplus-data.bin")));
        ASSERT_FALSE(expected.isEmpty());
    }

    // A new scanner is used, so it sees what the test has just written. A volume that does not
    // open gives empty bytes, which cannot pass for the expected data because SetUp requires that
    // to be non-empty.
    QByteArray OpenAndRead()
    {
        HfsTestVolume v(image, start, length, quint32(GetParam().blockSize), false);
        if (!v.fs.OpenVolume())
            return {};
        return v.ReadFile(QStringLiteral("data.bin"));
    }

    // The image is fully allocated: blocks 8 to 15 are marked free in the
    // allocation file. Returns the primary header's byte in the image.
    qint64 FreeBlocks8To15()
    {
        HfsTestVolume probe(image, start, length, quint32(GetParam().blockSize), false);
        EXPECT_TRUE(probe.fs.OpenVolume());
        const quint32 bitmapBlock = probe.fs.m_VolumeHeader.allocationFile.extents[0].startBlock;
        const qint64 bitmap = qint64(probe.fs.BlockToSector(bitmapBlock)) * GetParam().blockSize;
        // The bitmap has one bit per block and a clear bit means free, so byte 1 stands for blocks
        // 8 to 15.
        EXPECT_TRUE(WriteAt(image, bitmap + 1, QByteArray(1, '\0')));
        return qint64(start) * GetParam().blockSize + 1024;
    }

    // The end sector is exclusive: it is the first sector of block 16. The ASSERT here returns
    // from this helper alone, so a caller that goes on to use the run head has to check it again.
    static void ExpectFirstFreeRun8To15(const MacFileSys& fs)
    {
        ASSERT_NE(fs.m_pFreeRunHead, nullptr);
        EXPECT_EQ(fs.m_pFreeRunHead->llFirstSector, fs.BlockToSector(8));
        EXPECT_EQ(fs.m_pFreeRunHead->llEndSector, fs.BlockToSector(16));
    }

    TempDir dir;
    QString image;
    quint64 start = 0;
    quint64 length = 0;
    QByteArray expected;
};

TEST_P(HfsPlusInApm, FileReadThroughItsExtentsMatchesTheBytesPutIn)
{
    HfsTestVolume v(image, start, length, quint32(GetParam().blockSize), false);
    ASSERT_TRUE(v.fs.OpenVolume());
    EXPECT_TRUE(v.fs.IsCatalogTreeHeaderValid());
    // The block size in bytes must come out the same for both sector sizes: a 4,096-byte block
    // would be 8 sectors of 512 or 2 of 2,048.
    EXPECT_EQ(v.fs.m_dwSectorsPerBlock * quint32(GetParam().blockSize), v.fs.m_VolumeHeader.blockSize);
    EXPECT_EQ(v.ReadFile(QStringLiteral("data.bin")), expected);
}

TEST_P(HfsPlusInApm, HfsxSignatureOpensLikeHfsPlus)
{
    const qint64 header = qint64(start) * GetParam().blockSize + 1024;
    // Finding the old signature first proves that the computed offset is the header's before it is
    // overwritten.
    ASSERT_EQ(FileContents(image).mid(int(header), 2), QByteArray("H+"));
    ASSERT_TRUE(WriteAt(image, header, "HX"));
    EXPECT_EQ(OpenAndRead(), expected);
}

TEST_P(HfsPlusInApm, DestroyedPrimaryHeaderIsFoundAtTheVolumeEnd)
{
    const qint64 header = qint64(start) * GetParam().blockSize + 1024;
    // Only the primary header's 512 bytes are cleared; the alternate header, 1,024 bytes before
    // the volume's end, is left to be found.
    ASSERT_TRUE(WriteAt(image, header, QByteArray(512, '\0')));
    EXPECT_EQ(OpenAndRead(), expected);
}

// The image cut inside the volume's last blocks: the volume still opens and
// the scan keeps a notice that it is larger than its source.
TEST_P(HfsPlusInApm, VolumeLargerThanItsSourceIsNoticed)
{
    const qint64 end = qint64(start + length) * GetParam().blockSize;
    // The uncut pass comes first as the control, since the resize lasts for the rest of the test.
    for (const bool cut : {false, true}) {
        if (cut) {
            ASSERT_TRUE(QFile::resize(image, end - 4096));
        }
        HfsTestVolume v(image, start, length, quint32(GetParam().blockSize), false);
        // The spy records only signals sent after it is made, so it has to exist before
        // OpenVolume.
        QSignalSpy notices(&v.fs, &MacFileSys::ScanNotice);
        ASSERT_TRUE(v.fs.OpenVolume());
        EXPECT_EQ(notices.size(), cut ? 1 : 0);
    }
}

TEST_P(HfsPlusInApm, BrokenCatalogHeaderNodeHasItsNodeSizeSearched)
{
    HfsTestVolume probe(image, start, length, quint32(GetParam().blockSize), false);
    ASSERT_TRUE(probe.fs.OpenVolume());
    // The expected size is taken while the header node is still intact.
    const quint16 nodeSize = probe.fs.m_wCatalogNodeSize;
    const qint64 headerNode = qint64(probe.fs.m_llCatalogHeaderSector) * GetParam().blockSize;
    ASSERT_TRUE(WriteAt(image, headerNode + 4, QByteArray("\0\0\0\1", 4)));   // a backward link

    HfsTestVolume v(image, start, length, quint32(GetParam().blockSize), false);
    ASSERT_TRUE(v.fs.OpenVolume());
    // With the header node rejected, the matching node size below cannot be credited to a valid
    // header.
    EXPECT_FALSE(v.fs.IsCatalogTreeHeaderValid());
    EXPECT_EQ(v.fs.m_wCatalogNodeSize, nodeSize);
}

// Blocks 8 to 15 are free, and the header counts 8 free blocks.
TEST_P(HfsPlusInApm, FreeRunsFollowTheAllocationFile)
{
    const qint64 header = FreeBlocks8To15();
    // The explicit length is needed: a plain literal would end at its first zero byte and write
    // nothing.
    ASSERT_TRUE(WriteAt(image, header + 48, QByteArray("\0\0\0\x08", 4)));

    HfsTestVolume v(image, start, length, quint32(GetParam().blockSize), false);
    ASSERT_TRUE(v.fs.OpenVolume());
    v.fs.FindFreeRuns();
    ExpectFirstFreeRun8To15(v.fs);
    ASSERT_NE(v.fs.m_pFreeRunHead, nullptr);
    EXPECT_EQ(v.fs.m_pFreeRunHead->pNext, nullptr);
    EXPECT_EQ(v.fs.m_llFreeBlocksInRuns, 8u);
}

// An allocation file whose extent and block count reach far past the source:
// the bitmap blocks there are passed over unread.
TEST_P(HfsPlusInApm, BitmapPastTheSourceEndIsNotRead)
{
    // The helper has to run before these writes, because it opens the volume and finds the bitmap
    // through the header fields they change.
    const qint64 header = FreeBlocks8To15();
    // Total and free blocks, the allocation file's total blocks and its first extent's count.
    ASSERT_TRUE(WriteAt(image, header + 44, QByteArray("\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 8)));
    ASSERT_TRUE(WriteAt(image, header + 124, QByteArray("\0\x01\x86\xA0", 4)));
    ASSERT_TRUE(WriteAt(image, header + 132, QByteArray("\0\x01\x86\xA0", 4)));

    FailingSource source(image, [](quint64) { return false; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
    HfsTestVolume v(source.path(), start, length, quint32(GetParam().blockSize), false);
    ASSERT_TRUE(v.fs.OpenVolume());
    // Counting restarts after the open, so the figures below belong to FindFreeRuns alone.
    source.ResetCounts();
    v.fs.FindFreeRuns();
    EXPECT_EQ(source.ReadsPastEnd(), 0u);
    // The bound shows that the blocks past the end are skipped without costing a read each.
    EXPECT_LT(source.Reads(), 100u);
    ExpectFirstFreeRun8To15(v.fs);
}

// Random bytes over the B-tree nodes must yield fewer results, never a read
// outside a buffer or a hang.
TEST_P(HfsPlusInApm, GarbageTreeNodesAreSurvived)
{
    HfsTestVolume probe(image, start, length, quint32(GetParam().blockSize), false);
    ASSERT_TRUE(probe.fs.OpenVolume());
    const qint64 extentsNode = qint64(probe.fs.m_llExtentsHeaderSector) * GetParam().blockSize;
    const qint64 catalogNode = qint64(probe.fs.m_llCatalogHeaderSector) * GetParam().blockSize;
    // The fixed seed makes each run use the same bytes, so a failing round can be repeated.
    QRandomGenerator rng(42);
    for (int round = 0; round < 20; ++round) {
        QByteArray junk(8192, '\0');
        for (char& c : junk)
            c = char(rng.bounded(256));
        // In odd rounds bytes 8 and 9 describe a leaf node of height 1, so parsing gets past the
        // descriptor and into the random record offsets.
        if (round % 2)   // keep the node descriptors plausible now and then
            junk.replace(8, 2, QByteArray("\xFF\x01", 2));
        ASSERT_TRUE(WriteAt(image, extentsNode, junk));
        // The catalog's first 8,192 bytes are spared, so its header can still lead the scanner to
        // the damaged nodes.
        ASSERT_TRUE(WriteAt(image, catalogNode + 8192, junk));
        HfsTestVolume v(image, start, length, quint32(GetParam().blockSize), false);
        // The results are ignored on purpose: the volume may or may not open, and the calls after
        // it must return either way.
        v.fs.OpenVolume();
        v.ReadFile(QStringLiteral("data.bin"));
        v.fs.FindFreeRuns();
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, HfsPlusInApm,
                         ::testing::Values(ApmImage{"hfsplus-apm512.iso", 512}, ApmImage{"hfsplus-apm2048.iso", 2048}),
                         [](const auto& info) { return std::to_string(info.param.blockSize); });

TEST(ClassicHfs, FragmentedFileIsReadThroughOverflowExtents)
{
    const QString image = FixturePath(QStringLiteral("hfs-frag.img"));
    const quint64 sectors = quint64(QFile(image).size()) / 512;
    HfsTestVolume v(image, 0, sectors, 512, true);
    ASSERT_TRUE(v.fs.OpenVolume());
    int extents = 0;
    const QByteArray data = v.ReadFile(QStringLiteral("big.bin"), &extents);
    // The catalog record itself holds three extents, so a higher count proves that overflow
    // extents were added.
    EXPECT_GT(extents, 3) << "the fixture's file should continue in the extents overflow file";
    EXPECT_EQ(data, FileContents(FixturePath(QStringLiteral("hfs-frag-big.bin"))));

    v.fs.FindFreeRuns();
    // The free bits counted in the bitmap must agree with the count the volume keeps in its master
    // directory block.
    EXPECT_EQ(v.fs.m_llFreeBitsSeen, v.fs.m_Mdb.drFreeBks);
    EXPECT_NE(v.fs.m_pFreeRunHead, nullptr);
}

TEST(ClassicHfs, MissingMasterDirectoryBlockFailsToOpen)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("hfs.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("hfs.img")), image));
    ASSERT_TRUE(WriteAt(image, 1024, QByteArray(512, '\0')));
    HfsTestVolume v(image, 0, 2880, 512, true);
    EXPECT_FALSE(v.fs.OpenVolume());
}

// A source that ends inside a sector: the part read is no node end, whatever the
// sector before it held. Here one node of two sectors ends the catalog's first run.
TEST(HfsPlusVolume, NodeSizeSearchStopsAtAPartSectorAtTheSourceEnd)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("short.img"));
    // The file is 1,636 bytes: three full sectors and 100 bytes of a fourth.
    QByteArray bytes(3 * 512 + 100, '\0');
    // The value 14, the first record's offset just after the node descriptor, goes into bytes
    // 1,534 and 1,535. The run starts at sector 1, so a node ending there spans sectors 1 and 2,
    // or 1,024 bytes.
    qToBigEndian<quint16>(14, bytes.data() + 3 * 512 - 2);
    ASSERT_TRUE(WriteAt(image, 0, bytes));
    HfsTestVolume v(image, 0, 16, 512, false);
    // The geometry is set by hand because this test calls the search without opening the volume.
    v.fs.m_dwSectorsPerBlock = 1;
    v.fs.m_pCatalogRuns.Append(1, 8);
    EXPECT_EQ(v.fs.FindCatalogNodeSize(), 1024);
}

TEST(HfsPlusVolume, StopDuringTheAlternateSearchOpensWithoutAHeader)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("blank.img"));
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(1 << 20));
    f.close();
    HfsTestVolume v(image, 0, 2048, 512, false);
    EXPECT_FALSE(v.fs.OpenVolume());
    // The flag is set after the volume object is built, since its constructor clears it. The same
    // blank image, refused just before, now opens.
    App().bStopFlag = 1;
    EXPECT_TRUE(v.fs.OpenVolume());
    // The flag is global, so it is cleared for the tests that follow.
    App().bStopFlag = 0;
}

} // namespace
