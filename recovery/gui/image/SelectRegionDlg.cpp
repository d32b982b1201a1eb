#include "recovery/gui/image/SelectRegionDlg.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/image/SpanSlider.h"

#include <QCloseEvent>
#include <QLabel>

#include <algorithm>
#include <climits>

namespace {

// Spin boxes and slider hold 32-bit values: larger values stop at the top
// instead of wrapping to their low bits.
int ToDialogValue(quint64 value)
{
    return int(std::min<quint64>(value, INT_MAX));
}

bool OnlyDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

} // namespace

SelectRegionDlg::SelectRegionDlg(QWidget* parent) : Frameless<QDialog>(parent)
{
    setupUi(this);
    CreateRuler();
    SetUpFramelessDialog(this, m_pTitleLabel, m_pBackgroundFrame, tr("Select Region"));
    CloseButton->setStyleSheet(
        "QPushButton{border-image: url(:/images/Preferences/img_ActiveMediumSmall.png)}"
        "QPushButton:hover { border-image: url(:/images/Preferences/img_ActiveMediumSmall.png)}"
        "QPushButton:pressed { border-image: url(:/images/Preferences/img_ActiveMediumSmall.png);}");
    connect(CloseButton, &QPushButton::clicked, this, &SelectRegionDlg::OnSetRange);
}

void SelectRegionDlg::CreateRuler()
{
    const int width = ScaleFrame->width();
    const int tenth = width / 10;
    QFont numbers(QStringLiteral("Helvetica Neue"), 10);
    for (int i = 0; i <= 10; ++i) {
        auto* label = new QLabel(QString::number(i * 10), ScaleFrame);
        label->setFont(numbers);
        label->adjustSize();
        const int x = i == 0 ? 0 : i == 10 ? width - label->width() : i * tenth - label->width() / 2;
        label->move(x, 0);
        m_Ruler << label;

        auto* tick = new QLabel(ScaleFrame);
        tick->setPixmap(QPixmap(QStringLiteral(":/images/CreateImage/img_BigVLine.png")));
        tick->setScaledContents(true);
        tick->setGeometry(i == 10 ? 10 * tenth - 1 : i * tenth, 20, 1, 10);
        m_Ruler << tick;
        for (int f = 1; f <= 4 && i < 10; ++f) {
            auto* small = new QLabel(ScaleFrame);
            small->setPixmap(QPixmap(QStringLiteral(":/images/CreateImage/img_SmallVLine.png")));
            small->setScaledContents(true);
            small->setGeometry(i * tenth + f * tenth / 5, 25, 1, 5);
            m_Ruler << small;
        }
    }
}

void SelectRegionDlg::CreateSpanSlider()
{
    m_pSpanSlider = new SpanSlider(m_pBackgroundFrame);
    m_pSpanSlider->setStyleSheet(
        "QSlider::groove:horizontal {border: 1px solid #999999;height: 8px;background: "
        "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #B1B1B1, stop:1 #c4c4c4);margin: 2px 0;}"
        "QSlider::handle:horizontal {image: url(:/images/CreateImage/img_Tick.png);width: 18px;"
        "margin: -2px 0;border-radius: 3px;}");
    const QRect ruler = ScaleFrame->geometry();
    m_pSpanSlider->setGeometry(ruler.left() - 9, ruler.bottom() + 1 + 4, ruler.width() + 19, 8);
    m_pSpanSlider->setTickPosition(QSlider::NoTicks);
    m_pSpanSlider->setTickInterval(1);
    connect(StartingSectorSpinBox, &QSpinBox::valueChanged, m_pSpanSlider, &SpanSlider::setLowerValue);
    connect(EndingSectorSpinBox, &QSpinBox::valueChanged, m_pSpanSlider, &SpanSlider::setUpperValue);
    connect(m_pSpanSlider, &SpanSlider::lowerValueChanged, StartingSectorSpinBox, &QSpinBox::setValue);
    connect(m_pSpanSlider, &SpanSlider::upperValueChanged, EndingSectorSpinBox, &QSpinBox::setValue);
}

void SelectRegionDlg::SetRegionRange()
{
    GlobalApp& app = App();
    app.bRegionScaled = 0;
    quint64 first = app.nSourceFirstSector;
    quint64 end = app.nSourceEndSector;
    if (first > kScaleThreshold || end > kScaleThreshold) {
        app.bRegionScaled = 1;
        app.nRegionFirstRemainder = first % 8;
        app.nRegionEndRemainder = end % 8;
        first /= 8;
        end /= 8;
    }
    app.nRegionFirst = first;
    app.nRegionEnd = end;
    app.nImageFirstSector = first;
    app.nImageEndSector = end;

    const int low = ToDialogValue(first);
    const int high = ToDialogValue(end);
    if (m_pSpanSlider) {
        const QSignalBlocker quiet(m_pSpanSlider);
        m_pSpanSlider->setRange(low, high);
        m_pSpanSlider->setUpperValue(high);
        m_pSpanSlider->setLowerValue(low);
        m_pSpanSlider->setUpperValue(high);
    }
    for (QSpinBox* box : {StartingSectorSpinBox, EndingSectorSpinBox})
        box->setRange(low, high);
    StartingSectorSpinBox->setValue(low);
    EndingSectorSpinBox->setValue(high);
}

void SelectRegionDlg::StoreImageRange(quint64 first, quint64 end)
{
    GlobalApp& app = App();
    // A value at the edge of the source stands for the source's own sector,
    // also where the box could not hold the whole value.
    auto toSectors = [&app](quint64 value, quint64 edge, quint64 remainder, quint64 sourceEdge) {
        if (value == quint64(ToDialogValue(edge)))
            return sourceEdge;
        return app.bRegionScaled ? value * 8 + remainder : value;
    };
    app.nImageFirstSector = toSectors(first, app.nRegionFirst, app.nRegionFirstRemainder, app.nSourceFirstSector);
    app.nImageEndSector = toSectors(end, app.nRegionEnd, app.nRegionEndRemainder, app.nSourceEndSector);
}

bool SelectRegionDlg::ApplyRange()
{
    GlobalApp& app = App();
    app.bRegionResetPending = 0;
    const QString startText = StartingSectorSpinBox->cleanText();
    const QString endText = EndingSectorSpinBox->cleanText();
    bool valid = !startText.isEmpty() && !endText.isEmpty() && OnlyDigits(startText) && OnlyDigits(endText);
    const qint64 start = startText.toLongLong();
    const qint64 end = endText.toLongLong();
    valid = valid && start < end && start >= 0 && end > 0 && quint64(start) >= app.nRegionFirst
            && quint64(end) <= app.nRegionEnd;
    if (valid) {
        StoreImageRange(quint64(start), quint64(end));
        return true;
    }
    app.ShowMediumMessage(2, tr("Invalid range selected."),
                          tr("In case of invalid range, complete sectors will be selected by default."));
    StartingSectorSpinBox->setValue(ToDialogValue(app.nRegionFirst));
    EndingSectorSpinBox->setValue(ToDialogValue(app.nRegionEnd));
    StoreImageRange(app.nRegionFirst, app.nRegionEnd);
    return true;
}

void SelectRegionDlg::OnSetRange()
{
    ApplyRange();
    close();
}

void SelectRegionDlg::closeEvent(QCloseEvent* event)
{
    if (ApplyRange())
        event->accept();
    else
        event->ignore();
}
