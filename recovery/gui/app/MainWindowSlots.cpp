// The home window's behaviour: the switches, Next, the window openers, the
// window buttons, the links and closing.
#include "recovery/gui/app/AboutDlg.h"
#include "recovery/gui/app/WindowOpeners.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/MainWindow.h"
#include "recovery/gui/bootable/QCreateBootable.h"
#include "recovery/engine/app/ProductConfig.h"
#include "recovery/gui/app/ProgramExit.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/app/CategorySwitch.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>

// --- switches ---------------------------------------------------------------

bool MainWindow::ApplySwitchValue(CategorySwitch* sw, QLabel* picture, const SwitchKind& kind)
{
    // The halfway point settles a switch that stopped between its ends: 49 counts as off, 50 as
    // on. The value is then set to the matching end, so picture, handle and flag agree.
    const bool on = sw->value() >= 50;
    ShowSwitchState(sw, picture, kind, on);
    sw->setValue(on ? CategorySwitch::kOn : CategorySwitch::kOff);
    // The pointer to member in kind picks which flag is written, so one body serves the Everything
    // switch and the five categories. Callers rely on the flag being up to date once this returns.
    App().*(kind.flag) = on ? 1 : 0;
    return on;
}

// Everything moves only when it no longer matches the categories. With all six on, turning Emails
// off finds Everything still on and starts its automatic move; turning Emails on again starts it
// once AllCategoriesOn() holds. In the first case Next is left to OnRecoverEverythingAutoHandle,
// which works it out from the flags.
void MainWindow::OnCategoryMoved(CategorySwitch* sw, QLabel* picture, const SwitchKind& kind)
{
    const bool on = ApplySwitchValue(sw, picture, kind);
    const bool everything = App().bRecoverEverything != 0;
    if (on ? (!everything && AllCategoriesOn()) : everything)
        m_pEverythingSwitch->StartAutoToggle();
    else
        UpdateNextButtonState();
}

// One set flag is enough for Next. It reads the flags and not the switches, so call it after
// ApplySwitchValue has stored the new state.
void MainWindow::UpdateNextButtonState()
{
    const GlobalApp& app = App();
    m_pNextButton->setEnabled(app.bRecoverEverything || app.bRecoverDocuments || app.bRecoverEmails
                              || app.bRecoverVideos || app.bRecoverAudios || app.bRecoverPhotos);
}

// A user's move of Everything carries the categories with it, in contrast to the automatic move
// below, which leaves them alone.
void MainWindow::OnRecoverEverythingHandle()
{
    const bool on = ApplySwitchValue(m_pEverythingSwitch, m_pEverythingPicture, kEverything);
    const std::pair<CategorySwitch*, const SwitchKind*> categories[] = {
        {m_pDocumentsSwitch, &kDocuments}, {m_pEmailsSwitch, &kEmails}, {m_pVideosSwitch, &kVideos},
        {m_pAudioSwitch, &kAudios}, {m_pPhotosSwitch, &kPhotos}};
    // StartAutoToggle is given no target state, so a category that already agrees has to be
    // skipped. If Everything goes on while Photos is on, the other four are started and Photos
    // stays put.
    for (const auto& category : categories)
        if ((App().*(category.second->flag) != 0) != on)
            category.first->StartAutoToggle();
    // Next follows Everything directly, because the category flags may still hold their old values
    // while the switches move.
    m_pNextButton->setEnabled(on);
}

// Runs for a move the program started, so it must not start the categories: turning Emails off
// would otherwise drag the other four off too. Next depends on whichever flags remain set.
void MainWindow::OnRecoverEverythingAutoHandle()
{
    ApplySwitchValue(m_pEverythingSwitch, m_pEverythingPicture, kEverything);
    UpdateNextButtonState();
}

void MainWindow::OnRecoverDocumentsHandle() { OnCategoryMoved(m_pDocumentsSwitch, m_pDocumentsPicture, kDocuments); }
void MainWindow::OnRecoverEmailsHandle() { OnCategoryMoved(m_pEmailsSwitch, m_pEmailsPicture, kEmails); }
void MainWindow::OnRecoverVideosHandle() { OnCategoryMoved(m_pVideosSwitch, m_pVideosPicture, kVideos); }
void MainWindow::OnRecoverAudiosHandle() { OnCategoryMoved(m_pAudioSwitch, m_pAudioPicture, kAudios); }
void MainWindow::OnRecoverPhotosHandle() { OnCategoryMoved(m_pPhotosSwitch, m_pPhotosPicture, kPhotos); }
// The automatic category handlers stop at ApplySwitchValue. Going through OnCategoryMoved here
// could start Everything again in the middle of its own change.
void MainWindow::OnRecoverDocumentsAutoHandle() { ApplySwitchValue(m_pDocumentsSwitch, m_pDocumentsPicture, kDocuments); }
void MainWindow::OnRecoverEmailsAutoHandle() { ApplySwitchValue(m_pEmailsSwitch, m_pEmailsPicture, kEmails); }
void MainWindow::OnRecoverVideosAutoHandle() { ApplySwitchValue(m_pVideosSwitch, m_pVideosPicture, kVideos); }
void MainWindow::OnRecoverAudiosAutoHandle() { ApplySwitchValue(m_pAudioSwitch, m_pAudioPicture, kAudios); }
void MainWindow::OnRecoverPhotosAutoHandle() { ApplySwitchValue(m_pPhotosSwitch, m_pPhotosPicture, kPhotos); }

// --- navigation -------------------------------------------------------------

void MainWindow::OnNextButtonClicked()
{
    GlobalApp& app = App();
    // The choice is rebuilt from zero on each click, so nothing stays set from an earlier pass.
    // bReservedCategory is not set again in either branch.
    app.bAllCategories = app.bDocumentCategory = app.bReservedCategory = app.bEmailCategory = 0;
    app.bPhotoCategory = app.bVideoCategory = app.bAudioCategory = 0;
    if (app.bRecoverEverything) {
        app.bAllCategories = app.bDocumentCategory = app.bEmailCategory = 1;
        app.bPhotoCategory = app.bVideoCategory = app.bAudioCategory = 1;
    } else {
        app.bDocumentCategory = app.bRecoverDocuments ? 1 : 0;
        app.bEmailCategory = app.bRecoverEmails ? 1 : 0;
        app.bPhotoCategory = app.bRecoverPhotos ? 1 : 0;
        app.bVideoCategory = app.bRecoverVideos ? 1 : 0;
        app.bAudioCategory = app.bRecoverAudios ? 1 : 0;
        // With no category chosen the home window stays open, and the category flags have already
        // been cleared.
        if (!(app.bDocumentCategory || app.bEmailCategory || app.bPhotoCategory || app.bVideoCategory
              || app.bAudioCategory))
            return;
    }
    // Saved while the window is still visible, so that RestoreGeometry below can give the drive
    // list the same place.
    SaveGeometry(false);
    hide();
    DriveListWindow* drives = app.m_pDriveListWindow;
    if (ConfigFlag(QStringLiteral("DeepScanSlider"))) {
        // The drive list is one long-lived window held by App(), so its deep scan controls are put
        // back before it is shown again.
        drives->ResetDeepScanSwitch();
        drives->OnSetSliderImage();
        drives->HideDeepScanPanel();
    }
    RestoreGeometry(drives);
    drives->show();
}

void MainWindow::SaveGeometry(bool withState)
{
    SaveSharedGeometry(this, withState);
}

void MainWindow::RestoreGeometry(QWidget* window)
{
    RestoreSharedGeometry(window);
}

void MainWindow::OnLoadScanWindow()
{
    // The opened window is handed to ReturningTo along with this one, which ties its way back to
    // the home window.
    ReturningTo(OpenLoadScanWindow(this), this);
}

void MainWindow::OnLoadImageWindow()
{
    ReturningTo(OpenLoadImageWindow(this), this);
}

void MainWindow::OnCreateImageWindow()
{
    ReturningTo(OpenCreateImageWindow(this), this);
}

void MainWindow::OnCreateBootableWindow()
{
    App().m_pCreateBootable->Open();
}

void MainWindow::OnThisPage()
{
    // Geometry comes before show(), so the window appears in place. The switches and their flags
    // are untouched, and the user finds the earlier choice again.
    RestoreGeometry(this);
    show();
}

void MainWindow::OnAbout()
{
    // show() does not wait for the box to close, so it has to live on the heap, and without a
    // parent nothing else would delete it.
    auto* about = new AboutDlg(nullptr);
    // Each About makes a new box; a closed one is never shown again.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

// --- window buttons -----------------------------------------------------------

void MainWindow::SetWindowButtonIcons(const char* suffix)
{
    SetTitleButtonIcons(m_Chrome.minimize, m_Chrome.maximize, m_Chrome.close, suffix);
}

void MainWindow::resizeEvent(QResizeEvent*)
{
    // A plain move does not arrive here, which is why OnNextButtonClicked saves once more before
    // hiding.
    SaveGeometry(true);
}

// --- links and closing --------------------------------------------------------

void MainWindow::OnKnowledgeBase()
{
    OpenLink(QUrl(GetKnowledgebase()));
}

void MainWindow::OnGenerateTicket()
{
    OpenLink(QUrl(GetGenerateTicket()));
}

void MainWindow::OnViewSupport()
{
    OpenLink(QUrl(GetViewSupport()));
}

void MainWindow::OnEmailSupport()
{
    OpenLink(QUrl(QStringLiteral("mailto:") + ConfigText(QStringLiteral("EmailToSupport"))));
}

void MainWindow::OpenHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("User_Interface.htm")));
}

void MainWindow::OpenMainHelp()
{
    OpenLink(HelpPageUrl(QStringLiteral("ZUD_URI_ZEDI.htm")));
}

void MainWindow::OnClose()
{
    CloseAfterLabOffer(this);
}
