#pragma once
#include <QTreeWidget>

// The details list of the results window. Keys are ignored while a long job
// runs on the GUI thread (a fill, a thumbnail pass, a folder's marking, a
// save), so a key cannot start a second job on a half-built list.
class MyRightTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MyRightTreeWidget(QWidget* parent = nullptr);

signals:
    // After the list has handled Space: the window marks the selected row.
    void SpacePressed();
    // A right-click on a selected item: the window shows its recover menu there.
    void RecoverMenuWanted(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
