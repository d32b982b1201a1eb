#pragma once
#include <QTreeWidget>

// The folder tree of the results window: column 0 shows the folder, columns 1
// to 8 keep its id, parent id, state and file-system code as hidden text.
class MyLeftTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyLeftTreeWidget(QWidget* parent = nullptr);

    // The first item, in pre-order, whose column 1 reads as the id; null when none.
    QTreeWidgetItem* FindItemById(unsigned long id) const;
};
