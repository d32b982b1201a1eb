#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class ScannerSignals;

// The shape every scan thread shares: one job per start, run at low priority
// under the thread's mutex, ended by the summary signals. The thread holds no
// scan logic; it drives one scanner object.
class ScanThread : public QThread
{
    Q_OBJECT

public:
    ~ScanThread() override;

    // Starts a job unless one is still under way; the GUI thread never waits
    // for a running job here. True when the job was started. A scan of a newly
    // chosen source first notes what the source is (its identity, read on this thread).
    bool StartThread(bool deepScan, bool newSource = false);

    // Reads of the last job that failed.
    quint64 ReadFailureCount() const { return m_qwReadFailures; }
    // The last job ended because its source stopped answering: this many
    // reads in a row failed with none read between them, and the source gave
    // nothing further on either.
    static constexpr quint64 kGoneAfterFailures = 4096;
    bool SourceStoppedAnswering() const { return m_bSourceGone; }
    // The scanner's warnings on the last job as a whole, until the next job starts.
    QStringList Notices() const;

signals:
    void HideMacFileSysWidget(const QString& summary);
    void SetExpandedTree();
    void ShowRootChildItems(bool completed);
    void OnStopProcess(int enable);
    void OnResetProgress();
    void OnSetStatusMsg(bool refresh);
    void PhaseMsgEnd();
    void PhaseMsgStart(unsigned int phase);
    // "Disk Read Error on sector no N", at most ten a second.
    void ReadErrorInfo(const QString& text);
    void ScanNoticeInfo(const QString& text);
    // The HFS thread's progress under its scanner's names, and its preview
    // reset; the other threads send their progress as the relay's signals.
    void ResetPixmap();
    void ProcessInfo(const QString& text);
    void SetMaxProgress(unsigned long maximum);
    void SetProgress(unsigned long value);

public slots:
    // Called on the scanning thread itself.
    void KeepNotice(const QString& text);

protected:
    explicit ScanThread(QObject* parent = nullptr);

    void run() override;
    virtual void BeginJob() {}
    virtual void RunScan() = 0;
    // Derived destructors call it first, so that no job runs into a half-destroyed object.
    void WaitForJobEnd();

    QMutex m_Mutex;
    QWaitCondition m_WaitCondition;
    bool bDeepScan = false;

private:
    void NoteScanSource();

    bool m_bNewSource = false;
    bool m_bJobPending = false;   // started and not yet at its end; guarded by m_Mutex
    std::atomic<quint64> m_qwReadFailures{0};
    std::atomic<bool> m_bSourceGone{false};
    mutable QMutex m_NoticeLock;
    QStringList m_Notices;
};

// The scan threads whose scanner sends the common progress signals, which they
// pass on under their own names.
class RelayScanThread : public ScanThread
{
    Q_OBJECT

signals:
    void SetProgressMaxValueForFile(unsigned long maximum);
    void SetProgressValueForSearching(unsigned long value);
    void ShowProcessInfo(const QString& text);

protected:
    using ScanThread::ScanThread;

    // Connects the scanner's signals to this thread's once per scanner object.
    void RelaySignals(ScannerSignals* scanner, bool statusMsg, bool phases);
};
