#pragma once
#include <QMenu>

// The dark drop-down menu of the main windows' tool buttons.
class ToolButtonMenu : public QMenu
{
    Q_OBJECT

public:
    ToolButtonMenu(QWidget* owner, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_pOwner;
};
