/*
 * Loads the catalog and listing of a known HFS Plus volume with host tools, writes bytes into
 * images, and turns the program's global entry list into a path map of the same form as the loaded
 * listing, so that a test can compare the two key by key. A test loads the remnant, pastes its
 * catalog into an image, scans that with its own scanner installed globally, then reads the entry
 * list.
 */
#include "HfsRemnant.h"

#include "../ResultListing.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

constexpr quint8 kHfsCode = 8;

} // namespace

bool HfsRemnant::Load()
{
    const QString iso = FixturePath(QStringLiteral("hfs-deep.iso"));
    quint64 start = 0;
    const QString map = HostToolOutput(QStringLiteral("mmls"), {iso});
    // The third field of the mmls row is the start sector; a row with fewer fields yields an empty
    // string, which converts to 0 and is refused below.
    for (const QString& line : map.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("Apple_HFS")))
            start = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(2).toULongLong();
    EXPECT_NE(start, 0u) << "mmls found no HFS partition in " << qPrintable(iso);
    if (start == 0)
        return false;
    catalog = HostToolBytes(QStringLiteral("icat"),
                            {QStringLiteral("-o"), QString::number(start), iso, QStringLiteral("4")});
    EXPECT_FALSE(catalog.isEmpty()) << "icat (sleuthkit) could not read the catalog file";
    const QMap<QString, QString> fls = FlsListing(iso, start);
    for (auto it = fls.cbegin(); it != fls.cend(); ++it)
        listing.insert(QStringLiteral("HFSFolder(s)/") + it.key(), it.value());
    return !catalog.isEmpty() && !listing.isEmpty();
}

bool PasteInto(const QString& image, quint64 offset, const QByteArray& bytes)
{
    QFile f(image);
    return f.open(QIODevice::ReadWrite) && f.seek(qint64(offset)) && f.write(bytes) == bytes.size();
}

QMap<QString, QString> HfsResultListing()
{
    QHash<quint32, const tagNTDIR*> folders;
    const tagNTDIR* root = App().m_pEntryList;
    if (!root)
        return {};
    // The folder index is finished before a path is built, since a child may come before its
    // parent in the list.
    for (const tagNTDIR* e = root->pNext; e; e = e->pNext)
        if (e->bFileSystemCode == kHfsCode && IsFolder(*e))
            folders.insert(e->dwId, e);
    QMap<QString, QString> listing;
    for (const tagNTDIR* e = root->pNext; e; e = e->pNext) {
        if (e->bFileSystemCode != kHfsCode)
            continue;
        QString path = EntryName(e);
        quint32 parent = e->dwParentId;
        // The depth limit ends the climb when parent links form a loop; an unknown parent leaves
        // the path starting at the last folder found.
        for (int depth = 0; parent != root->dwId && depth < 64; ++depth) {
            const tagNTDIR* folder = folders.value(parent);
            if (!folder)
                break;
            path = EntryName(folder) + QLatin1Char('/') + path;
            parent = folder->dwParentId;
        }
        listing.insert(path, IsFolder(*e) ? QStringLiteral("d") : QStringLiteral("r %1").arg(quint64(e->llSize)));
    }
    return listing;
}

GlobalHfsScanner::GlobalHfsScanner(MacFileSys* fs) : m_saved(App().m_pMacFileSys)
{
    App().m_pMacFileSys = fs;
}

GlobalHfsScanner::~GlobalHfsScanner()
{
    App().m_pMacFileSys = m_saved;
}
