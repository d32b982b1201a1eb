#include "TestSupport.h"

#include "recovery/engine/fs/carving/CarvedWindow.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr quint64 k256K = 256u << 10;

struct Planted {
    quint64 at;
    const char* text;
};

// A large window's searches answer as one read of all its bytes would: the
// nearest hit of any text, the text listed first where two start together,
// hits that cross the window's internal read seams (256 KiB, then doubling)
// and hits far beyond them.
TEST(CarvedWindow, FindsTheNearestTextAsOneReadWould)
{
    const struct {
        const char* name;
        std::vector<Planted> planted;
        std::vector<const char*> texts;   // at most three, searched with FindFirst
        quint64 to;
        qint64 at;
        const char* which;
    } cases[] = {
        {"across the first seam", {{k256K - 2, "%%EOF"}}, {"%%EOF"}, 20u << 20, qint64(k256K - 2), "%%EOF"},
        {"nearest of two, both past the first read", {{600000, "showpage"}, {300000, "%%EOF"}},
         {"showpage", "%%EOF"}, 20u << 20, 300000, "%%EOF"},
        {"a longer text across the seam before a held hit", {{k256K - 4, "ABCDEFGH"}},
         {"ABCDEFGH", "B"}, 20u << 20, qint64(k256K - 4), "ABCDEFGH"},
        {"same start: the text listed first, though it crosses the seam", {{k256K - 5, "ABCDEFGH"}},
         {"ABCDEFGH", "ABC"}, 20u << 20, qint64(k256K - 5), "ABCDEFGH"},
        {"far past several seams", {{(5u << 20) + 7, "%%EOF"}}, {"showpage", "%%EOF"}, 20u << 20,
         qint64((5u << 20) + 7), "%%EOF"},
        {"a hit that ends past `to`", {{700000, "%%EOF"}}, {"%%EOF"}, 700004, -1, nullptr},
        {"no hit up to the source's end", {}, {"%%EOF", "showpage"}, 20u << 20, -1, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        QByteArray bytes(6 << 20, '.');
        for (const Planted& p : c.planted)
            std::memcpy(bytes.data() + p.at, p.text, std::strlen(p.text));
        QFile f(dir.file("source.img"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        WindowReader reader(512, 1u << 20);
        ASSERT_TRUE(reader.Open(dir.file("source.img")));
        const std::atomic<quint8> stop{0};
        RawFileSys raw(reader, stop);
        const CarvedWindow w(raw, 0, 0, 20u << 20);
        const char* which = nullptr;
        qint64 at = -1;
        if (c.texts.size() == 1)
            at = w.Find(c.texts[0], quint32(std::strlen(c.texts[0])), 0, c.to);
        else if (c.texts.size() == 2)
            at = w.FindFirst({c.texts[0], c.texts[1]}, 0, c.to, &which);
        EXPECT_EQ(at, c.at) << c.name;
        if (c.texts.size() == 2 && c.which) {
            EXPECT_STREQ(which, c.which) << c.name;
        }
        // What the window holds ends with the source, whatever was searched before.
        EXPECT_EQ(w.Held(), quint64(bytes.size())) << c.name;
        EXPECT_EQ(w.At(bytes.size()), 0) << c.name;
        EXPECT_FALSE(w.Is(bytes.size() - 2, "..", 3)) << c.name;
    }
}

// A window that takes over the bytes of an ended one holds only what its own
// reads gave: nothing of the earlier window shows through, past the source's
// end or past a size smaller than the earlier one's.
TEST(CarvedWindow, ReusedBytesHoldOnlyTheNewWindowsReads)
{
    TempDir dir;
    QByteArray bytes(2 << 20, 'a');
    bytes.replace(1 << 20, 1 << 20, QByteArray(1 << 20, 'b'));
    const quint64 last = quint64(bytes.size()) - 512;
    QFile f(dir.file("source.img"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    WindowReader reader(512, 1u << 20);
    ASSERT_TRUE(reader.Open(dir.file("source.img")));
    const std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    {
        const CarvedWindow first(raw, 0, 0, 2u << 20);
        ASSERT_EQ(first.Held(), quint64(bytes.size()));
        const CarvedWindow nested(raw, 0, 0, 4096);
        EXPECT_EQ(nested.Held(), 4096u);
    }
    const struct {
        const char* name;
        quint64 sector, size;
        quint64 held;
        quint8 last;       // the byte at held - 1
    } cases[] = {
        {"smaller window", 2048, 1000, 1000, 'b'},
        {"window running past the source's end", last / 512, 1u << 20, 512, 'b'},
        {"window in the first half", 0, 4096, 4096, 'a'},
    };
    for (const auto& c : cases) {
        const CarvedWindow w(raw, c.sector, 0, c.size);
        EXPECT_EQ(w.Held(), c.held) << c.name;
        EXPECT_EQ(w.At(c.held - 1), c.last) << c.name;
        EXPECT_EQ(w.At(c.held), 0) << c.name;
        EXPECT_FALSE(w.Is(c.held - 1, "bb", 2)) << c.name;
        EXPECT_EQ(w.Mid(0, quint32(c.size)).size(), int(c.held)) << c.name;
    }
}

} // namespace
