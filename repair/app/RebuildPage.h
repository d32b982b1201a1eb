#pragma once
#include "repair/app/VolumePage.h"
#include "ui_RebuildDlg.h"

#include <QString>

#include <memory>

class QMovie;

namespace mendora {

class OnCancleClass;
class ReplacePage;
class QCreateBootable;

// The repair page: the volume list on the left, the chosen volume's card and the
// repair or bootable-USB route on the right.
class RebuildPage : public VolumePage, public Ui_RebuildDlg
{
    Q_OBJECT

public:
    explicit RebuildPage(QWidget* parent = nullptr);
    ~RebuildPage() override;

    // Repair shown but disabled and the instruction to choose a volume.
    void WaitForSelection();
    // Also the page's instruction and Repair: the next repair starts from a new choice.
    void ForgetChoice() override;
    // Repair may start now: the chosen volume's details offered it and the list stands.
    bool RepairOffered() const;

    QCreateBootable* m_pCreateBootable = nullptr;
    std::unique_ptr<OnCancleClass> m_pCancelDlg;
    ReplacePage* m_pReplacePage = nullptr;
    // The open stop question belongs to the bootable builder.
    bool m_bBootableBtnClicked = false;
    bool m_bBootableRun = false;        // the bootable builder is open on the page
    // The ready state waits for the end of a worker that still runs.
    bool ReadyPending() const { return m_bReadyPending; }

    // The texts of the states the page shows when no system check gave a verdict.
    static QString NoVerdictText();

signals:
    void OnGoBack();
    void ONOnScanFileID(unsigned long id);
    void DisabledButton();

public slots:
    // Offers nothing until the volume's details have been read.
    void OnDriveSelection(quint32 id) override;
    // The list stays locked while the pane is open.
    void OnDetails() override;
    void OnWidgetDisable() override;
    void OnLoadingDrive() override;
    // A job's result: the selected volume's details are read again.
    void OnShowVolumeDeatils();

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
    void OnShowIDLabel();
    void OnHideIDLabel();
    void OnScanFileID(unsigned long id);
    void SetOnScanFileID(unsigned long id);
    void VolumeOK();
    void OnVolumeAppearsToBeOK();
    void OnVolumeOk();
    void OnNotRepaired(bool notRepairable);
    void OnNotVerifyOk();
    void OnCatalogTreeNotWritten();
    void OnHeaderCopyNotWritten();
    void OnVolumeNotAsChosen(const QString& why);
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
    void ShowDetails(const VolumeDetails& details) override;
    void UnlockEFSDrive(const QString& logicalVolume) override;
    OnCancleClass* NoticeDialog() const override { return m_pCancelDlg.get(); }

private:
    void StyleSheet();
    void SetLayout();
    void OnInit();
    void ConnectSignals();
    void PlayMovie(QLabel* label, const QString& file);
    void ConnectWorkflow();
    void ShowResultNotice(const QString& text);
    // The pass's volume as the list names it, and its device as this system does.
    QString PassVolumeText() const;
    // A pass that ends before the write-back: what reached the volume.
    QString NothingWrittenText() const;
    void ShowProcessPicture();
    void ShowPhase(const QString& phase, const QString& name);
    void SetDescription();
    bool WorkerRunning() const;
    bool RefusedBeforeThePass(const Drive& drive);
    // The chosen volume's record as it stands, for the pass; false when the
    // press was answered otherwise (held for the list, or said to be gone).
    bool TakeChosenDrive(Drive* drive, QStringList* listedNames);
    void EnableWhenIdle();
    // No volume chosen: the instruction to choose one, and why the last choice went.
    void ShowChoiceWanted();
    void StopBootable();
    QString SelectInstruction() const;
    void OfferRepair(RepairOffer offer, const VolumeFlags& flags);
    void AnswerAskedPress(RepairOffer offer, const VolumeFlags& flags);

    QMovie* m_pVolumeScanMovie = nullptr;
    QMovie* m_pReplaceScanMovie = nullptr;
    bool m_bVeriFyOk = false;           // the "good condition" notice is open
    bool m_bNoVerdict = false;          // no system check could judge this pass's volume
    bool m_bReadyPending = false;
    bool m_bStopAsked = false;          // the running pass was stopped: what it still sends is no result
    quint32 m_RepairOfferedId = 0;      // the chosen volume whose details offered Repair
    quint32 m_OfferedFor = 0;           // the chosen volume whose details made the last offer, kept by a reload
    // Repair or Next pressed before the chosen volume's details came: they answer it.
    enum class AskedPress { None, Repair, Bootable };
    AskedPress m_AskedPress = AskedPress::None;
    RepairOffer m_LastOffer = RepairOffer::NotRepairable;
    VolumeFlags m_LastFlags{};
};

} // namespace mendora
