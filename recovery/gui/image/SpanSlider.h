#pragma once
#include <QSlider>

// A horizontal slider with two handles on one groove: the lower and the upper
// end of a span. The handles never cross or overlap.
class SpanSlider : public QSlider
{
    Q_OBJECT

public:
    explicit SpanSlider(QWidget* parent = nullptr);

    int lowerValue() const { return m_lower; }
    int upperValue() const { return m_upper; }

    // Sets the range and clamps both handles into it.
    void setSpanRange(int minimum, int maximum);

public slots:
    void setLowerValue(int value);
    void setUpperValue(int value);

signals:
    void lowerValueChanged(int value);
    void upperValueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Handle { NoHandle, LowerHandle, UpperHandle };
    QRect HandleRect(int value) const;
    int ValueAt(int x) const;

    int m_lower = 0;
    int m_upper = 0;
    Handle m_pressed = NoHandle;
};
