#pragma once
#include <QMenu>

// The dark drop-down menu of the main windows' tool buttons.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    PopupMenu(QWidget* owner, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_pOwner;
};
