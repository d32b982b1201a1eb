#include "recovery/engine/fs/APFSThread.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"

namespace {
// The program's one APFS scanner, looked up at each job.
FileSysScanner* ProgramApfsScanner()
{
    return App().m_pApfs;
}
} // namespace

APFSThread::APFSThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({true, false, false, true}, scanner ? std::move(scanner) : ProgramApfsScanner, parent)
{
}
