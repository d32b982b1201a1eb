#pragma once
#include "common/Drive.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/RebuildResultDialogs.h"
#include "repair/engine/TreeWriteBack.h"
#include "ui_ReplaceDlg.h"

#include <QDialog>

#include <memory>

class QLabel;

namespace mendora {

// What the failure dialog says about a write-back that did not replace the
// directory, the backup folder included when one was made.
QString WriteBackFailureText(const WriteBackResult& result);

// The last step of a rebuild: the volume's directory data beside the rebuilt
// data, and the question whether to replace it. The page writes nothing
// itself: Replace and Yes hand the write-back to the maintenance thread's job
// 7, whose result picks the dialog; Cancel and Yes discard the rebuild. Both
// end by deleting the pass's work files.
class ReplacePage : public QDialog, public Ui_ReplaceDlg
{
    Q_OBJECT

public:
    // Connects to the program's rebuild and maintenance threads when they exist.
    explicit ReplacePage(QWidget* parent = nullptr);
    ~ReplacePage() override;

    // The volume the pass works on; the write-back goes to it alone.
    void SetVolume(const Drive& drive);
    const Drive& Volume() const { return m_Drive; }
    // The pass was stopped: the comparison and its questions close, its work
    // files go, and nothing of it can be written any more.
    void Discard();
    // The comparison is open: its pass may still be written back.
    bool PassOpen() const { return m_bPassOpen; }
    // Job 7 was started from here and has not answered yet.
    bool Writing() const { return m_bWriting; }

    OnReplaceClass* ReplaceQuestion() const { return m_pReplaceQuestion.get(); }
    CloseWindClass* StopQuestion() const { return m_pStopQuestion.get(); }
    RebuildComplete* CompleteDialog() const { return m_pRebuildComplete.get(); }
    RebuildFailed* FailedDialog() const { return m_pRebuildFailed.get(); }
    // The value labels of the original and the rebuilt column, in the rows' order.
    QList<QLabel*> OriginalValues() const;
    QList<QLabel*> RebuiltValues() const;

signals:
    void InitialSetting();
    void VolumeScanGIF();
    void RebuilFocus();
    void WatingAborted();
    void StopButtonDisabled();
    // The write-back found another volume where the chosen one was: the choice must be made again.
    void ChoiceGone();

public slots:
    void CloseWindow();
    void OnCloseButton();
    void ShowDetail();
    void OnReplce();
    void OnProcessSuccess();
    void OnProcessFailed();
    void OnReplaceButton();
    // The failure dialog was closed: the restore offer, when one is due.
    void OnFailureRead();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnInit();
    void ConnectSignals();
    void ReplaceCatalog();
    void CleanAllTempFile();
    void ShowFailure(const QString& text);
    // "Volume: " and the volume's name as the list showed it, and the name the rebuild gave.
    QString VolumeLine() const;
    void FitComparison();
    bool HasCompleteTrees() const;

    Drive m_Drive;
    bool m_bWriting = false;   // job 7 was started from here and has not answered yet
    bool m_bPassOpen = false;  // shown for a pass that was neither written, cancelled nor stopped
    QString m_strRestoreOffered; // the backup to offer once the failure dialog is closed
    std::unique_ptr<OnReplaceClass> m_pReplaceQuestion;
    std::unique_ptr<CloseWindClass> m_pStopQuestion;
    std::unique_ptr<RebuildComplete> m_pRebuildComplete;
    std::unique_ptr<RebuildFailed> m_pRebuildFailed;
};

} // namespace mendora
