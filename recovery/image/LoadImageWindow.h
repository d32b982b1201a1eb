#pragma once
#include <QMainWindow>

// Opens a disk image made by the program and lists its volumes for scanning.
// The home window makes a new one on every visit.
class LoadImageWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit LoadImageWindow(QWidget* parent = nullptr);

signals:
    void OnGoBack();
};
