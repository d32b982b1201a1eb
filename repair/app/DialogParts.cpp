#include "repair/app/DialogParts.h"

#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"

#include <QApplication>
#include <QEvent>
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
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    const QRect over = owner ? owner->frameGeometry() : desk;
    if (over.isEmpty())
        return;
    const QSize size = dialog->frameGeometry().size().expandedTo(dialog->size());
    QPoint at = over.center() - QPoint(size.width() / 2, size.height() / 2);
    // Wholly on the screen; one taller or wider than it keeps its top left corner,
    // where its caption and the start of its text are, in view.
    if (!desk.isEmpty()) {
        at.setX(qMax(desk.left(), qMin(at.x(), desk.right() + 1 - size.width())));
        at.setY(qMax(desk.top(), qMin(at.y(), desk.bottom() + 1 - size.height())));
    }
    dialog->move(at);
}

namespace {

class CentreOnShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous())
            CentreOverOwner(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void CentreOverOwnerWhenShown(QWidget* dialog)
{
    dialog->installEventFilter(new CentreOnShow(dialog));
}

} // namespace mendora
