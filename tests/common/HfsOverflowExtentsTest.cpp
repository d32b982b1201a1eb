/*
 * Builds leaf nodes of the extents overflow file in memory and checks which extents
 * CollectOverflowExtents picks for file 4, fork 0, from file block 80 on. Each case describes its
 * nodes as records, and Node turns one into 512 big-endian bytes whenever the read callback asks
 * for it, so no image is needed. Only the start blocks of the returned extents are compared, in
 * order.
 */
#include "common/HfsOverflowExtents.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr quint32 kNode = 512;

struct Record {
    quint32 fileId;
    quint8 fork;
    quint32 startBlock;
    std::vector<HfsExtent> extents;   // up to eight
};

struct Leaf {
    quint8 kind;                      // 0xFF leaf, 0 index
    std::vector<Record> records;
};

// A leaf node of the extents overflow file as TN1150 lays it out.
std::vector<unsigned char> Node(const Leaf& leaf)
{
    std::vector<unsigned char> n(kNode, 0);
    n[8] = leaf.kind;
    qToBigEndian(quint16(leaf.records.size()), n.data() + 10);
    quint32 at = 14;
    for (size_t i = 0; i < leaf.records.size(); ++i) {
        const Record& r = leaf.records[i];
        // Record offsets are stored backwards from the node's end: record 0 has bytes 510 and 511,
        // record 1 has 508 and 509.
        qToBigEndian(quint16(at), n.data() + kNode - 2 - 2 * i);
        // The key length leaves out its own two bytes: fork 1, padding 1, file id 4 and start
        // block 4 make 10.
        qToBigEndian(quint16(10), n.data() + at);
        n[at + 2] = r.fork;
        qToBigEndian(r.fileId, n.data() + at + 4);
        qToBigEndian(r.startBlock, n.data() + at + 8);
        for (size_t e = 0; e < r.extents.size(); ++e) {
            qToBigEndian(r.extents[e].startBlock, n.data() + at + 12 + 8 * e);
            qToBigEndian(r.extents[e].blockCount, n.data() + at + 16 + 8 * e);
        }
        // Key length 2, key 10 and eight extents of 8 bytes make 76, with unused extents left
        // zero. Six records end at 14 + 6 * 76 = 470; a seventh would run past the node.
        at += 76;
    }
    // One more offset follows the last record's and marks where the free space begins.
    qToBigEndian(quint16(at), n.data() + kNode - 2 - 2 * leaf.records.size());
    return n;
}

struct OverflowCase {
    const char* name;
    std::vector<Leaf> nodes;          // nodes 1, 2, ... (node 0 is the header)
    std::vector<quint32> starts;      // expected extents' start blocks, in file order
};

// gtest finds this overload by argument type and shows a failing case by its name instead of its
// raw bytes.
void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.name; }

class OverflowExtentsTable : public testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowExtentsTable, FollowOnFromTheForkRecord)
{
    const OverflowCase& c = GetParam();
    const quint32 nodeCount = quint32(c.nodes.size()) + 1;
    const std::vector<HfsExtent> found = CollectOverflowExtents(
        4, 0, 80, kNode, nodeCount,
        [&](quint32 node, unsigned char* out) {
            // Node n is element n - 1, as node 0 has no entry here; at() throws if the collector
            // asks for node 0 or one past the end.
            const std::vector<unsigned char> bytes = Node(c.nodes.at(node - 1));
            std::copy(bytes.begin(), bytes.end(), out);
            return true;
        },
        [] { return false; });
    std::vector<quint32> starts;
    for (const HfsExtent& e : found)
        starts.push_back(e.startBlock);
    EXPECT_EQ(starts, c.starts);
}

const Record kFirst{4, 0, 80, {{1000, 4}, {2000, 4}}};   // file blocks 80..87
// kFirst covers 4 + 4 blocks from 80, so only a record starting at 88 carries on from it. The
// cases below use 90 for a gap and 86 for an overlap.
const Record kSecond{4, 0, 88, {{3000, 2}}};

INSTANTIATE_TEST_SUITE_P(
    Records, OverflowExtentsTable,
    testing::Values(
        OverflowCase{"two records in two leaves, the later one first", {{0xFF, {kSecond}}, {0xFF, {kFirst}}},
                     {1000, 2000, 3000}},
        OverflowCase{"other files, the resource fork and index nodes are not the catalog's",
                     {{0xFF, {{5, 0, 80, {{7000, 1}}}, {4, 0xFF, 80, {{7100, 1}}}, kFirst}}, {0, {kSecond}}},
                     {1000, 2000}},
        OverflowCase{"a gap after the first record ends the list",
                     {{0xFF, {kFirst, {4, 0, 90, {{3000, 2}}}}}}, {1000, 2000}},
        OverflowCase{"an overlap ends it too", {{0xFF, {kFirst, {4, 0, 86, {{3000, 2}}}}}}, {1000, 2000}},
        OverflowCase{"no record where the fork record ends gives nothing", {{0xFF, {kSecond}}}, {}}));

} // namespace
