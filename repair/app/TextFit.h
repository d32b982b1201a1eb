#pragma once
#include <QList>

class QWidget;

namespace mendora {

// The forms were drawn for a font this system may not have: a text that would
// be cut by its widget gets a smaller type instead, the same for every widget of
// one group so that rows of a column stay alike. Labels (plain or rich text,
// one line or wrapped) and buttons are fitted; a rich text must take its size
// from the widget's font, not from a size of its own.
void FitTexts(const QList<QWidget*>& group);

// Every label and button under `root` fitted, each group of its own.
void FitAllTexts(QWidget* root);

} // namespace mendora
