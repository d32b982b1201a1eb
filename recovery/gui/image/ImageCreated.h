#pragma once
#include "recovery/gui/drives/TreeChoice.h"
#include "recovery/gui/image/ImageWindowFrame.h"

#include <functional>

struct Drive;
class QGridLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Shown right after imaging: the image just written and the volumes found in
// it. The user picks the image or a volume and scans it or searches it for
// lost volumes. A new window for every image. While shown it holds hot-plug
// refreshes back (the drive list holds its image's records); however it is
// left, the hold ends and a refresh held meanwhile runs.
class ImageCreated : public ImageWindowFrame
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, IdColumn = 1, SizeColumn = 2, FileSystemColumn = 3 };

    explicit ImageCreated(QWidget* parent = nullptr);
    ~ImageCreated() override;

    // Tests the image and appends its records to the drive list; remembers
    // which record is this image's.
    bool OpenImageFile(const QString& path);
    // Lists the image that OpenImageFile appended, not any earlier one.
    void FillImageTree();
    void CheckImageFile();
    QString GetDriveSizeText(const Drive& drive) const;

    QTreeWidget* VolumeTree() const { return m_pVolumeTree; }
    QPushButton* ScanButton() const { return m_pScanButton; }
    QPushButton* SearchButton() const { return m_pSearchButton; }
    // Presses made while the drive list was being rebuilt, not yet answered.
    bool PressesPending() const { return !m_Pending.IsEmpty(); }

signals:
    void OnGoBack();

public slots:
    void OnDriveSelection(QTreeWidgetItem* item, int column);
    void OnRecover();
    void OnSearchLostVolume();
    void OnNext();
    void OnBack();

protected:
    void OnReLoadingDrive() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreatePage();
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const Drive& d, const QString& name, const QString& fileSystem);
    void HoldRefreshes();
    // runHeld: a refresh held meanwhile runs now (not when a reload of our own follows).
    void EndHold(bool runHeld);
    // While the drive list is being rebuilt, `press` waits and is answered
    // once it stands (true); the image is listed again first if a load dropped it.
    bool HeldUntilListStands(std::function<void()> press);
    // No load runs and nobody holds the drive list.
    bool ListStands() const;
    bool ImageStillListed() const;
    void ListImageAgainIfDropped();
    QList<int> RowPath(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* RowAt(const QList<int>& path) const;

    quint32 m_dwImageId = 0;
    QString m_strImagePath;
    bool m_bLeaving = false;          // Back was answered: the page goes once the list is reloaded
    bool m_bHoldsRefreshes = false;   // this window's image holds hot-plug reloads back
    QGridLayout* m_pButtonRow = nullptr;
    QLabel* m_pPageLabel = nullptr;
    QTreeWidget* m_pVolumeTree = nullptr;
    QPushButton* m_pScanButton = nullptr;
    QPushButton* m_pSearchButton = nullptr;
    PendingPresses m_Pending;
};
