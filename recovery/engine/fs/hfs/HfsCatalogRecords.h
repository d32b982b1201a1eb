#pragma once
#include "common/HfsCatalogNode.h"

#include <QString>
#include <QtGlobal>

class QTreeWidgetItem;
struct tagNTDIR;

// Records the quick scan builds from a catalog's leaf nodes, kept in memory only.

// One folder of the catalog (or a directory hard link, or a copy made for one).
struct MyMacDirList {
    MyMacDirList* pNext = nullptr;
    quint8 bWanted = 0;         // on the way to a file of the chosen kinds
    quint32 dwFolderId = 0;
    quint32 dwParentId = 0;
    quint32 dwCreateDate = 0;   // seconds since 1904
    QString name;
};

// Work of the copy passes: the contents of folder dwSource go, as copies, into
// folder dwTarget. dwRoot numbers the link whose copying queued the pair, so
// that a folder met twice under one link (a cycle of parent IDs) is not
// copied again.
struct FolderCopyPair {
    FolderCopyPair* pNext = nullptr;
    quint32 dwSource = 0;
    quint32 dwTarget = 0;
    quint32 dwRoot = 0;
};

// A folder placed in the result tree, waiting for its subfolders.
struct FolderPlaceNode {
    FolderPlaceNode* pNext = nullptr;
    quint32 dwFolderId = 0;
    QTreeWidgetItem* pItem = nullptr;
};

// The id of the results tree's root for the scan an HFS gathering serves:
// 1 HFS itself, 2 FAT, 3 exFAT, 4 NTFS.
quint32 HostRootId(int kind);

// An entry's own zero-terminated copy of a name.
char16_t* OwnedEntryName(const QString& name);

// The 12-byte extent slots that HFS entries carry after their Finder info.
quint32 EntryExtentStart(const tagNTDIR& e, bool resource, int k);
quint32 EntryExtentCount(const tagNTDIR& e, bool resource, int k);
void SetEntryExtent(tagNTDIR* e, bool resource, int k, quint32 start, quint32 count);
// The data fork's size field where it claimed more than the fork can hold
// (the entry's size is then what its extents hold); 0 otherwise. Kept in the
// spare words of the first two data slots, so that scan files keep it.
quint64 EntrySizeField(const tagNTDIR& e);
void SetEntrySizeField(tagNTDIR* e, quint64 bytes);
// The file ID under which the extents overflow file keys the entry's forks.
// It differs from the entry's id for a hard link (its file's ID), a copy made
// for a folder link and a duplicate under a synthetic id; it is kept in the
// spare word of the third data slot (0: the entry's own id).
quint32 EntryForkOwner(const tagNTDIR& e);
void SetEntryForkOwner(tagNTDIR* e, quint32 fileId);
constexpr int kEntryExtentSlots = 8;
