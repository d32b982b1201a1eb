#include "common/DateConvert.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

struct Want {
    int year, month, day, hour, minute, second;
};

void ExpectDate(const DateRecord& r, const Want& w, const std::string& what)
{
    EXPECT_EQ(r.wYear, w.year) << what;
    EXPECT_EQ(r.wMonth, w.month) << what;
    EXPECT_EQ(r.wDay, w.day) << what;
    EXPECT_EQ(r.wHour, w.hour) << what;
    EXPECT_EQ(r.wMinute, w.minute) << what;
    EXPECT_EQ(r.wSecond, w.second) << what;
}

Want FromQt(const QDateTime& dt)
{
    return {dt.date().year(), dt.date().month(), dt.date().day(),
            dt.time().hour(), dt.time().minute(), dt.time().second()};
}

const QDateTime kMacEpoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);

TEST(DateConvert, DosDateTimeFieldsAndTheirLimits)
{
    struct Case {
        quint16 time, date;
        Want want;
    } cases[] = {
        {0, 0, {1980, 12, 0, 0, 0, 0}},
        {(13 << 11) | (45 << 5) | 10, (44 << 9) | (7 << 5) | 31, {2024, 7, 31, 13, 45, 20}},
        {(23 << 11) | (59 << 5) | 29, (0 << 9) | (1 << 5) | 1, {1980, 1, 1, 23, 59, 58}},
        {31, (1 << 5) | 1, {1980, 1, 1, 0, 0, 0}},              // 62 seconds
        {24 << 11, (15 << 5) | 1, {1980, 12, 1, 0, 0, 0}},       // hour 24, month 15
        {0, 127u << 9 | (2 << 5) | 3, {2107, 2, 3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        DateRecord r{};
        r.wReserved = 77;
        DosDateTimeToDate(&r, c.time, c.date);
        ExpectDate(r, c.want, "dos " + std::to_string(c.time) + "/" + std::to_string(c.date));
        EXPECT_EQ(r.wReserved, 77);
    }
}

TEST(DateConvert, DayNumberGivesTheExactUtcDate)
{
    const QDateTime epoch1601(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime table[] = {
        QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(2021, 2, 28), QTime(12, 0), Qt::UTC),   // the 28th stays the 28th
        QDateTime(QDate(2021, 3, 1), QTime(0, 0, 1), Qt::UTC),  // day 1 appears
        QDateTime(QDate(2100, 12, 31), QTime(6, 0), Qt::UTC),
    };
    for (const QDateTime& dt : table) {
        const quint64 ticks = quint64(epoch1601.secsTo(dt)) * 10000000ULL + 1234567;
        DateRecord r{};
        DayNumberToDate(&r, ticks);
        Want w = FromQt(dt);
        w.hour = w.minute = w.second = 0;
        ExpectDate(r, w, dt.toString(Qt::ISODate).toStdString());
    }
    std::mt19937_64 rng(42);
    for (int i = 0; i < 2000; ++i) {
        const quint64 secs = rng() % (quint64(500) * 365 * 86400);
        DateRecord r{};
        DayNumberToDate(&r, secs * 10000000ULL);
        Want w = FromQt(epoch1601.addSecs(qint64(secs)));
        w.hour = w.minute = w.second = 0;
        ExpectDate(r, w, "random " + std::to_string(secs));
    }
}

TEST(DateConvert, MacSecondsAgainstQt)
{
    const quint32 table[] = {0, 59, 86399, 126230399, 126230400, 31622400 + 59 * 86400,
                             3786825600u, 0xFFFFFFFFu};
    std::mt19937 rng(7);
    std::vector<quint32> values(std::begin(table), std::end(table));
    for (int i = 0; i < 2000; ++i)
        values.push_back(rng());
    for (quint32 secs : values) {
        DateRecord r{};
        MacSecondsToDate(&r, secs);
        ExpectDate(r, FromQt(kMacEpoch.addSecs(secs)), "mac " + std::to_string(secs));
    }
}

TEST(DateConvert, MacSecondsInTheSecondYearOfACycleHaveNo29February)
{
    DateRecord r{};
    MacSecondsToDate(&r, 31622400 + 59 * 86400);   // 1905, day 60
    EXPECT_EQ(r.wMonth, 3);
    EXPECT_EQ(r.wDay, 1);
}

TEST(DateConvert, MacSecondsToLocalFollowsTheTimeZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QTimeZone berlin("Europe/Berlin");
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) {
        // 1970 onwards, where the zone's rules are well defined.
        const quint32 secs = 2082844800u + rng() % (0xFFFFFFFFu - 2082844800u);
        DateRecord r{};
        MacSecondsToLocalDate(&r, secs);
        ExpectDate(r, FromQt(kMacEpoch.addSecs(secs).toTimeZone(berlin)), "local " + std::to_string(secs));
    }
    qputenv("TZ", oldTz);
    tzset();
}

TEST(DateConvert, NtTimeToLocalKeepsTheTimeOfDayInTheTimeZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime epoch1601(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    std::mt19937_64 rng(13);
    for (int i = 0; i < 500; ++i) {
        // 1970 to 2100, where the zone's rules are well defined; a fraction of a second is dropped.
        const quint64 secs = quint64(epoch1601.secsTo(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)))
                             + rng() % (quint64(130) * 365 * 86400);
        DateRecord r{};
        NtTimeToLocalDate(&r, secs * 10000000ULL + rng() % 10000000ULL);
        ExpectDate(r, FromQt(epoch1601.addSecs(qint64(secs)).toTimeZone(berlin)), "nt " + std::to_string(secs));
    }
    qputenv("TZ", oldTz);
    tzset();
}

TEST(DateConvert, DecimalDateTime)
{
    struct Case {
        qint32 time, date;
        Want want;
    } cases[] = {
        {93005, 1072017, {2017, 7, 1, 9, 30, 5}},
        {235959, 31122024, {2024, 12, 31, 23, 59, 59}},
        {0, 0, {0, 0, 0, 0, 0, 0}},          // "00" + "0": day 0, month from "0", year "000"
        {5, 12345, {2345, 12, 0, 0, 0, 5}},  // "0012345": fields from what is there
    };
    for (const auto& c : cases) {
        DateRecord r{};
        DecimalDateTimeToDate(&r, c.time, c.date);
        ExpectDate(r, c.want, std::to_string(c.time) + " " + std::to_string(c.date));
    }
}

} // namespace
