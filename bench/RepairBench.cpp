// One repair of an HFS Plus volume image: the rebuild pass, then the
// write-back of its trees over the image. Prints the outcome ("written",
// else what stopped it), the seconds taken, those of the pass, and the items
// the result names as changed and counts as without trace; the exit status
// is 0 only when the trees were written. diskutil must be answered by a stand-in in
// SALVORA_TOOLS_DIR (the image is no mounted volume).
// Usage: mendora_repair_bench IMAGE WORK_FOLDER BACKUP_FOLDER
#include "common/Drive.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

const char* OutcomeName(WriteBackOutcome o)
{
    switch (o) {
    case WriteBackOutcome::Written: return "written";
    case WriteBackOutcome::Refused: return "refused";
    case WriteBackOutcome::FailedRestored: return "failed, restored";
    case WriteBackOutcome::FailedNotRestored: return "failed, not restored";
    case WriteBackOutcome::NotReadBack: return "not read back";
    }
    return "unknown";
}

// What the result's head counts: the items it names and those that left no
// trace. An older engine, built as a baseline, counts neither.
template <typename Counts>
auto HeadCounts(const Counts& c, int) -> decltype(c.losses.size(), c.noTrace, QString())
{
    return QStringLiteral(", %1 named, %2 without trace").arg(c.losses.size()).arg(c.noTrace);
}
template <typename Counts>
QString HeadCounts(const Counts&, long)
{
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE WORK_FOLDER BACKUP_FOLDER\n", argv[0]);
        return 2;
    }
    const QString image = QString::fromLocal8Bit(argv[1]);
    const QString work = QString::fromLocal8Bit(argv[2]);
    Drive drive{};
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
    drive.dwSectorSize = 512;
    drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;

    QElapsedTimer timer;
    timer.start();
    RebuildThread pass;
    if (!pass.SetDestinationPathSettings(drive, work))
        return 1;
    pass.wait();
    const double passSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (!pass.CatalogBuild().ok || !pass.ExtentsBuild().ok) {
        std::printf("no trees: %s%s in %.3f s\n", qPrintable(pass.CatalogBuild().error),
                    qPrintable(pass.ExtentsBuild().error), double(timer.nsecsElapsed()) / 1e9);
        return 1;
    }
    PermissionsThread job;
    job.SetBackupFolder(QString::fromLocal8Bit(argv[3]));
    if (!job.SetDestinationPathSettings(drive, 7, work))
        return 1;
    job.wait();
    const WriteBackResult r = job.WriteBack();
    std::printf("%s in %.3f s (pass %.3f s)%s\n", OutcomeName(r.outcome), double(timer.nsecsElapsed()) / 1e9,
                passSeconds, qPrintable(HeadCounts(pass.Counts(), 0)));
    return r.outcome == WriteBackOutcome::Written ? 0 : 1;
}
