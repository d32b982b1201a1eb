// Saved scans: writing and loading a scan file of a whole scan.
#pragma once
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"

#include <QMultiHash>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <vector>

struct Drive;
class FileSysScanner;
class ResultStore;
class QTreeWidgetItem;

// Moves the information of one scan between memory and a scan file: the save
// job writes the finished scan, the load job checks a file, rebuilds the
// scanner objects from it and replays its entries into the result store.
// Engine code: the tree items come from the store's view.
class ThreadForSavingScanInfo : public QThread
{
    Q_OBJECT

public:
    explicit ThreadForSavingScanInfo(QObject* parent = nullptr);
    ~ThreadForSavingScanInfo() override;

    // Stores a job and starts it; false (nothing started) while a job runs.
    bool StartThread(const QString& path, bool save, quint32 followUp);
    // Where the load job replays the entries; the results window sets itself.
    void SetResultStore(ResultStore* store) { m_pStore = store; }

    bool CheckScanFileHeader(const QString& path);
    bool FindSourceDrive(const Drive& saved);
    bool LoadScanFile(const QString& path);
    void ResetBeforeLoad();
    static void FollowSourceVolume(ScanFile::Header* header, Drive* drive);

    // Why the last load stopped short of the file's end; empty when it did not.
    QString LoadError() const { return m_strLoadError; }

signals:
    void SetMaxProgressValue(ulong value);
    void SetProgressValue(ulong value);
    void ScanFileStatus(QString text);
    void AbortProcess(uint followUp);
    void CompleteProcess(uint followUp);
    void ProcessInfo(QString text);
    void SetStatusMsg(bool refresh);
    void SaveScanMaxProgressValue(ulong value);
    void SaveScanProgressValue(ulong value);
    void ShowRootChildItems(bool show);
    void HideMacFileSysWidget(QString summary);
    void HFS_PLUSRunningPreview(void* entry, QString name);
    void NotValidFile();
    void HintOfDrive(QString name);
    void SetExpandedTree();

protected:
    void run() override;

private:
    struct HeldFolder {
        tagNTDIR record;
        QString name;
    };

    // Writing: the frame, then the writer's sections, then the entries.
    bool OpenForWriting(ScanFile::Writer& out);
    bool FinishFile(ScanFile::Writer& out, quint8 code);
    void WriteEntries(ScanFile::Writer& out, quint8 code);
    // Where the carved files of the scanner a scan-file code stands for lie.
    static CarvedLocation CarvedLocationOf(quint8 code);
    bool SaveScan(quint8 code, const std::function<bool(ScanFile::Header*)>& fill,
                  const std::function<void(ScanFile::Writer&)>& tables);
    bool SaveScannerScan(quint8 code, const FileSysScanner* fs);

    // Loading.
    bool ReadSections(ScanFile::Reader& in, const ScanFile::Frame& frame);
    bool Refuse(const QString& why);
    void ReplayEntries(ScanFile::Reader& in, quint8 code, quint32 entryCount);
    void ReplayHfsRecord(tagNTDIR* record, const QString& name, quint32 entryCount);
    void IndexHfsFile(const tagNTDIR& record, const QString& name);
    void PlaceHeldFolders();

    QMutex m_mutex;
    QWaitCondition m_wake;
    QString m_strPath;
    bool m_bSave = false;
    quint32 m_dwFollowUp = 0;
    quint8 m_bFileSystem = 0;
    ResultStore* m_pStore = nullptr;
    QString m_strLoadError;

    // Load job: HFS folders placed so far, and those read before their parent.
    std::vector<std::pair<quint32, QTreeWidgetItem*>> m_FolderItems;
    QHash<quint32, size_t> m_FolderIndex;
    quint64 m_llLastParent = 0;
    QMultiHash<quint64, HeldFolder> m_HeldFolders;
};
