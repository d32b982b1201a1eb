/*
 * Turns byte counts and a time into the two display lines, without keeping any state between
 * calls.
 */
#include "update/ProgressText.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("QDownloadApp", text);
}

} // namespace

DownloadProgressText MakeDownloadProgressText(qint64 done, qint64 total, qint64 elapsedMs)
{
    constexpr double kMiB = 1048576.0;
    const qint64 seconds = elapsedMs / 1000;
    const double doneMiB = double(done) / kMiB;
    const double totalMiB = double(total > 0 ? total : 0) / kMiB;
    DownloadProgressText t;
    t.timeText = Tr("Time Elapsed: ") + QString::number(seconds) + Tr(" sec ") + QLatin1Char('(')
        + QString::number(doneMiB, 'f', 2) + Tr(" MB of  ") + QString::number(totalMiB, 'f', 2) + Tr(" MB copied) ");
    if (seconds > 0) {
        // Counts whole MiB and whole seconds: 5.5 MiB after 4200 ms gives 5 * 1024 / 4 = 1280
        // KB/sec. Before the first full MiB the rate is 0 and the line stays empty.
        const qint64 rate = qint64(doneMiB) * 1024 / seconds;
        if (rate > 0)
            t.rateText = Tr("Transfer Rate: ") + QString::number(rate) + Tr(" KB/sec ");
    }
    return t;
}
