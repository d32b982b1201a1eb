#include "repair/app/DialogParts.h"

#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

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

namespace {

// The window a dialog shown now belongs to: the active one, else the main window.
const QWidget* OwnerOf(const QWidget* dialog)
{
    const QWidget* owner = QApplication::activeWindow();
    if (!owner || owner == dialog || !owner->isVisible())
        owner = pMainWin && pMainWin->isVisible() ? pMainWin : nullptr;
    return owner;
}

void CentreOver(QWidget* dialog, const QWidget* owner)
{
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

} // namespace

void CentreOverOwner(QWidget* dialog)
{
    CentreOver(dialog, OwnerOf(dialog));
}

namespace {

// A window the window manager decorates learns the size of its frame only some
// time after it is shown, and no event says so: it is looked for briefly and
// the window centred again once it is known.
class CentreOnShow : public QObject
{
public:
    explicit CentreOnShow(QWidget* window) : QObject(window), m_pWindow(window)
    {
        m_FrameWatch.setInterval(kFrameWatchMs);
        connect(&m_FrameWatch, &QTimer::timeout, this, &CentreOnShow::LookForFrame);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            m_pOwner = OwnerOf(m_pWindow);
            CentreOver(m_pWindow, m_pOwner);
            m_nLooks = 0;
            if (FrameUnknown())
                m_FrameWatch.start();
        } else if (event->type() == QEvent::Hide) {
            m_FrameWatch.stop();
        }
        return false;
    }

private:
    bool FrameUnknown() const
    {
        return m_pWindow->frameGeometry() == m_pWindow->geometry()
            && !m_pWindow->windowFlags().testFlag(Qt::FramelessWindowHint);
    }
    void LookForFrame()
    {
        // Over the window it was shown over: the dialog itself is active by now.
        if (!FrameUnknown())
            CentreOver(m_pWindow, m_pOwner);
        if (!FrameUnknown() || ++m_nLooks >= kFrameLooks)
            m_FrameWatch.stop();
    }

    static constexpr int kFrameWatchMs = 25;
    static constexpr int kFrameLooks = 40;
    QWidget* m_pWindow;
    QPointer<const QWidget> m_pOwner;
    QTimer m_FrameWatch;
    int m_nLooks = 0;
};

} // namespace

void CentreOverOwnerWhenShown(QWidget* dialog)
{
    dialog->installEventFilter(new CentreOnShow(dialog));
}

} // namespace mendora
