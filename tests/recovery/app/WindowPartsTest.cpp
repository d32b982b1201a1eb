/*
 * Tests the title buttons as separate objects joined by TitleButtonBox, and the handover from one
 * main window to the next. The buttons are driven by emitting their signals, and their icons are
 * compared as images with the resource pictures.
 */
#include "recovery/app/WindowParts.h"
#include "recovery/results/TitleButtons.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

QImage Shown(const QPushButton* b)
{
    return b->icon().pixmap(12, 12).toImage();
}

QImage Picture(const char* name)
{
    return QIcon(QStringLiteral(":/images/TitleBar/img_%1.png").arg(QLatin1String(name))).pixmap(12, 12).toImage();
}

TEST(WindowParts, TitleButtonsShowTheirPicturesByState)
{
    MinimizeButton minimize;
    MaximizeButton maximize;
    CloseTitleButton close;
    QLabel* box = TitleButtonBox(&minimize, &maximize, &close);
    // Null images compare equal, so without the pictures the checks below would prove nothing.
    ASSERT_FALSE(Picture("Close").isNull()) << "the title-bar pictures are not in the resources";
    EXPECT_EQ(Shown(&close), Picture("Close"));
    // Entering any button shows all three hovered; pressing shows one pressed.
    emit maximize.MouseEnter();
    EXPECT_EQ(Shown(&minimize), Picture("MinimizeHover"));
    EXPECT_EQ(Shown(&maximize), Picture("MaximizeHover"));
    EXPECT_EQ(Shown(&close), Picture("CloseHover"));
    emit close.MousePressed();
    EXPECT_EQ(Shown(&close), Picture("ClosePressed"));
    EXPECT_EQ(Shown(&minimize), Picture("MinimizeHover"));
    // Leaving one button resets all three, including the one still shown as pressed.
    emit minimize.MouseLeave();
    EXPECT_EQ(Shown(&maximize), Picture("Maximize"));
    EXPECT_EQ(Shown(&close), Picture("Close"));
    // The buttons live on the stack, but a deleted box deletes its children too, so they must be
    // taken out first.
    for (QPushButton* b : {static_cast<QPushButton*>(&minimize), static_cast<QPushButton*>(&maximize),
                           static_cast<QPushButton*>(&close)})
        b->setParent(nullptr);
    delete box;
}

TEST(WindowParts, TheNextWindowOpensWhereTheLastOneWas)
{
    QMainWindow first;
    first.setGeometry(120, 90, 700, 480);
    // Read before the handover, which hides the first window.
    const QRect was = first.geometry();
    QMainWindow next;
    HandOver(&first, &next, true);
    EXPECT_EQ(next.geometry(), was);
    EXPECT_TRUE(first.isHidden());
    EXPECT_TRUE(next.isVisible());
    EXPECT_FALSE(GeometryStore().value("state").toByteArray().isEmpty());
}

} // namespace
