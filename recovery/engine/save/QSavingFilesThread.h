// Saving found files: the saving thread and one saver per kind of source.
#pragma once
#include "common/Drive.h"
#include "recovery/engine/fs/ByteRuns.h"

#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

class FileSysScanner;
class MacFileSys;
class NTFileSys;
class RecoveredFile;
struct NtfsRecordInfo;
struct tagNTDIR;

// What CheckUncheckListAfterSave carries: three 32-bit words (a name slot kept
// zero, the entry id, reserved) as the window reads them, the name beside them.
struct CheckUncheckStruct {
    quint32 pNameSlot = 0;
    quint32 dwId = 0;
    quint32 reserved = 0;
    const char16_t* pName = nullptr;
};

// Copies the marked entries of a finished scan into "#Root" under a folder the
// user chose, one job per start. The walk never changes the process's working
// directory: every folder is an absolute path. Savers are picked by the
// source's kind; a kind without a saver yet saves nothing and says so.
class QSavingFilesThread : public QThread
{
    Q_OBJECT

public:
    // Units of a saver's name buffer: 255 for the name, room for a zero.
    static constexpr int kNameBufferUnits = 260;
    // Bytes read from the source in one go where the data lies contiguous.
    static constexpr quint32 kChunkBytes = 1u << 20;

    explicit QSavingFilesThread(QObject* parent = nullptr);
    ~QSavingFilesThread() override;

    // Fills in a job and starts it; false (and nothing touched) while a job runs.
    bool StartThread(const QString& destination, quint8 saveAll, tagNTDIR* root, quint32 markedFiles);

    static int NameLength(const char16_t* name);
    // The name a file of the source gets on the destination, before any clash.
    QString DestinationName(const char16_t* name) const;
    QString CurrentFolder() const;
    // Files reported saved, failed, left incomplete or passed over (a name
    // clash answered "Skip", ".DS_Store", no saver) by the last job.
    quint32 SavedFiles() const { return m_dwSaved; }
    quint32 FailedFiles() const { return m_dwFailed; }
    quint32 IncompleteFiles() const { return m_dwIncomplete; }
    quint32 SkippedFiles() const { return m_dwSkipped; }
    // Files written from where their data was guessed to lie (the volume no
    // longer says where), each with its reason among the notes: not saved.
    quint32 GuessedFiles() const { return m_dwGuessed; }
    // Folders saved whose listing the scan could read only in part: files of
    // them may be missing from the results, so from the save too.
    quint32 PartlyReadFolders() const { return m_dwPartlyRead; }
    // What a note of the last job tells: a file or folder not saved, a file
    // written with zeros or short of its size, a file written from a guess,
    // a folder the scan read only in part.
    enum class NoteKind { NotSaved, Incomplete, Guessed, PartlyRead };
    // The first notes of each kind, as "path below the destination: reason",
    // all kinds in the order they came.
    QStringList FailureNotes() const;
    QStringList Notes(NoteKind kind) const;
    static constexpr int kMaxFailureNotes = 5;   // of each kind
    // The last job ended by a stop request: the marks of what was not saved stay.
    bool WasStopped() const { return m_bStopped; }
    // The last job ran to its end, saved files and every file it set out to
    // save, from folders the scan read whole.
    bool AllSaved() const;
    // The last job ran to its end and wrote every file it set out to save,
    // whole or in part: no mark is left for a next try.
    bool AllWritten() const;
    // Why the last job or extraction read nothing at all (its source is no
    // longer the scanned one); empty when it ran.
    QString Refusal() const { return m_strRefusal; }

    // Writes one entry's data into folder through the saver of the scanned
    // source, with no question, progress or mark change, under the given file
    // name; the file's path, or empty when nothing was written. For an object
    // that never runs a job (its own copy of the source's state).
    QString ExtractEntry(tagNTDIR* e, const QString& folder, const QString& name);

    // A compressed NTFS file's clusters in order: where each run lies on the
    // volume (sectors of the volume), or a sparse run.
    struct NtfsExtent {
        quint64 clusters = 0;
        qint64 sector = 0;
        bool sparse = false;
    };
    // An NTFS record found by another file system's deep scan: where the old
    // NTFS volume lay (512-byte sectors of the source), its voted cluster size
    // and the records the host scanner collected.
    struct NtfsHost {
        quint64 start = 0;
        quint64 end = 0;
        quint16 sectorsPerCluster = 0;
        QString sourcePath;
        bool image = false;
        const std::vector<NtfsRecordInfo>* records = nullptr;
    };

    // The savers of the volume file systems, one per row of the file-system table.
    bool SaveHfsFile(tagNTDIR* e, quint8 deleted);
    bool SaveFatFile(tagNTDIR* e, quint8 deleted);
    bool SaveExFatFile(tagNTDIR* e, quint8 deleted);
    bool SaveApfsFile(tagNTDIR* e, quint8 deleted);
    bool SaveNtfsFile(tagNTDIR* e, quint8 deleted);

signals:
    void ProcessStart();
    void SetProgressMsg1(QString text);
    void SetProgressRange(unsigned long files);
    void SetProgressMsg2(QString text);
    void StepPrgValue();
    void SetProgressMsg3(QString text);
    void ShowHideProgressTemp(bool show);
    void SetProgressTemp(unsigned long maximum);
    void StepPrgTemp();
    void SavingProgress(unsigned long value);
    void CheckUncheckListAfterSave(void* checkStruct, int bSetGray);
    void CheckUncheckDirAfterSave(unsigned long id, int bSetGray, quint8 fileSystemCode);
    void SetStatusText(bool marked);
    void OnUncheckAllSelectedItem(unsigned long entries);
    void ProcessFinish();
    void FileExistAction(QChar* bNewName, QChar* bFileName);
    void AbortSaving(QString fileName, int* iAbortSaving);
    void ErrorInfoMsg(int* bReply, int* bChecked, QString szMsg);
    void StepPrgTempVal(unsigned long value);

protected:
    void run() override;
    // One read of whole sectors of the source; true only when all bytes came.
    // Tests put a source with failing sectors in its place.
    virtual bool ReadSource(quint64 sector, void* buffer, quint32 bytes);

private:
    struct ChildNode;
    // How a saver's writing ended. Ignored: a sector could not be read and the
    // user chose to skip the file.
    enum class WriteEnd { Complete, Incomplete, Failed, Stopped, Ignored };

    // The kind of the scanned source (a drive's file-system byte, 5 a disc,
    // 0xFF none) and the device path of a drive.
    static quint8 SourceKindOf(QString* device);
    // Why the source of the scan may not be read now; empty when it may.
    // Reads the source's device: called on the thread that reads it.
    QString SourceRefusal(const Drive* source) const;
    // The scanner of the source's file system; null for a disc, no source or
    // no scanner made.
    FileSysScanner* SourceScanner() const;
    // True when everything marked in the folder was saved.
    bool SaveFolder(tagNTDIR* folder, quint32 id, const QString& name, quint8 deleted);
    bool SaveEntry(ChildNode* list, quint8 deleted);
    bool IsFileToSave(const tagNTDIR& e) const;
    bool IsFolderToWalk(const tagNTDIR& child, const tagNTDIR* folder) const;
    // A folder that could not be made fails with the files it holds.
    void FailFolder(const tagNTDIR* folder, quint32 id, quint8 fileSystemCode, const QString& path,
                    const QString& reason);
    // The files to save in the folder and below it, at any depth.
    quint32 CountFilesToSave(const tagNTDIR* folder, quint32 id, quint8 fileSystemCode);
    static void FreeChildren(ChildNode* list);
    // Counts a failure and keeps the reason for the entry being saved.
    void NoteFailure(const QString& reason);
    void KeepFailureNote(NoteKind kind, const QString& path, const QString& reason);
    // Notes how the file's saving ended when it was not saved whole (a file
    // nothing came of, with no stop, counts skipped); true when it was
    // written in part, or from a guess, all the same.
    bool NoteUnsavedFile(const tagNTDIR& e, quint32 failed, quint32 incomplete, quint32 guessed);
    QString PathBelowDestination(const QString& name) const;
    // A name of the folder no entry of this job used: "CopyN_" + wanted.
    QString FreeCopyName(const QString& folder, const QString& wanted) const;
    ChildNode* CollectChildren(quint32 id, quint8 fileSystemCode);
    bool PassesFileSystemTest(const tagNTDIR& e, quint8 fileSystemCode) const;
    void UncheckAllAfterSave();
    bool IsListed(quint32 id) const;
    void UnmarkSaved(tagNTDIR* e);
    bool SaveByKind(tagNTDIR* e, quint8 deleted);

    // The writer every saver shares.
    bool ResolveNameClash(char16_t* buffer, const char16_t* name);
    bool ResolveNameClash(char16_t* buffer, const QString& wanted);
    bool BeginFile(const tagNTDIR& e, char16_t* buffer, RecoveredFile* file);
    bool BeginFile(const QString& wanted, unsigned long pieces, char16_t* buffer, RecoveredFile* file);
    // Type and creator as Finder information, or nothing when the entry has none.
    static QByteArray FinderInfoOf(const tagNTDIR& e);
    bool ReportWriteEnd(WriteEnd end, const RecoveredFile& file);
    // A file this job made whose writing failed: removed when empty, else
    // kept under a name that says it is incomplete. The reason, for the note.
    QString SetAsideFailedFile(const RecoveredFile& file);
    // Removes a file this job made, with nothing kept of it.
    void RemoveMadeFile(const RecoveredFile& file);
    bool AbortRequested();
    void FinishAbortAnswer();
    bool ReadErrorGoesOn(quint64 sector);

    // Entries found by their signatures.
    bool SaveCarvedFile(tagNTDIR* e);
    bool WriteDataFork(tagNTDIR* e);
    static bool IsCameraMovie(const tagNTDIR& e);
    void SaveEmbeddedImages(const tagNTDIR& e, const QString& name);
    QString ExportRawCameraImage(quint64 position, quint32 length, const QString& fileName, const QString& extension);
    bool ReadSourceBytes(quint64 position, quint32 bytes, char* out);
    WriteEnd CopySourceBytes(quint64 position, quint64 bytes, RecoveredFile* file, quint64 total, quint64* written);

    // Discs.
    bool SaveOpticalFile(tagNTDIR* e);
    WriteEnd CopyDiscSectors(const tagNTDIR& e, const std::vector<quint32>& sectors, RecoveredFile* file);
    bool ReadDiscUnit(quint32 sector, quint32 count, const tagNTDIR& e, quint8* buffer, quint32* payload);
    bool ReadRun(quint64 sector, quint32 bytes, char* buffer, bool* damaged);

    // FAT, exFAT and APFS volumes, and the copy along byte runs every volume saver shares.
    bool SaveClusterFile(tagNTDIR* e, quint8 deleted);
    WriteEnd CopyByteRuns(const ByteRuns& runs, quint64 bytes, RecoveredFile* file, QByteArray* sink);
    // Reads a resource fork into the array it is given.
    using ForkReader = std::function<WriteEnd(QByteArray*)>;
    // At most `limit` bytes of the data fork are written; a file written short
    // of its entry's size counts incomplete with m_strShortReason.
    bool WritePlannedFile(tagNTDIR* e, const ByteRuns* plan, const ForkReader& resource = {},
                          quint64 limit = ~quint64(0));
    // Why a file was written short where its saver told nothing.
    QString ShortWriteReason(const ByteRuns& runs, quint64 bytes) const;
    bool CountedAsGuess(WriteEnd end);
    // Whether none of the first `bytes` of the stretches lies inside the source.
    bool LiesPastSourceEnd(const ByteRuns& runs, quint64 bytes) const;
    // Whether part of the first `bytes` of the stretches lies past the source's end.
    bool ReachesPastSourceEnd(const ByteRuns& runs, quint64 bytes) const;
    // How many of the bytes from `at` the source holds, in whole sectors.
    quint32 HeldBytes(quint64 at, quint32 bytes) const;
    // NTFS.
    bool SaveHostedNtfsFile(tagNTDIR* e, const NtfsHost& host);
    bool SaveNtfsFatRemnant(tagNTDIR* e);
    // An HFS catalog file whose size field claims more than its extents hold:
    // the bytes they hold and why the file is short; `limit` untouched otherwise.
    void PlanHfsShortfall(const tagNTDIR& e, const ByteRuns& runs, quint64* limit);
    // Why a file is short: its size field claims more than the volume (or its extents) holds.
    static QString SizeFieldReason(quint64 bytes, bool volume);
    bool SaveNtfsWith(NTFileSys* ntfs, tagNTDIR* e);
    bool SaveNtfsRecordData(NTFileSys* ntfs, tagNTDIR* e);
    WriteEnd CopyNtfsResident(const unsigned char* value, quint32 attribute, quint64 bytes, RecoveredFile* file);
    // bytes: the file's size; initialized: the bytes written, zeros after them.
    WriteEnd CopyNtfsUnits(const std::vector<NtfsExtent>& extents, quint64 bytes, quint64 initialized,
                           RecoveredFile* file);
    bool ReadNtfsClusters(qint64 sector, quint64 clusters, char* buffer, bool* damaged);

    QMutex m_Mutex;
    QWaitCondition m_WaitCondition;

    // The job.
    quint8 m_bSaveAll = 0;
    QString m_strDestination;
    QString m_strCurrentFolder;
    QString m_strCurrentFile;
    qint32 m_nReadErrorAnswer = 10;
    qint32 m_nReadErrorForAll = 0;
    bool m_bReadErrorAnsweredForFile = false;   // asked about the file being saved
    quint64 m_llIgnoredSector = 0;               // the unreadable sector that skipped the file
    tagNTDIR* m_pRoot = nullptr;
    quint32 m_dwRootId = 0;
    quint32 m_dwMarkedFiles = 0;
    quint8 m_SourceKind = 0;
    bool m_bRootFolderPending = false;
    int m_nDepth = 0;
    int m_nAbortAnswer = -1;
    bool m_bFinishThenStop = false;
    int m_fd = -1;
    MacFileSys* m_pMac = nullptr;
    NTFileSys* m_pNtfs = nullptr;   // the NTFS reader of the file being saved
    // The host records the NTFS scanner was last pointed at in this job.
    const std::vector<NtfsRecordInfo>* m_pNtfsHostRecords = nullptr;
    quint32 m_dwSectorSize = 512;
    quint64 m_llSourceBytes = 0;   // what the open source holds; 0 when it does not say

    std::atomic<quint32> m_dwSaved{0};
    std::atomic<quint32> m_dwFailed{0};
    std::atomic<quint32> m_dwIncomplete{0};
    std::atomic<quint32> m_dwSkipped{0};
    std::atomic<quint32> m_dwGuessed{0};
    std::atomic<quint32> m_dwPartlyRead{0};
    QSet<const tagNTDIR*> m_WalkPath;   // the folders being walked, outermost first
    QString m_strFailReason;          // why the file being saved failed
    QString m_strGuessReason;         // why the plan of the file being saved is a guess
    QString m_strShortReason;         // why the file being saved is written short of what it should hold
    QString m_strRefusal;             // set as the job starts
    Drive m_SourceDrive{};            // the source's record as the job was asked for
    bool m_bSourceDrive = false;
    struct Note {
        NoteKind kind;
        QString text;
    };
    QList<Note> m_FailureNotes;       // guarded by m_FolderLock
    QSet<QString> m_MadeThisJob;      // paths this job created
    std::atomic<bool> m_bStopped{false};
    mutable QMutex m_FolderLock;   // the current folder is read by the GUI's dialogs
};
