#include "recovery/engine/settings/SmallDiskSizes.h"

#include <gtest/gtest.h>

namespace {

// Sizes in 512-byte sectors; anything else hides nothing.
TEST(SmallDiskSizes, ThresholdTable)
{
    const QPair<const char*, quint64> cases[] = {
        {"64 MB", 67108864 / 512},   {"128 MB", 134217728 / 512}, {"512 MB", 536870912 / 512},
        {"1 GB", 1073741824 / 512},  {"2 GB", 2147483648ull / 512}, {"4 GB", 4294967296ull / 512},
        {"8 GB", 8589934592ull / 512}, {"256 MB", 0}, {"512MB", 0}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmallDiskSectors(QString::fromLatin1(c.first)), c.second) << c.first;
}

} // namespace
