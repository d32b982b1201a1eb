/*
 * Colours the menu through one style sheet and, whenever it is shown, shifts it from the place Qt
 * gave it.
 */
#include "recovery/app/PopupMenu.h"

PopupMenu::PopupMenu(QWidget* button, QWidget* parent)
    : QMenu(parent), m_pButton(button)
{
    setMouseTracking(true);
    setStyleSheet(QStringLiteral(
        "QMenu {background-color:#4E4E60;color:#B6B6B6;}"
        "QMenu::item {background-color:#4E4E60;color:#B6B6B6;}"
        "QMenu::item:selected {background-color:#4E4E60;color:#FFFFFF;}"
        "QMenu::item:disabled{background-color:#4E4E60;color:#7D7D84;}"));
}

void PopupMenu::showEvent(QShowEvent* event)
{
    QMenu::showEvent(event);
    // Qt has positioned the menu by now: one placed at (100, 200) ends at (95, 210).
    move(pos() + QPoint(-5, 10));
}
