/*
 * Sends mouse and key events straight to Frameless windows and checks where they move and whether
 * they close. The flag `dragged` is shared by all such windows, so a test sets it or presses a
 * button before relying on it. The last tests check how windows are centred on the desktop.
 */
#include "ui/FramelessWindow.h"
#include "recovery/gui/app/HighSierraRecoveryModeInfo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void SendMouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    // For a top-level window pos() is its place on the screen, so the two points agree. sendEvent
    // delivers at once, which lets callers check the effect on their next line.
    const QPoint global = w.pos() + local;
    QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

void Press(QWidget& w, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, local, button, button);
}

// A 400 x 151 dialog at (100, 100), pressed at `local`, then moved to global
// (300, 250) with the left button held.
QPoint PositionAfterDrag(QPoint local)
{
    Frameless<QDialog> window(nullptr);
    window.resize(400, 151);
    window.move(100, 100);
    Press(window, local);
    // The local point does not match the global one on purpose: a window at (100, 100) would put
    // it at (150, 140). The expected positions therefore show that the drag follows the global
    // point.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), QPointF(300, 250), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    return window.pos();
}

} // namespace

struct CaptionCase {
    QRect caption;
    QPoint press;
    bool drags;
};

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, LeftPressStartsDragOnlyInsideCaption)
{
    const CaptionCase c = GetParam();
    Frameless<QDialog> window(nullptr, c.caption);
    window.resize(400, 151);
    // Starts from the opposite of the expected value, so the press itself has to write the flag in
    // both directions.
    dragged = !c.drags;
    Press(window, c.press);
    EXPECT_EQ(dragged, c.drags);
}

// The cases sit on both sides of each edge: the dialog caption ends with column 919 and row 29,
// the main window's with row 66. Presses beyond the 400 pixels of the window are still delivered,
// because the event is sent to the widget directly.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, CaptionTest,
    ::testing::Values(CaptionCase{kDialogCaption, {0, 0}, true},
                      CaptionCase{kDialogCaption, {919, 29}, true},
                      CaptionCase{kDialogCaption, {920, 29}, false},
                      CaptionCase{kDialogCaption, {919, 30}, false},
                      // wider than the window: the whole top strip drags
                      CaptionCase{kDialogCaption, {399, 10}, true},
                      CaptionCase{kMainWindowCaption, {919, 66}, true},
                      CaptionCase{kMainWindowCaption, {10, 67}, false}),
    [](const auto& info) {
        const CaptionCase& c = info.param;
        // Gives names such as "Dialog_919_29". They must be unique and hold only letters, digits
        // and underscores, so a negative coordinate would not do here.
        return (c.caption == kDialogCaption ? std::string("Dialog") : std::string("MainWindow")) + "_"
               + std::to_string(c.press.x()) + "_" + std::to_string(c.press.y());
    });

TEST(Frameless, DragKeepsTheGrabbedPointUnderThePointer)
{
    // Grabbed at (10, 10), the window follows the pointer to (300 - 10, 250 - 10).
    EXPECT_EQ(PositionAfterDrag({10, 10}), QPoint(290, 240));
    EXPECT_EQ(PositionAfterDrag({10, 80}), QPoint(100, 100)) << "pressed outside the caption";

    Frameless<QDialog> window(nullptr);
    Press(window, {10, 10});
    ASSERT_TRUE(dragged);
    SendMouse(window, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(dragged) << "any release ends the drag";
}

TEST(Frameless, RightPressLeavesTheSharedFlagAlone)
{
    Frameless<QDialog> window(nullptr);
    // Both starting values are tried, since a handler that always cleared or always set the flag
    // would pass with one of them.
    for (bool before : {true, false}) {
        dragged = before;
        Press(window, {10, 10}, Qt::RightButton);
        EXPECT_EQ(dragged, before);
    }
}

TEST(Frameless, DialogSwallowsKeysAndNeverClosesOnEscape)
{
    Frameless<QDialog> dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    // A key event starts out accepted, so this shows that the dialog ignored it explicitly.
    EXPECT_FALSE(escape.isAccepted());
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST(Frameless, MoveCenterUsesTheWholeDesktopAndKeepsNegativeCoordinates)
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QWidget small;
    small.resize(401, 151);
    MoveCenter(&small, 50);
    // On a 1920 x 1080 desktop this is (759, 414): 1519 / 2 and 929 / 2 both round down, and 50 is
    // taken off the height afterwards.
    EXPECT_EQ(small.pos(), QPoint((desktop.width() - 401) / 2, (desktop.height() - 151) / 2 - 50));

    QWidget huge;
    huge.resize(desktop.width() + 101, desktop.height() + 60);
    MoveCenter(&huge, 25);
    // The window is 101 wider and 60 higher than the desktop. Integer division rounds -101 / 2
    // towards zero to -50, where a shift would give -51, and the negative position is not clamped
    // to 0.
    EXPECT_EQ(huge.pos(), QPoint(-50, -30 - 25));
}

TEST(Frameless, RecoveryModeInfoCentresItself25AboveTheMiddle)
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    HighSierraRecoveryModeInfo dialog(nullptr);
    EXPECT_EQ(dialog.size(), QSize(900, 549));
    // The constructor alone sets size and place; nothing is shown here. On a 1920 x 1080 desktop
    // the place is (510, 240).
    EXPECT_EQ(dialog.pos(), QPoint((desktop.width() - 900) / 2, (desktop.height() - 549) / 2 - 25));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}
