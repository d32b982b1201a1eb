#pragma once
#include "recovery/gui/app/BusyOverlay.h"
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/drives/TreeChoice.h"

#include <QMainWindow>

#include <functional>

class DeepScanPanel;
class QAction;
class QGridLayout;
class QLabel;
class QMovie;
class QTreeWidget;

// The frame both image windows share: title strip and toolbar, the two menus,
// help and lab, the busy state while the drive list is reloaded, the way to
// the other windows, and the close question. The image windows replace the
// drive list with an image's records, so leaving them reloads it first;
// while shown with those records listed they hold hot-plug refreshes back
// (a reload would free the records under the window), and however they are
// left the hold ends and a refresh held meanwhile runs. Presses made while
// the list is being rebuilt are answered once it stands.
class ImageWindowFrame : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    QPushButton* BackButton() const { return m_Chrome.back; }
    QPushButton* ForwardButton() const { return m_Chrome.forward; }
    QAction* ToolsAction(int index) const { return m_Tasks.At(index); }
    bool ReloadRunning() const;
    // One of this window's own reloads runs.
    bool OwnReloadRunning() const;
    // The deep-scan switch, when the configuration shows one (else null).
    ::DeepScanPanel* DeepScanPanel() const { return m_pDeepScanPanel; }
    // Both do nothing without the switch: the choice other windows made stands.
    void ResetDeepScanSwitch();
    void HideDeepScanHint();
    // Switch off and hidden, as every opener shows the window.
    void StartWithDeepScanOff();
    // Presses made while the drive list was being rebuilt, not yet answered.
    bool PressesPending() const { return !m_Pending.IsEmpty(); }

public slots:
    void OpenHelp();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    void OnWidgetDisable();
    void OnThisPage();
    void OnSetSliderImage();

protected:
    // listWindow: the image list (reloads before Load Scan and Create Image);
    // else the image volumes window.
    ImageWindowFrame(QWidget* parent, bool listWindow);
    ~ImageWindowFrame() override;

    // After the page exists: the central frame, the busy overlay on the tree
    // and the focus of the strip and tool buttons.
    void FinishFrame(QLabel* page, QTreeWidget* tree);
    // The arrows take the page's next and previous step; the deep-scan switch,
    // if shown, keeps its picture up to date.
    void ConnectSteps(const std::function<void()>& next, const std::function<void()>& back);
    // The row of the Scan and Search buttons (one shows at a time), right of the
    // deep-scan switch when there is one; else `rightMargin` pixels from the edge.
    QGridLayout* ScanButtonRow(QPushButton* scan, QPushButton* search, int rightMargin);
    // The first steps of every reload continuation; false in a hidden window.
    bool LeaveBusyState();
    // Hands the current whole-disk image to a new lost-volume window, which
    // lists it and searches it at once.
    void OpenSearchLostVolume();
    virtual void OnReLoadingDrive() = 0;

    // The drive list holds this window's image records from now on.
    void HoldRefreshes();
    // runHeld: a refresh held meanwhile runs now (not when a reload of our own follows).
    void EndHold(bool runHeld);
    // While the drive list is being rebuilt, `press` waits and is answered
    // once it stands (true); the image is listed again first if a load dropped it.
    bool HeldUntilListStands(std::function<void()> press);
    // Makes the image records again when a load dropped them.
    virtual void ListImageAgainIfDropped() = 0;
    // Leaving by a reload of our own, at once (it reads the disks after any
    // load that runs): nothing is held for it, and the window, going, answers
    // no more presses (`forGood`: it is not shown again).
    void LeaveByReload(QThreadLoad& reload, bool forGood);

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QThreadLoad m_ReloadForBack;
    ::DeepScanPanel* m_pDeepScanPanel = nullptr;

private:
    void OnLoadingDriveForCreateImage();
    void OnLoadingDriveForResumeScan();
    // No load runs and nobody holds the drive list.
    bool ListStands() const;
    // Hot-plug reloads wait from now on.
    void HoldNow();

    bool m_bListWindow;
    bool m_bHoldsRefreshes = false;   // this window's image records hold hot-plug reloads back
    bool m_bImageListed = false;      // the window made image records: shown again, it holds again
    bool m_bLeaving = false;          // a reload of our own runs to leave the window
    QLabel* m_pPage = nullptr;
    bool m_bMarkedLoading = false;   // this window set App().bDriveListLoading
    WindowChrome m_Chrome;
    QThreadLoad m_ReloadForCreateImage;
    QThreadLoad m_ReloadForResumeScan;
    TasksActions m_Tasks;
    BusyOverlay m_Busy;
    PendingPresses m_Pending;
};
