#include "ui/ToolButtonMenu.h"

ToolButtonMenu::ToolButtonMenu(QWidget* owner, QWidget* parent)
    : QMenu(parent), m_pOwner(owner)
{
    setMouseTracking(true);
    setStyleSheet(QStringLiteral(
        "QMenu {background-color:#4E4E60;color:#D0D0D0;}"
        "QMenu::item {background-color:#4E4E60;color:#D0D0D0;}"
        "QMenu::item:selected {background-color:#4E4E60;color:#FFFFFF;}"
        "QMenu::item:disabled{background-color:#4E4E60;color:#7D7D84;}"));
}

// Lines the menu up under the tool button's picture rather than its frame.
void ToolButtonMenu::showEvent(QShowEvent* event)
{
    move(pos() + QPoint(-5, 10));
    QMenu::showEvent(event);
}
