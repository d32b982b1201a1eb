#include "repair/app/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QtMath>

namespace mendora {

namespace {

constexpr qreal kSmallestPoints = 7.0;
constexpr qreal kStep = 0.5;

bool LabelFits(const QLabel* label)
{
    if (label->text().isEmpty())
        return true;
    if (label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height();
    const QSize need = label->sizeHint();
    return need.width() <= label->width() && need.height() <= label->height() + 2;
}

bool ButtonFits(const QAbstractButton* button)
{
    if (button->text().isEmpty())
        return true;
    if (qobject_cast<const QCheckBox*>(button))
        return button->sizeHint().width() <= button->width();
    // Picture buttons draw no frame: the text needs its own width and a little room.
    return button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width();
}

bool Fits(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return LabelFits(label);
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return ButtonFits(button);
    return true;
}

// A font's size in its own unit: points, or pixels for a font sized in pixels.
qreal PointsOf(const QWidget* w)
{
    const QFont& font = w->font();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
}

void SetPoints(QWidget* w, qreal points)
{
    QFont font = w->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qFloor(points)));
    else
        font.setPointSizeF(points);
    w->setFont(font);
}

// The largest size, not above the widget's own, at which it shows its text whole.
qreal FittingPoints(QWidget* w)
{
    const qreal own = PointsOf(w);
    qreal points = own;
    while (!Fits(w) && points - kStep >= kSmallestPoints) {
        points -= kStep;
        SetPoints(w, points);
    }
    SetPoints(w, own);
    return points;
}

} // namespace

void FitTexts(const QList<QWidget*>& group)
{
    qreal smallest = 0;
    bool shrink = false;
    for (QWidget* w : group) {
        const qreal points = FittingPoints(w);
        shrink |= points < PointsOf(w);
        smallest = smallest == 0 ? points : qMin(smallest, points);
    }
    if (!shrink)
        return;
    for (QWidget* w : group)
        if (PointsOf(w) > smallest)
            SetPoints(w, smallest);
}

void FitAllTexts(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        FitTexts({label});
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        FitTexts({button});
}

} // namespace mendora
