// The repair page's workflow: a repair from its start to its result, the
// return to the ready state, and stopping a repair or the bootable builder.
#include "repair/app/RebuildPage.h"

#include "common/DeviceNodeText.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "platform/RawDevice.h"
#include "platform/ToolRunner.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/RestoreOffer.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/app/VolumeRows.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "ui/FramelessWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QMovie>
#include <QProgressBar>

namespace mendora {

namespace {

const QColor kGrey(192, 192, 192);
const QColor kAmber(255, 183, 27);
const QColor kGreen(41, 205, 65);
const QColor kRed(255, 68, 57);

void SetStatus(QLabel* row, const QColor& colour, const QString& text, QFont::Weight weight = QFont::Normal)
{
    QPalette p = row->palette();
    SetRoleInAllGroups(p, QPalette::WindowText, colour);
    row->setPalette(p);
    QFont font(QStringLiteral("Helvetica Neue"), 12);
    font.setWeight(weight);
    row->setFont(font);
    row->setText(text);
    row->setVisible(true);
}

QFont PhaseFont()
{
    QFont font(QStringLiteral("Helvetica Neue"), 16);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

QString RebuildPage::NoVerdictText()
{
    return tr("The volume could not be checked on this system; rebuilding from a raw scan");
}

// Refused while a pass or job still runs or its end is awaited: the page never
// waits for a worker (Repair is not offered then, and Next refuses a running job).
void RebuildPage::OnRebuild()
{
    if (!m_RebuildThread || WorkerRunning() || m_bReadyPending || m_pReplacePage->PassOpen())
        return;
    Drive drive{};
    QStringList listedNames;
    if (!TakeChosenDrive(&drive, &listedNames))
        return;
    // The chosen volume's details answer the press: once they came, or when
    // they come (a row chosen while the list reloaded is still being read).
    if (m_OfferedFor != m_Selected.id || m_LastOffer != RepairOffer::Repair) {
        m_AskedPress = AskedPress::Repair;
        if (m_OfferedFor == m_Selected.id)
            AnswerAskedPress(m_LastOffer, m_LastFlags);
        return;
    }
    if (RefusedBeforeThePass(drive))
        return;
    // After the restore the question may have done: what it put back is ours.
    KeepChosenIdentity(m_Selected, &drive);
    m_pDetailButton->hide();
    m_bBootableRun = false;
    upLabel->hide();
    upLabel_2->show();
    label_11->hide();
    lbl_Desc->clear();
    Rebuild_frame->show();
    emit DisabledButton();
    SetStatus(MainErrors, kGrey, tr("Waiting."));
    for (QLabel* row : {MainErrors_2, MainErrors_3, MainErrors_5})
        SetStatus(row, kGrey, tr("Waiting"));
    m_bNoVerdict = false;
    m_bVeriFyOk = false;
    m_bStopAsked = false;
    bStopFlag = false;
    // From here, not only once the thread runs: a disk reported meanwhile is
    // reloaded after the pass instead of dropping the volume under it.
    bProcessStarted = true;
    m_pReplacePage->SetVolume(drive);
    RebuildButton->setEnabled(false);
    treeWidget->setEnabled(false);
    if (!m_RebuildThread->SetDestinationPathSettings(drive, strDestinationPath, listedNames)) {
        OnInitialSetting();
        return;
    }
    OnVolumeScanGIF();
}

// A press while the list is being reloaded is taken once it stands; one that
// finds no chosen volume, or a record that is no longer the one chosen, says so.
bool RebuildPage::TakeChosenDrive(Drive* drive, QStringList* listedNames)
{
    if (ListIsReloading()) {
        TakeOnceListStands([this] { OnRebuild(); });
        return false;
    }
    if (!HasSelection()) {
        SayNoChoice(QString(), tr("Select a volume that you wish to repair."));
        return false;
    }
    if (!DriveListLock().tryLock()) {
        TakeOnceListStands([this] { OnRebuild(); });
        return false;
    }
    const Drive* found = FindDrive(m_Selected.id);
    const bool same = found && GetTextField(found->BsdName, sizeof found->BsdName) == m_Selected.bsdName;
    if (same)
        *drive = *found;
    *listedNames = VolumeNames(pDriveListStart);
    DriveListLock().unlock();
    if (!same) {
        ForgetChoice();
        SayNoChoice(GoneChoiceText());
    }
    return same;
}

// A read-only device is no volume to repair; a write-back to this volume that
// did not end is offered to be put back first. True when the pass may not start.
bool RebuildPage::RefusedBeforeThePass(const Drive& drive)
{
    const VolumePlace place = VolumePlaceOf(drive);
    if (IsReadOnlyMedium(place.devicePath)) {
        ShowResultNotice(tr("\nThe volume is on a read-only device.\nIt cannot be repaired; nothing was written "
                            "to it."));
        return true;
    }
    if (!m_PermissionsThread)
        return false;
    const QList<WriteBackMark> unfinished = UnfinishedWriteBacks(m_PermissionsThread->BackupRoot(), &place);
    return !unfinished.isEmpty() && OfferRestore(unfinished.first()) == RestoreAnswer::Failed;
}

void RebuildPage::ShowPhase(const QString& phase, const QString& name)
{
    phase_label->setFont(PhaseFont());
    phase_label->setText(phase);
    phase_label_2->setFont(PhaseFont());
    phase_label_2->setText(name);
}

void RebuildPage::OnProgressBar()
{
    SetStatus(MainErrors, kAmber, tr("Processing"));
    ShowPhase(tr("<font color='white'>Phase 1 of 4  </font>"), tr("<font color='lightgrey'>Veriyfing Structure </font>"));
}

void RebuildPage::OnProgressBar_2()
{
    SetStatus(MainErrors_2, kAmber, tr("Processing"));
    ShowPhase(tr("<font color='white'>Phase 2 of 4  </font>"), tr("<font color='lightgrey'>Identifying Errors </font>"));
}

void RebuildPage::OnProgressBar_3()
{
    SetStatus(MainErrors_2, kGreen, tr("Success"));
    SetStatus(MainErrors_3, kAmber, tr("Processing"));
    ShowPhase(tr("<font color='white'>Phase 3 of 4  </font>"),
              tr("<font color='lightgrey'>Rebuilding Structure </font>"));
}

void RebuildPage::OnProgressBar_4()
{
    SetStatus(MainErrors_3, kGreen, tr("Success"));
    ShowPhase(tr("<font color='white'>Phase 4 of 4  </font>"),
              tr("<font color='lightgrey'>Replacing Structure </font>"));
}

void RebuildPage::OnMaxProgressBar_4()
{
    ShowPhase(tr("<font color='white'>Finalizing </font>"), QString());
}

// Per batch of the catalog scan: the system checks found the volume needing a
// rebuild. Without a verdict row 1 keeps saying that no check could run.
void RebuildPage::SetColorGreen2()
{
    if (!m_bNoVerdict)
        SetStatus(MainErrors, kRed, tr("Fail"));
}

void RebuildPage::SetColorGreen3()
{
    SetStatus(MainErrors_2, kAmber, tr("Processing"));
}

void RebuildPage::SetColorGreen4()
{
    SetStatus(MainErrors_3, kGreen, tr("Success"));
}

// Sent when the write-back starts: only its result may say "Success".
void RebuildPage::SetColorGreen5()
{
    SetStatus(MainErrors_5, kAmber, tr("Processing"));
}

void RebuildPage::OnNoVerdict()
{
    m_bNoVerdict = true;
    SetStatus(MainErrors, kAmber, tr("Not checked"));
    lbl_Desc->setFont(QFont(QStringLiteral("Helvetica Neue"), 13));
    lbl_Desc->setContentsMargins(15, 0, 0, 0);
    lbl_Desc->setText(QStringLiteral("<font color='white'>%1</font>").arg(NoVerdictText()));
}

void RebuildPage::OnShowIDLabel()
{
    label->show();
    label_4->show();
}

void RebuildPage::OnHideIDLabel()
{
    label->hide();
    label_4->hide();
}

void RebuildPage::OnScanFileID(unsigned long id)
{
    emit ONOnScanFileID(id);
}

void RebuildPage::SetOnScanFileID(unsigned long id)
{
    label_4->setText(QString::number(id));
}

void RebuildPage::ShowResultNotice(const QString& text)
{
    m_pCancelDlg->ShowNotice(text);
}

QString RebuildPage::PassVolumeText() const
{
    const Drive& d = m_pReplacePage->Volume();
    const QString node = SystemDeviceNode(GetTextField(d.BsdName, sizeof d.BsdName));
    const QString name = LabelInText(RecordDisplayName(d));
    // A nameless volume is listed under its device already.
    if (name.isEmpty() || name.contains(node))
        return name.isEmpty() ? tr("on %1").arg(node) : QStringLiteral("\"%1\"").arg(name);
    return tr("\"%1\" on %2").arg(name, node);
}

// The pass itself writes nothing before the write-back; the system's own
// repair, when it could run, may have.
QString RebuildPage::NothingWrittenText() const
{
    return m_bNoVerdict ? tr("Nothing was written to the volume.")
                        : tr("Nothing was written to the volume besides the system's own repair attempt.");
}

void RebuildPage::ShowProcessPicture()
{
    lbl_VolumeScan->setPixmap(QPixmap(QStringLiteral(":/images/Process.png")));
}

void RebuildPage::SetDescription()
{
    QFont font(QStringLiteral("Helvetica Neue"), 13);
    lbl_Desc->setFont(font);
    lbl_Desc->setText(tr("<font color='white'> Select the appropriate volume from the 'Volume List' and click 'Repair' "
                         "button to check for file system errors. This option will repair and replace the structure "
                         "of the volume to create a new one.</font>"));
    lbl_Desc->setContentsMargins(15, 0, 0, 0);
}

void RebuildPage::VolumeOK()
{
    if (m_bStopAsked)
        return;
    SetStatus(MainErrors_2, kGreen, tr(" Minor errors repaired."), QFont::Bold);
    ShowResultNotice(
        tr("\nThe volume appears to be OK. Minor errors have been repaired. No need to 'Rebuild' directory."));
    ShowProcessPicture();
    OnShowVolumeDeatils();
}

void RebuildPage::OnVolumeAppearsToBeOK()
{
    if (m_bStopAsked)
        return;
    m_bVeriFyOk = true;
    m_pCancelDlg->label_2->setPixmap(QPixmap(QStringLiteral(":/images/Mark.png")));
    m_pCancelDlg->ShowNotice(tr("\nThe volume structure is in good condition and does not need to be repaired."),
                             true);
}

void RebuildPage::OnVolumeOk()
{
    m_pCancelDlg->hide();
    m_bBootableBtnClicked = false;
    if (!m_bVeriFyOk)
        return;
    OnInitialSetting();
    label_11->show();
    upLabel_2->hide();
    Rebuild_frame->hide();
    SetDescription();
    ShowProcessPicture();
    SetStatus(MainErrors, kGreen, tr("Success"));
    for (QLabel* row : {MainErrors_2, MainErrors_3, MainErrors_5})
        row->clear();
    if (m_pVolumeScanMovie)
        m_pVolumeScanMovie->stop();
    m_bVeriFyOk = false;
    OnShowVolumeDeatils();
}

void RebuildPage::OnNotRepaired(bool)
{
    if (m_bStopAsked)
        return;
    ShowResultNotice(tr("\nThe volume %1 is severely damaged.\nIts original directory is too damaged to be rebuilt.\n%2")
                         .arg(PassVolumeText(), NothingWrittenText()));
    OnInitialSetting();
    ShowProcessPicture();
    SetStatus(MainErrors, kRed, tr("Fail"));
    OnShowVolumeDeatils();
}

void RebuildPage::OnNotVerifyOk()
{
    if (m_bStopAsked)
        return;
    ShowResultNotice(tr("\nVolume Information checking is stopped.\nThe original directory of the volume %1 is too "
                        "severely damaged.\n%2")
                         .arg(PassVolumeText(), NothingWrittenText()));
    OnInitialSetting();
    ShowProcessPicture();
    SetStatus(MainErrors, kRed, tr(" Fail"));
    OnShowVolumeDeatils();
}

// The pass found records but left no trees to write back: nothing is offered.
void RebuildPage::OnCatalogTreeNotWritten()
{
    if (m_bStopAsked)
        return;
    QString why;
    if (m_RebuildThread)
        why = m_RebuildThread->CatalogBuild().ok ? m_RebuildThread->ExtentsBuild().error
                                                 : m_RebuildThread->CatalogBuild().error;
    ShowResultNotice(tr("\nThe directory could not be rebuilt.\nNothing was written to the volume.")
                     + (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
    OnInitialSetting();
    ShowProcessPicture();
    SetStatus(MainErrors_3, kRed, tr("Fail"));
}

// The header the pass found could not be kept for the write-back: nothing is offered.
void RebuildPage::OnHeaderCopyNotWritten()
{
    if (m_bStopAsked)
        return;
    ShowResultNotice(tr("\nThe volume header found could not be saved in the work folder.\nNothing was written to "
                        "the volume."));
    OnInitialSetting();
    ShowProcessPicture();
    SetStatus(MainErrors, kRed, tr("Fail"));
}

// The notice asks for a new choice, and the page makes the user give one.
void RebuildPage::OnVolumeNotAsChosen(const QString& why)
{
    ShowResultNotice(tr("\n%1\nNothing was read or written. Choose the volume again.").arg(why));
    OnInitialSetting();
    ShowProcessPicture();
    SetStatus(MainErrors, kRed, tr("Fail"));
    ForgetChoice();
}

// A system check that could not run after the write-back is told, not counted as a failure.
void RebuildPage::OnShowMsgSuccessful()
{
    SetStatus(MainErrors_5, kGreen, tr("Success"));
    const QString refusal = m_PermissionsThread ? WithSystemDeviceNames(m_PermissionsThread->ReCheckText()) : QString();
    if (!refusal.isEmpty())
        lbl_Desc->setText(QStringLiteral("<font color='white'>%1</font>")
                              .arg(tr("The system check after the repair could not run: %1").arg(refusal.toHtmlEscaped())));
    OnShowVolumeDeatils();
}

void RebuildPage::OnShowMsgFailed()
{
    SetStatus(MainErrors_5, kRed, tr("Fail"));
    OnShowVolumeDeatils();
}

void RebuildPage::OnReplace()
{
    if (m_bStopAsked)
        return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w))
            w->hide();
    m_pReplacePage->show();
    if (m_pVolumeScanMovie)
        m_pVolumeScanMovie->stop();
}

void RebuildPage::OnInitialSetting()
{
    SetOnInitialSetting();
}

void RebuildPage::SetOnInitialSetting()
{
    bStopFlag = true;
    stopButton->hide();
    stopButton->setEnabled(true);
    RebuildButton->show();
    label->hide();
    label_4->hide();
    label_4->clear();
    label_11->show();
    upLabel_2->hide();
    Rebuild_frame->hide();
    SetDescription();
    SetStatus(MainErrors, kGreen, tr("Success"));
    for (QLabel* row : {MainErrors_2, MainErrors_3, MainErrors_5})
        row->clear();
    if (!m_bBootableRun && m_pVolumeScanMovie)
        m_pVolumeScanMovie->stop();
    EnableWhenIdle();
}

bool RebuildPage::WorkerRunning() const
{
    return (m_RebuildThread && m_RebuildThread->isRunning())
        || (m_PermissionsThread && m_PermissionsThread->isRunning());
}

// Repair and navigation come back only once no worker runs any more; until
// then the page waits for the worker's end without blocking. Repair itself only
// for a volume still chosen: a reload may have dropped it meanwhile.
void RebuildPage::EnableWhenIdle()
{
    if (WorkerRunning()) {
        m_bReadyPending = true;
        RebuildButton->setEnabled(false);
        treeWidget->setEnabled(false);
        return;
    }
    m_bReadyPending = false;
    bProcessStarted = false;
    treeWidget->setEnabled(true);
    if (!HasSelection())
        ShowChoiceWanted();
    RebuildButton->setEnabled(RepairOffered());
    emit EnabledButton();
}

void RebuildPage::OnWorkerFinished()
{
    // It has sent its last signal and is only leaving run().
    if (auto* worker = qobject_cast<QThread*>(sender()))
        worker->wait();
    if (m_bReadyPending)
        EnableWhenIdle();
}

void RebuildPage::OnVolumeScanGIF()
{
    PlayMovie(lbl_VolumeScan, QStringLiteral(":/images/img_VolumeScan.gif"));
}

void RebuildPage::OnReplaceScanGIF()
{
    delete m_pReplaceScanMovie;
    m_pReplaceScanMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    m_pReplaceScanMovie->start();
}

void RebuildPage::OnRebuilFocus()
{
    activateWindow();
    raise();
    setFocus(Qt::OtherFocusReason);
}

// A press while the list reloads, or before the chosen volume's details came,
// is answered once they stand.
void RebuildPage::OnCreateBootableDVD()
{
    if (ListIsReloading()) {
        TakeOnceListStands([this] { HasSelection() ? OnCreateBootableDVD() : SayNoChoice(); });
        return;
    }
    if (HasSelection() && m_OfferedFor != m_Selected.id) {
        m_AskedPress = AskedPress::Bootable;
        return;
    }
    m_pDetailButton->hide();
    m_pCreateBootable->DriveInfoLabel->show();
    m_bBootableRun = true;
    ButtonFrame->hide();
    treeWidget->setEnabled(false);
    upLabel->hide();
    emit DisabledButton();
    label_11->hide();
    m_pCreateBootable->OnDriveInit();
    m_pCreateBootable->progressBar->hide();
    m_pCreateBootable->show();
}

// The panel's Retry: a reload of its USB list, only while the builder is open.
void RebuildPage::OnRefreshDriveList()
{
    if (!m_bBootableRun)
        return;
    m_pCreateBootable->RetrieveBtn->hide();
    treeWidget->setEnabled(false);
    m_pCreateBootable->OnDriveInit();
}

// With no USB volume to offer, the user may choose another volume of the list.
void RebuildPage::NoUSBFoundUpdate()
{
    treeWidget->setEnabled(true);
}

void RebuildPage::OnStopButton()
{
    if (m_bStopAsked)
        return;
    RebuildButton->hide();
    stopButton->show();
}

// The write-back cannot be stopped: a stop question still open would reset the
// page under it.
void RebuildPage::OnStopButtonDisabled()
{
    stopButton->setEnabled(false);
    if (!m_bBootableBtnClicked && m_pCancelDlg->YesButton->isVisible())
        m_pCancelDlg->hide();
}

// A question left open by the builder's Stop must not decide where this one's Yes goes.
void RebuildPage::OnStop()
{
    m_bBootableBtnClicked = false;
    m_pCancelDlg->ShowQuestion(
        tr("\nThis process will have to be restarted if you stop now.\n\nDo you want to stop current process?"));
}

void RebuildPage::OnStopBootable()
{
    m_bBootableBtnClicked = true;
    m_pCancelDlg->ShowQuestion(
        tr("\nThis process will have to be restarted if you stop now.\n\nDo you want to stop current process?"));
}

void RebuildPage::OnStopButtonClicked()
{
    if (m_bBootableBtnClicked) {
        StopBootable();
        return;
    }
    m_pCancelDlg->hide();
    if (m_pReplacePage->Writing())
        return;
    // What the pass left open goes with it: nothing of it can be written now.
    m_pReplacePage->Discard();
    upLabel_2->hide();
    Rebuild_frame->hide();
    label_11->setFont(QFont(QStringLiteral("Helvetica Neue"), 25));
    label_11->setText(tr("<font color=#29CD41>Click </font><font color='white'>'Repair' </font>"
                         "<font color=#29CD41>button to start</font>"));
    label_11->show();
    bStopFlag = true;
    m_bStopAsked = true;
    OnInitialSetting();
}

// Ends exactly the commands the builder recorded as its own, never a process
// found by its name.
void RebuildPage::StopBootable()
{
    m_pCancelDlg->hide();
    m_bBootableBtnClicked = false;
    bStopFlag = true;
    m_pCreateBootable->StopBuild();
    m_pCreateBootable->StopButton->hide();
    bBootProcessRunning = false;
    m_pCreateBootable->StopButton->setEnabled(false);
    treeWidget->setEnabled(true);
    m_pVolumeList->Clear();
    ButtonFrame->show();
    CreateBootableDVD->hide();
    stopButton->hide();
    RebuildButton->show();
    RebuildButton->setEnabled(false);
    m_pCreateBootable->hide();
    ShowVolume();
    upLabel->hide();
    lbl_Desc->clear();
    label_11->setFont(QFont(QStringLiteral("Helvetica Neue"), 25));
    label_11->setText(tr("<font color=#29CD41>Select a </font><font color='white'>volume </font>"
                         "<font color=#29CD41>from the left panel that you wish to repair </font>"));
    label_11->show();
}

} // namespace mendora
