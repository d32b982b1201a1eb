#include "common/SafeName.h"

#include <gtest/gtest.h>

TEST(SafeName, NamesThatCouldLeaveTheFolderAreDefused)
{
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {"report.txt", "report.txt"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"../x", ".._x"},
        {"a/b", "a_b"},
        {QString("a") + QChar(0) + "b", "a_b"},
        {"tab\there\n", "tab_here_"},
        {QString("del") + QChar(0x7F), "del_"},
        {"...", "..."},
        {"Spécial ünïcödé", "Spécial ünïcödé"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafePathComponent(c.in), c.out) << c.in.toStdString();
}

TEST(SafeName, LongNamesAreCutToWholeCharactersWithin255Bytes)
{
    const QString ascii(300, QChar('a'));
    EXPECT_EQ(SafePathComponent(ascii), QString(255, QChar('a')));

    // 200 two-byte characters: 127 fit (254 bytes), never half of one.
    const QString accented(200, QChar(0x00E9));
    const QString cut = SafePathComponent(accented);
    EXPECT_EQ(cut.size(), 127);
    EXPECT_LE(cut.toUtf8().size(), 255);

    // Surrogate pairs (4 bytes each) are never split.
    QString emoji;
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUcs4(U"\U0001F600");
    const QString cutEmoji = SafePathComponent(emoji);
    EXPECT_EQ(cutEmoji.toUtf8().size(), 252);
    EXPECT_FALSE(cutEmoji.back().isHighSurrogate());
}
