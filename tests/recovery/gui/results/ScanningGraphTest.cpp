/*
 * Checks the scan gauge through its getters, its caption text and a grabbed picture: how range and
 * value are kept in order, what a new maximum resets, how the percentage is worded, and when the
 * sector is painted. Caption and painting depend on flags in the shared App() object, so the tests
 * that rely on them set the flags first and leave fixed values behind for the tests that follow.
 */
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ScanningGraph.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct RangeCase {
    const char* what;
    double setMin, setMax, setValue;   // setRange, then setValue
    double min, max, value;
};

TEST(ScanningGraph, RangeAndValueStayInOrder)
{
    // Bounds given as 100, 0 are swapped, so 40 stays 40; the empty range 5 to 5 pulls 9 back to
    // 5.
    const RangeCase cases[] = {
        {"above the range", 0, 100, 150, 0, 100, 100},
        {"below the range", 0, 100, -5, 0, 100, 0},
        {"range upside down", 100, 0, 40, 0, 100, 40},
        {"empty range", 5, 5, 9, 5, 5, 5},
    };
    for (const RangeCase& c : cases) {
        QScanningGraph g;
        g.setRange(c.setMin, c.setMax);
        g.setValue(c.setValue);
        EXPECT_EQ(g.minimum(), c.min) << c.what;
        EXPECT_EQ(g.maximum(), c.max) << c.what;
        EXPECT_EQ(g.value(), c.value) << c.what;
    }
}

TEST(ScanningGraph, NewMaximumStartsTheGaugeOver)
{
    QScanningSmallGraph g;
    g.setRange(10, 100);
    g.setValue(30.0);
    // Unlike setRange, this drops the old minimum of 10 too, and the value goes to 0 although 30
    // would still fit.
    g.setMaximum(50);
    EXPECT_EQ(g.minimum(), 0);
    EXPECT_EQ(g.maximum(), 50);
    EXPECT_EQ(g.value(), 0);
}

TEST(ScanningGraph, CaptionShowsThePercentage)
{
    App().bScannerFlagC = 0;
    App().bTreeFlag = 0;
    QScanningGraph g;
    EXPECT_EQ(g.captionText(g.value()), QStringLiteral("25.0%\nScanned")) << "an unconfigured gauge";
    g.setDecimalCount(0);
    EXPECT_EQ(g.captionText(42.4), QStringLiteral("42%\nScanned"));
    g.setDecimalCount(-1);
    EXPECT_EQ(g.decimalCount(), 0);
    g.setDecimalCount(2);
    EXPECT_EQ(g.captionText(42.4), QStringLiteral("42.40%\nScanned"));
    g.setRange(5, 5);
    g.setDecimalCount(0);
    EXPECT_EQ(g.captionText(g.value()), QStringLiteral("0%\nScanned")) << "an empty range";

    // "Completed" only while a deep scan builds its tree.
    App().bScannerFlagC = 1;
    EXPECT_TRUE(g.captionText(0).endsWith(QLatin1String("Scanned")));
    App().bTreeFlag = 1;
    EXPECT_TRUE(g.captionText(0).endsWith(QLatin1String("Completed")));
    App().bScannerFlagC = 0;
    App().bTreeFlag = 0;
}

// The sector is drawn in the phase colour and only once the value leaves the minimum.
TEST(ScanningGraph, SectorFollowsTheValueInThePhaseColour)
{
    App().dwPhase = 1;
    QScanningGraph g;
    g.resize(210, 210);
    const QColor orange(255, 96, 0);
    g.setStartAngle(-135.0);
    g.setGradientStops({{0.0, orange}, {0.5, orange}, {1.0, orange}});
    g.setMaximum(100);
    // A point on the ring at the top of the gauge, reached at half the range.
    const QPoint top(105, 4);
    // Each call renders the widget anew, so the pixel shows the value set just before.
    auto colourAtTop = [&] { return g.grab().toImage().pixelColor(top); };

    g.setValue(0);
    EXPECT_NE(colourAtTop(), orange) << "nothing drawn at the minimum";
    g.setValue(60);
    EXPECT_EQ(colourAtTop(), orange);
    g.setValue(40);
    EXPECT_NE(colourAtTop(), orange) << "not yet at the top";
    App().dwPhase = 2;
}

}  // namespace
