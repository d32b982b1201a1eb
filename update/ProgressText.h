#pragma once
#include <QString>

// The download dialog's progress lines for `done` of `total` bytes after `elapsedMs`.
struct DownloadProgressText {
    QString timeText;
    QString rateText; // empty: the rate line keeps what it shows
};

DownloadProgressText MakeDownloadProgressText(qint64 done, qint64 total, qint64 elapsedMs);
