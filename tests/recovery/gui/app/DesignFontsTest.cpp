/*
 * Checks that text set in Helvetica Neue is drawn with a substitute face and that the captions of
 * the About box still fit their labels. The fixture installs the substitution before the box is
 * built, as the labels are measured with the fonts they then get.
 */
#include "recovery/gui/app/AboutDlg.h"
#include "recovery/gui/app/DesignFonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The substitution is the program's for its whole run; a test takes it back.
class DesignFonts : public ::testing::Test
{
protected:
    void SetUp() override { MapDesignFonts(); }
    void TearDown() override
    {
        for (const char* family : {"Helvetica Neue", "Helvetica"})
            QFont::removeSubstitutions(QLatin1String(family));
    }
};

} // namespace

TEST_F(DesignFonts, HelveticaNeueIsDrawnWithAFaceOfTheSameWidths)
{
    // QFontInfo names the face that was actually matched, where QFont would only repeat the name
    // asked for.
    const QString drawn = QFontInfo(QFont(QStringLiteral("Helvetica Neue"), 13)).family();
    EXPECT_TRUE(drawn == "Liberation Sans" || drawn == "TeX Gyre Heros" || drawn == "Nimbus Sans")
        << drawn.toStdString() << ": scripts/setup-deps.sh installs fonts-liberation2";

    // The About box's fixed-size captions hold their texts whole.
    AboutDlg about;
    int checked = 0;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        // idealWidth measures unwrapped lines, so a label that wraps its text would fail without
        // being cut off.
        if (label->text().isEmpty() || label->wordWrap())
            continue;
        QTextDocument shown;
        shown.setDefaultFont(label->font());
        const bool rich = Qt::mightBeRichText(label->text());
        // A trailing blank draws nothing.
        rich ? shown.setHtml(label->text()) : shown.setPlainText(label->text().trimmed());
        // The document's default margin would count towards idealWidth although the label does not
        // draw it.
        shown.setDocumentMargin(0);
        EXPECT_LE(shown.idealWidth(), label->width()) << label->objectName().toStdString() << ": "
                                                       << shown.toPlainText().toStdString();
        ++checked;
    }
    // Guards against a loop that skipped nearly every label.
    EXPECT_GT(checked, 5);
}
