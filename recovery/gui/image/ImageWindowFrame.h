#pragma once
#include "recovery/gui/app/BusyOverlay.h"
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"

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
// drive list with an image's records, so leaving them reloads it first.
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

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QThreadLoad m_ReloadForBack;
    ::DeepScanPanel* m_pDeepScanPanel = nullptr;

private:
    void OnLoadingDriveForCreateImage();
    void OnLoadingDriveForResumeScan();

    bool m_bListWindow;
    bool m_bMarkedLoading = false;   // this window set App().bDriveListLoading
    WindowChrome m_Chrome;
    QThreadLoad m_ReloadForCreateImage;
    QThreadLoad m_ReloadForResumeScan;
    TasksActions m_Tasks;
    BusyOverlay m_Busy;
};
