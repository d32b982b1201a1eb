// No text of the comparison dialog, the preferences or the volume-details card
// is cut by its widget, in this system's fonts, at the default size and
// maximised. The widths are measured here from the fonts, not asked of the fitter.
#include "repair/app/DetailButtonClass.h"
#include "repair/app/PreferencesDialog.h"
#include "repair/app/ReplacePage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QtMath>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// The horizontal span the text takes in the label, by its alignment.
QPair<int, int> TextSpan(const QLabel* label, const QRect& room, int width)
{
    // Turns the alignment into what is seen on screen: in a right-to-left layout, a label aligned
    // left is drawn at the right.
    const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    // QRect::right() is the last pixel inside, so one is added to get an end that lies just past
    // the text. In a room from 0 to 99, a text 30 wide spans 70 to 100.
    if (a & Qt::AlignRight)
        return {room.right() + 1 - width, room.right() + 1};
    // In the same room the centre is 49, so the text spans 34 to 64.
    if (a & Qt::AlignHCenter)
        return {room.center().x() - width / 2, room.center().x() - width / 2 + width};
    return {room.left(), room.left() + width};
}

// Empty when the label shows its text whole; else what is cut.
QString CutText(const QLabel* label)
{
    // A label hidden within its window cuts nothing. Visibility is asked relative to the window,
    // so it does not depend on the window itself being shown.
    if (label->text().isEmpty() || !label->isVisibleTo(label->window()))
        return QString();
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    // The document's own default margin would be added to the measured size and make text that
    // fits look too large.
    doc.setDocumentMargin(0);
    // Automatic format is settled by the same Qt test for rich text that the label relies on, so
    // tags are not measured as visible characters.
    const bool rich = label->textFormat() == Qt::RichText
                   || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    rich ? doc.setHtml(label->text()) : doc.setPlainText(label->text());
    int width = 0, height = 0;
    if (label->wordWrap()) {
        // Wrapped text is laid out at the room's width; the height it then needs is compared with
        // the room below.
        doc.setTextWidth(room.width());
        width = qCeil(qMin<qreal>(doc.idealWidth(), room.width()));
        height = qCeil(doc.size().height());
    } else if (rich) {
        width = qCeil(doc.idealWidth());
        height = qCeil(doc.size().height());
    } else {
        // Plain text without wrapping is as wide as its widest line and as high as all its lines
        // together, so three lines need three times the font's height.
        const QFontMetrics fm(label->font());
        const QStringList lines = label->text().split('\n');
        for (const QString& line : lines)
            width = qMax(width, fm.horizontalAdvance(line));
        height = int(lines.size()) * fm.height();
    }
    // What the parent shows of the label.
    const QRect shown = room & QRect(label->mapFrom(label->parentWidget(), QPoint(0, 0)), label->parentWidget()->size());
    const auto [left, right] = TextSpan(label, room, width);
    // The sides are checked against what the parent shows, so a label that reaches past its
    // parent's edge is reported even if its own room is wide enough. Height is checked against the
    // label's room with 2 pixels to spare: a room of 40 takes a text of 42.
    if (left >= shown.left() && right <= shown.right() + 1 && height <= room.height() + 2)
        return QString();
    return QString("%1: text %2 x %3 in %4 x %5 (shown %6..%7)")
        .arg(label->objectName())
        .arg(width)
        .arg(height)
        .arg(room.width())
        .arg(room.height())
        .arg(shown.left())
        .arg(shown.right());
}

QString CutText(const QAbstractButton* button)
{
    if (button->text().isEmpty() || !button->isVisibleTo(button->window()))
        return QString();
    // A check box also needs space for its indicator, which its size hint includes; for other
    // buttons the text alone is measured.
    const int width = qobject_cast<const QCheckBox*>(button) ? button->sizeHint().width()
                                                              : button->fontMetrics().horizontalAdvance(button->text());
    return width <= button->width() ? QString()
                                    : QString("%1: text %2 in %3").arg(button->objectName()).arg(width).arg(button->width());
}

// Searches the whole tree below the widget, not just its direct children, but does not measure the
// widget itself.
QStringList CutTexts(const QWidget* root)
{
    QStringList cut;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (const QString c = CutText(l); !c.isEmpty())
            cut << c;
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (const QString c = CutText(b); !c.isEmpty())
            cut << c;
    return cut;
}

// The card as a volume without a name and without its primary header fills it.
const QString kCardText = QStringLiteral(
    "       Volume Details     \n\n Volume Name : Untitled (/dev/loop12p4)\n Status : Not Mounted\n Capacity : 16.0 MB\n"
    " Protocol : Disk Image\n File System : HFS - Non Journaled");

TEST(TextsWhole, NoTextIsCutAtTheDefaultSizeOrMaximised)
{
    Drive drive;
    drive.dwNameBytes = SetUtf16Field(drive.DisplayName, sizeof drive.DisplayName, QStringLiteral("VHWHOLE"));
    // Each entry builds a new window when called, so the maximised round starts without any state
    // from the round at default size.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>(bool maximised)> make;
    } windows[] = {
        {"comparison dialog",
         [&](bool) {
             auto page = std::make_unique<ReplacePage>();
             page->SetVolume(drive);
             page->ShowDetail();
             return std::unique_ptr<QWidget>(std::move(page));
         }},
        {"preferences", [](bool) { return std::unique_ptr<QWidget>(std::make_unique<PreferencesDialog>()); }},
        {"volume-details card",
         [](bool maximised) {
             auto card = std::make_unique<DetailButtonClass>();
             // As wide as the page lets it be, default or maximised.
             card->ShowSummary(kCardText, QSize(221, 111), maximised ? 1351 : 651);
             return std::unique_ptr<QWidget>(std::move(card));
         }},
    };
    for (const auto& w : windows) {
        for (const bool maximised : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (maximised ? ", maximised" : ", default size"));
            std::unique_ptr<QWidget> window = w.make(maximised);
            maximised ? window->showMaximized() : window->show();
            // Sizes are read only once the window is exposed, since the layout has not yet given
            // the widgets their places before that.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            const QStringList cut = CutTexts(window.get());
            EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
        }
    }
}

} // namespace
