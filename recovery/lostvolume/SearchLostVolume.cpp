#include "recovery/lostvolume/SearchLostVolume.h"

SearchLostVolume::SearchLostVolume(QWidget* parent)
    : QMainWindow(parent)
{
}
