/*
 * Opens a double-clicked result: a file is looked up again by its id, extracted to a scratch file
 * and shown in the preview window, given to a helper viewer or passed to a route set from outside.
 * A folder is opened in the left tree instead. Both right-hand views meet in OpenFile, which keeps
 * the scratch file alive until the file has been shown or handed on. Pictures that arrive while a
 * scan runs are scaled here too. BuildPreview creates the window and the viewer that later steps
 * use without a null check, so it must run first.
 */
#include "recovery/gui/results/ScanResults.h"

#include "platform/PreviewViewer.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/BusyWork.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/results/ExtensionPredicates.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/engine/results/PreviewExtract.h"
#include "recovery/gui/results/QPreviewWindow.h"
#include "recovery/gui/results/ResultViewsBusy.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTextStream>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace {

constexpr quint8 kFileAttribute = 0x20;
constexpr quint8 kFolderAttribute = 0x10;
// Upper bound on the UTF-16 units taken from a stored name, whatever length NameLength reports.
constexpr int kNameUnits = 255;

// The running preview's room on the scan page, smaller while the scan runs.
constexpr int kRunningWidth = 328;
constexpr int kRunningHeight = 188;
constexpr int kRunningHeightScanning = 168;

// The preview window's picture area, and what a larger picture is fitted into.
constexpr int kPictureAreaWidth = 373;
constexpr int kPictureAreaHeight = 321;
// A little under the area above: a 373 x 321 picture is shown as it is, while one pixel more in
// either direction has it scaled to fit within 370 x 318.
constexpr int kPictureFitWidth = 370;
constexpr int kPictureFitHeight = 318;

// Starts at the parent, so the item's own state is left alone. A null or top-level item ends the
// loop at once.
void ExpandAncestors(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent())
        up->setExpanded(true);
}

} // namespace

void ScanResults::BuildPreview()
{
    m_pPreviewWindow = new QPreviewWindow(this);
    m_pPreviewWindow->hide();
    m_pViewer = new PreviewViewer(this);
    connect(&m_PreviewThread, &QPreviewThread::SetPixmap, this, &ScanResults::GetRunningPreview);
    connect(&m_PreviewThread, &QPreviewThread::ThumbnailReady, this, &ScanResults::OnThumbnailReady);
    // Emitted on a scan thread: the request copies the entry there, at once.
    connect(this, &ScanResults::PreviewRequested, this,
            [this](tagNTDIR* entry, int kind, const QString& name) { m_PreviewThread.RequestPreview(entry, kind, name); },
            Qt::DirectConnection);
    connect(m_pRightTree, &QTreeWidget::itemDoubleClicked, this, &ScanResults::OpenFolderContents);
    connect(m_pIconList, &QListWidget::itemDoubleClicked, this, &ScanResults::OpenFolderContentsInColumnView);
    connect(m_pIconList->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScanResults::OnStepChange);
    connect(m_pIconList, &MyListWidget::ViewportResized, this, &ScanResults::RequestThumbnailPass);
    // Queued, so the slot runs from the window's event loop and not inside the emitting call.
    connect(&m_ConvertImageThread, &QConvertImageThread::ConvertImage, this, &ScanResults::OnVerticalSliderChanged,
            Qt::QueuedConnection);
}

// While a route is set, OpenFile gives it the extracted path and skips ShowOpenedFile. An empty
// route brings the built-in display back.
void ScanResults::SetPreviewRoute(PreviewRoute route)
{
    m_PreviewRoute = std::move(route);
}

// Goes from the id to each parent recorded for it, then through that parent's children, until a
// child has the same id, shares a bit with the mask and belongs to the file system asked for. Null
// means no match. The result points at the listed entry itself, so it must not be used after the
// lists are cleared.
tagNTDIR* ScanResults::FindListedEntry(quint32 id, quint8 mask, quint8 fileSystemCode)
{
    const GlobalApp& app = App();
    const auto& parents = app.m_hashParentById;
    const auto& children = app.m_hashChildrenByParent;
    // Equal keys sit next to each other in the hash, so the walk can end at the first different
    // key.
    for (auto p = parents.constFind(id); p != parents.cend() && p.key() == id; ++p) {
        const quint32 parent = p.value();
        for (auto c = children.constFind(parent); c != children.cend() && c.key() == parent; ++c) {
            tagNTDIR* e = c.value();
            if (e && e->dwId == id && (e->bAttributes & mask) && BelongsToSource(parent, *e, fileSystemCode))
                return e;
        }
    }
    return nullptr;
}

// Returns the path of the extracted file. An empty path means that the entry was not found, has no
// content, was refused or declined for its size, or gave no file. The size rule is applied before
// anything is read.
QString ScanResults::OpenEntry(quint32 id, quint8 mask, quint8 fileSystemCode)
{
    tagNTDIR* e = FindListedEntry(id, mask, fileSystemCode);
    if (!e || e->llSize == 0)
        return QString();
    switch (PreviewSizeRuleFor(e->llSize)) {
    case PreviewSizeRule::Refuse:
        App().ShowMessage(2, tr("No preview available for files having size greater than 100 MB."), 1);
        return QString();
    case PreviewSizeRule::Ask:
        if (!ConfirmLargePreview(this))
            return QString();
        break;
    case PreviewSizeRule::Extract:
        break;
    }
    const QString name = e->pName ? QString::fromUtf16(e->pName, qMin<int>(NameLength(e->pName), kNameUnits))
                                  : QString();
    PreviewExtraction extraction;
    const QString file = PreviewFileName(name, App().bOpticalSource != 0);
    QString path;
    // The source's check and the file's reads: off the window thread.
    RunBusy(this, [&] { path = extraction.Extract(e, file); });
    // Only a refusal with a text is reported; an empty path without one stays silent.
    if (path.isEmpty() && !extraction.Refusal().isEmpty())
        App().ShowMessage(2, extraction.Refusal(), 1);
    return path;
}

void ScanResults::OpenFolderContents(QTreeWidgetItem* item, int)
{
    if (!item || WorkersBusy() || ResultViewsBusy())
        return;
    const quint32 id = item->text(2).toUInt();
    const quint8 fileSystemCode = quint8(item->text(15).toUInt());
    // AddFolderRow puts two spaces before the kind, so the text is trimmed before it is compared.
    // The comparison depends on the rows using the same translated words as here.
    const QString kind = item->text(1).trimmed();
    if (kind == tr("File") || kind == tr("Deleted File")) {
        OpenFile(id, fileSystemCode, item, nullptr);
        return;
    }
    if (kind != tr("Folder") && kind != tr("Deleted Folder"))
        return;
    // Id and file system code must both match, so that an equal id from another file system is not
    // opened. A folder missing from the tree leaves the views as they are.
    for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
        QTreeWidgetItem* folder = *it;
        if (folder->text(FolderColumn::Id).toUInt() == id
            && folder->text(FolderColumn::FileSystem).toUInt() == fileSystemCode) {
            OpenFolderInTree(folder);
            ShowItemContents(folder);
            return;
        }
    }
}

// Does for the icon view what OpenFolderContents does for the rows, but takes the kind from the
// attribute bits and not from a text. An item of another class gives null from the cast and is
// ignored.
void ScanResults::OpenFolderContentsInColumnView(QListWidgetItem* listItem)
{
    auto* item = dynamic_cast<ImageItem*>(listItem);
    if (!item || WorkersBusy() || ResultViewsBusy())
        return;
    if (item->GetAttributes() & kFileAttribute) {
        OpenFile(item->GetEntryId(), quint8(item->GetFileSystemType()), nullptr, item);
        return;
    }
    if (!(item->GetAttributes() & kFolderAttribute))
        return;
    QTreeWidgetItem* folder = m_pLeftTree->FindItemById(item->GetEntryId());
    if (!folder)
        return;
    OpenFolderInTree(folder);
    FillIconList(folder);
}

// The old selection is cleared first, so the folder ends up as the only selected one. Its
// ancestors are expanded before the scroll, so the position reached is the one in the opened tree.
void ScanResults::OpenFolderInTree(QTreeWidgetItem* folder)
{
    m_pLeftTree->clearSelection();
    folder->setSelected(true);
    m_pLeftTree->setCurrentItem(folder);
    folder->setExpanded(true);
    ExpandAncestors(folder);
    m_pLeftTree->scrollToItem(folder);
}

void ScanResults::OpenFile(quint32 id, quint8 fileSystemCode, QTreeWidgetItem* row, QListWidgetItem* listItem)
{
    // Held until the file is shown or handed on: a thumbnail job would empty
    // the scratch folder under it.
    PreviewExtraction extraction;
    const QString path = OpenEntry(id, kFileAttribute, fileSystemCode);
    // The clicked item becomes the current one even when no file could be opened.
    if (row)
        m_pRightTree->setCurrentItem(row);
    if (listItem)
        m_pIconList->setCurrentItem(listItem);
    if (path.isEmpty())
        return;
    if (m_PreviewRoute)
        m_PreviewRoute(path);
    else
        ShowOpenedFile(path);
}

// Text and pictures go to the program's own window. For other types the helper program is tried
// first, and the desktop's default application takes over when the helper is not executable or
// does not start.
void ScanResults::ShowOpenedFile(const QString& path)
{
    if (IsTextExtension(path) || IsPreviewPictureExtension(path)) {
        ShowPreview(path);
        return;
    }
    // The viewer reads the file after we let go of the scratch folder; it gets a copy of its own.
    const QString kept = KeepForViewer(path);
    if (kept.isEmpty())
        return;
    const QString program = App().strHelperAppPath;
    if (QFileInfo(program).isExecutable() && m_pViewer->Show(program, kept))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(kept));
}

// Takes over the file: its content is read into memory and the file removed before the modal
// window opens, so it does not stay on disk while the user looks at it.
void ScanResults::ShowPreview(const QString& path)
{
    if (path.isEmpty())
        return;
    QPreviewWindow& w = *m_pPreviewWindow;
    const QString shownName = QFileInfo(path).fileName().remove(QStringLiteral("0000000"));
    w.FileNameLabel->setText(shownName);
    if (IsTextExtension(path)) {
        // Cleared first, so that a file that cannot be opened shows an empty page and not the text
        // of the one before.
        w.textEdit->clear();
        w.textEdit->show();
        w.NoPreviewLabel->hide();
        w.PreviewLabel->hide();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            w.textEdit->setPlainText(QTextStream(&file).readAll());
            file.close();
        }
        QFile::remove(path);
        RunModal(w);
        return;
    }
    QImage image;
    if (IsPreviewPictureExtension(path))
        image = QImage(path);
    QFile::remove(path);
    w.textEdit->hide();
    w.PreviewLabel->clear();
    // Null both for a file that is no picture and for a picture that could not be decoded.
    if (image.isNull()) {
        w.PreviewLabel->hide();
        w.NoPreviewLabel->setPixmap(QPixmap(QStringLiteral(":/images/WithText/img_NoPreview.png")));
        w.NoPreviewLabel->show();
    } else {
        if (image.width() > kPictureAreaWidth || image.height() > kPictureAreaHeight)
            image = image.scaled(kPictureFitWidth, kPictureFitHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        w.NoPreviewLabel->hide();
        w.PreviewLabel->show();
        w.PreviewLabel->setPixmap(QPixmap::fromImage(image));
    }
    RunModal(w);
}

// Fits a larger picture into the room on the page, keeping its proportions. A 656 x 376 picture
// becomes 328 x 188 when no worker runs, and about 293 x 168 while one does.
void ScanResults::GetRunningPreview(QImage image)
{
    m_pPreviewPicture->clear();
    m_pPreviewPicture->setAlignment(Qt::AlignCenter);
    if (image.width() > kRunningWidth || image.height() > kRunningHeight) {
        const int height = WorkersBusy() ? kRunningHeightScanning : kRunningHeight;
        image = image.scaled(kRunningWidth, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_pPreviewPicture->show();
    m_pPreviewPicture->setPixmap(QPixmap::fromImage(image));
}
