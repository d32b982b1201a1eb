#pragma once
#include <QDialog>

// Prepares a USB drive from which the machine boots into the recovery program.
class QCreateBootable : public QDialog
{
    Q_OBJECT

public:
    explicit QCreateBootable(QWidget* parent = nullptr);
};
