/*
 * Turns the folder records and file entries gathered from an HFS or HFS+ catalog into
 * parent-to-child indexes, with hard links resolved. UpdateEntries runs the passes in a fixed
 * order, since each reads what earlier ones left: subfolders move to the first link of their
 * folder, folders and then files are indexed, and file links take over the sizes and extents of
 * their targets. A folder reached through further links is duplicated, driven by a list of copy
 * pairs that the folder pass extends and the file pass walks again. Both copy passes draw ids from
 * one counter, and file index access happens under the result lock.
 */
#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMutexLocker>

namespace {

constexpr quint32 kInodeFolderId = 18;
// The private folder of hard-linked files, in the root: four NUL characters, then this.
constexpr char kInodeFolderName[] = "HFS+ Private Data";
constexpr quint32 kRootFolderId = 2;
// Used when no id was gathered, or when the ids after the greatest gathered one are not below the
// synthetic ids.
constexpr quint64 kFirstCopyId = 2000000000u;
constexpr unsigned long kCopyBarLength = 10240;
constexpr quint32 kCopyTextEvery = 1024;
constexpr quint32 kEntryProgressEvery = 4096;
// HFS+ names hold at most 255 UTF-16 units; longer names are cut to this when a file entry is
// copied.
constexpr quint32 kMaxEntryNameUnits = 255;

// Ids of the folders the tree builders make themselves.
bool IsFixedFolderId(quint64 id)
{
    return id == 0x7FFFFFFF || id == 0x00FFFFF1 || id == 0x00FFFFFE || id == 0x00FFFFFC;
}

// Returns a copy, so that a container call taking a const reference binds to a temporary and not
// to the record's field itself.
template <typename T>
T ByValue(T value)
{
    return value;
}

// An entry without a name gives a null QString, so callers need no check of pName.
QString EntryName(const tagNTDIR& e)
{
    return e.pName ? QString::fromUtf16(e.pName, ResultStore::NameLength(e.pName)) : QString();
}

} // namespace

void MacFileSys::UpdateEntries(int kind)
{
    GlobalApp& app = App();
    // Pairs left from an earlier run would be expanded again. Setting the counter to 0 makes
    // TakeCopyId choose its starting point afresh from the ids gathered by now.
    FreeNodeList(m_pCopyPairHead, m_pCopyPairTail);
    m_llNextCopyId = 0;
    // One order of the directory links for every pass: the first link met for
    // a folder holds the folder's own contents.
    m_FirstLinkByTarget.clear();
    // The key is the link's id and the value the folder it points to. With 40 -> 25 and 41 -> 25,
    // and 40 met first, 25 maps to 40. AttachLinkedFolders walks the same unchanged hash, so it
    // meets the links in the same order.
    for (auto it = app.m_hashMacB.cbegin(); it != app.m_hashMacB.cend(); ++it)
        if (!m_FirstLinkByTarget.contains(it.value()))
            m_FirstLinkByTarget.insert(it.value(), it.key());

    // Has to run before the folder index is built, because it rewrites dwParentId, which is the
    // key of that index.
    if (!app.m_hashMacB.isEmpty())
        AttachLinkedFolders();
    IndexFolderRecords();
    if (m_pCopyPairHead)
        CopyLinkedFolders();
    IndexFileEntries(kind);
    if (!app.m_hashMacA.isEmpty())
        ResolveFileHardLinks();
    // Comes after the hard links are resolved, so that a copied link carries the size and extents
    // of its file and not those it was gathered with.
    if (m_pCopyPairHead)
        CopyLinkedFiles();
    if (!app.m_hashMacB.isEmpty())
        IndexCopiedFolders();
    if (!m_WantedParentIds.isEmpty())
        MarkWantedFolders();
    FreeNodeList(m_pCopyPairHead, m_pCopyPairTail);
}

// Pairs go to the tail, which lets CopyLinkedFolders append while it walks the list. The count
// also sets the progress range of CopyLinkedFiles.
void MacFileSys::AppendCopyPair(quint32 source, quint32 target, quint32 root)
{
    auto* pair = new FolderCopyPair();
    pair->dwSource = source;
    pair->dwTarget = target;
    pair->dwRoot = root;
    AppendToList(m_pCopyPairHead, m_pCopyPairTail, pair);
    ++m_dwCopyPairCount;
}

// The map is sorted, so its last key is the greatest id. The sum is made in 64 bits: after
// 0xFFFFFFFF comes 4294967296, which TakeCopyId sees as over the limit, and not 0.
quint64 MacFileSys::NextFreeId() const
{
    const QMap<quint32, quint32>& ids = App().m_mapMac;
    return ids.isEmpty() ? kFirstCopyId : quint64(ids.lastKey()) + 1;
}

// Both copy passes draw from one counter, above every gathered id and below
// the synthetic ids, skipping the fixed folder ids: no copy can take the id
// of another entry, or wrap around to the root.
bool MacFileSys::TakeCopyId(quint32* id)
{
    const GlobalApp& app = App();
    const quint64 limit = app.dwNextSyntheticId;
    // Zero means that no id was taken in this run. With 5000 as the greatest gathered id the
    // copies start at 5001; if that start is not below the limit, they start at kFirstCopyId,
    // where gathered ids may lie among the candidates and are stepped over by the loop below.
    if (m_llNextCopyId == 0) {
        m_llNextCopyId = NextFreeId();
        if (m_llNextCopyId >= limit)
            m_llNextCopyId = kFirstCopyId;
    }
    while (m_llNextCopyId < limit
           && (IsFixedFolderId(m_llNextCopyId) || app.m_mapMac.contains(quint32(m_llNextCopyId))))
        ++m_llNextCopyId;
    // When the ids run out *id stays untouched, and both copy passes end there, keeping the copies
    // made so far.
    if (m_llNextCopyId >= limit)
        return false;
    *id = quint32(m_llNextCopyId++);
    return true;
}

// Rewrites the parent of each subfolder of a linked folder to the first link, and records a pair
// for a later link. Say 40 and 41 both point to 25, which holds folder 30: link 40 gives 30 the
// parent 40, then link 41 finds nothing under 25 and the pair 40 -> 41 is recorded with root 0.
void MacFileSys::AttachLinkedFolders()
{
    GlobalApp& app = App();
    m_dwCopyPairCount = 0;
    emit ProcessInfo(tr("Updating & filtering directory entries"));
    emit SetMaxProgress(static_cast<unsigned long>(app.m_hashMacB.size()));
    QMultiHash<quint32, MyMacDirList*> byParent;
    for (MyMacDirList* r = m_pFolderHead; r; r = r->pNext)
        byParent.insert(r->dwParentId, r);
    QHash<quint32, quint32> takenBy;   // target folder -> the link that took its subfolders
    unsigned long i = 0;
    for (auto it = app.m_hashMacB.cbegin(); it != app.m_hashMacB.cend() && !Request().Stopped(); ++it) {
        emit SetProgress(i++);
        const quint32 link = it.key(), target = it.value();
        const QList<MyMacDirList*> moved = byParent.values(target);
        if (!moved.isEmpty() && link != target) {
            // byParent has to follow the records: a link's id can itself be the target of another
            // link, whose turn then finds the moved subfolders under their new parent.
            byParent.remove(target);
            for (MyMacDirList* r : moved) {
                r->dwParentId = link;
                byParent.insert(link, r);
            }
        }
        // The default argument keeps a link that is already recorded for this target; only the
        // first one is entered.
        if (!moved.isEmpty())
            takenBy.insert(target, takenBy.value(target, link));
        else if (takenBy.contains(target) && takenBy.value(target) != link)
            AppendCopyPair(takenBy.value(target), link, m_dwCopyPairCount);
    }
}

// The index by parent serves the copy pass. The one by folder id is filled only under a kind
// filter, as MarkFolderPath climbs through it.
void MacFileSys::IndexFolderRecords()
{
    GlobalApp& app = App();
    const bool filter = KindFilterApplies();
    for (MyMacDirList* r = m_pFolderHead; r && !Request().Stopped(); r = r->pNext) {
        app.m_hashMacDirA.insert(r->dwParentId, r);
        if (filter)
            app.m_hashMacDirB.insert(r->dwFolderId, r);
    }
}

// Expands the pairs breadth first. For a pair 40 -> 41 and a folder 30 under 40, it makes a copy,
// say 5001, under 41 and appends the pair 30 -> 5001, which this same loop reaches later and
// expands in turn.
void MacFileSys::CopyLinkedFolders()
{
    GlobalApp& app = App();
    const auto text = [](quint64 n) {
        return tr("Updating directory entries") + QStringLiteral("(") + QString::number(n)
               + QStringLiteral("), ") + tr("Please wait...");
    };
    emit ProcessInfo(text(1));
    emit SetMaxProgress(kCopyBarLength);
    unsigned long j = 0;
    quint64 n = 0;
    // A folder copied twice under one link lies on a cycle of parent IDs.
    QSet<quint64> expanded;
    for (FolderCopyPair* pair = m_pCopyPairHead; pair && !Request().Stopped(); pair = pair->pNext) {
        // The root fills the upper 32 bits and the source the lower 32, so one folder can still be
        // expanded once for each starting link. A skipped pair stays in the list, and
        // CopyLinkedFiles still copies files for it.
        const quint64 key = quint64(pair->dwRoot) << 32 | pair->dwSource;
        if (expanded.contains(key))
            continue;
        expanded.insert(key);
        const QList<MyMacDirList*> sources = app.m_hashMacDirA.values(pair->dwSource);
        for (const MyMacDirList* source : sources) {
            // The number of copies is not known beforehand, so the bar starts over after 10240
            // steps.
            if (j == kCopyBarLength) {
                emit SetMaxProgress(kCopyBarLength);
                j = 0;
            } else {
                if (j % kCopyTextEvery == 0) {
                    emit ProcessInfo(text(n));
                    emit SetProgress(j);
                }
                ++j;
            }
            quint32 id = 0;
            if (Request().Stopped() || !source || !TakeCopyId(&id))
                return;
            auto* copy = new MyMacDirList();
            copy->dwFolderId = id;
            copy->dwParentId = pair->dwTarget;
            copy->dwCreateDate = source->dwCreateDate;
            copy->name = source->name;
            AppendFolderRecord(copy);
            AppendCopyPair(source->dwFolderId, id, pair->dwRoot);
            ++n;
        }
    }
}

// Files each entry under its parent in both hashes, first redirecting entries of a linked folder
// to its first link. The lock is held for the whole loop, as the lambda below changes the shared
// hashes.
void MacFileSys::IndexFileEntries(int kind)
{
    GlobalApp& app = App();
    emit ProcessInfo(tr("Updating file entries information..."));
    emit SetMaxProgress(static_cast<unsigned long>(app.m_hashEntryById.size()));
    const quint32 root = HostRootId(kind);
    QMutexLocker lock(&ResultLock());
    auto& children = app.m_hashChildrenByParent;
    auto& parents = app.m_hashParentById;
    const auto file = [&](tagNTDIR* e) {
        children.insert(ByValue(e->dwParentId), e);
        parents.insert(ByValue(e->dwId), ByValue(e->dwParentId));
    };
    quint32 count = 0;
    for (auto it = app.m_hashEntryById.cbegin(); it != app.m_hashEntryById.cend() && !Request().Stopped(); ++it) {
        if (count++ % kEntryProgressEvery == 0)
            emit SetProgress(count - 1);
        tagNTDIR* e = it.value();
        if (!e)
            continue;
        const auto link = m_FirstLinkByTarget.constFind(ByValue(e->dwParentId));
        if (link != m_FirstLinkByTarget.cend()) {
            e->dwParentId = link.value();
            file(e);
            continue;
        }
        if (e->dwId == root)
            continue;
        // A recorded parent of 0 counts the same as none.
        if (parents.value(ByValue(e->dwId), 0) == 0) {
            file(e);
            continue;
        }
        if (e->bFileSystemCode != kEntryHfs)
            continue;
        // Filed already: only an entry that shares its id with one filed
        // under a recorded parent is filed as well.
        const QList<quint32> recorded = parents.values(ByValue(e->dwId));
        bool found = false;
        for (quint32 p : recorded) {
            // Entries with equal keys lie next to each other in the hash, so the walk ends at the
            // first other key.
            for (auto c = children.constFind(p); !found && c != children.cend() && c.key() == p; ++c)
                found = c.value() && c.value()->dwId == e->dwId;
            if (found)
                break;
        }
        if (found)
            file(e);
    }
}

// The folders that hold the files of hard links: the one the volume names as
// its private folder, whatever its ID, and the ID it usually has.
QSet<quint32> MacFileSys::InodeFolderIds() const
{
    QSet<quint32> ids{kInodeFolderId};
    // The NULs are added as a counted run because a C string literal would end at the first of
    // them.
    const QString name = QString(4, QChar(0)) + QLatin1String(kInodeFolderName);
    for (const MyMacDirList* r = m_pFolderHead; r; r = r->pNext)
        if (r->dwParentId == kRootFolderId && r->name == name)
            ids.insert(r->dwFolderId);
    return ids;
}

void MacFileSys::ResolveFileHardLinks()
{
    GlobalApp& app = App();
    // Maps ids to entries in the private folders that have attribute bit 0x20; for a repeated id
    // the first entry met is kept. The links in m_hashMacA are then looked up here by the id they
    // point to.
    QHash<quint32, const tagNTDIR*> inodes;
    {
        QMutexLocker lock(&ResultLock());
        const auto& children = app.m_hashChildrenByParent;
        for (const quint32 folder : InodeFolderIds())
            for (auto c = children.constFind(folder); c != children.cend() && c.key() == folder; ++c)
                if (c.value() && (c.value()->bAttributes & 0x20) && !inodes.contains(ByValue(c.value()->dwId)))
                    inodes.insert(ByValue(c.value()->dwId), c.value());
    }
    if (inodes.isEmpty())
        return;
    emit ProcessInfo(tr("Updating file entries size..."));
    emit SetMaxProgress(static_cast<unsigned long>(app.m_hashMacA.size()));
    // Every link gets its file's forks: a link left at size 0 would be
    // recovered empty.
    unsigned long i = 0;
    for (auto it = app.m_hashMacA.cbegin(); it != app.m_hashMacA.cend() && !Request().Stopped(); ++it) {
        emit SetProgress(i++);
        const tagNTDIR* inode = inodes.value(it.value());
        tagNTDIR* link = inode ? app.m_hashEntryById.value(it.key()) : nullptr;
        if (!link)
            continue;
        link->llSize = inode->llSize;
        link->llResourceForkSize = inode->llResourceForkSize;
        for (int k = 0; k < kEntryExtentSlots; ++k) {
            SetEntryExtent(link, false, k, EntryExtentStart(*inode, false, k), EntryExtentCount(*inode, false, k));
            SetEntryExtent(link, true, k, EntryExtentStart(*inode, true, k), EntryExtentCount(*inode, true, k));
        }
        SetEntrySizeField(link, EntrySizeField(*inode));
        SetEntryForkOwner(link, EntryForkOwner(*inode));
        // Counted once per resolved link: three links to a file of 1000 bytes add 3000.
        app.qwFoundSize += inode->llSize;
    }
}

void MacFileSys::CopyLinkedFiles()
{
    GlobalApp& app = App();
    emit ProcessInfo(tr("Updating & creating file entries information..."));
    emit SetMaxProgress(m_dwCopyPairCount);
    unsigned long k = 0;
    for (const FolderCopyPair* pair = m_pCopyPairHead; pair && !Request().Stopped(); pair = pair->pNext) {
        emit SetProgress(k++);
        // The list is a copy taken under the lock, so the lock is free while entries are made, and
        // inserting into the same hash below does not disturb the loop.
        QList<tagNTDIR*> sources;
        {
            QMutexLocker lock(&ResultLock());
            sources = app.m_hashChildrenByParent.values(pair->dwSource);
        }
        for (const tagNTDIR* s : sources) {
            if (Request().Stopped())
                return;
            quint32 id = 0;
            if (!s)
                continue;
            if (!TakeCopyId(&id))
                return;
            tagNTDIR record{};
            // Copies only the stored base part. The name pointer is set further down from a string
            // made for the copy.
            static_cast<StoredNTDIR&>(record) = *s;
            record.dwId = id;
            // The copy has a new id, so the owner of its forks is carried over from the source
            // explicitly.
            SetEntryForkOwner(&record, EntryForkOwner(*s));
            record.dwParentId = pair->dwTarget;
            tagNTDIR* copy = Store()->AppendNode(record);
            if (!copy)
                return;
            app.dwFileCount += 1;
            app.qwFoundSize += copy->llSize;
            const QString name = EntryName(*s).left(kMaxEntryNameUnits);
            TypeEntry(copy, name);
            m_MissingParentIds.append(pair->dwTarget);
            copy->pName = OwnedEntryName(name);
            {
                QMutexLocker lock(&ResultLock());
                app.m_hashChildrenByParent.insert(pair->dwTarget, copy);
                app.m_hashParentById.insert(id, pair->dwTarget);
            }
            m_GatheredFileIds.insert(id);
        }
    }
}

// Adds the copied folders to the index only now, after CopyLinkedFolders has finished reading it.
// Gathered records are skipped, since a second insert would list them twice under their parent.
void MacFileSys::IndexCopiedFolders()
{
    GlobalApp& app = App();
    emit ProcessInfo(tr("Updating directory information..."));
    emit SetMaxProgress(m_dwFolderCount);
    const bool filter = KindFilterApplies();
    unsigned long i = 0;
    for (MyMacDirList* r = m_pFolderHead; r && !Request().Stopped(); r = r->pNext, ++i) {
        if (i % kEntryProgressEvery == 0 || i <= 10)
            emit SetProgress(i);
        // The folder index holds every gathered record; copies never are gathered.
        if (m_GatheredFolderIds.contains(r->dwFolderId))
            continue;
        app.m_hashMacDirA.insert(r->dwParentId, r);
        if (filter)
            app.m_hashMacDirB.insert(r->dwFolderId, r);
    }
}

void MacFileSys::MarkWantedFolders()
{
    if (!KindFilterApplies())
        return;
    for (quint32 id : std::as_const(m_WantedParentIds))
        MarkFolderPath(id);
}

// The mark set before each step up ends the climb on a cycle of parent IDs.
void MacFileSys::MarkFolderPath(quint32 folderId)
{
    const auto& byId = App().m_hashMacDirB;
    while (folderId != kRootFolderId && !byId.isEmpty()) {
        MyMacDirList* r = byId.value(folderId);
        // A marked folder ends the climb because an earlier climb went on from it. With 30 and 31
        // both under 25, and 25 in the root, the climb from 30 marks 30 and 25, and the one from
        // 31 marks only 31.
        if (!r || r->bWanted)
            return;
        r->bWanted = 1;
        folderId = r->dwParentId;
    }
}
