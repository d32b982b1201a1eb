#include "common/DateConvert.h"

#include <QByteArray>

#include <ctime>

namespace {

quint16 InRange(unsigned v, unsigned lo, unsigned hi, unsigned otherwise)
{
    return static_cast<quint16>(v >= lo && v <= hi ? v : otherwise);
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(qint64 days, qint64* year, unsigned* month, unsigned* day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<qint64>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

void SetTime(DateRecord* rec, unsigned secondsOfDay)
{
    rec->wHour = static_cast<quint16>(secondsOfDay / 3600);
    rec->wMinute = static_cast<quint16>(secondsOfDay % 3600 / 60);
    rec->wSecond = static_cast<quint16>(secondsOfDay % 60);
}

void SetLocalFields(DateRecord* rec, const struct tm& local)
{
    rec->wYear = static_cast<quint16>(local.tm_year + 1900);
    rec->wMonth = static_cast<quint16>(local.tm_mon + 1);
    rec->wDay = static_cast<quint16>(local.tm_mday);
    rec->wHour = static_cast<quint16>(local.tm_hour);
    rec->wMinute = static_cast<quint16>(local.tm_min);
    rec->wSecond = static_cast<quint16>(local.tm_sec);
}

quint16 DecimalField(const QByteArray& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? static_cast<quint16>(v) : 0;
}

} // namespace

void DosDateTimeToDate(DateRecord* rec, quint16 dosTime, quint16 dosDate)
{
    const unsigned year = 1980u + (dosDate >> 9);
    rec->wSecond = InRange(2u * (dosTime & 0x1F), 1, 60, 0);
    rec->wMinute = InRange((dosTime >> 5) & 0x3F, 1, 60, 0);
    rec->wHour = InRange(dosTime >> 11, 1, 23, 0);
    rec->wDay = InRange(dosDate & 0x1F, 1, 31, 0);
    rec->wMonth = InRange((dosDate >> 5) & 0x0F, 1, 12, 12);
    rec->wYear = static_cast<quint16>(year > 9999 ? 0 : year);
}

void DayNumberToDate(DateRecord* rec, quint64 timestamp)
{
    // 1601-01-01 lies 134,774 days before 1970-01-01.
    constexpr quint64 kTicksPerDay = 864000000000ULL;
    const qint64 days = static_cast<qint64>(timestamp / kTicksPerDay) - 134774;
    qint64 year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    rec->wYear = static_cast<quint16>(year);
    rec->wMonth = static_cast<quint16>(month);
    rec->wDay = static_cast<quint16>(day);
    rec->wHour = rec->wMinute = rec->wSecond = 0;
}

void NtTimeToLocalDate(DateRecord* rec, quint64 timestamp)
{
    constexpr qint64 kNtToUnix = 11644473600;   // seconds from 1601 to 1970
    const time_t t = static_cast<time_t>(static_cast<qint64>(timestamp / 10000000) - kNtToUnix);
    struct tm local {};
    if (!localtime_r(&t, &local) || local.tm_year + 1900 < 1 || local.tm_year + 1900 > 9999) {
        DayNumberToDate(rec, timestamp);
        return;
    }
    SetLocalFields(rec, local);
}

void MacSecondsToDate(DateRecord* rec, quint32 secs)
{
    constexpr quint32 kCycle = 126230400;     // 1,461 days
    constexpr quint32 kLeapYear = 31622400;   // 366 days
    constexpr quint32 kYear = 31536000;       // 365 days
    unsigned year = 1904 + 4 * (secs / kCycle);
    quint32 r = secs % kCycle;
    bool leap = r < kLeapYear;
    if (!leap) {
        r -= kLeapYear;
        ++year;
        for (int i = 0; i < 2 && r >= kYear; ++i) {
            r -= kYear;
            ++year;
        }
    }
    SetTime(rec, r % 86400);
    static const unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned dayOfYear = r / 86400;
    unsigned month = 0;
    for (; month < 11; ++month) {
        const unsigned len = kMonthDays[month] + (month == 1 && leap ? 1 : 0);
        if (dayOfYear < len)
            break;
        dayOfYear -= len;
    }
    rec->wYear = static_cast<quint16>(year);
    rec->wMonth = static_cast<quint16>(month + 1);
    rec->wDay = static_cast<quint16>(dayOfYear + 1);
}

void MacSecondsToLocalDate(DateRecord* rec, quint32 secs)
{
    constexpr qint64 kMacToUnix = 2082844800;   // seconds from 1904 to 1970
    const time_t t = static_cast<time_t>(static_cast<qint64>(secs) - kMacToUnix);
    struct tm local {};
    if (!localtime_r(&t, &local)) {
        MacSecondsToDate(rec, secs);
        return;
    }
    SetLocalFields(rec, local);
}

void DecimalDateTimeToDate(DateRecord* rec, qint32 time, qint32 date)
{
    QByteArray t = QByteArray::number(time);
    if (t.size() < 6)
        t.prepend(QByteArray(6 - t.size(), '0'));
    QByteArray d = QByteArray::number(date);
    if (d.size() < 7)
        d.prepend("00");
    else if (d.size() == 7)
        d.prepend('0');
    rec->wHour = DecimalField(t.left(2));
    rec->wMinute = DecimalField(t.mid(2, 2));
    rec->wSecond = DecimalField(t.right(2));
    rec->wDay = DecimalField(d.left(2));
    rec->wMonth = DecimalField(d.mid(2, 2));
    rec->wYear = DecimalField(d.right(4));
}
