#include "repair/app/DetailButtonClass.h"

#include "repair/app/TextFit.h"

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

void DetailButtonClass::ShowSummary(const QString& text, QSize labelSize, int widest)
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(12);
    DiskDetailsLabel->setFont(font);
    DiskDetailsLabel->setAlignment(Qt::AlignLeft);
    DiskDetailsLabel->setText(text);
    // The form's size at least, larger where the text needs it (a long name, this
    // system's font), never wider than `widest`: there the type gets smaller.
    const QSize need = DiskDetailsLabel->sizeHint();
    const QSize card(qBound(kCardSize.width(), need.width() + 2, qMax(widest, kCardSize.width())),
                     qMax(kCardSize.height(), need.height() + 2));
    const QSize label = card.width() > kCardSize.width() || card.height() > kCardSize.height()
                            ? card - QSize(2, 2)
                            : labelSize;
    DiskDetailsLabel->setFixedSize(label);
    FitTexts({DiskDetailsLabel});
    resize(card);
    frame->setGeometry(0, 0, card.width(), card.height());
    DetailsButton->move(card.width() - (kCardSize.width() - kFormButtonX), DetailsButton->y());
    show();
    raise();
}

QRect DetailButtonClass::PlaceBeside(int rowTop, const QRect& keepClear, int bottom, QSize size)
{
    const int gap = 4;
    QRect card(QPoint(241, rowTop + 35), size);
    // A low row's card stands just above the bottom line instead of over it.
    card.moveTop(qMax(0, qMin(card.top(), bottom - gap - card.height())));
    if (keepClear.isEmpty() || !card.intersects(keepClear))
        return card;
    const int above = keepClear.top() - gap - card.height();
    const int below = keepClear.bottom() + 1 + gap;
    const bool aboveFits = above >= 0;
    const bool belowFits = below + card.height() + gap <= bottom;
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
