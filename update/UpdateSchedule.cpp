#include "update/UpdateSchedule.h"

#include <QSettings>

namespace {

const QString kInterval = QStringLiteral("UpdateInterval");
const QString kOn = QStringLiteral("CheckForUpdate");
const QString kAnchor = QStringLiteral("LastUpdateCheck");

int AnchorFor(int interval, const QDate& today)
{
    switch (interval) {
    case IntervalWeekly: return today.dayOfWeek();
    case IntervalMonthly: return today.day();
    default: return 0;
    }
}

// The interval is stored as its index; a stored English name is read as well.
int ReadInterval(const QVariant& value, bool* ok)
{
    static const char* const kNames[] = {"Daily", "Weekly", "Monthly"};
    const QString text = value.toString().trimmed();
    for (int i = 0; i < 3; ++i)
        if (text == QLatin1String(kNames[i])) {
            *ok = true;
            return i;
        }
    const int index = text.toInt(ok);
    *ok = *ok && index >= IntervalDaily && index <= IntervalMonthly;
    return *ok ? index : IntervalWeekly;
}

} // namespace

std::unique_ptr<QSettings> OpenScheduleStore()
{
    return std::make_unique<QSettings>(QStringLiteral("corvane"), QStringLiteral("KGZPreferences"));
}

void WriteDefaultSettings(QSettings& store, const QDate& today)
{
    if (store.contains(kInterval) || store.contains(kOn))
        return;
    store.setValue(kInterval, int(IntervalWeekly));
    store.setValue(kOn, true);
    store.setValue(kAnchor, AnchorFor(IntervalWeekly, today));
    store.sync();
}

UpdateSchedule ReadUpdateSchedule(const QSettings& store)
{
    UpdateSchedule s;
    bool intervalOk = false;
    s.interval = ReadInterval(store.value(kInterval), &intervalOk);
    s.on = intervalOk && store.value(kOn, false).toBool();
    bool anchorOk = false;
    s.anchor = store.value(kAnchor).toInt(&anchorOk);
    if (!anchorOk)
        s.anchor = 0;
    return s;
}

void StoreUpdateSchedule(QSettings& store, bool on, int interval, const QDate& today)
{
    store.setValue(kOn, on);
    if (on) {
        store.setValue(kInterval, interval);
        store.setValue(kAnchor, AnchorFor(interval, today));
    }
    store.sync();
}

bool IsUpdateCheckDue(const UpdateSchedule& schedule, const QDate& today)
{
    if (!schedule.on)
        return false;
    switch (schedule.interval) {
    case IntervalDaily: return true;
    case IntervalWeekly: return schedule.anchor == today.dayOfWeek();
    case IntervalMonthly: return schedule.anchor == today.day();
    default: return false;
    }
}
