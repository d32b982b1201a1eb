#pragma once
#include "repair/engine/CatalogRecordStore.h"
#include "repair/engine/RepairCounts.h"

#include <vector>

#include <QHash>
#include <QMultiHash>
#include <QPair>

#include <set>

// Names the volume's key compare holds equal: HFS+ folds case by the format's
// table and skips ignorable units; HFSX compares the UTF-16 units as they are.
bool CatalogNamesEqual(const QString& a, const QString& b, bool hfsx);

// Prunes the raw scan's records before the tree build: records left in free
// nodes and extra copies go, every item whose record survives keeps one thread
// (made anew from its key when none agrees with it), items without a folder
// move into the lost-items folder (the root without one) under a free name,
// and no two items keep one key. Works on the store only.
class CatalogCleanUp
{
public:
    // `counts`, when given, gets what the rules dropped and made.
    CatalogCleanUp(CatalogRecordStore* store, bool hfsx, RepairCounts* counts = nullptr);

    // The rules in their order, then the low-ID list and the store's next
    // catalog ID (above the volume's `nextCatalogId` and every ID kept).
    // `fileCount` and `folderCount` are the volume header's: how many items
    // records left in free space may fill in (by default, no bound).
    void Run(quint32 nextCatalogId, quint32 fileCount = 0xFFFFFFFFu, quint32 folderCount = 0xFFFFFFFFu);
    // The items whose record and thread disagree, with the reading the volume
    // bears out (by default none): the thread's, where it is, gives the key.
    void SetReadings(std::vector<TwoReadings> readings) { m_readings = std::move(readings); }

    void WriteOrphanFolderIDInHeaderNode(quint32 nextCatalogId);
    void SkipSystemFileAndRemoveFromList();
    void TakeKeysFromThreads();
    void TakeKeysTheVolumeBearsOut();
    void RemoveLeftovers();
    void RemoveFileIDifCorrupted();
    void TakeParentsFromThreads();
    void VerifyAndRemoveRecordIfThreadMissing();
    void Check_UpdateOrphanItems();
    void RemoveDupFilenameIfAvail();
    void RemoveDupFile(quint32 parentId);

private:
    using Record = _CatalogAttributeInfo;
    quint32 LostItemsParent() const;
    void Drop(Record* r);
    void Rekey(Record* r, quint32 parentId, const QString& name);
    void KeepStaleOnlyWhereMissing();
    void MoveToLostItems(Record* r);
    void MoveOrphans();
    void MoveUnreachable();
    bool IsLostItemsFolder(const Record* r) const;
    bool IsFolder(quint32 id) const;
    QString FreeLostName(const QString& name) const;
    Record* ItemOf(quint32 id) const;
    void MakeThread(const Record& item);
    bool TwoItems(const Record* a, const Record* b) const;
    bool ThreadAgrees(const Record* item, const Record* thread) const;
    bool HasAgreeingThread(const Record* item) const;
    bool NamedByLoneThread(const Record* item) const;
    bool HasItemRecord(quint32 id) const;
    void GiveOwnId(Record* r, const QMultiHash<QPair<quint32, QString>, const Record*>& threads);
    void MakeFoldersOfThreads();
    QString FolderPath(quint32 id, const QHash<quint32, const Record*>& folders) const;
    void RenewThreadsOfMoved();
    void Finish(quint32 nextCatalogId);

    CatalogRecordStore* m_store;
    bool m_hfsx;
    RepairCounts* m_counts;
    RepairCounts m_ownCounts;
    quint32 m_nextCatalogId = 0;   // the volume's
    quint32 m_nextFreeId = 0;      // for an item that lost an ID clash
    quint32 m_fileCount = 0;       // the volume header's
    quint32 m_folderCount = 0;
    struct NameLess {
        bool hfsx;
        bool operator()(const QString& a, const QString& b) const;
    };
    std::vector<TwoReadings> m_readings;
    QList<QPair<quint32, KeyLost>> m_keyLostItems;   // ID -> the key of a listed item dropped for its key
    QHash<quint32, Record*> m_items;      // the one folder or file record kept per ID
    std::set<QString, NameLess> m_lostNames;   // of the items in the lost-items folder
};
