/*
 * Lets the user choose an external USB volume and builds a bootable system on it. The volume
 * listing, the last device check and the build run on threads of their own and report back by
 * signals, so the GUI stays responsive. A listing ends in OnLoadingDrive, which fills the combo
 * box; a choice there enables Start. Start passes through the refusals, the erase warning and a
 * fresh look at the device before the build begins. From then on the build's signals drive the
 * panel, until finish, abort or failure goes through BuildEnded.
 */
#include "repair/app/QCreateBootable.h"

#include "bootable/BootableProgress.h"
#include "common/DiskToolText.h"
#include "common/VolumeInfo.h"
#include "platform/ToolRunner.h"
#include "repair/app/BootableQueries.h"
#include "repair/app/BootableSuccess.h"
#include "repair/app/DialogParts.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/WarningDialog.h"
#include "repair/engine/RebuildGlobals.h"
#include "common/BundleLayout.h"
#include "ui/ModalQuestion.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMovie>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace mendora {

namespace {

// 12 GiB: a system copy does not fit on less.
constexpr long long kSmallestVolume = 12884901888LL;
// Ten seconds between two measurements of the target volume during a measured build.
constexpr int kProgressIntervalMs = 10000;

QLabel* Spacer(QWidget* parent)
{
    return new QLabel(parent);
}

// True for the two procedures whose progress is read from the space used on the target. For the
// others the timer is never started, and the bar moves by SetProgressValue alone.
bool IsMeasured(ThreadBootableTool::StartMethod start)
{
    return start == &ThreadBootableTool::ItemCopyInBootableImageForSieera
        || start == &ThreadBootableTool::ItemCopyInBootableImageForHighSierra;
}

} // namespace

QCreateBootable::QCreateBootable(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    // This window and the notice below get no parent, so the destructor has to delete both.
    m_pBootableSuccess = new BootableSuccess();
    m_pInfoDlg = new InformationClass();
    const QString programDir = QCoreApplication::applicationDirPath();
    SetBuildSources(FoldersUp(programDir, 5), BundleLayoutOf(programDir).ownResources + QStringLiteral("/.proddb.bundle"));
    m_pProgressTimer = new QTimer(this);
    m_pProgressTimer->setInterval(kProgressIntervalMs);
    connect(m_pProgressTimer, &QTimer::timeout, this, &QCreateBootable::GetProgress);
    m_pLoadingMovie = new QMovie(QStringLiteral(":/images/Progress-Gif.gif"), QByteArray(), this);
    SetLayout();
    OnInit();
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar{background-color: white; border: 1px solid #5F5F6C; border-radius: 4px;}"
        "QProgressBar::chunk{background-color: #29CD41; border-radius: 4px;}"));
    comboBox->setStyleSheet(QStringLiteral(
        "QComboBox{background-color: white; color: black; border-radius: 4px; font-size: 14pt;"
        " selection-background-color: #0C69DA;}"
        "QComboBox::drop-down{background-color: #0C69DA; border-top-right-radius: 4px;"
        " border-bottom-right-radius: 4px; width: 30px;}"
        "QComboBox::down-arrow{image: url(:/images/downArrow.png);}"
        "QComboBox QAbstractItemView{background-color: white; color: black;"
        " selection-background-color: lightgrey;}"));
}

QCreateBootable::~QCreateBootable()
{
    // The check is a child of this dialog, and destroying a QThread that still runs ends the
    // program. The wait lasts until diskutil has answered.
    if (m_pDeviceCheck)
        m_pDeviceCheck->wait();
    delete m_pBootableSuccess;
    delete m_pInfoDlg;
}

void QCreateBootable::SetBuildSources(const QString& bundlePath, const QString& supportPath)
{
    m_strBundlePath = bundlePath;
    m_strSupportPath = supportPath;
}

// A starter set here is called in place of the build procedure, after all the same checks have
// passed.
void QCreateBootable::SetStarter(Starter starter)
{
    m_Starter = std::move(starter);
}

void QCreateBootable::SetLayout()
{
    auto* bottom = new QHBoxLayout();
    auto* filler = Spacer(this);
    filler->setFixedHeight(5);
    bottom->addWidget(filler, 1);
    bottom->addWidget(StartButton);
    bottom->addWidget(StopButton);
    bottom->addWidget(RetrieveBtn);
    bottom->setSpacing(8);
    bottom->setContentsMargins(0, 0, 25, 10);
    RetrieveBtn->hide();
    comboBox->setFixedSize(420, 30);

    auto* centre = new QVBoxLayout();
    centre->addWidget(upExpandLable, 1);
    centre->addWidget(DriveInfoLabel);
    centre->addWidget(gif_label);
    centre->addWidget(comboBox);
    centre->addWidget(progressBar);
    centre->addWidget(upExpandLable_2, 1);

    auto* middle = new QHBoxLayout();
    middle->addWidget(Spacer(this), 1);
    middle->addLayout(centre);
    middle->addWidget(Spacer(this), 1);

    auto* panel = new QVBoxLayout(this);
    panel->addLayout(middle);
    panel->addLayout(bottom);
    panel->setSpacing(0);
    panel->setContentsMargins(0, 0, 0, 0);
}

void QCreateBootable::OnInit()
{
    ThreadBootableTool* thread = &m_ThreadBootableTool;
    connect(thread, &ThreadBootableTool::SetMaxProgress, this, &QCreateBootable::OnSetMaxProgress);
    connect(thread, &ThreadBootableTool::SetProgressValue, this, &QCreateBootable::OnSetProgressValue);
    connect(thread, &ThreadBootableTool::CopyInfo, this, &QCreateBootable::OnCopyInfo);
    connect(thread, &ThreadBootableTool::DataCopyStart, this, &QCreateBootable::OnDataCopyStart);
    connect(thread, &ThreadBootableTool::DataCopyFinish, this, &QCreateBootable::OnDataCopyFinish);
    connect(thread, &ThreadBootableTool::DataCopyAbort, this, &QCreateBootable::OnDataCopyAbort);
    connect(thread, &ThreadBootableTool::DataCopyFailed, this, &QCreateBootable::OnDataCopyFailed);
    connect(thread, &ThreadBootableTool::ItemSkipped, this, &QCreateBootable::OnItemSkipped);
    connect(StartButton, &QPushButton::clicked, this, &QCreateBootable::OnCreateBootableDVD);
    // `activated` is sent for a choice by the user, not when code fills the box, so OnLoadingDrive
    // can add rows without selecting a volume by accident.
    connect(comboBox, &QComboBox::activated, this, &QCreateBootable::OnSelectVolume);
    StartButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Create_Bootable_USB.png")));
    RetrieveBtn->setStyleSheet(PictureButtonStyle(QStringLiteral("Create_Bootable_USB.png")));
    StopButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Stop.png")));
    StartButton->setEnabled(false);
    StartButton->show();
    // The casts give the list a single element type; the compiler cannot deduce one from a mix of
    // widget classes.
    for (QWidget* w : {static_cast<QWidget*>(progressBar), static_cast<QWidget*>(StopButton),
                       static_cast<QWidget*>(RetrieveBtn), static_cast<QWidget*>(comboBox)})
        w->hide();
    bBootProcessRunning = false;
    // The end of a listing is passed on in two steps: OnLoadingDevices runs OnInitialize, which
    // emits IntimateToRefreshDrives, and that runs OnLoadingDrive.
    connect(&m_DevicesLoad, &BootableDevicesLoad::OnLoadingDevices, this, &QCreateBootable::OnInitialize);
    connect(this, &QCreateBootable::WidgetDisable, this, &QCreateBootable::OnWidgetDisable);
    connect(this, &QCreateBootable::IntimateToRefreshDrives, this, &QCreateBootable::OnLoadingDrive);
}

void QCreateBootable::SetInfoText(const QString& text, int pointSize)
{
    DriveInfoLabel->setFont(QFont(QStringLiteral("Helvetica Neue"), pointSize, QFont::Normal));
    DriveInfoLabel->setText(text);
}

void QCreateBootable::OnDriveInit()
{
    // Makes JobRunning() true, so closing, Back and Next wait until OnLoadingDrive clears the flag
    // again, whether or not it found a volume.
    bProcessStarted = true;
    StartButton->setEnabled(false);
    StartButton->hide();
    progressBar->reset();
    progressBar->hide();
    gif_label->show();
    gif_label->setMovie(m_pLoadingMovie);
    // Stopping first makes the animation begin again at its first frame.
    m_pLoadingMovie->stop();
    m_pLoadingMovie->start();
    comboBox->hide();
    SetInfoText(tr("<font color='white'>Gathering USB drive information... </font>"), 18);
    DriveInfoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    GetDriveRefresh();
}

void QCreateBootable::GetDriveRefresh()
{
    bProcessStarted = true;
    emit WidgetDisable();
    // QThread ignores a start while it is running, so a second request during a listing does not
    // begin another one.
    m_DevicesLoad.start(QThread::InheritPriority);
}

void QCreateBootable::OnWidgetDisable()
{
    StartButton->setEnabled(false);
    StartButton->hide();
    progressBar->reset();
    comboBox->hide();
    SetInfoText(tr("<font color='white'>Gathering USB drive information... </font>"), 18);
    DriveInfoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void QCreateBootable::OnInitialize()
{
    emit IntimateToRefreshDrives();
}

void QCreateBootable::OnLoadingDrive()
{
    gif_label->hide();
    m_pLoadingMovie->stop();
    emit EnabledButton();
    progressBar->reset();
    progressBar->hide();
    SetInfoText(tr("<font color='white'>Select external drive</font>"), 18);
    DriveInfoLabel->setAlignment(Qt::AlignLeft);
    comboBox->clear();
    comboBox->show();
    StartButton->setEnabled(false);
    // The three tables are keyed by combo box row, so they are emptied and refilled together with
    // the box. Row 2 of the box must be key 2 in each of them.
    m_hashMountPoint.clear();
    m_hashDevice.clear();
    m_hashVolumeSize.clear();
    unsigned int n = 0;
    const QIcon icon(QStringLiteral(":/images/volume_Small.png"));
    for (const BootableVolume& v : m_DevicesLoad.Volumes()) {
        comboBox->addItem(icon, v.text);
        m_hashMountPoint.insert(n, v.mountPoint);
        m_hashDevice.insert(n, v.bsdName);
        m_hashVolumeSize.insert(n, v.size);
        ++n;
    }
    if (n >= 1) {
        RetrieveBtn->hide();
        // A lone volume is already shown in the box, and the user may never pick it there, so it
        // is selected here. With two or more, Start stays disabled until the user chooses.
        if (n == 1)
            OnSelectVolume(0);
        StartButton->show();
        bProcessStarted = false;
        return;
    }
    comboBox->hide();
    SetInfoText(tr("<font color='white'>No USB flash drive found. To continue please insert USB... </font>"), 18);
    bProcessStarted = false;
    StartButton->hide();
    emit NoUSBFound();
    RetrieveBtn->show();
}

// A row that is not in the tables gives empty strings and size 0, which leaves Start disabled. An
// index of -1 becomes a huge unsigned key and ends the same way.
void QCreateBootable::OnSelectVolume(int index)
{
    m_strSelectedVolume = m_hashMountPoint.value(unsigned(index));
    m_strSelectedDevice = m_hashDevice.value(unsigned(index));
    m_llSelectedVolumeSize = m_hashVolumeSize.value(unsigned(index), 0);
    StartButton->setEnabled(!m_strSelectedVolume.isEmpty());
}

BootRequest QCreateBootable::Request() const
{
    BootRequest request;
    request.systemRoot = strSystemRoot;
    request.bundlePath = m_strBundlePath;
    request.supportPath = m_strSupportPath;
    request.deviceIdentifier = m_strSelectedDevice;
    request.volume = m_strSelectedVolume;
    request.newVolumeName = strNewVolumeName;
    // A pointer, not a copy: StopBuild sets the flag while the build is running, so this object
    // must outlive the build.
    request.stopFlag = &m_StopFlag;
    return request;
}

void QCreateBootable::OnCreateBootableDVD()
{
    // `m_pDeviceCheck` covers the gap between the user's confirmation and the start of the build
    // thread; without it a second press in that time would begin another check.
    if (m_strSelectedVolume.isEmpty() || m_pDeviceCheck || m_ThreadBootableTool.isRunning())
        return;
    // A stick of 8000000000 bytes is refused, one of 16000000000 passes, and so does one of
    // exactly 12884901888. A volume without a recorded size counts as 0 and is refused.
    if (m_llSelectedVolumeSize < kSmallestVolume) {
        m_pInfoDlg->ShowNotice(tr("Insufficient storage capacity to create bootable media.") + QLatin1Char('\n')
                 + tr("You need to connect a USB drive with at least 12 GiB of storage capacity to create "
                      "bootable media."));
        return;
    }
    // Everything that can refuse the build is asked before the erase warning.
    const QString release = m_DevicesLoad.Release();
    // The release was read along with the listing. A null result means that there is no build
    // procedure for it.
    const ThreadBootableTool::StartMethod start = ProcedureFor(release);
    if (!start) {
        m_pInfoDlg->ShowNotice(tr("A bootable volume cannot be built on this system: its release \"%1\" is not one of 10.4 to "
                    "10.13, which the builder knows. Nothing was erased.")
                     .arg(release.isEmpty() ? tr("unknown") : release));
        return;
    }
    // An empty answer means go ahead; otherwise it is the text shown to the user.
    const QString refused = m_ThreadBootableTool.Preflight(start, Request());
    if (!refused.isEmpty()) {
        m_pInfoDlg->ShowNotice(refused);
        return;
    }
    WarningDialog warning;
    // The warning is modal and may stay open for a long time, during which the stick can be pulled
    // or swapped. The answer therefore leads to another look at the device, not straight to the
    // build.
    if (warning.Confirmed(RunModal(warning)))
        StartWhenDeviceUnchanged(start);
}

// Reads the device again with diskutil and starts the build only if it still matches the listing.
// The command runs on its own thread because it can take a while. That thread gets copies and a
// shared result, never the dialog's members, and the result is read after `finished`, so it needs
// no lock.
void QCreateBootable::StartWhenDeviceUnchanged(ThreadBootableTool::StartMethod start)
{
    const QString device = m_strSelectedDevice;
    auto facts = std::make_shared<VolumeInfoFacts>();
    m_pDeviceCheck = QThread::create([device, facts] {
        *facts = ParseVolumeInfo(ToolOutputLines(QStringLiteral("diskutil"), {QStringLiteral("info"), device}));
    });
    m_pDeviceCheck->setParent(this);
    // Request and size are taken before the check and carried through it, so the build gets the
    // volume the user confirmed even if the selection changes meanwhile.
    const BootRequest request = Request();
    const long long size = m_llSelectedVolumeSize;
    connect(m_pDeviceCheck, &QThread::finished, this, [this, facts, request, size, start] {
        // The thread object is sending this very signal, so it is deleted later, from the event
        // loop. Clearing the pointer lets Start work again after a refusal.
        m_pDeviceCheck->deleteLater();
        m_pDeviceCheck = nullptr;
        // The device name alone proves little, since another stick can receive the same one. If a
        // 16 GB stick was listed and a 32 GB one now has its name, the size differs; if the volume
        // came back under another path, the mount point differs. Either one stops the build before
        // anything is erased.
        if (!facts->external || facts->sizeBytes != size || facts->mountPoint != request.volume) {
            m_pInfoDlg->ShowNotice(tr("The chosen USB volume is no longer there as it was listed (removed, remounted or "
                        "replaced). Nothing was erased; choose the volume again."));
            return;
        }
        m_pProgressTimer->stop();
        // Set before the build starts, because OnSetMaxProgress reads it when the build reports
        // its maximum.
        m_bMeasured = IsMeasured(start);
        if (m_Starter)
            m_Starter(start, request);
        else
            (m_ThreadBootableTool.*start)(request);
    });
    // Started after the connection is made, so that even a very quick answer is heard.
    m_pDeviceCheck->start();
}

void QCreateBootable::StopBuild()
{
    // Set before the commands are ended, so the flag already stands when an ended command returns
    // to the builder.
    m_StopFlag = 1;
    for (qint64 pid : m_ThreadBootableTool.RunningCommands())
        EndProcess(pid);
}

void QCreateBootable::OnSetMaxProgress(uint maximum)
{
    progressBar->reset();
    progressBar->setMaximum(int(maximum));
    // Measuring waits for the build to announce its maximum; before that the bar has no range to
    // show a value in.
    if (m_bMeasured)
        m_pProgressTimer->start();
}

void QCreateBootable::GetProgress()
{
    // The volume the build checked after its erase, not a path by name.
    const QString root = m_ThreadBootableTool.TargetRoot();
    // While the build has no target root there is nothing to measure, and the bar keeps its value.
    if (!root.isEmpty())
        progressBar->setValue(MeasuredProgress(GetUsedSize(root)));
}

void QCreateBootable::OnSetProgressValue(uint value)
{
    progressBar->setValue(int(value));
}

void QCreateBootable::OnCopyInfo(QString text)
{
    DriveInfoLabel->setFont(QFont(QStringLiteral("Helvetica Neue"), 15, QFont::Normal));
    DriveInfoLabel->setText(text);
}

void QCreateBootable::OnDataCopyStart()
{
    emit DisabledButton();
    comboBox->clear();
    comboBox->hide();
    DriveInfoLabel->clear();
    RetrieveBtn->hide();
    StopButton->setEnabled(true);
    StopButton->show();
    progressBar->reset();
    progressBar->show();
    StartButton->hide();
    bBootProcessRunning = true;
    // Items left out by an earlier build must not appear in the report on this one.
    m_Skipped.clear();
}

void QCreateBootable::OnItemSkipped(QString item)
{
    m_Skipped << item;
}

// The steps shared by all three outcomes. Each caller sets the label and any message itself, after
// this has put the panel back.
void QCreateBootable::BuildEnded()
{
    m_pProgressTimer->stop();
    emit EnabledButton();
    progressBar->hide();
    StopButton->hide();
    RetrieveBtn->hide();
    bBootProcessRunning = false;
}

// A build that left items out never reads as a plain success: it names them.
void QCreateBootable::OnDataCopyFinish()
{
    BuildEnded();
    progressBar->reset();
    // This system's accounts are never copied: the shipped ones take their place,
    // which leaves nothing out.
    const QString replaced = QStringLiteral(": ") + tr("replaced by the shipped accounts");
    // The ending of an item's text decides its list. "Users: replaced by the shipped accounts"
    // counts as replaced; an item with any other ending counts as left out, so an unknown text is
    // reported as missing rather than passed over.
    QStringList leftOut, replacedItems;
    for (const QString& item : m_Skipped)
        (item.endsWith(replaced) ? replacedItems : leftOut) << item;
    if (leftOut.isEmpty() && replacedItems.isEmpty()) {
        DriveInfoLabel->hide();
        m_pBootableSuccess->setVisible(true);
        return;
    }
    // With two items left out and one replaced, the label says that the USB was created without 2
    // items. The notice adds their names and then, after a blank line, the replaced one. With
    // replaced items alone, the label reads as a plain success.
    const QString text = leftOut.isEmpty()
                             ? tr("The bootable USB was created.")
                             : tr("The bootable USB was created without %n item(s):", nullptr, int(leftOut.size()));
    QString notice = text;
    if (!leftOut.isEmpty())
        notice += QLatin1Char('\n') + leftOut.join(QLatin1Char('\n'));
    if (!replacedItems.isEmpty())
        notice += QStringLiteral("\n\n")
                + tr("%n item(s) of this system replaced by the shipped accounts:", nullptr, int(replacedItems.size()))
                + QLatin1Char('\n') + replacedItems.join(QLatin1Char('\n'));
    // The label text is HTML, so the message is escaped before it goes between the font tags; the
    // notice gets it unescaped.
    SetInfoText(QStringLiteral("<font color='white'>%1</font>").arg(text.toHtmlEscaped()), 15);
    m_pInfoDlg->ShowNotice(notice);
}

// An aborted build brings up no notice, unlike a failed one.
void QCreateBootable::OnDataCopyAbort()
{
    BuildEnded();
}

void QCreateBootable::OnDataCopyFailed(QString reason)
{
    BuildEnded();
    const QString text = tr("The bootable USB was not created.");
    SetInfoText(QStringLiteral("<font color='white'>%1</font>").arg(text.toHtmlEscaped()), 15);
    // The reason appears in the notice alone; the label keeps the short sentence.
    m_pInfoDlg->ShowNotice(text + QLatin1Char('\n') + reason);
}

// QDialog's own handler is deliberately not called: it would close the panel on Escape and press
// the default button on Enter. A key event arrives already accepted, so keys other than Escape end
// here.
void QCreateBootable::keyPressEvent(QKeyEvent* event)
{
    // Escape goes on to the enclosing page; no key closes the panel or presses Start through it.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
}

} // namespace mendora
