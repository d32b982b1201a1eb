#pragma once
#include <QColor>
#include <QPair>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

class QPainter;

// What sets one size of the circular gauge apart from another.
struct GraphGeometry {
    int trackPenWidth;
    int trackHeightCut;          // the track rectangle's height is the base height minus this
    int trackStart16, trackSpan16;
    double innerFraction;
    QRectF startDot;
    double startDotPen;
    QRect endDot;
    int scanningPt[3];           // Spanish, Italian, other languages
    int completedPt[3];
};

// Circular progress gauge: a dark track of about 270 degrees, a sector in the
// phase colour that grows clockwise with the value, a centre disc and a
// two-line caption (percentage, "Scanned" or "Completed").
class CircularGraph : public QWidget
{
    Q_OBJECT

public:
    using GradientStops = QVector<QPair<double, QColor>>;

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    double startAngle() const { return m_startAngle; }
    int decimalCount() const { return m_decimalCount; }

    void setDecimalCount(int count);
    void setStartAngle(double angle);
    void setGradientStops(const GradientStops& stops);

    QSize minimumSizeHint() const override { return QSize(32, 32); }
    int heightForWidth(int width) const override { return width; }
    bool hasHeightForWidth() const override { return true; }

    virtual QString captionText(double value) const;

public slots:
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setValue(double value);
    void setValue(int value);

protected:
    CircularGraph(const GraphGeometry& geometry, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    virtual void paintBackdrop(QPainter& p, const QRectF& rect);
    virtual void paintTrack(QPainter& p, const QRectF& base);
    virtual void paintProgressArc(QPainter& p, const QRectF& base, double value, double sweep);
    virtual void computeInnerDisc(const QRectF& base, double side, QRectF& inner, double& innerSide);
    virtual void paintInnerDisc(QPainter& p, const QRectF& inner);
    virtual void paintCaption(QPainter& p, const QRectF& inner, double innerSide, double value);
    virtual void updateFormatFlags();

private:
    void refreshArcBrush();
    static bool Completed();
    QString Fixed(double number) const;

    const GraphGeometry& m_geometry;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_value = 25.0;
    double m_startAngle = 90.0;
    double m_arcPenWidth = 1.0;
    GradientStops m_gradientStops;
    bool m_brushDirty = false;
    QString m_format = QStringLiteral("%p%");
    int m_decimalCount = 1;
    int m_formatFlags = 2;
};

// The scan page's large gauge (210 x 210).
class QScanningGraph : public CircularGraph
{
    Q_OBJECT
public:
    explicit QScanningGraph(QWidget* parent = nullptr);
};

// The scan page's small gauge (150 x 150).
class QScanningSmallGraph : public CircularGraph
{
    Q_OBJECT
public:
    explicit QScanningSmallGraph(QWidget* parent = nullptr);
};

// The imaging window's gauge, drawn like the large scan gauge.
class QCreateImageGraph : public CircularGraph
{
    Q_OBJECT
public:
    explicit QCreateImageGraph(QWidget* parent = nullptr);
};

// The colour of a scan phase (1 to 6) on the gauges; invalid for any other code.
QColor GraphPhaseColor(int phase);
