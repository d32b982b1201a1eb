/*
 * Opens an image file, lists it with its volumes and lets the user scan a volume or search a whole
 * disk for lost ones. OpenImageFile must come first: it checks the file and adds its records to
 * the global drive list, from which FillImageTree builds the rows. Selecting a row sets
 * App().m_pCurrentDrive, and the scan and search steps work on that record. Rows refer to records
 * by number and not by pointer, because a reload of the list can replace the records. User actions
 * that arrive during such a reload are held and run again afterwards.
 */
#include "recovery/gui/image/ImageCreated.h"

#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/ResultsWindow.h"
#include "recovery/gui/app/ScanStart.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/image/ImageWindowParts.h"
#include "recovery/gui/results/ScanResults.h"

#include <QGridLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Both conditions are needed: a record with a parent lies inside an image and is never the whole
// disk, whatever its kind.
bool IsWholeDiskImage(const Drive& d)
{
    return d.dwParentId == 0 && (d.dwKind == kImageInternalDisk || d.dwKind == kImageExternalDisk);
}

// The drive record with this number, looked up under the list's lock.
Drive* RecordWithId(quint32 id)
{
    QMutexLocker lock(&DriveListLock());
    return FindDrive(id);
}

} // namespace

ImageCreated::ImageCreated(QWidget* parent)
    : ImageWindowFrame(parent, false)
{
    setObjectName(QStringLiteral("ImageCreatedWin"));
    CreatePage();
    // CreatePage sets the label and the tree passed here, so it has to run first.
    FinishFrame(m_pPageLabel, m_pVolumeTree);

    connect(m_pScanButton, &QPushButton::clicked, this, &ImageCreated::OnRecover);
    connect(m_pSearchButton, &QPushButton::clicked, this, &ImageCreated::OnSearchLostVolume);
    connect(m_pVolumeTree, &QTreeWidget::itemClicked, this, &ImageCreated::OnDriveSelection);
    ConnectSteps([this] { OnNext(); }, [this] { OnBack(); });
}

void ImageCreated::CreatePage()
{
    QGridLayout* titleRow = ImagePageTitle(Caption(tr("Image Created"), 30));

    QLabel* description = Caption(tr("Select the image file listed under the drive below and click on button below "
                                     "to start recovering your data from this image."),
                                  13);
    description->setWordWrap(true);
    description->setFixedHeight(60);

    m_pVolumeTree = ImageTree({QStringLiteral("            ") + tr("Media Name"), QStringLiteral("ID"),
                               tr("Size") + QStringLiteral("  "), QStringLiteral(" ") + tr("File System")},
                              {IdColumn}, {450, 50, 150, 150});
    m_pVolumeTree->headerItem()->setTextAlignment(FileSystemColumn, Qt::AlignLeft | Qt::AlignVCenter);
    m_pVolumeTree->headerItem()->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    QGridLayout* content = BareGrid();
    content->setColumnMinimumWidth(0, 50);
    content->setColumnMinimumWidth(3, 50);
    content->addWidget(description, 0, 1);
    content->addWidget(m_pVolumeTree, 1, 1);
    content->setRowMinimumHeight(2, 10);

    m_pScanButton = ImageActionButton(tr("Scan"));
    m_pSearchButton = ImageActionButton(tr("Search"));
    m_pButtonRow = ScanButtonRow(m_pScanButton, m_pSearchButton, 20);
    // Scan and Search share one row and are offered in turn; OnDriveSelection decides which one is
    // shown.
    m_pSearchButton->hide();

    QGridLayout* page = PageLabelGrid(m_pPageLabel, titleRow);
    page->addLayout(content, 3, 0);
    page->setRowMinimumHeight(4, 60);
    page->addLayout(m_pButtonRow, 5, 0);
    page->setRowMinimumHeight(6, 2);
}

// Returns false when the check refuses the file. The number is then 0, so FillImageTree shows
// nothing, while the path of an earlier image is kept.
bool ImageCreated::OpenImageFile(const QString& path)
{
    m_dwImageId = 0;
    ImageTrailer t;
    if (!CheckImageTelling(path, &t))
        return false;
    m_strImagePath = path;
    // From here the drive list holds the image's records: a hot-plug reload
    // would free them under the page (the refresh is kept pending for later).
    HoldRefreshes();
    m_dwImageId = AppendImageToDriveList(path, t)->dwId;
    return true;
}

// The number alone is not enough, since a rebuilt list may give it to another record. The path
// must match too, and the record must be a top-level one.
bool ImageCreated::ImageStillListed() const
{
    QMutexLocker lock(&DriveListLock());
    const Drive* d = m_dwImageId ? FindDrive(m_dwImageId) : nullptr;
    return d && d->dwParentId == 0 && ImagePathOf(*d) == m_strImagePath;
}

// Restores the page after a reload has removed the image's records; while they are still listed it
// does nothing. The file is checked and added again, so the image may get a new number.
void ImageCreated::ListImageAgainIfDropped()
{
    if (m_strImagePath.isEmpty() || ImageStillListed())
        return;
    // The chosen row is remembered by its position, because FillImageTree deletes all items. With
    // no selection, value(0) gives a null item.
    const QList<int> chosen = RowPath(m_pVolumeTree, m_pVolumeTree->selectedItems().value(0));
    // The pointer may refer to a record that went with the old list, so it is dropped before
    // anything can use it.
    App().m_pCurrentDrive = nullptr;
    if (!OpenImageFile(m_strImagePath)) {
        // The path is kept, so the next call tries the file again.
        m_pVolumeTree->clear();
        return;
    }
    FillImageTree();
    // FillImageTree has already selected its default row; the earlier choice replaces it if that
    // position still exists.
    if (QTreeWidgetItem* row = RowAt(m_pVolumeTree, chosen)) {
        m_pVolumeTree->clearSelection();
        row->setSelected(true);
        OnDriveSelection(row, 0);
    }
}

QTreeWidgetItem* ImageCreated::AddItem(QTreeWidgetItem* parent, const Drive& d, const QString& name,
                                       const QString& fileSystem)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pVolumeTree);
    const QFont font(QStringLiteral("Helvetica Neue"), 13);
    item->setText(NameColumn, name);
    item->setSizeHint(NameColumn, QSize(40, 40));
    // This text is the row's only link to its record; OnDriveSelection turns it back into the
    // number.
    item->setText(IdColumn, QString::number(d.dwId));
    item->setText(SizeColumn, GetDriveSizeText(d) + QLatin1Char(' '));
    item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(FileSystemColumn, fileSystem);
    for (int c : {NameColumn, SizeColumn, FileSystemColumn})
        item->setFont(c, font);
    const bool disk = IsWholeDiskImage(d);
    item->setIcon(NameColumn, QIcon(disk ? QStringLiteral(":/images/DriveWindow/img_Drive.png")
                                         : QStringLiteral(":/images/CreateImage/img_ImageIcon.png")));
    if (parent || disk)
        item->setToolTip(NameColumn, name);
    return item;
}

// Shows one row for a volume image, or a disk row with its volumes below it. A disk with two
// volumes gets two child rows, and the first is selected, which offers Scan. A disk with none has
// its own row selected, which offers Search. An unknown record leaves the tree empty.
void ImageCreated::FillImageTree()
{
    HoldRefreshes();
    m_pVolumeTree->clear();
    const Drive* image = m_dwImageId ? RecordWithId(m_dwImageId) : nullptr;
    if (!image || image->dwParentId != 0
        || (!IsWholeDiskImage(*image) && image->dwKind != kImageVolume))
        return;
    const QString fileSystem = QString::fromLatin1(GetTextField(image->FileSystemName, sizeof image->FileSystemName));
    const QString path = ImagePathOf(*image);
    if (image->dwKind == kImageVolume) {
        QTreeWidgetItem* item = AddItem(nullptr, *image, ImageFileAndFolder(path), fileSystem);
        item->setSelected(true);
        // Called directly, because selecting a row in code does not emit itemClicked.
        OnDriveSelection(item, 0);
        return;
    }
    QTreeWidgetItem* top =
        AddItem(nullptr, *image, ImageFileAndFolder(path),
                image->dwKind == kImageExternalDisk ? QStringLiteral("--") : QString());
    // The children are collected first: selecting one must not run while the list is walked.
    QList<const Drive*> volumes;
    {
        QMutexLocker lock(&DriveListLock());
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (d->dwParentId == image->dwId && d->dwFoundBySearch == 2)
                volumes.append(d);
    }
    QTreeWidgetItem* first = nullptr;
    for (const Drive* d : volumes) {
        QTreeWidgetItem* item =
            AddItem(top, *d, GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes),
                    QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName)));
        if (!first)
            first = item;
    }
    top->setExpanded(true);
    QTreeWidgetItem* selected = first ? first : top;
    selected->setSelected(true);
    OnDriveSelection(selected, 0);
}

void ImageCreated::OnDriveSelection(QTreeWidgetItem* item, int)
{
    // The row by its place: a load meanwhile may have the page list the image anew.
    const QList<int> path = RowPath(m_pVolumeTree, item);
    if (!item || HeldUntilListStands([this, path] { OnDriveSelection(RowAt(m_pVolumeTree, path), 0); }))
        return;
    // Looked up again from its position, as the item passed in may have been deleted while the
    // tree was rebuilt.
    item = RowAt(m_pVolumeTree, path);
    GlobalApp& app = App();
    if (!item || app.bBusy)
        return;
    Drive* d = RecordWithId(item->text(IdColumn).toUInt());
    // Cleared before the checks, so a row without a usable record leaves no earlier drive behind
    // for OnRecover or OnSearchLostVolume to act on.
    app.m_pCurrentDrive = nullptr;
    if (ForwardButton())
        ForwardButton()->setEnabled(true);
    m_pScanButton->show();
    m_pSearchButton->hide();
    if (!d || (d->dwParentId == 0 && !IsWholeDiskImage(*d) && d->dwKind != kImageVolume))
        return;
    app.m_pCurrentDrive = d;
    const bool disk = IsWholeDiskImage(*d);
    // 1 for the image's own top row, 0 for a volume inside a disk image.
    app.bImageSource = d->dwParentId == 0 ? 1 : 0;
    if (d->dwParentId == 0)
        CheckImageFile();
    m_pButtonRow->setColumnMinimumWidth(1, disk ? 160 : 118);
    m_pScanButton->setVisible(!disk);
    m_pScanButton->setEnabled(!disk);
    m_pSearchButton->setVisible(disk);
    m_pSearchButton->setEnabled(disk);
    if (m_pDeepScanPanel) {
        // Each new selection starts with the deep scan switch reset; the panel is hidden for a
        // whole disk, which can only be searched here.
        ResetDeepScanSwitch();
        OnSetSliderImage();
        m_pDeepScanPanel->setVisible(!disk);
    }
}

// Only warns: the row stays selected and the buttons are still set up. Volumes inside a disk image
// are not checked, as the file belongs to the top record.
void ImageCreated::CheckImageFile()
{
    const Drive* d = App().m_pCurrentDrive;
    if (d && d->dwParentId == 0 && !ImageRecordFileOpens(*d))
        App().ShowMessage(3, tr("Unable to open Image File"), 1);
}

QString ImageCreated::GetDriveSizeText(const Drive& d) const
{
    // These records carry their size as text; for the others it is worked out from the byte count.
    if (d.dwParentId != 0 || d.dwKind == 1 || d.dwKind == 2)
        return QString::fromLatin1(GetTextField(d.SizeText, sizeof d.SizeText));
    return ImageSizeText(qint64(d.llTotalBytes), 8);
}

void ImageCreated::OnRecover()
{
    if (HeldUntilListStands([this] { OnRecover(); }))
        return;
    const Drive* d = App().m_pCurrentDrive;
    // Accepts a volume inside an image or a single volume image. A whole disk is refused here and
    // goes through OnSearchLostVolume.
    if (!d || (d->dwParentId == 0 && d->dwKind != kImageVolume))
        return;
    ScanResults* results = ReplaceResultsWindow();
    // Connected before the scan starts, so the results window can lead back here from the
    // beginning.
    connect(results, &ScanResults::OnGoBack, this, &ImageCreated::OnThisPage);
    StartScanFrom(this, results);
}

void ImageCreated::OnSearchLostVolume()
{
    if (HeldUntilListStands([this] { OnSearchLostVolume(); }))
        return;
    const Drive* d = App().m_pCurrentDrive;
    if (!d || !IsWholeDiskImage(*d))
        return;
    OpenSearchLostVolume();
}

void ImageCreated::OnNext()
{
    if (HeldUntilListStands([this] { OnNext(); }))
        return;
    // The forward step follows whichever button is offered at this moment. It is decided after the
    // hold, since a rebuilt tree may have changed the selection.
    if (m_pSearchButton->isEnabled() && m_pSearchButton->isVisible())
        OnSearchLostVolume();
    else if (m_pScanButton->isEnabled() && m_pScanButton->isVisible())
        OnRecover();
}

void ImageCreated::OnBack()
{
    if (HeldUntilListStands([this] { OnBack(); }))
        return;
    // The window stays until the reload is over; OnReLoadingDrive then does the actual leaving.
    LeaveByReload(m_ReloadForBack, true);
}

void ImageCreated::OnReLoadingDrive()
{
    if (!LeaveBusyState())
        return;
    // Saved before OnGoBack is emitted, because CreatingImage::OnThisPage restores this geometry
    // in answer to it.
    SaveSharedGeometry(this, false);
    hide();
    emit OnGoBack();
    // A window per image: once left, nothing leads back to it.
    deleteLater();
}
