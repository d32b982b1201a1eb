#include "recovery/drives/DriveListWindow.h"

#include "recovery/app/GlobalApp.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSlider>

DriveListWindow::DriveListWindow(QWidget* parent)
    : QMainWindow(parent)
{
    App().m_pDriveListWindow = this;
    m_pDeepScanFrame = new QFrame(this);
    m_pDeepScanSwitch = new QSlider(Qt::Horizontal, m_pDeepScanFrame);
    m_pDeepScanSwitch->setRange(0, 100);
    auto* layout = new QHBoxLayout(m_pDeepScanFrame);
    layout->addWidget(m_pDeepScanSwitch);
    setCentralWidget(m_pDeepScanFrame);
}

void DriveListWindow::ResetDeepScanSwitch()
{
    App().bDeepScanSwitch = 0;
    m_pDeepScanSwitch->setValue(0);
}

void DriveListWindow::OnSetSliderImage()
{
    const bool on = m_pDeepScanSwitch->value() >= 50;
    m_pDeepScanSwitch->setValue(on ? 100 : 0);
    App().bDeepScanSwitch = on ? 1 : 0;
}

void DriveListWindow::HideDeepScanPanel()
{
    m_pDeepScanFrame->hide();
}
