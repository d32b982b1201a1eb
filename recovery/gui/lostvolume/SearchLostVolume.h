// The lost-volume search window.
#pragma once
#include "common/DriveChoice.h"
#include "recovery/gui/app/BusyOverlay.h"
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/lostvolume/QSearchVolumeThread.h"
#include "recovery/gui/drives/TreeChoice.h"
#include "ui_SearchLostVolumeWin.h"

#include <QList>
#include <QMainWindow>

struct Drive;
class DeepScanPanel;
class DeepScanSwitch;
enum class QuestionAnswer;
class QAction;
class QFrame;
class QGridLayout;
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
    // The text of the size the "Hide partitions" option hides up to.
    static QString SmallDiskSizeText(quint64 sectors);

    // The disk images of the drive list, for a search started from an image window.
    void ShowImageVolumeList();
    // The sources and found volumes of a loaded lost-volume scan.
    void ShowLostVolumeHistoryList();

    // Saves the found volumes into a lost-volume scan file the user names; true
    // only when the file was written.
    bool SaveLostVolumeScan();
    // Whether the scan file may be written at `path` for the searched `source`.
    bool CheckDestination(const QString& path, const Drive* source);
    // Replaces the drive list by a saved lost-volume scan and lists it.
    void ReadLostVolumeHistory(const QString& path);

    // The deep-scan switch (only with "DeepScanSlider"): off, and its panel hidden.
    void ResetDeepScanSwitch();
    void HideDeepScanHint();
    DeepScanSwitch* DeepScanSwitchWidget() const;
    DeepScanPanel* DeepScanFrame() const { return m_pDeepScanFrame; }

    // A lost-volume scan was saved from this window: later finds are not asked about.
    bool LostVolumeScanSaved() const { return m_bLostVolumeScanSaved; }

    // The tasks menu's actions: 0 Save Scan, 1 Load Scan, 2 Create Image, 3 Load Image.
    QAction* TasksAction(int index) const { return m_Tasks.At(index); }
    QPushButton* TasksButton() const { return m_Chrome.tools.tasks; }

    QTreeWidget* VolumeTree() const { return m_pVolumeTree; }
    QPushButton* SearchButton() const { return m_pSearchButton; }
    QPushButton* ScanButton() const { return m_pScanButton; }
    QPushButton* StopButton() const { return m_pStopButton; }
    QPushButton* ForwardButton() const { return m_Chrome.forward; }
    QPushButton* BackButton() const { return m_Chrome.back; }
    QLabel* HeadingLabel() const { return m_pHeadingLabel; }
    QLabel* SectorText() const { return m_pSectorValue; }
    QLabel* FoundText() const { return m_pFoundValue; }
    QProgressBar* SearchProgress() const { return m_pSearchProgress; }
    QSearchVolumeThread& SearchThread() { return m_SearchThread; }
    const QList<long long>& FoundVolumeStarts() const { return m_FoundVolumeStarts; }
    // The row chosen, held across reloads by what it is.
    const DriveChoice& Choice() const { return m_Choice; }
    // What the page says of a choice a reload took away; empty otherwise.
    QString ChoiceNotice() const;
    // Presses made during a refresh that wait for the list to stand.
    bool PressesPending() const { return !m_Pending.IsEmpty(); }
    // Searches `source` (a disk image an image window lists) as if chosen here.
    void SearchSource(const Drive& source);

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
    void OnSaveScanWindow();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    void OnLoadingDriveForCreateImage();
    void OnLoadingDriveForResumeScan();
    void OnReLoadingDrive();
    void OnSetSliderImage();
    void OpenHelp();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateDeepScanPanel();
    void ResetDeepScanPanel(bool shown);
    void CreateTasksMenu();
    void CreatePages();
    QLayout* CreateSearchInformation();
    void SetNoFocus();
    void ConnectSignals();
    bool ReloadRunning() const;
    // The disk or image the choice lies on: a chosen volume stands for its disk.
    quint32 CurrentSourceId() const;
    // Chooses the row that carries `key` in the tree as it stands, as a click would.
    void ChooseRowWithKey(const QString& key);
    void HoldPress(void (SearchLostVolume::*press)());
    // Shows Search or Scan as a row of `kind` asks, at hand or greyed; Forward goes with it.
    void ShowButtonsFor(uint kind, bool atHand);
    // The chosen item's record in the list now; null, the refusal shown naming it, when it is gone.
    const Drive* ChosenRecordNow();
    void ResetSelection();
    void RemoveFoundVolumeRows();
    void ReplaceScanResults();
    void SetSearchInformationVisible(bool visible);
    void ShowChoosingPage();
    void ShowSearchEnd(uint count, bool completed);
    // Unlinks and frees one record; the caller holds the drive-list lock.
    void FreeFoundRecord(Drive* previous, Drive* record);
    void RemoveFoundVolumesOf(quint32 sourceId);
    // "Save Scan Information for Lost Volumes?" and what the answer does; true
    // when the window may be left (nothing unsaved, saved, or dropped).
    bool SettleUnsavedFinds();
    bool HasUnsavedFinds() const { return !m_bLostVolumeScanSaved && !m_FoundVolumeStarts.isEmpty(); }
    QuestionAnswer AskSaveQuestion();
    QuestionAnswer AskCloseQuestion();
    void EndBusyOverlay();
    // The first steps of every reload continuation; false in a hidden window.
    bool LeaveBusyState();
    void LeaveForCreateImage();
    void LeaveForLoadScan();
    void LeaveOrReloadFirst(void (SearchLostVolume::*leave)(), QThreadLoad& reload);
    // Ends the program after the laboratory offer; false when the offer was
    // dismissed (the window then just closes).
    bool EndProgram();

    Ui_SearchLostVolumeWin ui;
    WindowChrome m_Chrome;
    QLabel* m_pPageLabel = nullptr;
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
    BusyOverlay m_Busy;
    QTreeWidgetItem* m_pSearchedSourceItem = nullptr;
    QList<unsigned int> m_RemovedVolumeIds;
    QList<long long> m_FoundVolumeStarts;
    quint32 m_nRemovedIdCursor = 0;
    uint m_nFindsBefore = 0;          // finds of the searched source kept from earlier searches
    bool m_bLostVolumeScanSaved = false;
    QThreadLoad m_ReloadForRescan;
    QThreadLoad m_ReloadForList;
    QThreadLoad m_ReloadForCreateImage;
    QThreadLoad m_ReloadForResumeScan;
    TasksActions m_Tasks;
    DeepScanPanel* m_pDeepScanFrame = nullptr;
    QSearchVolumeThread m_SearchThread;
    QLabel* m_pChoiceNotice = nullptr;
    DriveChoice m_Choice;
    QString m_strPendingKey;    // a row chosen while the list was being rebuilt
    QString m_strPendingName;   // and its text
    TreeChoiceWatcher* m_pRowWatcher = nullptr;
    PendingPresses m_Pending;
    LoadingMark m_Loading;
};
