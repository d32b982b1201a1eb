/*
 * Gives a title button one enter and leave, a right click and a left click, then counts signals:
 * MousePressed comes for both clicks, the inherited clicked for the left one alone.
 */
#include "PointerEvents.h"

#include "recovery/gui/app/MainChrome.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(TitleButtons, ReportEnterLeaveAndEveryPress)
{
    CloseTitleButton button;
    QSignalSpy enter(&button, &TitleButton::MouseEnter);
    QSignalSpy leave(&button, &TitleButton::MouseLeave);
    QSignalSpy pressed(&button, &TitleButton::MousePressed);
    QSignalSpy clicked(&button, &QPushButton::clicked);

    EnterAndLeave(button);
    QTest::mouseClick(&button, Qt::RightButton);
    QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_EQ(enter.size(), 1);
    EXPECT_EQ(leave.size(), 1);
    EXPECT_EQ(pressed.size(), 2);
    EXPECT_EQ(clicked.size(), 1);
}
