#pragma once
#include "repair/engine/VolumeDetails.h"
#include "ui_PermissionDlg.h"

#include <QDialog>
#include <QPointer>

class QMovie;
class QPushButton;
class VolumeDetailsReader;
class VolumeListPanel;

namespace mendora {

class DetailButtonClass;
class OnCancleClass;
class ViewDetails;

// The page on which the user verifies or repairs a volume's permissions, or
// turns its journaling on or off (journaling mode: `bJournalButton`). The jobs
// run on the maintenance worker `m_PermissionsThread`; what the page reports
// is what the tool did.
class PermissionsPage : public QDialog, public Ui_PermissionDlg
{
    Q_OBJECT

public:
    explicit PermissionsPage(QWidget* parent = nullptr);
    ~PermissionsPage() override;

    void PermissionsButtonEnable();
    void JournaledButtonEnable();
    // Refills the volume list unless a reload runs; nothing selected after.
    void ShowVolume();
    // Forgets the selection (the main window leaves the page).
    void ClearSelection();
    bool HasSelection() const { return m_Selected.id != 0; }
    bool JobRunning() const { return m_nJob != 0; }

    DetailButtonClass* m_pDetailButton = nullptr;
    VolumeListPanel* m_pVolumeList = nullptr;
    ViewDetails* m_pViewDetails = nullptr;
    OnCancleClass* m_pCancelDialog = nullptr;
    bool m_bStartupVolume = false;

public slots:
    void OnEnableJournalButton();
    void OnDisableJournalButton();
    void CloseWindow();
    void OnCancleButton();
    void OpenDetailDialog(QPushButton* button);
    void OnWidgetDisable();
    void OnLoadingDrive();
    void OnVerifyPermissionsButton();
    void OnRepairPermissionsButton();
    void OnDetails();
    void OnCancel();
    void OnVerify();
    void OnRepair();
    void OnInitialSetting();

signals:
    // A job has ended: the main window may take held drive reloads.
    void EnabledButton();
    // A volume's details have been read and shown (tests wait on it).
    void VolumeRead();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StyleSheet();
    void SetPalette();
    void SetLayout();
    void OnInit();
    void ConnectSignals();
    void OnVolumeSelected(quint32 id);
    void OnDetailsRead(const VolumeDetails& details);
    void ShowJournaling(Journaling journaling);
    bool StartJob(quint32 job);
    void ShowPermissionsRunning(const QString& title);
    void StartJournaling(quint32 job);
    void ShowJobResult();

    VolumeDetailsQuery m_Selected;   // id 0: none
    VolumeDetailsReader* m_pReader = nullptr;
    QPointer<QPushButton> m_pCardButton;   // the info button whose card is being read
    quint32 m_nJob = 0;              // the job running now, 0 when none
    bool m_bProcessStop = false;     // the user confirmed stopping the running job
    QString m_strDetails;            // the selected volume's report, for the full details
    QMovie* m_pLoadingMovie = nullptr;
};

} // namespace mendora
