#include "common/ByteOrder.h"

#include <gtest/gtest.h>

namespace {

const unsigned char kBytes[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};

TEST(ByteOrder, ReversingReadsAreBigEndianOnThisHost)
{
    const unsigned char d[4] = {0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(GetDword(d), 258u);
    EXPECT_EQ(GetWord(d + 2), 0x0102u);
    EXPECT_EQ(GetLargeInteger(kBytes), 256u);
    EXPECT_EQ(GetDword(nullptr), 0u);
    EXPECT_EQ(GetWord(nullptr), 0u);
}

TEST(ByteOrder, OrderedReadsFollowTheOrderByteAndHostFlag)
{
    ASSERT_EQ(ProgramRunningOnPowerPc, 0);
    EXPECT_EQ(GetLargeInteger(kBytes, 1), 256u);
    EXPECT_EQ(GetLargeInteger(kBytes, 0), quint64(1) << 48);
    EXPECT_EQ(GetLargeInteger(kBytes, 7), quint64(1) << 48);
    const unsigned char minusTwo[2] = {0xFF, 0xFE};
    EXPECT_EQ(GetWordValue(minusTwo, 1), -2);
    EXPECT_EQ(GetWordValue(minusTwo, 0), static_cast<qint16>(0xFEFF));

    // A host flagged big-endian reads order-1 fields as they lie.
    ProgramRunningOnPowerPc = 1;
    EXPECT_EQ(GetLargeInteger(kBytes, 0), 256u);
    EXPECT_EQ(GetWordValue(minusTwo, 0), -2);
    ProgramRunningOnPowerPc = 0;
}

TEST(ByteOrder, RelativeSectorOfAnMbrEntryIsLittleEndian)
{
    unsigned char entry[16] = {};
    entry[8] = 0x00;
    entry[9] = 0x08;
    entry[11] = 0x01;
    EXPECT_EQ(ReturnRelativeSector(entry), 0x01000800u);
}

TEST(ByteOrder, UnicodeSwapTurnsEveryUnitAndStopsAtTheLength)
{
    unsigned char text[6] = {0x00, 'A', 0x00, 'B', 0x00, 'C'};
    GetUnicodeStringForPowerPC(text, 0);
    EXPECT_EQ(text[0], 0x00);
    GetUnicodeStringForPowerPC(text, 4);
    const unsigned char want[6] = {'A', 0x00, 'B', 0x00, 0x00, 'C'};
    EXPECT_EQ(0, memcmp(text, want, 6));
}

} // namespace
