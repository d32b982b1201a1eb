#include "recovery/fs/QFileSysThread.h"

QFileSysThread::QFileSysThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({true, false, false, true}, std::move(scanner), parent)
{
}
