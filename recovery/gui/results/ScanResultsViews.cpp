#include "recovery/gui/results/ScanResults.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ExtensionPredicates.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/engine/results/PreviewExtract.h"
#include "recovery/gui/results/ResultViewsBusy.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace {

// The icon view's thumbnail edge before the size slider moves.
constexpr int kThumbnailEdge = 62;

QTreeWidgetItem* FirstSelected(QTreeWidget* tree)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->isSelected())
            return *it;
    return nullptr;
}

} // namespace

void ScanResults::BuildCoverFlow()
{
    m_pCoverFlow = new Browser(m_pRightPanel);
    m_pCoverFlow->setFocusPolicy(Qt::StrongFocus);
    m_pCoverFlow->setMinimumSize(500, 200);
    m_pCoverFlow->setSlideSize(QSize(120, 100));
    m_pCoverFlow->setBackgroundColor(Qt::black);
    m_pCoverFlow->SetPictureSource([this](ulong id, uint type) { return MakeCoverFlowThumbnail(id, type); });
    m_pCoverFlowCaption = new QLabel(m_pRightPanel);
    m_pCoverFlowCaption->setAlignment(Qt::AlignCenter);
    m_pCoverFlowCaption->setFixedHeight(24);
    m_pCoverFlowCaption->setStyleSheet(QStringLiteral("QLabel{background-color: black; color: white;}"));
    m_pCoverFlowCaption->setFont(QFont(QStringLiteral("Helvetica Neue"), 13));
    m_pCoverFlow->hide();
    m_pCoverFlowCaption->hide();
    m_pRightLayout->addWidget(m_pCoverFlow, 10, 0);
    m_pRightLayout->addWidget(m_pCoverFlowCaption, 11, 0);
    ConnectViews();
}

void ScanResults::ConnectViews()
{
    // Direct: the row is selected before the move the key started changes the centre.
    connect(m_pCoverFlow, qOverload<ulong, uint>(&PictureFlow::showSlide), this, &ScanResults::PressedSlideIndex,
            Qt::DirectConnection);
    connect(m_pRightTree, &QTreeWidget::currentItemChanged, this, &ScanResults::SelectFlowViewSlide);
    connect(m_pThumbSlider, &QSlider::valueChanged, this, &ScanResults::OnThumbSliderValueUpdate);
    BuildPreview();
}

// Answers at once: a picture file shows its type picture until the preview
// thread has made the slide from its data (OnThumbnailReady).
QImage ScanResults::MakeCoverFlowThumbnail(ulong fileId, uint fileSystemCode)
{
    for (tagNTDIR* e : App().m_hashEntryById.values(quint32(fileId))) {
        if (!e || e->bFileSystemCode != fileSystemCode)
            continue;
        const QString name = e->pName ? QString::fromUtf16(e->pName, NameLength(e->pName)) : QString();
        QString extension;
        const bool dotted = LastExtension(name, &extension);
        // A deleted entry shows as deleted whether or not its name has a type.
        if (!dotted && !(e->bAttributes & 0x10) && !(e->bFlags & 0x01))
            return QImage(QStringLiteral(":/images/Resources/img_ThumbFile.png"));
        // The flow never asks: a file an opener would ask about keeps its type picture.
        if (!(e->bAttributes & 0x10) && IsThumbnailExtension(extension) && e->llSize > 0
            && PreviewSizeRuleFor(e->llSize) == PreviewSizeRule::Extract)
            m_PreviewThread.AddThumbnail({e, name});
        const QIcon icon = GetThumbIcon(extension, e->bAttributes, e->bFlags);
        return icon.isNull() ? QImage() : icon.pixmap(128, 128, QIcon::Active).toImage();
    }
    return QImage();
}

void ScanResults::PressedSlideIndex(ulong nSelectedFileID, uint nFileSystemType)
{
    for (QTreeWidgetItemIterator it(m_pRightTree); *it; ++it)
        (*it)->setSelected(false);
    QString caption;
    for (int n = 0; n < m_pCoverFlow->slideCount(); ++n) {
        if (m_pCoverFlow->slideId(n) == nSelectedFileID && m_pCoverFlow->slideType(n) == nFileSystemType) {
            caption = m_pCoverFlow->slideName(n);
            break;
        }
    }
    for (QTreeWidgetItemIterator it(m_pRightTree); *it; ++it) {
        QTreeWidgetItem* row = *it;
        if (row->text(2).toULong() != nSelectedFileID || row->text(15).toUInt() != nFileSystemType)
            continue;
        App().dwCoverFlowEntryId = quint32(nSelectedFileID);
        if (!caption.isEmpty())
            m_pCoverFlowCaption->setText(caption);
        row->setSelected(true);
        m_pRightTree->scrollToItem(row);
        return;
    }
}

void ScanResults::SelectFlowViewSlide(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (!current)
        return;
    const ulong id = current->text(2).toULong();
    for (int n = 0; n < m_pCoverFlow->slideCount(); ++n) {
        if (m_pCoverFlow->slideId(n) != id)
            continue;
        App().dwCoverFlowEntryId = quint32(id);
        m_pCoverFlow->showSlide(n);
        m_pCoverFlowCaption->setText(m_pCoverFlow->slideName(n));
    }
}

void ScanResults::OnThumbSliderValueUpdate(int value)
{
    GlobalApp& app = App();
    if (!app.bThumbView)
        return;
    if (!QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
             .value(QStringLiteral("ShowThumbPreview"), false)
             .toBool())
        return;
    app.nThumbWidth = value + 62;
    app.nThumbHeight = value + 62;
    for (int i = 0; i < m_pIconList->count(); ++i)
        m_pIconList->item(i)->setSizeHint(QSize(value + 100, value + 90));
    m_pIconList->setIconSize(QSize(app.nThumbWidth, app.nThumbHeight));
    RequestThumbnailPass();
}

void ScanResults::CheckViewButton(QPushButton* button)
{
    for (QPushButton* b : {m_pThumbViewButton, m_pDetailsViewButton, m_pListViewButton, m_pCoverFlowButton})
        b->setChecked(b == button);
}

bool ScanResults::RestoreViewButtons()
{
    const GlobalApp& app = App();
    if (!WorkersBusy() && !app.bFillingRightPane && !app.bResizingThumbs && !app.bMarkingFolder)
        return false;
    if (app.bDetailsView)
        CheckViewButton(m_pDetailsViewButton);
    else if (app.bColumnView)
        CheckViewButton(m_pListViewButton);
    else if (app.bCoverFlowView)
        CheckViewButton(m_pCoverFlowButton);
    else if (app.bThumbView)
        CheckViewButton(m_pThumbViewButton);
    return true;
}

void ScanResults::OnCoverFlowViewClicked()
{
    if (RestoreViewButtons())
        return;
    GlobalApp& app = App();
    if (app.bCoverFlowView) {
        for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
            if ((*it)->text(FolderColumn::Id).toULongLong() == app.qwCurrentFolderId) {
                CheckViewButton(m_pCoverFlowButton);
                return;
            }
        }
    }
    app.bCoverFlowView = 1;
    app.bDetailsView = app.bColumnView = app.bThumbView = 0;
    CheckViewButton(m_pCoverFlowButton);
    m_pPreviewSwitchFrame->hide();
    m_pThumbSlider->hide();
    m_pIconList->clear();
    m_pIconList->hide();
    m_pRightTree->show();
    m_pCoverFlow->show();
    m_pCoverFlowCaption->show();
    if (m_pLeftTree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* chosen = FirstSelected(m_pLeftTree);
    if (QTreeWidgetItem* first = m_pRightTree->topLevelItem(0)) {
        first->setSelected(false);
        first->setSelected(true);
    }
    if (!chosen) {
        chosen = m_pLeftTree->topLevelItem(0);
        chosen->setSelected(true);
    }
    FillCoverFlowAndList(chosen);
}

// The details, icon and list views: the same switch, by the table of views.
bool ScanResults::SwitchView(quint8 GlobalApp::*flag, QPushButton* button)
{
    if (RestoreViewButtons())
        return false;
    GlobalApp& app = App();
    if (app.*flag) {
        for (QTreeWidgetItemIterator it(m_pLeftTree); *it; ++it) {
            if ((*it)->text(FolderColumn::Id).toULongLong() == app.qwCurrentFolderId) {
                CheckViewButton(button);
                return false;
            }
        }
    }
    app.bDetailsView = app.bColumnView = app.bThumbView = app.bCoverFlowView = 0;
    app.*flag = 1;
    CheckViewButton(button);
    const bool list = flag != &GlobalApp::bDetailsView;
    m_pPreviewSwitchFrame->setVisible(flag == &GlobalApp::bThumbView);
    m_pThumbSlider->hide();
    m_pRightTree->setVisible(!list);
    m_pIconList->clear();
    m_pIconList->setVisible(list);
    m_PreviewThread.CancelThumbnails();
    m_pCoverFlow->clear();
    m_pCoverFlow->hide();
    m_pCoverFlowCaption->hide();
    if (list) {
        const bool icons = flag == &GlobalApp::bThumbView;
        m_pIconList->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
        m_pIconList->setIconSize(icons ? QSize(62, 62) : QSize(16, 16));
        m_pIconList->setSpacing(icons ? 0 : 2);
        m_pIconList->setFocusPolicy(Qt::StrongFocus);
        m_pIconList->setResizeMode(QListView::Adjust);
        m_pIconList->setUniformItemSizes(true);
        m_pIconList->setSelectionRectVisible(true);
        m_pIconList->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    return true;
}

QTreeWidgetItem* ScanResults::ChosenFolderItem(bool keepUnselected)
{
    QTreeWidgetItem* chosen = FirstSelected(m_pLeftTree);
    if (!chosen && (chosen = m_pLeftTree->topLevelItem(0)) && !keepUnselected)
        chosen->setSelected(true);
    return chosen;
}

void ScanResults::OnDetailsViewClicked()
{
    if (!SwitchView(&GlobalApp::bDetailsView, m_pDetailsViewButton))
        return;
    if (QTreeWidgetItem* chosen = ChosenFolderItem(false))
        ShowItemContents(chosen);
}

void ScanResults::OnThumbViewClicked()
{
    if (!SwitchView(&GlobalApp::bThumbView, m_pThumbViewButton))
        return;
    if (QTreeWidgetItem* chosen = ChosenFolderItem(true))
        FillIconList(chosen);
}

void ScanResults::OnColumnViewClicked()
{
    if (!SwitchView(&GlobalApp::bColumnView, m_pListViewButton))
        return;
    if (QTreeWidgetItem* chosen = ChosenFolderItem(true))
        FillIconList(chosen);
}

bool ScanResults::ListFolderForFind(QTreeWidgetItem* item)
{
    const GlobalApp& app = App();
    if (app.bDetailsView || app.bCoverFlowView)
        ShowItemContents(item);
    else if (app.bThumbView || app.bColumnView)
        FillIconList(item);
    else
        return false;
    return true;
}

bool ScanResults::ThumbnailsWanted() const
{
    return App().bThumbView
           && QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
                  .value(QStringLiteral("ShowThumbPreview"), false)
                  .toBool();
}

// After the events now pending: the list lays its items out first.
void ScanResults::RequestThumbnailPass()
{
    if (ThumbnailsWanted())
        QTimer::singleShot(0, this, &ScanResults::OnVerticalSliderChangedThread);
}

void ScanResults::OnVerticalSliderChangedThread()
{
    // A run only emits one signal: waiting for it to end keeps this request
    // from being lost to a run that has already emitted.
    m_ConvertImageThread.wait();
    m_ConvertImageThread.start(QThread::LowPriority);
}

QList<QListWidgetItem*> ScanResults::VisibleIconItems() const
{
    QList<QListWidgetItem*> shown;
    m_pIconList->doItemsLayout();
    const QRect view = m_pIconList->viewport()->rect();
    for (int i = 0; i < m_pIconList->count(); ++i) {
        QListWidgetItem* item = m_pIconList->item(i);
        if (!item->isHidden() && m_pIconList->visualItemRect(item).intersects(view))
            shown.append(item);
    }
    return shown;
}

void ScanResults::OnVerticalSliderChanged()
{
    if (!ThumbnailsWanted() || ResultViewsBusy())
        return;
    const int edge = ThumbnailEdge();
    ResizeTypeIcons(edge);
    QList<QPreviewThread::ThumbnailRow> rows;
    for (QListWidgetItem* listItem : VisibleIconItems()) {
        auto* item = dynamic_cast<ImageItem*>(listItem);
        QString extension;
        if (!item || !(item->GetAttributes() & 0x20) || !LastExtension(item->strName, &extension)
            || !IsThumbnailExtension(extension) || (item->bIconMade && item->nIconWidth == edge))
            continue;
        tagNTDIR* e = FindListedEntry(item->GetEntryId(), item->GetAttributes(), quint8(item->GetFileSystemType()));
        // A pass never asks: what an opener would ask about keeps its icon.
        if (!e || e->llSize == 0 || PreviewSizeRuleFor(e->llSize) != PreviewSizeRule::Extract) {
            item->bIconMade = 1;
            item->nIconWidth = item->nIconHeight = edge;
            continue;
        }
        rows.append({e, item->strName});
    }
    m_PreviewThread.RequestThumbnails(rows);
}

// Folders and files that are no picture grow with the thumbnails: their type icon at the new size.
void ScanResults::ResizeTypeIcons(int edge)
{
    for (int i = 0; i < m_pIconList->count(); ++i) {
        auto* item = dynamic_cast<ImageItem*>(m_pIconList->item(i));
        QString extension;
        if (!item || (item->nIconWidth == edge && item->nIconHeight == edge)
            || ((item->GetAttributes() & 0x20) && LastExtension(item->strName, &extension)
                && IsThumbnailExtension(extension)))
            continue;
        const QPixmap pixmap = GetEntryIcon(item->strName, item->GetAttributes(), item->bFlags)
                                   .pixmap(edge, edge, QIcon::Normal)
                                   .scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        item->setIcon(QIcon(pixmap));
        item->nIconWidth = item->nIconHeight = edge;
    }
}

void ScanResults::OnStepChange(int value)
{
    if (!ResultViewsBusy() && value != 0)
        RequestThumbnailPass();
}

void ScanResults::OnThumbnailReady(quint32 id, quint32 fileSystemCode, QImage image)
{
    const int edge = ThumbnailEdge();
    const QImage scaled = image.isNull() ? image
                                         : image.scaled(edge, edge, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int i = 0; i < m_pIconList->count(); ++i) {
        auto* item = dynamic_cast<ImageItem*>(m_pIconList->item(i));
        if (!item || item->GetEntryId() != id || quint32(item->GetFileSystemType()) != fileSystemCode
            || !(item->GetAttributes() & 0x20))
            continue;
        // A file that gave no picture keeps its icon and is not tried again at this size.
        if (!scaled.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(scaled)));
        item->bIconMade = 1;
        item->nIconWidth = item->nIconHeight = edge;
    }
    // A slide that gave no picture keeps its type picture.
    if (image.isNull())
        return;
    for (int n = 0; n < m_pCoverFlow->slideCount(); ++n)
        if (m_pCoverFlow->slideId(n) == id && m_pCoverFlow->slideType(n) == fileSystemCode)
            m_pCoverFlow->setSlide(n, image);
}

int ScanResults::ThumbnailEdge() const
{
    return App().nThumbWidth > 0 ? App().nThumbWidth : kThumbnailEdge;
}
