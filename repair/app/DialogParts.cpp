#include "repair/app/DialogParts.h"

#include <QLabel>

namespace mendora {

QString PictureButtonStyle(const QString& picture)
{
    return QStringLiteral("QPushButton{border-image: url(:/images/%1)}"
                          "QPushButton:hover { border-image: url(:/images/%1)}"
                          "QPushButton:pressed { border-image: url(:/images/%1);}")
        .arg(picture);
}

QLabel* AddCaptionTitle(QLabel* strip, const QString& text, QSize size)
{
    auto* title = new QLabel(strip);
    title->setStyleSheet(QStringLiteral("QLabel { background : rgb(45,45,70); color : grey;}"));
    QFont font(QStringLiteral("Helvetica Neue"), 11);
    font.setBold(true);
    title->setFont(font);
    title->setText(text);
    title->setFixedSize(size);
    title->setAutoFillBackground(true);
    title->setAlignment(Qt::AlignCenter);
    return title;
}

} // namespace mendora
