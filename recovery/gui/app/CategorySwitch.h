#pragma once
#include <QSlider>
#include <QTimer>

// A two-position switch of the home window. Its on/off state lives in a byte of
// GlobalApp, where the scan set-up reads it; the widget only animates the handle
// between the rest positions 15 (off) and 85 (on).
class CategorySwitch : public QSlider
{
    Q_OBJECT

public:
    static constexpr int kOff = 15;
    static constexpr int kOn = 85;

    // Slides the handle to the other rest position as the program's move;
    // autotoggled() follows when it comes to rest.
    void StartAutoToggle();
    // True while the handle moves: a switch at rest signals nothing more.
    bool IsSliding() const { return timer.isActive() || autotimer.isActive(); }

signals:
    void toggled();
    void autotoggled();

protected:
    CategorySwitch(QWidget* parent, quint8& state, int autoStep);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private slots:
    void timercall();
    void autotimercall();

private:
    // One tick of a slide; true when the handle came to rest.
    bool Step(int step);

    QTimer timer;
    QTimer autotimer;
    quint8& m_State;
    int m_AutoStep;
};

class RecoverEverythingSwitch : public CategorySwitch
{
    Q_OBJECT
public:
    explicit RecoverEverythingSwitch(QWidget* parent);
};

class RecoverDocumentsSwitch : public CategorySwitch
{
    Q_OBJECT
public:
    explicit RecoverDocumentsSwitch(QWidget* parent);
};

class RecoverEmailsSwitch : public CategorySwitch
{
    Q_OBJECT
public:
    explicit RecoverEmailsSwitch(QWidget* parent);
};

class RecoverVideosSwitch : public CategorySwitch
{
    Q_OBJECT
public:
    explicit RecoverVideosSwitch(QWidget* parent);
};

class RecoverAudiosSwitch : public CategorySwitch
{
    Q_OBJECT
public:
    explicit RecoverAudiosSwitch(QWidget* parent);
};

class RecoverPhotosSwitch : public CategorySwitch
{
    Q_OBJECT
public:
    explicit RecoverPhotosSwitch(QWidget* parent);
};
