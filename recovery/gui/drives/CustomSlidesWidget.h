#pragma once
#include <QEasingCurve>
#include <QPoint>
#include <QStackedWidget>

// A page stack whose page changes slide: the leaving page moves out to one side
// while the new one comes in from the other. It also tells the owner which of
// its back and forward arrows the page about to be shown needs.
class CustomSlidesWidget : public QStackedWidget
{
    Q_OBJECT

public:
    enum t_direction { SlideLeftToRight, SlideRightToLeft, SlideAutomatic };

    explicit CustomSlidesWidget(QWidget* parent = nullptr);

    // True while a page slides; requests made meanwhile are dropped.
    bool IsSliding() const { return sliding; }

signals:
    void animationFinished();
    void buttonHandle(bool showBack, bool showForward);

public slots:
    void setSpeed(int speed);
    void setAnimation(QEasingCurve::Type type);
    void setWrap(bool wrap);
    void slideInNext();
    void slideInPrev();
    void slideInIdx(int index, t_direction direction);
    void slideInIdx(int index);

protected slots:
    void animationDoneSlot();

private:
    void slideInWgt(QWidget* page, t_direction direction);

    int speed = 500;
    QEasingCurve::Type easingType = QEasingCurve::InSine;
    int fromIndex = 0;
    int toIndex = 0;
    bool wrap = false;
    QPoint fromPos;
    bool sliding = false;
};
