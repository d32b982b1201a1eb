#pragma once
#include <QTreeWidgetItem>

// A row of the scan results' file list. Size and date columns sort by their
// hidden keys (14 size in bytes, 12 creation and 13 modification date);
// every other column sorts by text, ignoring case.
class MyRightTreeWidgetItem : public QTreeWidgetItem
{
public:
    explicit MyRightTreeWidgetItem(QTreeWidget* tree);

    bool operator<(const QTreeWidgetItem& other) const override;
};
