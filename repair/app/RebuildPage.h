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
    bool ListIsReloading() const;
    QString SelectInstruction() const;
    void OfferRepair(RepairOffer offer);
    void ShowCard(const QString& text);
    void UnlockEFSDrive(const QString& logicalVolume);
    void ShowUnlockMessage(const QString& icon, const QString& text);

    VolumeDetailsQuery m_Selected;     // id and device name: a renumbered id after a reload is told apart
    QPointer<QPushButton> m_pCardButton; // the info button whose card is being read
    QString m_DetailsText;             // the disk tool's report of the selected volume, for the pane
    QMovie* m_pVolumeScanMovie = nullptr;
};

} // namespace mendora
