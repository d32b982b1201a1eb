#include "recovery/gui/results/FileMask.h"

FileMask::FileMask(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    ui.setupUi(this);
    m_pTitleText = SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Deleted List"));
    ui.progressBar->setStyleSheet(ProgressBarStyle());
}

void FileMask::StartAnimation()
{
    m_animation.Start(ui.MovieLabel);
}

void FileMask::StopAnimation()
{
    m_animation.Stop();
    ui.SearchLabel->clear();
    ui.MovieLabel->clear();
}
