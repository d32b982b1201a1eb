#pragma once
#include <QHash>
#include <QObject>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The list of HFS+ volumes that the repair pages show on their left: one row per
// volume with its name and an info button that only the selected row shows. The
// selection is kept as the record's id, never as a pointer into the drive list.
class VolumeListPanel : public QObject
{
    Q_OBJECT

public:
    VolumeListPanel(QTreeWidget* tree, bool ownBootMedia, QObject* parent = nullptr);

    // Fills the list from a copy of the drive list, nothing selected after. Rows
    // of volumes still listed keep their places (their ids follow the list),
    // rows of volumes gone go, new volumes are added after the rest; the row at
    // the top of the view stays there.
    void ShowVolume();
    // Empties the list: its rows and their buttons go.
    void Clear();
    // Clicks are dropped while `pane` is visible.
    void SetPane(const QWidget* pane) { m_pPane = pane; }
    // The row of the volume `id` reads `text` now.
    void SetRowText(quint32 id, const QString& text);
    // Hides every info button but that of the volume `id` (none for 0).
    void ShowButtonOf(quint32 id);
    // No row chosen any more: none marked, no info button shown.
    void ClearChoice();
    // The row of the volume `id` marked as chosen, with its info button; as a
    // click, but told to no one, and the view does not move to it.
    void MarkChosen(quint32 id);
    bool HasRow(quint32 id) const;
    // The row's RowPlace, which outlives a reload's renumbering; empty for none.
    QString PlaceOf(quint32 id) const;
    // The name the row shows, on one line; empty for none.
    QString NameOf(quint32 id) const;
    // The id the row of that place has now, 0 when no row has it.
    quint32 IdAt(const QString& place) const;

    // The id of the volume last clicked, 0 before any.
    quint32 SelectedId() const { return m_SelectedId; }
    QPushButton* DetailButton(QTreeWidgetItem* item) const { return m_HashDetailButton.value(item); }
    // The top of the info button's row in the list's viewport.
    int RowTop(const QPushButton* button) const;

public slots:
    void OnDriveSelection(QTreeWidgetItem* item, int column);
    void OpenDetailDialog();

signals:
    void VolumeSelected(quint32 id);
    // An info button was pressed while a volume is selected.
    void DetailButtonClicked(QPushButton* button);

private:
    // Where the view of the list stands: the row at its top, by its place, and
    // how far that row reaches above the view.
    struct ViewTop {
        QString place;
        int offset;
        int value;   // the scroll bar's
    };
    QTreeWidgetItem* NewRow();
    QTreeWidgetItem* RowOf(quint32 id) const;
    ViewTop TopOfView() const;
    void KeepView(const ViewTop& top);

    QTreeWidget* m_pTree;
    const QWidget* m_pPane = nullptr;
    bool m_bOwnBootMedia;
    QHash<QTreeWidgetItem*, QPushButton*> m_HashDetailButton;
    quint32 m_SelectedId = 0;
};
