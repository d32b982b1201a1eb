#include "ui/PathText.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

constexpr char16_t kWordJoiner = 0x2060;
constexpr char16_t kBreakHere = 0x200B;

QString MarkedPath(const QString& path, bool whole)
{
    QString out;
    out.reserve(path.size() * 2);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        out += c;
        if (i + 1 == path.size())
            break;
        if (whole && (c == QLatin1Char('/') || c == QLatin1Char('-')))
            out += QChar(kWordJoiner);
        else if (!whole && c == QLatin1Char('/'))
            out += QChar(kBreakHere);
        else if (!whole && c == QLatin1Char('-'))
            out += QChar(kWordJoiner);
    }
    return out;
}

} // namespace

QString KeepPathsWhole(const QString& text, const QFontMetrics& metrics, int width)
{
    // Markup has slashes of its own; it is left as it is.
    if (Qt::mightBeRichText(text))
        return text;
    static const QRegularExpression token(QStringLiteral("[^\\s]*/[^\\s]*"));
    QString out;
    qsizetype done = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString path = WithoutPathMarks(m.captured(0));
        out += text.mid(done, m.capturedStart() - done);
        out += MarkedPath(path, metrics.horizontalAdvance(path) <= width);
        done = m.capturedEnd();
    }
    return out + text.mid(done);
}

QString WithoutPathMarks(QString text)
{
    return text.remove(QChar(kWordJoiner)).remove(QChar(kBreakHere));
}
