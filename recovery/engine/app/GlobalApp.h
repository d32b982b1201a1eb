// The program state below the windows: settings, drive loading, scan requests, start-up checks.
#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

struct Drive;
struct ScanRequest;
struct FileKindChoice;
struct tagNTDIR;
struct FileTypeRecord;
struct SelectedFileTypes;
struct ExtensionItem;
struct MaskItem;
struct MyMacDirList;
struct _TMID;
struct OpticalDriveContext;
class CDFilesys;
class UDFileSys;
class HFSFileSys;
class NTFileSys;
class CDosPartition;
class CexFAT;
class MacFileSys;
class CApfs;
class QWaitClass;
class ScanResults;

// Files, folders and bytes of one list of results.
struct ListCounters {
    quint32 files = 0;
    quint32 folders = 0;
    quint64 bytes = 0;
};
class MainWindow;
class QCreateBootable;
class CreateImage;
class SearchLostVolume;
class UpdatePreference;
class QPreferencesMainWindow;
class DriveListWindow;
class QMainWindow;
class QDialog;
class QWidget;
class QTreeWidgetItem;

// The recovery program's application-wide state. Windows, workers and scanners
// read and write its members directly; the flags and counters that cross
// threads are atomic. Engine code includes it without any GUI library.
class GlobalApp : public QObject
{
    Q_OBJECT

public:
    GlobalApp();
    ~GlobalApp() override;

    // File kinds of a scan: the home window's switches become the category
    // flags, and the flags the wanted-extension list that the scanners consult
    // while bAllCategories is 0.
    void UpdateCategoryFlags();
    void BuildExtensionList();

    // The saving filter: true when a file of this name is to be saved.
    static int NameLength(const char16_t* name);
    static bool IsSameExtension(const QString& first, const QString& second);
    static bool IsMaskedExtension(const char16_t* name, const MaskItem* list, bool exclude);

    // The deep scan's file types from "HeaderFile.cfg": the all-records list and
    // the active list that the carvers walk, both rebuilt from the file.
    static void ConvertHeaderRecord(FileTypeRecord* rec);
    void LoadHeaderFile();

    // Size texts in binary units, cut (not rounded) to two decimals.
    static QString GetTotalSizeString(quint64 bytes, quint32 files, quint32 folders);
    static QString GetSizeText(quint64 bytes);

    static void CloseFile(int fd);

    // The request of a scan of [start, end) of path on the current drive
    // record: its sector size and partition type, the deep flag, the
    // selected file types and the stop flag.
    ScanRequest ScanRequestFor(quint64 start, quint64 end, const QString& path, bool image) const;
    // The same over the current drive record's range (an image's from its
    // trailer); an empty range where the record gives none.
    ScanRequest CurrentScanRequest() const;
    // The category flags and wanted extensions as a scan request carries them.
    FileKindChoice ChosenKinds() const;

    // Modal messages with an OK button (type 1 question, 2 information,
    // 3 warning picture). GUI thread only; defined with the dialogs.
    void ShowMessage(int type, const QString& text, int lineCount);
    void ShowMediumMessage(int type, const QString& title, const QString& text);

    QMultiHash<quint32, quint32> m_hashCategoryTypes;
    QHash<quint32, quint32> m_hashTypeIndex;
    QMultiHash<quint32, tagNTDIR*> m_hashEntryByKey;
    QMultiHash<quint32, tagNTDIR*> m_hashEntryById;
    // Ids the last deleted-list filter took in (used as a set).
    QHash<quint32, quint32> m_hashIdMap;
    // Parent ids of the files the last deleted-list filter took in; repeats kept.
    QList<quint32> m_listIds;
    QMultiHash<quint32, tagNTDIR*> m_hashChildrenByParent;
    QMultiHash<quint32, quint32> m_hashParentById;
    QHash<QString, quint32> m_hashTypeNameA;
    QHash<QString, quint32> m_hashTypeNameB;
    QHash<QString, quint32> m_hashTypeNameC;
    QHash<QString, quint32> m_hashTypeNameD;
    // HFS folder records by parent ID and, with a kind filter, by folder ID.
    QMultiHash<quint32, MyMacDirList*> m_hashMacDirA;
    QMultiHash<quint32, MyMacDirList*> m_hashMacDirB;
    QHash<quint32, MyMacDirList*> m_hashMacDirC;
    QMultiHash<qint64, quint32> m_hashParentByLocation;
    // HFS+ hard links: link entry id -> inode number; link file ID -> target folder.
    QMultiHash<quint32, quint32> m_hashMacA;
    QMultiHash<quint32, quint32> m_hashMacB;
    // Every folder ID and entry id an HFS gathering found, ordered.
    QMap<quint32, quint32> m_mapMac;
    QHash<quint32, _TMID*> m_hashThreadIds;
    // Ids of the right-pane rows ticked when a recovery starts (used as a set).
    QHash<quint32, quint32> m_hashEntryAux;
    QList<quint32> m_listTypeCodes;
    // Data fork sizes and modification dates seen per HFS file ID.
    QMultiHash<quint32, qint64> m_hashMacOffsets;
    QMultiHash<quint32, quint32> m_hashMacC;
    OpticalDriveContext* m_pOpticalContext = nullptr;
    CDFilesys* m_pCDFilesys = nullptr;
    UDFileSys* m_pUDFileSys = nullptr;
    HFSFileSys* m_pHFSFileSys = nullptr;
    FileTypeRecord* m_pFileTypeList = nullptr;
    FileTypeRecord* m_pFileTypeListEnd = nullptr;
    FileTypeRecord* m_pActiveFileTypeList = nullptr;
    FileTypeRecord* m_pActiveFileTypeListEnd = nullptr;
    // The selected file types as a deep scan takes them: replaced whole, read with std::atomic_load.
    std::shared_ptr<const SelectedFileTypes> m_SelectedFileTypes;
    MaskItem* m_pMaskList = nullptr;
    void* m_pMacListStart = nullptr;
    void* m_pMacListEnd = nullptr;
    QWaitClass* m_pWaitWin = nullptr;
    ScanResults* m_pScanWindow = nullptr;
    QWidget* m_pSharedWindowA = nullptr;
    QMainWindow* m_pMainWindow = nullptr;
    QWidget* m_pSharedWindowB = nullptr;
    QCreateBootable* m_pCreateBootable = nullptr;
    QWaitClass* m_pWaitWinSender = nullptr;
    MainWindow* m_pHomeWindow = nullptr;
    QMainWindow* m_pSharedWindowC = nullptr;
    ScanResults* m_pScanResults = nullptr;
    CreateImage* m_pCreateImage = nullptr;
    SearchLostVolume* m_pSearchLostVolume = nullptr;
    UpdatePreference* m_pUpdatePreference = nullptr;
    QPreferencesMainWindow* m_pPreferences = nullptr;
    DriveListWindow* m_pDriveListWindow = nullptr;
    quint8 bOpticalSource = 0;
    quint8 bScanWindowStateA = 0;
    quint8 bScanWindowStateB = 0;
    qint32 dwSaveScanState = 0;
    qint32 dwScanWindowA = 0;
    qint32 dwScanWindowB = 0;
    qint32 dwScanWindowC = -1;
    qint32 dwScanWindowD = -1;
    quint8 bBootableBusy = 0;
    quint8 bHomeWindowCreated = 0;
    quint8 bImagingFlag = 0;
    quint8 bPreviewSwitch = 0;
    quint8 bDeepScanSwitch = 0;
    quint8 bGermanLanguage = 0;
    quint8 bFrenchLanguage = 0;
    quint8 bItalianLanguage = 0;
    quint8 bSpanishLanguage = 0;
    quint8 bChineseLanguage = 0;
    quint8 bGraphFlag = 0;
    std::atomic<quint8> bOpticalScanRunning{0};
    quint8 bFatScanFlag = 0;
    quint8 bViewFlag1 = 0;
    quint8 bViewFlag2 = 0;
    quint8 bViewFlag3 = 0;
    quint8 bCoverFlowView = 0;
    quint8 bScannerFlagA = 0;
    quint8 bScannerFlagB = 0;
    quint8 bImageSource = 0;
    quint8 bLostHfsFolders = 0;
    std::atomic<quint8> bTreeFlag{0};
    quint8 bSavedScanFlag = 0;
    quint8 bUpdateFlag = 0;
    quint8 bQuickLookOpen = 0;
    quint8 bQuickLookControl = 0;
    quint8 bLostVolumeResume = 0;
    quint8 bViewFlag4 = 0;
    quint8 bViewFlag5 = 0;
    quint8 bViewFlag6 = 0;
    quint8 bViewFlag7 = 0;
    QString strKeswoldLauncherName;
    QString strProductTitle;
    QString strScanFileText;
    QString UserName;
    QString strHomePrefix;
    QString strDefaultBrowser;
    QString strQuickLookPath;
    QString strPlistPath;
    QString strResourcesPath;
    QString strSourcePath;
    QString strOpticalText;
    QString strHeaderFilePath;
    QString strHelperAppPath;
    QString strCarveName;
    QString strOpticalName;
    QString strScanText;
    QString strTempPath;
    QString strResultText1;
    QString strResultText2;
    QString strResultText3;
    QString strResultText4;
    QString strResultText5;
    QString strResultText6;
    QString strBootSupportPath;
    QString strRunTogetherName;
    qint32 dwViewValue = 0;
    std::atomic<quint32> dwEntryId{0};
    qint32 dwTreeValueA = 0;
    qint32 dwTreeValueB = 0;
    quint8 bImageFlagA = 0;
    quint8 bImageFlagB = 0;
    qint32 dwImageValue = 0;
    qint32 dwViewValueA = 0;
    qint32 dwViewValueB = 0;
    qint32 dwLostVolumeCount = 0;
    qint32 dwLostVolumeValue = 0;
    qint32 dwFindValue = 0;
    QDialog* m_pLostVolumeDialog = nullptr;
    qint32 hOpticalDevice = 0;
    qint32 dwOpticalValue = 0;
    qint32 dwFatValue = 0;
    qint32 titleTextColor[3] = {115, 115, 141};
    quint8 bScanWindowFlag = 0;
    quint8 bOwnBootMedia = 0;
    quint8 bOpticalCarving = 0;
    quint8 bBigEndianHost = 0;
    std::atomic<quint8> bBusy{0};
    quint8 bExcludeMasks = 0;
    quint8 bCarveFlag1 = 0;
    quint8 bCarveFlag2 = 0;
    quint8 bCarveFlag3 = 0;
    quint8 bCarveFlag4 = 0;
    quint8 bCarveFlag5 = 0;
    quint8 bCarveFlag6 = 0;
    quint8 bCarveFlag7 = 0;
    quint8 bCarveFlag8 = 0;
    quint8 bCarveFlag9 = 0;
    quint8 bCarveFlag10 = 0;
    quint8 bCarveFlag11 = 0;
    quint8 bCarveFlag12 = 0;
    std::atomic<quint8> bScanWindowBusy{0};
    std::atomic<quint8> bRefreshPending{0};
    quint8 bScanWindowFlag2 = 0;
    std::atomic<quint8> bImageListShown{0};
    std::atomic<quint8> bScannerFlagC{0};
    quint8 bScannerFlagD = 0;
    std::atomic<quint8> bStopFlag{0};
    quint8 bSaveFlag2 = 0;
    quint8 bQuickScan = 0;
    quint8 bDeepScan = 0;
    quint8 bFatFlag = 0;
    quint8 bSaveFlag3 = 0;
    quint8 bScanFileFlagA = 0;
    quint8 bScanFileFlagB = 0;
    quint8 bImageFlagC = 0;
    quint8 bKeswoldForLauncher = 0;
    qint32 dwScanFileValue = 0;
    std::atomic<quint32> dwFileCount{0};
    std::atomic<quint32> dwScanCountB{0};
    std::atomic<quint32> dwScanCountC{0};
    std::atomic<quint64> qwFoundSize{0};
    // Folders of the last scan whose listing could not be read whole.
    std::atomic<quint32> dwPartlyReadFolders{0};
    qint32 dwViewCountA = 0;
    qint32 dwViewCountB = 0;
    qint32 dwSmallDiskThreshold = 0;
    qint32 dwThresholdB = 0;
    qint32 dwScanFlags = 0;
    quint8 bAllCategories = 1;
    quint8 bDocumentCategory = 0;
    quint8 bReservedCategory = 0;
    quint8 bEmailCategory = 0;
    quint8 bPhotoCategory = 0;
    quint8 bVideoCategory = 0;
    quint8 bAudioCategory = 0;
    quint8 bRecoverEverything = 0;
    quint8 bRecoverDocuments = 0;
    quint8 bRecoverEmails = 0;
    quint8 bRecoverVideos = 0;
    quint8 bRecoverAudios = 0;
    quint8 bRecoverPhotos = 0;
    qint32 dwNtfsValue = 0;
    qint32 dwScanValue = 0;
    std::atomic<qint32> dwBadSectors{0};
    qint32 dwTreeValueC = 0;
    qint32 dwFatValueA = 0;
    qint32 dwFatValueB = 0;
    quint64 qwFatValue = 0;
    ExtensionItem* m_pExtensionList = nullptr;
    ExtensionItem* m_pExtensionListEnd = nullptr;
    tagNTDIR* m_pEntryList = nullptr;
    tagNTDIR* m_pEntryListEnd = nullptr;
    QString strPhaseText;
    QString strScrollBarStyle;
    std::atomic<qint32> dwPhase{0};
    qint32 dwFindCount = 0;
    quint8 bListMode = 0;
    void* m_pNtfsBuffer = nullptr;
    quint8 bSkip = 0;
    quint8 bSkipAll = 0;
    quint8 bRename = 0;
    quint8 bRenameAll = 0;
    quint8 bOverwrite = 0;
    quint8 bOverwriteAll = 0;
    qint32 dwHeaderError = 0;
    qint32 dwOpticalTrack1 = 0;
    qint32 dwOpticalTrack2 = 0;
    qint32 dwOpticalTrack3 = 0;
    qint32 dwOpticalTrack4 = 0;
    quint32 dwOpticalSectorSize = 0;
    qint32 dwTreeRangeA = 0;
    qint32 dwTreeRangeB = 0;
    qint32 dwImageRegion1 = 0;
    qint32 dwImageRegion2 = 0;
    qint32 dwImageRegion3 = 0;
    qint32 dwImageRegion4 = 0;
    qint32 dwImageRegion5 = 0;
    qint32 dwImageRegion6 = 0;
    qint32 dwImageRegion7 = 0;
    qint32 dwImageRegion8 = 0;
    qint32 dwImageRegion9 = 0;
    qint32 dwImageRegion10 = 0;
    qint32 dwImageRegion11 = 0;
    qint32 dwImageRegion12 = 0;
    qint32 dwTreeRangeC = 0;
    qint32 dwTreeRangeD = 0;
    Drive* m_pCurrentDrive = nullptr;
    QTreeWidgetItem* m_pRootItem = nullptr;
    QTreeWidgetItem* m_pTreeItemB = nullptr;
    QTreeWidgetItem* m_pLostItem = nullptr;
    qint32 dwTreeIndex = -1;
    qint32 dwScanWindowIndex = -1;
    NTFileSys* m_pNTFileSys = nullptr;
    CDosPartition* m_pDosPartition = nullptr;
    CexFAT* m_pExFAT = nullptr;
    // The drive code whose scanner the last scan of a volume tagged with
    // nothing ran: FAT when its geometry search placed the volume, else exFAT (3).
    quint8 bUntaggedScanAs = 3;
    MacFileSys* m_pMacFileSys = nullptr;
    CApfs* m_pApfs = nullptr;
    // Paces the previews requested while a scan adds entries.
    QElapsedTimer previewTimer;
    // Started with each scan thread; the scan page reads its elapsed time.
    QElapsedTimer m_ScanClock;
    // Set by the stop button of the right pane; the fillers poll it.
    std::atomic<quint8> bStopShowingItems{0};
    // The found totals shown under the classic list after a scan.
    QString strScanSummary;
    // Ids for entries without one of their own, counted down; deep scans restart it.
    quint32 dwNextSyntheticId = 0xFFFFFFF0;
    // The device path the sector readers open, beside strSourcePath.
    QString strDevicePath;
    // strPhaseText is written by scan threads and read by the window.
    QMutex m_PhaseTextLock;
    // Set while entries are read on the GUI thread (thumbnails): the cluster-list
    // builders then keep the window responsive.
    std::atomic<quint8> bReadOnGuiThread{0};

    // The result lists after a scan.
    // Marked totals of the list on show: the status line and the saver read them.
    ListCounters m_CurrentMarkedTotals;
    QString strSummaryFileList;
    QString strSummaryFiltered;
    QString strMarkedStatusNormal;
    QString strMarkedStatusFileList;
    QString strMarkedStatusFiltered;
    // Set while the right pane is filled, the thumbnails are remade or a
    // folder's mark is carried down; the views ignore keys meanwhile.
    quint8 bFillingRightPane = 0;
    quint8 bResizingThumbs = 0;
    quint8 bMarkingFolder = 0;
    // The folder-tree node whose contents the right pane shows.
    quint64 qwCurrentFolderId = 0;
    // The results on show were loaded from a scan file.
    quint8 bLoadedFromScanFile = 0;
    // The right pane's view; exactly one is set.
    quint8 bDetailsView = 0;
    quint8 bColumnView = 0;
    quint8 bThumbView = 0;
    // The entry the cover flow is centred on, and the icon view's thumbnail size.
    quint32 dwCoverFlowEntryId = 0;
    qint32 nThumbWidth = 0;
    qint32 nThumbHeight = 0;

    // Disk images: the chosen source's range, the range as the region dialog
    // shows it (in units of 8 sectors above 1 TB) and the range to image; all
    // in 512-byte units of the source's device.
    quint64 nSourceFirstSector = 0;
    quint64 nSourceEndSector = 0;
    quint8 bRegionScaled = 0;
    quint64 nRegionFirst = 0;
    quint64 nRegionEnd = 0;
    quint64 nRegionFirstRemainder = 0;
    quint64 nRegionEndRemainder = 0;
    quint64 nImageFirstSector = 0;
    quint64 nImageEndSector = 0;
    quint8 bRegionResetPending = 0;
    quint8 bSameSourceClicked = 0;
    qint32 nSelectedSourceId = -1;
    quint8 bImageVolumeSource = 0;
    // The disk or image the lost-volume search found its volumes on.
    quint32 dwSearchedSourceId = 0;
    // Set while the drive list is rebuilt; windows refuse clicks meanwhile.
    std::atomic<quint8> bDriveListLoading{0};
    // Unreadable sectors of the running imaging job, written as zeros.
    std::atomic<quint64> dwBadSectorCount{0};

    // Recovery USB: a build has ended since the window last listed volumes; the
    // product bundle the build copies; the root of the system tree it copies from
    // (a setting, so the build can run against another tree).
    quint8 bBootableCreated = 0;
    QString strBundlePath;
    QString strSystemRoot = QStringLiteral("/");
    // The source a saved scan was made from, when the last check did not find it.
    QString strDriveHint;

private:
    void FreeExtensionList();
};

// The one instance: made on first use, it lives until the process ends.
GlobalApp& App();
