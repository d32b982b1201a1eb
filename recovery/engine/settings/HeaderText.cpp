#include "recovery/engine/settings/HeaderText.h"

namespace {

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

bool HasInvalidHeaderFormat(const QString& text)
{
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length; ++i) {
        const bool separator = i % 3 == 2;
        if (separator ? text[i] != QLatin1Char(' ') : HexValue(text[i]) < 0)
            return true;
    }
    // A last group of one digit.
    if (length % 3 == 1)
        return true;
    return (length + 1) / 3 > kMaxTypedSignatureBytes;
}

QByteArray ParseHeaderText(const QString& text)
{
    QByteArray bytes;
    for (int i = 0; i + 1 < text.size() && bytes.size() < kMaxTypedSignatureBytes; i += 3) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes.append(static_cast<char>(high << 4 | low));
    }
    return bytes;
}
