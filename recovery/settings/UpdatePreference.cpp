#include "recovery/settings/UpdatePreference.h"

UpdatePreference::UpdatePreference(QWidget* parent)
    : QDialog(parent)
{
}
