#pragma once
#include <QDate>

#include <memory>

class QSettings;

// The automatic update check: on or off, how often, and the day it is anchored to.
enum UpdateInterval { IntervalDaily = 0, IntervalWeekly = 1, IntervalMonthly = 2 };

struct UpdateSchedule {
    bool on = false;
    int interval = IntervalWeekly; // an UpdateInterval
    int anchor = 0;                // day of the week (1 = Monday) or of the month; 0 for none
};

// The product's schedule store ("corvane", "KGZPreferences").
std::unique_ptr<QSettings> OpenScheduleStore();

// First start only: weekly, on, anchored on today's day of the week. A stored
// schedule, "off" included, is left as it is.
void WriteDefaultSettings(QSettings& store, const QDate& today);

UpdateSchedule ReadUpdateSchedule(const QSettings& store);

// Stores the user's choice. Switching on (re)anchors a weekly or monthly schedule
// on today; switching off keeps the anchor.
void StoreUpdateSchedule(QSettings& store, bool on, int interval, const QDate& today);

// Whether the automatic check runs at a start on `today`. A missed day is not made up.
bool IsUpdateCheckDue(const UpdateSchedule& schedule, const QDate& today);
