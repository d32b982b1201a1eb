#pragma once
#include "recovery/gui/image/ImageWindowFrame.h"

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
    void ListImageAgainIfDropped() override;

private:
    void CreatePage();
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const Drive& d, const QString& name, const QString& fileSystem);
    bool ImageStillListed() const;

    quint32 m_dwImageId = 0;
    QString m_strImagePath;
    QGridLayout* m_pButtonRow = nullptr;
    QLabel* m_pPageLabel = nullptr;
    QTreeWidget* m_pVolumeTree = nullptr;
    QPushButton* m_pScanButton = nullptr;
    QPushButton* m_pSearchButton = nullptr;
};
