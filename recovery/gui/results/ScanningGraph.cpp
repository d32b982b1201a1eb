/*
 * Draws a circular progress gauge in two sizes; the widget classes differ only in the geometry
 * constant they hand to the base class. The setters keep range and value consistent and ask for a
 * repaint, and paintEvent turns the value into an angle and runs the paint steps from back to
 * front on an off-screen image. The phase, the completion flags and the language are read from the
 * application object during painting, so a change there shows only at the next repaint.
 */
#include "recovery/gui/results/ScanningGraph.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QConicalGradient>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Track angles are in sixteenths of a degree, as drawArc expects: 5056 is 316 degrees and 4288 is
// 268, running counter-clockwise. The dots are fixed pixel rectangles that do not scale with the
// widget, so they fit only the size this entry was made for.
const GraphGeometry kLargeGraph{12, 10, 5056, 4288, 0.89, QRectF(32, 172, 5, 5), 5.0,
                                QRect(173, 172, 5, 5), {21, 19, 23}, {18, 16, 20}};
const GraphGeometry kSmallGraph{11, 9, 5072, 4256, 0.86, QRectF(24, 122, 4, 4), 4.0,
                                QRect(122, 122, 5, 5), {15, 14, 17}, {12, 11, 14}};

const QColor kTrackColor(36, 36, 55);
const QColor kDiscColor(96, 96, 109);

QPen PhasePen(const QColor& colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

}  // namespace

QColor GraphPhaseColor(int phase)
{
    static const QColor colours[] = {QColor(255, 96, 0),    QColor(41, 203, 65),  QColor(241, 95, 116),
                                     QColor(0, 255, 210),   QColor(247, 216, 66), QColor(96, 138, 232)};
    // Codes count from 1 and the array from 0, so phase 6 reads index 5. Phase 0 yields a colour
    // whose isValid() is false, which the painting code tests before it changes the pen.
    if (phase < 1 || phase > 6)
        return QColor();
    return colours[phase - 1];
}

// Only a reference to the geometry is kept, so it must outlive the widget; the file-level
// constants do.
CircularGraph::CircularGraph(const GraphGeometry& geometry, QWidget* parent)
    : QWidget(parent), m_geometry(geometry)
{
}

QScanningGraph::QScanningGraph(QWidget* parent) : CircularGraph(kLargeGraph, parent) {}
QScanningSmallGraph::QScanningSmallGraph(QWidget* parent) : CircularGraph(kSmallGraph, parent) {}
QCreateImageGraph::QCreateImageGraph(QWidget* parent) : CircularGraph(kLargeGraph, parent) {}

void CircularGraph::setValue(double value)
{
    if (value == m_value)
        return;
    // Out-of-range values are clamped, not rejected: with the range 0 to 100, 150 is stored as
    // 100. paintProgressArc relies on this to avoid dividing by zero.
    m_value = value < m_minimum ? m_minimum : qMin(m_maximum, value);
    update();
}

void CircularGraph::setValue(int value)
{
    // The conversion selects the double overload; passing the int on would call this same function
    // without end.
    setValue(double(value));
}

void CircularGraph::setRange(double minimum, double maximum)
{
    // Swapped bounds are put in order, so setMinimum(120) with a maximum of 100 gives the range
    // 100 to 120, and a value of 25 is then raised to 100.
    m_minimum = qMin(minimum, maximum);
    m_maximum = qMax(minimum, maximum);
    if (m_minimum > m_value)
        m_value = m_minimum;
    else if (m_value > m_maximum)
        m_value = m_maximum;
    if (!m_gradientStops.isEmpty())
        m_brushDirty = true;
    update();
}

void CircularGraph::setMinimum(double minimum)
{
    setRange(minimum, m_maximum);
}

void CircularGraph::setMaximum(double maximum)
{
    // A new maximum starts the gauge over.
    m_minimum = 0.0;
    // Cleared before the range changes, since setRange alone would keep an old value that still
    // fits: 60 would stay 60 under a new maximum of 200.
    m_value = 0.0;
    setRange(0.0, maximum);
}

void CircularGraph::setDecimalCount(int count)
{
    if (count < 0 || count == m_decimalCount)
        return;
    m_decimalCount = count;
    // The flags do not depend on the decimal count; this call serves for the repaint at its end.
    updateFormatFlags();
}

void CircularGraph::setStartAngle(double angle)
{
    if (angle == m_startAngle)
        return;
    m_startAngle = angle;
    if (!m_gradientStops.isEmpty())
        m_brushDirty = true;
    update();
}

void CircularGraph::setGradientStops(const GradientStops& stops)
{
    if (stops == m_gradientStops)
        return;
    m_gradientStops = stops;
    m_brushDirty = true;
    update();
}

void CircularGraph::updateFormatFlags()
{
    // One bit per placeholder found, so captionText replaces only what the format holds. The
    // default "%p%" gives 2.
    m_formatFlags = 0;
    if (m_format.contains(QLatin1String("%v")))
        m_formatFlags |= 1;
    if (m_format.contains(QLatin1String("%p")))
        m_formatFlags |= 2;
    if (m_format.contains(QLatin1String("%m")))
        m_formatFlags |= 4;
    update();
}

void CircularGraph::refreshArcBrush()
{
    if (!m_brushDirty)
        return;
    // Cleared before setPalette, because a palette change brings another repaint, which must then
    // find nothing left to do.
    m_brushDirty = false;
    // The centre is given as a fraction of the paint device, which StretchToDeviceMode makes valid
    // for any gauge size. Conical positions run counter-clockwise from the start angle, so a stop
    // at 0.25 is entered at 0.75.
    QConicalGradient gradient(0.5, 0.5, m_startAngle);
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    // Reversed positions make the colours run clockwise, the way the sector grows.
    for (const auto& stop : m_gradientStops)
        gradient.setColorAt(1.0 - stop.first, stop.second);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Highlight, QBrush(gradient));
    setPalette(palette);
}

void CircularGraph::paintEvent(QPaintEvent*)
{
    const int side = qMin(width(), height());
    if (side <= 2)
        return;
    const QRectF base(1, 1, side - 2, side - 2);
    // A new QImage has uninitialised pixels, so the backdrop has to cover the whole square before
    // anything else is drawn.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Has to come before paintProgressArc, which takes its fill from the palette's Highlight
    // brush.
    refreshArcBrush();
    paintBackdrop(p, QRectF(0, 0, side, side));
    paintTrack(p, base);
    const double span = m_maximum - m_minimum;
    // The full range covers 270 degrees, so 25 in 0 to 100 gives 67.5. An empty range gives 0
    // instead of a division by zero.
    const double sweep = span > 0 ? 270.0 * (m_value - m_minimum) / span : 0.0;
    paintProgressArc(p, base, m_value, sweep);
    QRectF inner;
    double innerSide = 0;
    computeInnerDisc(base, side, inner, innerSide);
    paintInnerDisc(p, inner);
    paintCaption(p, inner, innerSide, m_value);
    p.end();

    QPainter widget(this);
    widget.fillRect(base, palette().brush(QPalette::Window));
    widget.drawImage(0, 0, image);
}

void CircularGraph::paintBackdrop(QPainter& p, const QRectF& rect)
{
    p.fillRect(rect, palette().brush(QPalette::Window));
}

void CircularGraph::paintTrack(QPainter& p, const QRectF& base)
{
    p.setPen(QPen(QBrush(kTrackColor), m_geometry.trackPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    // For a side of 210 the base is 208 wide and the track 198 by 198. The small gauge at 150 gets
    // 138 by 139, because its height cut is 9 while the width always loses 10.
    const QRectF track(int(base.x() + 5), int(base.y() + 5), int(base.width() - 10),
                       int(base.height() - m_geometry.trackHeightCut));
    p.drawArc(track, m_geometry.trackStart16, m_geometry.trackSpan16);
}

void CircularGraph::paintProgressArc(QPainter& p, const QRectF& base, double value, double sweep)
{
    if (value == m_minimum)
        return;
    // The sector is a full pie slice from the centre, and the negative sweep makes it run
    // clockwise. The inner disc, painted later, covers its middle and leaves a ring.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(base.center());
    path.arcTo(base, m_startAngle, -sweep);
    path.lineTo(base.center());
    p.setBrush(palette().brush(QPalette::Highlight));
    // With a phase outside 1 to 6 the pen left by paintTrack stays in use for the sector and the
    // dots.
    const QColor phase = GraphPhaseColor(App().dwPhase);
    if (phase.isValid())
        p.setPen(PhasePen(phase, m_arcPenWidth));
    p.drawPath(path);

    if (phase.isValid())
        p.setPen(PhasePen(phase, m_geometry.startDotPen));
    // drawArc does not fill, so this brush only shows in the end dot's ellipse.
    p.setBrush(QBrush(Qt::lightGray));
    p.drawArc(m_geometry.startDot, -135 * 16, 180 * 16);

    // The divisor cannot be zero here: the value lies within the range and differs from the
    // minimum, so the maximum must be larger. The end dot appears above 99 percent, not at 99
    // exactly.
    const double percent = (m_value - m_minimum) / (m_maximum - m_minimum) * 100.0;
    if (percent > 99.0) {
        if (phase.isValid())
            p.setPen(PhasePen(phase, 5.0));
        p.drawEllipse(m_geometry.endDot);
    }
}

void CircularGraph::computeInnerDisc(const QRectF&, double side, QRectF& inner, double& innerSide)
{
    // For a side of 210 and a fraction of 0.89 the disc is 186.9 wide, with a margin of 11.55 on
    // each side.
    innerSide = side * m_geometry.innerFraction;
    const double delta = (side - innerSide) * 0.5;
    inner = QRectF(delta, delta, innerSide, innerSide);
}

void CircularGraph::paintInnerDisc(QPainter& p, const QRectF& inner)
{
    p.setPen(QPen(QBrush(kDiscColor), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QBrush(kDiscColor));
    p.drawEllipse(inner);
}

bool CircularGraph::Completed()
{
    // Both flags must be set; the result selects the caption word and the font size table
    // together.
    const GlobalApp& app = App();
    return app.bScannerFlagC && app.bTreeFlag;
}

void CircularGraph::paintCaption(QPainter& p, const QRectF& inner, double, double value)
{
    if (m_format.isEmpty())
        return;
    const GlobalApp& app = App();
    const int* sizes = Completed() ? m_geometry.completedPt : m_geometry.scanningPt;
    // Spanish is tested first and wins if both language flags are set.
    const int size = app.bSpanishLanguage ? sizes[0] : app.bItalianLanguage ? sizes[1] : sizes[2];
    p.setFont(QFont(QStringLiteral("Helvetica Neue"), size));
    p.setPen(QColor(255, 255, 255));
    p.drawText(inner, Qt::AlignCenter, captionText(value));
}

QString CircularGraph::Fixed(double number) const
{
    return QString::asprintf("%.*f", m_decimalCount, number);
}

QString CircularGraph::captionText(double value) const
{
    QString text = m_format;
    if (m_formatFlags & 1)
        text.replace(QLatin1String("%v"), Fixed(value));
    if (m_formatFlags & 2) {
        const double offset = value - m_minimum;
        // A zero offset is handled apart because an empty range would otherwise give 0 divided by
        // 0. With the defaults the text becomes "25.0%" above the status word.
        const double percent = offset == 0 ? 0.0 : offset / (m_maximum - m_minimum) * 100.0;
        text.replace(QLatin1String("%p"), Fixed(percent));
    }
    if (m_formatFlags & 4)
        text.replace(QLatin1String("%m"), Fixed(m_maximum - m_minimum + 1));
    text += QLatin1Char('\n');
    const char* word = Completed() ? "Completed" : "Scanned";
    // The translation context is the run-time class name, so each gauge class needs its own
    // entries for the two words.
    return text + QCoreApplication::translate(metaObject()->className(), word);
}
