/*
 * Builds the preview dialog's title strip and close button, and replaces the system frame with its
 * own dragging, background and rounded outline. A left press stores the grab point that later
 * moves use, and each resize cuts a new mask.
 */
#include "recovery/gui/results/QPreviewWindow.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

QPreviewWindow::QPreviewWindow(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setWindowFlags(Qt::SplashScreen);
    // The title strip is drawn here rather than taken from a picture.
    label->setStyleSheet(QStringLiteral("QLabel{background-color: rgb(60, 60, 70);}"));
    FileNameLabel->raise();
    m_pCloseButton = new QPushButton(label);
    m_pCloseButton->setGeometry(2, 2, 14, 13);
    m_pCloseButton->setFlat(true);
    m_pCloseButton->setText(QStringLiteral("\u00D7"));
    m_pCloseButton->setToolTip(tr("Close"));
    m_pCloseButton->setStyleSheet(QStringLiteral(
        "QPushButton{color: white; border: none; font-size: 12px; padding: 0px;}"
        "QPushButton:hover{color: rgb(255, 120, 120);}"));
    connect(m_pCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    textEdit->setStyleSheet(App().strScrollBarStyle);
    setWindowOpacity(0.9);
}

void QPreviewWindow::ClearLabel()
{
    PreviewLabel->setPixmap(QIcon(QStringLiteral(":/images/Resources/img_File.png")).pixmap(28, 28));
    // Also hides the dialog and ends a modal exec() with the rejected result.
    reject();
}

void QPreviewWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The pointer's distance from the window corner. With the window at (400, 280), a press at
    // (500, 300) stores (100, 20); moving to (510, 305) then puts the corner at (410, 285).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void QPreviewWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void QPreviewWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(10, 10, 10));
}

void QPreviewWindow::resizeEvent(QResizeEvent* event)
{
    // A mask has a fixed pixel size, so every resize needs a new one. Bits left at color0 are cut
    // away, and color1 stays visible.
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    // Roundness 5 of 100 on each side, as a percentage of the half edges.
    painter.drawRoundedRect(rect(), 5, 5, Qt::RelativeSize);
    // The painter must let go of the bitmap before setMask uses it.
    painter.end();
    setMask(mask);
    QDialog::resizeEvent(event);
}
