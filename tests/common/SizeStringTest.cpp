#include "common/SizeString.h"

#include <gtest/gtest.h>

TEST(SizeString, UnitsAndCutDecimals)
{
    struct Case { qint64 count; unsigned unit; const char* text; };
    const Case cases[] = {
        {976773168, 512, "465.76 GB"}, {3907029168, 512, "1.81 TB"}, {2097152, 512, "1  GB"},
        {1, 512, "0.5  KB"}, {3, 512, "1.5  KB"}, {1099511627775, 1, "1024  GB"}, {0, 512, "0  KB"},
    };
    for (const Case& c : cases) {
        unsigned char out[32];
        GetSizeString(c.count, out, c.unit);
        EXPECT_STREQ(reinterpret_cast<const char*>(out), c.text) << c.count;
    }
}
