#include "recovery/gui/results/MyRightTreeWidgetItem.h"

namespace {

constexpr int kSizeColumn = 4;
constexpr int kCreatedColumn = 7;
constexpr int kModifiedColumn = 8;
constexpr int kCreatedKey = 12;
constexpr int kModifiedKey = 13;
constexpr int kSizeKey = 14;

} // namespace

MyRightTreeWidgetItem::MyRightTreeWidgetItem(QTreeWidget* tree)
    : QTreeWidgetItem(tree)
{
}

bool MyRightTreeWidgetItem::operator<(const QTreeWidgetItem& other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == kSizeColumn)
        return text(kSizeKey).toULongLong() < other.text(kSizeKey).toULongLong();
    int key = column;
    if (column == kCreatedColumn)
        key = kCreatedKey;
    else if (column == kModifiedColumn)
        key = kModifiedKey;
    return text(key).toLower() < other.text(key).toLower();
}
