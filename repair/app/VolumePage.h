#pragma once
#include "repair/engine/VolumeDetails.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class QLabel;
class QMovie;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class VolumeDetailsReader;
class VolumeListPanel;

namespace mendora {

class DetailButtonClass;
class OnCancleClass;
class QWaitClass;
class ViewDetails;

// What the repair program's pages with a volume list share: the list on the
// left, the selected volume's details card beside it and the details pane over
// the right side, the overlay shown while the drive list reloads, and the
// selected volume's details read off the GUI thread. A page adds its jobs.
class VolumePage : public QDialog
{
    Q_OBJECT

public:
    // Refills the list; while a reload runs it says so instead (the reload's end
    // fills it). Nothing selected after.
    void ShowVolume();
    // Forgets the selection, and the card with it: its button would open nothing.
    void ClearSelection();
    // Forgets the selection and unmarks its row, so the next job starts from a
    // fresh choice; the page asks for one.
    virtual void ForgetChoice();
    // The selected volume's record id, 0 when none is selected.
    quint32 SelectedId() const { return m_Selected.id; }
    bool HasSelection() const { return m_Selected.id != 0; }
    // No choice stands because a reload runs or dropped it.
    bool ReloadTookChoice() const { return ListIsReloading() || m_bChoiceDropped; }
    static QString ChoiceDroppedText();
    // The chosen volume is no longer there as it was chosen (a reload or a
    // start found it gone): its name and device.
    QString GoneChoiceText() const;
    // The pages' texts are in "Helvetica Neue".
    static QFont PageFont(int points, bool bold = false);
    // After the window was maximized or restored: the pane over the page's new
    // size, and of the info buttons only the selected row's.
    void PlaceAgain();

    // The drive-icon pass: the global cache `m_MapListDriveIcon` rebuilt from the
    // drive list, each whole disk with the icon of its first volume that has
    // one, else the removable or the plain volume picture.
    static void GetDriveIcon();
    // The icon of the volume `deviceNode` (/dev/disk1s2) by its drive's kind, or a null icon.
    static QIcon GetVolumeIcon(const QString& deviceNode);
    // The disk of the record reports itself ejectable.
    static bool IfRemovableMedia(const StoredDrive& disk);

    DetailButtonClass* m_pDetailButton = nullptr;
    ViewDetails* m_pViewDetails = nullptr;
    VolumeListPanel* m_pVolumeList = nullptr;
    VolumeDetailsReader* m_pReader = nullptr;

public slots:
    virtual void OnDriveSelection(quint32 id) = 0;
    // The info button shows the card, read again, or hides it.
    void OpenDetailDialog(QPushButton* button);
    // Answers about an earlier selection, or about a volume a reload has since
    // removed or renumbered, are dropped.
    void OnDetailsRead(const VolumeDetails& details);
    virtual void OnDetails();
    void CloseWindow();
    virtual void OnWidgetDisable() = 0;
    virtual void OnLoadingDrive() = 0;

signals:
    // A job has ended: the main window may take held drive reloads.
    void EnabledButton();

protected:
    // The page's own widgets of the list, from its form.
    struct ListWidgets {
        QTreeWidget* tree;
        QLabel* caption;    // above the tree
        QLabel* loading;    // the reload's text and animation, over the tree
        QLabel* progress;
        QLabel* instruction;   // the page's instruction, which the card must leave readable
        QLabel* bottomLine;    // the description at the page's foot, which the card must leave readable too
    };
    // The info button reads `cardVariant` and shows it in a label of `cardLabelSize`.
    VolumePage(const DetailsVariant& cardVariant, QSize cardLabelSize, QWidget* parent);

    // After the form is built: the list filled, the card and the pane made
    // hidden, and the connections of the list, card, pane, reader and reloads.
    void SetUpVolumeList(const ListWidgets& widgets);
    // The caption over the tree, with the reload's overlay on the tree.
    QVBoxLayout* VolumeColumn() const;
    void SetPalette();
    // The tree's scroll bar over a track of `trackBackground`.
    void StyleTree(const QString& trackBackground);
    // A reload of the drive list shows that it runs over the list, which stands
    // and takes clicks meanwhile; its end hides that and brings the list up to
    // date in place, its view where it was. The choice waits for the end: it stays while the chosen volume is
    // still there as it was (EndListReload is true then, with the choice under
    // the volume's new id), and goes, said by GoneChoiceText, when it is not.
    void BeginListReload();
    // After an unlock found the volume unlocked already: the list is refilled
    // under the reload's text and animation.
    void ReloadAfterUnlock();
    static constexpr int kUnlockReloadMs = 500;
    bool EndListReload();
    // A row clicked while the list reloaded, by its id now that it stands; 0
    // for none. The page takes it as a click of its own.
    quint32 TakeHeldChoice();
    bool HasHeldChoice() const { return !m_strHeldPlace.isEmpty(); }
    bool ListIsReloading() const;
    // A job's button may act: a volume is chosen and the list is not being reloaded.
    bool ChoiceStands() const { return HasSelection() && !ListIsReloading(); }
    // A job's button pressed while the list is reloaded or its lock is held:
    // `press` runs again once the list stands, on the choice as it stands then.
    void TakeOnceListStands(std::function<void()> press);
    // A press that found no volume to act on is answered, never dropped: the
    // notice says the choice is gone (`gone`, or the reload that dropped it) or
    // that none was made (`none`, or a text of its own).
    void SayNoChoice(const QString& gone = QString(), const QString& none = QString());
    // The dialog the page shows its notices in.
    virtual OnCancleClass* NoticeDialog() const = 0;
    // A reload since the last choice forgot a chosen volume: the page says so.
    bool ReloadDroppedChoice() const { return m_bChoiceDropped; }
    // Reads the selected volume's details again after a job's result: the pane
    // shows the new report, nothing else changes.
    void RefreshDetails();
    void RefreshVolumeName();
    // The selected volume is locked: asks for its passphrase (the page's
    // UnlockEFSDrive), then mounts it whatever the answer; the list stays usable.
    void UnlockAndMount();
    virtual void UnlockEFSDrive(const QString& logicalVolume) = 0;
    // An unlock outcome in `dialog`, shown without waiting.
    static void ShowUnlockMessage(OnCancleClass* dialog, const QString& icon, const QString& text,
                                  const QString& button);
    // Empties the list under the loading overlay: `text` and the animation.
    void ShowListLoading(const QString& text, bool italic);
    // The loading overlay's text while a reload runs.
    void SetLoadingText(const QString& text, bool italic);
    // Takes the clicked volume as the selection; false, and none selected,
    // when it is no longer listed or while a reload runs (the click is held
    // for its end, TakeHeldChoice).
    bool TakeSelection(quint32 id);
    // An accepted answer of the reader; the card has been filled already.
    virtual void ShowDetails(const VolumeDetails& details) = 0;

    static QString ActionButtonStyle();
    static QString StopButtonStyle();

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    VolumeDetailsQuery m_Selected;   // id and device name: a renumbered id after a reload is told apart
    QString m_DetailsText;           // the disk tool's report of the selected volume, for the pane

private:
    // After a reload: the chosen volume found again by its place and checked
    // to be the volume chosen; false, and the choice forgotten, when it is not.
    bool ChooseAgain();
    void ShowLoadingOverlay(const QString& text, bool italic);
    // The shown card beside the row of its button, clear of the instruction and the bottom line.
    void PlaceCard();
    void HideListLoading();
    void TakeHeldPress();
    static constexpr int kBusyListRetryMs = 100;

    const DetailsVariant& m_CardVariant;
    const QSize m_CardLabelSize;
    ListWidgets m_List{};
    QWaitClass* m_pWaitWin = nullptr;
    QPointer<QPushButton> m_pCardButton;   // the info button whose card is being read
    QMovie* m_pLoadingMovie = nullptr;
    bool m_bChoiceDropped = false;
    // The reload the loader runs has refilled the list; the next one announces
    // itself before it starts, so the list stands until then.
    bool m_bReloadAnswered = false;
    QString m_strChosenPlace;   // RowPlace of the chosen volume's record
    QString m_strChosenNode;    // its device as this system named it when chosen
    QString m_strChosenName;    // and its name in the list
    QString m_strHeldPlace;     // of the row clicked while the list reloaded
    QString m_strHeldName;      // and its name
    std::function<void()> m_HeldPress;   // pressed while the list was not standing
};

} // namespace mendora
