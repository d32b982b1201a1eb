#pragma once
#include <QFrame>
#include <QSlider>
#include <QString>
#include <QTimer>

// An on/off switch whose handle slides to its end when clicked. The state is a
// flag of GlobalApp (1 = on); while sliding the flag says where the switch
// comes from. The owner sets the range 0..100.
class SlideSwitch : public QSlider
{
    Q_OBJECT

public:
    SlideSwitch(quint8& flag, QWidget* parent);

signals:
    void toggled();

public slots:
    void timercall();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    quint8& m_flag;
    QTimer m_timer;
};

// The style of the deep-scan switch: the handle's picture for on or off.
QString DeepScanSwitchSheet(bool on);

// The deep-scan switch of the drive, image and lost-volume windows.
class DeepScanSwitch : public SlideSwitch
{
    Q_OBJECT

public:
    explicit DeepScanSwitch(QWidget* parent = nullptr);
};

class QLabel;

// The deep-scan panel of the drive, image and lost-volume windows: the switch,
// its picture and caption. Each window names the flag the panel keeps.
class DeepScanPanel : public QFrame
{
    Q_OBJECT

public:
    // Null when the configuration has no "DeepScanSlider". Building it turns the flag off.
    static DeepScanPanel* CreateIfConfigured(quint8& flag, QWidget* window);

    DeepScanSwitch* Switch() const { return m_pSwitch; }
    // Whether the switch stands (or settles) at on.
    bool IsOn() const;
    // Settles the switch at on or off by its value and sets the flag to match.
    void ShowState();
    // Off; the picture follows with ShowState.
    void Reset();

private:
    DeepScanPanel(quint8& flag, QWidget* window);

    quint8& m_flag;
    QLabel* m_pPicture = nullptr;
    QLabel* m_pCaption = nullptr;
    DeepScanSwitch* m_pSwitch = nullptr;
};

// The switch for previews during a scan.
class PreviewSwitch : public SlideSwitch
{
    Q_OBJECT

public:
    explicit PreviewSwitch(QWidget* parent = nullptr);
};
