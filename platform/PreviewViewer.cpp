#include "platform/PreviewViewer.h"

#include <QProcess>

namespace {

// A viewer that ignores the polite request is killed after this long.
constexpr int kTerminateWaitMs = 300;
constexpr int kKillWaitMs = 1000;

} // namespace

PreviewViewer::PreviewViewer(QObject* parent)
    : QObject(parent)
{
}

PreviewViewer::~PreviewViewer()
{
    End();
}

bool PreviewViewer::Show(const QString& program, const QString& path)
{
    End();
    if (program.isEmpty() || path.isEmpty())
        return false;
    m_pProcess = new QProcess(this);
    m_pProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    m_pProcess->setInputChannelMode(QProcess::ForwardedInputChannel);
    m_pProcess->start(program, {path});
    if (m_pProcess->waitForStarted(kKillWaitMs))
        return true;
    delete m_pProcess;
    m_pProcess = nullptr;
    return false;
}

void PreviewViewer::End()
{
    if (!m_pProcess)
        return;
    QProcess* process = m_pProcess;
    m_pProcess = nullptr;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(kTerminateWaitMs)) {
            process->kill();
            process->waitForFinished(kKillWaitMs);
        }
    }
    delete process;
}

qint64 PreviewViewer::ProcessId() const
{
    return m_pProcess && m_pProcess->state() == QProcess::Running ? m_pProcess->processId() : 0;
}
