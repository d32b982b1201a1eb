#include "recovery/image/CreateImage.h"

CreateImage::CreateImage(QWidget* parent)
    : QMainWindow(parent)
{
}
