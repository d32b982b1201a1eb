/*
 * Builds a volume scan thread with fixed options and clears the application-wide stop flag.
 */
#include "recovery/fs/QNTFSThread.h"

#include "recovery/app/GlobalApp.h"

QNTFSThread::QNTFSThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({false, true, true, false}, std::move(scanner), parent)
{
    App().bStopFlag = 0;
}
