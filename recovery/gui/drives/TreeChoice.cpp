/*
 * Keeps a tree of drives steady under the user's hands while its rows are refilled.
 * TreeChoiceWatcher turns key moves and finished mouse presses into RowChosen, and PendingPresses
 * queues callbacks until a supplied test says the list stands. TreeViewKeeper is built before the
 * rows change and its Restore is called afterwards; rows are matched by key, because item pointers
 * do not outlast a refill. The remaining helpers set the global loading flag, mark a row without
 * scrolling and probe the drive list's lock.
 */
#include "recovery/gui/drives/TreeChoice.h"

#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <climits>
#include <utility>

TreeChoiceWatcher::TreeChoiceWatcher(QTreeWidget* tree, int keyRole)
    : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_keyRole(keyRole)
{
    connect(tree, &QTreeWidget::currentItemChanged, this, &TreeChoiceWatcher::OnCurrentChanged);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TreeChoiceWatcher::KeepNameColumn);
    tree->viewport()->installEventFilter(this);
}

// The key is read from column 0 whatever cell is current; no item gives an empty key.
QString TreeChoiceWatcher::KeyOf(const QTreeWidgetItem* item) const
{
    return item ? item->data(0, m_keyRole).toString() : QString();
}

void TreeChoiceWatcher::OnCurrentChanged(QTreeWidgetItem* current)
{
    // A press on a row is answered by its click; a drag ends in ChooseHighlighted.
    if (m_held || m_pointerDown || !current || KeyOf(current) == m_handled)
        return;
    emit RowChosen(current);
}

// Typing searches the current column: a click on a row's size left it there,
// and a name typed then found nothing.
void TreeChoiceWatcher::KeepNameColumn(const QModelIndex& current)
{
    if (!current.isValid() || current.column() == 0)
        return;
    // The view scrolls to its current cell; the row is in view already.
    const bool follow = m_tree->hasAutoScroll();
    m_tree->setAutoScroll(false);
    // This changes the current index and so enters this slot again; the second call sees column 0
    // and returns, which ends the recursion. NoUpdate leaves the selected rows as they are.
    m_tree->selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    m_tree->setAutoScroll(follow);
}

bool TreeChoiceWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by the pointer kept: the tree may be half destroyed here.
    if (watched == m_viewport) {
        // A double click arrives as press, release, double click, release. Its second press has
        // its own event type and must count too, or the pointer would seem to be up while the
        // button is held.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_pointerDown = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pointerDown = false;
            // After the click's own answer: a press dragged onto another row highlights that one.
            QTimer::singleShot(0, this, &TreeChoiceWatcher::ChooseHighlighted);
        }
    }
    // The events are only watched, never swallowed, so the tree still handles each click itself.
    return QObject::eventFilter(watched, event);
}

void TreeChoiceWatcher::ChooseHighlighted()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    // A row can be current without being selected, and then it is not a choice. If the click's own
    // answer already handled the row, its key equals m_handled and it is not announced twice.
    if (!m_held && current && current->isSelected() && KeyOf(current) != m_handled)
        emit RowChosen(current);
}

PendingPresses::PendingPresses(std::function<bool()> listStands, QObject* parent)
    : QObject(parent), m_listStands(std::move(listStands))
{
    // Single shot: AnswerQueued starts it again only while presses wait and the list does not
    // stand, so nothing polls when idle.
    m_poll.setSingleShot(true);
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &PendingPresses::AnswerQueued);
}

void PendingPresses::Answer(std::function<void()> press)
{
    m_presses.append(std::move(press));
    AnswerQueued();
}

bool PendingPresses::Holds(std::function<void()> press)
{
    // False tells the caller to act itself. That needs an empty queue as well: with one press
    // still waiting, a second one is queued behind it even if the list stands by now, so presses
    // keep their order. After true the press may already have run.
    if (m_presses.isEmpty() && m_listStands())
        return false;
    Answer(std::move(press));
    return true;
}

void PendingPresses::AnswerQueued()
{
    if (m_presses.isEmpty())
        return;
    if (!m_listStands()) {
        m_poll.start();
        return;
    }
    // The queue is emptied before the presses run, because a press may queue another one and would
    // otherwise change the list being walked.
    const QList<std::function<void()>> presses = std::move(m_presses);
    m_presses.clear();
    for (const std::function<void()>& press : presses)
        press();
}

TreeViewKeeper::TreeViewKeeper(QTreeWidget* tree, int keyRole)
    : m_tree(tree), m_keyRole(keyRole)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tree->topLevelItem(i);
        // One map serves both levels, since the key includes the parent: a top row "a" is stored
        // under "\na", its child "b" under "a\nb". The value is the index among siblings.
        m_places.insert(KeyOf(row), i);
        for (int c = 0; c < row->childCount(); ++c)
            m_places.insert(KeyOf(row->child(c)), c);
    }
    const QRect view = tree->viewport()->rect();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QRect place = tree->visualItemRect(*it);
        // Rows inside a collapsed parent have no valid rectangle and do not count as seen.
        if (!place.isValid() || !place.intersects(view))
            continue;
        if (m_inView.isEmpty())
            m_firstTop = place.top();
        m_inView << KeyOf(*it);
    }
    m_vertical = tree->verticalScrollBar()->value();
    m_horizontal = tree->horizontalScrollBar()->value();
}

// A row's key with its parent's: one volume may be listed under two disks.
QString TreeViewKeeper::KeyOf(const QTreeWidgetItem* item) const
{
    const QTreeWidgetItem* parent = item->parent();
    return (parent ? parent->data(0, m_keyRole).toString() : QString()) + QLatin1Char('\n')
           + item->data(0, m_keyRole).toString();
}

// Rows unknown to the old order get INT_MAX and go last, in the order they were filled. With A, B,
// C before and C, X, A now, the places are 2, INT_MAX, 0 and the result is A, C, X.
void TreeViewKeeper::Order(QList<QTreeWidgetItem*>& rows, const QString& parentKey) const
{
    const auto place = [&](const QTreeWidgetItem* row) {
        return m_places.value(parentKey + QLatin1Char('\n') + row->data(0, m_keyRole).toString(), INT_MAX);
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return place(a) < place(b); });
}

void TreeViewKeeper::Restore()
{
    // Taking rows out and back is no change of the current row anyone should answer.
    const QSignalBlocker quiet(m_tree);
    // Order first: the scroll position is worked out from where the rows finally stand.
    OrderRows();
    PlaceView();
}

void TreeViewKeeper::OrderRows()
{
    QList<QTreeWidgetItem*> top;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        top << m_tree->topLevelItem(i);
    for (QTreeWidgetItem* row : top) {
        QList<QTreeWidgetItem*> children;
        for (int c = 0; c < row->childCount(); ++c)
            children << row->child(c);
        const QList<QTreeWidgetItem*> filled = children;
        Order(children, row->data(0, m_keyRole).toString());
        if (children == filled)
            continue;
        // Taking rows out loses the expanded state, so it is read before and set again once the
        // children are back.
        const bool expanded = row->isExpanded();
        row->takeChildren();
        row->addChildren(children);
        row->setExpanded(expanded);
    }
    const QList<QTreeWidgetItem*> filled = top;
    Order(top, QString());
    if (top == filled)
        return;
    QList<bool> expanded;
    for (const QTreeWidgetItem* row : top)
        expanded << row->isExpanded();
    // takeTopLevelItem hands over the row without deleting it; until they are added again, the
    // rows are held only by the list top.
    while (m_tree->topLevelItemCount() > 0)
        m_tree->takeTopLevelItem(0);
    m_tree->addTopLevelItems(top);
    for (int i = 0; i < top.size(); ++i)
        top[i]->setExpanded(expanded[i]);
}

void TreeViewKeeper::PlaceView()
{
    // Forces the pending layout now, as the scroll ranges and row rectangles used below depend on
    // it.
    m_tree->doItemsLayout();
    m_tree->horizontalScrollBar()->setValue(m_horizontal);
    // The first row seen that is still there goes back to its place in the view.
    for (const QString& key : m_inView) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
            if (KeyOf(*it) != key)
                continue;
            m_tree->scrollToItem(*it, QAbstractItemView::PositionAtTop);
            if (m_tree->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
                QScrollBar* bar = m_tree->verticalScrollBar();
                // Restores a partly scrolled row to the pixel. If its top was at -6 and it now
                // sits at 0 with the bar at 200, the bar goes to 200 + 0 + 6 = 206. When scrolling
                // by item the bar counts rows, so this is skipped.
                bar->setValue(bar->value() + m_tree->visualItemRect(*it).top() - m_firstTop);
            }
            return;
        }
    }
    // None of the rows once seen is left: the old bar value is used, which the bar limits to its
    // new range.
    m_tree->verticalScrollBar()->setValue(m_vertical);
}

void LoadingMark::Set()
{
    m_set = true;
    App().bDriveListLoading = 1;
}

void LoadingMark::End()
{
    // Clears the global flag only if this mark had set it, so a repeated End does nothing.
    if (std::exchange(m_set, false))
        App().bDriveListLoading = 0;
}

void MarkChosen(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const bool follow = tree->hasAutoScroll();
    tree->setAutoScroll(false);
    tree->setCurrentItem(item);
    // What setCurrentItem does to the selection depends on the tree's selection mode, so the row
    // is selected explicitly. A null item just leaves no current row.
    if (item)
        item->setSelected(true);
    tree->setAutoScroll(follow);
}

// Never waits: a held lock gives false at once. The lock is released again before returning, so
// true describes that moment only and reserves nothing for the caller.
bool DriveListIsFree()
{
    if (!DriveListLock().tryLock())
        return false;
    DriveListLock().unlock();
    return true;
}
