#pragma once
#include "repair/engine/RepairCounts.h"
#include "ui/FramelessWindow.h"
#include "ui_RebuildComplete.h"
#include "ui_RebuildFailed.h"

#include <QStringList>

namespace mendora {

// The two small dialogs that say how a write-back of a rebuilt directory
// ended. "OK" hides the dialog (the form's own connection), then emits
// InitialSetting(); Escape does nothing; the top 30 rows drag it.
class RebuildResultDialog : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit RebuildResultDialog(QWidget* parent);

signals:
    void InitialSetting();

public slots:
    void OnClose();

protected:
    void showEvent(QShowEvent* event) override;
    // After setupUi: modal, frameless, the button's look and its slot; the
    // form's places, which every message starts from.
    void Finish(QLabel* label, QPushButton* okButton);
    // Shows `head` and `lines` (plain text) in `label`, every path whole, and
    // grows the dialog to `width` and downwards until nothing is cut.
    void ShowMessage(QLabel* label, QLabel* strip, QPushButton* okButton, const QString& head,
                     const QStringList& lines, int width);
    int FormWidth() const { return m_FormSize.width(); }

private:
    QSize m_FormSize;
    QRect m_LabelPlace;
    QPoint m_ButtonPlace;
};

// What a pass counted, one line per kind, for the result dialogs.
QStringList RepairCountsLines(const RepairCounts& counts);
// Each item a repair did not leave as it was: its path and what came of it;
// then a line that counts the items that left no record and no thread, and
// one for those that may be missing, where there are any.
QStringList LossList(const RepairCounts& counts);
// How many of those items were moved to the lost-items folder with their data whole.
quint32 MovedWhole(const QList<ItemLoss>& losses);
// The first lines of that list, where the whole list lies (`listFile`, when it
// was written) and, where an item lost data, where it may still be found;
// nothing when the list is empty.
QStringList LossLines(const QStringList& list, const RepairCounts& counts, const QString& listFile);

// A path as a rich-text label may break it: after each folder.
QString BreakablePath(const QString& path);

class RebuildComplete : public RebuildResultDialog, public Ui_RebuildComplete
{
    Q_OBJECT

public:
    explicit RebuildComplete(QWidget* parent = nullptr);

    // The success text, or the text that says how many items were `moved`
    // whole to the lost-items folder, how many were put back whole
    // `elsewhere` (another name or folder), how many were kept where their
    // records put them against their threads (`unsure`), how many `lost`
    // data and how many `mayBeMissing`, then `lines`: which they are, what
    // the pass counted, where the backup lies.
    void SetDetails(const QStringList& lines, quint32 moved = 0, quint32 lost = 0, quint32 elsewhere = 0,
                    quint32 unsure = 0, quint32 mayBeMissing = 0);
    // The same, counted from what a pass did.
    void SetDetails(const QStringList& lines, const RepairCounts& counts);
};

class RebuildFailed : public RebuildResultDialog, public Ui_RebuildFailed
{
    Q_OBJECT

public:
    explicit RebuildFailed(QWidget* parent = nullptr);

    // What went wrong, in plain text, in the form's wording and colours.
    void SetMessage(const QString& text);
};

} // namespace mendora
