// Paths in wrapped message texts: kept on one line where they fit, broken
// only after a slash where they do not, whatever the width.
#include "ui/PathText.h"

#include <QFont>
#include <QFontMetrics>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The lines a text is laid out in at that width, as they read.
QStringList Lines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << WithoutPathMarks(text.mid(line.textStart(), line.textLength())).trimmed();
    }
    layout.endLayout();
    return lines;
}

bool Whole(const QStringList& lines, const QString& path)
{
    for (const QString& line : lines)
        if (line.contains(path))
            return true;
    return false;
}

const QString kPath = QStringLiteral("/dev/loop34");
const QString kText = QStringLiteral("The disk this scan was made of is no longer attached (nothing is at %1). "
                                     "Connect it again or scan again.")
                          .arg(kPath);

} // namespace

TEST(PathText, APathThatFitsALineIsNeverBroken)
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSize(13);
    const QFontMetrics metrics(font);
    int brokenBefore = 0;
    for (int width = metrics.horizontalAdvance(kPath + QStringLiteral(").")) + 2; width <= 500; ++width) {
        SCOPED_TRACE(width);
        brokenBefore += Whole(Lines(kText, font, width), kPath) ? 0 : 1;
        EXPECT_TRUE(Whole(Lines(KeepPathsWhole(kText, metrics, width), font, width), kPath));
    }
    EXPECT_GT(brokenBefore, 0) << "plain line breaking splits the path at some width";
}

TEST(PathText, APathLongerThanALineBreaksOnlyAfterASlash)
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPointSize(12);
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/media/backup-disk/recovered/photos-2026/holiday-at-the-sea/day-one");
    const int width = metrics.horizontalAdvance(path) / 2;
    const QStringList lines = Lines(KeepPathsWhole(QStringLiteral("Saved to %1 today.").arg(path), metrics, width), font, width);
    ASSERT_GT(lines.size(), 2);
    const QString joined = lines.join(QString());
    EXPECT_TRUE(joined.contains(path)) << "nothing of the path is lost";
    // Every break but the one before the path falls after a slash.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i] == QStringLiteral("Saved to") || lines[i].endsWith(QLatin1Char('/'))) << lines[i].toStdString();
}

TEST(PathText, MarksComeOffAndMarkupIsLeftAlone)
{
    const QFontMetrics metrics{QFont()};
    const QString marked = KeepPathsWhole(kText, metrics, 1000);
    EXPECT_NE(marked, kText);
    EXPECT_EQ(WithoutPathMarks(marked), kText);
    EXPECT_EQ(KeepPathsWhole(marked, metrics, 1000), marked) << "marking twice changes nothing";
    const QString html = QStringLiteral("<font color='white'>at /dev/loop3</font>");
    EXPECT_EQ(KeepPathsWhole(html, metrics, 1000), html);
    EXPECT_EQ(KeepPathsWhole(QStringLiteral("no path here"), metrics, 10), QStringLiteral("no path here"));
}
