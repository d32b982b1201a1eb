#include "TestSupport.h"

#include "recovery/engine/fs/carving/WindowReader.h"

#include "FailingSource.h"

#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

namespace {

// Ranges anywhere in the source, across window seams and up to its end, come
// back as the file holds them; what lies past the end is not served.
TEST(WindowReader, ServesRangesAsTheSourceHoldsThem)
{
    TempDir dir;
    QByteArray bytes(5 * 1024 * 1024 + 300, 0);
    QRandomGenerator gen(3);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    QFile f(dir.file("source.img"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    WindowReader reader(512, 1u << 20);
    ASSERT_TRUE(reader.Open(dir.file("source.img")));
    const quint64 size = bytes.size();
    const struct {
        quint64 offset;
        quint32 length;
    } ranges[] = {{0, 512},         {1000, 3000},           {(1u << 20) - 10, 100}, {3u << 20, 2u << 20},
                  {17, 1},          {size - 100, 100},      {size - 100, 4096},     {size - 1, 1},
                  {12345, 3u << 20}, {(1u << 20) - 10, 100}};
    for (const auto& r : ranges) {
        quint32 got = 0;
        const quint8* data = reader.View(r.offset, r.length, &got);
        const quint32 expected = static_cast<quint32>(std::min<quint64>(r.length, size - r.offset));
        ASSERT_EQ(got, expected) << r.offset;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), got), bytes.mid(r.offset, got)) << r.offset;
    }
    for (int i = 0; i < 500; ++i) {
        const quint64 offset = gen.bounded(static_cast<quint32>(size));
        char out[700];
        const quint32 got = reader.Read(offset, out, sizeof(out));
        ASSERT_EQ(QByteArray(out, got), bytes.mid(offset, sizeof(out))) << offset;
    }
    quint32 got = 7;
    EXPECT_EQ(reader.View(size, 10, &got), nullptr);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(reader.View(size + 4096, 10, &got), nullptr);
    EXPECT_EQ(reader.ReadErrors(), 0u);
}

TEST(WindowReader, ReportsWhatCannotBeRead)
{
    TempDir dir;
    WindowReader missing(512);
    EXPECT_FALSE(missing.Open(dir.file("absent.img")));
    EXPECT_EQ(missing.LastError(), ENOENT);
    quint32 got = 7;
    EXPECT_EQ(missing.View(0, 512, &got), nullptr);
    EXPECT_EQ(got, 0u);

    // A folder opens read-only but gives no data: each failed read is counted.
    WindowReader folder(512);
    ASSERT_TRUE(folder.Open(dir.path()));
    EXPECT_EQ(folder.View(0, 512, &got), nullptr);
    EXPECT_EQ(folder.View(4096, 512, &got), nullptr);
    EXPECT_EQ(folder.ReadErrors(), 2u);
    EXPECT_EQ(folder.LastError(), EISDIR);
}

// A source with bad sectors, read sector by sector as the deep scans read: every
// good sector comes back, a bad one gives nothing, and a window whose read failed
// is read again only once, in pieces, never once per sector asked of it.
TEST(WindowReader, ReadsAFailedWindowOnceInPiecesAndMarksItsBadSectors)
{
    constexpr quint32 kWindow = 1u << 20;
    constexpr quint64 kSectors = 6 * 2048 + 100;
    TempDir dir;
    QByteArray bytes(int(kSectors * 512), 0);
    for (quint64 s = 0; s < kSectors; ++s)
        for (int i = 0; i < 512; i += 8)
            std::memcpy(bytes.data() + s * 512 + i, &s, 8);
    QFile f(dir.file("source.img"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    // Single sectors, a run, a run across a window seam, and one in the short last window.
    const std::set<quint64> bad{5, 6, 7, 2100, 4095, 4096, 9000, 12300};
    std::atomic<bool> failing{false};
    FailingSource source(f.fileName(), [&](quint64 s) { return failing && bad.count(s) != 0; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();

    const auto readAll = [&](WindowReader& reader) {
        for (quint64 s = 0; s < kSectors; ++s) {
            quint32 got = 7;
            const quint8* data = reader.View(s * 512, 512, &got);
            if (bad.count(s) && failing) {
                ASSERT_EQ(data, nullptr) << s;
                ASSERT_EQ(got, 0u) << s;
            } else {
                ASSERT_EQ(got, 512u) << s;
                ASSERT_EQ(std::memcmp(data, bytes.constData() + s * 512, 512), 0) << s;
            }
        }
    };
    WindowReader clean(512, kWindow);
    ASSERT_TRUE(clean.Open(source.path()));
    readAll(clean);
    const quint64 cleanReads = source.Reads();

    source.ResetCounts();
    failing = true;
    WindowReader reader(512, kWindow);
    ASSERT_TRUE(reader.Open(source.path()));
    readAll(reader);
    EXPECT_EQ(reader.ReadErrors(), bad.size());
    EXPECT_EQ(reader.LastError(), EIO);

    // Windows start where the last one ended: each bad one is read whole once
    // (failing once), then in 64 KiB pieces, a failing piece sector by sector.
    std::set<quint64> badWindows, badPieces;
    for (quint64 s : bad) {
        badWindows.insert(s * 512 / kWindow);
        badPieces.insert(s * 512 / WindowReader::kPieceBytes);
    }
    const quint64 piecesPerWindow = kWindow / WindowReader::kPieceBytes;
    const quint64 sectorsPerPiece = WindowReader::kPieceBytes / 512;
    EXPECT_LE(source.FailedReads(), badWindows.size() + badPieces.size() + bad.size());
    EXPECT_LE(source.Reads(), cleanReads + badWindows.size() * piecesPerWindow + badPieces.size() * sectorsPerPiece);

    // A range is served up to the bad span inside it; one starting in it gets nothing.
    quint32 got = 0;
    EXPECT_NE(reader.View(0, 16 * 512, &got), nullptr);
    EXPECT_EQ(got, 5u * 512);
    EXPECT_EQ(reader.View(6 * 512 + 100, 512, &got), nullptr);
    EXPECT_EQ(got, 0u);
}

// Validators ask past the end of a short source again and again: such a read
// keeps the window, so the bytes before the end come from memory, not from a
// new read (the file is changed behind the reader to tell). A new source
// starts with no end known.
TEST(WindowReader, ReadsPastTheEndKeepTheWindow)
{
    TempDir dir;
    const auto write = [&](const QString& name, char fill) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, fill));
    };
    write("short.img", 'a');
    WindowReader reader(512, 1u << 20);
    ASSERT_TRUE(reader.Open(dir.file("short.img")));
    quint32 got = 0;
    ASSERT_NE(reader.View(0, 512, &got), nullptr);
    for (const quint64 past : {3000ull, 3072ull, 1ull << 30})
        EXPECT_EQ(reader.View(past, 512, &got), nullptr) << past;
    write("short.img", 'b');
    const quint8* data = reader.View(100, 10, &got);
    ASSERT_EQ(got, 10u);
    EXPECT_EQ(data[0], 'a');

    write("other.img", 'c');
    QFile other(dir.file("other.img"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    reader.Attach(other.handle());
    data = reader.View(2000, 10, &got);
    ASSERT_EQ(got, 10u);
    EXPECT_EQ(data[0], 'c');
    EXPECT_EQ(reader.ReadErrors(), 0u);
}

// Ranges wholly inside lent bytes come from them, without a read; a range that
// reaches past their end, and every range once the loan ends, come from the
// source. The source holds other bytes than the loan to tell them apart.
TEST(WindowReader, ServesRangesInsideLentBytesFromThem)
{
    TempDir dir;
    QFile f(dir.file("source.img"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64 * 1024, 's'));
    f.close();
    WindowReader reader(512, 1u << 20);
    ASSERT_TRUE(reader.Open(dir.file("source.img")));
    const QByteArray lent(8 * 512, 'l');
    const quint64 start = 4 * 512;
    reader.Lend(start, reinterpret_cast<const quint8*>(lent.constData()), lent.size());
    const struct {
        quint64 offset;
        quint32 length;
        char first;
        char last;
    } cases[] = {{start, 512, 'l', 'l'},           {start + 100, 3000, 'l', 'l'},
                 {start + 8 * 512 - 1, 1, 'l', 'l'}, {start + 8 * 512 - 10, 20, 's', 's'},
                 {start - 1, 2, 's', 's'},           {0, 512, 's', 's'}};
    for (const auto& c : cases) {
        quint32 got = 0;
        const quint8* data = reader.View(c.offset, c.length, &got);
        ASSERT_EQ(got, c.length) << c.offset;
        EXPECT_EQ(data[0], c.first) << c.offset;
        EXPECT_EQ(data[got - 1], c.last) << c.offset;
    }
    reader.Lend(0, nullptr, 0);
    quint32 got = 0;
    const quint8* data = reader.View(start, 512, &got);
    ASSERT_EQ(got, 512u);
    EXPECT_EQ(data[0], 's');
}

} // namespace
