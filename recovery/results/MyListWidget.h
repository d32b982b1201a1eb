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

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
