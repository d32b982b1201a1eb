#pragma once
#include "common/Drive.h"
#include "platform/ToolRunner.h"
#include "repair/engine/TreeWriteBack.h"
#include "repair/engine/VolumeBackup.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// The repair program's maintenance worker: one job per start on one volume.
// Jobs 3 to 6 ask the system tools to repair or verify permissions and to turn
// journaling on or off; job 7 writes a rebuild's trees back over the volume and
// checks it again; any other number only ends. It answers through its signals.
class PermissionsThread : public QThread
{
    Q_OBJECT

public:
    // What the system check said after a write-back.
    enum class ReCheck { Mounted, NotMounted, NotChecked };

    // The backup a job that changes the volume makes before its command runs.
    struct JobBackup {
        bool asked = false;                     // jobs 3, 5 and 6 ask for one
        BackupError error = BackupError::None;  // not None: the command did not run
        QString folder;                         // set once the folder exists
    };

    explicit PermissionsThread(QObject* parent = nullptr);
    ~PermissionsThread() override;

    // Starts job `processId` on a copy of the volume record; job 7 takes its
    // trees from `workFolder`. False, and nothing changes, while a job runs.
    bool SetDestinationPathSettings(const Drive& drive, quint32 processId, const QString& workFolder = QString());
    // Where the write-back keeps its backups; the program's data folder unless set.
    void SetBackupFolder(const QString& folder);
    // A writer in the device's place (tests); owned by the caller.
    void SetWriter(VolumeWriter* writer);
    // Where the backups lie, the marks of unfinished write-backs among them.
    QString BackupRoot() const;

    // What the last job left; read once its last signal has arrived.
    ToolResult JobOutput() const;          // jobs 3 to 6: the command's status and texts
    JobBackup Backup() const;              // jobs 3, 5 and 6
    WriteBackResult WriteBack() const;     // job 7
    ReCheck ReCheckState() const;          // job 7, once the trees were written
    QString ReCheckText() const;           // job 7: why the system check could not judge, when it could not
    // The id of the command a job runs now, 0 when none.
    qint64 RunningCommand() const { return m_nChildId; }
    // Ends the command the running job started, by its recorded id, and keeps
    // the job from starting one if it has not yet.
    void StopJob();

signals:
    void buttonVerify();
    void buttonRepair();
    void InitialSetting();
    void SetValue2();
    void ColorChangeG5();
    void ReplaceScanGIF();
    void ProcessSuccess();
    void ProcessFailed();
    void DisplayDetails();
    void SetFinal();

protected:
    void run() override;

private:
    void OnRepairPermissions();
    void OnVerifyPermissions();
    void OnEnableJournal();
    void OnDisableJournal();
    void RunJobCommand(const QString& verb);
    bool BackUpHeaders();
    void OnReplaceCatalogData();
    void RebuildProcess();

    QMutex m_mutex;                      // held by a job
    mutable QMutex m_resultLock;         // guards what a job leaves for the page
    std::atomic<bool> m_bJobRunning{false};
    std::atomic<qint64> m_nChildId{0};
    std::atomic<bool> m_bStopJob{false};
    Drive m_Drive;
    quint32 m_nProcessID = 0;
    QString m_strWorkFolder;
    QString m_strBackupFolder;
    VolumeWriter* m_pWriter = nullptr;
    ToolResult m_JobOutput;
    JobBackup m_JobBackup;
    WriteBackResult m_WriteBack;
    ReCheck m_ReCheck = ReCheck::NotChecked;
    QString m_ReCheckText;
};
