// The drive list window: drive tiles and the drive information dialog.
#pragma once
#include "platform/RawDevice.h"
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "ui_DriveListWin.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>

struct Drive;
class CustomDriveWidget;
class CustomSlidesWidget;
class DeepScanPanel;
class DeepScanSwitch;
class QAction;
class QFrame;
class QGridLayout;
class QLabel;
class QMovie;
class QPushButton;

// The drive list: the user picks the drive, volume or disc to scan from tiles,
// three to a page. One window lives for the whole process; the home window
// makes it hidden and shows it on Next.
class DriveListWindow : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    explicit DriveListWindow(QWidget* parent = nullptr);
    ~DriveListWindow() override;

    // Turns the deep-scan switch off (value and GlobalApp::bDeepScanSwitch).
    void ResetDeepScanSwitch();
    // Takes the user out of the choice of a deep scan.
    void HideDeepScanPanel();
    // Brings the tiles to the current lists: the tiles that stay keep their
    // places on the page shown, and the chosen item stays chosen while it is there.
    void RebuildLayout();
    // Unselects every tile and forgets the selection.
    void ClearSelection();

    static QString FormatSizeText(quint64 bytes);
    // What the list tells when no drive can be read: root rights only when they would
    // help (not root, refused for lack of rights), else what failed. Empty: nothing to tell.
    static QString ReadRefusalNotice(const MediaRefusal& refusal, bool runsAsRoot);

    // A tile's kind: ids of discs and of drive records overlap, so the kind
    // tells them apart.
    enum TileKind { VolumeTile, DiscTile, LostVolumeTile };

    const QList<CustomDriveWidget*>& Tiles() const { return m_tiles; }
    QString SelectedId() const { return m_strSelectedId; }
    CustomSlidesWidget* SlidesWidget() const { return m_pSlidesWidget; }
    QPushButton* NextPageButton() const { return m_pNextPageButton; }
    QPushButton* PrevPageButton() const { return m_pPrevPageButton; }
    QPushButton* ScanButton() const { return m_pScanButton; }
    QPushButton* BackButton() const { return m_Chrome.back; }
    QPushButton* SettingsButton() const { return m_Chrome.tools.preferences; }
    ::DeepScanPanel* DeepScanPanel() const { return m_pDeepScanPanel; }
    DeepScanSwitch* DeepScanSwitchWidget() const;

signals:
    void OnGoBack();

public slots:
    void OnClose();
    void OnWidgetDisable();
    void OnLoadingDrive();
    void OnThisPage();
    void OpenHelp();
    void OnDriveClicked(QString id);
    void OnInfoClicked(QString id);
    void OnButtonHandle(bool showPrev, bool showNext);
    void OnScan();
    void OnBack();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    // Snaps the deep-scan switch to the end it is nearer and sets the flag from it.
    void OnSetSliderImage();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The first time the list is shown to a user who may read no drive, says why.
    void showEvent(QShowEvent* event) override;

private:
    // Frame and layout.
    void ResetTilePages();
    void CreateTitleBar();
    void CreatePageArrows();
    void CreatePage();
    void CreateCentralFrame();
    void SetNoFocus();
    void PlaceTileRow();
    bool OpenOpticalDevice();

    // Menus and switch.
    void CreateTasksMenu();
    void CreateDeepScanPanel();
    void ResetDeepScanChoice();
    void ShowLabConsultation();
    void ConnectSignals();

    // Tiles and selection.
    struct TileItem;
    static QList<TileItem> OfferedItems();
    void CreateSlidesWidget();
    void ShowDriveTiles();
    void RefreshTiles();
    void PlaceSlots();
    QWidget* NewPage();
    CustomDriveWidget* MakeTile(const TileItem& item);
    void DropTile(CustomDriveWidget* tile);
    void FollowChoice();
    void TakeChoice(CustomDriveWidget* tile);
    void SelectTile(CustomDriveWidget* tile, bool showInfo);
    bool ChooseTile(CustomDriveWidget* tile, QString* locked);
    CustomDriveWidget* ChosenTile() const;
    void ShowChosenInfo();
    void ShowInfoOf(CustomDriveWidget* tile);
    static QString TileName(const CustomDriveWidget* tile);
    void ForgetGoneTile(const CustomDriveWidget* tile);
    void SayGone(const QString& name);
    // While the list is rebuilt: act is noted, to run once it stands (true).
    bool DeferredUntilListStands(void (DriveListWindow::*act)());
    void UnselectTile(CustomDriveWidget* tile);
    void UnselectAllTiles();
    bool SelectDriveRecord(CustomDriveWidget* tile, quint32 id);
    bool SelectDisc(CustomDriveWidget* tile);
    void UnlockEncryptedVolume(const QString& identifier);
    void OpenScanResults();
    bool ReloadRunning() const;

    Ui_DriveListWin ui;
    bool m_bRightsNoticeShown = false;
    WindowChrome m_Chrome;
    QLabel* m_pPageWidget = nullptr;
    QLabel* m_pSelectLocationLabel = nullptr;
    QPushButton* m_pScanButton = nullptr;
    QPushButton* m_pNextPageButton = nullptr;
    QPushButton* m_pPrevPageButton = nullptr;
    CustomSlidesWidget* m_pSlidesWidget = nullptr;
    QWidget* m_pCurrentPage = nullptr;
    CustomDriveWidget* m_pCurrentTile = nullptr;
    int m_nSlideSpeed = 500;
    QString m_strSelectedId;
    QString m_strSelectedKey;   // what the chosen tile stands for, across reloads
    QList<CustomDriveWidget*> m_tiles;
    QList<CustomDriveWidget*> m_slots;   // the places of the pages, null where a tile went
    bool m_bChoicePending = false;       // a tile clicked during a reload, taken once it stands
    bool m_bRefreshing = false;
    void (DriveListWindow::*m_pendingAct)() = nullptr;   // pressed during a reload
    QGridLayout* m_pTileRowLayout = nullptr;
    QMovie* m_pLoadingMovie = nullptr;
    QLabel* m_pLoadingLabel = nullptr;
    QLabel* m_pRefreshingLabel = nullptr;
    TasksActions m_Tasks;
    QThreadLoad m_threadLoad;
    ::DeepScanPanel* m_pDeepScanPanel = nullptr;
};
