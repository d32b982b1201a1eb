#include "repair/app/PermissionsPage.h"

#include "common/DriveList.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMovie>
#include <QSettings>
#include <QVBoxLayout>

namespace mendora {

namespace {

constexpr quint32 kRepairJob = 3;
constexpr quint32 kVerifyJob = 4;
constexpr quint32 kEnableJob = 5;
constexpr quint32 kDisableJob = 6;

const QString kActionStyle = QStringLiteral(
    "QPushButton{min-height: 32px;min-width: 113px; border-image: url(:/images/img_RoundButtonPressed.png)}"
    "QPushButton:hover { border-image: url(:/images/img_RoundButtonPressed.png)}"
    "QPushButton:pressed { border-image: url(:/images/img_RoundButtonPressed.png);}"
    "QPushButton:disabled { border-image: url(:/images/Verify.png);}");
const QString kStopStyle = QStringLiteral(
    "QPushButton{min-height: 32px;min-width: 113px; border-image: url(:/images/Stop.png)}"
    "QPushButton:hover { border-image: url(:/images/Stop.png)}"
    "QPushButton:pressed { border-image: url(:/images/Stop.png);}"
    "QPushButton:disabled { border-image: url(:/images/Stop.png);}");
const QString kTreeScrollBar = QStringLiteral(
    "QScrollBar:vertical {border: none;background: none;width: 7px;margin: 5px 0 5px 0;}"
    "QScrollBar::handle:vertical {background: #2D2D46;min-height: 5px;}"
    "QScrollBar::add-line:vertical {background: none;height: 5px;subcontrol-position: bottom;"
    "subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical {background: none;height: 5px;subcontrol-position: top left;"
    "subcontrol-origin: margin; position: absolute;}");

QFont PageFont(int points, bool bold = false)
{
    QFont font(QStringLiteral("Helvetica Neue"), points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

void SetRichText(QLabel* label, int points, const QString& text)
{
    label->clear();
    label->setFont(PageFont(points));
    label->setText(text);
}

// The tool's own words on a failure: its message, else what it printed.
QString ToolText(const ToolResult& out)
{
    for (const QString& text : {out.error, QString::fromLocal8Bit(out.err).trimmed(),
                                QString::fromLocal8Bit(out.out).trimmed()})
        if (!text.isEmpty())
            return text;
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

// A copy of the record under the list's lock, when it is still the volume selected.
bool CopySelected(const VolumeDetailsQuery& selected, Drive* copy)
{
    QMutexLocker lock(&DriveListLock());
    const Drive* d = selected.id ? FindDrive(selected.id) : nullptr;
    if (!d || GetTextField(d->BsdName, sizeof d->BsdName) != selected.bsdName)
        return false;
    *copy = *d;
    copy->pNext = nullptr;
    copy->pLostData = nullptr;
    return true;
}

} // namespace

PermissionsPage::PermissionsPage(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    StyleSheet();
    m_pVolumeList = new VolumeListPanel(treeWidget, CheckForBootFromDVD(), this);
    m_pReader = new VolumeDetailsReader(this);
    ShowVolume();
    m_pCancelDialog = new OnCancleClass();
    LoadingLabel->hide();
    ProgressLabel->hide();
    SetLayout();
    OnInit();
    ConnectSignals();
    connect(m_pViewDetails->btn_Close, &QPushButton::clicked, this, &PermissionsPage::CloseWindow);
}

PermissionsPage::~PermissionsPage()
{
    delete m_pCancelDialog;
}

void PermissionsPage::StyleSheet()
{
    SetPalette();
}

void PermissionsPage::SetPalette()
{
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Base, QColor(235, 235, 235));
        palette.setBrush(group, QPalette::Window, QColor(235, 235, 235));
        palette.setBrush(group, QPalette::AlternateBase, QColor(4, 4, 4));
        palette.setBrush(group, QPalette::Highlight, QColor(235, 235, 235));
    }
    setPalette(palette);
}

void PermissionsPage::SetLayout()
{
    for (QPushButton* b : {DisableJournalButton, VerifyPermissionButton, EnableJournalButton, RepairPermissionButton,
                           StopButton, StopButton_2})
        b->setFixedSize(113, 35);
    Bottom_label->setFixedHeight(80);
    treeWidget->setHeaderHidden(true);

    auto* overlay = new QVBoxLayout(treeWidget);
    overlay->setSpacing(0);
    overlay->setContentsMargins(0, 200, 0, 200);
    overlay->addWidget(ProgressLabel);
    overlay->addWidget(LoadingLabel);
    ProgressLabel->hide();
    LoadingLabel->hide();

    auto* left = new QVBoxLayout();
    left->setSpacing(0);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(label_7);
    left->addWidget(treeWidget);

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
    for (QLabel* l : {label_20, topExpand_label, Gif_label, topExpand_label_2})
        right->addWidget(l);
    right->addLayout(row);
    right->addWidget(lineLabel);
    right->addWidget(Bottom_label);

    auto* page = new QHBoxLayout(this);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);
    page->addLayout(left);
    page->addLayout(right);
}

void PermissionsPage::OnInit()
{
    m_pDetailButton = new DetailButtonClass(this);
    m_pDetailButton->hide();
    m_pViewDetails = new ViewDetails(this);
    m_pViewDetails->hide();
    LoadingLabel->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    treeWidget->setStyleSheet(kTreeScrollBar);
    for (QPushButton* b : {EnableJournalButton, DisableJournalButton, RepairPermissionButton, VerifyPermissionButton}) {
        b->setStyleSheet(kActionStyle);
        b->setFixedSize(113, 35);
    }
    EnableJournalButton->setEnabled(true);
    DisableJournalButton->setEnabled(true);
    RepairPermissionButton->setEnabled(false);
    VerifyPermissionButton->setEnabled(false);
    for (QPushButton* b : {StopButton, StopButton_2}) {
        b->setStyleSheet(kStopStyle);
        b->hide();
    }
}

void PermissionsPage::ConnectSignals()
{
    if (pWaitClass) {
        connect(pWaitClass, &QWaitClass::WidgetDisable, this, &PermissionsPage::OnWidgetDisable);
        connect(pWaitClass, &QWaitClass::IntimateToRefreshDrives, this, &PermissionsPage::OnLoadingDrive);
    }
    connect(m_pVolumeList, &VolumeListPanel::VolumeSelected, this, &PermissionsPage::OnVolumeSelected);
    connect(m_pVolumeList, &VolumeListPanel::DetailButtonClicked, this, &PermissionsPage::OpenDetailDialog);
    connect(m_pReader, &VolumeDetailsReader::DetailsRead, this, &PermissionsPage::OnDetailsRead);
    if (m_PermissionsThread) {
        connect(m_PermissionsThread, &PermissionsThread::buttonVerify, this, &PermissionsPage::OnVerify);
        connect(m_PermissionsThread, &PermissionsThread::buttonRepair, this, &PermissionsPage::OnRepair);
        connect(m_PermissionsThread, &PermissionsThread::InitialSetting, this, &PermissionsPage::OnInitialSetting);
    }
    connect(VerifyPermissionButton, &QPushButton::clicked, this, &PermissionsPage::OnVerifyPermissionsButton);
    connect(RepairPermissionButton, &QPushButton::clicked, this, &PermissionsPage::OnRepairPermissionsButton);
    connect(EnableJournalButton, &QPushButton::clicked, this, &PermissionsPage::OnEnableJournalButton);
    connect(DisableJournalButton, &QPushButton::clicked, this, &PermissionsPage::OnDisableJournalButton);
    connect(m_pDetailButton->DetailsButton, &QPushButton::clicked, this, &PermissionsPage::OnDetails);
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

void PermissionsPage::JournaledButtonEnable()
{
    for (QPushButton* b : {StopButton, StopButton_2, RepairPermissionButton, VerifyPermissionButton,
                           DisableJournalButton, EnableJournalButton})
        b->hide();
}

// While a reload holds the drive list it is not read: the reload's end fills it.
void PermissionsPage::ShowVolume()
{
    ClearSelection();
    if (!pWaitClass || !pWaitClass->IsLoading())
        m_pVolumeList->ShowVolume();
}

// The card goes with the selection: its button would open nothing.
void PermissionsPage::ClearSelection()
{
    m_Selected = VolumeDetailsQuery();
    m_strDetails.clear();
    m_pCardButton = nullptr;
    if (m_pDetailButton)   // the constructor fills the list before it makes the card
        m_pDetailButton->hide();
}

// The startup volume alone may have its permissions checked; the details
// (and in journaling mode the journaling) are read off the GUI thread.
void PermissionsPage::OnVolumeSelected(quint32 id)
{
    EnableJournalButton->hide();
    DisableJournalButton->hide();
    SetRichText(label_20, 25, tr("<font color=#29CD41>Click the  </font><font color='white'>appropriate </font>"
                                 "<font color=#29CD41>button that you wish to proceed with </font>"));
    m_pCardButton = nullptr;
    m_pDetailButton->hide();
    VolumeDetailsQuery query;
    if (!FindVolumeQuery(id, &query))
        return;
    m_Selected = query;
    m_strDetails.clear();
    m_pViewDetails->hide();
    m_bStartupVolume = query.startupVolume;
    VerifyPermissionButton->setEnabled(m_bStartupVolume);
    RepairPermissionButton->setEnabled(m_bStartupVolume);
    m_pReader->Read(query, bJournalButton ? kJournalingDetails : kPermissionsDetails);
}

// The info button shows the card, read again, or hides it.
void PermissionsPage::OpenDetailDialog(QPushButton* button)
{
    if (!m_pDetailButton->OpensOnPress(button, m_Selected.id))
        return;
    m_pCardButton = button;
    m_pReader->Read(m_Selected, kPermissionsDetailsOnButton);
}

void PermissionsPage::OnDetailsRead(const VolumeDetails& details)
{
    if (details.query.id != m_Selected.id || details.query.bsdName != m_Selected.bsdName
        || !IsStillListed(details.query))
        return;
    m_strDetails = details.report;
    if (details.variant.heading) {
        if (m_pCardButton)
            m_pDetailButton->ShowSummary(details.text, QSize(220, 120), m_pVolumeList->RowTop(m_pCardButton));
    } else if (details.variant.journaling && !JobRunning()) {
        ShowJournaling(details.journaling);
    }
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
    SetRichText(label_20, 22,
                journaled ? tr("<font color=#29CD41>Click </font><font color='white'>'Disable' </font>"
                               "<font color=#29CD41>button to disable file system journaling </font>")
                          : tr("<font color=#29CD41>Click </font><font color='white'>'Enable' </font>"
                               "<font color=#29CD41>button to enable file system journaling </font>"));
}

// Hands a job to the worker; false, and nothing changes, without a selected
// volume or while a job runs.
bool PermissionsPage::StartJob(quint32 job)
{
    Drive drive;
    if (m_nJob != 0 || !m_PermissionsThread || !CopySelected(m_Selected, &drive)
        || !m_PermissionsThread->SetDestinationPathSettings(drive, job))
        return false;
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
    if (StartJob(kRepairJob))
        ShowPermissionsRunning(tr("<font color=#29CD41>Repairing Disk Permission </font>"));
}

void PermissionsPage::OnVerifyPermissionsButton()
{
    if (!StartJob(kVerifyJob))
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
    if (!StartJob(job))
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
        VerifyPermissionButton->setEnabled(true);
        RepairPermissionButton->setEnabled(true);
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

void PermissionsPage::OnDetails()
{
    m_pDetailButton->hide();
    if (m_Selected.id != 0)
        m_pViewDetails->ShowOutput(m_strDetails);
}

void PermissionsPage::CloseWindow()
{
    treeWidget->setEnabled(true);
    m_pViewDetails->close();
}

void PermissionsPage::OnWidgetDisable()
{
    label_20->clear();
    RepairPermissionButton->setEnabled(false);
    VerifyPermissionButton->setEnabled(false);
    ClearSelection();
    treeWidget->clear();
    LoadingLabel->show();
    ProgressLabel->show();
    LoadingLabel->setFont(PageFont(12, true));
    LoadingLabel->setText(tr("Refreshing Drive List.."));
    delete m_pLoadingMovie;
    m_pLoadingMovie = new QMovie(QStringLiteral(":/images/img_Scan.gif"), QByteArray(), this);
    m_pLoadingMovie->start();
    ProgressLabel->setMovie(m_pLoadingMovie);
}

void PermissionsPage::OnLoadingDrive()
{
    LoadingLabel->hide();
    ProgressLabel->hide();
    if (m_pLoadingMovie)
        m_pLoadingMovie->stop();
    ClearSelection();
    m_pVolumeList->ShowVolume();
}

void PermissionsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void PermissionsPage::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    QSettings(QStringLiteral("Corvane"), QStringLiteral("MendoraGeometry"))
        .setValue(QStringLiteral("geometry"), saveGeometry());
    m_bMax = windowState() == Qt::WindowMaximized;
}

} // namespace mendora
