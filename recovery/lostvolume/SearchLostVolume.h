#pragma once
#include "recovery/app/FramelessWindow.h"
#include "recovery/app/QThreadLoad.h"
#include "recovery/lostvolume/QSearchVolumeThread.h"
#include "ui_SearchLostVolumeWin.h"

#include <QList>
#include <QMainWindow>

struct Drive;
class MinimizeButton;
class MaximizeButton;
class CloseTitleButton;
class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The lost-volume window: the user picks a disk, searches it sector by sector
// for volumes no partition table lists, and watches the found volumes appear
// under it. One window per visit; the visitor replaces the old one.
class SearchLostVolume : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    // Row kinds, in the hidden "IDType" column.
    enum RowKind { DiskRow = 1, VolumeRow = 2, FoundRow = 3, HistorySourceRow = 4, ImageRow = 5 };
    enum Column { NameColumn = 0, IdColumn = 1, SizeColumn = 2, KindColumn = 3, FileSystemColumn = 4,
                  TypeColumn = 5, StartColumn = 6 };

    explicit SearchLostVolume(QWidget* parent = nullptr);
    ~SearchLostVolume() override;

    // The machine's disks with their volumes; nothing is selected afterwards.
    void ShowDiskVolumeList();

    // Whether the drive list holds volumes found on the current source.
    bool HasFoundVolumes() const;
    // Unlinks and frees every found volume of the current source, noting their ids.
    void RemoveSourceFoundVolumes();
    // Drops the current source's search results from the drive list.
    void DiscardFoundVolumes();

    // The size text a history row shows for a record.
    static QString GetDriveSizeText(const Drive& drive);

    QTreeWidget* VolumeTree() const { return m_pVolumeTree; }
    QPushButton* SearchButton() const { return m_pSearchButton; }
    QPushButton* ScanButton() const { return m_pScanButton; }
    QPushButton* StopButton() const { return m_pStopButton; }
    QPushButton* ForwardButton() const { return m_pForwardButton; }
    QPushButton* BackButton() const { return m_pBackButton; }
    QLabel* HeadingLabel() const { return m_pHeadingLabel; }
    QLabel* SectorText() const { return m_pSectorValue; }
    QLabel* FoundText() const { return m_pFoundValue; }
    QProgressBar* SearchProgress() const { return m_pSearchProgress; }
    QSearchVolumeThread& SearchThread() { return m_SearchThread; }
    const QList<long long>& FoundVolumeStarts() const { return m_FoundVolumeStarts; }

signals:
    void OnGoBack();

public slots:
    void OnLoadingDrive();
    void ShowSearchVolumeList(uint count);
    void ShowVolumeCount(uint count);
    void SetSectorRead(QString text, ulong percent);
    void ShowLostVolumeFoundCompleted(uint count);
    void ShowLostVolumeFoundAborted(uint count);
    void OnDriveSelection(QTreeWidgetItem* item, int column);
    void OnSearchLostVolume();
    void OnStop();
    void OnNext();
    void OnStartScan();
    void OnWidgetDisable();
    void OnThisPage();
    void OnBack();
    void OnClose();
    void OnMinimized();
    void OnMaximized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreatePages();
    QLayout* CreateSearchInformation();
    void SetNoFocus();
    void ConnectSignals();
    bool ReloadRunning() const;
    void ResetSelection();
    void RemoveFoundVolumeRows();
    void ReplaceScanResults();
    void SetSearchInformationVisible(bool visible);
    void ShowChoosingPage();
    void ShowSearchEnd(uint count, bool completed);
    // Unlinks and frees one record; the caller holds the drive-list lock.
    void FreeFoundRecord(Drive* previous, Drive* record);

    Ui_SearchLostVolumeWin ui;
    MinimizeButton* m_pMinimizeButton = nullptr;
    MaximizeButton* m_pMaximizeButton = nullptr;
    CloseTitleButton* m_pCloseButton = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QLabel* m_pPageLabel = nullptr;
    QLabel* m_pTitleText = nullptr;
    QPushButton* m_pLabButton = nullptr;
    QPushButton* m_pPreferencesButton = nullptr;
    QPushButton* m_pTasksButton = nullptr;
    QPushButton* m_pHelpButton = nullptr;
    QPushButton* m_pBackButton = nullptr;
    QPushButton* m_pForwardButton = nullptr;
    QLabel* m_pHeadingLabel = nullptr;
    QTreeWidget* m_pVolumeTree = nullptr;
    QLabel* m_pScanningCaption = nullptr;
    QLabel* m_pScanningValue = nullptr;
    QLabel* m_pSectorCaption = nullptr;
    QLabel* m_pSectorValue = nullptr;
    QLabel* m_pProgressCaption = nullptr;
    QProgressBar* m_pSearchProgress = nullptr;
    QLabel* m_pProgressValue = nullptr;
    QLabel* m_pFoundCaption = nullptr;
    QLabel* m_pFoundValue = nullptr;
    QPushButton* m_pStopButton = nullptr;
    QPushButton* m_pScanButton = nullptr;
    QPushButton* m_pSearchButton = nullptr;
    QMovie* m_pBusyMovie = nullptr;
    QLabel* m_pBusyIcon = nullptr;
    QLabel* m_pBusyText = nullptr;
    QTreeWidgetItem* m_pSearchedSourceItem = nullptr;
    QList<unsigned int> m_RemovedVolumeIds;
    QList<long long> m_FoundVolumeStarts;
    quint32 m_nRemovedIdCursor = 0;
    uint m_nFindsBefore = 0;          // finds of the searched source kept from earlier searches
    QThreadLoad m_ReloadForList;
    QSearchVolumeThread m_SearchThread;
};
