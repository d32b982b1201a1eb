/*
 * Tests the title-bar buttons and the saved window geometry. Button signals are emitted by hand,
 * and the icon then shown is compared with the picture expected from the resources.
 */
#include "recovery/app/MainWindowFrame.h"
#include "recovery/results/TitleButtons.h"

#include <QImage>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// Icons cannot be compared directly, so both sides are drawn at 12 by 12 and compared as images.
QImage Shown(const QPushButton* b)
{
    return b->icon().pixmap(12, 12).toImage();
}

QImage Picture(const char* name)
{
    return QIcon(QStringLiteral(":/images/TitleBar/img_%1.png").arg(QLatin1String(name))).pixmap(12, 12).toImage();
}

TEST(WindowButtons, HoverAndLeaveChangeAllThreePressChangesOne)
{
    const WindowButtons b = CreateWindowButtons();
    // Missing pictures would give null images on both sides, and those compare equal, so every
    // check below would pass for nothing.
    ASSERT_FALSE(Picture("Close").isNull()) << "the title-bar pictures are not in the resources";
    EXPECT_EQ(Shown(b.close), Picture("Close"));

    emit b.maximize->MouseEnter();
    EXPECT_EQ(Shown(b.minimize), Picture("MinimizeHover"));
    EXPECT_EQ(Shown(b.maximize), Picture("MaximizeHover"));
    EXPECT_EQ(Shown(b.close), Picture("CloseHover"));

    emit b.close->MousePressed();
    EXPECT_EQ(Shown(b.close), Picture("ClosePressed"));
    EXPECT_EQ(Shown(b.minimize), Picture("MinimizeHover"));

    emit b.close->MouseLeave();
    EXPECT_EQ(Shown(b.minimize), Picture("Minimize"));
    EXPECT_EQ(Shown(b.close), Picture("Close"));
    delete b.box;
}

TEST(WindowGeometry, TheNextWindowOpensWhereTheLastOneWas)
{
    QMainWindow first;
    first.setGeometry(120, 90, 700, 480);
    SaveMainWindowGeometry(&first);
    QMainWindow next;
    // The geometry reaches the second window only through what was saved, as the two share no
    // pointer.
    RestoreMainWindowGeometry(&next);
    EXPECT_EQ(next.size(), QSize(700, 480));
    EXPECT_EQ(next.pos(), first.pos());
}

} // namespace
