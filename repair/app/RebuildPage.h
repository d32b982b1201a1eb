#pragma once
#include "repair/engine/VolumeDetails.h"
#include "ui_RebuildDlg.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QMovie;
class VolumeDetailsReader;
class VolumeListPanel;

namespace mendora {

class DetailButtonClass;
class OnCancleClass;
class ReplacePage;
class QCreateBootable;
class QWaitClass;
class ViewDetails;

// The repair page: the volume list on the left, the chosen volume's card and the
// repair or bootable-USB route on the right.
class RebuildPage : public QDialog, public Ui_RebuildDlg
{
    Q_OBJECT

public:
    explicit RebuildPage(QWidget* parent = nullptr);
    ~RebuildPage() override;

    // Refills the list; nothing is selected after.
    void ShowVolume();
    // Repair shown but disabled and the instruction to choose a volume.
    void WaitForSelection();
    // The selected volume's record id, 0 when none is selected.
    quint32 SelectedId() const { return m_Selected.id; }

    QCreateBootable* m_pCreateBootable = nullptr;
    ViewDetails* m_pViewDetails = nullptr;
    DetailButtonClass* m_pDetailButton = nullptr;
    std::unique_ptr<OnCancleClass> m_pCancelDlg;
    VolumeListPanel* m_pVolumeList = nullptr;
    QWaitClass* m_pWaitWin = nullptr;
    ReplacePage* m_pReplacePage = nullptr;
    // The open stop question belongs to the bootable builder.
    bool m_bBootableBtnClicked = false;
    bool m_bBootableRun = false;        // the bootable builder is open on the page
    // The ready state waits for the end of a worker that still runs.
    bool ReadyPending() const { return m_bReadyPending; }

    // The texts of the states the page shows when no system check gave a verdict.
    static QString NoVerdictText();
    VolumeDetailsReader* m_pReader = nullptr;

signals:
    void OnGoBack();
    void EnabledButton();
    void DisabledButton();

public slots:
    void OnDriveSelection(quint32 id);
    void OpenDetailDialog(QPushButton* button);
    void OnDetails();
    void CloseWindow();
    void OnWidgetDisable();
    void OnLoadingDrive();
    void OnDetailsRead(const VolumeDetails& details);

    // The workflow.
    void OnRebuild();
    void OnProgressBar();
    void OnProgressBar_2();
    void OnProgressBar_3();
    void OnProgressBar_4();
    void OnMaxProgressBar_4();
    void SetColorGreen2();
    void SetColorGreen3();
    void SetColorGreen4();
    void SetColorGreen5();
    void OnNoVerdict();
    void OnHideIDLabel();
    void VolumeOK();
    void OnVolumeAppearsToBeOK();
    void OnVolumeOk();
    void OnNotRepaired(bool notRepairable);
    void OnNotVerifyOk();
    void OnCatalogTreeNotWritten();
    void OnShowMsgSuccessful();
    void OnShowMsgFailed();
    void OnReplace();
    void OnInitialSetting();
    void SetOnInitialSetting();
    void OnVolumeScanGIF();
    void OnReplaceScanGIF();
    void OnRebuilFocus();
    void OnWorkerFinished();
    void OnCreateBootableDVD();
    void OnRefreshDriveList();
    void NoUSBFoundUpdate();

    // Stopping.
    void OnStopButton();
    void OnStopButtonDisabled();
    void OnStop();
    void OnStopBootable();
    void OnStopButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StyleSheet();
    void SetPalette();
    void SetLayout();
    void OnInit();
    void ConnectSignals();
    void PlayMovie(QLabel* label, const QString& file);
    void ConnectWorkflow();
    void ShowResultNotice(const QString& text);
    void ShowProcessPicture();
    void ShowPhase(const QString& phase, const QString& name);
    void SetDescription();
    bool WorkerRunning() const;
    void EnableWhenIdle();
    void StopBootable();
    bool ListIsReloading() const;
    QString SelectInstruction() const;
    void OfferRepair(RepairOffer offer);
    void UnlockEFSDrive(const QString& logicalVolume);
    void ShowUnlockMessage(const QString& icon, const QString& text);

    VolumeDetailsQuery m_Selected;     // id and device name: a renumbered id after a reload is told apart
    QPointer<QPushButton> m_pCardButton; // the info button whose card is being read
    QString m_DetailsText;             // the disk tool's report of the selected volume, for the pane
    QMovie* m_pVolumeScanMovie = nullptr;
    QMovie* m_pReplaceScanMovie = nullptr;
    bool m_bVeriFyOk = false;           // the "good condition" notice is open
    bool m_bNoVerdict = false;          // no system check could judge this pass's volume
    bool m_bReadyPending = false;
    bool m_bStopAsked = false;          // the running pass was stopped: what it still sends is no result
};

} // namespace mendora
