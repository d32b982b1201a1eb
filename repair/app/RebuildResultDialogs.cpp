/*
 * Shows how a rebuild ended and turns the counts of a repair into lines of text. Each dialog runs
 * setupUi and then Finish, which remembers the places the form gave its widgets; ShowMessage later
 * lays out a message from those places and not from the layout of the message before. LossList
 * names the items, LossLines shortens that list for the dialog, and RepairCountsLines adds the
 * totals. The caller joins these lines and hands them to SetDetails, which picks heading, icon and
 * width.
 */
#include "repair/app/RebuildResultDialogs.h"

#include "repair/app/CaptionDrag.h"
#include "repair/app/DialogParts.h"
#include "ui/PathText.h"

#include <QFontMetrics>
#include <QShowEvent>

#include <algorithm>

namespace mendora {

RebuildResultDialog::RebuildResultDialog(QWidget* parent) : Frameless<QDialog>(parent, CaptionStrip(30)) {}

// Must run after setupUi, since it records the sizes and places the form set, and before the first
// message, since ShowMessage would otherwise reckon from empty rectangles.
void RebuildResultDialog::Finish(QLabel* label, QPushButton* okButton)
{
    m_FormSize = size();
    m_LabelPlace = label->geometry();
    m_ButtonPlace = okButton->pos();
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    okButton->setStyleSheet(QStringLiteral(
        "QPushButton{min-height: 24px;min-width: 91px; border-image: url(:/images/Verify.png)}"
        "QPushButton:hover { border-image: url(:/images/Verify.png)}"
        "QPushButton:pressed { border-image: url(:/images/Verify.png);}"
        "QPushButton:disabled { border-image: url(:/images/Verify.png);}"));
    connect(okButton, &QPushButton::clicked, this, &RebuildResultDialog::OnClose);
}

void RebuildResultDialog::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, as when a minimised window returns;
    // centring then would undo where the user had dragged the dialog.
    if (!event->spontaneous())
        CentreOverOwner(this);
    Frameless<QDialog>::showEvent(event);
}

void RebuildResultDialog::OnClose()
{
    emit InitialSetting();
}

RebuildComplete::RebuildComplete(QWidget* parent) : RebuildResultDialog(parent)
{
    setupUi(this);
    Finish(label, OkButton);
}

RebuildFailed::RebuildFailed(QWidget* parent) : RebuildResultDialog(parent)
{
    setupUi(this);
    Finish(label, OkButton);
}

void RebuildFailed::SetMessage(const QString& text)
{
    // Each newline starts a paragraph of its own. The head stays empty, and the width is the
    // form's whatever the text's length: a long text makes the dialog taller, not wider.
    const QStringList lines = text.split(QLatin1Char('\n'));
    ShowMessage(label, label_3, OkButton, QString(), lines, FormWidth());
}

void RebuildComplete::SetDetails(const QStringList& lines, const RepairCounts& counts)
{
    // Takes a plain function pointer, so LostData and PutBackElsewhere fit as they are, and keptAs
    // fits because it captures nothing.
    const auto count = [&counts](bool (*is)(LossKind)) {
        return quint32(std::count_if(counts.losses.begin(), counts.losses.end(), [is](const ItemLoss& l) { return is(l.kind); }));
    };
    const auto keptAs = [](LossKind kind) { return kind == LossKind::KeptAs; };
    // The five numbers share one type, so a swapped pair would still compile: the order is moved,
    // lost, elsewhere, unsure, may be missing. Items without a trace add to the lost ones: 2
    // listed losses and a noTrace of 3 give 5.
    SetDetails(lines, MovedWhole(counts.losses), count(LostData) + counts.noTrace, count(PutBackElsewhere),
               count(keptAs), counts.mayBeMissing);
}

namespace {

// "a", "a and b", "a, b and c".
QString Listed(const QStringList& parts)
{
    // No part gives an empty string and a single part stands alone; the line below needs a last
    // part to set off from the others.
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + RebuildResultDialog::tr(" and ") + parts.last();
}

} // namespace

void RebuildComplete::SetDetails(const QStringList& lines, quint32 moved, quint32 lost, quint32 elsewhere,
                                 quint32 unsure, quint32 mayBeMissing)
{
    // The failure dialog's width: room for the counts and the backup path.
    constexpr int kDetailsWidth = 491;
    // A count of zero adds no part, and no parts at all means full success. With moved 2 and lost
    // 1 there are two parts, which Listed joins with "and" inside the one sentence.
    QStringList parts;
    if (moved > 0)
        parts << tr("%n item(s) were moved to the lost-items folder", nullptr, int(moved));
    if (elsewhere > 0)
        parts << tr("%n item(s) were put back under another name or folder", nullptr, int(elsewhere));
    if (unsure > 0)
        parts << tr("%n item(s) were kept where their records put them, though their threads say otherwise",
                    nullptr, int(unsure));
    if (lost > 0)
        parts << tr("%n item(s) lost data", nullptr, int(lost));
    if (mayBeMissing > 0)
        parts << tr("%n item(s) may be missing", nullptr, int(mayBeMissing));
    const QString head = parts.isEmpty() ? tr("Volume repaired successfully!")
                                         : tr("The volume was repaired, but %1.").arg(Listed(parts));
    // The check mark is for a repair that left every item as it was.
    label_2->setPixmap(QPixmap(parts.isEmpty() ? QStringLiteral(":/images/Mark.png")
                                               : QStringLiteral(":/images/img_InformationIcon.png")));
    ShowMessage(label, label_3, OkButton, head, lines, lines.isEmpty() ? FormWidth() : kDetailsWidth);
}

// Goes by the entry's kind alone: one listed as Cut or Emptied does not count here, wherever the
// item lies now.
quint32 MovedWhole(const QList<ItemLoss>& losses)
{
    return quint32(std::count_if(losses.begin(), losses.end(), [](const ItemLoss& l) { return l.kind == LossKind::Moved; }));
}

void RebuildResultDialog::ShowMessage(QLabel* label, QLabel* strip, QPushButton* okButton, const QString& head,
                                      const QStringList& lines, int width)
{
    // From the form's places: the label keeps its left edge and right margin,
    // the button its distance to the label and to the corner.
    const int margin = qMax(m_FormSize.width() - m_LabelPlace.right() - 1, 20);
    // QRect::right() is x + width - 1, hence the extra 1 in the margin: a label at x 20, 300 wide,
    // in a form of 340 ends at 319 and leaves 20. At a width of 491 the label then gets 491 - 20 -
    // 20 = 451.
    const int labelWidth = width - m_LabelPlace.x() - margin;
    QFont font = label->font();
    // The same 13 points as in the style below: the paths are fitted with this font's metrics, so
    // the two sizes must change together.
    font.setPointSize(13);
    const QFontMetrics metrics(font);
    QString html = QStringLiteral("<html><body style=\"color:white; font-size:13pt;\">");
    html += head.isEmpty() ? QStringLiteral("<p></p>") : QStringLiteral("<p><b>") + head.toHtmlEscaped() + QStringLiteral("</b></p>");
    // Paths are fitted in the plain text and escaped afterwards; the other way round, escape
    // sequences would be measured as if they were drawn.
    for (const QString& line : lines)
        html += QStringLiteral("<p>") + KeepPathsWhole(line, metrics, labelWidth).toHtmlEscaped() + QStringLiteral("</p>");
    label->setText(html + QStringLiteral("</body></html>"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Asked after setText, as the height depends on the new text. The form's own height is the
    // least, so a short message does not shrink the label.
    const int labelHeight = qMax(m_LabelPlace.height(), label->heightForWidth(labelWidth));
    label->setGeometry(m_LabelPlace.x(), m_LabelPlace.y(), labelWidth, labelHeight);
    const int gap = qMax(m_ButtonPlace.y() - m_LabelPlace.bottom() - 1, 8);
    const int below = m_FormSize.height() - m_ButtonPlace.y();
    // With the label at y 40, 80 high, and the button at 150 in a form of 200, the gap is 30 and
    // 50 rows lie below the button's top. Text that needs 200 rows puts the button at 40 + 200 +
    // 30 = 270 and makes the dialog 320 high.
    const int buttonY = m_LabelPlace.y() + labelHeight + gap;
    okButton->move(width - (m_FormSize.width() - m_ButtonPlace.x()), buttonY);
    strip->setGeometry(0, 0, width, strip->height());
    setFixedSize(width, buttonY + below);
}

// Puts a zero-width space behind each slash. The result is for display: it no longer names the
// file, so it must not be used to open one.
QString BreakablePath(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return out;
}

QStringList RepairCountsLines(const RepairCounts& c)
{
    const auto line = [](const char* text, quint32 n) { return RebuildResultDialog::tr(text).arg(n); };
    QStringList lines{
        line("Items placed back in their folders: %1", c.placedBack),
        line("Items moved to the lost-items folder: %1", c.movedToLostItems),
        line("Folders made anew from their threads: %1", c.foldersMade),
        line("Items kept under an ID of their own: %1", c.idsGiven),
        line("Threads made anew: %1", c.threadsMade),
        line("Forks cut to their sound extents: %1", c.forksCut),
        line("Extent block counts taken from their fork's total: %1", c.extentCountsTaken),
        line("Overflow extent records cut or dropped: %1", c.extentRecordsCut),
    };
    // Each arg() fills the lowest marker still left, so the four calls must keep the order of %1
    // to %4.
    lines << RebuildResultDialog::tr("Dropped: %1 threads without their item, %2 older copies, %3 records left in "
                                     "free nodes, %4 broken records")
                 .arg(c.droppedThreads)
                 .arg(c.droppedCopies)
                 .arg(c.droppedLeftovers)
                 .arg(c.droppedBroken);
    return lines;
}

QStringList LossList(const RepairCounts& counts)
{
    // The words in brackets behind an item's path. NoTrace yields nothing, because the loop below
    // gives those entries a line of their own and never asks for them here.
    const auto what = [](const ItemLoss& l) {
        switch (l.kind) {
        case LossKind::NotPutBack: return RebuildResultDialog::tr("not put back");
        case LossKind::Moved: return RebuildResultDialog::tr("moved to the lost-items folder: %1").arg(l.now);
        case LossKind::Cut: return RebuildResultDialog::tr("cut short");
        case LossKind::Emptied: return RebuildResultDialog::tr("emptied");
        case LossKind::NewId: return RebuildResultDialog::tr("given a new ID");
        case LossKind::Renamed: return RebuildResultDialog::tr("renamed: %1").arg(l.now);
        case LossKind::PlacedElsewhere: return RebuildResultDialog::tr("placed elsewhere: %1").arg(l.now);
        case LossKind::KeptAs:
            // The last part of the path is the name the item kept: for a path "A/B/c.txt" this
            // reads "kept as c.txt", followed by what the thread says.
            return RebuildResultDialog::tr("kept as %1, its thread says %2").arg(l.path.section(QLatin1Char('/'), -1), l.now);
        case LossKind::NoTrace: break;
        }
        return QString();
    };
    const auto folderName = [](const QString& path) {
        return path.isEmpty() ? RebuildResultDialog::tr("the root folder") : path;
    };
    const QList<ItemLoss>& losses = counts.losses;
    QStringList list;
    // The items of one folder that left no trace share a line.
    for (qsizetype i = 0; i < losses.size(); ++i) {
        const ItemLoss& l = losses[i];
        if (l.kind != LossKind::NoTrace) {
            // The two-argument arg() fills both markers in one pass, so a file name that contains
            // "%2" is not taken for a marker.
            list << RebuildResultDialog::tr("%1 (%2)").arg(l.path, what(l));
            continue;
        }
        int n = 1;
        // Joins neighbours only, and moves i past them: three entries in a row for one folder give
        // one line with n = 3, while the same folder further down the list starts a new line.
        while (i + 1 < losses.size() && losses[i + 1].kind == LossKind::NoTrace && losses[i + 1].path == l.path) {
            ++n;
            ++i;
        }
        list << RebuildResultDialog::tr("%n item(s) of %1 left no trace", nullptr, n).arg(folderName(l.path));
    }
    // These come on top of the NoTrace entries in the list, hence "more".
    if (counts.noTrace > 0)
        list << RebuildResultDialog::tr("%n more item(s) left no trace", nullptr, int(counts.noTrace));
    if (counts.mayBeMissing > 0) {
        QStringList folders;
        for (const QString& path : counts.mayBeMissingIn)
            folders << folderName(path);
        const int n = int(counts.mayBeMissing);
        list << (folders.isEmpty()
                     ? RebuildResultDialog::tr("%n item(s) may be missing: the volume's counts disagree", nullptr, n)
                     : RebuildResultDialog::tr("%n item(s) may be missing from %1: the volume's counts disagree",
                                               nullptr, n)
                           .arg(Listed(folders)));
    }
    return list;
}

QStringList LossLines(const QStringList& list, const RepairCounts& counts, const QString& listFile)
{
    constexpr int kShown = 5;
    // The counts' lines close the list and always show.
    const int summary = (counts.noTrace > 0 ? 1 : 0) + (counts.mayBeMissing > 0 ? 1 : 0);
    const int named = int(list.size()) - summary;
    if (list.isEmpty())
        return {};
    // With 8 lines, 2 of them closing ones, `named` is 6: five are shown, then "... and 1 more",
    // then the two closing lines.
    QStringList lines = list.mid(0, std::min(named, kShown));
    if (named > kShown)
        lines << RebuildResultDialog::tr("... and %1 more").arg(named - kShown);
    lines << list.mid(named);
    if (!listFile.isEmpty())
        lines << RebuildResultDialog::tr("The whole list: %1").arg(listFile);
    if (counts.DataLost())
        lines << RebuildResultDialog::tr("Their data may still be on the volume: the deep scan of Salvora may find it.");
    return lines;
}

} // namespace mendora
