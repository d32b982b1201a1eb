#include "TestSupport.h"

#include "recovery/fs/ScanRequest.h"
#include "recovery/fs/carving/CarvePass.h"
#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/WindowReader.h"

#include "FailingSource.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr quint32 kSector = 512;

// A source whose every sector starts with its own number.
QString StampedSource(const TempDir& dir, quint64 sectors)
{
    QByteArray bytes(qsizetype(sectors * kSector), '\x5A');
    for (quint64 s = 0; s < sectors; ++s)
        qToLittleEndian<quint64>(s, bytes.data() + s * kSector);
    QFile f(dir.file("stamped.img"));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return f.fileName();
}

quint64 Stamp(const quint8* p)
{
    return qFromLittleEndian<quint64>(p);
}

struct Visit {
    quint64 sector;
    quint64 held;
    bool operator==(const Visit& o) const { return sector == o.sector && held == o.held; }
};

// Each unit of each range is seen once, in order, with the bytes the source
// holds there and behind it as far as the window's slack reaches; validators
// reading through the window reader get the same bytes.
TEST(CarvePass, VisitsEveryUnitOfItsRangesWithTheSourcesBytes)
{
    TempDir dir;
    constexpr quint64 kFile = 50000;
    const QString path = StampedSource(dir, kFile);
    const struct Case {
        const char* name;
        quint64 base;
        quint64 endSector;    // relative to base
        quint32 unit;
        quint32 window;
        quint32 slack;
        std::vector<CarveRange> ranges;
    } cases[] = {
        {"three windows and a part", 0, ~quint64(0), 1, 16384, 64, {{0, 3 * 16384 + 100}}},
        {"ranges with gaps, some shorter than a window", 7, ~quint64(0), 1, 1000, 64,
         {{3, 10}, {500, 2600}, {2601, 2602}, {9000, 12000}}},
        {"clusters of 8 sectors from a data start", 100, ~quint64(0), 8, 2048, 64, {{37, 37 + 8 * 3000}}},
        {"a unit per window, no slack", 0, ~quint64(0), 4, 4, 0, {{2, 2 + 4 * 50}}},
        {"slack cut at the volume's end", 1000, 5000, 1, 2048, 64, {{0, 5000}}},
        {"a range past the source's end", 0, ~quint64(0), 1, 16384, 64, {{kFile - 300, kFile + 700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowReader reader(kSector, 1u << 20);
        ASSERT_TRUE(reader.Open(path));
        std::atomic<quint8> stop{0};
        RawFileSys raw(reader, stop);
        ScanRequest request;
        request.stop = &stop;
        const CarveSource source{path, c.base, c.endSector, kSector, c.unit, c.window, c.slack};
        CarvePass pass(source, request, reader, raw, nullptr);
        std::vector<quint64> seen;
        ASSERT_TRUE(pass.Run(
            c.ranges,
            [&](quint64 s, const quint8* p, quint64 held) {
                seen.push_back(s);
                EXPECT_EQ(Stamp(p), c.base + s);
                // The last sector held is the source's, or zero past its end.
                const quint64 last = c.base + s + held / kSector - 1;
                EXPECT_EQ(Stamp(p + held - kSector), last < kFile ? last : 0) << s;
                EXPECT_LE(s + held / kSector, std::min(c.endSector, ~quint64(0) - c.base)) << s;
                quint64 read = 0;
                EXPECT_EQ(reader.Read((c.base + s) * kSector, &read, sizeof read), sizeof read);
                EXPECT_EQ(read, c.base + s);
                return UnitStep{};
            },
            {}));
        std::vector<quint64> expected;
        for (const CarveRange& r : c.ranges)
            for (quint64 s = r.first; s < r.end && c.base + s < kFile; s += c.unit)
                expected.push_back(s);
        EXPECT_EQ(seen, expected);
    }
}

// A check may pass over units or the rest of the window; a stop ends the walk.
TEST(CarvePass, HonoursStepsWindowEndsAndTheStopFlag)
{
    TempDir dir;
    const QString path = StampedSource(dir, 400);
    WindowReader reader(kSector);
    ASSERT_TRUE(reader.Open(path));
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    ScanRequest request;
    request.stop = &stop;
    CarvePass pass(CarveSource{path, 0, ~quint64(0), kSector, 1, 100, 8}, request, reader, raw, nullptr);
    std::vector<quint64> seen;
    std::vector<quint64> windows;
    const bool ended = pass.Run(
        {{0, 400}},
        [&](quint64 s, const quint8*, quint64) {
            seen.push_back(s);
            if (s == 2)
                return UnitStep{false, 5};
            if (s == 8)
                return UnitStep{false, 1, true};
            if (s == 150)
                stop = 1;
            return UnitStep{};
        },
        {}, [&](quint64 first) { windows.push_back(first); });
    EXPECT_FALSE(ended);
    std::vector<quint64> expected{0, 1, 2, 7, 8};
    for (quint64 s = 100; s <= 150; ++s)
        expected.push_back(s);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(windows, (std::vector<quint64>{0, 100}));
}

// Sectors that cannot be read are never shown to a check, whatever window
// they fall in; every other sector is, with its own bytes.
TEST(CarvePass, SkipsUnreadableSectors)
{
    TempDir dir;
    constexpr quint64 kFile = 20000;
    const QString image = StampedSource(dir, kFile);
    const std::set<quint64> bad{5, 16383, 16384, 16400, 19999};
    FailingSource source(image, [&](quint64 s) { return bad.count(s) != 0; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
    WindowReader reader(kSector);
    ASSERT_TRUE(reader.Open(source.path()));
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    ScanRequest request;
    request.stop = &stop;
    CarvePass pass(CarveSource{source.path(), 0, ~quint64(0), kSector, 1, 16384, 64}, request, reader, raw, nullptr);
    std::vector<quint64> seen;
    ASSERT_TRUE(pass.Run(
        {{0, kFile}},
        [&](quint64 s, const quint8* p, quint64) {
            seen.push_back(s);
            EXPECT_EQ(Stamp(p), s);
            return UnitStep{};
        },
        {}));
    std::vector<quint64> expected;
    for (quint64 s = 0; s < kFile; ++s)
        if (!bad.count(s))
            expected.push_back(s);
    EXPECT_EQ(seen, expected);
}

} // namespace
