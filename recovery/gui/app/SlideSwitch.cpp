#include "recovery/gui/app/SlideSwitch.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/MainChrome.h"

#include <QGridLayout>
#include <QLabel>

#include <QMouseEvent>

namespace {

constexpr int kSlideTickMs = 10;
constexpr int kSlideStep = 5;
constexpr int kOn = 100;

} // namespace

SlideSwitch::SlideSwitch(quint8& flag, QWidget* parent)
    : QSlider(parent), m_flag(flag)
{
    connect(&m_timer, &QTimer::timeout, this, &SlideSwitch::timercall);
}

// The handle is never dragged: a press only prepares the click.
void SlideSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void SlideSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_flag = value() != 0 ? 1 : 0;
    m_timer.start(kSlideTickMs);
}

void SlideSwitch::enterEvent(QEnterEvent* event)
{
    Q_UNUSED(event);
    setCursor(Qt::PointingHandCursor);
}

void SlideSwitch::timercall()
{
    if (m_flag == 0) {
        setValue(value() + kSlideStep);
        if (value() >= kOn) {
            m_flag = 1;
            m_timer.stop();
            emit toggled();
        }
    } else {
        setValue(value() - kSlideStep);
        if (value() <= 0) {
            m_flag = 0;
            m_timer.stop();
            emit toggled();
        }
    }
}

DeepScanSwitch::DeepScanSwitch(QWidget* parent)
    : SlideSwitch(App().bDeepScanSwitch, parent)
{
}

PreviewSwitch::PreviewSwitch(QWidget* parent)
    : SlideSwitch(App().bPreviewSwitch, parent)
{
}

QString DeepScanSwitchSheet(bool on)
{
    return QStringLiteral("QSlider::groove:horizontal {border: 1px;height: 16px;}QSlider::handle:horizontal {image: "
                          "url(:/images/Resources/img_Slider%1.png);width: 17px;height:16px;margin: -5px 0;"
                          "border-radius: 0px;}")
        .arg(on ? QLatin1String("Off") : QLatin1String("On"));
}

DeepScanPanel* DeepScanPanel::CreateIfConfigured(quint8& flag, QWidget* window)
{
    return ConfigFlag(QStringLiteral("DeepScanSlider")) ? new DeepScanPanel(flag, window) : nullptr;
}

DeepScanPanel::DeepScanPanel(quint8& flag, QWidget* window) : QFrame(window), m_flag(flag)
{
    GlobalApp& app = App();
    m_pPicture = new QLabel(this);
    m_pPicture->setFixedSize(29, 16);
    m_pCaption = Caption(tr("Deep Scan"), 13);
    m_pCaption->setAlignment(Qt::AlignVCenter);
    if (app.bGermanLanguage)
        m_pCaption->setFixedSize(160, 16);
    else if (app.bFrenchLanguage || app.bSpanishLanguage)
        m_pCaption->setFixedSize(210, 20);
    else if (app.bItalianLanguage)
        m_pCaption->setFixedHeight(20);
    else
        m_pCaption->setFixedSize(120, 16);
    m_pSwitch = new DeepScanSwitch(m_pPicture);
    m_pSwitch->setRange(0, 100);
    m_pSwitch->setOrientation(Qt::Horizontal);
    m_pSwitch->setFixedSize(29, 16);
    setFixedHeight(45);
    setToolTip(tr("Enable in case of a severe corruption for a thorough scan"));
    auto* grid = BareGrid(this);
    grid->setColumnMinimumWidth(0, 15);
    grid->addWidget(m_pPicture, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnMinimumWidth(2, 5);
    grid->addWidget(m_pCaption, 0, 3, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(4, 1);
    Reset();
    ShowState();
}

bool DeepScanPanel::IsOn() const
{
    return m_pSwitch->value() >= 50;
}

void DeepScanPanel::ShowState()
{
    const bool on = IsOn();
    m_pCaption->setText(tr("Deep Scan"));
    m_pPicture->setPixmap(QPixmap(on ? QStringLiteral(":/images/Resources/img_TurnoffPreview.png")
                                     : QStringLiteral(":/images/Resources/img_TurnonPreview.png")));
    m_pSwitch->setStyleSheet(DeepScanSwitchSheet(on));
    m_pSwitch->setValue(on ? 100 : 0);
    m_flag = on ? 1 : 0;
}

void DeepScanPanel::Reset()
{
    m_flag = 0;
    m_pSwitch->setValue(0);
}
