#include "recovery/engine/fs/QFileSysThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/fat/CDosPartition.h"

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
