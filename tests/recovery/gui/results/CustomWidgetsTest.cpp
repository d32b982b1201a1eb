/*
 * Checks the drive tile, the sliding page widget and the drive button through their public members
 * and the signals they send. The page tests share a Slides helper that listens from the start, and
 * they let each slide finish before the next request, except where a request in mid-slide is the
 * point. What the widget reports about its arrows is compared as an exact list, so a surplus
 * report fails as surely as a missing one.
 */
#include "PointerEvents.h"

#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/CustomSlidesWidget.h"
#include "recovery/gui/app/MainChrome.h"

#include <QLineEdit>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(CustomDriveWidget, LayoutAndClicksCarryTheId)
{
    CustomDriveWidget tile;
    tile.show();
    EXPECT_EQ(tile.height(), 253);
    EXPECT_EQ(tile.m_pDriveButton->geometry().top(), 53);
    EXPECT_FALSE(tile.m_pInfoButton->isVisible());
    EXPECT_FALSE(tile.m_pNameEdit->isEnabled());

    QSignalSpy clicked(&tile, &CustomDriveWidget::OnItemClicked);
    QSignalSpy info(&tile, &CustomDriveWidget::OnInfoClicked);
    // Clicked before an id is set, so the first signal must carry an empty string and the second
    // the new id. This shows that the id is read at the time of the click.
    tile.m_pDriveButton->click();
    tile.SetDriveId("10000");
    tile.SetDriveKey("734003200");
    tile.m_pDriveButton->click();
    // click() works on a hidden button as long as it is enabled, so the info button needs no hover
    // first.
    tile.m_pInfoButton->click();
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[0][0].toString(), "");
    EXPECT_EQ(clicked[1][0].toString(), "10000");
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0][0].toString(), "10000");
    EXPECT_EQ(tile.DriveKey(), "734003200");
}

namespace {

struct Slides {
    explicit Slides(int pages)
    {
        widget.resize(300, 100);
        for (int i = 0; i < pages; ++i)
            widget.addWidget(new QWidget);
        // Keeps the slides short; a test that needs to catch one under way sets a slower speed
        // itself.
        widget.setSpeed(1);
        widget.show();
    }
    // Waits for the slide that was started, if one was.
    void Settle()
    {
        QDeadlineTimer deadline(5000);
        while (widget.IsSliding() && !deadline.hasExpired())
            QTest::qWait(5);
        EXPECT_FALSE(widget.IsSliding());
    }

    // Must stay declared before the two spies, whose initialisers take its address. The spies
    // exist before the constructor body runs, so they would also record anything sent while pages
    // are added.
    CustomSlidesWidget widget;
    QSignalSpy handles{&widget, &CustomSlidesWidget::buttonHandle};
    QSignalSpy finished{&widget, &CustomSlidesWidget::animationFinished};
};

// Turns each recorded signal into a pair: the first flag is for the arrow back, the second for the
// arrow forward. On the first of three pages that is {false, true}, on the last {true, false}.
QList<QPair<bool, bool>> Handles(const QSignalSpy& spy)
{
    QList<QPair<bool, bool>> out;
    for (const QList<QVariant>& args : spy)
        out.append({args[0].toBool(), args[1].toBool()});
    return out;
}

} // namespace

TEST(CustomSlidesWidget, PagingForwardAndBackTellsWhichArrowsToShow)
{
    Slides s(3);
    // Three requests for two possible moves: the third, made on the last page, must neither report
    // arrows nor finish a slide.
    for (int i = 0; i < 3; ++i) {
        s.widget.slideInNext();
        s.Settle();
    }
    EXPECT_EQ(Handles(s.handles), (QList<QPair<bool, bool>>{{true, true}, {true, false}}));
    EXPECT_EQ(s.widget.currentIndex(), 2);
    EXPECT_EQ(s.finished.size(), 2);
    // The page that was left must be hidden and back at the origin, or it would appear displaced
    // when shown again.
    EXPECT_FALSE(s.widget.widget(1)->isVisible());
    EXPECT_EQ(s.widget.widget(1)->pos(), QPoint(0, 0));

    s.handles.clear();
    for (int i = 0; i < 3; ++i) {
        s.widget.slideInPrev();
        s.Settle();
    }
    EXPECT_EQ(Handles(s.handles), (QList<QPair<bool, bool>>{{true, true}, {false, true}}));
    EXPECT_EQ(s.widget.currentIndex(), 0);
}

TEST(CustomSlidesWidget, OnePageAndOutOfRangeIndexes)
{
    Slides one(1);
    one.widget.slideInNext();
    one.widget.slideInPrev();
    // With a single page each request still reports, with both arrows off, although nothing
    // slides.
    EXPECT_EQ(Handles(one.handles), (QList<QPair<bool, bool>>{{false, false}, {false, false}}));
    EXPECT_EQ(one.finished.size(), 0);

    Slides three(3);
    // Index 5 of three pages lands on 5 % 3 = 2.
    three.widget.slideInIdx(5);
    three.Settle();
    EXPECT_EQ(three.widget.currentIndex(), 2);
    three.widget.slideInIdx(-4);
    three.Settle();
    EXPECT_EQ(three.widget.currentIndex(), 2);   // -4 wraps to 2: already there, no slide
    EXPECT_EQ(three.finished.size(), 1);

    // Without pages there is no index to wrap to, so requests must leave the current index at -1.
    CustomSlidesWidget empty;
    empty.slideInNext();
    empty.slideInIdx(3);
    EXPECT_EQ(empty.currentIndex(), -1);
}

TEST(CustomSlidesWidget, RequestDuringASlideIsDropped)
{
    Slides s(3);
    // Slow enough that the first slide is still running when the second request arrives, as no
    // events are processed between the two calls.
    s.widget.setSpeed(100);
    s.widget.slideInNext();
    s.widget.slideInNext();   // while sliding: its arrows are still reported
    s.Settle();
    EXPECT_EQ(s.finished.size(), 1);
    EXPECT_EQ(s.widget.currentIndex(), 1);
    EXPECT_EQ(s.handles.size(), 2);
}

TEST(CustomDriveButton, ReportsEnterAndLeave)
{
    CustomDriveButton button;
    QSignalSpy enter(&button, &CustomDriveButton::MouseEnter);
    QSignalSpy leave(&button, &CustomDriveButton::MouseLeave);
    EnterAndLeave(button);
    EXPECT_EQ(enter.size(), 1);
    EXPECT_EQ(leave.size(), 1);
}
