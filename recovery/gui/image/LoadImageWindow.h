#pragma once
#include "recovery/gui/image/ImageWindowFrame.h"

#include <QStringList>

#include <functional>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct ImageTrailer;

// The image list: images the program wrote (the stored "Imaging" list) and
// images the user adds, each disk image with its volumes as child rows. The
// selected row becomes the current scan source; Scan or Search hands it on.
// Every visit makes a new window; its opener fills it (OpenLoadImageWindow).
// The drive list then holds the chosen image's records only: the window holds
// hot-plug refreshes back while shown (see ImageWindowFrame).
class LoadImageWindow : public ImageWindowFrame
{
    Q_OBJECT

public:
    // Hidden columns of the tree rows.
    enum Column { NameColumn = 0, StartColumn = 1, DateColumn = 2, KindColumn = 3, PathColumn = 4,
                  FileSystemColumn = 5, SizeColumn = 6 };
    enum RowKind { VolumeImageRow = 8, DiskImageRow = 9, VolumeOfImageRow = 10 };

    explicit LoadImageWindow(QWidget* parent = nullptr);

    void InitPage();
    void LoadImageList();

    // The image test for a file the user adds; shows why a file is refused.
    bool CheckAddedImage(const QString& path);
    // Makes the image the only drive record and the current one.
    bool OpenImageRecord(const QString& path);
    // Warns when the current image's file no longer opens.
    void CheckImageFile();
    // Replaces the drive list by the image and its volume records.
    bool ReadImageTrailer(const QString& path);
    // Makes current the volume of the image at path that starts at start.
    void SelectImageVolume(const QString& path, quint64 start);
    // Adds the volume rows of the listed disk image at path.
    void AddImageVolumeRows(const QString& path);

    bool IsImageListed(const QString& path) const;
    bool IsImageInTree(const QString& path) const;
    static bool ImageFileExists(const QString& path);
    static QString GetImageSizeText(qint64 bytes);
    static QString GetVolumeSizeText(qint64 bytes);

    // Adds the file as Add does after its dialog.
    void AddImage(const QString& path);

    QTreeWidget* ImageTree() const { return m_pImageTree; }
    QPushButton* AddButton() const { return m_pAddButton; }
    QPushButton* RemoveButton() const { return m_pRemoveButton; }
    QPushButton* ResetButton() const { return m_pResetButton; }
    QPushButton* ScanButton() const { return m_pScanButton; }
    QPushButton* SearchButton() const { return m_pSearchButton; }

signals:
    void OnGoBack();

public slots:
    void OnAdd();
    void OnRemove();
    void OnDefault();
    void OnImageClicked(QTreeWidgetItem* item, int column);
    void OnScan();
    void OnSearchLostVolume();
    void OnNext();
    void OnBack();

protected:
    void OnReLoadingDrive() override;
    void ListImageAgainIfDropped() override;

private:
    void CreatePage();
    QTreeWidgetItem* AddImageRow(const QString& path, const ImageTrailer& trailer, int size);
    void SetButtons(bool remove, bool scan, bool search);
    void TurnDeepScanOff(bool showPanel);
    // Makes the row's image (or its volume) the current scan source.
    void ChooseRow(QTreeWidgetItem* item);
    // The current record is still the one the chosen row made.
    bool CurrentStillListed() const;
    // `press` waits for a load (true), or cannot be acted on while a scan or
    // save runs (true); false when it may be acted on now.
    bool Busy(std::function<void()> press);
    void OpenScanResults();

    QLabel* m_pPageLabel = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QLabel* m_pSubtitleLabel = nullptr;
    QTreeWidget* m_pImageTree = nullptr;
    QPushButton* m_pAddButton = nullptr;
    QPushButton* m_pRemoveButton = nullptr;
    QPushButton* m_pResetButton = nullptr;
    QPushButton* m_pScanButton = nullptr;
    QPushButton* m_pSearchButton = nullptr;
    QStringList m_ListedPaths;
    QString m_strCurrentPath;
    int m_nCurrentKind = 0;
    quint32 m_dwCurrentId = 0;   // the record the chosen row made current
};
