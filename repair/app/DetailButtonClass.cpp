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

void DetailButtonClass::ShowSummary(const QString& text, QSize labelSize)
{
    DiskDetailsLabel->setFixedSize(labelSize);
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(12);
    DiskDetailsLabel->setFont(font);
    DiskDetailsLabel->setAlignment(Qt::AlignLeft);
    DiskDetailsLabel->setText(text);
    show();
    raise();
}

QRect DetailButtonClass::PlaceBeside(int rowTop, const QRect& keepClear, int pageHeight)
{
    QRect card(241, rowTop + 35, 211, 111);
    if (keepClear.isEmpty() || !card.intersects(keepClear))
        return card;
    const int gap = 4;
    const int above = keepClear.top() - gap - card.height();
    const int below = keepClear.bottom() + 1 + gap;
    const bool aboveFits = above >= 0;
    const bool belowFits = below + card.height() <= pageHeight;
    const bool aboveNearer = card.top() - above <= below - card.top();
    card.moveTop(aboveFits && (aboveNearer || !belowFits) ? above : below);
    return card;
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
