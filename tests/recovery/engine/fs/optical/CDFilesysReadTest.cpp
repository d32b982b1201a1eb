#include "CannedOpticalDevice.h"
#include "OpticalTestDisc.h"
#include "RawSectors.h"
#include "recovery/engine/fs/optical/CDFilesys.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

// User data of sector i: every byte i + 1, so each sector shows where it landed.
std::vector<quint8> UserData(quint32 sector, size_t bytes = 2352)
{
    return std::vector<quint8>(bytes, quint8(sector + 1));
}

// A disc of the given class whose sectors are served by a canned device.
struct Reader {
    explicit Reader(quint8 mediaClass, quint32 blockSize)
    {
        test.drive->disc.bMediaClass = mediaClass;
        fs = std::make_unique<CDFilesys>();
        auto owned = std::make_unique<CannedOpticalDevice>();
        device = owned.get();
        device->blockSize = blockSize;
        fs->SetDevice(std::move(owned));
    }
    // Raw sectors with the given mode byte and submode each; also kept for READ CD.
    void RawSectors(const std::vector<std::pair<quint8, quint8>>& headers)
    {
        std::vector<quint8> raw(headers.size() * 2352);
        for (size_t i = 0; i < headers.size(); ++i)
            WrapSector(UserData(quint32(i)).data(), quint32(i), headers[i].first, headers[i].second, &raw[i * 2352]);
        (device->blockSize == 2352 ? device->media : device->rawMedia) = raw;
    }
    void CookedSectors(quint32 count)
    {
        for (quint32 i = 0; i < count; ++i) {
            const std::vector<quint8> user = UserData(i, 2048);
            device->media.insert(device->media.end(), user.begin(), user.end());
        }
    }

    SelectedTestDrive test;
    std::unique_ptr<CDFilesys> fs;
    CannedOpticalDevice* device;
};

bool AllBytes(const quint8* p, size_t n, quint8 value)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != value)
            return false;
    return true;
}

} // namespace

TEST(CDFilesysRead, ModeOneFromRawAndCookedDevices)
{
    for (quint32 block : {2352u, 2048u}) {
        SCOPED_TRACE(block);
        Reader r(1, block);
        if (block == 2352)
            r.RawSectors({{1, 0}, {1, 0}, {1, 0}, {1, 0}});
        else
            r.CookedSectors(4);
        std::vector<quint8> buffer(3 * 2048, 0xEE);
        ASSERT_TRUE(r.fs->ReadDiscSectors(1, 3, buffer.data(), 1, 1));
        EXPECT_EQ(r.fs->PayloadLength(), 6144u);
        for (quint32 i = 0; i < 3; ++i)
            EXPECT_TRUE(AllBytes(&buffer[i * 2048], 2048, quint8(i + 2))) << i;
        EXPECT_EQ(r.device->reads.size(), 1u);   // one read for the run
    }
}

TEST(CDFilesysRead, ModeTwoSectorsAreJudgedEachByItsHeader)
{
    // Through a raw device and through READ CD on a drive that hands out cooked blocks.
    for (quint32 block : {2352u, 2048u}) {
        SCOPED_TRACE(block);
        Reader r(1, block);
        r.RawSectors({{2, 0x20}, {2, 0x08}, {1, 0}, {2, 0x20}});
        std::vector<quint8> one(2324, 0);
        ASSERT_TRUE(r.fs->ReadDiscSectors(0, 1, one.data(), 2, 1));
        EXPECT_EQ(r.fs->PayloadLength(), 2324u);
        EXPECT_TRUE(AllBytes(one.data(), 2324, 1));
        ASSERT_TRUE(r.fs->ReadDiscSectors(1, 1, one.data(), 2, 1));
        EXPECT_EQ(r.fs->PayloadLength(), 2048u);

        // Every sector of a run is delivered, one after the other.
        std::vector<quint8> run(4 * 2324, 0xEE);
        ASSERT_TRUE(r.fs->ReadDiscSectors(0, 4, run.data(), 60, 1));
        const quint32 sizes[] = {2324, 2048, 2048, 2324};
        quint32 at = 0;
        for (quint32 i = 0; i < 4; ++i) {
            EXPECT_TRUE(AllBytes(&run[at], sizes[i], quint8(i + 1))) << i;
            at += sizes[i];
        }
        EXPECT_EQ(r.fs->PayloadLength(), at);
    }
}

TEST(CDFilesysRead, LongRunsGoSectorBySector)
{
    Reader r(1, 2352);
    r.RawSectors(std::vector<std::pair<quint8, quint8>>(60, {1, 0}));
    std::vector<quint8> buffer(51 * 2048, 0xEE);
    ASSERT_TRUE(r.fs->ReadDiscSectors(2, 51, buffer.data(), 1, 1));
    EXPECT_EQ(r.fs->PayloadLength(), 51u * 2048);
    EXPECT_EQ(r.device->reads.size(), 51u);
    for (quint32 i = 0; i < 51; ++i)
        ASSERT_TRUE(AllBytes(&buffer[i * 2048], 2048, quint8(i + 3))) << i;

    // A run that starts past the end reads nothing and says so; one that runs
    // past the end keeps what it read and zero-fills the rest.
    ASSERT_FALSE(r.fs->ReadDiscSectors(100, 51, buffer.data(), 1, 1));
    EXPECT_TRUE(AllBytes(buffer.data(), 4, 0));
    ASSERT_TRUE(r.fs->ReadDiscSectors(20, 51, buffer.data(), 1, 1));
    EXPECT_TRUE(AllBytes(&buffer[39 * 2048], 2048, 60));
    EXPECT_TRUE(AllBytes(&buffer[40 * 2048], 2048, 0));
}

TEST(CDFilesysRead, DvdClassAndFailures)
{
    Reader dvd(2, 0);   // the block-size request fails
    dvd.CookedSectors(8);
    std::vector<quint8> buffer(2 * 2352, 0xEE);
    ASSERT_TRUE(dvd.fs->ReadDiscSectors(5, 2, buffer.data(), 1, 1));
    EXPECT_EQ(dvd.device->reads.back(), 5u * 2048);
    EXPECT_TRUE(AllBytes(buffer.data(), 2048, 6));
    EXPECT_TRUE(AllBytes(&buffer[2048], 2048, 7));

    // A short read fails and clears the head of the buffer.
    EXPECT_FALSE(dvd.fs->ReadDiscSectors(7, 2, buffer.data(), 1, 1));
    EXPECT_TRUE(AllBytes(buffer.data(), 4, 0));

    // No known class, or a mode the reads do not know: nothing is delivered and the read fails.
    Reader unknown(0, 2048);
    unknown.CookedSectors(4);
    buffer.assign(buffer.size(), 0xEE);
    EXPECT_FALSE(unknown.fs->ReadDiscSectors(0, 1, buffer.data(), 1, 1));
    EXPECT_EQ(unknown.fs->PayloadLength(), 0u);
    EXPECT_FALSE(dvd.fs->ReadDiscSectors(0, 1, buffer.data(), 7, 1));
    EXPECT_FALSE(dvd.fs->ReadDiscSectors(0, 60, buffer.data(), 7, 1));
}

TEST(CDFilesysRead, ExtentSectorLists)
{
    Reader r(1, 2352);
    r.test.drive->disc.qwUsedBlocks = 1000;
    r.fs->TakeSelectedDisc();
    using List = std::vector<quint32>;
    EXPECT_EQ(r.fs->GetExtentSectorList(300, 5000, false, 0), (List{300, 301, 302}));
    EXPECT_EQ(r.fs->GetExtentSectorList(300, 5000, false, 0x40), (List{300, 301, 302}));
    EXPECT_EQ(r.fs->GetExtentSectorList(300, 4096, false, 0), (List{300, 301}));
    EXPECT_EQ(r.fs->GetExtentSectorList(300, 0, false, 0), List{});
    // The list ends at the last sector number there is.
    EXPECT_EQ(r.fs->GetExtentSectorList(0xFFFFFFFEu, 10 * 2048, false, 0), (List{0xFFFFFFFEu, 0xFFFFFFFFu}));
    // A disk-supplied size far beyond any disc gives a bounded list.
    EXPECT_EQ(r.fs->GetExtentSectorList(0, quint64(1) << 60, false, 0).size(), 1000u);

    FileExtentRecord other{77, {2048}, {9}};
    FileExtentRecord file{300, {4096, 100, 0}, {1000, 2000, 3000}};
    r.fs->Extents() = {other, file};
    EXPECT_EQ(r.fs->GetExtentSectorList(300, 6144, true, 0), (List{1000, 1001, 2000}));
    EXPECT_EQ(r.fs->GetExtentSectorList(300, 2048, true, 0), (List{1000}));   // as many as the size asks
}

TEST(CDFilesysRead, AiffHeader)
{
    quint8 block[2352];
    std::memset(block, 0xEE, sizeof block);
    CDFilesys::BuildAiffHeader(block, 2352);
    EXPECT_EQ(std::memcmp(block, "FORM", 4), 0);
    EXPECT_EQ(qFromBigEndian<quint32>(block + 4), 4696u);
    EXPECT_EQ(std::memcmp(block + 8, "AIFFCOMM", 8), 0);
    EXPECT_EQ(qFromBigEndian<quint32>(block + 16), 18u);
    EXPECT_EQ(qFromBigEndian<quint16>(block + 20), 2);
    EXPECT_EQ(qFromBigEndian<quint32>(block + 22), 588u);
    EXPECT_EQ(qFromBigEndian<quint16>(block + 26), 16);
    const quint8 rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block + 28, rate, 10), 0);
    EXPECT_EQ(std::memcmp(block + 38, "SSND", 4), 0);
    EXPECT_EQ(qFromBigEndian<quint32>(block + 42), 4658u);
    EXPECT_EQ(qFromBigEndian<quint32>(block + 46), 2298u);
    EXPECT_TRUE(AllBytes(block + 50, 2352 - 50, 0));
}

TEST(CDFilesysRead, DataEmbeddedInAFileEntry)
{
    const struct {
        quint16 tag;
        quint32 header, eaLength, adLength;
        quint32 from, delivered;
    } cases[] = {
        {261, 176, 0, 100, 176, 100},     // File Entry
        {266, 216, 8, 100, 224, 100},     // Extended File Entry, past its attributes
        {261, 176, 1800, 500, 1976, 72},  // would run past the sector: cut at its end
        {261, 176, 4000, 500, 0, 0},      // starts past the sector: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eaLength);
        Reader r(2, 2048);
        std::vector<quint8> sector(2048);
        for (size_t i = 0; i < sector.size(); ++i)
            sector[i] = quint8(i * 7);
        qToLittleEndian<quint16>(c.tag, sector.data());
        sector[27] = 5;
        qToLittleEndian<quint32>(c.eaLength, &sector[c.header - 8]);
        qToLittleEndian<quint32>(c.adLength, &sector[c.header - 4]);
        r.device->media = sector;
        std::vector<quint8> buffer(2048, 0xEE);
        ASSERT_TRUE(r.fs->ReadUdfFileEntryData(0, 1, buffer.data(), true, 0, 1));
        for (quint32 i = 0; i < c.delivered; ++i)
            ASSERT_EQ(buffer[i], sector[c.from + i]) << i;
        EXPECT_TRUE(AllBytes(&buffer[c.delivered], 2048 - c.delivered, 0));
    }
}
