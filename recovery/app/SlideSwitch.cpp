/*
 * Animates a slider between 0 and 100 as a two-state switch. A left-button release notes in the
 * flag which state the handle is leaving and starts a timer. The ticks then move the handle, and
 * at the far end the flag takes its new value and toggled() is emitted. During the slide the flag
 * therefore still holds the state being left.
 */
#include "recovery/app/SlideSwitch.h"

#include "recovery/app/GlobalApp.h"

#include <QMouseEvent>

namespace {

constexpr int kSlideTickMs = 10;
constexpr int kSlideStep = 5;
constexpr int kOn = 100;

} // namespace

SlideSwitch::SlideSwitch(quint8& flag, QWidget* parent)
    : QSlider(parent), m_flag(flag)
{
    connect(&m_timer, &QTimer::timeout, this, &SlideSwitch::timercall);
}

// The handle is never dragged: a press only prepares the click.
void SlideSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void SlideSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Any value but 0 counts as on, so a click in mid-slide at 35 sends the handle to 0, whichever
    // way it was moving.
    m_flag = value() != 0 ? 1 : 0;
    m_timer.start(kSlideTickMs);
}

void SlideSwitch::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event);
    setCursor(Qt::PointingHandCursor);
}

void SlideSwitch::timercall()
{
    if (m_flag == 0) {
        // From 0 this takes 20 ticks of 5, about 200 ms. setValue() clamps to the slider's range,
        // so the maximum must be at least 100 for the slide to end.
        setValue(value() + kSlideStep);
        if (value() >= kOn) {
            m_flag = 1;
            m_timer.stop();
            emit toggled();
        }
    } else {
        setValue(value() - kSlideStep);
        if (value() <= 0) {
            m_flag = 0;
            m_timer.stop();
            emit toggled();
        }
    }
}

DeepScanSwitch::DeepScanSwitch(QWidget* parent)
    : SlideSwitch(App().bDeepScanSwitch, parent)
{
}

PreviewSwitch::PreviewSwitch(QWidget* parent)
    : SlideSwitch(App().bPreviewSwitch, parent)
{
}

QString DeepScanSwitchSheet(bool on)
{
    return QStringLiteral("QSlider::groove:horizontal {border: 1px;height: 16px;}QSlider::handle:horizontal {image: "
                          "url(:/images/Resources/img_Slider%1.png);width: 17px;height:16px;margin: -5px 0;"
                          "border-radius: 0px;}")
        .arg(on ? QLatin1String("Off") : QLatin1String("On"));
}
