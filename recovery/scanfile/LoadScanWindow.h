#pragma once
#include <QMainWindow>

// Lists the saved scans and loads one back without scanning again. The home
// window makes a new one on every visit.
class LoadScanWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit LoadScanWindow(QWidget* parent = nullptr);

signals:
    void OnGoBack();
};
