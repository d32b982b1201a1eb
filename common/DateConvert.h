#pragma once
#include <QtGlobal>

// A date as the result views format it: "%.2d%.2d%d %.2d%.2d%.2d" of day,
// month, year, hour, minute, second.
struct DateRecord {
    quint16 wYear;
    quint16 wMonth;
    quint16 wReserved;   // left as the caller set it
    quint16 wDay;
    quint16 wHour;
    quint16 wMinute;
    quint16 wSecond;
};

void DosDateTimeToDate(DateRecord* rec, quint16 dosTime, quint16 dosDate);
// timestamp: 100-nanosecond units since 1601-01-01 00:00 UTC.
void DayNumberToDate(DateRecord* rec, quint64 timestamp);
// timestamp: 100-nanosecond units since 1601-01-01 00:00 UTC; the date and
// time of that instant in the system's time zone, to the second.
void NtTimeToLocalDate(DateRecord* rec, quint64 timestamp);
// secs: seconds since 1904-01-01 00:00, taken as they are.
void MacSecondsToDate(DateRecord* rec, quint32 secs);
// secs: seconds since 1904-01-01 00:00 UTC, shown in the system's time zone.
void MacSecondsToLocalDate(DateRecord* rec, quint32 secs);
// time as the decimal number HHMMSS, date as the decimal number DDMMYYYY.
void DecimalDateTimeToDate(DateRecord* rec, qint32 time, qint32 date);
