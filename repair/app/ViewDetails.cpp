#include "repair/app/ViewDetails.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mendora {

namespace {

const QString kThinScrollBar = QStringLiteral(
    "QScrollBar:vertical {border: none;background: none;width: 10px;margin: 10px 0 26px 0;}"
    "QScrollBar::handle:vertical {background: #2D2D46;min-height: 10px;}"
    "QScrollBar::add-line:vertical {background: none;height: 10px;subcontrol-position: bottom;"
    "subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical {background: none;height: 10px;subcontrol-position: top left;"
    "subcontrol-origin: margin; position: absolute;}");

} // namespace

ViewDetails::ViewDetails(QWidget* page) : QDialog(page)
{
    setupUi(this);
    // With a parent this makes the pane a child widget of the page.
    setWindowFlags(Qt::FramelessWindowHint);
    OnInit();
    ConnectSignals();
}

void ViewDetails::OnInit()
{
    btn_Close->setStyleSheet(QStringLiteral(
        "QPushButton{min-height: 16px;min-width: 16px; border-image: url(:/images/img_ClosePress.png)}"
        "QPushButton:hover { border-image: url(:/images/img_ClosePress.png)}"
        "QPushButton:pressed { border-image: url(:/images/img_ClosePress.png);}"
        "QPushButton:disabled { border-image: url(:/images/img_ClosePress.png);}"
        "QToolTip { color: #000000; background-color: #ffffff; border: 1px solid back; }"));
    btn_Close->setToolTip(QStringLiteral("Close"));
}

void ViewDetails::ConnectSignals()
{
    textBrowser->setStyleSheet(kThinScrollBar);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 5, 10, 0);
    top->addWidget(new QLabel(this), 1);
    top->addWidget(btn_Close);
    auto* pane = new QVBoxLayout(this);
    pane->setSpacing(0);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->addLayout(top);
    pane->addWidget(textBrowser);
}

void ViewDetails::Place()
{
    if (QWidget* page = parentWidget())
        setGeometry(241, 2, page->width() - 245, page->height() - 2);
}

void ViewDetails::ShowOutput(const QString& output)
{
    Place();
    show();
    textBrowser->setStyleSheet(kThinScrollBar + QStringLiteral("QTextBrowser {color : white;}"));
    textBrowser->setFont(QFont(QStringLiteral("Andale Mono"), 13));
    textBrowser->setTextInteractionFlags(Qt::NoTextInteraction);
    textBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBrowser->setPlainText(output);
}

} // namespace mendora
