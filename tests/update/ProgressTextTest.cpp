#include "update/ProgressText.h"

#include <gtest/gtest.h>

TEST(DownloadProgressText, Table)
{
    const struct {
        qint64 done, total, ms;
        const char* time;
        const char* rate;
    } cases[] = {
        {1572864, 3145728, 3400, "Time Elapsed: 3 sec (1.50 MB of  3.00 MB copied) ", "Transfer Rate: 341 KB/sec "},
        {1572864, 3145728, 999, "Time Elapsed: 0 sec (1.50 MB of  3.00 MB copied) ", ""},   // under a second
        {524288, 3145728, 5000, "Time Elapsed: 5 sec (0.50 MB of  3.00 MB copied) ", ""},   // under one MB
        {2097152, -1, 2000, "Time Elapsed: 2 sec (2.00 MB of  0.00 MB copied) ", "Transfer Rate: 1024 KB/sec "},
    };
    for (const auto& c : cases) {
        const DownloadProgressText t = MakeDownloadProgressText(c.done, c.total, c.ms);
        EXPECT_EQ(t.timeText, QString::fromLatin1(c.time));
        EXPECT_EQ(t.rateText, QString::fromLatin1(c.rate));
    }
}
