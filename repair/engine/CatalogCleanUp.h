#pragma once
#include "repair/engine/CatalogRecordStore.h"

#include <map>
#include <vector>

// Names the volume's key compare holds equal: HFS+ folds case by the format's
// table and skips ignorable units; HFSX compares the UTF-16 units as they are.
bool CatalogNamesEqual(const QString& a, const QString& b, bool hfsx);

// Prunes the raw scan's records before the tree build: stale and broken
// records go, orphans move into the lost-items folder (the root without one),
// and no two records keep one key. Works on the store only.
class CatalogCleanUp
{
public:
    CatalogCleanUp(CatalogRecordStore* store, bool hfsx);

    // The rules in their order, then the low-ID list and the store's next
    // catalog ID (above the volume's `nextCatalogId` and every ID kept).
    void Run(quint32 nextCatalogId);

    void WriteOrphanFolderIDInHeaderNode();
    void SkipSystemFileAndRemoveFromList();
    void VerifyAndRemoveRecordIfThreadMissing();
    void Check_UpdateOrphanItems();
    void RemoveDupFilenameIfAvail();
    void RemoveDupFile(quint32 parentId);
    void RemoveFileIDifCorrupted();
    void RemoveInvalidRecordTypeEntry();

private:
    using Record = _CatalogAttributeInfo;
    quint32 LostItemsParent() const;
    void Drop(Record* r);
    void MoveToLostItems(Record* r);
    void MoveOrphans();
    bool IsLostItemsFolder(const Record* r) const;
    void Finish(quint32 nextCatalogId);

    CatalogRecordStore* m_store;
    bool m_hfsx;
    // Records by ID in scan order, for the duplicate rule's "first record with this ID".
    std::map<quint32, std::vector<Record*>> m_byId;
};
