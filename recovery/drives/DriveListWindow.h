#pragma once
#include <QMainWindow>

class QFrame;
class QSlider;

// The drive list: the user picks the drive or volume to scan. One window lives
// for the whole process; the home window makes it hidden and shows it on Next.
class DriveListWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit DriveListWindow(QWidget* parent = nullptr);

    // Turns the deep-scan switch off (value and GlobalApp::bDeepScanSwitch).
    void ResetDeepScanSwitch();
    // Takes the user out of the choice of a deep scan.
    void HideDeepScanPanel();

public slots:
    // Snaps the deep-scan switch to the end it is nearer and sets the flag from it.
    void OnSetSliderImage();

signals:
    void OnGoBack();

private:
    QFrame* m_pDeepScanFrame = nullptr;
    QSlider* m_pDeepScanSwitch = nullptr;
};
