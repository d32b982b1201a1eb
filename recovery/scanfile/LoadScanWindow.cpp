#include "recovery/scanfile/LoadScanWindow.h"

LoadScanWindow::LoadScanWindow(QWidget* parent)
    : QMainWindow(parent)
{
}
