#pragma once
#include "repair/app/VolumePage.h"
#include "ui_PermissionDlg.h"

namespace mendora {

class OnCancleClass;

// The page on which the user verifies or repairs a volume's permissions, or
// turns its journaling on or off (journaling mode: `bJournalButton`). The jobs
// run on the maintenance worker `m_PermissionsThread`; what the page reports
// is what the tool did.
class PermissionsPage : public VolumePage, public Ui_PermissionDlg
{
    Q_OBJECT

public:
    explicit PermissionsPage(QWidget* parent = nullptr);
    ~PermissionsPage() override;

    void PermissionsButtonEnable();
    // Verify and Repair usable only for the start-up volume; greyed, they say why.
    enum class PermissionsOffer { NoVolume, NotStartupVolume, Offered };
    void OfferPermissions(PermissionsOffer offer);
    void JournaledButtonEnable();
    // Enable and Disable act only on a chosen volume that the disk tool here
    // can change; greyed, their tool tips say why. Returns the reason, empty
    // when they are offered.
    QString OfferJournaling();
    QString JournalingRefusal() const;
    bool JobRunning() const { return m_nJob != 0; }

    OnCancleClass* m_pCancelDialog = nullptr;
    bool m_bStartupVolume = false;

public slots:
    void OnEnableJournalButton();
    void OnDisableJournalButton();
    void OnCancleButton();
    // The startup volume alone may have its permissions checked; the details
    // (and in journaling mode the journaling) are read off the GUI thread.
    void OnDriveSelection(quint32 id) override;
    void OnWidgetDisable() override;
    void OnLoadingDrive() override;
    void OnVerifyPermissionsButton();
    void OnRepairPermissionsButton();
    void OnCancel();
    void OnVerify();
    void OnRepair();
    void OnInitialSetting();

signals:
    // A volume's details have been read and shown (tests wait on it).
    void VolumeRead();

protected:
    void ShowDetails(const VolumeDetails& details) override;
    // "Cancel" changes no button here.
    void UnlockEFSDrive(const QString& logicalVolume) override;
    OnCancleClass* NoticeDialog() const override { return m_pCancelDialog; }

private:
    void StyleSheet();
    void SetLayout();
    void OnInit();
    void ConnectSignals();
    void ShowJournaling(Journaling journaling);
    // `press` is the button's own slot, run again when the press must wait for the list.
    bool StartJob(quint32 job, void (PermissionsPage::*press)());
    // The permissions buttons as the choice (or its absence) allows.
    void OfferPermissionsForChoice();
    static QString NotStartupText();
    void ShowPermissionsRunning(const QString& title);
    void StartJournaling(quint32 job);
    void ShowJobResult();

    quint32 m_nJob = 0;              // the job running now, 0 when none
    bool m_bProcessStop = false;     // the user confirmed stopping the running job
};

} // namespace mendora
