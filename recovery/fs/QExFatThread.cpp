#include "recovery/fs/QExFatThread.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/exfat/CexFAT.h"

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
