#include "bootable/BootableThread.h"

#include "platform/ToolRunner.h"

BootableThread::BootableThread(QObject* parent)
    : QThread(parent)
{
}

void BootableThread::StopAndWait(std::atomic<quint8>* stopFlag)
{
    if (isRunning()) {
        if (stopFlag)
            *stopFlag = 1;
        for (qint64 pid : m_Running.Ids())
            EndProcess(pid);
    }
    wait();
}
