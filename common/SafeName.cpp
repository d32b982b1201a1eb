/*
 * Turns a text into one path component: forbidden characters become underscores one for one, then
 * empty and dot names are replaced, and the cut to length comes last.
 */
#include "common/SafeName.h"

namespace {

constexpr int kMaxComponentBytes = 255;

bool Forbidden(QChar c)
{
    const char16_t u = c.unicode();
    // The last range holds the C1 control characters, U+0080 to U+009F.
    return u == '/' || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0);
}

// Cuts whole characters (never half a surrogate pair) until the UTF-8 form fits.
QString CutToBytes(QString name)
{
    // For example, 100 characters of three bytes each make 300 bytes; 15 are cut and 85 remain,
    // exactly 255.
    while (name.toUtf8().size() > kMaxComponentBytes) {
        int cut = name.size() - 1;
        if (cut > 0 && name.at(cut).isLowSurrogate())
            --cut;
        name.truncate(cut);
    }
    return name;
}

} // namespace

QString SafePathComponent(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (QChar c : name)
        safe.append(Forbidden(c) ? QChar('_') : c);
    if (safe.isEmpty())
        return QStringLiteral("_");
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.fill(QChar('_'));
    return CutToBytes(safe);
}
