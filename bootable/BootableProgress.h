#pragma once
#include <QDateTime>
#include <QString>

// Space a complete recovery USB build takes, against which the used space is measured.
inline constexpr qint64 kFullBuildBytes = 10737418240LL;
// The smallest USB volume a build may use.
inline constexpr qint64 kSmallestBootableVolume = 7516192768LL;

// Bytes in use on the file system that holds `path`; 0 when it cannot be read
// (the volume is not mounted yet).
qint64 GetUsedSize(const QString& path);

// Percent of a complete build that `used` bytes stand for.
double BuildPercent(qint64 used);

// "1 hours 2 minutes 3 seconds left" for the time still to go, estimated from the
// seconds since the maximum was announced and the whole percent done; empty when
// no estimate can be given (nothing done yet, or under a second, or beyond range).
QString TimeLeftText(qint64 elapsedSeconds, uint maximum, uint done);

// The name an erased recovery USB volume gets: the base name and the date and time,
// with every colon and blank made a "-".
QString NewVolumeName(const QDateTime& now);

// True for the system releases the build can copy (10.13 and 10.14, any update).
bool IsSupportedRelease(const QString& productVersion);
