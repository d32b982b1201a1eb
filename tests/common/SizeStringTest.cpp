#include "common/SizeString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

TEST(GetSizeString, CutsToTwoDecimalsInBinaryUnits)
{
    const struct { qint64 count; unsigned unit; const char* text; } cases[] = {
        {976773168, 512, "465.76 GB"},
        {3907029168LL, 512, "1.81 TB"},
        {31277232, 512, "14.91 GB"},
        {2097152, 512, "1 GB"},
        {1, 512, "0.5 KB"},
        {3, 512, "1.5 KB"},
        {1099511627775LL, 1, "1024 GB"},
        {0, 512, "0 KB"},
        {LLONG_MAX, 4096, "8388608 TB"},   // a damaged count must not overflow
    };
    for (const auto& c : cases) {
        unsigned char out[32];
        std::memset(out, 0xEE, sizeof out);
        GetSizeString(c.count, out, c.unit);
        EXPECT_STREQ(reinterpret_cast<const char*>(out), c.text) << c.count;
    }
}

TEST(GetSizeString, WithoutTerabytesGigabytesIsTheLargestUnit)
{
    const struct { qint64 count; unsigned unit; const char* text; } cases[] = {
        {3907029168LL, 512, "1863.01 GB"},
        {2147483648LL, 512, "1024 GB"},   // exactly 1 TiB
        {976773168, 512, "465.76 GB"},
        {3, 512, "1.5 KB"},
    };
    for (const auto& c : cases) {
        unsigned char out[32];
        std::memset(out, 0xEE, sizeof out);
        GetSizeString(c.count, out, c.unit, false);
        EXPECT_STREQ(reinterpret_cast<const char*>(out), c.text) << c.count;
    }
}

} // namespace
