#pragma once
#include <QString>
#include <QtGlobal>

class QTreeWidgetItem;
struct tagNTDIR;

// What a folder-tree item shows; the window turns it into an item.
struct TreeItemDesc {
    QString text;
    quint32 id = 0;
    quint32 parentId = 0;
    quint8 fileSystemCode = 0;
    QString icon;               // resource path; empty: no icon
    int fontColumns = 3;        // the tree font on columns 0 .. fontColumns-1
    bool root = false;          // top level, tool tip, expanded
    bool alignVCenter = false;
};

// The window side of the result store: the folder tree and the workers that
// serve it. Item methods may be called from a scan thread; the window runs them
// on its own thread and returns when they are done. Engine code only passes
// item pointers through, it never uses them.
class ResultTreeView
{
public:
    virtual ~ResultTreeView() = default;

    // parent null: a top-level item.
    virtual QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc) = 0;
    virtual void SetTreeItemText(QTreeWidgetItem* item, const QString& text) = 0;
    // After a root item: the column width, the list button and, for a deep
    // scan, the "Creating Tree" phase text.
    virtual void ShowTreeRoot(bool creatingTree) = 0;

    // Callable from any thread without waiting for the window.
    virtual void RequestTreeExpand(quint32 folderId) = 0;
    virtual void RequestPreview(tagNTDIR* entry, int kind, const QString& name) = 0;
    virtual void ReportFolderProgress(quint32 folders) = 0;
};
