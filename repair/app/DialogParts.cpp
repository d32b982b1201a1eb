#include "repair/app/DialogParts.h"

#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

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

void CentreOverOwner(QWidget* dialog)
{
    const QWidget* owner = QApplication::activeWindow();
    if (!owner || owner == dialog || !owner->isVisible())
        owner = pMainWin && pMainWin->isVisible() ? pMainWin : nullptr;
    QRect over;
    if (owner)
        over = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    if (over.isEmpty())
        return;
    const QSize size = dialog->frameGeometry().size().expandedTo(dialog->size());
    dialog->move(over.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace mendora
