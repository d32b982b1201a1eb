#include "repair/engine/PermissionsThread.h"

#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/VolumeTools.h"

#include <QMutexLocker>
#include <QStandardPaths>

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
    start(QThread::LowPriority);
    return true;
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
    {
        QMutexLocker lock(&m_mutex);
        bProcessStarted = true;
        // Ends any loop of a rebuild pass that might still poll it.
        bStopFlag = true;
        {
            QMutexLocker results(&m_resultLock);
            m_JobOutput = ToolResult();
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
        if (m_nProcessID != 7)
            emit InitialSetting();
        bProcessStarted = false;
    }
    m_bJobRunning = false;
}

void PermissionsThread::OnRepairPermissions()
{
    emit buttonRepair();
    RunJobCommand(QStringLiteral("repairPermissions"));
}

void PermissionsThread::OnVerifyPermissions()
{
    emit buttonVerify();
    RunJobCommand(QStringLiteral("verifyPermissions"));
}

void PermissionsThread::OnEnableJournal()
{
    RunJobCommand(QStringLiteral("enablejournal"));
    emit DisplayDetails();
}

void PermissionsThread::OnDisableJournal()
{
    RunJobCommand(QStringLiteral("disablejournal"));
    emit DisplayDetails();
}

void PermissionsThread::RunJobCommand(const QString& verb)
{
    const ToolResult r = RunTool(QStringLiteral("diskutil"), {verb, VolumePlaceOf(m_Drive).deviceNode}, -1);
    QMutexLocker lock(&m_resultLock);
    m_JobOutput = r;
}

// Success means the trees are written and read back equal; the system check
// that follows says more about the volume but decides nothing.
void PermissionsThread::OnReplaceCatalogData()
{
    emit ColorChangeG5();
    const QString backups = m_strBackupFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Backups")
        : m_strBackupFolder;
    TreeWriteBack writeBack(VolumePlaceOf(m_Drive), m_strWorkFolder, backups);
    writeBack.SetWriter(m_pWriter);
    writeBack.SetUnitDone([this] { emit SetValue2(); });
    const WriteBackResult result = writeBack.Run();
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
