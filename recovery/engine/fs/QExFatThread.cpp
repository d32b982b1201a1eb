#include "recovery/engine/fs/QExFatThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/exfat/CexFAT.h"

namespace {
// The program's one exFAT scanner, looked up at each job.
FileSysScanner* ProgramExFatScanner()
{
    return App().m_pExFAT;
}
} // namespace

QExFatThread::QExFatThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({true, false, false, false}, scanner ? std::move(scanner) : ProgramExFatScanner, parent)
{
    App().bStopFlag = 0;
}
