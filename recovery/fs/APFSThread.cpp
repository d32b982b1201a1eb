#include "recovery/fs/APFSThread.h"

APFSThread::APFSThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({true, false, false, true}, std::move(scanner), parent)
{
}
