#pragma once
#include <QTreeWidget>

// Hidden columns of the folder tree's items, all decimal text.
namespace FolderColumn {
constexpr int Id = 1;
constexpr int ParentId = 2;
constexpr int State = 5;       // "1" checked, "2" partly checked, "0" unchecked
constexpr int Marker = 6;      // the list the item belongs to: "1" classic, "2" file, "3" deleted
constexpr int Kind = 7;        // file list: "0" root, "1" category, "2" type folder
constexpr int Filter = 7;      // classic list under the filter: "4" keep, "5" drop
constexpr int FileSystem = 8;
}  // namespace FolderColumn

// The folder tree of the results window: column 0 shows the folder, columns 1
// to 8 keep its id, parent id, state and file-system code as hidden text.
class MyLeftTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyLeftTreeWidget(QWidget* parent = nullptr);

    // The first item, in pre-order, whose column 1 reads as the id; null when none.
    QTreeWidgetItem* FindItemById(unsigned long id) const;

signals:
    // After Space flipped the current folder's box: the window marks it as a click would.
    void SpacePressed();

protected:
    // Keys are ignored while a long job runs on the GUI thread (see ResultViewsBusy).
    void keyPressEvent(QKeyEvent* event) override;
};
