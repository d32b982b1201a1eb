/*
 * Slides between the pages of a stack by animating the positions of two of them at once. Next,
 * previous and index requests all end in slideInWgt(), which records both page numbers and starts
 * the animations; animationDoneSlot() then makes the change of page official. The sliding flag
 * spans that time and keeps a second slide from starting.
 */
#include "recovery/gui/drives/CustomSlidesWidget.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

CustomSlidesWidget::CustomSlidesWidget(QWidget* parent)
    : QStackedWidget(parent)
{
}

void CustomSlidesWidget::setSpeed(int value)
{
    // In milliseconds, and read when a slide starts, so a running slide keeps its own duration.
    speed = value;
}

void CustomSlidesWidget::setAnimation(QEasingCurve::Type type)
{
    easingType = type;
}

void CustomSlidesWidget::setWrap(bool value)
{
    // Consulted only by slideInNext() and slideInPrev(); slideInIdx() folds an index past either
    // end regardless.
    wrap = value;
}

void CustomSlidesWidget::slideInNext()
{
    const int n = count();
    const int c = currentIndex();
    // The arrows are worked out for the page to come. With 4 pages, leaving page 2 for page 3
    // gives back only, and leaving page 0 gives both. On the last page no branch matches and no
    // signal is sent.
    if (n == 1)
        emit buttonHandle(false, false);
    else if (n > 1 && c == n - 2)
        emit buttonHandle(true, false);
    else if (n > 1 && c < n - 2)
        emit buttonHandle(true, true);
    if (wrap || c < n - 1)
        slideInIdx(c + 1, SlideAutomatic);
}

void CustomSlidesWidget::slideInPrev()
{
    const int n = count();
    const int c = currentIndex();
    if (n == 1)
        emit buttonHandle(false, false);
    else if (n > 1 && c > 1)
        emit buttonHandle(true, true);
    else if (n > 1 && c == 1)
        emit buttonHandle(false, true);
    if (wrap || c > 0)
        slideInIdx(c - 1, SlideAutomatic);
}

void CustomSlidesWidget::slideInIdx(int index)
{
    slideInIdx(index, SlideAutomatic);
}

void CustomSlidesWidget::slideInIdx(int index, t_direction direction)
{
    const int n = count();
    // Also keeps the remainders below from dividing by zero.
    if (n == 0)
        return;
    if (index > n - 1) {
        // Past the end the slide still moves forward: with 4 pages, index 4 becomes page 0 and
        // comes in from the right. Below zero, -1 becomes page 3 and comes in from the left.
        index %= n;
        direction = SlideRightToLeft;
    } else if (index < 0) {
        // Far below zero still lands on a page.
        index = ((index % n) + n) % n;
        direction = SlideLeftToRight;
    }
    slideInWgt(widget(index), direction);
}

void CustomSlidesWidget::slideInWgt(QWidget* page, t_direction direction)
{
    // A request during a slide is dropped, not queued.
    if (sliding || !page)
        return;
    sliding = true;
    const int from = currentIndex();
    const int to = indexOf(page);
    if (from == to) {
        sliding = false;
        return;
    }
    if (direction == SlideAutomatic)
        direction = from < to ? SlideRightToLeft : SlideLeftToRight;

    const int width = frameRect().width();
    const int height = frameRect().height();
    widget(to)->setGeometry(0, 0, width, height);
    // For a width of 800 and a right-to-left slide dx is -800: the new page travels from 800 to 0
    // while the old one goes from 0 to -800.
    const int dx = direction == SlideRightToLeft ? -width : width;
    const QPoint toPos = widget(to)->pos();
    fromPos = widget(from)->pos();
    widget(to)->move(toPos.x() - dx, toPos.y());
    widget(to)->show();
    widget(to)->raise();

    auto* leaving = new QPropertyAnimation(widget(from), "pos");
    leaving->setDuration(speed);
    leaving->setEasingCurve(easingType);
    leaving->setStartValue(fromPos);
    leaving->setEndValue(QPoint(fromPos.x() + dx, fromPos.y()));
    auto* arriving = new QPropertyAnimation(widget(to), "pos");
    arriving->setDuration(speed);
    arriving->setEasingCurve(easingType);
    arriving->setStartValue(QPoint(toPos.x() - dx, toPos.y()));
    arriving->setEndValue(toPos);

    // The group serves this slide only and goes when it has run.
    auto* group = new QParallelAnimationGroup(this);
    group->addAnimation(leaving);
    group->addAnimation(arriving);
    connect(group, &QParallelAnimationGroup::finished, this, &CustomSlidesWidget::animationDoneSlot);
    // Set before the start because animationDoneSlot() reads both.
    toIndex = to;
    fromIndex = from;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void CustomSlidesWidget::animationDoneSlot()
{
    // Until this call currentIndex() still names the old page.
    setCurrentIndex(toIndex);
    if (QWidget* leaving = widget(fromIndex)) {
        leaving->hide();
        // Back to where it stood before the slide, so it is not left outside the frame.
        leaving->move(fromPos);
    }
    // Cleared before the signal, so a handler of animationFinished() can start the next slide
    // directly.
    sliding = false;
    emit animationFinished();
}
