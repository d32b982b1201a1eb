#pragma once
#include <QLabel>
#include <QString>

// Why a label does not show its whole text where it stands; empty when it does.
// A wrapped text may need no more height than the label has, an unwrapped one no
// more width, and the label must lie inside each widget it sits in.
inline QString TextCutReason(const QLabel& label)
{
    const QString name = label.objectName().isEmpty() ? label.text().left(40) : label.objectName();
    if (label.wordWrap()) {
        const int needed = label.heightForWidth(label.width());
        if (needed > label.height())
            return QStringLiteral("%1 needs %2 px of height, has %3").arg(name).arg(needed).arg(label.height());
    } else if (label.sizeHint().width() > label.width()) {
        return QStringLiteral("%1 needs %2 px of width, has %3").arg(name).arg(label.sizeHint().width()).arg(label.width());
    }
    for (const QWidget* w = &label; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QRect inParent(label.mapTo(parent, QPoint(0, 0)), label.size());
        if (!parent->rect().contains(inParent))
            return QStringLiteral("%1 reaches out of %2").arg(name, parent->objectName());
    }
    return QString();
}
