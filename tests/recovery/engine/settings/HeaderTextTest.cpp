#include "recovery/engine/settings/HeaderText.h"

#include <gtest/gtest.h>

namespace {

struct HeaderCase {
    const char* text;
    bool valid;
    QByteArray bytes;   // when valid
};

// Groups of two hexadecimal digits, one blank between them, one trailing blank
// allowed, at most eight groups; a short or blank group is refused.
TEST(HeaderText, FormatAndBytes)
{
    const HeaderCase cases[] = {
        {"", true, {}},
        {"4D", true, QByteArray("\x4D", 1)},
        {"4D 5A", true, QByteArray("\x4D\x5A", 2)},
        {"4D 5A ", true, QByteArray("\x4D\x5A", 2)},
        {"4d 5a", true, QByteArray("\x4D\x5A", 2)},
        {"01 ff 0c d1 f4 00 03 05", true, QByteArray("\x01\xFF\x0C\xD1\xF4\x00\x03\x05", 8)},
        {"4D5A", false, {}},
        {"4D 5A 0F1", false, {}},
        {"4D 5", false, {}},
        {"4D 5A 0", false, {}},
        {"4D  A ", false, {}},
        {" 4D", false, {}},
        {"4D 5A  ", false, {}},
        {"G1", false, {}},
        {"00 11 22 33 44 55 66 77 88", false, {}},
    };
    for (const HeaderCase& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(!HasInvalidHeaderFormat(text), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(ParseHeaderText(text), c.bytes) << c.text;
        }
    }
}

} // namespace
