#include "recovery/gui/image/SpanSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <algorithm>

SpanSlider::SpanSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    connect(this, &QSlider::rangeChanged, this, [this](int minimum, int maximum) {
        setSpanRange(minimum, maximum);
    });
}

void SpanSlider::setSpanRange(int minimum, int maximum)
{
    if (minimum != this->minimum() || maximum != this->maximum()) {
        setRange(minimum, maximum);   // comes back here through rangeChanged
        return;
    }
    setLowerValue(m_lower);
    setUpperValue(m_upper);
}

void SpanSlider::setLowerValue(int value)
{
    // One value apart from the upper handle, so the two never sit on each other.
    const int top = std::max(minimum(), m_upper > minimum() ? m_upper - 1 : minimum());
    value = std::clamp(value, minimum(), top);
    if (value == m_lower)
        return;
    m_lower = value;
    update();
    emit lowerValueChanged(value);
}

void SpanSlider::setUpperValue(int value)
{
    const int bottom = std::min(maximum(), m_lower < maximum() ? m_lower + 1 : maximum());
    value = std::clamp(value, bottom, maximum());
    if (value == m_upper)
        return;
    m_upper = value;
    update();
    emit upperValueChanged(value);
}

QRect SpanSlider::HandleRect(int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = value;
    option.sliderValue = value;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int SpanSlider::ValueAt(int x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int handle = HandleRect(minimum()).width();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - handle / 2,
                                           std::max(1, groove.width() - handle));
}

void SpanSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove;
    painter.drawComplexControl(QStyle::CC_Slider, option);
    for (int value : {m_lower, m_upper}) {
        initStyleOption(&option);
        option.subControls = QStyle::SC_SliderHandle;
        option.sliderPosition = value;
        option.sliderValue = value;
        painter.drawComplexControl(QStyle::CC_Slider, option);
    }
}

void SpanSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int x = event->position().toPoint().x();
    const int toLower = std::abs(HandleRect(m_lower).center().x() - x);
    const int toUpper = std::abs(HandleRect(m_upper).center().x() - x);
    m_pressed = toLower <= toUpper && !(toLower == toUpper && x > HandleRect(m_lower).center().x())
                    ? LowerHandle
                    : UpperHandle;
    mouseMoveEvent(event);
    event->accept();
}

void SpanSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed == NoHandle) {
        event->ignore();
        return;
    }
    const int value = ValueAt(event->position().toPoint().x());
    if (m_pressed == LowerHandle)
        setLowerValue(value);
    else
        setUpperValue(value);
    event->accept();
}

void SpanSlider::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = NoHandle;
    event->accept();
}
