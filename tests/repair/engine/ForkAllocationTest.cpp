#include "repair/engine/ForkAllocation.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

#include <vector>

namespace {

constexpr quint32 kBlockSize = 4096;
constexpr quint32 kTotalBlocks = 1000;
const ExtentInfoList kSpecial{{1, 10}};   // the volume's own files

using Extents = std::vector<ExtentInfo>;

struct Fork {
    quint32 id;
    NodeUse use;
    quint32 date;
    Extents extents;     // the record's own eight at most
    quint32 totalBlocks;
    quint64 logicalSize;
    bool stale = false;  // found in its node's free space
};

struct Overflow {
    quint32 id;
    quint32 startBlock;  // of the fork, that the record goes on from
    Extents extents;
};

struct Kept {
    Extents extents;
    quint32 totalBlocks;
    quint64 logicalSize;
};

struct AllocationCase {
    const char* name;
    std::vector<Fork> files;
    std::vector<Overflow> overflow;
    std::vector<Kept> kept;              // each file's data fork afterwards
    std::vector<Extents> keptOverflow;   // of each overflow record; empty: dropped
    quint32 forksCut;
    quint32 extentRecordsCut;
    Extents allocated = {};              // what the old allocation file marks; nothing when empty
    bool specialLeftFree = false;        // the old allocation file leaves the volume's own files free
    std::map<quint32, QByteArray> data = {};   // what blocks hold; the others are not read
};

// A block whose first `bytes` bytes hold data, the rest zeros.
QByteArray Filled(int bytes)
{
    return QByteArray(bytes, 'x') + QByteArray(int(kBlockSize) - bytes, '\0');
}

void PrintTo(const AllocationCase& c, std::ostream* out) { *out << c.name; }

void PutExtents(uchar* at, const Extents& extents)
{
    for (size_t i = 0; i < extents.size(); ++i) {
        qToBigEndian<quint32>(extents[i].startBlock, at + 8 * i);
        qToBigEndian<quint32>(extents[i].blockCount, at + 8 * i + 4);
    }
}

Extents ReadExtents(const uchar* at)
{
    Extents out;
    for (int i = 0; i < 8 && qFromBigEndian<quint32>(at + 8 * i + 4) != 0; ++i)
        out.push_back({qFromBigEndian<quint32>(at + 8 * i), qFromBigEndian<quint32>(at + 8 * i + 4)});
    return out;
}

bool Same(const Extents& a, const Extents& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].startBlock != b[i].startBlock || a[i].blockCount != b[i].blockCount)
            return false;
    return true;
}

bool Held(const QByteArray& bitmap, quint32 block)
{
    return quint8(bitmap.at(int(block / 8))) & (0x80 >> (block % 8));
}

class ForkAllocationTable : public testing::TestWithParam<AllocationCase> {};

TEST_P(ForkAllocationTable, CutsForksToTheVolumeAndTheBlocksNoKeptForkHolds)
{
    const AllocationCase& c = GetParam();
    CatalogRecordStore store;
    std::vector<_CatalogAttributeInfo*> files;
    for (const Fork& f : c.files) {
        _CatalogAttributeInfo r;
        r.parentId = 2;
        r.id = f.id;
        r.recordType = 2;
        r.nodeUse = f.use;
        r.contentDate = f.date;
        r.stale = f.stale;
        r.forks = QByteArray(160, '\0');
        auto* fork = reinterpret_cast<uchar*>(r.forks.data());
        qToBigEndian<quint64>(f.logicalSize, fork);
        qToBigEndian<quint32>(f.totalBlocks, fork + 12);
        PutExtents(fork + 16, f.extents);
        files.push_back(store.Append(r));
    }
    std::vector<_ExtentAttributeInfo> records;
    for (const Overflow& o : c.overflow) {
        _ExtentAttributeInfo r;
        r.fileID = o.id;
        r.startBlock = o.startBlock;
        r.bytes = QByteArray(76, '\0');
        auto* b = reinterpret_cast<uchar*>(r.bytes.data());
        qToBigEndian<quint16>(10, b);
        qToBigEndian<quint32>(o.id, b + 4);
        qToBigEndian<quint32>(o.startBlock, b + 8);
        PutExtents(b + 12, o.extents);
        records.push_back(r);
    }
    QByteArray old(kTotalBlocks / 8, '\0');
    // As a volume's allocation file does, it marks the volume's own files, unless the case says not.
    Extents marked = c.allocated;
    if (!c.specialLeftFree)
        marked.insert(marked.end(), kSpecial.begin(), kSpecial.end());
    for (const ExtentInfo& e : marked)
        for (quint32 b = e.startBlock; b < e.startBlock + e.blockCount; ++b)
            old[int(b / 8)] = char(quint8(old.at(int(b / 8))) | (0x80 >> (b % 8)));
    ForkAllocation allocation(kBlockSize, kTotalBlocks, kSpecial);
    const ForkAllocation::BlockReader read = [&c](quint32 block) {
        const auto found = c.data.find(block);
        return found == c.data.end() ? QByteArray() : found->second;
    };
    allocation.Run(&store, records, c.allocated.empty() ? QByteArray() : old, c.data.empty() ? nullptr : read);
    EXPECT_EQ(allocation.forksCut(), c.forksCut);
    EXPECT_EQ(allocation.extentRecordsCut(), c.extentRecordsCut);
    for (const ForkCut& cut : allocation.cuts()) {
        size_t i = 0;
        while (i < c.files.size() && c.files[i].id != cut.fileId)
            ++i;
        ASSERT_LT(i, c.files.size()) << "a cut names file " << cut.fileId;
        EXPECT_EQ(cut.forkType, 0);
        EXPECT_EQ(cut.oldLength, c.files[i].logicalSize);
        EXPECT_EQ(cut.newLength, c.kept[i].logicalSize);
    }

    const QByteArray bitmap = allocation.AllocationFile(old);
    ASSERT_EQ(bitmap.size(), int(kTotalBlocks / 8));
    QList<quint32> held;   // every block a kept fork holds
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* fork = reinterpret_cast<const uchar*>(files[i]->forks.constData());
        EXPECT_TRUE(Same(ReadExtents(fork + 16), c.kept[i].extents));
        EXPECT_EQ(qFromBigEndian<quint32>(fork + 12), c.kept[i].totalBlocks);
        EXPECT_EQ(qFromBigEndian<quint64>(fork), c.kept[i].logicalSize);
        for (const ExtentInfo& e : c.kept[i].extents)
            for (quint32 b = e.startBlock; b < e.startBlock + e.blockCount; ++b)
                held << b;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray bytes;
        const bool kept = allocation.Keep(records[i], &bytes);
        EXPECT_EQ(kept, !c.keptOverflow[i].empty());
        if (!kept)
            continue;
        EXPECT_TRUE(Same(ReadExtents(reinterpret_cast<const uchar*>(bytes.constData()) + 12), c.keptOverflow[i]));
        for (const ExtentInfo& e : c.keptOverflow[i])
            for (quint32 b = e.startBlock; b < e.startBlock + e.blockCount; ++b)
                held << b;
    }
    for (quint32 b = 20; b < kTotalBlocks - 1; ++b)
        EXPECT_EQ(Held(bitmap, b), held.contains(b) || Held(old, b)) << "block " << b;
    EXPECT_TRUE(Held(bitmap, 0) && Held(bitmap, 1) && Held(bitmap, 10) && Held(bitmap, kTotalBlocks - 1))
        << "the headers' and the volume's own files' blocks";
}

constexpr NodeUse kInUse = NodeUse::InUse;
constexpr NodeUse kUnknown = NodeUse::Unknown;
// Eight one-block extents with a free block between them: 100, 102, ..., 114.
const Extents kEight{{100, 1}, {102, 1}, {104, 1}, {106, 1}, {108, 1}, {110, 1}, {112, 1}, {114, 1}};

INSTANTIATE_TEST_SUITE_P(
    Forks, ForkAllocationTable,
    testing::Values(
        AllocationCase{"a fork inside the volume on free blocks stays as it is",
                       {{20, kInUse, 1, {{100, 10}}, 10, 40000}}, {}, {{{{100, 10}}, 10, 40000}}, {}, 0, 0},
        AllocationCase{"a fork is cut where it runs past the volume's last block",
                       {{20, kInUse, 1, {{100, 10}, {995, 10}}, 20, 81000}}, {}, {{{{100, 10}}, 10, 40960}}, {}, 1, 0},
        AllocationCase{"of two forks on the same blocks the newer keeps them, the other the rest of its own",
                       {{21, kInUse, 100, {{105, 10}}, 10, 40960}, {20, kInUse, 200, {{100, 10}}, 10, 40960}}, {},
                       {{{{110, 5}}, 5, 20480}, {{{100, 10}}, 10, 40960}}, {}, 1, 0},
        AllocationCase{"a record of a node in use comes before a newer one the map does not cover",
                       {{20, kInUse, 100, {{100, 10}}, 10, 40960}, {21, kUnknown, 200, {{100, 10}}, 10, 40960}}, {},
                       {{{{100, 10}}, 10, 40960}, {{}, 0, 0}}, {}, 1, 0},
        AllocationCase{"the volume's own blocks go to no fork", {{20, kInUse, 1, {{5, 2}}, 2, 8192}}, {},
                       {{{}, 0, 0}}, {}, 1, 0},
        AllocationCase{"an extent longer than the fork's block count is shortened",
                       {{20, kInUse, 1, {{100, 20}, {130, 10}}, 10, 40960}}, {}, {{{{100, 10}}, 10, 40960}}, {}, 1, 0},
        AllocationCase{"an impossible block count takes what the fork's total leaves it",
                       {{20, kInUse, 1, {{100, 3}, {200, 0xFF00000F}, {300, 2}}, 15, 15 * 4096 - 7}}, {},
                       {{{{100, 3}, {200, 10}, {300, 2}}, 15, 15 * 4096 - 7}}, {}, 0, 0},
        AllocationCase{"a fork that agrees with its record keeps its blocks from a later ID's damaged one",
                       {{21, kInUse, 5, {{100, 2}, {400, 1}}, 2, 8000}, {20, kInUse, 5, {{100, 2}}, 2, 8000}}, {},
                       {{{}, 0, 0}, {{{100, 2}}, 2, 8000}}, {}, 1, 0},
        AllocationCase{"of two agreeing forks on the same blocks and equal dates, the later ID keeps them",
                       {{20, kInUse, 5, {{100, 2}}, 2, 8000}, {21, kInUse, 5, {{100, 2}}, 2, 8000}}, {},
                       {{{}, 0, 0}, {{{100, 2}}, 2, 8000}}, {}, 1, 0},
        AllocationCase{"overflow records go on where the fork's eight end; a stale one with its own key goes",
                       {{20, kInUse, 1, kEight, 10, 40960}}, {{20, 8, {{200, 2}}}, {20, 5, {{300, 3}}}},
                       {{kEight, 10, 40960}}, {{{200, 2}}, {}}, 0, 1},
        AllocationCase{"an overflow record past the volume's end is cut, and the fork's count with it",
                       {{20, kInUse, 1, kEight, 10, 40960}}, {{20, 8, {{200, 1}, {2000, 1}}}},
                       {{kEight, 9, 36864}}, {{{200, 1}}}, 1, 1},
        AllocationCase{"a missing overflow record caps the fork at the blocks found",
                       {{20, kInUse, 1, kEight, 10, 40960}}, {}, {{kEight, 8, 32768}}, {}, 1, 0},
        AllocationCase{"records of a file that is not kept are no cut of a kept fork",
                       {{20, kInUse, 1, {{100, 1}}, 1, 4096}}, {{90, 8, {{300, 3}}}}, {{{{100, 1}}, 1, 4096}},
                       {{}}, 0, 0},
        AllocationCase{"a start moved one block down gives up the earlier fork's last block only",
                       {{20, kInUse, 1, {{100, 10}}, 10, 40000}, {21, kInUse, 2, {{109, 5}}, 5, 20470}}, {},
                       {{{{100, 10}}, 10, 40000}, {{{110, 4}}, 4, 20470 - 4096}}, {}, 1, 0, {{100, 15}}},
        AllocationCase{"a one-block fork moved down onto an earlier fork's last block",
                       {{20, kInUse, 1, {{100, 10}}, 10, 40000}, {21, kInUse, 2, {{109, 1}}, 1, 100}}, {},
                       {{{{100, 10}}, 10, 40000}, {{}, 0, 0}}, {}, 1, 0, {{100, 11}}},
        AllocationCase{"a start moved one block up gives up the later fork's first block only",
                       {{20, kInUse, 2, {{101, 10}}, 10, 40000}, {21, kInUse, 1, {{110, 5}}, 5, 20470}}, {},
                       {{{{101, 9}}, 9, 36864}, {{{110, 5}}, 5, 20470}}, {}, 1, 0, {{100, 15}}},
        AllocationCase{"an allocation file that leaves the volume's own files free is no witness of free blocks",
                       {{20, kInUse, 2, {{101, 10}}, 10, 40000}, {21, kInUse, 1, {{110, 5}}, 5, 20470}}, {},
                       {{{{101, 9}}, 9, 36864}, {{{110, 5}}, 5, 20470}}, {}, 1, 0, {{100, 11}}, true},
        AllocationCase{"data past a fork's end shows that it moved, though the other's last bytes are zeros",
                       {{20, kInUse, 2, {{101, 10}}, 10, 40000}, {21, kInUse, 1, {{110, 5}}, 5, 20470}}, {},
                       {{{{101, 9}}, 9, 36864}, {{{110, 5}}, 5, 20470}}, {}, 1, 0, {}, false,
                       {{110, Filled(4096)}, {114, Filled(4000)}}},
        AllocationCase{"of two one-block forks on one block, the one whose data fits the block left behind moved",
                       {{20, kInUse, 1, {{100, 1}}, 1, 1000}, {21, kInUse, 1, {{100, 1}}, 1, 2000}}, {},
                       {{{{100, 1}}, 1, 1000}, {{}, 0, 0}}, {}, 1, 0, {{100, 2}}, false,
                       {{100, Filled(999)}, {101, Filled(2000)}}},
        AllocationCase{"a later fork moved onto an earlier one and past it, a run of its length left behind",
                       {{20, kInUse, 1, {{100, 2}}, 2, 8000}, {21, kInUse, 9, {{100, 5}}, 5, 20000},
                        {22, kInUse, 1, {{102, 6}}, 6, 24000}}, {},
                       {{{{100, 2}}, 2, 8000}, {{}, 0, 0}, {{{102, 6}}, 6, 24000}}, {}, 1, 0, {{100, 8}, {300, 5}}},
        AllocationCase{"an earlier fork moved inside a later one",
                       {{20, kInUse, 9, {{105, 2}}, 2, 8000}, {21, kInUse, 1, {{100, 10}}, 10, 40000}}, {},
                       {{{}, 0, 0}, {{{100, 10}}, 10, 40000}}, {}, 1, 0, {{100, 10}, {300, 2}}},
        AllocationCase{"a block inside a fork taken by another leaves the blocks on both sides to it",
                       {{20, kInUse, 1, {{104, 2}}, 2, 8000}, {21, kInUse, 9, {{100, 10}}, 10, 50000}}, {},
                       {{{{104, 2}}, 2, 8000}, {{{100, 4}, {106, 4}}, 8, 32768}}, {}, 1, 0},
        AllocationCase{"an impossible count in an overflow record takes what the fork's total leaves it",
                       {{20, kInUse, 1, kEight, 12, 12 * 4096 - 5}}, {{20, 8, {{200, 1}, {300, 0xFF00000F}, {400, 1}}}},
                       {{kEight, 12, 12 * 4096 - 5}}, {{{200, 1}, {300, 2}, {400, 1}}}, 0, 0},
        AllocationCase{"a record left in a node's free space gives a listed one its blocks, whatever its date and ID",
                       {{20, kInUse, 1, {{100, 2}}, 2, 8000}, {21, kInUse, 9, {{100, 2}}, 2, 8000, true}}, {},
                       {{{{100, 2}}, 2, 8000}, {{}, 0, 0}}, {}, 1, 0}));

} // namespace
