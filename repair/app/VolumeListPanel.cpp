#include "repair/app/VolumeListPanel.h"

#include "repair/app/ShellGlobals.h"
#include "repair/app/VolumeRows.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>

namespace {

enum Column { NameColumn = 0, IdColumn = 1, ButtonColumn = 2, SpareColumn = 3, IconColumn = 4 };
constexpr int kRowHeight = 45;

QFont ItemFont()
{
    QFont font(QStringLiteral("Helvetica Neue"), 14);
    font.setWeight(QFont::Normal);
    return font;
}

QPushButton* NewDetailButton()
{
    auto* button = new QPushButton;
    button->setFixedWidth(kRowHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/Small_Info.png)}"
        "QPushButton:hover { border-image: url(:/images/Small_Info.png)}"
        "QPushButton:pressed { border-image: url(:/images/Small_Info.png);}"));
    return button;
}

// The tree shows its item widgets whenever it lays them out, so the button sits
// in a holder that the tree shows, and stays hidden until its row is selected.
QWidget* ButtonHolder(QPushButton* button)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    button->hide();
    return holder;
}

} // namespace

VolumeListPanel::VolumeListPanel(QTreeWidget* tree, bool ownBootMedia, QObject* parent)
    : QObject(parent), m_pTree(tree), m_bOwnBootMedia(ownBootMedia)
{
    connect(m_pTree, &QTreeWidget::itemClicked, this, &VolumeListPanel::OnDriveSelection);
}

// Filled from a copy and without running the event loop, so a reload asked for
// meanwhile is handled after the fill and never frees records under it.
void VolumeListPanel::ShowVolume()
{
    m_pTree->setColumnCount(5);
    m_pTree->hideColumn(IdColumn);
    m_pTree->hideColumn(IconColumn);
    m_pTree->hideColumn(SpareColumn);
    m_pTree->setIconSize(QSize(28, 28));
    ClearChoice();
    QHeaderView* header = m_pTree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ButtonColumn, QHeaderView::Fixed);
    header->resizeSection(ButtonColumn, kRowHeight);
    const ViewTop top = TopOfView();

    // Rows a clear of the tree itself took leave no button behind.
    for (auto it = m_HashDetailButton.begin(); it != m_HashDetailButton.end();)
        it = m_pTree->indexOfTopLevelItem(it.key()) < 0 ? m_HashDetailButton.erase(it) : std::next(it);
    const QList<VolumeRow> rows = ListedVolumes(CopyDriveList(), m_bOwnBootMedia);
    QMultiHash<QString, QTreeWidgetItem*> standing;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        standing.insert(m_pTree->topLevelItem(i)->data(IdColumn, Qt::UserRole).toString(), m_pTree->topLevelItem(i));
    QSet<QTreeWidgetItem*> kept;
    QList<QPair<QTreeWidgetItem*, const VolumeRow*>> filled;
    for (const VolumeRow& row : rows) {
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItem* candidate : standing.values(row.place))
            if (!kept.contains(candidate)) {
                item = candidate;
                break;
            }
        if (item)
            kept.insert(item);
        filled.append({item, &row});
    }
    for (int i = m_pTree->topLevelItemCount() - 1; i >= 0; --i)
        if (!kept.contains(m_pTree->topLevelItem(i))) {
            m_HashDetailButton.remove(m_pTree->topLevelItem(i));
            delete m_pTree->takeTopLevelItem(i);
        }

    const QIcon icon(QStringLiteral(":/images/volume_Small.png"));
    const QFont font = ItemFont();
    for (auto& [item, row] : filled) {
        if (!item)
            item = NewRow();
        item->setText(NameColumn, row->text);
        item->setText(IdColumn, QString::number(row->id));
        item->setData(IdColumn, Qt::UserRole, row->place);
        item->setIcon(NameColumn, icon);
        // Whether the disk has a picture of its own in the icon cache.
        item->setText(IconColumn, mendora::m_MapListDriveIcon.value(row->devicePath).isNull() ? QStringLiteral("3")
                                                                                               : QStringLiteral("2"));
        // A name shown a word a line gets the height of its lines: it is never cut.
        const int lines = int(row->text.count(QLatin1Char('\n'))) + 1;
        const int height = qMax(kRowHeight, lines * QFontMetrics(font).lineSpacing() + 6);
        item->setSizeHint(NameColumn, QSize(kRowHeight, height));
        for (int column : {NameColumn, ButtonColumn, SpareColumn})
            item->setFont(column, font);
    }
    KeepView(top);
}

VolumeListPanel::ViewTop VolumeListPanel::TopOfView() const
{
    ViewTop top{QString(), 0, m_pTree->verticalScrollBar()->value()};
    if (const QTreeWidgetItem* item = m_pTree->itemAt(0, 0)) {
        top.place = item->data(IdColumn, Qt::UserRole).toString();
        top.offset = m_pTree->visualItemRect(item).top();
    }
    return top;
}

// The row that was at the top of the view is there again, as far into it as it
// was; when it went, the scroll bar stays where it stood.
void VolumeListPanel::KeepView(const ViewTop& top)
{
    m_pTree->doItemsLayout();
    QScrollBar* bar = m_pTree->verticalScrollBar();
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < m_pTree->topLevelItemCount() && !item && !top.place.isEmpty(); ++i)
        if (m_pTree->topLevelItem(i)->data(IdColumn, Qt::UserRole).toString() == top.place)
            item = m_pTree->topLevelItem(i);
    if (!item) {
        bar->setValue(top.value);
        return;
    }
    m_pTree->scrollToItem(item, QAbstractItemView::PositionAtTop);
    if (m_pTree->verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        bar->setValue(bar->value() + m_pTree->visualItemRect(item).top() - top.offset);
}

QTreeWidgetItem* VolumeListPanel::NewRow()
{
    QPushButton* button = NewDetailButton();
    connect(button, &QPushButton::clicked, this, &VolumeListPanel::OpenDetailDialog);
    auto* item = new QTreeWidgetItem(m_pTree);
    m_pTree->setItemWidget(item, ButtonColumn, ButtonHolder(button));
    m_HashDetailButton.insert(item, button);
    return item;
}

void VolumeListPanel::Clear()
{
    m_pTree->clear();
    m_HashDetailButton.clear();
}

// The row, not the button: the button sits in a holder, so its own position
// says nothing about where its row is.
int VolumeListPanel::RowTop(const QPushButton* button) const
{
    return m_pTree->visualItemRect(m_HashDetailButton.key(const_cast<QPushButton*>(button))).top();
}

void VolumeListPanel::OnDriveSelection(QTreeWidgetItem* item, int)
{
    if (!item || (m_pPane && m_pPane->isVisible()))
        return;
    for (auto it = m_HashDetailButton.cbegin(); it != m_HashDetailButton.cend(); ++it)
        it.value()->setVisible(it.key() == item);
    m_SelectedId = item->text(IdColumn).toUInt();
    emit VolumeSelected(m_SelectedId);
}

void VolumeListPanel::ShowButtonOf(quint32 id)
{
    for (auto it = m_HashDetailButton.cbegin(); it != m_HashDetailButton.cend(); ++it)
        it.value()->setVisible(id != 0 && it.key()->text(IdColumn).toUInt() == id);
}

void VolumeListPanel::ClearChoice()
{
    m_pTree->clearSelection();
    m_pTree->setCurrentItem(nullptr);
    ShowButtonOf(0);
    m_SelectedId = 0;
}

void VolumeListPanel::MarkChosen(quint32 id)
{
    QTreeWidgetItem* item = RowOf(id);
    if (!item) {
        ClearChoice();
        return;
    }
    // A view scrolls to its current row: the user may be looking elsewhere in the list.
    const bool autoScroll = m_pTree->hasAutoScroll();
    m_pTree->setAutoScroll(false);
    m_pTree->setCurrentItem(item);
    m_pTree->setAutoScroll(autoScroll);
    item->setSelected(true);
    m_SelectedId = id;
    ShowButtonOf(id);
}

QTreeWidgetItem* VolumeListPanel::RowOf(quint32 id) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        if (m_pTree->topLevelItem(i)->text(IdColumn).toUInt() == id)
            return m_pTree->topLevelItem(i);
    return nullptr;
}

bool VolumeListPanel::HasRow(quint32 id) const
{
    return RowOf(id) != nullptr;
}

QString VolumeListPanel::PlaceOf(quint32 id) const
{
    const QTreeWidgetItem* item = RowOf(id);
    return item ? item->data(IdColumn, Qt::UserRole).toString() : QString();
}

QString VolumeListPanel::NameOf(quint32 id) const
{
    const QTreeWidgetItem* item = RowOf(id);
    return item ? item->text(NameColumn).simplified() : QString();
}

quint32 VolumeListPanel::IdAt(const QString& place) const
{
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        if (m_pTree->topLevelItem(i)->data(IdColumn, Qt::UserRole).toString() == place)
            return m_pTree->topLevelItem(i)->text(IdColumn).toUInt();
    return 0;
}

void VolumeListPanel::SetRowText(quint32 id, const QString& text)
{
    if (QTreeWidgetItem* item = RowOf(id))
        item->setText(NameColumn, text);
}

void VolumeListPanel::OpenDetailDialog()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (m_SelectedId != 0 && button)
        emit DetailButtonClicked(button);
}
