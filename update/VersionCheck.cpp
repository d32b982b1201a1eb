#include "update/VersionCheck.h"

#include "update/UpdateFetch.h"
#include "update/UpdateProtocol.h"

#include <QFile>
#include <QList>
#include <QMetaObject>

namespace {

constexpr qint64 kMaxVersionFile = 64 * 1024;

// The running check first, then the waiting ones in order.
QList<VersionCheck*>& Queue()
{
    static QList<VersionCheck*> queue;
    return queue;
}

} // namespace

VersionCheck::VersionCheck(const UpdateProduct& product, QObject* parent)
    : QObject(parent), m_product(product), m_pFetch(new UpdateFetch(this))
{
    connect(m_pFetch, &UpdateFetch::Finished, this, &VersionCheck::OnFetched);
}

VersionCheck::~VersionCheck()
{
    const bool wasRunning = !Queue().isEmpty() && Queue().first() == this;
    Queue().removeAll(this);
    if (wasRunning && !Queue().isEmpty())
        QMetaObject::invokeMethod(Queue().first(), &VersionCheck::Run, Qt::QueuedConnection);
}

void VersionCheck::Start()
{
    if (Queue().contains(this))
        return;
    Queue().append(this);
    if (Queue().size() == 1)
        QMetaObject::invokeMethod(this, &VersionCheck::Run, Qt::QueuedConnection);
}

void VersionCheck::Run()
{
    m_kind = UpdateKind::None;
    m_versionLine.clear();
    m_error.clear();
    const QString local = VersionTxtPath(m_product);
    if (!local.isEmpty())
        QFile::remove(local);
    const UpdateRequest request = ConfiguredUpdateRequest(m_product, m_product.VersionFileName());
    if (!request.refusal.isEmpty() || local.isEmpty()) {
        m_error = request.refusal.isEmpty() ? tr("The update folder could not be made.") : request.refusal;
        Done();
        return;
    }
    m_pFetch->Start(request.url, kMaxVersionFile);
}

void VersionCheck::OnFetched(bool ok, const QString& error)
{
    if (!ok) {
        m_error = error;
        UpdateVersionAvailable() = 0;
        Done();
        return;
    }
    {
        // Closed before anyone hears of the result: the offer reads it.
        QFile copy(VersionTxtPath(m_product));
        if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy.write(m_pFetch->Body());
    }
    m_versionLine = ReadVersionLine(m_pFetch->Body());
    m_kind = DecideUpdate(m_versionLine, m_product.ownVersion, StoredVersionLine(m_product));
    UpdateVersionAvailable() = m_kind == UpdateKind::None ? 0 : 1;
    Done();
}

void VersionCheck::Done()
{
    Queue().removeAll(this);
    if (!Queue().isEmpty())
        QMetaObject::invokeMethod(Queue().first(), &VersionCheck::Run, Qt::QueuedConnection);
    emit Finished();
}
