#include "recovery/gui/drives/TreeChoice.h"

#include "common/DriveList.h"

#include <QEvent>
#include <QTreeWidget>

TreeChoiceWatcher::TreeChoiceWatcher(QTreeWidget* tree, int keyRole)
    : QObject(tree), m_tree(tree), m_viewport(tree->viewport()), m_keyRole(keyRole)
{
    connect(tree, &QTreeWidget::currentItemChanged, this, &TreeChoiceWatcher::OnCurrentChanged);
    tree->viewport()->installEventFilter(this);
}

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

bool TreeChoiceWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by the pointer kept: the tree may be half destroyed here.
    if (watched == m_viewport) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            m_pointerDown = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pointerDown = false;
            // After the click's own answer: a press dragged onto another row highlights that one.
            QTimer::singleShot(0, this, &TreeChoiceWatcher::ChooseHighlighted);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TreeChoiceWatcher::ChooseHighlighted()
{
    QTreeWidgetItem* current = m_tree->currentItem();
    if (!m_held && current && current->isSelected() && KeyOf(current) != m_handled)
        emit RowChosen(current);
}

PendingPresses::PendingPresses(std::function<bool()> listStands, QObject* parent)
    : QObject(parent), m_listStands(std::move(listStands))
{
    m_poll.setSingleShot(true);
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &PendingPresses::AnswerQueued);
}

void PendingPresses::Answer(std::function<void()> press)
{
    m_presses.append(std::move(press));
    AnswerQueued();
}

void PendingPresses::AnswerQueued()
{
    if (m_presses.isEmpty())
        return;
    if (!m_listStands()) {
        m_poll.start();
        return;
    }
    const QList<std::function<void()>> presses = std::move(m_presses);
    m_presses.clear();
    for (const std::function<void()>& press : presses)
        press();
}

bool DriveListIsFree()
{
    if (!DriveListLock().tryLock())
        return false;
    DriveListLock().unlock();
    return true;
}
