#pragma once
#include <QString>

class QLabel;

// Style sheet that draws a push button from one picture in every state,
// e.g. ButtonStyle("img_NotActiveSmall.png").
QString ButtonStyle(const QString& picture);

// Check box indicators drawn from the program's check-box pictures.
QString CheckBoxStyle();

// The green bar on a dark track of the busy boxes.
QString ProgressBarStyle();

// The picture of a message type: 1 question, 2 information, 3 warning; any other
// type leaves the label empty.
void SetMessagePicture(QLabel* label, int type);

class QMovie;
class QObject;

// The scan animation of the busy boxes. Each start replaces the earlier movie, so
// repeated phases do not pile movies up.
class ScanAnimation
{
public:
    explicit ScanAnimation(QObject* owner) : m_owner(owner) {}

    void Start(QLabel* label);
    void Stop(); // before any start it does nothing

    QMovie* Movie() const { return m_pMovie; }

private:
    QObject* m_owner;
    QMovie* m_pMovie = nullptr;
};
