#include "repair/app/DetailButtonClass.h"

namespace mendora {

DetailButtonClass::DetailButtonClass(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    DetailsButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Full_Screen.png)}"
        "QPushButton:hover { border-image: url(:/images/Full_Screen.png)}"
        "QPushButton:pressed { border-image: url(:/images/Full_Screen.png);}"));
    frame->setStyleSheet(QStringLiteral(
        "QFrame, QLabel, QToolTip {border: 2px solid #5F5F6C ;border-radius: 5px;padding: 2px;}"));
    DiskDetailsLabel->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    setWindowFlags(Qt::FramelessWindowHint);
    DetailsButton->setCursor(Qt::PointingHandCursor);
}

} // namespace mendora
