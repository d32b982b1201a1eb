#pragma once
#include "repair/engine/BTreeFileWriter.h"
#include "repair/engine/CatalogRecordStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// Reads one catalog node by its number; false when it cannot be read whole.
using CatalogNodeReader = std::function<bool(quint32 nodeNumber, QByteArray* node)>;

// What a catalog build did.
struct CatalogBuildResult {
    bool ok = false;              // the tree file is complete
    bool stopped = false;
    QString error;                // why there is no tree
    quint32 placed = 0;           // records in the leaves
    quint32 unreadable = 0;       // records whose node no longer holds them: skipped whole
    quint32 duplicateKeys = 0;    // records skipped because an equal key was placed first
    quint32 placedBack = 0;       // folders and files placed under their own parent, the root and lost-items folder not counted
    quint32 movedToLostItems = 0; // folders and files placed in the lost-items folder
    quint32 fileCount = 0;        // for the volume header
    quint32 folderCount = 0;      // the root not counted
    bool rootPlanted = false;     // the store had no root folder: one was made
    bool rootFromThread = false;  // and its thread gave it
    bool lostItemsFolder = false; // the lost-items folder was placed, with items in it
    BTreeWriteResult tree;
};

// What a build tells as it goes, on its own thread: the ID of the item whose
// thread goes into the leaves, the latest one no more often than a window can
// show it; then that the leaves are written, whether or not they all were.
struct CatalogBuildReport {
    std::function<void(quint32 id)> placing;
    std::function<void()> leavesWritten;
};

// Turns the cleaned record store into the leaves file and the catalog tree file
// in the work folder. Records are copied whole from their node, read once per
// node; only the parent ID and a folder's valence are rewritten. Nothing is
// written to the volume.
class CatalogTreeBuilder
{
public:
    // `listedNames`: the names of the volumes the user sees now; a volume whose
    // name is lost everywhere gets one that none of them has.
    CatalogTreeBuilder(const CatalogRecordStore& store, CatalogNodeReader readNode, const BTreeHeaderValues& header,
                       const std::atomic<bool>& stop, const QStringList& listedNames = {},
                       CatalogBuildReport report = {});

    // The whole build; the leaves file and tree file go to these paths.
    CatalogBuildResult RebuildCatalogDirectory(const QString& leavesPath, const QString& treePath);

    // The new tree's header values: those of the old header node where it can
    // still be read (kind, node size and compare type agree), else the format's
    // for the volume (HFSX binary, HFS Plus case-folding). totalNodes is the
    // fork's size in nodes, for any block size.
    static BTreeHeaderValues HeaderValues(const QByteArray& oldHeaderNode, quint32 nodeSize, bool hfsx,
                                          quint64 forkBytes, quint32 forkClumpSize);

private:
    struct Item {
        const _CatalogAttributeInfo* info;
        QByteArray bytes;      // the record as it goes into the leaf
        quint32 keyParent;     // folder/file: its parent; thread: its own ID
        quint32 parent;        // the parent it is placed under
    };

    bool CopyRecords();
    void PlantRoot();
    void PlaceUnreachable();
    void DropEmptyLostItemsFolder();
    bool CreateCatalogBPlusTree();
    bool CreateCatalogRecordThreadFile(const QString& leavesPath, quint32 fillLimit, bool reported);
    QByteArray FillBuffer(const Item& item) const;

    const CatalogRecordStore& m_store;
    CatalogNodeReader m_readNode;
    BTreeHeaderValues m_header;
    const std::atomic<bool>& m_stop;
    std::vector<Item> m_items;       // then in leaf order
    CatalogBuildResult m_r;
    QStringList m_ListedNames;
    CatalogBuildReport m_report;
    _CatalogAttributeInfo m_RootFolder;   // a root made here: the items point at them
    _CatalogAttributeInfo m_RootThread;
};
