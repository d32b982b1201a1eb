// The found summary of the result lists: counts, then the size in the eight-digit
// form of the result rows.
#include "recovery/gui/results/ScanResults.h"

#include <gtest/gtest.h>

TEST(SummaryText, CountsAndTheRowSizeText)
{
    struct Case {
        quint32 files;
        quint32 folders;
        quint64 bytes;
        bool lineBreak;
        const char* text;
    } cases[] = {
        {0, 1, 0, false, "0 files found in 1 folder. 0 KB of Data Recoverable."},
        {1, 1, 512, false, "1 file found in 1 folder. 0.5 KB of Data Recoverable."},
        {7, 1, 0, false, "7 files found in 1 folder. 0 KB of Data Recoverable."},
        {1, 2, 0, true, "1 file found in 2 folders. <br>0 KB of Data Recoverable."},
        {2, 4, 1050, true, "2 files found in 4 folders. <br>1.02 KB of Data Recoverable."},
        // One byte short of a MiB: 1023.99 KB, where four digits would round to 1024.
        {3, 2, 1048575, true, "3 files found in 2 folders. <br>1023.99 KB of Data Recoverable."},
        {7, 9, 5000000000ULL, false, "7 files found in 9 folders. 4.65 GB of Data Recoverable."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanResults::SummaryText(c.files, c.folders, c.bytes, c.lineBreak), QLatin1String(c.text));
}
