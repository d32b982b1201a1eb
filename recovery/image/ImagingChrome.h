#pragma once
#include <QString>

class QLabel;
class QMainWindow;
class QPushButton;
class MinimizeButton;
class MaximizeButton;
class CloseTitleButton;

// The title strip of the two imaging windows: window buttons, title, the
// back/forward arrows and the toolbar's right-hand buttons.
struct ImagingChrome {
    MinimizeButton* minimize = nullptr;
    MaximizeButton* maximize = nullptr;
    CloseTitleButton* close = nullptr;
    QLabel* titleText = nullptr;
    QLabel* titleStrip = nullptr;
    QPushButton* lab = nullptr;
    QPushButton* preferences = nullptr;
    QPushButton* tasks = nullptr;
    QPushButton* help = nullptr;
    QPushButton* back = nullptr;
    QPushButton* forward = nullptr;
};

// Builds the strip; the window connects the buttons it uses.
ImagingChrome BuildImagingChrome();
