#include "NtfsTestRecord.h"

#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include <gtest/gtest.h>

namespace {

struct ExpectedRun {
    quint32 length;
    qint64 startCluster;   // by the position rule; -1 for a run without an offset
    quint8 width;
    quint8 mark;
};

std::array<unsigned char, 1024> RecordWithRuns(const QByteArray& runs, quint16 compressionUnit = 0)
{
    TestRecord r;
    r.RunData(runs, compressionUnit);
    r.End();
    return r.Stored();
}

} // namespace

TEST(NtfsRunList, DecodesThePublishedEncoding)
{
    SavedAppState saved;
    struct Case {
        const char* what;
        QByteArray runs;
        std::vector<ExpectedRun> expected;   // empty: malformed
    } cases[] = {
        {"one run", Bytes({0x21, 0x18, 0x34, 0x56}), {{0x18, 0x5634, 2, 'S'}}},
        {"back 16 clusters", Bytes({0x11, 0x08, 0x40, 0x11, 0x04, 0xF0}), {{8, 0x40, 1, 'S'}, {4, 0x30, 1, 'M'}}},
        {"forward 112", Bytes({0x11, 0x08, 0x40, 0x11, 0x04, 0x70}), {{8, 0x40, 1, 'S'}, {4, 0xB0, 1, 'M'}}},
        {"sparse run keeps the start", Bytes({0x11, 0x08, 0x40, 0x01, 0x05, 0x11, 0x02, 0x10}),
         {{8, 0x40, 1, 'S'}, {5, -1, 0, 'M'}, {2, 0x50, 1, 'M'}}},
        {"three- and four-byte offsets", Bytes({0x31, 0x01, 0x00, 0x00, 0x10, 0x41, 0x01, 0x00, 0x00, 0xF0, 0xFF}),
         {{1, 0x100000, 3, 'S'}, {1, 0x100000 - 0x100000, 4, 'M'}}},
        {"offset of five bytes", Bytes({0x11, 0x08, 0x40, 0x51, 1, 1, 2, 3, 4, 5}), {}},
        {"length of zero bytes", Bytes({0x10, 0x40}), {}},
        {"empty list", QByteArray(), {}},
    };
    NTFileSys fs;
    fs.m_wSectorsPerCluster = 8;
    for (const Case& c : cases) {
        auto record = RecordWithRuns(c.runs);
        AttrLocator loc;
        ASSERT_TRUE(fs.FindDataAttributeInBuffer(record.data(), &loc)) << c.what;
        const quint16 listStart = loc.wOffset;
        std::vector<RunRecord> table;
        const quint64 sectors = fs.CollectRuns(record.data(), &loc, &table, false);

        quint16 offset = listStart;
        quint64 total = 0;
        const std::vector<RunRecord> decoded = fs.DecodeRunList(record.data(), &offset, &total);
        ASSERT_EQ(table.size(), c.expected.size()) << c.what;
        ASSERT_EQ(decoded.size(), c.expected.size()) << c.what;
        quint64 expectedSectors = 0;
        qint64 start = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const ExpectedRun& e = c.expected[i];
            for (const RunRecord& got : {table[i], decoded[i]}) {
                EXPECT_EQ(Value(got.dwLength), e.length) << c.what << " run " << i;
                EXPECT_EQ(Value(got.bOffsetWidth), e.width) << c.what << " run " << i;
                EXPECT_EQ(Value(got.bMark), e.mark) << c.what << " run " << i;
            }
            start = RunStartSector(start, table[i], 8);
            if (e.startCluster >= 0) {
                EXPECT_EQ(start, e.startCluster * 8) << c.what << " run " << i;
            }
            expectedSectors += 8ull * e.length;
        }
        EXPECT_EQ(sectors, expectedSectors) << c.what;
        EXPECT_EQ(total, expectedSectors) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(Value(loc.wOffset), listStart + c.runs.size()) << c.what << ": the locator moves past the list";
        }
    }
}

TEST(NtfsRunList, MalformedListKeepsWhatWasReadOnlyWhenAsked)
{
    SavedAppState saved;
    NTFileSys fs;
    fs.m_wSectorsPerCluster = 1;
    const QByteArray runs = Bytes({0x11, 0x08, 0x40, 0x11, 0x04, 0x10, 0x61, 1});
    for (bool keep : {false, true}) {
        auto record = RecordWithRuns(runs);
        AttrLocator loc;
        ASSERT_TRUE(fs.FindDataAttributeInBuffer(record.data(), &loc));
        std::vector<RunRecord> table{RunRecord{0, 3, 0, 0, 'S'}};
        const quint64 sectors = fs.CollectRuns(record.data(), &loc, &table, keep);
        EXPECT_EQ(sectors, keep ? 12u : 0u);
        EXPECT_EQ(table.size(), keep ? 3u : 0u);
    }

    // An empty list adds nothing and takes nothing from the table.
    auto empty = RecordWithRuns(QByteArray());
    AttrLocator loc;
    ASSERT_TRUE(fs.FindDataAttributeInBuffer(empty.data(), &loc));
    std::vector<RunRecord> table{RunRecord{0, 3, 0, 0, 'S'}};
    EXPECT_EQ(fs.CollectRuns(empty.data(), &loc, &table, false), 0u);
    EXPECT_EQ(table.size(), 1u);
}

TEST(NtfsRunList, CompressedRunsMarkTheirUnits)
{
    SavedAppState saved;
    struct Case {
        const char* what;
        QByteArray runs;
        std::vector<CompressedRunRecord> expected;
        quint64 clusters;
    } cases[] = {
        {"35 data then 45 sparse", Bytes({0x11, 35, 0x20, 0x01, 45}),
         {{32, 0x20, 1, 'S', 0, 0}, {3, 32 + 0x20, 0, 'M', 1, 0}, {13, 0, 0, 0, 1, 0}, {32, 0, 0, 'M', 0, 1}}, 80},
        {"16 data then 16 sparse", Bytes({0x11, 16, 0x20, 0x01, 16}), {{16, 0x20, 1, 'S', 0, 0}, {16, 0, 0, 'M', 0, 1}}, 32},
        {"5 data then its fill of 11", Bytes({0x11, 5, 0x20, 0x01, 11, 0x11, 16, 0x30}),
         {{5, 0x20, 1, 'S', 1, 0}, {11, 0, 0, 'M', 1, 0}, {16, 0x30, 1, 'M', 0, 0}}, 32},
        {"32 data then 16 sparse", Bytes({0x11, 32, 0x20, 0x01, 16}), {{32, 0x20, 1, 'S', 0, 0}, {16, 0, 0, 'M', 0, 1}}, 48},
    };
    NTFileSys fs;
    fs.m_wSectorsPerCluster = 2;
    for (const Case& c : cases) {
        auto record = RecordWithRuns(c.runs, 4);
        AttrLocator loc;
        ASSERT_TRUE(fs.FindDataAttributeInBuffer(record.data(), &loc)) << c.what;
        EXPECT_EQ(Value(loc.bCompression), 1) << c.what;
        std::vector<CompressedRunRecord> table;
        EXPECT_EQ(fs.CollectCompressedRuns(record.data(), &loc, &table, false), 2 * c.clusters) << c.what;
        ASSERT_EQ(table.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < table.size(); ++i) {
            const CompressedRunRecord& g = table[i];
            const CompressedRunRecord& e = c.expected[i];
            EXPECT_EQ(Value(g.dwLength), e.dwLength) << c.what << " entry " << i;
            EXPECT_EQ(Value(g.dwRawOffset), e.dwRawOffset) << c.what << " entry " << i;
            EXPECT_EQ(Value(g.bOffsetWidth), e.bOffsetWidth) << c.what << " entry " << i;
            EXPECT_EQ(Value(g.bMark), e.bMark) << c.what << " entry " << i;
            EXPECT_EQ(Value(g.bUnitTail), e.bUnitTail) << c.what << " entry " << i;
            EXPECT_EQ(Value(g.bHole), e.bHole) << c.what << " entry " << i;
        }
    }
}

TEST(NtfsRunList, RecordLookupFollowsTheMftRuns)
{
    SavedAppState saved;
    // One sector a cluster; a record is two sectors.
    struct Case {
        const char* what;
        std::vector<RunRecord> runs;
        quint32 record;
        quint64 sector;
        quint64 secondHalf;
    } cases[] = {
        {"record 1 inside the first run", {{0, 5, 100, 1, 'S'}, {0, 20, 100, 1, 'M'}}, 1, 102, 0},
        {"record 2 split over two runs", {{0, 5, 100, 1, 'S'}, {0, 20, 100, 1, 'M'}}, 2, 104, 200},
        {"record 2 at a run of one sector", {{0, 4, 100, 1, 'S'}, {0, 1, 50, 1, 'M'}, {0, 20, 50, 1, 'M'}}, 2, 150, 200},
        {"record 3 in the last run", {{0, 4, 100, 1, 'S'}, {0, 1, 50, 1, 'M'}, {0, 20, 50, 1, 'M'}}, 3, 201, 0},
        {"backwards offset", {{0, 4, 100, 1, 'S'}, {0, 8, 0xF6, 1, 'M'}}, 3, 92, 0},
        {"beyond the runs", {{0, 5, 100, 1, 'S'}, {0, 20, 100, 1, 'M'}}, 13, 0, 0},
        {"empty table", {}, 0, 0, 0},
    };
    NTFileSys fs;
    fs.SetVolumeRange(0, 100000, QString(), true);
    fs.m_wSectorsPerCluster = 1;
    for (const Case& c : cases) {
        fs.m_MftRuns = c.runs;
        quint64 second = 77;
        EXPECT_EQ(fs.RunListLookup(c.record, &second), c.sector) << c.what;
        EXPECT_EQ(second, c.secondHalf) << c.what;
        quint64 sector = 0;
        second = 0;
        EXPECT_EQ(fs.LocateRecord(c.record, &sector, &second), c.sector != 0) << c.what;
    }
}

TEST(NtfsRunList, FreeRunsHoldTheirClustersOnly)
{
    SavedAppState saved;
    const std::vector<FreeClusterRun> runs{{10, 2}, {17, 3}};
    struct Case {
        quint64 cluster;
        bool free;
    } cases[] = {{9, false}, {10, true}, {11, true}, {12, false}, {16, false}, {17, true}, {19, true}, {20, false}, {0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsClusterInFreeRuns(runs, c.cluster), c.free) << c.cluster;

    NTFileSys fs;
    fs.SetVolumeRange(0, 8 * 100, QString(), true);
    fs.m_wSectorsPerCluster = 8;
    fs.m_FreeRuns = runs;
    fs.m_bCarveFreeOnly = 1;
    // 12,000 bytes at 4,096-byte clusters from the first cluster of a run of 2.
    EXPECT_EQ(fs.BuildCarvedClusterList(10, 12000), (QVector<quint32>{10, 11, 17}));
    fs.m_bCarveFreeOnly = 0;
    EXPECT_EQ(fs.BuildCarvedClusterList(10, 12000), (QVector<quint32>{10, 11, 12}));
    // Two free clusters before the volume's end; the file wants five.
    fs.m_FreeRuns = {{98, 2}};
    fs.m_bCarveFreeOnly = 1;
    EXPECT_EQ(fs.BuildCarvedClusterList(98, 5 * 4096), (QVector<quint32>{98, 99}));
    EXPECT_TRUE(fs.BuildCarvedClusterList(98, 0).isEmpty());
    EXPECT_TRUE(fs.BuildCarvedClusterList(0, std::numeric_limits<qint64>::max()).size() <= 100);
}

TEST(NtfsRunList, KnownFolders)
{
    SavedAppState saved;
    NTFileSys fs;
    EXPECT_FALSE(fs.IsKnownFolder(5));
    fs.m_FoundFolders.push_back(FoundFolderNode{10, 5, 1234, 0, 64, 0});
    EXPECT_TRUE(fs.IsKnownFolder(64));
    EXPECT_FALSE(fs.IsKnownFolder(10));
    fs.Init();
    EXPECT_FALSE(fs.IsKnownFolder(64)) << "Init frees the last scan's lists";
}
