#pragma once
#include <QString>

class QLabel;
class QMovie;
class QObject;
class QWidget;

// The notice centred on a window's list while the drive list reloads: the
// spinning picture and a caption, hidden until Start.
class BusyOverlay
{
public:
    // Lays the hidden notice over `list`; the list owns its parts.
    void Attach(QWidget* list, const QString& caption);
    // Shows the notice with a fresh picture owned by `owner`.
    void Start(QObject* owner);
    // Stops the picture and hides the notice.
    void Stop();

private:
    QLabel* m_pIcon = nullptr;
    QLabel* m_pText = nullptr;
    QMovie* m_pMovie = nullptr;
};
