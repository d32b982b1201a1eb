/*
 * Compares the volume's directory with the rebuilt one and leads the user through replacing it.
 * ShowDetail fills the two columns; Replace and Close each open a question, and its Yes ends the
 * open pass. A Yes to Replace starts the write-back on the permissions thread, whose success or
 * failure signal leads to a result dialog and the removal of the work files. Two flags guard the
 * path: m_bPassOpen holds from the page's showing until the pass is answered or discarded,
 * m_bWriting from the start of the write-back until its end is reported.
 */
#include "repair/app/ReplacePage.h"

#include "common/DriveRows.h"
#include "common/RepairDeviceList.h"
#include "repair/app/DirectoryComparison.h"
#include "repair/app/RestoreOffer.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/TextFit.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/TreeSource.h"
#include "repair/engine/VolumeBackup.h"
#include "ui/FramelessWindow.h"
#include "ui/HostProgram.h"

#include <QFileInfo>
#include <QKeyEvent>

namespace mendora {

namespace {

constexpr quint32 kWriteBackJob = 7;

QString InWorkFolder(const char* name)
{
    return strDestinationPath + QLatin1Char('/') + QLatin1String(name);
}

// Gives the reason that WriteBackFailureText puts behind its opening sentence; None gives an empty
// string. The switch has no default, so a compiler that checks enum switches can point out a new
// refusal without a text.
QString RefusalText(WriteBackRefusal refusal)
{
    switch (refusal) {
    case WriteBackRefusal::ReadOnly:
        return ReplacePage::tr("The volume is on a read-only device.");
    case WriteBackRefusal::NoTree:
        return ReplacePage::tr("No complete rebuilt directory was found.");
    case WriteBackRefusal::ForeignTree:
        return ReplacePage::tr("Repair the volume again to rebuild its directory from what it holds now.");
    case WriteBackRefusal::PartialTree:
        return ReplacePage::tr("The rebuilt directory is damaged or incomplete.");
    case WriteBackRefusal::TreeTooBig:
        return ReplacePage::tr("The rebuilt directory does not fit the space of the existing one.");
    case WriteBackRefusal::CannotOpenVolume:
        return ReplacePage::tr("The volume could not be opened.");
    case WriteBackRefusal::BackupPlace:
        return ReplacePage::tr("No place for the backup was found off the volume's disk.");
    case WriteBackRefusal::NoRoomForBackup:
        return ReplacePage::tr("There is not enough free space for the backup.");
    case WriteBackRefusal::BackupFailed:
        return ReplacePage::tr("The backup could not be written and checked.");
    case WriteBackRefusal::StillMounted:
        return ReplacePage::tr("The volume could not be unmounted.");
    case WriteBackRefusal::MountStateUnknown:
        return ReplacePage::tr("Whether the volume is mounted could not be told.");
    case WriteBackRefusal::VolumeChanged:
        return ReplacePage::tr("The volume changed while it was being unmounted.");
    case WriteBackRefusal::DeviceChanged:
        return ReplacePage::tr("Choose the volume again and repair it again.");
    case WriteBackRefusal::None:
        break;
    }
    return QString();
}

} // namespace

// Builds the outcome first, then the reason of a refusal, then the backup folder if there is one.
// The parts are split by newlines because RebuildFailed::SetMessage makes a paragraph of each.
QString WriteBackFailureText(const WriteBackResult& result)
{
    QString text;
    switch (result.outcome) {
    case WriteBackOutcome::Refused:
        text = ReplacePage::tr("The directory was not replaced; nothing was written to the volume.") + QLatin1Char('\n');
        // The change of the device stands before the reason on the same line, so that the advice
        // to choose the volume again follows its cause.
        if (!result.deviceChange.isEmpty())
            text += result.deviceChange + QLatin1Char(' ');
        text += RefusalText(result.refusal);
        break;
    case WriteBackOutcome::FailedRestored:
        text = ReplacePage::tr("Writing the rebuilt directory failed; the volume was restored from the backup.");
        break;
    case WriteBackOutcome::FailedNotRestored:
        text = ReplacePage::tr("Writing the rebuilt directory failed and the volume could not be restored. "
                               "Restore it from the backup.");
        break;
    case WriteBackOutcome::NotReadBack:
        text = ReplacePage::tr("The rebuilt directory was written, but the volume does not read back as written: "
                               "%1. Put the volume back from the backup.")
                   .arg(result.readBackFault);
        break;
    case WriteBackOutcome::Written:
        break;
    }
    if (!result.backupFolder.isEmpty())
        text += QLatin1Char('\n') + ReplacePage::tr("Backup folder: %1").arg(result.backupFolder);
    return text;
}

ReplacePage::ReplacePage(QWidget* parent) : QDialog(parent), m_Drive()
{
    setupUi(this);
    setWindowFlags(Qt::Sheet);
    // The form names it "Dialog"; a window manager shows the program's title.
    setWindowTitle(Host().WindowTitle());
    setWindowOpacity(0.95);
    // As the program's other dialogs: a window manager's own placement of a
    // sheet leaves it above its owner's middle.
    CentreOverOwnerWhenShown(this);
    // OnInit creates the question and result dialogs whose buttons and signals ConnectSignals then
    // uses; the other order would reach through null pointers.
    OnInit();
    ConnectSignals();
}

ReplacePage::~ReplacePage() = default;

void ReplacePage::SetVolume(const Drive& drive)
{
    m_Drive = drive;
    // The page keeps its own copy for as long as the pass lasts. Both pointers are cleared, so
    // nothing here can follow them into data the page does not own.
    m_Drive.pNext = nullptr;
    m_Drive.pLostData = nullptr;
}

// The order is that of the comparison's rows: ShowDetail puts row i into label i of this list and
// of RebuiltValues, so a row must be added or moved in both and in CompareDirectoryData.
QList<QLabel*> ReplacePage::OriginalValues() const
{
    return {OriginalFolders, OriginalFiles, OriginalBlockSize, OriginalTreeDepth,
            OriginalNodeSize, OriginalLeafRecords, OriginalMaxKeySize, OriginalFreeNodes};
}

QList<QLabel*> ReplacePage::RebuiltValues() const
{
    return {RebuiltFolders, RebuiltFiles, RebuiltBlockSize, RebuiltTreeDepth,
            RebuiltNodeSize, RebuiltLeafRecords, RebuiltMaxKeySize, RebuiltFreeNodes};
}

void ReplacePage::OnInit()
{
    m_pReplaceQuestion = std::make_unique<OnReplaceClass>();
    m_pStopQuestion = std::make_unique<CloseWindClass>();
    const QString style = QStringLiteral(
        "QPushButton{min-height: 24px;min-width: 23px; border-image: url(:/images/img_RoundButtonPressed.png)}");
    for (QPushButton* b : {btn_Replace, btn_Close}) {
        b->setStyleSheet(style);
        b->setFixedSize(85, 24);
    }
    // Without a parent these dialogs belong to their unique_ptr alone. They are shown after this
    // page has closed.
    m_pRebuildComplete = std::make_unique<RebuildComplete>();
    m_pRebuildFailed = std::make_unique<RebuildFailed>();
}

void ReplacePage::ConnectSignals()
{
    connect(btn_Close, &QPushButton::clicked, this, &ReplacePage::CloseWindow);
    connect(btn_Replace, &QPushButton::clicked, this, &ReplacePage::OnReplce);
    // A thread that is not set when this runs gets no connection, and its signals never reach the
    // page.
    if (m_RebuildThread)
        connect(m_RebuildThread, &RebuildThread::ShowDetails, this, &ReplacePage::ShowDetail);
    if (m_PermissionsThread) {
        connect(m_PermissionsThread, &PermissionsThread::ProcessSuccess, this, &ReplacePage::OnProcessSuccess);
        connect(m_PermissionsThread, &PermissionsThread::ProcessFailed, this, &ReplacePage::OnProcessFailed);
    }
    connect(m_pReplaceQuestion->YesButton, &QPushButton::clicked, this, &ReplacePage::OnReplaceButton);
    connect(m_pStopQuestion->YesButton, &QPushButton::clicked, this, &ReplacePage::OnCloseButton);
    // Queued, so that the click on the failure dialog's button is fully handled before
    // OnFailureRead may open the offer to restore.
    connect(m_pRebuildFailed.get(), &RebuildFailed::InitialSetting, this, &ReplacePage::OnFailureRead,
            Qt::QueuedConnection);
}

// Asks for trees that belong to the place of the chosen volume, so those left in the work folder
// by another volume do not count.
bool ReplacePage::HasCompleteTrees() const
{
    return CompleteTreesFor(strDestinationPath, VolumePlaceOf(m_Drive));
}

void ReplacePage::ShowDetail()
{
    TreeSource source;
    // A failed read may have filled part of the source; starting afresh keeps such values out of
    // the comparison.
    if (!ReadTreeSource(strDestinationPath, &source))
        source = TreeSource();
    const auto rows = CompareDirectoryData({vib.folderCount, vib.fileCount, vib.blockSize}, source.folderCount,
                                           source.fileCount, ReadTreeHeaderFields(InWorkFolder(kCatalogHeaderFile)),
                                           ReadTreeHeaderFields(InWorkFolder(kCatalogTreeFile)));
    label_29->clear();
    label_29->setStyleSheet(QStringLiteral("QLabel {color : red;}"));
    label_29->setFont(QFont(QStringLiteral("Helvetica Neue"), 15, QFont::Bold));
    label_29->setText(RecordDisplayName(m_Drive));

    const QList<QLabel*> original = OriginalValues();
    const QList<QLabel*> rebuilt = RebuiltValues();
    for (int i = 0; i < kComparisonRows; ++i) {
        original[i]->setText(QString::number(rows[i].original));
        original[i]->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
        // Through the style sheet: the dialog's style sheets override a palette once polished.
        rebuilt[i]->setStyleSheet(rows[i].ok ? QStringLiteral("QLabel {color : #00ff00;}")
                                             : QStringLiteral("QLabel {color : #ff0000;}"));
        rebuilt[i]->setFont(QFont(QStringLiteral("Helvetica Neue"), 11, QFont::Normal));
        rebuilt[i]->setText(QString::number(rows[i].rebuilt));
    }
    // A red row does not lock the button: whether the trees are complete decides, not whether the
    // figures agree.
    btn_Replace->setEnabled(HasCompleteTrees());
    // Comes last, since the fitting needs the final texts and fonts.
    FitComparison();
}

// Each text whole in the font this system has; the rows of both columns in one size.
void ReplacePage::FitComparison()
{
    // Fits each text by itself first; the groups below then bring captions, titles and values to
    // one size per group.
    FitAllTexts(this);
    QList<QWidget*> captions, titles, values;
    for (QLabel* l : findChildren<QLabel*>()) {
        // The groups go by the ending of the object name, so a label renamed in the form can
        // silently drop out of its group.
        if (l->objectName().endsWith(QLatin1String("Caption")))
            captions << l;
        else if (l->objectName().endsWith(QLatin1String("Title")))
            titles << l;
    }
    for (QLabel* l : OriginalValues() + RebuiltValues())
        values << l;
    for (const QList<QWidget*>& group : {captions, titles, values})
        FitTexts(group);
}

// What changed since the comparison is for the write-back's job to find and say.
void ReplacePage::OnReplce()
{
    if (!m_bPassOpen)
        return;
    m_pReplaceQuestion->ShowQuestion(
        tr("\nYour drive is ready to be rebuilt.\n\nDo you want to replace original directory with the new directory?"));
}

// Only the comparison of a pass still open writes, once: a Yes left over from
// a stopped or ended pass reaches nothing.
void ReplacePage::OnReplaceButton()
{
    // The question closes even when the pass has ended, so a late Yes still takes it off the
    // screen.
    m_pReplaceQuestion->close();
    if (!m_bPassOpen || !isVisible())
        return;
    // Cleared before anything is closed or emitted, so that a slot which comes back here, or a
    // second Yes, finds the pass already ended.
    m_bPassOpen = false;
    close();
    emit VolumeScanGIF();
    emit RebuilFocus();
    emit StopButtonDisabled();
    // Comes after the signals because it can fail at once: ShowFailure then emits InitialSetting,
    // which must follow the signals above and not be overridden by them.
    ReplaceCatalog();
}

void ReplacePage::ReplaceCatalog()
{
    if (!m_PermissionsThread || !m_PermissionsThread->SetDestinationPathSettings(m_Drive, kWriteBackJob,
                                                                                  strDestinationPath)) {
        ShowFailure(tr("The directory was not replaced; nothing was written to the volume.") + QLatin1Char('\n')
                    + tr("Another job is still running on the volume."));
        return;
    }
    // Marks the next end signal as this page's own. The thread runs other jobs too, and without
    // the flag both handlers drop what they receive.
    m_bWriting = true;
}

void ReplacePage::OnProcessSuccess()
{
    if (!m_bWriting)
        return;
    m_bWriting = false;
    // The counts come from the rebuild that made the trees, not from the write-back; without that
    // thread they are those of an empty RepairCounts.
    const RepairCounts counts = m_RebuildThread ? m_RebuildThread->Counts() : RepairCounts();
    const QString backup = m_PermissionsThread->WriteBack().backupFolder;
    const QStringList losses = LossList(counts);
    // Written before the lines are put together, because LossLines names the file. With no losses
    // nothing is written, and the empty name leaves that line out.
    const QString list = losses.isEmpty() ? QString() : WriteLossList(backup, losses, counts.DataLost());
    QStringList lines{VolumeLine()};
    lines << LossLines(losses, counts, list) << RepairCountsLines(counts);
    if (!backup.isEmpty())
        lines << tr("Backup folder: %1").arg(backup);
    m_pRebuildComplete->SetDetails(lines, counts);
    m_pRebuildComplete->show();
    emit InitialSetting();
    CleanAllTempFile();
}

// A volume left half written or not as written is offered to be put back once
// the user has read why.
void ReplacePage::OnProcessFailed()
{
    if (!m_bWriting)
        return;
    m_bWriting = false;
    const WriteBackResult result = m_PermissionsThread->WriteBack();
    // These two outcomes leave the volume changed. A refusal wrote nothing and FailedRestored has
    // already put the backup back, so they store an empty folder, which also clears an offer from
    // an earlier attempt.
    const bool offer = result.outcome == WriteBackOutcome::NotReadBack
                    || result.outcome == WriteBackOutcome::FailedNotRestored;
    m_strRestoreOffered = offer ? result.backupFolder : QString();
    if (result.refusal == WriteBackRefusal::DeviceChanged)
        emit ChoiceGone();
    ShowFailure(WriteBackFailureText(result));
}

void ReplacePage::OnFailureRead()
{
    const QString folder = m_strRestoreOffered;
    // Taken out before use, so one failure leads to one offer however often the failure dialog is
    // closed later.
    m_strRestoreOffered.clear();
    if (folder.isEmpty() || !m_PermissionsThread)
        return;
    for (const WriteBackMark& mark : UnfinishedWriteBacks(m_PermissionsThread->BackupRoot()))
        if (mark.folder == QFileInfo(folder).absoluteFilePath())
            OfferRestore(mark);
}

// Read again after the write-back, which may have given the volume a name: the
// name the list showed comes first, a name the rebuild gave is said as given.
QString ReplacePage::VolumeLine() const
{
    const QString listed = RecordDisplayName(m_Drive);
    // A listed name "Data" with the same or no name on the volume gives "Volume: Data"; with "Data
    // 2" on the volume the line gives both names.
    const QString own = OwnVolumeName(m_Drive);
    if (own.isEmpty() || own == listed)
        return tr("Volume: %1").arg(listed);
    if (listed.isEmpty())
        return tr("Volume: %1").arg(own);
    return tr("Volume: %1; a new name was given: %2").arg(listed, own);
}

void ReplacePage::ShowFailure(const QString& text)
{
    m_pRebuildFailed->SetMessage(VolumeLine() + QLatin1Char('\n') + text);
    m_pRebuildFailed->show();
    emit InitialSetting();
    // The rebuilt trees go too, so another attempt needs a new pass.
    CleanAllTempFile();
}

void ReplacePage::CloseWindow()
{
    // Stops nothing yet; the pass ends in OnCloseButton once Yes is clicked.
    m_pStopQuestion->ShowQuestion(
        tr("\nThis process will have to be restarted if you stop now.\n\nDo you want to stop current process?"));
}

void ReplacePage::OnCloseButton()
{
    m_pStopQuestion->close();
    // The pass may have ended while the question was open; the work files could then be in use by
    // the write-back and must stay.
    if (!m_bPassOpen)
        return;
    m_bPassOpen = false;
    close();
    emit InitialSetting();
    emit WatingAborted();
    CleanAllTempFile();
}

// Ends the pass without a question and, unlike OnCloseButton, without signals.
void ReplacePage::Discard()
{
    m_pReplaceQuestion->close();
    m_pStopQuestion->close();
    const bool open = m_bPassOpen;
    m_bPassOpen = false;
    close();
    // Cleans up for a pass that was still open. After a Yes to Replace the flag is already down,
    // and the write-back may still be reading the trees in the work folder.
    if (open)
        CleanAllTempFile();
}

void ReplacePage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show by the program opens a pass; a window the system brings back does not reopen one
    // that was answered.
    if (!event->spontaneous())
        m_bPassOpen = true;
}

void ReplacePage::CleanAllTempFile()
{
    DeletePassWorkFiles(strDestinationPath);
}

void ReplacePage::keyPressEvent(QKeyEvent* event)
{
    // Neither branch calls QDialog's handler, where Escape would hide the page with the pass still
    // open and Enter could click a default button.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

} // namespace mendora
