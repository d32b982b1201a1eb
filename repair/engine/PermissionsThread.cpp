#include "repair/engine/PermissionsThread.h"

#include "common/SourceIdentity.h"
#include "platform/RawDevice.h"
#include "repair/engine/OwnWrites.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RepairSectorIO.h"
#include "repair/engine/VolumeDetails.h"
#include "repair/engine/VolumeTools.h"

#include <QMutexLocker>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// A system repair of the volume takes as long as the volume needs.
constexpr int kCheckTimeoutMs = 30 * 60 * 1000;

} // namespace

PermissionsThread::PermissionsThread(QObject* parent) : QThread(parent), m_Drive() {}

PermissionsThread::~PermissionsThread()
{
    wait();
}

bool PermissionsThread::SetDestinationPathSettings(const Drive& drive, quint32 processId, const QString& workFolder)
{
    if (m_bJobRunning.exchange(true))
        return false;
    // A thread whose job has ended is only leaving run().
    wait();
    {
        QMutexLocker lock(&m_mutex);
        m_Drive = drive;
        m_Drive.pNext = nullptr;
        m_Drive.pLostData = nullptr;
        m_nProcessID = processId;
        m_strWorkFolder = workFolder;
    }
    m_bStopJob = false;
    start(QThread::LowPriority);
    return true;
}

// Whichever of the stop and the command's start comes second ends the command.
void PermissionsThread::StopJob()
{
    m_bStopJob = true;
    if (const qint64 id = m_nChildId)
        EndProcess(id);
}

void PermissionsThread::SetBackupFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_strBackupFolder = folder;
}

void PermissionsThread::SetWriter(VolumeWriter* writer)
{
    QMutexLocker lock(&m_mutex);
    m_pWriter = writer;
}

ToolResult PermissionsThread::JobOutput() const
{
    QMutexLocker lock(&m_resultLock);
    return m_JobOutput;
}

WriteBackResult PermissionsThread::WriteBack() const
{
    QMutexLocker lock(&m_resultLock);
    return m_WriteBack;
}

PermissionsThread::JobBackup PermissionsThread::Backup() const
{
    QMutexLocker lock(&m_resultLock);
    return m_JobBackup;
}

PermissionsThread::ReCheck PermissionsThread::ReCheckState() const
{
    QMutexLocker lock(&m_resultLock);
    return m_ReCheck;
}

QString PermissionsThread::ReCheckText() const
{
    QMutexLocker lock(&m_resultLock);
    return m_ReCheckText;
}

void PermissionsThread::run()
{
    bool announce = false;
    {
        QMutexLocker lock(&m_mutex);
        bProcessStarted = true;
        // Ends any loop of a rebuild pass that might still poll it.
        bStopFlag = true;
        {
            QMutexLocker results(&m_resultLock);
            m_JobOutput = ToolResult();
            m_JobBackup = JobBackup();
            m_WriteBack = WriteBackResult();
            m_ReCheck = ReCheck::NotChecked;
            m_ReCheckText.clear();
        }
        switch (m_nProcessID) {
        case 3: OnRepairPermissions(); break;
        case 4: OnVerifyPermissions(); break;
        case 5: OnEnableJournal(); break;
        case 6: OnDisableJournal(); break;
        case 7: OnReplaceCatalogData(); break;
        default: break;
        }
        announce = m_nProcessID != 7;
        bProcessStarted = false;
    }
    // Free for the next job before the page hears of this one's end: a job
    // asked for as soon as the result shows was refused while this thread had
    // yet to get here.
    m_bJobRunning = false;
    if (announce)
        emit InitialSetting();
}

void PermissionsThread::OnRepairPermissions()
{
    emit buttonRepair();
    if (BackUpHeaders())
        RunJobCommand(QStringLiteral("repairPermissions"));
}

void PermissionsThread::OnVerifyPermissions()
{
    emit buttonVerify();
    RunJobCommand(QStringLiteral("verifyPermissions"));
}

void PermissionsThread::OnEnableJournal()
{
    if (BackUpHeaders())
        RunJobCommand(QStringLiteral("enablejournal"));
    emit DisplayDetails();
}

void PermissionsThread::OnDisableJournal()
{
    if (BackUpHeaders())
        RunJobCommand(QStringLiteral("disablejournal"));
    emit DisplayDetails();
}

void PermissionsThread::RunJobCommand(const QString& verb)
{
    if (m_bStopJob)
        return;
    const ToolResult r = RunTool(QStringLiteral("diskutil"), {verb, VolumePlaceOf(m_Drive).deviceNode}, -1,
                                 QByteArray(), [this](qint64 id) {
                                     m_nChildId = id;
                                     if (id && m_bStopJob)
                                         EndProcess(id);
                                 });
    QMutexLocker lock(&m_resultLock);
    m_JobOutput = r;
}

// Both volume headers and the journal info block go to a new backup folder off
// the volume's disk before a command may change them; false, and no command, when
// that fails.
bool PermissionsThread::BackUpHeaders()
{
    const VolumePlace v = VolumePlaceOf(m_Drive);
    const quint64 volumeByte = v.startSector * v.sectorSize;
    const quint64 volumeBytes = v.sectorCount * v.sectorSize;
    const int fd = OpenRawDevice(v.devicePath);
    const DeviceRead read = [fd](quint64 byte, char* out, quint32 bytes) {
        return ReadSectors(fd, byte, 1, out, bytes) == qint64(bytes);
    };
    JobBackup backup;
    backup.asked = true;
    backup.error = BackupError::Failed;
    if (fd >= 0 && volumeBytes >= 2048) {
        QList<BackupRange> ranges = HeaderRanges(volumeByte, volumeBytes);
        if (const quint64 info = JournalInfoByte(read, volumeByte, volumeBytes))
            ranges.append({QStringLiteral("journal-info-block"), info, 512, {}});
        backup.error = MakeVolumeBackup(read, v.devicePath, v.deviceNode, BackupRoot(), &ranges, &backup.folder);
    }
    if (fd >= 0)
        ::close(fd);
    QMutexLocker lock(&m_resultLock);
    m_JobBackup = backup;
    return backup.error == BackupError::None;
}

QString PermissionsThread::BackupRoot() const
{
    return m_strBackupFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Backups")
        : m_strBackupFolder;
}

// Success means the trees are written and read back equal; the system check
// that follows says more about the volume but decides nothing.
void PermissionsThread::OnReplaceCatalogData()
{
    emit ColorChangeG5();
    TreeWriteBack writeBack(VolumePlaceOf(m_Drive), m_strWorkFolder, BackupRoot());
    writeBack.SetWriter(m_pWriter);
    writeBack.SetUnitDone([this] { emit SetValue2(); });
    WriteBackResult result;
    const SourceState state = CheckSourceState(m_Drive);
    if (state == SourceState::Same) {
        result = writeBack.Run();
        // Whatever reached the volume is ours: the next check of this choice expects it.
        if (result.outcome != WriteBackOutcome::Refused)
            RestampAfterOwnWrite(&m_Drive);
    } else {
        result.outcome = WriteBackOutcome::Refused;
        result.refusal = WriteBackRefusal::DeviceChanged;
        result.deviceChange = ChosenVolumeChangeText(m_Drive, state);
    }
    {
        QMutexLocker lock(&m_resultLock);
        m_WriteBack = result;
    }
    emit ReplaceScanGIF();
    if (result.outcome != WriteBackOutcome::Written) {
        emit ProcessFailed();
        return;
    }
    RebuildProcess();
    emit ProcessSuccess();
}

void PermissionsThread::RebuildProcess()
{
    emit SetFinal();
    const VolumePlace v = VolumePlaceOf(m_Drive);
    const QString device = v.coreStorage ? v.devicePath : v.deviceNode;
    const ToolResult repair = RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("repairVolume"), device},
                                        kCheckTimeoutMs);
    RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("mount"), device}, kCheckTimeoutMs);
    ReCheck state = ReCheck::NotChecked;
    if (!repair.out.trimmed().isEmpty()) {
        const MountState mounted = MountStateOf(v.deviceNode);
        state = mounted == MountState::Mounted      ? ReCheck::Mounted
              : mounted == MountState::NotMounted   ? ReCheck::NotMounted
                                                    : ReCheck::NotChecked;
    }
    QMutexLocker lock(&m_resultLock);
    m_ReCheck = state;
    if (state == ReCheck::NotChecked) {
        const QString said = QString::fromUtf8(repair.err + repair.out).trimmed();
        m_ReCheckText = said.isEmpty() ? repair.error : said;
    }
}
