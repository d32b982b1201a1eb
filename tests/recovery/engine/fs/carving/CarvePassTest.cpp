#include "CarvingPass.h"
#include "TestSupport.h"

#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include "FailingSource.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <iterator>
#include <set>
#include <utility>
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

// User-defined types the dispatch reports without a validator: one with its
// signature at a sector's start, one 700 bytes in, so that it stands in the
// next sector's bytes.
constexpr quint8 kAtStart = 240;
constexpr quint8 kLate = 241;
constexpr quint32 kLateOffset = 700;
const QByteArray kStartSignature("CANDIDAT");
const QByteArray kLateSignature("LATECAND");

QString SignedSource(const TempDir& dir, quint64 sectors, const std::vector<quint64>& atStart,
                     const std::vector<quint64>& late)
{
    QByteArray bytes(qsizetype(sectors * kSector), '\x5A');
    for (const quint64 s : atStart)
        bytes.replace(qsizetype(s * kSector), kStartSignature.size(), kStartSignature);
    for (const quint64 s : late)
        bytes.replace(qsizetype(s * kSector + kLateOffset), kLateSignature.size(), kLateSignature);
    QFile f(dir.file("signed.img"));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return f.fileName();
}

using Find = std::pair<quint64, quint8>;   // sector, type id

// What a pass over a source reads through and stops by.
struct PassFrame {
    explicit PassFrame(const QString& path) : opened(reader.Open(path)), raw(reader, stop) { request.stop = &stop; }

    WindowReader reader{kSector};
    bool opened;
    std::atomic<quint8> stop{0};
    RawFileSys raw;
    ScanRequest request;
};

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

// Steps of every length land on their own bytes: inside the window, in a
// window read ahead, past every window read ahead, and past a range's end into
// the next range; a second walk of the same pass too.
TEST(CarvePass, StepsOfAnyLengthLandOnTheirOwnBytes)
{
    TempDir dir;
    constexpr quint64 kFile = 50000;
    const QString path = StampedSource(dir, kFile);
    PassFrame frame(path);
    ASSERT_TRUE(frame.opened);
    constexpr quint64 kBase = 3;
    CarvePass pass(CarveSource{path, kBase, ~quint64(0), kSector, 1, 100, 8}, frame.request, frame.reader, frame.raw,
                   nullptr);
    const std::vector<CarveRange> ranges{{0, 20000}, {20500, 21000}, {30000, 45000}};
    const quint64 steps[] = {1, 37, 1, 150, 2, 99, 700, 3, 5000, 1, 260};
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        std::vector<quint64> seen;
        ASSERT_TRUE(pass.Run(
            ranges,
            [&](quint64 s, const quint8* p, quint64 held) {
                EXPECT_EQ(Stamp(p), kBase + s);
                EXPECT_EQ(Stamp(p + held - kSector), kBase + s + held / kSector - 1) << s;
                EXPECT_GE(held, 8 * kSector) << s;
                const quint64 step = steps[seen.size() % std::size(steps)];
                seen.push_back(s);
                return UnitStep{false, step};
            },
            {}));
        std::vector<quint64> expected;
        for (const CarveRange& r : ranges)
            for (quint64 s = r.first; s < r.end; s += steps[(expected.size() - 1) % std::size(steps)])
                expected.push_back(s);
        EXPECT_EQ(seen, expected);
    }
}

// A check may pass over units or the rest of the window; a stop ends the
// walk, one for a source that stopped answering at the end of the window read.
// The flag stays as it was raised.
TEST(CarvePass, HonoursStepsWindowEndsAndTheStopFlag)
{
    TempDir dir;
    const QString path = StampedSource(dir, 400);
    for (const quint8 raised : {quint8(1), ScanRequest::kSourceGone}) {
        SCOPED_TRACE(int(raised));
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
                    stop = raised;
                return UnitStep{};
            },
            {}, [&](quint64 first) { windows.push_back(first); });
        EXPECT_FALSE(ended);
        EXPECT_EQ(stop.load(), raised);
        std::vector<quint64> expected{0, 1, 2, 7, 8};
        for (quint64 s = 100; s <= (raised == 1 ? 150u : 199u); ++s)
            expected.push_back(s);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(windows, (std::vector<quint64>{0, 100}));
    }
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

// Windows read ahead have their signature look-up made on a reader thread,
// piece by piece: the pass finds what the dispatch finds in each unit's own
// bytes, as far as the window and its slack hold them, at window and piece
// edges and in units. A check asking whether a signature starts at its unit
// is told the same, from the readers' look-up, past a jump over what they
// read, and in a plan short enough for the walk to read alone.
TEST(CarvePass, FindsEachSignatureTheWindowHolds)
{
    const struct Case {
        const char* name;
        quint32 unit;
        quint32 slack;
        std::vector<CarveRange> ranges;
        std::vector<quint64> atStart;
        std::vector<quint64> late;
        std::vector<Find> expected;
        quint32 window = 100;
        quint64 sectors = 400;
        quint64 jumpFrom = ~quint64(0);   // the walk moves on from here to jumpTo in one step
        quint64 jumpTo = 0;
    } cases[] = {
        {"edges of windows read ahead, and the source's end", 1, 8, {{0, 400}},
         {0, 99, 100, 107, 108, 200, 399}, {98, 199, 299, 398},
         {{0, kAtStart}, {98, kLate}, {99, kAtStart}, {100, kAtStart}, {107, kAtStart}, {108, kAtStart},
          {199, kLate}, {200, kAtStart}, {299, kLate}, {398, kLate}, {399, kAtStart}}},
        // Without slack a window's last sector holds nothing of the next one.
        {"no slack", 1, 0, {{0, 400}}, {99, 100, 300}, {98, 99, 199, 200},
         {{98, kLate}, {99, kAtStart}, {100, kAtStart}, {200, kLate}, {300, kAtStart}}},
        // Only unit starts are offered.
        {"clusters of 4 from an odd start", 4, 8, {{2, 398}}, {2, 5, 98, 102, 103, 394}, {194},
         {{2, kAtStart}, {98, kAtStart}, {102, kAtStart}, {194, kLate}, {394, kAtStart}}},
        // The second range's units lie between the first one's.
        {"overlapping ranges off each other's unit grid", 4, 8, {{0, 40}, {22, 62}}, {8, 26}, {},
         {{8, kAtStart}, {26, kAtStart}}},
        // A reader looks a large window up in pieces as it reads them.
        {"piece edges of a large window", 1, 8, {{0, 3000}}, {0, 256, 512, 1000, 2999},
         {254, 255, 510, 511, 998, 999, 2998},
         {{0, kAtStart}, {254, kLate}, {255, kLate}, {256, kAtStart}, {510, kLate}, {511, kLate}, {512, kAtStart},
          {998, kLate}, {999, kLate}, {1000, kAtStart}, {2998, kLate}, {2999, kAtStart}},
         1000, 3000},
        {"read ahead by the readers, and a jump past what they read", 1, 8, {{0, 20000}},
         {0, 999, 1000, 1007, 1008, 4400, 4401, 19200, 19999}, {998, 1999, 4000, 19998},
         {{0, kAtStart}, {998, kLate}, {999, kAtStart}, {1000, kAtStart}, {1007, kAtStart}, {1008, kAtStart},
          {1999, kLate}, {4000, kLate}, {4400, kAtStart}, {4401, kAtStart}, {19200, kAtStart}, {19998, kLate},
          {19999, kAtStart}},
         1000, 20000, 4500, 19000},
    };
    const SignatureTable table(TypesOf({TypeRecord(kAtStart, kStartSignature, 0, "ONE"),
                                        TypeRecord(kLate, kLateSignature, kLateOffset, "TWO")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = SignedSource(dir, c.sectors, c.atStart, c.late);
        PassFrame frame(path);
        ASSERT_TRUE(frame.opened);
        CarvePass pass(CarveSource{path, 0, ~quint64(0), kSector, c.unit, c.window, c.slack}, frame.request, frame.reader,
                       frame.raw, &table, UserTypeSizing::ByCaller);
        std::vector<Find> finds;
        std::vector<quint64> starts;
        ASSERT_TRUE(pass.Run(
            c.ranges,
            [&](quint64 s, const quint8*, quint64) {
                if (pass.SignatureStartsAt(s))
                    starts.push_back(s);
                return s == c.jumpFrom ? UnitStep{false, c.jumpTo - c.jumpFrom} : UnitStep{true};
            },
            [&](quint64 s, CarveResult&& found) {
                finds.emplace_back(s, found.record->bTypeId);
                return quint64(1);
            }));
        EXPECT_EQ(finds, c.expected);
        std::vector<quint64> expectedStarts;
        for (const Find& f : c.expected)
            expectedStarts.push_back(f.first);
        EXPECT_EQ(starts, expectedStarts);
    }
}

// A stop raised at a find ends the walk there, while the next window is read
// and looked up ahead.
TEST(CarvePass, StopRaisedAtAFindEndsTheWalk)
{
    TempDir dir;
    const QString path = SignedSource(dir, 400, {10, 150, 250, 350}, {});
    PassFrame frame(path);
    ASSERT_TRUE(frame.opened);
    const SignatureTable table(TypesOf({TypeRecord(kAtStart, kStartSignature, 0, "ONE")}));
    CarvePass pass(CarveSource{path, 0, ~quint64(0), kSector, 1, 100, 8}, frame.request, frame.reader, frame.raw,
                   &table, UserTypeSizing::ByCaller);
    std::vector<quint64> finds;
    std::vector<quint64> seen;
    EXPECT_FALSE(pass.Run(
        {{0, 400}},
        [&](quint64 s, const quint8*, quint64) {
            seen.push_back(s);
            return UnitStep{true};
        },
        [&](quint64 s, CarveResult&&) {
            finds.push_back(s);
            if (s == 150)
                frame.stop = 1;
            return quint64(1);
        }));
    EXPECT_EQ(finds, (std::vector<quint64>{10, 150}));
    EXPECT_EQ(seen.back(), 150u);
}

} // namespace
