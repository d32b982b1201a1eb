#pragma once
#include <QDialog>

// The update settings dialog and the software-update check.
class UpdatePreference : public QDialog
{
    Q_OBJECT

public:
    explicit UpdatePreference(QWidget* parent = nullptr);
};
