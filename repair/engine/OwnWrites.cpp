#include "repair/engine/OwnWrites.h"

#include "common/SourceIdentity.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex& OwnWritesLock()
{
    static QMutex lock;
    return lock;
}

// Every identity a write of ours replaced, by the one the volume has now.
QHash<QByteArray, QByteArray>& Replaced()
{
    static QHash<QByteArray, QByteArray> replaced;
    return replaced;
}

QByteArray IdentityBytes(const Drive& drive)
{
    if (!HasSourceIdentity(drive))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(drive.SourceIdentity), sizeof drive.SourceIdentity);
}

} // namespace

void NoteOwnWrite(const QByteArray& before, const QByteArray& after)
{
    if (before.isEmpty() || after.isEmpty() || before == after)
        return;
    QMutexLocker lock(&OwnWritesLock());
    QHash<QByteArray, QByteArray>& replaced = Replaced();
    for (auto it = replaced.begin(); it != replaced.end(); ++it)
        if (it.value() == before)
            it.value() = after;
    replaced.insert(before, after);
    replaced.remove(after);
}

void RestampAfterOwnWrite(Drive* drive)
{
    const QByteArray before = IdentityBytes(*drive);
    StampSourceIdentity(drive);
    NoteOwnWrite(before, IdentityBytes(*drive));
}

QByteArray AfterOwnWrites(const QByteArray& identity)
{
    QMutexLocker lock(&OwnWritesLock());
    return Replaced().value(identity, identity);
}
