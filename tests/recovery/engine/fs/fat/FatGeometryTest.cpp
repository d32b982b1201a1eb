// Geometry recovery of FAT volumes whose boot sector is gone: the voting rules
// on hand-made directory finds, and whole volumes made by mkfs.fat compared with
// fsck.fat -v of the intact original.
#include "FatTestVolume.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Find {
    quint32 sector;
    quint32 cluster;
};

void SetCandidates(CDosPartition& fs, const std::vector<Find>& finds)
{
    fs.m_Candidates.clear();
    for (const Find& f : finds) {
        DirectoryCandidate c{};
        c.dwSector = f.sector;
        c.dwCluster = f.cluster;
        fs.m_Candidates.push_back(c);
    }
}

// A volume file of zero sectors with F8 FF FF at the given sectors.
QString MakeVolume(const TempDir& dir, quint32 sectors, const std::vector<quint32>& fatStarts)
{
    const QString path = dir.file(QStringLiteral("vol.img"));
    QByteArray data(qsizetype(sectors) * 512, '\0');
    for (quint32 s : fatStarts) {
        data[qsizetype(s) * 512] = char(0xF8);
        data[qsizetype(s) * 512 + 1] = char(0xFF);
        data[qsizetype(s) * 512 + 2] = char(0xFF);
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

class FatGeometry : public ::testing::Test
{
protected:
    void SetUp() override { App().bStopFlag = 0; }
    void TearDown() override { fs.Cleanup(); }
    CDosPartition fs;
};

TEST_F(FatGeometry, ClusterSizeVotes)
{
    struct Case {
        const char* what;
        std::vector<Find> finds;
        quint8 expected;
        std::vector<quint8> votes;
    };
    const Case cases[] = {
        {"three finds agreeing on 8", {{1000, 3}, {1008, 4}, {1040, 8}}, 8, {8, 8, 8}},
        {"9 / 2 rounds down to 4", {{100, 2}, {109, 4}}, 4, {4, 4}},
        {"a tie between 2 and 4 gives 2", {{100, 2}, {102, 3}, {200, 10}, {204, 11}}, 2, {2, 2, 4, 4}},
        {"shrinking clusters give no vote", {{1000, 8}, {1008, 4}}, 0, {0, 0}},
        {"a ratio that is no power of two", {{100, 2}, {103, 3}}, 0, {0, 0}},
        {"a lone find", {{500, 9}}, 0, {0}},
    };
    for (const Case& c : cases) {
        SetCandidates(fs, c.finds);
        EXPECT_EQ(fs.EstimateSectorsPerCluster(), c.expected) << c.what;
        for (size_t i = 0; i < c.votes.size(); ++i)
            EXPECT_EQ(fs.m_Candidates[i].bVote, c.votes[i]) << c.what << " record " << i;
    }
}

TEST_F(FatGeometry, CandidatesCountAndSort)
{
    std::vector<CandidateCount> counts;
    CDosPartition::AddCandidateCount(counts, 300, 4);
    for (int i = 0; i < 4; ++i)
        CDosPartition::AddCandidateCount(counts, 500, 4);
    for (int i = 0; i < 5; ++i)
        CDosPartition::AddCandidateCount(counts, 900, 8);
    CDosPartition::AddCandidateCount(counts, 300, 4);
    for (int i = 0; i < 3; ++i)
        CDosPartition::AddCandidateCount(counts, 300, 2);
    ASSERT_EQ(counts.size(), 4u);
    CDosPartition::SortCandidateCounts(counts);
    // Highest count first; equal counts: the larger cluster size first.
    const quint32 expected[4][3] = {{900, 5, 8}, {500, 4, 4}, {300, 3, 2}, {300, 2, 4}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(counts[i].dwValue, expected[i][0]) << i;
        EXPECT_EQ(counts[i].dwCount, expected[i][1]) << i;
        EXPECT_EQ(counts[i].dwExtra, expected[i][2]) << i;
    }
}

// Finds whose data start is out of range, or whose size vote is too small for
// a far start, or which took part in no vote, give no candidate; the 1.44 MB
// floppy layout leaves no room for a FAT.
TEST_F(FatGeometry, RejectedLayouts)
{
    const struct {
        const char* what;
        std::vector<Find> finds;
    } cases[] = {
        {"data start 0", {{4, 3}, {8, 4}}},
        {"data start 100000", {{100008, 3}, {100016, 4}}},
        {"data start 600 with 4-sector clusters", {{604, 3}, {608, 4}}},
        {"no vote", {{700, 3}}},
        {"floppy, data at 33", {{34, 3}, {35, 4}}},
        // Too large a FAT for FAT16, too small for FAT32: no layout passes.
        {"FATs of 599 sectors, data at 1232", {{1240, 3}, {1248, 4}}},
    };
    TempDir dir;
    FatTestVolume vol(MakeVolume(dir, 2880, {}));
    for (const auto& c : cases) {
        vol.Initialize(&fs);
        SetCandidates(fs, c.finds);
        EXPECT_FALSE(fs.RecoverGeometry()) << c.what;
        EXPECT_EQ(fs.m_dwSectorsPerFat, 0u) << c.what;
    }
}

// Where the first FAT copy is found decides the reserved sectors; an odd gap
// before the data area adds one.
TEST_F(FatGeometry, ReservedSectorsFromFatCopies)
{
    const struct {
        const char* what;
        quint32 dataStart;
        quint32 clusterSectors;
        std::vector<quint32> fatStarts;
        quint8 type;
        qint32 reserved;
        quint32 perFat;
        quint32 rootSectors;
    } cases[] = {
        {"FAT16, FAT at 4", 236, 4, {4}, 1, 4, 100, 32},
        {"FAT16, FAT at 4, odd gap", 237, 4, {4}, 1, 5, 100, 32},
        {"FAT16, no FAT found", 245, 4, {}, 1, 13, 100, 32},
        {"FAT32, FAT at 38", 2238, 8, {38}, 2, 38, 1100, 0},
        {"FAT32, FAT at 38, odd gap", 2239, 8, {38}, 2, 39, 1100, 0},
        // The second copy ends at the data area; a stray start that would leave
        // fewer than 32 reserved sectors is passed over.
        {"FAT32, only the second copy", 2240, 8, {1125, 40 + 1100}, 2, 40, 1100, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        FatTestVolume vol(MakeVolume(dir, 4000, c.fatStarts));
        vol.Initialize(&fs);
        const quint32 d = c.clusterSectors;
        SetCandidates(fs, {{c.dataStart + d, 3}, {c.dataStart + 2 * d, 4}, {c.dataStart + 5 * d, 7}});
        EXPECT_TRUE(fs.RecoverGeometry()) << c.what;
        EXPECT_EQ(fs.m_nFatType, c.type) << c.what;
        EXPECT_EQ(fs.m_dwReservedSectors, c.reserved) << c.what;
        EXPECT_EQ(fs.m_dwSectorsPerFat, c.perFat) << c.what;
        EXPECT_EQ(fs.m_dwRootDirSectors, c.rootSectors) << c.what;
        EXPECT_EQ(fs.m_nSectorsPerCluster, d) << c.what;
    }
}

// fsck.fat -v of an intact volume: "<n> <label>" lines.
quint64 FsckValue(const QString& report, const QString& pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(report);
    EXPECT_TRUE(m.hasMatch()) << pattern.toStdString();
    return m.captured(1).toULongLong();
}

void ZeroSectors(const QString& image, quint64 first, quint64 count)
{
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(first) * 512));
    ASSERT_EQ(f.write(QByteArray(qsizetype(count) * 512, '\0')), qint64(count) * 512);
}

// The boot sector (and its backup), then one or both FAT copies wiped: the
// directory-cluster search rebuilds what fsck.fat read from the original.
TEST_F(FatGeometry, WipedVolumesMatchFsck)
{
    enum Wipe { BootOnly, FirstFat, BothFats };
    const struct {
        const char* image;
        Wipe wipe;
        quint8 fatSource;
    } cases[] = {
        {"fat-deep16.img", BootOnly, 0},
        {"fat-deep32.img", BootOnly, 0},
        {"fat-deep32.img", FirstFat, 1},
        {"fat-deep32.img", BothFats, 2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const QString original = FixturePath(QLatin1String(c.image));
        ASSERT_TRUE(QFile::exists(original)) << c.image << " (run the fixtures first)";
        const QString fsck = HostToolOutput(QStringLiteral("fsck.fat"), {QStringLiteral("-v"), QStringLiteral("-n"),
                                                                         original});
        const quint64 reserved = FsckValue(fsck, QStringLiteral("(\\d+) reserved sectors"));
        const quint64 perFat = FsckValue(fsck, QStringLiteral("\\(= (\\d+) sectors\\)"));
        const quint64 dataStart = FsckValue(fsck, QStringLiteral("Data area starts at byte \\d+ \\(sector (\\d+)\\)"));
        const quint64 clusterBytes = FsckValue(fsck, QStringLiteral("(\\d+) bytes per cluster"));
        const bool fat32 = fsck.contains(QLatin1String("32 bit entries"));

        const QString copy = dir.file(QStringLiteral("wiped.img"));
        QFile::remove(copy);
        bool ok = false;
        RunHost(QStringLiteral("cp"), {QStringLiteral("--sparse=always"), original, copy}, &ok);
        ASSERT_TRUE(ok);
        ZeroSectors(copy, 0, 1);
        if (fat32)
            ZeroSectors(copy, 6, 1);
        if (c.wipe != BootOnly)
            ZeroSectors(copy, reserved, perFat);
        if (c.wipe == BothFats)
            ZeroSectors(copy, reserved + perFat, perFat);

        FatTestVolume vol(copy);
        vol.Initialize(&fs);
        fs.m_bDeepScan = 1;
        const std::string what = std::string(c.image) + " wipe " + std::to_string(int(c.wipe));
        ASSERT_TRUE(fs.SearchDirectoryClusters()) << what;
        EXPECT_EQ(fs.m_nFatType, fat32 ? 2 : 1) << what;
        EXPECT_EQ(quint64(fs.m_nSectorsPerCluster) * 512, clusterBytes) << what;
        EXPECT_EQ(quint64(fs.m_dwReservedSectors), reserved) << what;
        EXPECT_EQ(fs.m_dwSectorsPerFat, perFat) << what;
        EXPECT_EQ(fs.ClusterToSector(2), dataStart) << what;
        EXPECT_EQ(fs.m_nFatSource, c.fatSource) << what;
        EXPECT_TRUE(fs.m_Candidates.empty()) << what;
        fs.Cleanup();
    }
}

} // namespace
