/*
 * Tests the sliding switches and the sort order of the file list. The switches write their state
 * into flags of the global app object, so each test sets those flags first.
 */
#include "recovery/app/GlobalApp.h"
#include "recovery/app/MyRightTreeWidgetItem.h"
#include "recovery/app/SlideSwitch.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

void Click(QWidget& w, Qt::MouseButton button)
{
    QTest::mousePress(&w, button);
    QTest::mouseRelease(&w, button);
}

} // namespace

TEST(SlideSwitch, ClickSlidesToTheOtherEndAndTogglesOnce)
{
    DeepScanSwitch sw;
    sw.setRange(0, 100);
    App().bDeepScanSwitch = 0;
    QSignalSpy toggled(&sw, &SlideSwitch::toggled);

    Click(sw, Qt::LeftButton);
    // The slide runs on a timer, so the event loop must turn until the signal comes.
    QTRY_COMPARE_WITH_TIMEOUT(toggled.count(), 1, 3000);
    EXPECT_EQ(sw.value(), 100);
    EXPECT_EQ(App().bDeepScanSwitch, 1);

    Click(sw, Qt::RightButton);
    // Nothing signals that a click was ignored, so the test gives a wrong slide time to show.
    QTest::qWait(100);
    EXPECT_EQ(sw.value(), 100);
    EXPECT_EQ(toggled.count(), 1);

    Click(sw, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(toggled.count(), 2, 3000);
    EXPECT_EQ(sw.value(), 0);
    EXPECT_EQ(App().bDeepScanSwitch, 0);
}

TEST(SlideSwitch, PreviewSwitchDrivesItsOwnFlag)
{
    PreviewSwitch sw;
    sw.setRange(0, 100);
    App().bPreviewSwitch = 0;
    App().bDeepScanSwitch = 0;
    // Calls the timer step directly, without an event loop. Ticks left over after the end is
    // reached must neither overshoot nor toggle the flag back.
    for (int tick = 0; tick < 20; ++tick)
        sw.timercall();
    EXPECT_EQ(sw.value(), 100);
    EXPECT_EQ(App().bPreviewSwitch, 1);
    EXPECT_EQ(App().bDeepScanSwitch, 0);
    App().bPreviewSwitch = 0;
}

TEST(FileListItem, SortsBySizeAndDateKeysAndNamesIgnoringCase)
{
    QTreeWidget tree;
    // Columns 4 and 7 are sorted by the keys in columns 14 and 12, so the tree needs all 15.
    tree.setColumnCount(15);
    auto row = [&](const char* name, const char* size, const char* created) {
        auto* item = new MyRightTreeWidgetItem(&tree);
        item->setText(0, QString::fromLatin1(name));
        item->setText(14, QString::fromLatin1(size));
        item->setText(12, QString::fromLatin1(created));
        return item;
    };
    auto* big = row("abc", "5000000000", "2020");
    // This is the largest unsigned 32-bit number. Cut to 32 bits, 5000000000 would become
    // 705032704 and wrongly sort before it.
    auto* max32 = row("ABC", "4294967295", "2019");
    auto* folder = row("Folder", "0", "2021");
    auto* junk = row("x", "not a number", "2018");

    // The comparison depends on the tree's current sort column, so this must come before the
    // checks.
    tree.sortItems(4, Qt::AscendingOrder);
    EXPECT_TRUE(*max32 < *big);
    EXPECT_FALSE(*big < *max32);
    EXPECT_TRUE(*folder < *max32);
    EXPECT_FALSE(*junk < *folder);   // unreadable size counts as 0

    tree.sortItems(0, Qt::AscendingOrder);
    // Neither is less than the other, so "abc" and "ABC" count as equal.
    EXPECT_FALSE(*big < *max32);
    EXPECT_FALSE(*max32 < *big);

    tree.sortItems(7, Qt::AscendingOrder);
    EXPECT_TRUE(*max32 < *big);
    EXPECT_TRUE(*junk < *max32);
}
