/*
 * Hands the parent to QDialog and adds no setup of its own.
 */
#include "recovery/bootable/QCreateBootable.h"

QCreateBootable::QCreateBootable(QWidget* parent)
    : QDialog(parent)
{
}
