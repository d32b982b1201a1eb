/*
 * Builds the real results window and checks its widgets against fixed numbers and texts, with no
 * scan being run. Widgets are reached through the window's own members or searched for by object
 * name, button text or column count, so renaming one breaks the lookup here. Each test makes its
 * own window, but the language flags live in the shared App() object and outlast it, so a test
 * that sets one has to clear it again. Only the scan page test shows the window, because its label
 * widths depend on the size the layout gives them.
 */
#include "TextFits.h"
#include "WindowLookup.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <gtest/gtest.h>

TEST(ScanResultsPage, SizesFollowTheInterfaceLanguage)
{
    struct Case {
        // Points to the flag in App() that selects the language; nullptr stands for English, where
        // no flag is set.
        quint8 GlobalApp::*language;
        // The three button widths and two gaps add up to 290 in every row: 80+80+80+2*25,
        // 80+90+90+2*15 and 90+80+90+2*15. A wider button therefore has to be paid for by the
        // gaps.
        int classic, file, deleted, gap, deepWidth;
        QSize message;
        int runWidth, noDataButtonWidth;
    } const cases[] = {
        {nullptr, 80, 80, 80, 25, 70, {580, 40}, 25, 70},
        {&GlobalApp::bSpanishLanguage, 80, 90, 90, 15, 100, {620, 60}, 40, 120},
        {&GlobalApp::bGermanLanguage, 90, 80, 90, 15, 80, {580, 40}, 60, 100},
    };
    for (const Case& c : cases) {
        // The flag must be set before the window is constructed, since the sizes are read straight
        // afterwards with nothing in between to apply a language change.
        if (c.language)
            App().*c.language = 1;
        ScanResults window;
        const QString language = c.language ? QStringLiteral("other") : QStringLiteral("English");
        QPushButton* classic = ButtonWithText(window, "Classic List");
        ASSERT_NE(classic, nullptr);
        EXPECT_EQ(classic->width(), c.classic) << language.toStdString();
        EXPECT_EQ(ButtonWithText(window, "File List")->width(), c.file);
        EXPECT_EQ(ButtonWithText(window, "Deleted List")->width(), c.deleted);
        auto* bar = qobject_cast<QGridLayout*>(classic->parentWidget()->layout());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->columnMinimumWidth(2), c.gap);
        EXPECT_EQ(bar->columnMinimumWidth(4), c.gap);
        EXPECT_EQ(window.DeepScanButton->size(), QSize(c.deepWidth, 32));
        EXPECT_EQ(window.findChild<QLabel*>("ScanMessage")->size(), c.message);
        EXPECT_EQ(window.findChild<QLabel*>("RunLabel")->width(), c.runWidth);
        EXPECT_EQ(window.findChild<QPushButton*>("NoDataDeepScanButton")->width(), c.noDataButtonWidth);
        // Cleared so that the next case, and later tests in this process, do not run with two
        // languages set or with the wrong one.
        if (c.language)
            App().*c.language = 0;
    }
}

TEST(ScanResultsPage, ViewsShowOnlyTheirVisibleColumns)
{
    ScanResults window;
    const MyLeftTreeWidget* left = window.FolderTree();
    EXPECT_TRUE(left->isHeaderHidden());
    for (int column = 0; column < left->columnCount(); ++column)
        EXPECT_EQ(left->isColumnHidden(column), column != 0) << column;

    const QTreeWidget* right = nullptr;
    // The window holds more than one tree, and the 16 columns are what tells the details list from
    // the folder tree.
    for (const QTreeWidget* tree : window.findChildren<QTreeWidget*>())
        if (tree->columnCount() == 16)
            right = tree;
    ASSERT_NE(right, nullptr);
    QList<int> shown;
    for (int column = 0; column < 16; ++column)
        if (!right->isColumnHidden(column))
            shown << column;
    EXPECT_EQ(shown, (QList<int>{0, 1, 4, 7, 8}));
    EXPECT_TRUE(right->isSortingEnabled());
    EXPECT_EQ(right->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(right->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST(ScanResultsPage, NoDataPanelStartsHiddenWithItsTexts)
{
    ScanResults window;
    auto* panelText = window.findChild<QLabel*>("NoDataText");
    ASSERT_NE(panelText, nullptr);
    EXPECT_EQ(panelText->text(), "No deleted data found...");
    // The window is never shown, so isVisible() would be false for any child; isVisibleTo() tells
    // whether the panel would appear once the window does.
    EXPECT_FALSE(panelText->parentWidget()->isVisibleTo(&window));
    EXPECT_EQ(window.findChild<QLabel*>("RunLabel")->text(), "Run");
    EXPECT_EQ(window.findChild<QPushButton*>("NoDataDeepScanButton")->text(), "Deep Scan");
}

TEST(ScanResultsPage, DateColumnsHoldAWholeDateInTheRowFont)
{
    ScanResults window;
    QTreeWidget* right = nullptr;
    for (QTreeWidget* tree : window.findChildren<QTreeWidget*>())
        if (tree->columnCount() == 16)
            right = tree;
    ASSERT_NE(right, nullptr);
    // Rows show dates as "MMM dd, yyyy hh:mm AP" in Helvetica Neue 13; the
    // cell needs its text plus the item's margins on both sides.
    const QFontMetrics metrics(QFont(QStringLiteral("Helvetica Neue"), 13));
    // Qt's item views keep the focus frame margin plus one pixel on each side of the text: a style
    // margin of 2 gives 2 * (2 + 1) = 6.
    const int margin = 2 * (right->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // All three have 21 characters, but the font is proportional, so their widths differ and each
    // is measured.
    for (const char* text : {"Sep 30, 2026 10:58 PM", "May 01, 2026 12:00 AM", "Dec 17, 2026 03:55 AM"}) {
        const int need = metrics.horizontalAdvance(QLatin1String(text)) + margin;
        EXPECT_GE(right->header()->sectionSize(7), need) << text;
        EXPECT_GE(right->header()->sectionSize(8), need) << text;
    }
}

// What the scanners report shows whole on the scan page at the window's size
// and maximised: the longest status, phase, count and time texts they make.
TEST(ScanResultsPage, ScanPageTextsFit)
{
    ScanResults window;
    window.InitScanPage();
    window.show();
    const struct {
        // With a null slot the text is only measured against the label's width and never put into
        // the label.
        const char* slot;
        const char* label;
        QString text;
    } reports[] = {
        {"ProcessInfo", "StatusValue", QStringLiteral("Reading Cluster  4294967295 of  4294967295 for Broken Entries ")},
        {"ProcessInfo", "StatusValue", QStringLiteral("Reading Sector 4294967295 of 4294967295 for Deleted Entries")},
        {nullptr, "FilesFoundValue", GlobalApp::GetTotalSizeString(1099511627775ULL, 4294967295U, 4294967295U)},
        {nullptr, "TimeLeftValue", QStringLiteral("357913 hours 57 minutes 58 seconds left")},
    };
    for (const QSize size : {QSize(960, 650), QSize(1600, 1000)}) {
        window.resize(size);
        // Lets the pending layout work run, so that the widths read below belong to the new size.
        QCoreApplication::processEvents();
        for (const auto& r : reports) {
            SCOPED_TRACE(testing::Message() << size.width() << " " << r.label);
            auto* label = window.findChild<QLabel*>(QLatin1String(r.label));
            ASSERT_NE(label, nullptr);
            if (r.slot) {
                // The slot is called by name, so a misspelt one fails only at run time; the text
                // comparison below catches that.
                QMetaObject::invokeMethod(&window, r.slot, Q_ARG(QString, r.text));
                QCoreApplication::processEvents();
                EXPECT_EQ(label->text().toStdString(), r.text.toStdString());
            }
            EXPECT_LE(label->fontMetrics().horizontalAdvance(r.text), label->width()) << label->width();
            // This looks at what the label holds now, which for rows without a slot is not r.text;
            // the width check above covers those.
            EXPECT_EQ(TextCutReason(*label).toStdString(), "");
        }
    }
}
