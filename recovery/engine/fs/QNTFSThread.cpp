#include "recovery/engine/fs/QNTFSThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"

namespace {

// The program's own NTFS scanner, looked up when a job starts.
FileSysScanner* ProgramScanner()
{
    return App().m_pNTFileSys;
}

} // namespace

QNTFSThread::QNTFSThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({false, true, true, false}, scanner ? std::move(scanner) : ScannerSource(ProgramScanner), parent)
{
    App().bStopFlag = 0;
}
