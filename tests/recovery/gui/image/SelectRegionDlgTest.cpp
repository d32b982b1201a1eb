/*
 * Checks how the region dialog turns a source's sector bounds into box and slider positions, and
 * back into the range stored for imaging. The tests load a range through the fixture, which writes
 * it to the shared GlobalApp, then move boxes, handles or the window itself. Results are read from
 * GlobalApp and from the widgets. Large sources are shown in steps of eight sectors.
 */
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/image/SelectRegionDlg.h"
#include "recovery/gui/image/SpanSlider.h"
#include "../app/GuiTestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RegionDialog : public ::testing::Test
{
protected:
    // googletest builds a new fixture for each test, so a test starts with its own dialog, its
    // slider already made for Slider() to return.
    RegionDialog() { dialog.CreateSpanSlider(); }
    ~RegionDialog() override
    {
        // GlobalApp outlives the fixture; a range or scale left in it would carry over into the
        // next test.
        GlobalApp& app = App();
        app.nSourceFirstSector = app.nSourceEndSector = 0;
        app.nImageFirstSector = app.nImageEndSector = 0;
        app.nRegionFirst = app.nRegionEnd = 0;
        app.nRegionFirstRemainder = app.nRegionEndRemainder = 0;
        app.bRegionScaled = 0;
        app.bRegionResetPending = 0;
    }

    void Load(quint64 first, quint64 end)
    {
        // Both bounds go in before SetRegionRange, which takes no arguments and works from these
        // globals.
        App().nSourceFirstSector = first;
        App().nSourceEndSector = end;
        dialog.SetRegionRange();
    }

    // Types into a box as a user would, bypassing its validator.
    static void Type(QSpinBox* box, const QString& text) { box->findChild<QLineEdit*>()->setText(text); }

    SelectRegionDlg dialog;
};

// Boxes shown and range stored for a choice, against the worked figures.
TEST_F(RegionDialog, ScalesLargeSourcesAndGivesBackExactSectors)
{
    // A scaled box drops the remainder of the division by eight, and storing adds it back:
    // 1953525175 is 244190646 * 8 + 7, so the box shows 244190646, and choosing 244190700 stores
    // 1953525607.
    struct Case {
        quint64 first, end;
        bool scaled;
        int boxFirst, boxEnd;
        int chooseFirst, chooseEnd;   // -1: leave the box as loaded
        quint64 imageFirst, imageEnd;
    } cases[] = {
        {0, 976773168, false, 0, 976773168, 1000, 2000, 1000, 2000},
        {0, 3907029168, true, 0, 488378646, 100, 200, 800, 1600},
        {0, 3907029168, true, 0, 488378646, -1, -1, 0, 3907029168},
        {1953525175, 1953625175, true, 244190646, 244203146, -1, -1, 1953525175, 1953625175},
        {1953525175, 1953625175, true, 244190646, 244203146, 244190700, 244200000, 244190700ull * 8 + 7,
         244200000ull * 8 + 7},
        // Beyond what a 32-bit box holds: the top stays at its limit and still means the source's end.
        {0, 40000000000ull, true, 0, 2147483647, -1, -1, 0, 40000000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        Load(c.first, c.end);
        EXPECT_EQ(App().bRegionScaled, c.scaled ? 1 : 0);
        EXPECT_EQ(dialog.StartingSectorSpinBox->value(), c.boxFirst);
        EXPECT_EQ(dialog.EndingSectorSpinBox->value(), c.boxEnd);
        EXPECT_EQ(dialog.EndingSectorSpinBox->maximum(), c.boxEnd);
        EXPECT_EQ(dialog.Slider()->lowerValue(), c.boxFirst);
        EXPECT_EQ(dialog.Slider()->upperValue(), c.boxEnd);
        // Rows with -1 skip this, so the loaded bounds must come back exactly: 40000000000 is
        // stored although the box shows 2147483647, which times eight is only 17179869176.
        if (c.chooseFirst >= 0) {
            dialog.EndingSectorSpinBox->setValue(c.chooseEnd);
            dialog.StartingSectorSpinBox->setValue(c.chooseFirst);
        }
        EXPECT_TRUE(dialog.ApplyRange());
        EXPECT_EQ(App().nImageFirstSector, c.imageFirst);
        EXPECT_EQ(App().nImageEndSector, c.imageEnd);
    }
}

TEST_F(RegionDialog, InvalidEntriesSelectTheWholeSourceAfterAMessage)
{
    // Read in pairs with `ends`: equal bounds, start past end, a non-number, an empty box, and an
    // end of 0 below the source's start.
    const QStringList starts = {"500", "600", "12a", "", "100"};
    const QStringList ends = {"500", "500", "900", "900", "0"};
    for (int i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        Load(100, 1000);
        // Raised by hand, so the 0 expected below shows that it was cleared and not merely never
        // set.
        App().bRegionResetPending = 1;
        {
            // The handles would push the boxes apart; entries that reach the check unmended are the point here.
            const QSignalBlocker quietStart(dialog.StartingSectorSpinBox);
            const QSignalBlocker quietEnd(dialog.EndingSectorSpinBox);
            Type(dialog.StartingSectorSpinBox, starts[i]);
            Type(dialog.EndingSectorSpinBox, ends[i]);
        }
        // In place before ApplyRange, because the message comes up inside that call.
        ClickAnswer ok("OkButton");
        EXPECT_TRUE(dialog.ApplyRange());
        EXPECT_EQ(ok.asked, 1) << "the invalid range is told";
        EXPECT_EQ(App().nImageFirstSector, 100u);
        EXPECT_EQ(App().nImageEndSector, 1000u);
        EXPECT_EQ(dialog.StartingSectorSpinBox->value(), 100);
        EXPECT_EQ(dialog.EndingSectorSpinBox->value(), 1000);
        EXPECT_EQ(App().bRegionResetPending, 0);
    }
}

TEST_F(RegionDialog, BoxesAndHandlesFollowEachOtherWithoutCrossing)
{
    Load(0, 1000);
    dialog.Slider()->setLowerValue(250);
    EXPECT_EQ(dialog.StartingSectorSpinBox->value(), 250);
    dialog.EndingSectorSpinBox->setValue(700);
    EXPECT_EQ(dialog.Slider()->upperValue(), 700);
    // The upper handle stands at 700, so 900 would cross it; only the order of the handles is
    // checked, not where they stop.
    dialog.Slider()->setLowerValue(900);
    EXPECT_LT(dialog.Slider()->lowerValue(), dialog.Slider()->upperValue());
    dialog.Slider()->setUpperValue(10);
    EXPECT_LT(dialog.Slider()->lowerValue(), dialog.Slider()->upperValue());

    // A drag of the upper handle to the far left stops short of the lower one.
    dialog.show();
    SpanSlider* slider = dialog.Slider();
    Load(0, 100);
    const int y = slider->height() / 2;
    // With the range at 0 to 100 the upper handle sits at the right edge, so a press 3 pixels
    // inside it takes that handle.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 3, y));
    QTest::mouseMove(slider, QPoint(2, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_EQ(slider->lowerValue(), 0);
    // The handles keep at least one step between them: with the lower at 0, the upper ends at 1.
    EXPECT_EQ(slider->upperValue(), 1);
    EXPECT_EQ(dialog.EndingSectorSpinBox->value(), 1);

    // A reset of the selection leaves both boxes at 0 with nothing to choose.
    Load(0, 0);
    EXPECT_EQ(dialog.StartingSectorSpinBox->value(), 0);
    EXPECT_EQ(dialog.EndingSectorSpinBox->maximum(), 0);
    dialog.hide();
}

// Every way out of the dialog applies the range.
TEST_F(RegionDialog, ClosingAppliesTheRange)
{
    Load(0, 1000);
    dialog.show();
    dialog.EndingSectorSpinBox->setValue(600);
    dialog.StartingSectorSpinBox->setValue(300);
    // ApplyRange is not called here, so the stored 300 and 600 can come only from closing.
    dialog.close();
    EXPECT_EQ(App().nImageFirstSector, 300u);
    EXPECT_EQ(App().nImageEndSector, 600u);
    EXPECT_FALSE(dialog.isVisible());

    dialog.show();
    // A start other than the 300 already stored, so the button's own effect shows.
    dialog.StartingSectorSpinBox->setValue(10);
    dialog.CloseButton->click();
    EXPECT_EQ(App().nImageFirstSector, 10u);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
