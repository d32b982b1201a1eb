#include "recovery/fs/QFileSysThread.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/fat/CDosPartition.h"

namespace {
// The program's one FAT scanner, looked up at each job.
FileSysScanner* ProgramFatScanner()
{
    return App().m_pDosPartition;
}
} // namespace

QFileSysThread::QFileSysThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({true, false, false, true}, scanner ? std::move(scanner) : ProgramFatScanner, parent)
{
}
