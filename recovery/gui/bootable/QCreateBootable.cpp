/*
 * Turns an external volume into a bootable USB drive under the user's control. Volumes come from
 * the shared drive list into the combo box, and the chosen row leads through a size check, a
 * release check and an erase warning to the build thread. That thread reports by signals, which Qt
 * queues to the GUI thread, so the slots here may touch widgets. Meanwhile a timer has the new
 * volume measured and turns its used size into percent and time left. App().bBootableCreated
 * carries the end of a build over to the next Open(), which then reloads the drives.
 */
#include "recovery/gui/bootable/QCreateBootable.h"

#include "common/DriveList.h"
#include "platform/ToolRunner.h"
#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/LinkOpener.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/QWaitClass.h"
#include "bootable/BootableProgress.h"
#include "recovery/gui/bootable/WarningDialog.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QTimer>

#include <atomic>

namespace {

constexpr int kProgressIntervalMs = 10000;

QString ProgressBarLook()
{
    return QStringLiteral("QProgressBar{border:1px solid gray;border-radius:3px;background:#242437;}"
                          "QProgressBar::chunk{background-color:rgb(1,169,26);}");
}

// A volume may be offered when it is a mounted-or-not volume of an external
// disk, not a system or hidden one, and not the program's own media.
bool Qualifies(const Drive& d, const QString& name)
{
    // Being mounted is not tested here: an unmounted volume is still listed, but OnSelectVolume()
    // keeps Start disabled for it.
    return d.dwParentId != 0 && d.bExternal == 1 && d.bFreeOrSystem == 0 && d.bHidden == 0
        && name.compare(App().strRunTogetherName, Qt::CaseInsensitive) != 0;
}

// The running release as sw_vers reports it; empty when the tool gives none.
QString RunningRelease()
{
    const ToolResult r = RunTool(QStringLiteral("sw_vers"), {});
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        // The first matching line wins. The label is cut out and the rest trimmed, so
        // "ProductVersion:", a tab and "10.14.6" give "10.14.6".
        if (line.contains(QLatin1String("ProductVersion:"), Qt::CaseInsensitive))
            return QString(line).remove(QStringLiteral("ProductVersion:"), Qt::CaseInsensitive).trimmed();
    }
    return QString();
}

} // namespace

QCreateBootable::QCreateBootable(QWidget* parent)
    : Frameless<QDialog>(parent)
{
    setupUi(this);
    connect(&m_DriveLoadThread, &QThreadLoad::OnLoading, this, &QCreateBootable::OnLoadingDrive);
    connect(&m_DriveLoadThread, &QThreadLoad::OnRefreshing, this, &QCreateBootable::OnWidgetDisable);
    // The splash window may be absent. When there is one, its signals drive the same two slots as
    // the drive loading thread: one shows the waiting state, the other fills the list.
    if (QWaitClass* splash = App().m_pWaitWin) {
        connect(splash, &QWaitClass::WidgetDisable, this, &QCreateBootable::OnWidgetDisable);
        connect(splash, &QWaitClass::IntimateToRefreshDrives, this, &QCreateBootable::OnLoadingDrive);
    }
    connect(StartupHintButton, &QPushButton::clicked, this, &QCreateBootable::OnStartUpHint);
    connect(&m_BootableThread, &ThreadBootableTool::SetMaxProgress, this, &QCreateBootable::OnSetMaxProgress);
    connect(&m_BootableThread, &ThreadBootableTool::FinishProgress, this, &QCreateBootable::OnFinishProgress);
    connect(StartButton, &QPushButton::clicked, this, &QCreateBootable::OnCreateBootableDVD);
    connect(&m_BootableThread, &ThreadBootableTool::CopyInfo, this, &QCreateBootable::OnCopyInfo);
    connect(&m_BootableThread, &ThreadBootableTool::DataCopyFinish, this, &QCreateBootable::OnDataCopyFinish);
    connect(&m_BootableThread, &ThreadBootableTool::DataCopyStart, this, &QCreateBootable::OnDataCopyStart);
    connect(StopButton, &QPushButton::clicked, this, &QCreateBootable::OnStop);
    connect(&m_BootableThread, &ThreadBootableTool::DataCopyAbort, this, &QCreateBootable::OnDataCopyAbort);
    connect(&m_BootableThread, &ThreadBootableTool::DataCopyFailed, this, &QCreateBootable::OnDataCopyFailed);
    // QComboBox::activated comes only from a user's choice, not from addItem() or clear(), so
    // filling the list selects nothing by itself.
    connect(comboBox, &QComboBox::activated, this, &QCreateBootable::OnSelectVolume);

    StartButton->setStyleSheet(ButtonStyle(QStringLiteral("img_ActiveMedium.png")));
    StopButton->setStyleSheet(ButtonStyle(QStringLiteral("img_StopSaving.png")));
    CloseButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")));
    StartupHintButton->setStyleSheet(QStringLiteral("QPushButton:pressed{border:none;}"));
    progressBar->setStyleSheet(ProgressBarLook());
    progressBar->setTextVisible(false);

    m_pProgressTimer = new QTimer(this);
    m_pProgressTimer->setInterval(kProgressIntervalMs);
    connect(m_pProgressTimer, &QTimer::timeout, this, &QCreateBootable::GetProgress);

    TimeInfoLabel->clear();
    TimeInfoLabel->hide();
    StartButton->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(progressBar), static_cast<QWidget*>(CompletionInfoLabel),
                       static_cast<QWidget*>(StartupHintButton), static_cast<QWidget*>(StopButton),
                       static_cast<QWidget*>(comboBox)})
        w->hide();
    // Starts at 0 so that the first Open() lists the drives already loaded instead of reloading
    // them.
    App().bBootableCreated = 0;
    SetUpFramelessDialog(this, m_pTitleLabel, m_pBackgroundFrame, tr("Create Bootable USB Media"));
}

QCreateBootable::~QCreateBootable()
{
    // A measurement may still be running on its own thread, so it is waited for before the window
    // goes. A running build is ended after this body, when the destructor of m_BootableThread
    // runs.
    if (m_pMeasure)
        m_pMeasure->wait();
}

void QCreateBootable::Open()
{
    GlobalApp& app = App();
    // The flag is 1 once a build has ended, whatever its outcome. The volume may have been erased
    // and renamed by then, so the list in memory is stale and is loaded again.
    if (app.bBootableCreated) {
        app.bBootableCreated = 0;
        RefreshDriveList();
    } else {
        OnLoadingDrive();
    }
    show();
}

void QCreateBootable::RefreshDriveList()
{
    // Removes the outcome text of the last build, such as "Process Aborted", which
    // OnLoadingDrive() leaves alone.
    ProgressLabel->clear();
    ProgressLabel->hide();
    m_DriveLoadThread.start(QThread::InheritPriority);
}

void QCreateBootable::OnLoadingDrive()
{
    App().bBootableCreated = 0;
    progressBar->reset();
    progressBar->hide();
    CloseButton->setEnabled(true);
    DriveInfoLabel->setText(tr("Select External Drive"));
    comboBox->clear();
    comboBox->show();
    TimeInfoLabel->clear();
    TimeInfoLabel->hide();
    StartButton->setEnabled(false);
    CompletionInfoLabel->hide();
    StartupHintButton->hide();
    StartingInfoLabel->show();
    // The three tables are keyed by combo box row, so they must be emptied and refilled together
    // with the box.
    m_MountPathByIndex.clear();
    m_DeviceByIndex.clear();
    m_VolumeSizeByIndex.clear();
    m_strSelectedMountPath.clear();
    m_llSelectedSize = 0;

    unsigned int index = 0;
    {
        // The inner scope holds the list lock for the whole walk along pNext and lets it go before
        // a volume is selected below.
        QMutexLocker lock(&DriveListLock());
        QFileIconProvider icons;
        for (const Drive* d = pDriveListStart; d; d = d->pNext) {
            const QString name = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
            if (!Qualifies(*d, name))
                continue;
            const QString mount = GetUtf16Field(d->MountPoint, sizeof d->MountPoint, d->dwMountPointBytes);
            comboBox->addItem(name + QStringLiteral(", ")
                              + QString::fromLatin1(GetTextField(d->SizeText, sizeof d->SizeText)));
            // An unmounted volume has no path to take an icon from; its row is left without one.
            const QIcon icon = mount.isEmpty() ? QIcon() : icons.icon(QFileInfo(mount));
            if (!icon.isNull())
                comboBox->setItemIcon(int(index), icon);
            m_MountPathByIndex.insert(index, mount);
            m_DeviceByIndex.insert(index, QString::fromLatin1(GetTextField(d->BsdName, sizeof d->BsdName)));
            // Sectors are counted as 512 bytes: 31,250,000 of them give 16,000,000,000 bytes. The
            // index grows only for volumes that qualify, which keeps it equal to the row just
            // added.
            m_VolumeSizeByIndex.insert(index, qint64(d->llSectorCount) * 512);
            ++index;
        }
    }
    if (index > 0) {
        // A lone volume is selected at once. With two or more, the box shows its first row but
        // Start stays disabled until the user picks one, so no volume is erased by default.
        if (index == 1)
            OnSelectVolume(0);
        StartButton->show();
        CloseButton->show();
    } else {
        comboBox->hide();
        DriveInfoLabel->setText(tr("No USB drive found, insert USB drive to create Bootable Media..."));
        StartButton->hide();
        CloseButton->show();
    }
}

void QCreateBootable::OnSelectVolume(int index)
{
    // A row missing from the tables yields size 0 and empty strings, and the empty mount path then
    // disables Start.
    m_llSelectedSize = m_VolumeSizeByIndex.value(unsigned(index), 0);
    m_strSelectedMountPath = m_MountPathByIndex.value(unsigned(index));
    m_strSelectedDevice = m_DeviceByIndex.value(unsigned(index));
    StartButton->setEnabled(!m_strSelectedMountPath.isEmpty());
}

void QCreateBootable::OnCreateBootableDVD()
{
    GlobalApp& app = App();
    // The checks run from harmless to final: size, release, the erase warning, and only then the
    // build. Each of them can end the request with the volume untouched.
    if (double(m_llSelectedSize) < double(kSmallestBootableVolume)) {
        app.ShowMediumMessage(2, tr("Insufficient storage capacity to create bootable media."),
                              tr("You need to connect a USB drive with at least 16 GB of storage capacity."));
        return;
    }
    // The release is checked before the user is asked to erase anything.
    if (!StartIfSupportedRelease())
        return;
    WarningDialog warning(this);
    if (!warning.Confirmed(RunModal(warning)))
        return;
    // Must be set before the thread starts: run() copies this global into its request as the name
    // for the erased volume, and GetProgress() builds the path it measures from it.
    strNewVolumeName = NewVolumeName(QDateTime::currentDateTime());
    StartBuildThread();
}

// Starts nothing itself. It returns whether the caller may go on, and tells the user why when it
// may not.
bool QCreateBootable::StartIfSupportedRelease()
{
    const QString release = RunningRelease();
    if (IsSupportedRelease(release))
        return true;
    App().ShowMediumMessage(2, tr("This system cannot build a bootable recovery USB."),
                            tr("A bootable recovery USB is built from macOS 10.13 or 10.14; this system reports "
                               "release \"%1\". Nothing was erased.")
                                .arg(release.isEmpty() ? tr("unknown") : release));
    return false;
}

void QCreateBootable::StartBuildThread()
{
    m_BootableThread.StartThread(m_strSelectedMountPath, m_strSelectedDevice);
}

// The waiting state while drives are being read. Start and Close are disabled and hidden here;
// OnLoadingDrive() brings Close back, and Start too if a volume qualifies.
void QCreateBootable::OnWidgetDisable()
{
    App().bBootableCreated = 0;
    StartButton->setEnabled(false);
    StartButton->hide();
    progressBar->reset();
    progressBar->setRange(0, 100);
    // A fixed value that only shows activity; it measures nothing.
    progressBar->setValue(90);
    progressBar->show();
    ProgressLabel->show();
    comboBox->hide();
    CloseButton->setEnabled(false);
    CloseButton->hide();
    CompletionInfoLabel->hide();
    StartupHintButton->hide();
    StartingInfoLabel->show();
    TimeInfoLabel->clear();
    TimeInfoLabel->hide();
    DriveInfoLabel->setText(tr("Gathering external drive information..."));
}

void QCreateBootable::OnDataCopyStart()
{
    StartingInfoLabel->hide();
    CompletionInfoLabel->setText(
        tr("Corvane Bramkin Mac Data Recovery is preparing the USB drive to boot your Mac. After the completion of "
           "this process, boot your Mac using the bootable USB drive to recover data from the startup disk."));
    CompletionInfoLabel->show();
    comboBox->clear();
    comboBox->hide();
    DriveInfoLabel->clear();
    // OnStop() leaves the button disabled and ShowEnded() leaves it hidden, so both are undone for
    // each new build.
    StopButton->setEnabled(true);
    StopButton->show();
    progressBar->reset();
    progressBar->setRange(0, 100);
    progressBar->setValue(90);
    progressBar->show();
    ProgressLabel->show();
    StartButton->hide();
    CloseButton->setEnabled(false);
    CloseButton->hide();
    TimeInfoLabel->clear();
    TimeInfoLabel->show();
    App().bBootableCreated = 0;
}

void QCreateBootable::OnCopyInfo(QString text)
{
    ProgressLabel->setText(text);
}

// The common end of a finished, aborted or failed build. It clears ProgressLabel, so callers with
// a text for that label must set it afterwards.
void QCreateBootable::ShowEnded()
{
    m_pProgressTimer->stop();
    ProgressLabel->clear();
    progressBar->hide();
    StopButton->hide();
    TimeInfoLabel->clear();
    TimeInfoLabel->hide();
    CloseButton->setEnabled(true);
    CloseButton->show();
    // Set for aborts and failures as well, because the erase may already have happened; the next
    // Open() then reloads the drives.
    App().bBootableCreated = 1;
}

void QCreateBootable::OnDataCopyFinish()
{
    CompletionInfoLabel->setText(tr("Bootable USB media created successfully!") + QLatin1Char('\n')
                                 + tr("Use this newly created bootable USB media to start your Mac."));
    StartupHintButton->show();
    ShowEnded();
}

void QCreateBootable::OnDataCopyAbort()
{
    ShowEnded();
    ProgressLabel->setText(tr("Process Aborted"));
}

void QCreateBootable::OnDataCopyFailed(QString reason)
{
    ShowEnded();
    ProgressLabel->setText(tr("The bootable USB was not created.") + QLatin1Char(' ') + reason);
}

void QCreateBootable::OnStartUpHint()
{
    OpenLink(QUrl(QLatin1String(kBootFromUsbHelpPage)));
}

// The build emits this after the erase has succeeded, so the clock leaves out the erase time and
// the volume to be measured already has its new name.
void QCreateBootable::OnSetMaxProgress(uint maximum)
{
    progressBar->reset();
    progressBar->setMaximum(int(maximum));
    m_uMaxProgress = maximum;
    m_StartTime.start();
    m_pProgressTimer->start();
}

void QCreateBootable::OnFinishProgress()
{
    progressBar->reset();
}

void QCreateBootable::GetProgress()
{
    // The volume is measured off the GUI thread: a slow USB stick must not freeze the window.
    if (m_pMeasure)
        return;
    const QString volume = App().strSystemRoot + QStringLiteral("/Volumes/") + strNewVolumeName;
    // Shared by the worker and the finished handler, so the value lives until the last of them is
    // done with it.
    auto used = std::make_shared<std::atomic<qint64>>(0);
    m_pMeasure = QThread::create([volume, used] { *used = GetUsedSize(volume); });
    // With this window as context, the handler runs on the GUI thread. It clears the pointer,
    // which lets the next timer tick measure again.
    connect(m_pMeasure, &QThread::finished, this, [this, used] {
        m_pMeasure->deleteLater();
        m_pMeasure = nullptr;
        ShowUsedSize(*used);
    });
    m_pMeasure->start();
}

void QCreateBootable::ShowUsedSize(qint64 used)
{
    const double percent = BuildPercent(used);
    // Written as a negated test so that a NaN is turned away along with zero and negative values.
    if (!(percent > 0))
        return;
    progressBar->setValue(int(percent));
    const uint done = uint(percent);
    // At the maximum no time is left to estimate, so the label is emptied instead of keeping its
    // last text.
    if (done >= m_uMaxProgress) {
        TimeInfoLabel->clear();
        return;
    }
    // elapsed() is in milliseconds and is cut to whole seconds: 65,400 becomes 65. An empty answer
    // leaves the earlier estimate on display.
    const QString left = TimeLeftText(m_StartTime.elapsed() / 1000, m_uMaxProgress, done);
    if (!left.isEmpty())
        TimeInfoLabel->setText(left);
}

void QCreateBootable::OnStop()
{
    ExtendedMessageDlg question(1, this);
    SetParagraphs(question.ui.textEdit, {{},
                                         {tr("Process cannot be resumed from the current stage."), 13, true},
                                         {},
                                         {tr("Do you wish to abort current process?")}});
    const QString face = ButtonStyle(QStringLiteral("img_NotActiveSmall.png"));
    question.ui.YesButton->setStyleSheet(face);
    question.ui.NoButton->setStyleSheet(face);
    question.ui.ProceedButton->hide();
    question.ui.CancelButton->hide();
    if (AskQuestion(question) != QuestionAnswer::Yes)
        return;
    // The flag goes up before any command is ended. The build thread tests for a stop before it
    // tests for failure, so a command killed here is reported as an abort, not as a failed build.
    // The thread lowers the flag again when it ends.
    App().bStopFlag = 1;
    GetRunningProcessList();
    // With no command running the list is empty, and the flag alone stops the build at its next
    // check.
    for (qint64 pid : listProcessID) {
        EndProcess(pid);
        ProgressLabel->setText(tr("Stopping process will take few seconds/minutes..."));
        StopButton->hide();
    }
    StopButton->setEnabled(false);
}

void QCreateBootable::GetRunningProcessList()
{
    // Only the commands this build started, by the ids it recorded: never a
    // process found by name, which could be the user's own.
    listProcessID = m_BootableThread.RunningCommands();
}
