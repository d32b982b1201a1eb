#pragma once
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace mendora {

// Style sheet that draws a push button from one of the program's pictures in
// every state, e.g. PictureButtonStyle("Cont_Saving_normal.png").
QString PictureButtonStyle(const QString& picture);

// The grey title centred on a dialog's dark caption strip, covering `size` of it.
QLabel* AddCaptionTitle(QLabel* strip, const QString& text, QSize size);

// Moves a dialog that is about to show over the middle of the window it belongs
// to: the active window, else the main window, else the screen; always wholly
// on that screen as far as it fits. The dialogs have no parent, so the window
// system alone (with none, the screen's corner) would decide where they open.
void CentreOverOwner(QWidget* dialog);
// The same each time the dialog is shown by the program.
void CentreOverOwnerWhenShown(QWidget* dialog);

} // namespace mendora
