/*
 * Drives the update schedule through an INI-backed QSettings in a temporary directory. Most tests
 * write the defaults, may store a choice over them, read the schedule back and ask whether a check
 * is due on a given date. That date is passed in, so no result here depends on the clock. The last
 * test writes the raw keys itself, to cover values that the storing functions would not produce.
 */
#include "update/UpdateSchedule.h"

#include "TestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// 16 Dec 2026 is a Wednesday.
const QDate kWednesday(2026, 12, 16);

} // namespace

TEST(UpdateSchedule, FirstStartStoresWeeklyAnchoredTodayAndIsDue)
{
    TempDir dir;
    QSettings store(dir.file("schedule.ini"), QSettings::IniFormat);
    WriteDefaultSettings(store, kWednesday);
    const UpdateSchedule s = ReadUpdateSchedule(store);
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.interval, IntervalWeekly);
    // The weekly anchor is the day of the week as QDate counts it, Monday being 1, so a Wednesday
    // is stored as 3.
    EXPECT_EQ(s.anchor, 3);
    EXPECT_TRUE(IsUpdateCheckDue(s, kWednesday));
}

TEST(UpdateSchedule, DueTable)
{
    const struct {
        const char* what;
        bool on;
        int interval;
        QDate setOn;
        QDate start;
        bool due;
    } cases[] = {
        {"weekly set on Wednesday, start Wednesday", true, IntervalWeekly, kWednesday, kWednesday.addDays(7), true},
        {"weekly set on Wednesday, start Thursday", true, IntervalWeekly, kWednesday, kWednesday.addDays(1), false},
        {"monthly set on 31 March, start 30 April", true, IntervalMonthly, QDate(2026, 3, 31), QDate(2026, 4, 30), false},
        {"monthly set on 31 March, start 31 May", true, IntervalMonthly, QDate(2026, 3, 31), QDate(2026, 5, 31), true},
        {"daily", true, IntervalDaily, kWednesday, kWednesday.addDays(5), true},
        {"off", false, IntervalDaily, kWednesday, kWednesday, false},
    };
    // A monthly schedule goes by the day of the month: one set on the 31st is not due on 30 April
    // but is on 31 May, so a shorter month brings no check.
    for (const auto& c : cases) {
        TempDir dir;
        QSettings store(dir.file("schedule.ini"), QSettings::IniFormat);
        WriteDefaultSettings(store, c.setOn);
        StoreUpdateSchedule(store, c.on, c.interval, c.setOn);
        EXPECT_EQ(IsUpdateCheckDue(ReadUpdateSchedule(store), c.start), c.due) << c.what;
    }
}

TEST(UpdateSchedule, OffSurvivesTheNextStart)
{
    TempDir dir;
    const QString file = dir.file("schedule.ini");
    {
        // The inner scope destroys this QSettings, which flushes it to the file before a second
        // one opens the same path.
        QSettings store(file, QSettings::IniFormat);
        WriteDefaultSettings(store, kWednesday);
        // Monthly is passed along with off, yet the interval read below is still the weekly
        // default: switching off changes the switch alone.
        StoreUpdateSchedule(store, false, IntervalMonthly, kWednesday);
    }
    QSettings store(file, QSettings::IniFormat);
    // Seven days on is a Wednesday again, when the weekly default would be due, so the result
    // below is false only because the stored off outlived this second writing of defaults.
    WriteDefaultSettings(store, kWednesday.addDays(7)); // the next start
    const UpdateSchedule s = ReadUpdateSchedule(store);
    EXPECT_FALSE(s.on);
    EXPECT_FALSE(IsUpdateCheckDue(s, kWednesday.addDays(7)));
    EXPECT_EQ(store.value("UpdateInterval").toInt(), IntervalWeekly) << "off keeps the last interval";
    EXPECT_EQ(store.value("LastUpdateCheck").toInt(), 3) << "off keeps the anchor";
}

TEST(UpdateSchedule, StoredValuesThatAreNotAnIntervalMeanNoCheck)
{
    TempDir dir;
    QSettings store(dir.file("schedule.ini"), QSettings::IniFormat);
    store.setValue("CheckForUpdate", true);
    // The anchor is no number either. The last expectation shows that a daily schedule is due
    // without one.
    store.setValue("LastUpdateCheck", "Daily");
    // The switch stays on throughout, so the interval alone stops the check. "7" and "-1" are
    // numbers, but no interval has them as its index.
    for (const char* stored : {"", "Fortnightly", "7", "-1"}) {
        store.setValue("UpdateInterval", stored);
        EXPECT_FALSE(IsUpdateCheckDue(ReadUpdateSchedule(store), kWednesday)) << stored;
    }
    store.setValue("UpdateInterval", "Daily"); // the English name reads as the index
    EXPECT_TRUE(IsUpdateCheckDue(ReadUpdateSchedule(store), kWednesday));
}
