#include "recovery/engine/fs/hfs/HfsLostLeaves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

// A node descriptor holding the links that matter here.
std::array<unsigned char, 14> Descriptor(quint32 next, quint32 previous)
{
    std::array<unsigned char, 14> d{};
    for (int i = 0; i < 4; ++i) {
        d[size_t(i)] = quint8(next >> (24 - 8 * i));
        d[size_t(4 + i)] = quint8(previous >> (24 - 8 * i));
    }
    return d;
}

} // namespace

// A chain of five leaves (nodes 1..5, key parent IDs 1-5, 5-9, 9-14, 14-20,
// 20-30) with some nodes unreadable: the parent IDs the lost ones held run
// between their readable neighbours, to the end of the ID space where the
// chain's end is lost, and a lost node no leaf links to holds none.
TEST(HfsLostLeaves, LostRangesRunBetweenTheReadableNeighbours)
{
    const struct {
        quint32 first, last;
    } keys[] = {{1, 5}, {5, 9}, {9, 14}, {14, 20}, {20, 30}};
    const struct {
        const char* name;
        std::set<quint32> lost;
        std::vector<std::pair<quint32, quint32>> ranges;
    } cases[] = {
        {"a middle leaf", {3}, {{9, 14}}},
        {"the first leaf", {1}, {{0, 5}}},
        {"the last leaf", {5}, {{20, 0xFFFFFFFFu}}},
        {"two leaves in a row", {2, 3}, {{5, 14}}},
        {"two leaves apart", {2, 4}, {{5, 9}, {14, 20}}},
        {"a node off the chain", {7}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HfsLostLeaves leaves;
        for (quint32 n = 1; n <= 5; ++n) {
            if (c.lost.count(n))
                continue;
            const auto d = Descriptor(n == 5 ? 0 : n + 1, n - 1);
            leaves.AddLeaf(n, d.data(), keys[n - 1].first, keys[n - 1].last);
        }
        for (quint32 n : c.lost)
            leaves.AddUnreadable(n);
        auto ranges = leaves.LostParentRanges();
        std::sort(ranges.begin(), ranges.end());
        ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
        EXPECT_EQ(ranges, c.ranges);
    }
}
