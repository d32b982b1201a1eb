#include "repair/app/LogReport.h"

namespace mendora {

LogReport::LogReport(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setWindowOpacity(0.8);
}

void LogReport::CloseWindow()
{
    close();
}

} // namespace mendora
