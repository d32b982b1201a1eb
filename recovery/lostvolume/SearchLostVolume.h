#pragma once
#include <QMainWindow>

// Searches a disk sector by sector for the boot sectors and headers of lost volumes.
class SearchLostVolume : public QMainWindow
{
    Q_OBJECT

public:
    explicit SearchLostVolume(QWidget* parent = nullptr);

signals:
    void OnGoBack();
};
