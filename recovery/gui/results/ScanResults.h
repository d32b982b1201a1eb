// The results window: trees, lists, find, marks, previews and the cover flow.
#pragma once
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/gui/results/QConvertImageThread.h"
#include "recovery/engine/results/QFilterThread.h"
#include "recovery/gui/results/MyRightTreeWidget.h"
#include "recovery/gui/results/QPreviewThread.h"
#include "recovery/engine/results/QTreeExpandThread.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/ResultTreeView.h"
#include "ui_ScanResultsWin.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Browser;
class QCDDVDScanThread;
class QSavingFilesThread;
class ScanThread;
class ThreadForSavingScanInfo;
class FileMask;
class MyLeftTreeWidget;
class MyListWidget;
class QAction;
class QProgressBar;
class PreviewSwitch;
class PreviewViewer;
class QPreviewWindow;
class QFrame;
class QGridLayout;
class QListWidgetItem;
class QLabel;
class QLayout;
class QMovie;
class QPushButton;
class QScanningGraph;
class QScanningSmallGraph;
class QSlider;
class QSplitter;
class QTreeWidget;
class CustomHeader;
class CustomSearchWidget;
class MyRightTreeWidgetItem;
class ProgressDlg;
class QSavingProgress;
struct DateRecord;

// The scan results window: the scan page that follows one scan, then the
// result page. A new window is made for every scan; it owns the result store
// the scanners add to and the scan threads that run them.
class ScanResults : public Frameless<QMainWindow>,
                    public Ui_ScanResultsWin,
                    public ResultStore,
                    public ScanResultsLink,
                    private ResultTreeView
{
    Q_OBJECT

public:
    explicit ScanResults(QWidget* parent = nullptr);
    ~ScanResults() override;

    MyLeftTreeWidget* FolderTree() const { return m_pLeftTree; }

    // Called on the window being replaced; nothing to do yet.
    void PrepareToShow();
    // Readies the scan page of a new window before its scan starts.
    void InitScanPage();
    // The argument is what the opening window passes (0).
    void StartQuickScan(int unused = 0);
    void StartDeepScan(int unused = 0);

    // True while one of the window's workers has a job under way.
    bool WorkersBusy() const;

    // Called by a scanner on its own thread.
    void ShowSwitchToDeepScanMode() override;
    void ShowSwitchToDeepScanModeClose() override;

    void SetRichStatusText(const QString& first, const QString& second);
    // The end of a scan that was stopped: keeps the geometry and says so.
    void SaveGeometry();

    // The scan page's time texts for a progress value; empty when there is
    // nothing to show yet.
    static void ProgressTimeTexts(qint64 elapsedSeconds, quint64 maximum, quint64 value, QString* elapsed,
                                  QString* left);

    // Result list bookkeeping shared by the list modes and the marks
    // (ScanResultsCounters.cpp).
    // Whether an entry listed under key belongs to the scanned source for the
    // wanted file-system code: equal ids recur across file systems.
    static bool BelongsToSource(quint32 key, const tagNTDIR& entry, quint32 fileSystemCode);
    // The entry's mark byte of a list mode (1 to 3); null for any other mode.
    static quint8* ListMark(tagNTDIR& entry, int mode);
    // Takes the totals of the list on show as its marked totals.
    void StoreListCounters(quint32 folders);
    void ShowMarkedStatus();
    // The count and its noun, which agrees with it ("1 folder", "2 folders").
    static QString CountedNoun(quint64 count, const char* one, const char* many);
    // "n files found in f folders. [line break]size of Data Recoverable."
    static QString SummaryText(quint32 files, quint32 folders, quint64 bytes, bool lineBreak);
    // Items of the folder tree at every depth, the root included.
    int CountLeftTreeItems() const;
    // Empties target, then appends a deep copy of every top-level item of source.
    static void CopyTopLevelItems(const QTreeWidget* source, QTreeWidget* target);
    void CopyItemsToDeletedTree();

    // Result display at scan end and the right-pane fillers (ScanResultsFill.cpp,
    // ScanResultsRows.cpp, EntryIcons.cpp).
    // "1.5 MB": at most 8 significant digits, cut two places after the point.
    static QString FormatSizeText(quint64 bytes);
    QIcon GetEntryIcon(QString name, uchar attributes, uchar flags);
    // The large type picture of a cover-flow slide or a thumbnail that is not
    // made from the file's data; the extension is upper case, after the last '.'.
    QIcon GetThumbIcon(const QString& extension, uchar attributes, uchar flags);
    // The fillers of the details list. Each refuses to start while another
    // fill runs: they let the event loop turn, so a click could re-enter them.
    void FillDetailsList(QTreeWidgetItem* folderItem);
    void FillDetailsListMedium(quint32 typeCode, quint32 fileSystemCode);
    void FillFileListFolders(quint32 categoryCode, quint32 fileSystemCode);
    void FillFilteredList(quint32 folderId, quint32 fileSystemCode);
    void FillFolderItems(quint32 key);
    void FillRootChildren();
    void ShowScanSummary();
    QString ScanDamageText(quint64 failures, quint32 partlyRead, bool gone) const;
    // A worker's last scan ended because its source stopped answering.
    bool SourceStoppedAnswering() const;
    void MarkPartlyReadFolders();
    CustomHeader* RightTreeHeader() const { return m_pRightTreeHeader; }
    CustomSearchWidget* SearchBox() const { return m_pSearchWidget; }
    // The store's clean-up with its progress dialog shown while it runs.
    void ClearResultLists() override;
    void OnCleanListFinished();

signals:
    void CleanListStarted(ulong steps);
    void CleanListProgress(ulong done);
    void CleanListFinished();

public slots:
    void ShowRootChild(bool completed);
    void OnCleanListStarted(ulong steps);
    void OnCleanListProgress(ulong done);

public:

    // Marks (ScanResultsMarks.cpp, ScanResultsAfterSave.cpp).
    // Marks 2 marked, 3 partly marked, 1 unmarked, one byte per list mode; a
    // file counts in a mode's marked totals exactly while its mark there is 2.
    // The key an entry is listed under in the list on show: its parent id, or
    // in the file list its file-type code; 0 when no entry matches.
    static quint32 GetListingKey(quint32 id, quint8 mask, quint8 fileSystemCode);
    void UpdateLinkListOnFolderCheck(quint32 folderId, quint8 state, quint32 fileSystemCode);
    // Marks (2) or unmarks (any other value) every entry and folder-tree item.
    void SetLeftTreeCheckState(quint8 state);
    void CountMarkedFolders();
    void UpdateHeaderCheckBox();
    // The running marked totals of a list mode (1 to 3).
    const ListCounters& LiveMarkedCounters(int mode) const { return m_LiveMarkedCounters[qBound(1, mode, 3) - 1]; }
    // A folder-tree item's new check state carried to its entries, below and above.
    void PropagateCheckDown(QTreeWidgetItem* item);
    void PropagateCheckUp(QTreeWidgetItem* item);
    void MarkFolderSubtree(QTreeWidgetItem* item, int state);
    void PropagateCheckToList();
    void WriteMarkCodes();
    void SyncListCheckToTree(QListWidgetItem* item);
    // kind 1 marked, 2 partly marked, any other unmarked.
    void SetIconListCheckStates(int kind);
    void OnRightTreeKeySpace();
    void OnListKeySpace();
    void OnLeftTreeKeySpace();
    // Copies the mode's running totals to those the recover flow and the status read.
    void PublishMarkedTotals();
    void ResetMarksAfterSave();
    void ShowMarkedStatusAfterSave();
    MyListWidget* IconList() const { return m_pIconList; }
    QTreeWidget* DetailsList() const { return m_pRightTree; }

public slots:
    void UpdateLinkListOnRightFileCheck(unsigned long fileId, char bCheckState, unsigned int nFileSystemType);
    void CheckedRightTreeWidgetItem(QTreeWidgetItem* pItem, int col);
    void OnRightTreeWidgetItemShow(QTreeWidgetItem* item, int column);
    void ListItemSelectionChanged(QListWidgetItem* Listitem);
    // The saving thread's reports, reached through blocking queued connections;
    // checkStruct points to three 32-bit words, the second the entry id.
    void onCheckUNCHECKEDListAfterSave(void* checkStruct, int bSetGray);
    void onCheckUNCHECKEDDirAfterSave(unsigned long llFileID, int bSetGray, quint8 bFileSystemType);
    void OnSetCheckUNCHECKEDListAfterSave(void* checkStruct, int bSetGray);
    void OnSetCheckUNCHECKEDDirAfterSave(unsigned long llFileID, int bSetGray, quint8 bFileSystemType);
    void OnSetStatusUpdateAfterSave(bool bMarked);
    void OnSavingProcessFinish();

signals:
    void SetCheckUNCHECKEDListAfterSave(void* checkStruct, int bSetGray);
    void SetCheckUNCHECKEDDirAfterSave(unsigned long llFileID, int bSetGray, quint8 bFileSystemType);
    void StatusUpdateAfterSave(bool bMarked);

private:
    // Sets the entry's mark of the mode and keeps that mode's totals in step.
    void SetEntryMark(tagNTDIR& entry, int mode, quint8 state);
    // Every entry of the mode takes the mark; the totals are the caller's.
    static void SetAllMarks(int mode, quint8 state);
    void BuildIconList();
    void ConnectMarkSignals();
    void EnableRecoverButtons();
    void ShowFolderContents(QTreeWidgetItem* item, bool changed);

public:

    // List modes and the file list (ScanResultsLists.cpp, ScanResultsFilter.cpp,
    // ScanResultsFileList.cpp).
    static bool IsDeletedFile(const tagNTDIR& entry);
    static bool IsRawFoundFile(const tagNTDIR& entry);
    // Sets bit 0x04 of bFlags2 (deleted-list membership) of the entry listed
    // for id and file-system code to the lowest bit of bit.
    void SetDeletedListBit(quint32 id, quint8 bit, quint8 mask, quint8 fileSystemCode);
    void ClearDeletedListBits();
    // Moves of a list between the folder tree and the stores that keep the
    // lists not on show.
    void TakeItemsForFilter();
    void ParkItemsForNormalList();
    void ParkItemsForFileList();
    void RestoreItemsFromFileList();
    void ParkNormalList();
    void ShowNormalList();
    void ShowFilteredList();
    // Drops the items the filter did not keep from the deleted list's store.
    void ClearFilterMarks();
    bool HasFileListItems() const;
    bool HasFilteredListItems() const;
    void BuildFilterList();
    void CheckFilteredItems();
    void UpdateFilteredFolders();
    void BuildFileList();

public slots:
    void OnNormalList();
    void OnFileList();
    void OnFilteredList();
    void OnFilterStart();

private:
    void ConnectListModes();
    bool StartListSwitch(quint8 mode);
    void CheckListButton(quint8 mode);
    void BeginListSwitch(quint8 mode);
    void ParkShownList();
    void RefillRightPane();
    // Fills the right pane with what a folder-tree item holds in the list on show.
    void ShowItemContents(QTreeWidgetItem* item);
    void FillFileListItem(QTreeWidgetItem* item);
    void ShowListStatus();
    void ShowEmptyListMessage();
    void RecountFilteredFiles();
    void SetMaskText(const QString& text);
    void MarkFilteredEntries(quint32 id, quint8 fileSystemCode, bool folders);
    void MarkNormalListForFilter();
    void RenumberRootEntry(quint32 rootId);
    QTreeWidgetItem* AddFileListFolder(QTreeWidgetItem* parent, const QString& name, quint32 id, quint32 listParent,
                                       int kind, quint8 fileSystemCode);

public:
    // The recover flow (ScanResultsRecover.cpp).
    bool CheckRecoveryDestination(const QString& destination);
    void ShowSavingSummary();
    bool HasSpaceForRecovery(const QString& destination, qint64 markedBytes);
    static qint64 GetVolumeFreeSpace(const QString& folder);
    QSavingFilesThread& SavingFilesThread() { return *m_pSavingFilesThread; }
    QSavingProgress* SavingProgressWindow() const { return m_pSavingProgress; }
    QAction* RecoverAction() const { return m_pRecoverAction; }

public slots:
    void OnRecover();
    void OnRecoverFilesOnRightClick();
    void OnSavingProcessStart();
    void onSavingSetProgressRange(unsigned long files);
    void onSavingStepPrgValue();
    void OnSavingProgress(unsigned long value);
    void onSavingSetProgressTemp(unsigned long maximum);
    void onSavingStepPrgTemp();
    void onSavingShowHideProgressTemp(bool show);
    void onSavingSetProgressMsg1(QString text);
    void onSavingSetProgressMsg2(QString text);
    void onSavingSetProgressMsg3(QString text);
    void onFileExistAction(QChar* bNewName, QChar* bFileName);
    void onAbortSaving(QString bFileName, int* iAbortSaving);
    void onErrorInfoMsg(int* bReply, int* bChecked, QString szMsg);

private:
    void ConnectSavingThread();
    bool AskDestination(QString* destination);
    void StartSaving(const QString& destination);
    void ShowRecoverMenu(const QPoint& globalPos);
    bool IsEverythingMarked() const;
    void CloseSavingProgress();
    void RecountMarksAfterStop();

public:


signals:
    void OnGoBack();
    void OnSetStatusMsg(bool show);
    void SearchFoldersProgress(unsigned long folders);
    // The found picture the preview thread should show while the scan runs.
    void PreviewRequested(tagNTDIR* entry, int kind, const QString& name);
    void ShowSwitchToDeepScanModeSignal();
    void ShowSwitchToDeepScanModeCloseSignal();

public slots:
    void OnTreeItemExpand(unsigned long id);

private slots:
    void OnDeepScan();
    void OnSetSliderImage();
    void OnSwitchToDeepScanMode();
    void OnSwitchToDeepScanModeClose();
    void SetMaxProgress_NTFS(unsigned long maximum);
    void ResetProgress();
    void SetSearchFoldersProgress_NTFS(unsigned long value);
    void SetStatusMsg_NTFS(bool unused);
    void ProcessInfo(const QString& text);
    void OnResetPixmap();
    void OnPhaseMsgStart(unsigned int phase);
    void OnPhaseMsgEnd();
    void StopProcessNTFS(int enable);
    void OnExpandedTree();
    void OnHideMacFileSysWidget(const QString& unused);
    void OnStop();
    void OnItemStop();

    // Frame, toolbar and menus (ScanResultsFrame.cpp).
    void OnBack();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    void OpenHelp();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidgetItem* MakeTreeItem(QTreeWidgetItem* parent, const TreeItemDesc& desc) override;
    void SetTreeItemText(QTreeWidgetItem* item, const QString& text) override;
    void ShowTreeRoot(bool creatingTree) override;
    void RequestTreeExpand(quint32 folderId) override;
    void RequestPreview(tagNTDIR* entry, int kind, const QString& name) override;
    void ReportFolderProgress(quint32 folders) override;

    template <typename Work>
    void OnGuiThread(Work work);

    // Frame building (ScanResultsFrame.cpp).
    void CreateTitleBar();
    void CreateFileMenu();
    QPushButton* ViewButton(const QString& tooltip, const QString& picture);

    // Page building (ScanResultsPage.cpp).
    void BuildScanPage();
    void BuildRightTree();
    void BuildPreviewBar();
    void BuildProgressFrame();
    QLayout* BuildBottomBar();
    void BuildMessageDialogs();
    QWidget* BuildDetailsFrame();
    QWidget* BuildLeftPanel();
    QWidget* BuildRightPanel();
    void BuildNoDataPanel();
    void BuildGraphs();
    void ConnectSignals();
    void ConnectScanThread(ScanThread* thread);
    void ApplyScanLayout(bool previewOn);
    void ApplyLook();
    void ResetScanSession();
    void PrepareDeepScanPage();
    void ResetScanControls();

    // Scanning (ScanResultsScan.cpp).
    // A new source's scan notes what the source is before it reads.
    void StartScan(bool deep, bool newSource = false);
    // False, and the user told why, when the scan's source is no longer where it was.
    // mediumOnly: whether a medium is at the name at all, which reads nothing of it;
    // the save's own thread checks the rest.
    bool SourceStillThere(bool mediumOnly = false);
    void RunScanThread(bool deep, bool newSource, quint8 fileSystem);
    void RunWhenOtherScansEnd(std::function<void()> start);
    // The disc scan of the selected optical drive (ScanResultsDisc.cpp).
    void RunDiscScan();
    // Makes the disc of a bare disc volume (ISO 9660 or UDF on a disk without
    // a partition map) the optical source; false when its disk cannot be opened.
    bool TakeDiscVolume();
    QString SourceCaption() const;
    void SetElided(QLabel* label, const QString& text);
    void ConfigureGraphsForPhase(double maximum);
    static QString DurationText(qint64 seconds, const char* tail);
    QList<ScanThread*> Workers() const;
    using ThreadMaker = ScanThread* (*)(QObject*);
    void MakeVolumeThreads();
    ScanThread* VolumeThreadOf(ThreadMaker maker) const;
    void OnWorkerFinished();
    static QList<ScanResults*>& LiveWindows();
    // A scan that ends while the stop question is open takes the question away.
    void CloseStopQuestion();
    void ShowStopping();

    QString m_strTimeElapsed;
    QString m_strTimeLeft;
    QString m_strSourceName;
    quint64 m_dwMaxProgress = 0;
    // Per list mode: the running marked totals, and those last published.
    ListCounters m_LiveMarkedCounters[3];
    ListCounters m_MarkedCounters[3];
    // Totals of the deleted list, gathered by its filter.
    quint32 m_dwFilteredFiles = 0;
    quint64 m_qwFilteredBytes = 0;
    // Folder ids the last deleted-list filter marked.
    QList<quint32> m_MarkedIds;
    // Never shown: they keep the lists that are not on show (classic, file, deleted).
    QTreeWidget* m_pDeletedListTree = nullptr;
    QTreeWidget* m_pFileListTree = nullptr;
    QTreeWidget* m_pFilteredListTree = nullptr;
    bool m_bDeleteRequested = false;
    // The user answered Yes to the stop question of the running scan. Kept apart
    // from GlobalApp::bStopFlag, which the scanners clear on their way out.
    bool m_bStopRequested = false;

    SwitchToDeepScanDialog m_SwitchToDeepScanDialog;
    std::unique_ptr<QCDDVDScanThread> m_pCDDVDScanThread;
    QFilterThread m_FilterThread;
    // One thread per thread kind of the file-system table's rows, made with the window.
    std::vector<std::pair<ThreadMaker, std::unique_ptr<ScanThread>>> m_VolumeThreads;
    QTreeExpandThread m_TreeExpandThread;
    std::unique_ptr<QSavingFilesThread> m_pSavingFilesThread;
    QSavingProgress* m_pSavingProgress = nullptr;
    QAction* m_pRecoverAction = nullptr;

    MyLeftTreeWidget* m_pLeftTree = nullptr;
    MyRightTreeWidget* m_pRightTree = nullptr;
    QFrame* m_pLeftPanel = nullptr;
    QLabel* m_pResultsPage = nullptr;
    QSplitter* m_pSplitter = nullptr;
    QGridLayout* m_pMessageLayout = nullptr;
    QGridLayout* m_pBottomBarLayout = nullptr;
    int m_nPreviewBarIndent = 0;
    QFrame* m_pRightPanel = nullptr;
    QGridLayout* m_pRightLayout = nullptr;
    QLabel* m_pListModeBar = nullptr;
    QLabel* m_pNoDataPanel = nullptr;
    QLabel* m_pNoDataText = nullptr;
    QLabel* m_pRunLabel = nullptr;
    QPushButton* m_pNoDataDeepScanButton = nullptr;
    QPushButton* m_pClassicListButton = nullptr;
    QPushButton* m_pFileListButton = nullptr;
    QPushButton* m_pDeletedListButton = nullptr;
    QPushButton* m_pStopButton = nullptr;
    QLabel* m_pBottomMessage = nullptr;
    QLabel* m_pBottomSeparator = nullptr;
    QLabel* m_pDeepScanCaption = nullptr;
    QLabel* m_pScanningTitle = nullptr;
    QFrame* m_pPreviewSwitchFrame = nullptr;
    QGridLayout* m_pPreviewSwitchLayout = nullptr;
    PreviewSwitch* m_pPreviewSwitch = nullptr;
    QSlider* m_pThumbSlider = nullptr;
    QLabel* m_pPreviewSwitchPicture = nullptr;
    QLabel* m_pPreviewSwitchText = nullptr;
    QFrame* m_pPreviewFrame = nullptr;
    QLabel* m_pPreviewPicture = nullptr;
    QLabel* m_pRightSeparator = nullptr;
    QLabel* m_pScanMessage = nullptr;
    QFrame* m_pProgressFrame = nullptr;
    QFrame* m_pGraphFrame = nullptr;
    QFrame* m_pSmallGraphFrame = nullptr;
    QScanningGraph* m_pScanGraph = nullptr;
    QScanningSmallGraph* m_pScanSmallGraph = nullptr;
    QLabel* m_pScanProgressTitle = nullptr;
    QLabel* m_pPhaseIcon = nullptr;
    QLabel* m_pPhaseText = nullptr;
    QMovie* m_pPreScanMovie = nullptr;
    QFrame* m_pDetailsFrame = nullptr;
    QLabel* m_pLookingInCaption = nullptr;
    QLabel* m_pLookingInValue = nullptr;
    QLabel* m_pStatusCaption = nullptr;
    QLabel* m_pStatusValue = nullptr;
    QLabel* m_pFilesFoundCaption = nullptr;
    QLabel* m_pFilesFoundValue = nullptr;
    QLabel* m_pTimeElapsedCaption = nullptr;
    QLabel* m_pTimeElapsedValue = nullptr;
    QLabel* m_pTimeLeftCaption = nullptr;
    QLabel* m_pTimeLeftValue = nullptr;
    ExtendedMessageDlg* m_pAbortScanQuestion = nullptr;
    ExtendedMediumMessageDlg* m_pAppRunningMessage = nullptr;
    WindowChrome m_Chrome;
    QPushButton* m_pThumbViewButton = nullptr;
    QPushButton* m_pDetailsViewButton = nullptr;
    QPushButton* m_pListViewButton = nullptr;
    QPushButton* m_pCoverFlowButton = nullptr;
    QProgressBar* m_pItemProgressBar = nullptr;
    QPushButton* m_pItemStopButton = nullptr;
    CustomSearchWidget* m_pSearchWidget = nullptr;
    TasksActions m_Tasks;

    // Result display and the right-pane fillers.
    bool BeginFill();
    void HoldToolBarForFill(bool filling);
    void StartItemProgress(int maximum, bool animate);
    void EndItemProgress(bool animate);
    // Adds a row per listed entry, letting the event loop run at the progress
    // steps; ends early on "Stop showing items". False when the window went
    // away or was replaced while events ran: the caller must return at once.
    template <typename Listed>
    bool AddEntryRows(const QList<tagNTDIR*>& entries, int eagerSteps, bool countListed, Listed listed);
    // The rows of the entries listed under a folder, with the fill's flag,
    // toolbar and progress; false as AddEntryRows.
    template <typename Listed>
    bool FillFolderRows(quint32 folderId, int eagerSteps, bool animate, Listed listed);
    MyRightTreeWidgetItem* NewRightRow(const QString& name, const QString& kind, const QIcon& icon);
    MyRightTreeWidgetItem* AddEntryRow(tagNTDIR& entry);
    MyRightTreeWidgetItem* AddFolderRow(const QString& name, quint32 id, quint32 parent, quint8 fileSystemCode,
                                        int mark);
    static void SetRowDates(QTreeWidgetItem* row, const tagNTDIR& entry);
    QTreeWidgetItem* FindLeftTreeItem(int column, const QString& text) const;
    CustomHeader* m_pRightTreeHeader = nullptr;
    ProgressDlg* m_pProgressDlg = nullptr;
    void ResizeTypeIcons(int edge);
    // The system's icon of an extension, from the cache once asked for.
    QIcon CachedSystemIcon(const QString& extension, uchar attributes);
    // Icons of file-name extensions, asked of the system once per window.
    QHash<QString, QIcon> m_IconCache;

    // Marks.
    MyListWidget* m_pIconList = nullptr;
    QMovie* m_pLoadingMovie = nullptr;

    // List modes and the file list.
    FileMask* m_pFileMask = nullptr;
    // A list switch or the filter is under way: it processes events, and a
    // second one started meanwhile would work on half-moved lists.
    bool m_bSwitchingList = false;
    bool m_bFilterPending = false;

    // Result views: the cover flow and the folder-contents fillers
    // (ScanResultsFill.cpp, ScanResultsViews.cpp).
public:
    // The right pane's rows, and in the cover-flow view its slides, for the
    // children of a folder-tree item in the list on show.
    void FillCoverFlowAndList(QTreeWidgetItem* item);
    void FillFolderContentsList(QTreeWidgetItem* item);
    // Whether a child of the folder-tree node (key, kind, filter) is listed in
    // a list mode.
    static bool IsListedInFolder(const tagNTDIR& entry, quint32 key, quint32 kind, quint32 filter, int mode);
    // The slide picture of an entry, at once and without reading the source: a
    // picture file's slide is made from its data by the preview thread later.
    // Null when no entry has that id and code.
    QImage MakeCoverFlowThumbnail(ulong fileId, uint fileSystemCode);
    Browser* CoverFlow() const { return m_pCoverFlow; }
    QLabel* CoverFlowCaption() const { return m_pCoverFlowCaption; }
    // Lists a folder-tree item in the view on show for a found entry; false
    // when no view is on show.
    bool ListFolderForFind(QTreeWidgetItem* item);

public slots:
    void OnCoverFlowViewClicked();
    void OnDetailsViewClicked();
    void OnThumbViewClicked();
    void OnColumnViewClicked();
    void PressedSlideIndex(ulong nSelectedFileID, uint nFileSystemType);
    void SelectFlowViewSlide(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnThumbSliderValueUpdate(int value);

private:
    void BuildCoverFlow();
    void ConnectViews();
    // Fills the rows, and the slides when the flow is on show, for an item.
    bool FillListedRows(QTreeWidgetItem* item, bool slides, bool animate);
    template <typename Listed, typename AddRow>
    bool AddEntryRows(const QList<tagNTDIR*>& entries, int eagerSteps, bool countListed, Listed listed,
                      AddRow addRow);
    template <typename Listed, typename AddRow>
    bool FillFolderRows(quint32 folderId, int eagerSteps, bool animate, Listed listed, AddRow addRow);
    // Busy: puts the view buttons back to the view on show; true when busy.
    bool RestoreViewButtons();
    void CheckViewButton(QPushButton* button);
    void CentreFlowOnCurrentRow();
    // Sets the view flag and arranges the pane; false when nothing is to be filled.
    bool SwitchView(quint8 GlobalApp::*flag, QPushButton* button);
    // The first selected folder-tree item, else the first item.
    QTreeWidgetItem* ChosenFolderItem(bool keepUnselected);
    // The icon or list view of a folder's listed entries, with type icons.
    void FillIconList(QTreeWidgetItem* item);
    void SelectIconOfEntry(quint32 id);
    Browser* m_pCoverFlow = nullptr;
    QLabel* m_pCoverFlowCaption = nullptr;

    // Saved scans (ScanResultsScanFile.cpp). Origins: 0 a close request, 1 Back, 3 the menu.
public:
    bool StartSavingScan(int origin);
    static void AddSavedScanToRecent(const QString& path);
    static QString DefaultScanFileName();
    void StartLoadingSavedScan(const QString& path);
    ThreadForSavingScanInfo* ScanInfoThread();

public slots:
    void OnSaveScanWindow();
    void OnSaveScanMaxProgressValue(ulong value);
    void OnSaveScanProgressValue(ulong value);
    void OnScanFileStatus(const QString& text);
    void OnAbortProcess_SaveScan(uint origin);
    void OnCompleteProcess_SaveScan(uint origin);

private:
    void EndSaveByOrigin(uint origin);
    // Leaving the window (ScanResultsLeave.cpp).
    enum class LeaveQuestion { LostResults, SaveOffer, CloseProgram };
    QuestionAnswer AskLeaveQuestion(LeaveQuestion question, bool closing);
    bool ViewsBusy() const;
    bool HasResults() const;
    // Back's last step: frees the results and hands over to the opening window.
    void GoBack();
    // Frees the results, offers the lab consultation, then ends the program.
    void LeaveProgram(QCloseEvent* event);
    // Takes every row and item that shows an entry out of the views.
    void EmptyResultViews();
    void HideScanFileProgress();
    std::unique_ptr<ThreadForSavingScanInfo> m_pScanInfoThread;
    QString m_strSavingScanPath;
    // Opening entries and the previews (ScanResultsPreview.cpp, ScanResultsViews.cpp).
public:
    // How an opened file is shown; the default shows pictures and text in the
    // preview window and hands anything else to the viewer. Tests record it.
    using PreviewRoute = std::function<void(const QString& path)>;
    void SetPreviewRoute(PreviewRoute route);
    // The file entry of an id among its folder's children that shares a bit
    // with mask and belongs to the source for the file-system code; null when none.
    static tagNTDIR* FindListedEntry(quint32 id, quint8 mask, quint8 fileSystemCode);
    // The opener: the size limits, the question over 25 MiB, the extraction;
    // the extracted file's path, or empty when there is nothing to show.
    QString OpenEntry(quint32 id, quint8 mask, quint8 fileSystemCode);
    // Shows an extracted file in the preview window, modally, and deletes it.
    void ShowPreview(const QString& path);
    QPreviewWindow* PreviewWindow() const { return m_pPreviewWindow; }
    QPreviewThread& PreviewThread() { return m_PreviewThread; }
    PreviewViewer* Viewer() const { return m_pViewer; }
    // The icon view's rows that lie in sight, in list order.
    QList<QListWidgetItem*> VisibleIconItems() const;

    void OpenFolderContents(QTreeWidgetItem* item, int column);
    void OpenFolderContentsInColumnView(QListWidgetItem* item);
    void GetRunningPreview(QImage image);
    // A thumbnail pass: asks the preview thread for the rows in sight.
    void OnVerticalSliderChanged();
    // Starts the thread that defers a thumbnail pass (or lets its run end first).
    void OnVerticalSliderChangedThread();
    void OnStepChange(int value);
    void OnThumbnailReady(quint32 id, quint32 fileSystemCode, QImage image);

private:
    void BuildPreview();
    void OpenFile(quint32 id, quint8 fileSystemCode, QTreeWidgetItem* row, QListWidgetItem* listItem);
    void ShowOpenedFile(const QString& path);
    void OpenFolderInTree(QTreeWidgetItem* folder);
    bool ThumbnailsWanted() const;
    void RequestThumbnailPass();
    int ThumbnailEdge() const;
    QPreviewWindow* m_pPreviewWindow = nullptr;
    PreviewViewer* m_pViewer = nullptr;
    PreviewRoute m_PreviewRoute;
    QConvertImageThread m_ConvertImageThread;
    // Last, so it ends first: its jobs read the result lists.
    QPreviewThread m_PreviewThread;
};
