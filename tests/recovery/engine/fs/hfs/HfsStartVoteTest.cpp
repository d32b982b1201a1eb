#include "recovery/engine/fs/hfs/HfsStartVote.h"

#include <gtest/gtest.h>

#include <vector>

// Blocks of 8 sectors; the volume may start in sectors [0, 4096]. Each
// signature pairs with every fork whose first block would put the start in
// that window; the start most pairs give wins when two or more agree on it
// and no other start has as many.
TEST(HfsStartVote, TheStartMostFilesAgreeOn)
{
    struct Case {
        const char* what;
        std::vector<quint32> forkStarts;
        std::vector<quint64> signatures;
        quint64 first, last;
        bool placed;
        quint64 start;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quint64 start = 0;
        EXPECT_EQ(HfsStartFromSignatures(c.forkStarts, c.signatures, 8, c.first, c.last, &start), c.placed);
        if (c.placed)
            EXPECT_EQ(start, c.start);
    }
    quint64 start = 0;
    EXPECT_FALSE(HfsStartFromSignatures({10}, {2048 + 80}, 0, 0, 4096, &start)) << "no block size";
}
