#include "recovery/gui/app/CategorySwitch.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace {
constexpr int kTickMs = 15;
constexpr int kClickStep = 5;
} // namespace

CategorySwitch::CategorySwitch(QWidget* parent, quint8& state, int autoStep)
    : QSlider(parent), m_State(state), m_AutoStep(autoStep)
{
    // Keys would move the handle off the grid of steps that lands on 15 and 85.
    setFocusPolicy(Qt::NoFocus);
    connect(&timer, &QTimer::timeout, this, &CategorySwitch::timercall);
    connect(&autotimer, &QTimer::timeout, this, &CategorySwitch::autotimercall);
}

void CategorySwitch::StartAutoToggle()
{
    autotimer.start(kTickMs);
}

void CategorySwitch::mousePressEvent(QMouseEvent* event)
{
    // The handle is never grabbed or paged: only a release slides it.
    if (event->buttons() & Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void CategorySwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_State = value() != kOff ? 1 : 0;
    timer.start(kTickMs);
}

void CategorySwitch::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void CategorySwitch::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QSlider::enterEvent(event);
}

// A click slide and a driven slide may run together on the one state byte: the
// handle stops at the first rest position it reaches, and both slides end there.
bool CategorySwitch::Step(int step)
{
    const int target = m_State ? kOff : kOn;
    const int next = m_State ? qMax(value() - step, target) : qMin(value() + step, target);
    setValue(next);
    if (next != target)
        return false;
    m_State = m_State ? 0 : 1;
    timer.stop();
    autotimer.stop();
    return true;
}

void CategorySwitch::timercall()
{
    if (Step(kClickStep))
        emit toggled();
}

void CategorySwitch::autotimercall()
{
    if (Step(m_AutoStep))
        emit autotoggled();
}

RecoverEverythingSwitch::RecoverEverythingSwitch(QWidget* parent)
    : CategorySwitch(parent, App().bRecoverEverything, 5) {}
RecoverDocumentsSwitch::RecoverDocumentsSwitch(QWidget* parent)
    : CategorySwitch(parent, App().bRecoverDocuments, 10) {}
RecoverEmailsSwitch::RecoverEmailsSwitch(QWidget* parent)
    : CategorySwitch(parent, App().bRecoverEmails, 10) {}
RecoverVideosSwitch::RecoverVideosSwitch(QWidget* parent)
    : CategorySwitch(parent, App().bRecoverVideos, 10) {}
RecoverAudiosSwitch::RecoverAudiosSwitch(QWidget* parent)
    : CategorySwitch(parent, App().bRecoverAudios, 10) {}
RecoverPhotosSwitch::RecoverPhotosSwitch(QWidget* parent)
    : CategorySwitch(parent, App().bRecoverPhotos, 10) {}
