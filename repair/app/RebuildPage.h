#pragma once
#include "ui_RebuildDlg.h"

#include <QDialog>
#include <QString>

#include <memory>

class QMovie;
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

    void ShowVolume();
    // The selected volume's record id, 0 when none is selected.
    quint32 SelectedId() const { return m_SelectedId; }

    QCreateBootable* m_pCreateBootable = nullptr;
    ViewDetails* m_pViewDetails = nullptr;
    DetailButtonClass* m_pDetailButton = nullptr;
    std::unique_ptr<OnCancleClass> m_pCancelDlg;
    VolumeListPanel* m_pVolumeList = nullptr;
    QWaitClass* m_pWaitWin = nullptr;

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

    quint32 m_SelectedId = 0;
    QString m_SelectedBsdName;     // tells the kept id from a renumbered one after a reload
    QString m_DetailsText;         // the full details of the selected volume, for the pane
    QMovie* m_pVolumeScanMovie = nullptr;
};

} // namespace mendora
