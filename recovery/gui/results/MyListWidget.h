#pragma once
#include <QListWidget>

// The icon and list views of the right pane; their items are ImageItem objects.
class MyListWidget : public QListWidget
{
    Q_OBJECT

public:
    explicit MyListWidget(QWidget* parent = nullptr);

signals:
    // After Space toggled the current item, so the window marks it as a click would.
    void SpacePressed();
    // A right-click on a selected item: the window shows its recover menu there.
    void RecoverMenuWanted(const QPoint& globalPos);
    // The area the items are shown in changed size: other rows come into sight.
    void ViewportResized();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
