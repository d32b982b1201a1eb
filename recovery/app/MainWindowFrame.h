#pragma once
#include <QLabel>

class QMainWindow;
class QWidget;
class TitleButton;

// The parts every full-size window shares: its three window buttons and the
// geometry it hands on to the next full-size window.

struct WindowButtons {
    QLabel* box = nullptr;            // 60 x 30, for the window's title strip
    TitleButton* minimize = nullptr;
    TitleButton* maximize = nullptr;
    TitleButton* close = nullptr;
};

// Makes the three buttons with their pictures: entering or leaving any of them
// shows all three hovered or plain, pressing one shows it pressed. The window
// connects their clicks to its own slots.
WindowButtons CreateWindowButtons();

// Writes the window's "geometry" (and "state") into the geometry store.
void SaveMainWindowGeometry(QMainWindow* window, bool withState = true);
// Gives a window the place and size that the last full-size window left.
void RestoreMainWindowGeometry(QWidget* window);
