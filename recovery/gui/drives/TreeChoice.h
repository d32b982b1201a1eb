#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QStringList>

#include <functional>

class QModelIndex;
class QTreeWidget;
class QTreeWidgetItem;

// Lists of drives in which a click chooses a row: a row highlighted by the
// keyboard, by typing its name or by dragging the pointer onto it is chosen
// as well, so what is highlighted is what is chosen. Rows carry their item's
// key in `keyRole` of column 0. A name typed is looked for among the names,
// wherever the row was clicked.
class TreeChoiceWatcher : public QObject
{
    Q_OBJECT

public:
    TreeChoiceWatcher(QTreeWidget* tree, int keyRole);

    QString KeyOf(const QTreeWidgetItem* item) const;
    // The row the last choice answered, chosen or not: it is not asked again.
    void SetHandled(const QString& key) { m_handled = key; }
    // While held (a fill, or the window's own highlighting) no row is chosen.
    void Hold(bool held) { m_held = held; }

signals:
    // Answer as a click on the row.
    void RowChosen(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCurrentChanged(QTreeWidgetItem* current);
    void KeepNameColumn(const QModelIndex& current);
    void ChooseHighlighted();

    QTreeWidget* m_tree;
    const QObject* m_viewport;
    int m_keyRole;
    QString m_handled;
    bool m_held = false;
    bool m_pointerDown = false;
};

// Presses made while the drive list is being rebuilt, answered in order once
// it stands: at the window's end of the reload, or, for a load the window is
// not told of, when a short poll finds the list free.
class PendingPresses : public QObject
{
    Q_OBJECT

public:
    // `listStands`: no reload of the window runs and nobody holds the list.
    explicit PendingPresses(std::function<bool()> listStands, QObject* parent = nullptr);

    bool IsEmpty() const { return m_presses.isEmpty(); }
    // Runs the press now when nothing waits and the list stands, else queues it.
    void Answer(std::function<void()> press);
    // Whether `press` must wait (the list does not stand, or presses wait
    // already): it is then queued. A press asks this first and, held, is made
    // again once the list stands.
    bool Holds(std::function<void()> press);
    // Runs the queued presses when the list stands.
    void AnswerQueued();
    void Drop() { m_presses.clear(); }

private:
    std::function<bool()> m_listStands;
    QList<std::function<void()>> m_presses;
    QTimer m_poll;
};

// A refill of a list of drives keeps what the user sees: rows that stay keep
// their order among their siblings, new ones come after them, and the rows
// that were in view stay where they were. Rows are told by their key in
// `keyRole` of column 0; lists two levels deep (disks and their volumes).
class TreeViewKeeper
{
public:
    // Notes the rows and the view before the refill.
    TreeViewKeeper(QTreeWidget* tree, int keyRole);
    // After the refill: the noted order and view again.
    void Restore();

private:
    QString KeyOf(const QTreeWidgetItem* item) const;
    void Order(QList<QTreeWidgetItem*>& rows, const QString& parentKey) const;
    void OrderRows();
    void PlaceView();

    QTreeWidget* m_tree;
    int m_keyRole;
    QHash<QString, int> m_places;   // by parent's and own key: the place among its siblings
    QStringList m_inView;           // keys of the rows that were in view, top first
    int m_firstTop = 0;             // where the first of them stood in the view
    int m_vertical = 0;
    int m_horizontal = 0;
};

// The shared flag that the drive list is loading, as a window sets it for a
// load it shows: the window's end of that load clears it, shown or hidden by
// then, or other windows hold their presses for a load long over.
class LoadingMark
{
public:
    void Set();
    void End();

private:
    bool m_set = false;
};

// Makes `item` the list's current and selected row without scrolling to it:
// a view scrolls to its current row, and the user may be looking elsewhere.
void MarkChosen(QTreeWidget* tree, QTreeWidgetItem* item);

// Whether no loader holds the drive list now.
bool DriveListIsFree();
