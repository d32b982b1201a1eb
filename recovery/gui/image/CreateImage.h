// The image windows: create, load and check a disk image, and the region selection.
#pragma once
#include "common/DriveChoice.h"
#include "recovery/gui/app/BusyOverlay.h"
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/ToolMenus.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/gui/drives/TreeChoice.h"
#include "ui_CreateImageWin.h"

#include <QMainWindow>

struct Drive;
struct StoredDrive;
class QAction;
class QMovie;
class QTreeWidget;
class QTreeWidgetItem;
class SelectRegionDlg;

// The imaging window: the user picks a disk or one of its volumes, optionally a
// range of its sectors, and a destination for the image. One window lives for
// the whole process; every showing starts from an empty choice and a fresh tree.
class CreateImage : public Frameless<QMainWindow>
{
    Q_OBJECT

public:
    explicit CreateImage(QWidget* parent = nullptr);
    ~CreateImage() override;

    // Rebuilds the tree from the drive list; nothing is chosen afterwards.
    void FillDriveTree();
    // Forgets the source and empties the region.
    void ResetSelection();
    // The source's range in 512-byte units of its device.
    void SetDiskRange();
    void SetVolumeRange();
    bool HasEncryptedVolume();
    void DeselectRows();
    void UnlockVolume(const QString& identifier);

    // True when the image may be written at `path`; every refusal is shown.
    bool CheckDestination(const QString& path, const StoredDrive* source, quint64 first, quint64 end);
    // Free bytes at a path; 0 when unknown.
    static qint64 GetFreeSpace(const QString& path);
    // The file name offered for an image of this source.
    static QString ProposedImageName(const StoredDrive& source, const QDateTime& now);

    QTreeWidget* DriveTree() const { return m_pDriveTree; }
    QPushButton* NextButton() const { return m_pNextButton; }
    QPushButton* AdvancedButton() const { return m_pAdvancedButton; }
    QPushButton* ForwardButton() const { return m_Chrome.forward; }
    SelectRegionDlg* RegionDialog() const { return m_pRegionDlg; }
    QAction* TasksAction(int index) const { return m_Tasks.At(index); }
    QPushButton* TasksButton() const { return m_Chrome.tools.tasks; }
    // The source chosen, held across reloads by what it is.
    const DriveChoice& Choice() const { return m_Choice; }
    // What the page says of a choice a reload took away; empty otherwise.
    QString ChoiceNotice() const;
    // Presses made during a refresh that wait for the list to stand.
    bool PressesPending() const { return !m_Pending.IsEmpty(); }

signals:
    void OnGoBack();

public slots:
    void OnCreateImage();
    void OnBack();
    void OpenHelp();
    void OnAdvanceSettings();
    void OnLoadScanWindow();
    void OnCreateImageWindow();
    void OnLoadImageWindow();
    void OnThisPage();
    void OnDriveSelection(QTreeWidgetItem* item, int column);
    void OnWidgetDisable();
    void OnLoadingDrive();
    void OnReLoadingDrive();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreatePage();
    void CreateRegionDialog();
    void SetNoFocus();
    void CreateTasksMenu();
    void ConnectSignals();
    bool ReloadRunning() const;
    void EnableChoiceButtons(bool enable);
    void LeaveForHome();
    void RestoreChoice(const QString& key, bool keepRange);
    void ClearChoice();
    // Same, or the refusal shown that names the chosen item.
    bool SourceStillChosen(const DriveChoice& choice);

    Ui_CreateImageWin ui;
    SelectRegionDlg* m_pRegionDlg = nullptr;
    WindowChrome m_Chrome;
    QLabel* m_pPageLabel = nullptr;
    QLabel* m_pHeadingLabel = nullptr;
    QLabel* m_pDescriptionLabel = nullptr;
    QTreeWidget* m_pDriveTree = nullptr;
    QPushButton* m_pNextButton = nullptr;
    QPushButton* m_pAdvancedButton = nullptr;
    QLabel* m_pRangeIcon = nullptr;
    BusyOverlay m_Busy;
    QThreadLoad m_ReloadForReturn;
    QThreadLoad m_ReloadForList;
    TasksActions m_Tasks;
    QLabel* m_pChoiceNotice = nullptr;
    DriveChoice m_Choice;
    QString m_strPendingKey;    // a row chosen while the list was being rebuilt
    QString m_strPendingName;   // and its text
    TreeChoiceWatcher* m_pRowWatcher = nullptr;
    PendingPresses m_Pending;
    LoadingMark m_Loading;
};
