#include "recovery/gui/lostvolume/SearchLostVolume.h"

#include "recovery/gui/app/WindowOpeners.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/app/ProgramExit.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

// --- menus and toolbar -------------------------------------------------------------------------

void SearchLostVolume::CreateTasksMenu()
{
    m_Tasks = MakeTasksActions(this);
    // Nothing to save until a search found volumes.
    m_Tasks.saveScan->setEnabled(false);
    AttachTasksMenu(m_Chrome.tools.tasks, this, m_Tasks);
    connect(m_Tasks.saveScan, &QAction::triggered, this, &SearchLostVolume::OnSaveScanWindow);
    connect(m_Tasks.loadScan, &QAction::triggered, this, &SearchLostVolume::OnLoadScanWindow);
    connect(m_Tasks.createImage, &QAction::triggered, this, &SearchLostVolume::OnCreateImageWindow);
    connect(m_Tasks.loadImage, &QAction::triggered, this, &SearchLostVolume::OnLoadImageWindow);
}

void SearchLostVolume::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("Search_Lost_Volume.htm")));
}

// --- leaving ------------------------------------------------------------------------------------

bool SearchLostVolume::SettleUnsavedFinds()
{
    if (!HasUnsavedFinds())
        return true;
    switch (AskSaveQuestion()) {
    case QuestionAnswer::Yes:
        if (!SaveLostVolumeScan())
            return false;
        DiscardFoundVolumes();
        return true;
    case QuestionAnswer::No:
        DiscardFoundVolumes();
        return true;
    default:
        // Cancel, or a box closed without a button: the finds are not lost.
        return false;
    }
}

void SearchLostVolume::OnBack()
{
    if (m_Pending.Holds([this] { OnBack(); }) || App().bBusy)
        return;
    if (!SettleUnsavedFinds())
        return;
    SaveSharedGeometry(this, false);
    hide();
    emit OnGoBack();
}

bool SearchLostVolume::EndProgram()
{
    if (!OfferLabConsultation(this))
        return false;
    QCoreApplication::exit(0);
    return true;
}

void SearchLostVolume::closeEvent(QCloseEvent* event)
{
    GlobalApp& app = App();
    // A close pressed while the list is rebuilt is asked about once it stands.
    if (app.bBusy || m_Pending.Holds([this] { close(); }) || ReloadRunning()) {
        event->ignore();
        return;
    }
    if (!HasUnsavedFinds()) {
        // As in every window of the program, only Yes ends it.
        if (AskCloseQuestion() != QuestionAnswer::Yes) {
            event->ignore();
            return;
        }
    } else {
        const QuestionAnswer answer = AskSaveQuestion();
        if (answer == QuestionAnswer::Yes && !SaveLostVolumeScan()) {
            event->ignore();
            return;
        }
        // Cancel, or a box closed without a button: the finds are not lost.
        if (answer != QuestionAnswer::Yes && answer != QuestionAnswer::No) {
            event->ignore();
            return;
        }
    }
    event->accept();
    EndProgram();
}

// --- switching to the image and scan windows ---------------------------------------------------

void SearchLostVolume::OnLoadImageWindow()
{
    if (m_Pending.Holds([this] { OnLoadImageWindow(); }) || App().bBusy || !SettleUnsavedFinds())
        return;
    ReturningTo(OpenLoadImageWindow(this), this);
}

void SearchLostVolume::OnCreateImageWindow()
{
    LeaveOrReloadFirst(&SearchLostVolume::LeaveForCreateImage, m_ReloadForCreateImage);
}

void SearchLostVolume::OnLoadScanWindow()
{
    LeaveOrReloadFirst(&SearchLostVolume::LeaveForLoadScan, m_ReloadForResumeScan);
}

void SearchLostVolume::LeaveOrReloadFirst(void (SearchLostVolume::*leave)(), QThreadLoad& reload)
{
    if (m_Pending.Holds([this, leave, &reload] { LeaveOrReloadFirst(leave, reload); }) || App().bBusy)
        return;
    const bool asked = HasUnsavedFinds();
    if (!SettleUnsavedFinds())
        return;
    // With nothing to ask the drive list is read afresh first; the switch follows the reload.
    if (asked)
        (this->*leave)();
    else
        reload.start(QThread::InheritPriority);
}

void SearchLostVolume::LeaveForCreateImage()
{
    ReturningTo(OpenCreateImageWindow(this), this);
}

void SearchLostVolume::LeaveForLoadScan()
{
    ReturningTo(OpenLoadScanWindow(this), this);
}

bool SearchLostVolume::LeaveBusyState()
{
    // The flag this window set ends with its reload, shown or not.
    m_Loading.End();
    if (!isVisible())
        return false;
    EndBusyOverlay();
    return true;
}

void SearchLostVolume::OnLoadingDriveForCreateImage()
{
    if (LeaveBusyState())
        LeaveForCreateImage();
}

void SearchLostVolume::OnLoadingDriveForResumeScan()
{
    if (LeaveBusyState())
        LeaveForLoadScan();
}

void SearchLostVolume::OnReLoadingDrive()
{
    if (!LeaveBusyState())
        return;
    hide();
    emit OnGoBack();
}
