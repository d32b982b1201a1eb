/*
 * Stands in for the tree widget, so that tests can see what the result store asks of its view
 * without building a GUI. Calls are kept in order in public containers.
 */
#pragma once
#include "recovery/engine/results/ResultTreeView.h"

#include <deque>
#include <vector>

// Records the items the store asks for; the store only passes the pointers on.
class FakeTreeView : public ResultTreeView
{
public:
    struct Item {
        TreeItemDesc desc;
        QTreeWidgetItem* parent;
    };

    QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc) override
    {
        items.push_back(Item{desc, parent});
        // The result is really an Item address in disguise. Only Of may turn it back, and it must
        // not be used as a QTreeWidgetItem.
        return reinterpret_cast<QTreeWidgetItem*>(&items.back());
    }
    void SetTreeItemText(QTreeWidgetItem* item, const QString& text) override { Of(item)->desc.text = text; }
    void ShowTreeRoot(bool creatingTree) override { rootsShown.push_back(creatingTree); }
    void RequestTreeExpand(quint32 id) override { expanded.push_back(id); }
    void RequestPreview(tagNTDIR*, int kind, const QString&) override { previews.push_back(kind); }
    void ReportFolderProgress(quint32 folders) override { progress.push_back(folders); }

    static Item* Of(QTreeWidgetItem* item) { return reinterpret_cast<Item*>(item); }

    // A deque keeps its elements in place on push_back, so pointers already handed out stay valid.
    // A vector could move them.
    std::deque<Item> items;
    std::vector<bool> rootsShown;
    std::vector<quint32> expanded;
    std::vector<int> previews;
    std::vector<quint32> progress;
};
