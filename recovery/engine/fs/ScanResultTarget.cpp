#include "recovery/engine/fs/ScanResultTarget.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"

#include <QMutexLocker>

ScanResultTarget::ScanResultTarget() = default;

ScanResultTarget::~ScanResultTarget() = default;

ResultStore* ScanResultTarget::Store()
{
    if (m_pResultStore)
        return m_pResultStore;
    if (!m_pOwnStore)
        m_pOwnStore = std::make_unique<ResultStore>();
    return m_pOwnStore.get();
}

void ScanResultTarget::SetPhase(const QString& text, qint32 code)
{
    GlobalApp& app = App();
    {
        QMutexLocker lock(&app.m_PhaseTextLock);
        app.strPhaseText = text;
    }
    app.dwPhase = code;
}
