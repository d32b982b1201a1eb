#pragma once
#include <QSize>
#include <QString>

class QLabel;

namespace mendora {

// Style sheet that draws a push button from one of the program's pictures in
// every state, e.g. PictureButtonStyle("Cont_Saving_normal.png").
QString PictureButtonStyle(const QString& picture);

// The grey title centred on a dialog's dark caption strip, covering `size` of it.
QLabel* AddCaptionTitle(QLabel* strip, const QString& text, QSize size);

} // namespace mendora
