#include "recovery/engine/fs/hfs/HfsStartVote.h"

#include <gtest/gtest.h>

#include <vector>

// Blocks of 8 sectors; the volume may start in sectors [0, 4096]. Each
// signature pairs with every fork whose first block would put the start in
// that window; the start most pairs give wins when two or more agree on it
// and no other start that fits has as many; a start that does not fit gives
// way to the next.
TEST(HfsStartVote, TheStartMostFilesAgreeOn)
{
    struct Case {
        const char* what;
        std::vector<quint32> forkStarts;
        std::vector<quint64> signatures;
        quint64 first, last;
        bool placed;
        quint64 start;
        quint64 unfit = ~quint64(0);   // the one start that does not fit
    };
    const Case cases[] = {
        {"two files agree", {10, 50, 77}, {2048 + 80, 2048 + 400}, 0, 4096, true, 2048},
        {"the same fork start twice is one file", {10, 10}, {2048 + 80}, 0, 4096, false, 0},
        {"one pair is all there is", {10}, {2048 + 80}, 0, 4096, false, 0},
        {"one signature, two forks it may begin", {10, 20}, {2048 + 80}, 0, 4096, false, 0},
        {"two starts with two votes each", {10, 20}, {2048 + 80, 2048 + 160, 3000 + 80, 3000 + 160}, 0, 4096, false, 0},
        {"a start past the first catalog node", {10}, {5000 + 80}, 0, 4096, false, 0},
        {"a signature before the range", {10}, {2048 + 80}, 3000, 4096, false, 0},
        {"no signature", {10, 20}, {}, 0, 4096, false, 0},
        {"no fork", {}, {2048 + 80}, 0, 4096, false, 0},
        {"the winner does not fit: nothing else has two", {10, 50, 77}, {2048 + 80, 2048 + 400}, 0, 4096, false, 0, 2048},
        {"a tie, one of them does not fit", {10, 20}, {2048 + 80, 2048 + 160, 3000 + 80, 3000 + 160}, 0, 4096, true, 3000, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quint64 start = 0;
        const auto fits = [&c](quint64 at) { return at != c.unfit; };
        EXPECT_EQ(HfsStartFromSignatures(c.forkStarts, c.signatures, 8, c.first, c.last, fits, &start), c.placed);
        if (c.placed) {
            EXPECT_EQ(start, c.start);
        }
    }
    quint64 start = 0;
    const auto any = [](quint64) { return true; };
    EXPECT_FALSE(HfsStartFromSignatures({10, 20}, {2048 + 80, 2048 + 160}, 0, 0, 4096, any, &start)) << "no block size";
}
