#include "recovery/image/LoadImageWindow.h"

LoadImageWindow::LoadImageWindow(QWidget* parent)
    : QMainWindow(parent)
{
}
