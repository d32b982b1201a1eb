#pragma once

class QAction;
class QPushButton;
class QWidget;

// What the toolbar's shared buttons open from every main window.

// The preferences window at its general page; the update page; the lab
// service offer, modal over `parent`. A window not made yet is not shown.
void ShowPreferencesWindow();
void ShowUpdateWindow();
void ShowLabServices(QWidget* parent);

// "Settings..." and "Update..." on the preferences button, opening the two windows above.
void AttachSettingsMenu(QPushButton* button, QWidget* window);

// The tasks menu every window offers, in its order; each window enables and connects them.
struct TasksActions {
    QAction* saveScan = nullptr;
    QAction* loadScan = nullptr;
    QAction* createImage = nullptr;
    QAction* loadImage = nullptr;

    // By place in the menu, 0 to 3; null outside.
    QAction* At(int index) const;
};
TasksActions MakeTasksActions(QWidget* window);

// Puts them on the tasks button; `extra`, if any, follows after a separator.
void AttachTasksMenu(QPushButton* button, QWidget* window, const TasksActions& actions, QAction* extra = nullptr);

// The lab button opens the lab service offer over `window`.
void ConnectLabButton(QPushButton* button, QWidget* window);
