#include "repair/app/PermissionsPage.h"

#include "common/DeviceNodeText.h"
#include "common/DriveList.h"
#include "platform/RawDevice.h"
#include "platform/ToolRunner.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/ViewDetails.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mendora {

namespace {

constexpr quint32 kRepairJob = 3;
constexpr quint32 kVerifyJob = 4;
constexpr quint32 kEnableJob = 5;
constexpr quint32 kDisableJob = 6;

void SetRichText(QLabel* label, int points, const QString& text)
{
    label->clear();
    label->setFont(VolumePage::PageFont(points));
    label->setText(text);
}

// The tool's own words on a failure: its message, else what it printed, the
// devices named as this system names them.
QString ToolText(const ToolResult& out)
{
    for (const QString& text : {out.error, QString::fromLocal8Bit(out.err).trimmed(),
                                QString::fromLocal8Bit(out.out).trimmed()})
        if (!text.isEmpty())
            return WithSystemDeviceNames(text);
    return PermissionsPage::tr("The tool ended without saying why.");
}

QString BackupText(const PermissionsThread::JobBackup& backup)
{
    if (!backup.asked)
        return QString();
    if (backup.error == BackupError::None)
        return PermissionsPage::tr("The volume's headers were backed up first in %1.").arg(backup.folder);
    const QString why = backup.error == BackupError::Place
                            ? PermissionsPage::tr("the backup folder lies on the volume's own disk")
                        : backup.error == BackupError::NoRoom ? PermissionsPage::tr("there is no room for it")
                                                              : PermissionsPage::tr("it could not be written");
    return PermissionsPage::tr("The volume's headers could not be backed up (%1), so nothing was started.")
               .arg(why)
         + (backup.folder.isEmpty() ? QString() : QStringLiteral(" ") + backup.folder);
}

QString FailureText(const QString& title, const ToolResult& out, const PermissionsThread::JobBackup& backup)
{
    const bool ran = backup.error == BackupError::None;
    QString text = QStringLiteral("<font color='red'>%1 </font>").arg(title);
    if (ran)
        text += QStringLiteral("<br><span style='color:white; font-size:13pt;'>%1</span>").arg(ToolText(out).toHtmlEscaped());
    const QString kept = BackupText(backup);
    if (!kept.isEmpty())
        text += QStringLiteral("<br><span style='color:white; font-size:13pt;'>%1</span>").arg(kept.toHtmlEscaped());
    return text;
}

enum class Copied { Copied, Gone, Busy };

// A copy of the record, when it is still the volume selected; the list's lock
// is only tried: a load holds it for as long as it runs.
Copied CopySelected(const VolumeDetailsQuery& selected, Drive* copy)
{
    if (!DriveListLock().tryLock())
        return Copied::Busy;
    const Drive* d = selected.id ? FindDrive(selected.id) : nullptr;
    const bool same = d && GetTextField(d->BsdName, sizeof d->BsdName) == selected.bsdName;
    if (same) {
        *copy = *d;
        copy->pNext = nullptr;
        copy->pLostData = nullptr;
    }
    DriveListLock().unlock();
    return same ? Copied::Copied : Copied::Gone;
}

} // namespace

PermissionsPage::PermissionsPage(QWidget* parent)
    : VolumePage(kPermissionsDetailsOnButton, QSize(220, 120), parent)
{
    setupUi(this);
    StyleSheet();
    SetUpVolumeList({treeWidget, label_7, LoadingLabel, ProgressLabel, label_20, Bottom_label});
    m_pCancelDialog = new OnCancleClass();
    SetLayout();
    OnInit();
    ConnectSignals();
}

PermissionsPage::~PermissionsPage()
{
    delete m_pCancelDialog;
}

void PermissionsPage::StyleSheet()
{
    SetPalette();
}

void PermissionsPage::SetLayout()
{
    for (QPushButton* b : {DisableJournalButton, VerifyPermissionButton, EnableJournalButton, RepairPermissionButton,
                           StopButton, StopButton_2})
        b->setFixedSize(113, 35);
    Bottom_label->setFixedHeight(80);

    topExpand_label->hide();
    topExpand_label_2->hide();

    auto* row = new QHBoxLayout();
    auto* filler = new QLabel(this);
    filler->setFixedHeight(5);
    row->addWidget(filler, 1);
    for (QPushButton* b : {VerifyPermissionButton, StopButton_2, RepairPermissionButton, DisableJournalButton,
                           EnableJournalButton, StopButton})
        row->addWidget(b);
    row->setSpacing(15);
    row->setContentsMargins(0, 0, 25, 25);

    auto* right = new QVBoxLayout();
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    // The instruction keeps the height of its text, so that the details card
    // can be placed clear of it.
    for (QLabel* l : {label_20, topExpand_label, Gif_label, topExpand_label_2})
        right->addWidget(l, 0, l == label_20 ? Qt::AlignVCenter : Qt::Alignment());
    right->addLayout(row);
    right->addWidget(lineLabel);
    right->addWidget(Bottom_label);

    auto* page = new QHBoxLayout(this);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);
    page->addLayout(VolumeColumn());
    page->addLayout(right);
}

void PermissionsPage::OnInit()
{
    LoadingLabel->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    StyleTree(QStringLiteral("none"));
    for (QPushButton* b : {EnableJournalButton, DisableJournalButton, RepairPermissionButton, VerifyPermissionButton}) {
        b->setStyleSheet(ActionButtonStyle());
        b->setFixedSize(113, 35);
    }
    OfferJournaling();
    RepairPermissionButton->setEnabled(false);
    VerifyPermissionButton->setEnabled(false);
    for (QPushButton* b : {StopButton, StopButton_2}) {
        b->setStyleSheet(StopButtonStyle());
        b->hide();
    }
}

void PermissionsPage::ConnectSignals()
{
    if (m_PermissionsThread) {
        connect(m_PermissionsThread, &PermissionsThread::buttonVerify, this, &PermissionsPage::OnVerify);
        connect(m_PermissionsThread, &PermissionsThread::buttonRepair, this, &PermissionsPage::OnRepair);
        connect(m_PermissionsThread, &PermissionsThread::InitialSetting, this, &PermissionsPage::OnInitialSetting);
    }
    connect(VerifyPermissionButton, &QPushButton::clicked, this, &PermissionsPage::OnVerifyPermissionsButton);
    connect(RepairPermissionButton, &QPushButton::clicked, this, &PermissionsPage::OnRepairPermissionsButton);
    connect(EnableJournalButton, &QPushButton::clicked, this, &PermissionsPage::OnEnableJournalButton);
    connect(DisableJournalButton, &QPushButton::clicked, this, &PermissionsPage::OnDisableJournalButton);
    connect(StopButton, &QPushButton::clicked, this, &PermissionsPage::OnCancel);
    connect(StopButton_2, &QPushButton::clicked, this, &PermissionsPage::OnCancel);
    connect(m_pCancelDialog->YesButton, &QPushButton::clicked, this, &PermissionsPage::OnCancleButton);
}

void PermissionsPage::PermissionsButtonEnable()
{
    VerifyPermissionButton->show();
    RepairPermissionButton->show();
    StopButton->hide();
    DisableJournalButton->hide();
    EnableJournalButton->hide();
}

void PermissionsPage::OfferPermissions(PermissionsOffer offer)
{
    const bool offered = offer == PermissionsOffer::Offered;
    // A greyed button always says why, in its tool tip and, once a volume is chosen, on the page's line.
    const QString why = offer == PermissionsOffer::NoVolume
                            ? tr("Select a volume from the 'Volume List' first.")
                        : offer == PermissionsOffer::NotStartupVolume ? NotStartupText()
                                                                      : QString();
    for (QPushButton* b : {VerifyPermissionButton, RepairPermissionButton}) {
        b->setEnabled(offered);
        b->setToolTip(why);
    }
    if (offer == PermissionsOffer::NotStartupVolume && !bJournalButton) {
        SetRichText(label_20, 18, QStringLiteral("<font color='white'>%1</font>").arg(why.toHtmlEscaped()));
    }
}

QString PermissionsPage::NotStartupText()
{
    return tr("Disk permissions are verified and repaired only on the start-up volume, the volume the running system "
              "was started from. The selected volume is not it.");
}

void PermissionsPage::OfferPermissionsForChoice()
{
    OfferPermissions(!ChoiceStands()       ? PermissionsOffer::NoVolume
                     : m_bStartupVolume    ? PermissionsOffer::Offered
                                           : PermissionsOffer::NotStartupVolume);
}

QString PermissionsPage::JournalingRefusal() const
{
    if (!ChoiceStands())
        return tr("Select a volume from the 'Volume List' first.");
    if (IsReadOnlyMedium(m_Selected.devicePath))
        return tr("The volume is on a read-only device: its journaling cannot be changed.");
    if (IsStandIn(ResolveTool(QStringLiteral("diskutil"))))
        return tr("Journaling cannot be turned on or off here: this system's disk tool does not change volumes.");
    return QString();
}

QString PermissionsPage::OfferJournaling()
{
    const QString why = JournalingRefusal();
    for (QPushButton* b : {EnableJournalButton, DisableJournalButton}) {
        b->setEnabled(why.isEmpty());
        b->setToolTip(why);
    }
    return why;
}

void PermissionsPage::JournaledButtonEnable()
{
    for (QPushButton* b : {StopButton, StopButton_2, RepairPermissionButton, VerifyPermissionButton,
                           DisableJournalButton, EnableJournalButton})
        b->hide();
}

void PermissionsPage::OnDriveSelection(quint32 id)
{
    EnableJournalButton->hide();
    DisableJournalButton->hide();
    SetRichText(label_20, 25, tr("<font color=#29CD41>Click the  </font><font color='white'>appropriate </font>"
                                 "<font color=#29CD41>button that you wish to proceed with </font>"));
    const bool taken = TakeSelection(id);
    OfferJournaling();
    // A row clicked while the list reloads is taken once it stands, and so is
    // a press meanwhile, which is answered then: the buttons are not greyed.
    if (!taken && ListIsReloading())
        OfferPermissions(PermissionsOffer::Offered);
    if (!taken)
        return;
    if (NeedsUnlock(m_Selected)) {
        UnlockAndMount();
        return;
    }
    m_pViewDetails->hide();
    m_bStartupVolume = m_Selected.startupVolume;
    OfferPermissions(m_bStartupVolume ? PermissionsOffer::Offered : PermissionsOffer::NotStartupVolume);
    m_pReader->Read(m_Selected, bJournalButton ? kJournalingDetails : kPermissionsDetails);
}

void PermissionsPage::UnlockEFSDrive(const QString& logicalVolume)
{
    const QString information = QStringLiteral(":/images/img_InformationIcon.png");
    switch (RunUnlockStep(logicalVolume)) {
    case UnlockStep::Closed:
    case UnlockStep::Cancelled:
        return;
    case UnlockStep::Unlocked:
        ShowUnlockMessage(m_pCancelDialog, QStringLiteral(":/images/Mark.png"),
                          tr("\nLogical Volume successfully unlocked."), tr("Ok"));
        return;
    case UnlockStep::AlreadyUnlocked:
        ShowUnlockMessage(m_pCancelDialog, information, tr("\nLogical Volume already unlocked."), tr("Ok"));
        ReloadAfterUnlock();
        return;
    case UnlockStep::Failed:
        ShowUnlockMessage(m_pCancelDialog, information,
                          tr("\nThe password entered might be wrong. Logical Volume failed to unlock.."), tr("OK"));
        return;
    }
}

void PermissionsPage::ShowDetails(const VolumeDetails& details)
{
    if (!details.variant.heading && details.variant.journaling && !JobRunning())
        ShowJournaling(details.journaling);
    emit VolumeRead();
}

// Nothing is offered when the report named no file system.
void PermissionsPage::ShowJournaling(Journaling journaling)
{
    if (journaling == Journaling::Unknown)
        return;
    const bool journaled = journaling == Journaling::Journaled;
    EnableJournalButton->setVisible(!journaled);
    DisableJournalButton->setVisible(journaled);
    const QString why = OfferJournaling();
    if (!why.isEmpty()) {
        SetRichText(label_20, 18, QStringLiteral("<font color='white'>%1</font>").arg(why.toHtmlEscaped()));
        return;
    }
    SetRichText(label_20, 22,
                journaled ? tr("<font color=#29CD41>Click </font><font color='white'>'Disable' </font>"
                               "<font color=#29CD41>button to disable file system journaling </font>")
                          : tr("<font color=#29CD41>Click </font><font color='white'>'Enable' </font>"
                               "<font color=#29CD41>button to enable file system journaling </font>"));
}

// Hands a job to the worker; false, and nothing starts, while a job runs or
// without a chosen volume (the page says so), or until the list stands.
bool PermissionsPage::StartJob(quint32 job, void (PermissionsPage::*press)())
{
    if (m_nJob != 0 || !m_PermissionsThread)
        return false;
    if (ListIsReloading()) {
        TakeOnceListStands([this, press] { (this->*press)(); });
        return false;
    }
    if (!HasSelection()) {
        SayNoChoice();
        return false;
    }
    Drive drive;
    switch (CopySelected(m_Selected, &drive)) {
    case Copied::Busy:
        TakeOnceListStands([this, press] { (this->*press)(); });
        return false;
    case Copied::Gone:
        ForgetChoice();
        OfferPermissions(PermissionsOffer::NoVolume);
        OfferJournaling();
        SayNoChoice(GoneChoiceText());
        return false;
    case Copied::Copied:
        break;
    }
    if ((job == kRepairJob || job == kVerifyJob) && !m_bStartupVolume) {
        OfferPermissionsForChoice();
        NoticeDialog()->ShowNotice(QLatin1Char('\n') + NotStartupText());
        return false;
    }
    if (!m_PermissionsThread->SetDestinationPathSettings(drive, job)) {
        NoticeDialog()->ShowNotice(tr("\nAnother job is still running; nothing was started."));
        return false;
    }
    m_nJob = job;
    m_bProcessStop = false;
    m_pDetailButton->hide();
    m_pViewDetails->hide();
    label_20->clear();
    treeWidget->setEnabled(false);
    return true;
}

void PermissionsPage::OnRepairPermissionsButton()
{
    if (StartJob(kRepairJob, &PermissionsPage::OnRepairPermissionsButton))
        ShowPermissionsRunning(tr("<font color=#29CD41>Repairing Disk Permission </font>"));
}

void PermissionsPage::OnVerifyPermissionsButton()
{
    if (!StartJob(kVerifyJob, &PermissionsPage::OnVerifyPermissionsButton))
        return;
    ShowPermissionsRunning(tr("<font color=#29CD41>Verifying Disk Permissions </font>"));
    VerifyPermissionButton->hide();
    StopButton_2->show();
    StopButton->hide();
}

void PermissionsPage::ShowPermissionsRunning(const QString& title)
{
    SetRichText(topExpand_label, 22, title);
    SetRichText(Gif_label, 22, tr("<font color='white'>Please Wait... </font>"));
    for (QLabel* l : {Gif_label, topExpand_label, topExpand_label_2})
        l->show();
    VerifyPermissionButton->setEnabled(false);
    RepairPermissionButton->setEnabled(false);
}

void PermissionsPage::OnEnableJournalButton()
{
    StartJournaling(kEnableJob);
}

void PermissionsPage::OnDisableJournalButton()
{
    StartJournaling(kDisableJob);
}

// The result is shown once the command has run; meanwhile no journaling
// button is offered.
void PermissionsPage::StartJournaling(quint32 job)
{
    if (!StartJob(job, job == kEnableJob ? &PermissionsPage::OnEnableJournalButton
                                         : &PermissionsPage::OnDisableJournalButton))
        return;
    SetRichText(label_20, 22, tr("<font color='white'>Please Wait... </font>"));
    EnableJournalButton->hide();
    DisableJournalButton->hide();
}

void PermissionsPage::OnRepair()
{
    VerifyPermissionButton->setEnabled(false);
    RepairPermissionButton->hide();
    StopButton->show();
}

void PermissionsPage::OnVerify()
{
    RepairPermissionButton->setEnabled(false);
    VerifyPermissionButton->hide();
    StopButton_2->show();
    StopButton->hide();
}

void PermissionsPage::OnCancel()
{
    m_pCancelDialog->ShowQuestion(tr("\nAbort current process.\n\nDo you want to stop current process?"));
}

// Ends this job's own command, found by the id the worker recorded. The job's
// button comes back at the job's end, not before.
void PermissionsPage::OnCancleButton()
{
    m_pCancelDialog->hide();
    if (m_nJob != kRepairJob && m_nJob != kVerifyJob)
        return;
    m_bProcessStop = true;
    m_PermissionsThread->StopJob();
    StopButton->hide();
    StopButton_2->hide();
    QPushButton* own = m_nJob == kVerifyJob ? VerifyPermissionButton : RepairPermissionButton;
    own->show();
    own->setEnabled(false);
}

void PermissionsPage::OnInitialSetting()
{
    if (m_nJob == 0)
        return;
    treeWidget->setEnabled(true);
    StopButton->hide();
    StopButton_2->hide();
    ShowJobResult();
    if (m_nJob == kVerifyJob || m_nJob == kRepairJob) {
        VerifyPermissionButton->show();
        RepairPermissionButton->show();
        // A reload meanwhile may have dropped the volume the job ran on.
        OfferPermissionsForChoice();
    }
    m_bProcessStop = false;
    m_nJob = 0;
    emit EnabledButton();
}

// Success only when the tool said so; a stop shows as one only when the
// command did not end well on its own.
void PermissionsPage::ShowJobResult()
{
    const ToolResult out = m_PermissionsThread->JobOutput();
    const PermissionsThread::JobBackup backup = m_PermissionsThread->Backup();
    if (m_nJob == kEnableJob || m_nJob == kDisableJob) {
        const bool enable = m_nJob == kEnableJob;
        if (out.ok()) {
            SetRichText(label_20, 22, enable ? tr("<font color=#29CD41>Volume Journaling </font>"
                                                  "<font color='white'>enabled </font>")
                                             : tr("<font color=#29CD41>Volume Journaling </font>"
                                                  "<font color='white'>disabled </font>"));
        } else {
            SetRichText(label_20, 22, FailureText(enable ? tr("Volume Journaling could not be enabled")
                                                         : tr("Volume Journaling could not be disabled"),
                                                  out, backup));
        }
        // After a success the opposite action, after a failure the same one again.
        DisableJournalButton->setVisible(enable == out.ok());
        EnableJournalButton->setVisible(enable != out.ok());
        OfferJournaling();
        return;
    }
    for (QLabel* l : {Gif_label, topExpand_label, topExpand_label_2})
        l->hide();
    if (out.ok())
        SetRichText(label_20, 25, tr("<font color=#29CD41>Process Completed </font>"));
    else if (m_bProcessStop)
        SetRichText(label_20, 25, tr("<font color='red'>Process Aborted </font>"));
    else
        SetRichText(label_20, 25, FailureText(tr("Process Failed"), out, backup));
}

// The buttons offered for the chosen volume stay usable: a press is held until
// the list stands, then answered on the choice as it stands.
void PermissionsPage::OnWidgetDisable()
{
    BeginListReload();
}

void PermissionsPage::OnLoadingDrive()
{
    OfferPermissions(PermissionsOffer::NoVolume);
    SetLoadingText(tr("Gathering Drive Information.."), true);
    // A choice the reload kept, or a row clicked meanwhile, is read and offered under its id now.
    const bool kept = EndListReload();
    if (const quint32 clicked = TakeHeldChoice()) {
        OnDriveSelection(clicked);
        return;
    }
    if (kept) {
        OnDriveSelection(SelectedId());
        return;
    }
    OfferJournaling();
    if (ReloadDroppedChoice())
        SetRichText(label_20, 18, QStringLiteral("<font color='white'>%1</font>").arg(GoneChoiceText().toHtmlEscaped()));
}

} // namespace mendora
