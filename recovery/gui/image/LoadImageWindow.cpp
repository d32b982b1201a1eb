#include "recovery/gui/image/LoadImageWindow.h"

#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/ResultsWindow.h"
#include "recovery/gui/app/ScanStart.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/image/ImageWindowParts.h"
#include "recovery/gui/results/ScanResults.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace {

// The trailer's date text: up to its first zero unit, at most 32 units.
QString DateText(const ImageTrailer& t)
{
    QString text = GetUtf16Field(t.CreationDate, sizeof t.CreationDate, sizeof t.CreationDate);
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

void SetRowFont(QTreeWidgetItem* item)
{
    const QFont font(QStringLiteral("Helvetica Neue"), 13);
    for (int c = 0; c < 7; ++c)
        item->setFont(c, font);
    item->setTextAlignment(LoadImageWindow::SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
}

// The stored list's trailer of a listed file, or false when it is not shown.
bool ListableImage(const QString& path, ImageTrailer* trailer)
{
    if (CheckImage(path, trailer) != ImageCheck::Valid)
        return false;
    const quint32 kind = trailer->dwImageKind;
    return kind == kImageVolume || kind == kImageInternalDisk || kind == kImageExternalDisk;
}

} // namespace

LoadImageWindow::LoadImageWindow(QWidget* parent) : ImageWindowFrame(parent, true)
{
    setObjectName(QStringLiteral("LoadImageWin"));
    CreatePage();
    FinishFrame(m_pPageLabel, m_pImageTree);
    m_pTitleLabel->setFocusPolicy(Qt::NoFocus);

    connect(m_pAddButton, &QPushButton::clicked, this, &LoadImageWindow::OnAdd);
    connect(m_pRemoveButton, &QPushButton::clicked, this, &LoadImageWindow::OnRemove);
    connect(m_pResetButton, &QPushButton::clicked, this, &LoadImageWindow::OnDefault);
    connect(m_pScanButton, &QPushButton::clicked, this, &LoadImageWindow::OnScan);
    connect(m_pSearchButton, &QPushButton::clicked, this, &LoadImageWindow::OnSearchLostVolume);
    connect(m_pImageTree, &QTreeWidget::itemClicked, this, &LoadImageWindow::OnImageClicked);
    ConnectSteps([this] { OnNext(); }, [this] { OnBack(); });
}

void LoadImageWindow::CreatePage()
{
    m_pTitleLabel = Caption(tr("Load Image"), 30);
    QGridLayout* title = ImagePageTitle(m_pTitleLabel);

    m_pSubtitleLabel = Caption(tr("Select a previously saved image file to recover data from it."), 13);
    m_pSubtitleLabel->setAlignment(Qt::AlignCenter);
    m_pSubtitleLabel->setWordWrap(true);
    m_pSubtitleLabel->setFixedHeight(50);

    m_pImageTree = ::ImageTree({QStringLiteral("               ") + tr("Name"), QStringLiteral("ID"),
                              QStringLiteral(" ") + tr("Date & Time"), QString(), QString(), QString(),
                              tr("Size") + QStringLiteral("  ")},
                             {StartColumn, KindColumn, PathColumn, FileSystemColumn}, {450, 0, 250, 0, 0, 0, 100});

    m_pAddButton = ImageListButton(tr("Add"));
    m_pRemoveButton = ImageListButton(tr("Remove"));
    m_pResetButton = ImageListButton(tr("Reset"));
    m_pScanButton = ImageActionButton(tr("Scan"));
    m_pSearchButton = ImageActionButton(tr("Search"));
    QGridLayout* buttons = BareGrid();
    buttons->addWidget(m_pAddButton, 0, 0);
    buttons->addWidget(m_pRemoveButton, 0, 2);
    buttons->addWidget(m_pResetButton, 0, 4, Qt::AlignRight);
    for (int c : {0, 2, 4})
        buttons->setColumnMinimumWidth(c, 103);
    buttons->setColumnMinimumWidth(1, 10);
    buttons->setColumnStretch(3, 1);

    QGridLayout* middle = BareGrid();
    middle->setColumnMinimumWidth(0, 50);
    middle->setColumnMinimumWidth(3, 50);
    middle->addWidget(m_pSubtitleLabel, 0, 1);
    middle->addWidget(m_pImageTree, 1, 1);
    middle->setRowMinimumHeight(2, 10);
    middle->addLayout(buttons, 3, 1);

    QGridLayout* scanRow = ScanButtonRow(m_pScanButton, m_pSearchButton, 10);

    QGridLayout* page = PageLabelGrid(m_pPageLabel, title, true);
    page->addLayout(middle, 3, 0);
    page->setRowMinimumHeight(4, 60);
    page->addLayout(scanRow, 5, 0);
    page->setRowMinimumHeight(6, 2);

    m_pRemoveButton->setEnabled(false);
    m_pSearchButton->hide();
}

bool LoadImageWindow::Busy(std::function<void()> press)
{
    return HeldUntilListStands(std::move(press)) || App().bBusy != 0;
}

void LoadImageWindow::InitPage()
{
    m_ListedPaths.clear();
    LoadImageList();
}

void LoadImageWindow::LoadImageList()
{
    m_pImageTree->clear();
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    const int n = store.value(QStringLiteral("Imaging/size")).toInt();
    store.beginReadArray(QStringLiteral("Imaging"));
    for (int i = 0; i < n; ++i) {
        store.setArrayIndex(i);
        const QString path = store.value(QStringLiteral("Imaging")).toString();
        ImageTrailer t;
        if (IsImageListed(path) || !ImageFileExists(path) || !ListableImage(path, &t))
            continue;
        QTreeWidgetItem* row = AddImageRow(path, t, 40);
        if (m_ListedPaths.isEmpty()) {
            m_pImageTree->setCurrentItem(row);
            OnImageClicked(row, 0);
        }
        m_ListedPaths.append(path);
        m_pImageTree->setIconSize(QSize(36, 36));
        if (t.dwImageKind != kImageVolume)
            AddImageVolumeRows(path);
    }
    store.endArray();
}

QTreeWidgetItem* LoadImageWindow::AddImageRow(const QString& path, const ImageTrailer& t, int size)
{
    const bool volume = t.dwImageKind == kImageVolume;
    auto* row = new QTreeWidgetItem(m_pImageTree);
    row->setText(NameColumn, ImageFileAndFolder(path));
    row->setIcon(NameColumn, QIcon(volume ? QStringLiteral(":/images/CreateImage/img_ImageIcon.png")
                                          : QStringLiteral(":/images/DriveWindow/img_Drive.png")));
    row->setSizeHint(NameColumn, QSize(size, size));
    row->setText(DateColumn, DateText(t));
    row->setText(KindColumn, QString::number(volume ? VolumeImageRow : DiskImageRow));
    row->setText(PathColumn, path);
    row->setText(SizeColumn, GetImageSizeText(QFileInfo(path).size()) + QLatin1Char(' '));
    SetRowFont(row);
    return row;
}

void LoadImageWindow::AddImageVolumeRows(const QString& path)
{
    m_pImageTree->setIconSize(QSize(36, 36));
    QTreeWidgetItem* parent = nullptr;
    for (QTreeWidgetItemIterator it(m_pImageTree); *it && !parent; ++it)
        if ((*it)->text(KindColumn).toUInt() == DiskImageRow && (*it)->text(PathColumn) == path)
            parent = *it;
    if (!parent)
        return;   // no row to hang volumes under
    ImageTrailer t;
    const ImageCheck check = CheckImage(path, &t);
    if (check == ImageCheck::NotCreatedByUs)
        App().ShowMessage(3, tr("Image is not created by Corvane Bramkin Mac Data Recovery"), 1);
    if (check == ImageCheck::Damaged)
        ShowImageDamaged(path);
    if (check != ImageCheck::Valid || (t.dwImageKind != kImageInternalDisk && t.dwImageKind != kImageExternalDisk))
        return;
    const QString date = DateText(t);
    const QList<::ImageVolumeRow> volumes = ListImageVolumes(path, t);
    for (const ::ImageVolumeRow& v : volumes) {
        auto* row = new QTreeWidgetItem(parent);
        row->setText(NameColumn, v.name);
        row->setIcon(NameColumn, QIcon(QStringLiteral(":/images/CreateImage/img_ImageIcon.png")));
        row->setSizeHint(NameColumn, QSize(40, 40));
        row->setText(StartColumn, QString::number(v.start));
        row->setText(DateColumn, date);
        row->setText(KindColumn, QString::number(VolumeOfImageRow));
        row->setText(PathColumn, path);
        row->setText(FileSystemColumn, v.fileSystem);
        row->setText(SizeColumn, GetVolumeSizeText(v.bytes) + QLatin1Char(' '));
        SetRowFont(row);
    }
    if (!volumes.isEmpty())
        parent->setExpanded(true);
}

bool LoadImageWindow::IsImageListed(const QString& path) const
{
    return m_ListedPaths.contains(path, Qt::CaseSensitive);
}

bool LoadImageWindow::IsImageInTree(const QString& path) const
{
    for (QTreeWidgetItemIterator it(m_pImageTree); *it; ++it)
        if ((*it)->text(PathColumn) == path)
            return true;
    return false;
}

bool LoadImageWindow::ImageFileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

QString LoadImageWindow::GetImageSizeText(qint64 bytes)
{
    return ImageSizeText(bytes, 8);
}

QString LoadImageWindow::GetVolumeSizeText(qint64 bytes)
{
    return ImageSizeText(bytes, 4);
}

// --- the image test and the drive records ------------------------------------------

bool LoadImageWindow::CheckAddedImage(const QString& path)
{
    ImageTrailer t;
    switch (CheckImage(path, &t)) {
    case ImageCheck::Valid:
        return true;
    case ImageCheck::NotCreatedByUs:
        App().ShowMessage(2, tr("It is not a valid image file.") + QStringLiteral("\n")
                                 + tr("Please select a valid image (*.dmg) file that is created by Corvane Bramkin "
                                      "Mac Data Recovery."),
                          2);
        return false;
    case ImageCheck::Undefined:
        App().ShowMessage(3, tr("Undefined Image Format."), 1);
        return false;
    case ImageCheck::Damaged:
        ShowImageDamaged(path);
        return false;
    case ImageCheck::PathTooLong:
        ShowImagePathTooLong();
        return false;
    case ImageCheck::EmptyPath:
        return false;
    }
    return false;
}

bool LoadImageWindow::OpenImageRecord(const QString& path)
{
    ImageTrailer t;
    const ImageCheck check = CheckImage(path, &t);
    if (check == ImageCheck::Undefined)
        App().ShowMessage(3, tr("Undefined Image Format."), 1);
    if (check == ImageCheck::Damaged)
        ShowImageDamaged(path);
    if (check == ImageCheck::PathTooLong)
        ShowImagePathTooLong();
    Drive* image = check == ImageCheck::Valid ? ReplaceDriveListWithImage(path, t, false) : nullptr;
    App().m_pCurrentDrive = image;
    return image != nullptr;
}

void LoadImageWindow::CheckImageFile()
{
    const Drive* d = App().m_pCurrentDrive;
    if (d && !ImageRecordFileOpens(*d))
        App().ShowMessage(3, tr("Unable to open Image File"), 1);
}

bool LoadImageWindow::ReadImageTrailer(const QString& path)
{
    ImageTrailer t;
    if (!CheckImageTelling(path, &t))
        return false;
    return ReplaceDriveListWithImage(path, t, true) != nullptr;
}

void LoadImageWindow::SelectImageVolume(const QString& path, quint64 start)
{
    App().m_pCurrentDrive = nullptr;
    if (ReadImageTrailer(path))
        App().m_pCurrentDrive = FindImageVolume(path, start);
}

// --- the user's actions ---------------------------------------------------------

void LoadImageWindow::OnAdd()
{
    if (Busy([this] { OnAdd(); }))
        return;
    QFileDialog chooser(this, tr("Open File"), QStringLiteral(":/"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (RunModal(chooser) == QDialog::Accepted)
        AddImage(chooser.selectedFiles().value(0));
}

void LoadImageWindow::AddImage(const QString& path)
{
    if (path.isEmpty() || IsImageInTree(path))
        return;
    m_pImageTree->clearSelection();
    if (!IsImageName(path)) {
        App().ShowMessage(2, tr("It is not a valid image file.") + QStringLiteral("\n")
                                 + tr("Please select a valid image (*.dmg) file that is created by Corvane Bramkin "
                                      "Mac Data Recovery."),
                          2);
        return;
    }
    if (!CheckAddedImage(path))
        return;
    ImageTrailer t;
    if (!ListableImage(path, &t))
        return;
    QTreeWidgetItem* row = AddImageRow(path, t, 44);
    m_pImageTree->setCurrentItem(row);
    OnImageClicked(row, 0);
    if (t.dwImageKind != kImageVolume)
        AddImageVolumeRows(path);
}

void LoadImageWindow::OnRemove()
{
    if (Busy([this] { OnRemove(); }))
        return;
    QTreeWidgetItem* selected = nullptr;
    for (QTreeWidgetItemIterator it(m_pImageTree, QTreeWidgetItemIterator::Selected); *it && !selected; ++it)
        selected = *it;
    if (selected)
        delete selected;   // takes its volume rows with it
    const QList<QTreeWidgetItem*> still = m_pImageTree->selectedItems();
    if (!still.isEmpty()) {
        OnImageClicked(still.first(), 0);
        return;
    }
    SetButtons(m_pRemoveButton->isEnabled(), false, false);
    if (m_pImageTree->topLevelItemCount() == 0 && m_pDeepScanPanel)
        TurnDeepScanOff(false);
}

void LoadImageWindow::OnDefault()
{
    if (Busy([this] { OnDefault(); }))
        return;
    m_pImageTree->clear();
    m_ListedPaths.clear();
    LoadImageList();
}

void LoadImageWindow::SetButtons(bool remove, bool scan, bool search)
{
    m_pRemoveButton->setEnabled(remove);
    m_pSearchButton->setVisible(search);
    m_pSearchButton->setEnabled(search);
    m_pScanButton->setVisible(!search);
    m_pScanButton->setEnabled(scan);
    if (ForwardButton())
        ForwardButton()->setEnabled(scan || search);
}

void LoadImageWindow::TurnDeepScanOff(bool showPanel)
{
    if (!m_pDeepScanPanel)
        return;
    ResetDeepScanSwitch();
    OnSetSliderImage();
    m_pDeepScanPanel->setVisible(showPanel);
}

void LoadImageWindow::OnImageClicked(QTreeWidgetItem* item, int)
{
    // The row by its place: the press may wait for a load, and the tree may change meanwhile.
    const QList<int> path = RowPath(m_pImageTree, item);
    if (!item || Busy([this, path] { OnImageClicked(RowAt(m_pImageTree, path), 0); }))
        return;
    ChooseRow(item);
}

void LoadImageWindow::ChooseRow(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_dwCurrentId = 0;
    m_strCurrentPath = item->text(PathColumn);
    m_nCurrentKind = item->text(KindColumn).toInt();
    SetButtons(m_pRemoveButton->isEnabled(), false, false);
    TurnDeepScanOff(m_nCurrentKind == VolumeImageRow || m_nCurrentKind == VolumeOfImageRow);
    if (m_nCurrentKind == VolumeImageRow || m_nCurrentKind == DiskImageRow) {
        if (OpenImageRecord(m_strCurrentPath))
            CheckImageFile();
    } else if (m_nCurrentKind == VolumeOfImageRow) {
        SelectImageVolume(m_strCurrentPath, item->text(StartColumn).toULongLong());
    } else {
        return;
    }
    const Drive* d = App().m_pCurrentDrive;
    if (!d)
        return;
    // The drive list holds the image's records now: no hot-plug reload may free them.
    HoldRefreshes();
    m_dwCurrentId = d->dwId;
    if (d->dwParentId == 0 && (d->dwKind == kImageInternalDisk || d->dwKind == kImageExternalDisk))
        SetButtons(true, false, true);
    else
        SetButtons(m_nCurrentKind != VolumeOfImageRow, true, false);
}

bool LoadImageWindow::CurrentStillListed() const
{
    QMutexLocker lock(&DriveListLock());
    const Drive* d = m_dwCurrentId ? FindDrive(m_dwCurrentId) : nullptr;
    return d && d == App().m_pCurrentDrive;
}

void LoadImageWindow::ListImageAgainIfDropped()
{
    if (!m_dwCurrentId || CurrentStillListed())
        return;
    App().m_pCurrentDrive = nullptr;
    ChooseRow(m_pImageTree->selectedItems().value(0));
}

void LoadImageWindow::OnNext()
{
    if (Busy([this] { OnNext(); }))
        return;
    if (m_pSearchButton->isEnabled() && m_pSearchButton->isVisible())
        OnSearchLostVolume();
    else if (m_pScanButton->isEnabled() && m_pScanButton->isVisible())
        OnScan();
}

void LoadImageWindow::OnScan()
{
    if (Busy([this] { OnScan(); }))
        return;
    const QList<QTreeWidgetItem*> selected = m_pImageTree->selectedItems();
    if (selected.isEmpty())
        return;
    const int kind = selected.first()->text(KindColumn).toInt();
    GlobalApp& app = App();
    if ((kind != VolumeImageRow && kind != VolumeOfImageRow) || !app.m_pCurrentDrive)
        return;
    OpenScanResults();
    const Drive* d = app.m_pCurrentDrive;
    app.bImageSource = d->dwParentId == 0 && (d->dwKind == kImageInternalDisk || d->dwKind == kImageVolume
                                              || d->dwKind == kImageExternalDisk)
                           ? 1
                           : 0;
    StartScanFrom(this, app.m_pScanResults);
}

void LoadImageWindow::OpenScanResults()
{
    connect(ReplaceResultsWindow(), &ScanResults::OnGoBack, this, &LoadImageWindow::OnThisPage);
}

void LoadImageWindow::OnSearchLostVolume()
{
    if (Busy([this] { OnSearchLostVolume(); }))
        return;
    const Drive* d = App().m_pCurrentDrive;
    if (!d || d->dwParentId != 0 || (d->dwKind != kImageInternalDisk && d->dwKind != kImageExternalDisk))
        return;
    OpenSearchLostVolume();
}

// --- the way back ---------------------------------------------------------------------

void LoadImageWindow::OnBack()
{
    if (App().bBusy)
        return;
    LeaveByReload(m_ReloadForBack, true);
}

void LoadImageWindow::OnReLoadingDrive()
{
    if (!LeaveBusyState())
        return;
    App().m_pCurrentDrive = nullptr;
    if (App().m_pMainWindow)
        HandOver(this, App().m_pMainWindow, true);
    else
        hide();
}
