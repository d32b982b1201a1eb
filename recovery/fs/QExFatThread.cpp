#include "recovery/fs/QExFatThread.h"

#include "recovery/app/GlobalApp.h"

QExFatThread::QExFatThread(ScannerSource scanner, QObject* parent)
    : VolumeScanThread({true, false, false, false}, std::move(scanner), parent)
{
    App().bStopFlag = 0;
}
