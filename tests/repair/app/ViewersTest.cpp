/*
 * Checks the log window and the details pane as a user would see them: the first is a window of
 * its own, the second a child drawn over part of its page.
 */
#include "repair/app/LogReport.h"
#include "repair/app/ViewDetails.h"

#include <gtest/gtest.h>

namespace {

using namespace mendora;

TEST(RepairViewers, TheLogWindowShowsAnEmptyBrowser)
{
    LogReport log;
    EXPECT_TRUE(log.isWindow());
    EXPECT_EQ(log.windowTitle(), QStringLiteral("Log Report"));
    EXPECT_EQ(log.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(log.size(), QSize(607, 519));
    EXPECT_FALSE(log.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(log.textBrowser->toPlainText().isEmpty());
    log.show();
    log.CloseWindow();
    EXPECT_FALSE(log.isVisible());
}

// The pane lives inside its page, over its right-hand part, with the text it is given.
TEST(RepairViewers, TheDetailsPaneIsDrawnInsideItsPage)
{
    QWidget page;
    page.resize(1000, 700);
    page.move(50, 60);
    page.show();
    ViewDetails pane(&page);
    // Hidden first, so that the visibility checked below can only come from ShowOutput.
    pane.hide();
    EXPECT_FALSE(pane.isWindow());
    EXPECT_EQ(pane.btn_Close->toolTip(), QStringLiteral("Close"));

    // The tag-like text must come back literally; read as HTML it would vanish.
    const QString output = QStringLiteral("   Device Node:              /dev/disk2s1\n<not html>");
    pane.ShowOutput(output);
    EXPECT_TRUE(pane.isVisible());
    EXPECT_EQ(pane.parentWidget(), &page);
    // In a page of 1000 by 700, the pane ends at 996 across and at the bottom edge.
    EXPECT_EQ(pane.geometry(), QRect(241, 2, 755, 698));
    EXPECT_EQ(pane.textBrowser->toPlainText(), output);
    EXPECT_EQ(pane.textBrowser->textInteractionFlags(), Qt::NoTextInteraction);

    const QPoint before = pane.mapToGlobal(QPoint(0, 0));
    page.move(150, 60);
    EXPECT_EQ(pane.mapToGlobal(QPoint(0, 0)), before + QPoint(100, 0)) << "it moves with its page";
}

} // namespace
