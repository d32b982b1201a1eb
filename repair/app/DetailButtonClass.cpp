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

void DetailButtonClass::ShowSummary(const QString& text, QSize labelSize, int rowTop)
{
    DiskDetailsLabel->setFixedSize(labelSize);
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(12);
    DiskDetailsLabel->setFont(font);
    DiskDetailsLabel->setAlignment(Qt::AlignLeft);
    DiskDetailsLabel->setText(text);
    setGeometry(241, rowTop + 35, 211, 111);
    show();
    raise();
}

bool DetailButtonClass::OpensOnPress(const QPushButton* button, quint32 selectedId)
{
    if (isVisible()) {
        hide();
        return false;
    }
    return button && selectedId != 0;
}

} // namespace mendora
