// The window that lists and opens saved scans.
#pragma once
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMovie;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Lists the saved scans and loads one back without scanning again. The window
// that opens it makes a new one on every visit; it stays hidden while the
// window it opened is shown and comes back through OnThisPage().
class LoadScanWindow : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    // Columns of the list; Type and Path are hidden.
    enum Column { NameColumn = 0, TimeColumn = 1, SizeColumn = 2, TypeColumn = 3, PathColumn = 4, DriveColumn = 5 };

    explicit LoadScanWindow(QWidget* parent = nullptr);
    ~LoadScanWindow() override;

    // Fills the list; the opener calls it after showing the window.
    void InitPage();
    // Gives the page back to the user after a refresh and, unless a scan waits
    // to be opened, builds the list again.
    void EnablePage();
    // Builds the list from the stored normal and lost-volume scan files.
    void LoadScanList();
    // Replaces the program's results window by a new one that returns here.
    void OpenScanResults();

    bool IsNormalScanFile(const QString& path);
    bool IsLostVolumeScanFile(const QString& path);

    QTreeWidget* ScanList() const { return m_pScanList; }
    QPushButton* AddButton() const { return m_pAddButton; }
    QPushButton* RemoveButton() const { return m_pRemoveButton; }
    QPushButton* ResetButton() const { return m_pResetButton; }
    QPushButton* RecoverButton() const { return m_pRecoverButton; }
    QPushButton* ForwardButton() const { return m_Chrome.forward; }
    QPushButton* BackButton() const { return m_Chrome.back; }
    QLabel* StatusLabel() const { return m_pStatusLabel; }
    QString CurrentScanPath() const { return strScanPath; }
    int CurrentScanKind() const { return dwScanKind; }
    QThreadLoad& ReloadThread() { return m_ThreadLoad; }
    // From the start of the window's own reload of the drive list until its end is handled.
    bool Reloading() const { return m_bReloading; }

signals:
    void OnGoBack();
    void HintOfDrive(QString name);

public slots:
    void OnDefault();
    void OnAdd();
    void OnRemove();
    void OnSaveScanClicked(QTreeWidgetItem* item, int column);
    bool AlreadyAdded(const QString& path) const;
    void OnNotValidFile();
    QString SizeOfDrive(long long bytes) const;
    void OnContinue();
    void OnItemDoubleClicked(QTreeWidgetItem* item, int column);
    void OnRefreshedShow();
    void OnHintForConnectDrive(QString name);
    void OnBack();
    void OnThisPage();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    void OpenHelp();
    void OnWidgetDisable();
    void OnLoadingDrive();
    void OnRefreshingList();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool SourceOfScanFileFound(const QString& path);
    void SetTitleBar();
    void SetLayout();
    void SetNoFocus();
    void CreateToolsMenu();
    void ConnectSignals();
    // The page's two looks while the drive list is reloaded and after.
    void ShowBusyLook(const QString& status);
    void ShowBusyStatus(const QString& status);
    void ShowReadyLook();
    void SetContinueEnabled(bool enabled);
    // Starts the window's own reload of the drive list.
    void StartReload();
    bool IsScanListed(const QString& path) const;
    static bool IsFileExist(const QString& path);
    // Reads one stored array and appends the rows that pass its validator.
    void ListStoredScans(const QString& array, int kind);
    QTreeWidgetItem* AppendRow(const QString& path, int kind);
    void OpenLostVolumeScan();

    WindowChrome m_Chrome;
    QLabel* m_pPage = nullptr;
    QLabel* m_pHeading = nullptr;
    QLabel* m_pDescription = nullptr;
    QTreeWidget* m_pScanList = nullptr;
    QPushButton* m_pAddButton = nullptr;
    QPushButton* m_pRemoveButton = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QPushButton* m_pRecoverButton = nullptr;
    QThreadLoad m_ThreadLoad;
    int dwScanKind = 0;
    QStringList m_ListedPaths;
    QString strScanPath;
    bool bOpenRequested = false;
    bool m_bCheckingSource = false;   // the source of the scan to open is being looked for
    QString m_strSourceMoved;         // another disk or volume is where the scan's source was
    bool m_bReloading = false;
    QMovie* m_pBusyMovie = nullptr;
    QString strDriveName;
    QString strScanTime;
    QLabel* m_pBusyLabel = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    TasksActions m_Tasks;
};
