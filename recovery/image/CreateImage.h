#pragma once
#include <QMainWindow>

// The imaging window: copies a drive, a volume or a region of it sector by
// sector into an image file. One window lives for the whole process.
class CreateImage : public QMainWindow
{
    Q_OBJECT

public:
    explicit CreateImage(QWidget* parent = nullptr);

signals:
    void OnGoBack();
};
