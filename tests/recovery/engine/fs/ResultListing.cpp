#include "ResultListing.h"

#include "TestSupport.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

namespace {

constexpr quint32 kFirstUserId = 16;

} // namespace

const tagNTDIR* FolderEntry(quint32 id)
{
    const auto& byId = App().m_hashEntryById;
    for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it)
        if (IsFolder(*it.value()))
            return it.value();
    return nullptr;
}

QString EntryName(const tagNTDIR* e)
{
    return QString::fromUtf16(e->pName, ResultStore::NameLength(e->pName));
}

QString ResultPath(const tagNTDIR* e)
{
    const tagNTDIR* root = App().m_pEntryList;
    QString path = EntryName(e);
    quint32 parent = e->dwParentId;
    for (int depth = 0; parent != root->dwId && depth < 256; ++depth) {
        const tagNTDIR* folder = FolderEntry(parent);
        if (!folder) {
            path = QStringLiteral("?%1/").arg(parent) + path;
            break;
        }
        path = EntryName(folder) + QLatin1Char('/') + path;
        parent = folder->dwParentId;
    }
    return path;
}

QString KindText(bool folder, quint64 size, bool deleted)
{
    return (folder ? QStringLiteral("d") : QStringLiteral("r %1").arg(size)) + (deleted ? QStringLiteral(" *") : QString());
}

QMap<QString, QString> ResultListing()
{
    QMap<QString, QString> listing;
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        listing.insert(ResultPath(e), IsFolder(*e) ? QStringLiteral("d") : QStringLiteral("r %1").arg(quint64(e->llSize)));
    return listing;
}

QMap<QString, QString> FlsListing(const QString& image, quint64 offsetSectors)
{
    QMap<QString, QString> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"),
        {QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-l"), QStringLiteral("-o"),
         QString::number(offsetSectors), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        const QStringList head = f.value(0).split(QLatin1Char(' '));
        const quint32 inode = head.value(1).section(QLatin1Char(':'), 0, 0).section(QLatin1Char('-'), 0, 0).toUInt();
        if (f.size() < 7 || inode < kFirstUserId)
            continue;
        listing.insert(f[1], head[0].startsWith(QLatin1Char('d')) ? QStringLiteral("d")
                                                                   : QStringLiteral("r ") + f[6]);
    }
    return listing;
}
