#include "recovery/settings/QPreferencesMainWindow.h"

QPreferencesMainWindow::QPreferencesMainWindow(QWidget* parent)
    : QDialog(parent)
{
}
