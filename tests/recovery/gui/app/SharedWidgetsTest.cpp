/*
 * Exercises the slide switches, the file list rows and the popup menu through their public
 * behaviour. The switch tests read the result from flags in App(), which the whole process shares,
 * so each sets the flags it checks before it moves a switch. The row test compares items directly
 * after choosing a sort column, and the menu test measures the colours found in the style sheet
 * with the contrast helper.
 */
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/MyRightTreeWidgetItem.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/app/SlideSwitch.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void Click(QWidget& w, Qt::MouseButton button)
{
    QTest::mousePress(&w, button);
    QTest::mouseRelease(&w, button);
}

// Relative luminance and contrast ratio as the web accessibility guidelines define them.
double Luminance(const QColor& c)
{
    // Undoes the sRGB curve per channel: 0x77 is 119/255 = 0.467, which becomes about 0.184.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // Taking the larger luminance first makes the argument order irrelevant, and 0.05 keeps the
    // divisor above zero for black: 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(SlideSwitch, ClickSlidesToTheOtherEndAndTogglesOnce)
{
    DeepScanSwitch sw;
    sw.setRange(0, 100);
    App().bDeepScanSwitch = 0;
    QSignalSpy toggled(&sw, &SlideSwitch::toggled);

    Click(sw, Qt::LeftButton);
    // The slide needs the event loop to run, so the end state is read only after the signal has
    // come.
    QTRY_COMPARE_WITH_TIMEOUT(toggled.count(), 1, 3000);
    EXPECT_EQ(sw.value(), 100);
    EXPECT_EQ(App().bDeepScanSwitch, 1);

    // A right click must start no slide; the wait gives a wrong one time to show.
    Click(sw, Qt::RightButton);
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
    // Calling the tick directly needs no event loop. Twenty calls must cover the whole range, and
    // any left over must not move the switch back.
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
    tree.setColumnCount(15);
    // Columns 4 and 7 stay empty, so sorting by them can only work through the keys in columns 14
    // and 12.
    auto row = [&](const char* name, const char* size, const char* created) {
        auto* item = new MyRightTreeWidgetItem(&tree);
        item->setText(0, QString::fromLatin1(name));
        item->setText(14, QString::fromLatin1(size));
        item->setText(12, QString::fromLatin1(created));
        return item;
    };
    // Just past 32 bits: cut to 32 bits, 5000000000 would be 705032704 and sort below 4294967295.
    auto* big = row("abc", "5000000000", "2020");
    auto* max32 = row("ABC", "4294967295", "2019");
    auto* folder = row("Folder", "0", "2021");
    auto* junk = row("x", "not a number", "2018");

    tree.sortItems(4, Qt::AscendingOrder);
    EXPECT_TRUE(*max32 < *big);
    EXPECT_FALSE(*big < *max32);
    EXPECT_TRUE(*folder < *max32);
    EXPECT_FALSE(*junk < *folder);   // unreadable size counts as 0

    // Neither is less than the other, so "abc" and "ABC" tie.
    tree.sortItems(0, Qt::AscendingOrder);
    EXPECT_FALSE(*big < *max32);
    EXPECT_FALSE(*max32 < *big);

    tree.sortItems(7, Qt::AscendingOrder);
    EXPECT_TRUE(*max32 < *big);
    EXPECT_TRUE(*junk < *max32);
}

// The text of the menu and of its items, plain and selected, stands out from its
// background at 4.5:1 or more (disabled items are meant to recede).
TEST(PopupMenu, TextIsReadableOnItsBackground)
{
    // Two known ratios check the helper itself, the second just under the 4.5 limit used below.
    EXPECT_NEAR(Contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(QColor("#777777"), Qt::white), 4.48, 0.01);

    PopupMenu menu(nullptr, nullptr);
    const QRegularExpression rule(QStringLiteral(
        R"re(QMenu(::item)?(:selected)?\s*\{background-color:(#[0-9A-Fa-f]{6});color:(#[0-9A-Fa-f]{6});\})re"));
    // Rules written in another form are skipped by the pattern, so the count keeps the loop from
    // passing on too few matches.
    int rules = 0;
    for (auto m = rule.globalMatch(menu.styleSheet()); m.hasNext();) {
        const auto r = m.next();
        ++rules;
        EXPECT_GE(Contrast(QColor(r.captured(3)), QColor(r.captured(4))), 4.5) << r.captured(0).toStdString();
    }
    EXPECT_EQ(rules, 3) << "the menu, its items and the selected item";
}
