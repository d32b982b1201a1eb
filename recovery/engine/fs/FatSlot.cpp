#include "recovery/engine/fs/FatSlot.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace FatSlot {

void LongNameUnits(const unsigned char* slot, std::vector<char16_t>* units)
{
    static const int kOffsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int at : kOffsets)
        units->push_back(char16_t(ReadLE16(slot + at)));
}

// Base and extension up to their first blank, Latin-1. Byte 12 flags a base
// (0x08) or extension (0x10) that was typed in lower case and stored in upper
// case; the deleted mark is no typed letter and stays "X".
QString ShortName(const unsigned char* slot)
{
    auto part = [slot](int from, int count, bool lower) {
        QString text;
        for (int i = from; i < from + count && slot[i] != ' '; ++i) {
            char16_t c = slot[i] == '/' ? u'-' : char16_t(slot[i]);
            if (lower && c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            text += QChar(i == 0 && slot[0] == 0xE5 ? u'X' : c);
        }
        return text;
    };
    const QString base = part(0, 8, slot[12] & 0x08), ext = part(8, 3, slot[12] & 0x10);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

bool IsPlausibleSlot(const unsigned char* p)
{
    if (p[0] == 0)
        return std::all_of(p, p + 32, [](unsigned char b) { return b == 0; });
    if (p[11] == 0x0F)
        return p[12] == 0 && p[26] == 0 && p[27] == 0;
    if ((p[11] & 0xC0) || p[0] == ' ')
        return false;
    for (int i = 0; i < 11; ++i) {
        const unsigned char c = p[i];
        if ((i == 0 && (c == 0xE5 || c == 0x05)) || (i < 2 && c == '.'))
            continue;
        if (c < 0x20 || c == 0x7F || (c >= 'a' && c <= 'z') || std::strchr("\"*+,./:;<=>?[\\]|", c))
            return false;
    }
    return true;
}

bool IsSlotSector(const unsigned char* sector, quint32 bytes)
{
    for (quint32 at = 0; at + 32 <= bytes; at += 32)
        if (!IsPlausibleSlot(sector + at))
            return false;
    return true;
}

} // namespace FatSlot
