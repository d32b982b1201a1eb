/*
 * Runs one save job on its own thread: StartThread fills in the job and starts run(), which checks
 * the source, opens it and walks the marked entries from the root. SaveFolder makes each folder,
 * hands its files to SaveEntry and then recurses into its subfolders. SaveByKind picks the saver,
 * and the change in the shared counters tells how a file ended. The path of the folder in work
 * lives in m_strCurrentFolder; it and the notes are guarded by m_FolderLock. Marks are cleared as
 * files are written, so what stays marked can be saved again.
 */
#include "recovery/engine/save/QSavingFilesThread.h"

#include "common/Drive.h"
#include "common/SafeName.h"
#include "common/SourceIdentity.h"
#include "common/SectorRead.h"
#include "platform/RecoveredFile.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <vector>

namespace {

constexpr quint8 kFolderAttribute = 0x10;
constexpr quint8 kInFilterView = 0x04;     // bFlags2: the entry matched the current filter
constexpr quint8 kFolderLike = 0x40 | 0x80; // bFlags: an entry the folder tree shows as a folder
constexpr int kMaxFolderDepth = 512;       // far deeper than any real tree
// FreeCopyName stops below this bound, so Copy999999_ is the last name it tries.
constexpr quint32 kMaxCopyNumber = 1000000;

// The first entry of a walk's folder is the destination's "#Root".
const QString kRootFolder = QStringLiteral("#Root");

// The text is copied into the QString, so a later strerror call can't change it.
QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// A node of a folder's child list.
struct QSavingFilesThread::ChildNode {
    ChildNode* pNext = nullptr;
    // Belongs to the result store; FreeChildren deletes the node and leaves the entry alone.
    tagNTDIR* pEntry = nullptr;
};

// The program's stop flag belongs to whatever job runs; a new thread object
// leaves it alone.
QSavingFilesThread::QSavingFilesThread(QObject* parent)
    : QThread(parent)
{
}

// Sets no stop flag: wait() blocks until run() returns, so destroying the object during a job
// lasts as long as the job does.
QSavingFilesThread::~QSavingFilesThread()
{
    m_WaitCondition.wakeAll();
    wait();
}

bool QSavingFilesThread::StartThread(const QString& destination, quint8 saveAll, tagNTDIR* root,
                                     quint32 markedFiles)
{
    // A second request while a job runs is refused; it never stops the job.
    if (isRunning())
        return false;
    // From here on no job runs, so the members can be filled without a lock.
    GlobalApp& app = App();
    m_strDestination = destination;
    m_bSaveAll = saveAll;
    m_pRoot = root;
    m_dwRootId = root ? root->dwId : 0;
    m_dwMarkedFiles = markedFiles;
    m_pNtfsHostRecords = nullptr;
    // Tells the first SaveFolder call that it handles the job's root, which is always named
    // "#Root" whatever the entry is called.
    m_bRootFolderPending = true;
    QString device;
    m_SourceKind = SourceKindOf(&device);
    m_strRefusal.clear();
    // Copied: a reload of the drive list may free the record while the job runs.
    m_bSourceDrive = app.m_pCurrentDrive != nullptr;
    if (m_bSourceDrive) {
        m_SourceDrive = *app.m_pCurrentDrive;
        // The copied pointers would still lead into the drive list, which may be freed during the
        // job, so the copy drops them.
        m_SourceDrive.pNext = nullptr;
        m_SourceDrive.pLostData = nullptr;
    }
    // A disc or a missing drive gives no device path; the source paths set earlier then stay as
    // they are.
    if (!device.isEmpty()) {
        app.strSourcePath = device;
        app.strDevicePath = device;
    }
    // Must come last: run() reads the job's members without a lock and relies on their being
    // complete when the thread starts.
    start(QThread::LowPriority);
    return true;
}

// Fills device only for a drive. A disc is tested first, so a drive that is still selected doesn't
// matter then.
quint8 QSavingFilesThread::SourceKindOf(QString* device)
{
    const GlobalApp& app = App();
    if (app.bOpticalSource)
        return kDriveDisc;
    const Drive* d = app.m_pCurrentDrive;
    if (!d)
        return 0xFF;
    *device = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
    // A volume tagged with nothing is saved as the file system its scan found.
    const FileSystemRow* row = FileSystems::ScanRow(d->bFileSystem);
    return row ? quint8(row->drive) : d->bFileSystem;
}

// Compares the drive's record with the device as it is now. A disc, or a job without a drive
// record, is not checked and gives an empty text, which lets the job run.
QString QSavingFilesThread::SourceRefusal(const Drive* source) const
{
    if (m_SourceKind == kDriveDisc || !source)
        return QString();
    return SourceMovedText(*source, CheckSourceState(*source));
}

FileSysScanner* QSavingFilesThread::SourceScanner() const
{
    const FileSystemRow* row = m_SourceKind == kDriveDisc ? nullptr : FileSystems::ByDrive(m_SourceKind);
    return row ? row->scanner() : nullptr;
}

// Caps the length at 255 units, so a 300-unit name is cut to its first 255. This keeps a name
// within a buffer of kNameBufferUnits with room for the closing zero.
int QSavingFilesThread::NameLength(const char16_t* name)
{
    return ResultStore::NameLength(name) > 255 ? 255 : int(ResultStore::NameLength(name));
}

QString QSavingFilesThread::DestinationName(const char16_t* name) const
{
    // HFS names are in the store as shown (SwapCatalogSeparators).
    return SafePathComponent(QString::fromUtf16(name, NameLength(name)));
}

// Returns a copy made under the lock, as dialogs on the GUI thread may ask while the walk changes
// folder. m_FolderLock is not recursive, so this must not be called while holding it; the same
// goes for PathBelowDestination, which calls it.
QString QSavingFilesThread::CurrentFolder() const
{
    QMutexLocker lock(&m_FolderLock);
    return m_strCurrentFolder;
}

// Holds m_Mutex for the whole job. Every way out emits ProcessFinish and clears bBusy and
// bStopFlag, so a new return path has to do the same.
void QSavingFilesThread::run()
{
    QMutexLocker lock(&m_Mutex);
    GlobalApp& app = App();
    emit ProcessStart();
    app.bBusy = 1;
    // Cleared before the walk, since a stop request left from earlier would end the loops at once.
    app.bStopFlag = 0;
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    m_nReadErrorAnswer = 10;
    m_nReadErrorForAll = 0;
    m_dwSaved = m_dwFailed = m_dwIncomplete = m_dwSkipped = m_dwGuessed = m_dwPartlyRead = 0;
    m_WalkPath.clear();
    m_bStopped = false;
    {
        QMutexLocker folderLock(&m_FolderLock);
        m_FailureNotes.clear();
    }
    m_MadeThisJob.clear();
    // A source that is no longer the scanned one is not read, and nothing is made.
    m_strRefusal = SourceRefusal(m_bSourceDrive ? &m_SourceDrive : nullptr);
    // The counters are already zero here, so a refused job reports neither AllSaved nor
    // AllWritten.
    if (!m_strRefusal.isEmpty()) {
        emit ProcessFinish();
        app.bBusy = 0;
        app.bStopFlag = 0;
        return;
    }
    m_pMac = app.m_pMacFileSys;
    // ReadSource counts in sectors of this size. Only an HFS source takes the size from its
    // scanner; m_pMac may be set for other sources too, and those stay at 512.
    m_dwSectorSize = m_pMac && (m_SourceKind == kDriveHfsPlus || m_SourceKind == kDriveHfs) ? m_pMac->SectorSize() : 512;
    m_fd = OpenDevice(app.strSourcePath);
    m_llSourceBytes = SourceBytes(m_fd);

    emit SetProgressMsg1(tr("Saving Files..."));
    emit SetProgressRange(m_dwMarkedFiles);
    SaveFolder(m_pRoot, m_dwRootId, m_strDestination, 0);
    // Must be taken before UncheckAllAfterSave, which reads it through AllWritten, and before
    // bStopFlag is cleared below.
    m_bStopped = app.bStopFlag != 0;
    UncheckAllAfterSave();

    CloseDevice(m_fd);
    m_fd = -1;
    emit ProcessFinish();
    app.bBusy = 0;
    app.bStopFlag = 0;
}

// Makes the folder, saves its own files, then walks its subfolders. Returns true only when no file
// was left unsaved here or below and no stop came. The deleted flag is the folder's own and goes
// to the saver of each file directly in it.
bool QSavingFilesThread::SaveFolder(tagNTDIR* folder, quint32 id, const QString& name, quint8 deleted)
{
    GlobalApp& app = App();
    const quint8 code = folder ? folder->bFileSystemCode : 0;
    // The parent is whatever folder the walk is in now, so each call has to put m_strCurrentFolder
    // back before it returns; otherwise the next sibling would be made inside this folder.
    const QString parentFolder = CurrentFolder();
    QString here;
    QString shownName = name;
    if (m_bRootFolderPending) {
        m_bRootFolderPending = false;
        shownName = kRootFolder;
        const QString destination = QDir::cleanPath(QDir(m_strDestination).absolutePath());
        if (!MakeFolderIn(destination, kRootFolder)) {
            FailFolder(folder, id, code, kRootFolder, SystemError(errno));
            return false;
        }
        here = destination + QLatin1Char('/') + kRootFolder;
    } else {
        // Two entries of one folder can end up with one name on the
        // destination (".." and "__"): the later one gets a copy name, as
        // does a folder whose name a file already holds.
        QString component = SafePathComponent(name);
        // The set is emptied at each start and holds only this job's paths, so a folder left by an
        // earlier job is not in itself a clash.
        if (m_MadeThisJob.contains(parentFolder + QLatin1Char('/') + component))
            component = FreeCopyName(parentFolder, component);
        bool made = MakeFolderIn(parentFolder, component);
        if (!made && errno == ENOTDIR) {
            component = FreeCopyName(parentFolder, component);
            made = MakeFolderIn(parentFolder, component);
        }
        if (!made) {
            FailFolder(folder, id, code, PathBelowDestination(component), SystemError(errno));
            return false;
        }
        here = parentFolder + QLatin1Char('/') + component;
        m_MadeThisJob.insert(here);
    }
    {
        QMutexLocker folderLock(&m_FolderLock);
        m_strCurrentFolder = here;
    }
    emit SetProgressMsg2(tr("Folder") + QStringLiteral(": ") + QDir::toNativeSeparators(here + QLatin1Char('/')));
    if (folder && folder->bPartlyRead) {
        ++m_dwPartlyRead;
        KeepFailureNote(NoteKind::PartlyRead, PathBelowDestination(QString()),
                        tr("The scan could read this folder only in part; files in it may be missing."));
    }

    // One list serves both the files and the subfolder loop below. It is taken before saving,
    // because UnmarkSaved changes the very marks CollectChildren selects by.
    ChildNode* list = CollectChildren(id, code);
    bool allSaved = SaveEntry(list, deleted);

    const std::u16string folderName = (id == 0 ? kRootFolder : shownName).toStdU16String();
    CheckUncheckStruct info;
    // The struct points into folderName, so the pointers it carries are valid only until this
    // function returns.
    info.dwId = id;
    info.pName = folderName.c_str();
    const bool listed = IsListed(id);
    if (listed)
        emit CheckUncheckListAfterSave(&info, 1);
    emit CheckUncheckDirAfterSave(id, 1, code);

    // Parent links that loop lead back to a folder being walked, which is not walked again.
    ++m_nDepth;
    if (folder)
        m_WalkPath.insert(folder);
    for (ChildNode* n = list; n && !app.bStopFlag; n = n->pNext) {
        tagNTDIR* child = n->pEntry;
        if (!child || !IsFolderToWalk(*child, folder) || m_WalkPath.contains(child))
            continue;
        // m_nDepth is 1 while the children of "#Root" are looked at. The 512th nested folder,
        // counting "#Root", is still made and its files saved, but its subfolders are refused
        // here.
        if (m_nDepth >= kMaxFolderDepth) {
            // Deeper than any real tree: what lies there is counted, never passed over in silence.
            FailFolder(child, child->dwId, child->bFileSystemCode, PathBelowDestination(DestinationName(child->pName)),
                       tr("more than %1 folders deep").arg(kMaxFolderDepth));
            allSaved = false;
            continue;
        }
        if (!SaveFolder(child, child->dwId, DestinationName(child->pName), child->bFlags & 0x01))
            allSaved = false;
    }
    m_WalkPath.remove(folder);
    --m_nDepth;

    // A folder that still holds unsaved files keeps its mark.
    allSaved = allSaved && !app.bStopFlag;
    if (allSaved) {
        if (listed)
            emit CheckUncheckListAfterSave(&info, 0);
        emit CheckUncheckDirAfterSave(id, 0, code);
        if (app.m_CurrentMarkedTotals.folders > 0) {
            --app.m_CurrentMarkedTotals.folders;
            emit SetStatusText(true);
        }
    }
    {
        // Back to the parent, so the next sibling is made beside this folder.
        QMutexLocker folderLock(&m_FolderLock);
        m_strCurrentFolder = parentFolder;
    }
    FreeChildren(list);
    return allSaved;
}

// In list mode 1 the entry with id 0 and parent 0 is the root itself and is no child to walk. Mode
// 3 walks only folders that match the filter. A folder without a name is passed over, as no path
// can be made for it.
bool QSavingFilesThread::IsFolderToWalk(const tagNTDIR& child, const tagNTDIR* folder) const
{
    const GlobalApp& app = App();
    if (!(child.bAttributes & kFolderAttribute) || &child == folder)
        return false;
    if (app.bListMode == 1 && child.dwId == 0 && child.dwParentId == 0)
        return false;
    if (app.bListMode == 3 && !(child.bFlags2 & kInFilterView))
        return false;
    return NameLength(child.pName) != 0;
}

// Adds every file below the folder to the failed count but keeps a single note. A folder holding
// 40 files to save raises the count by 40, which also keeps AllSaved and AllWritten false.
void QSavingFilesThread::FailFolder(const tagNTDIR* folder, quint32 id, quint8 code, const QString& path,
                                    const QString& reason)
{
    const quint32 files = CountFilesToSave(folder, id, code);
    m_dwFailed += files;
    KeepFailureNote(NoteKind::NotSaved, path + QLatin1Char('/'),
                    tr("The folder could not be created (%1); %2 file(s) in it not saved.").arg(reason).arg(files));
}

// Uses the same tests as the real walk, so the count matches what would have been tried. A work
// list replaces recursion, so deep trees don't use up the stack.
quint32 QSavingFilesThread::CountFilesToSave(const tagNTDIR* folder, quint32 id, quint8 code)
{
    struct Pending {
        const tagNTDIR* folder;
        quint32 id;
        quint8 code;
    };
    std::vector<Pending> todo{{folder, id, code}};
    // Each folder is counted once, however its parent links loop.
    QSet<const tagNTDIR*> seen{folder};
    quint32 files = 0;
    while (!todo.empty()) {
        const Pending p = todo.back();
        todo.pop_back();
        ChildNode* list = CollectChildren(p.id, p.code);
        for (ChildNode* n = list; n; n = n->pNext) {
            const tagNTDIR* e = n->pEntry;
            if (!e)
                continue;
            if (IsFileToSave(*e)) {
                ++files;
            } else if (IsFolderToWalk(*e, p.folder) && !seen.contains(e)) {
                // Marked as seen when queued, not when taken out, so a folder reached twice before
                // its turn is still counted once.
                seen.insert(e);
                todo.push_back({e, e->dwId, e->bFileSystemCode});
            }
        }
        FreeChildren(list);
    }
    return files;
}

void QSavingFilesThread::FreeChildren(ChildNode* list)
{
    while (list) {
        ChildNode* next = list->pNext;
        delete list;
        list = next;
    }
}

// Counts each call but keeps only the first reason, the one nearest the cause.
void QSavingFilesThread::NoteFailure(const QString& reason)
{
    ++m_dwFailed;
    if (m_strFailReason.isEmpty())
        m_strFailReason = reason;
}

// Keeps the first kMaxFailureNotes notes of each kind, so many failures can't crowd out the other
// kinds. The counters still tell the full numbers. Takes m_FolderLock, so the caller must not hold
// it.
void QSavingFilesThread::KeepFailureNote(NoteKind kind, const QString& path, const QString& reason)
{
    QMutexLocker folderLock(&m_FolderLock);
    const auto ofKind = std::count_if(m_FailureNotes.cbegin(), m_FailureNotes.cend(),
                                      [kind](const Note& n) { return n.kind == kind; });
    if (ofKind < kMaxFailureNotes)
        m_FailureNotes << Note{kind, path + QStringLiteral(": ") + reason};
}

QStringList QSavingFilesThread::FailureNotes() const
{
    QMutexLocker folderLock(&m_FolderLock);
    QStringList texts;
    for (const Note& n : m_FailureNotes)
        texts << n.text;
    return texts;
}

QStringList QSavingFilesThread::Notes(NoteKind kind) const
{
    QMutexLocker folderLock(&m_FolderLock);
    QStringList texts;
    for (const Note& n : m_FailureNotes)
        if (n.kind == kind)
            texts << n.text;
    return texts;
}

bool QSavingFilesThread::AllSaved() const
{
    // A save of nothing saved nothing: no success to claim.
    return !m_bStopped && m_dwSaved > 0 && m_dwFailed == 0 && m_dwIncomplete == 0 && m_dwSkipped == 0
           && m_dwGuessed == 0 && m_dwPartlyRead == 0;
}

// Looser than AllSaved: 3 files saved and 2 incomplete give true here and false there. Partly read
// folders don't count against it either.
bool QSavingFilesThread::AllWritten() const
{
    return !m_bStopped && m_strRefusal.isEmpty() && m_dwFailed == 0 && m_dwSkipped == 0
           && m_dwSaved + m_dwIncomplete + m_dwGuessed > 0;
}

// With the destination /out and the walk in /out/#Root/a, the name x.txt gives #Root/a/x.txt.
QString QSavingFilesThread::PathBelowDestination(const QString& name) const
{
    return QDir(QDir(m_strDestination).absolutePath()).relativeFilePath(CurrentFolder() + QLatin1Char('/') + name);
}

// Tries Copy1_, Copy2_ and so on until a name is neither in the folder nor among this job's paths.
// If all are taken it returns the plain name, so the result is not guaranteed to be free.
QString QSavingFilesThread::FreeCopyName(const QString& folder, const QString& wanted) const
{
    for (quint32 n = 1; n < kMaxCopyNumber; ++n) {
        const QString candidate = SafePathComponent(QStringLiteral("Copy%1_").arg(n) + wanted);
        if (!NameExistsIn(folder, candidate) && !m_MadeThisJob.contains(folder + QLatin1Char('/') + candidate))
            return candidate;
    }
    return SafePathComponent(wanted);
}

// Builds the list of entries to look at under id; the caller frees it with FreeChildren. Marks 2
// and 3 both pass, while IsFileToSave later accepts only 2 for a file, so 3 matters for folders
// alone. An unknown list mode gives an empty list.
QSavingFilesThread::ChildNode* QSavingFilesThread::CollectChildren(quint32 id, quint8 code)
{
    const GlobalApp& app = App();
    ChildNode* head = nullptr;
    ChildNode* tail = nullptr;
    const QList<tagNTDIR*> candidates = app.m_hashChildrenByParent.values(id);
    for (tagNTDIR* e : candidates) {
        if (!e)
            continue;
        bool take = false;
        switch (app.bListMode) {
        case 1:
            // An entry with id 0 and parent 0 would be its own child, so it is left out.
            take = e->dwParentId == id && (e->dwId || e->dwParentId)
                   && (m_bSaveAll || e->bCheckState == 2 || e->bCheckState == 3) && PassesFileSystemTest(*e, code);
            break;
        case 2:
            // Here id is a file type code rather than a parent, and no file system test applies.
            take = e->dwFileTypeCode == id && id != 0
                   && (m_bSaveAll || e->bCheckStateFileList == 2 || e->bCheckStateFileList == 3);
            break;
        case 3:
            take = (e->bFlags2 & kInFilterView) && e->dwParentId == id && (e->dwId || e->dwParentId)
                   && (m_bSaveAll || e->bCheckStateFiltered == 2 || e->bCheckStateFiltered == 3)
                   && PassesFileSystemTest(*e, code);
            break;
        default:
            break;
        }
        if (!take)
            continue;
        auto* node = new ChildNode;
        node->pEntry = e;
        (tail ? tail->pNext : head) = node;
        tail = node;
    }
    return head;
}

// Keeps entries of different file systems apart when they share a parent id. Entries directly
// below the family's root pass whatever their code; a root id of 0 switches that exception off.
bool QSavingFilesThread::PassesFileSystemTest(const tagNTDIR& e, quint8 code) const
{
    if (App().bOpticalSource)
        return true;
    const FileSystemRow* row = FileSystems::ByDrive(m_SourceKind);
    const quint32 familyRoot = row ? row->rootId : 0;
    return (familyRoot && e.dwParentId == familyRoot) || e.bFileSystemCode == code;
}

bool QSavingFilesThread::IsFileToSave(const tagNTDIR& e) const
{
    const GlobalApp& app = App();
    if (e.bAttributes & kFolderAttribute)
        return false;
    if (!m_bSaveAll) {
        bool marked = false;
        switch (app.bListMode) {
        case 1: marked = e.bCheckState == 2; break;
        case 2: marked = e.bCheckStateFileList == 2; break;
        case 3: marked = (e.bFlags2 & kInFilterView) && e.bCheckStateFiltered == 2; break;
        default: break;
        }
        if (!marked)
            return false;
    }
    return GlobalApp::IsMaskedExtension(e.pName, app.m_pMaskList, app.bExcludeMasks);
}

// A file neither saved, failed, incomplete nor stopped was passed over.
bool QSavingFilesThread::SaveEntry(ChildNode* list, quint8 deleted)
{
    GlobalApp& app = App();
    bool allSaved = true;
    // A stop ends the loop without making the result false, so SaveFolder tests bStopFlag again
    // before it clears the folder's mark.
    for (ChildNode* n = list; n && !app.bStopFlag; n = n->pNext) {
        tagNTDIR* e = n->pEntry;
        if (!e || !IsFileToSave(*e))
            continue;
        // The savers report through the counters, so NoteUnsavedFile needs the values from before
        // the file to see which one moved.
        const quint32 failed = m_dwFailed;
        const quint32 incomplete = m_dwIncomplete;
        const quint32 guessed = m_dwGuessed;
        m_strFailReason.clear();
        m_strGuessReason.clear();
        m_strShortReason.clear();
        m_bReadErrorAnsweredForFile = false;
        if (SaveByKind(e, deleted)) {
            ++m_dwSaved;
            UnmarkSaved(e);
        } else if (NoteUnsavedFile(*e, failed, incomplete, guessed)) {
            // Saving it again would write the same: it is done with as a saved file is.
            UnmarkSaved(e);
        } else {
            allSaved = false;
        }
    }
    return allSaved;
}

// Finds out how the file ended by comparing the counters with their earlier values. A failure
// outranks the rest: if both the failed and the incomplete count rose, the file is noted as not
// saved and keeps its mark.
bool QSavingFilesThread::NoteUnsavedFile(const tagNTDIR& e, quint32 failed, quint32 incomplete, quint32 guessed)
{
    const QString path = PathBelowDestination(DestinationName(e.pName));
    if (m_dwFailed != failed) {
        KeepFailureNote(NoteKind::NotSaved, path, m_strFailReason);
        return false;
    }
    if (m_dwGuessed != guessed) {
        KeepFailureNote(NoteKind::Guessed, path, m_strFailReason);
        return true;
    }
    if (m_dwIncomplete != incomplete) {
        const QString reason = !m_strFailReason.isEmpty()  ? m_strFailReason
                               : !m_strShortReason.isEmpty() ? m_strShortReason
                                                             : tr("only part of it could be written");
        KeepFailureNote(NoteKind::Incomplete, path, reason);
        return true;
    }
    // No counter moved, so the file was passed over. After a stop it was merely not finished and
    // is not counted as skipped.
    if (!App().bStopFlag)
        ++m_dwSkipped;
    return false;
}

bool QSavingFilesThread::SaveByKind(tagNTDIR* e, quint8 deleted)
{
    if (m_SourceKind == kDriveDisc)
        return SaveOpticalFile(e);
    if (const FileSystemRow* row = FileSystems::ByDrive(m_SourceKind))
        return (this->*row->save)(e, deleted);
    // No saver for this file system yet: the file is passed over, never claimed.
    emit StepPrgValue();
    return false;
}

// Clears only the mark of the current list mode and takes the file out of the marked totals.
void QSavingFilesThread::UnmarkSaved(tagNTDIR* e)
{
    GlobalApp& app = App();
    if (e->bFlags & kFolderLike)
        emit CheckUncheckDirAfterSave(e->dwId, 0, e->bFileSystemCode);
    quint8* mark = nullptr;
    switch (app.bListMode) {
    case 1: mark = &e->bCheckState; break;
    case 2: mark = &e->bCheckStateFileList; break;
    case 3: mark = (e->bFlags2 & kInFilterView) ? &e->bCheckStateFiltered : nullptr; break;
    default: break;
    }
    if (mark) {
        *mark = 1;
        ListCounters& totals = app.m_CurrentMarkedTotals;
        // The totals are held at zero: with 100 bytes left and a 300-byte entry the result is 0
        // rather than a wrapped huge number.
        totals.bytes = totals.bytes > e->llSize ? totals.bytes - e->llSize : 0;
        if (totals.files > 0)
            --totals.files;
    }
    if (IsListed(e->dwId)) {
        CheckUncheckStruct info;
        info.dwId = e->dwId;
        info.pName = e->pName;
        emit CheckUncheckListAfterSave(&info, 0);
    }
    emit SetStatusText(true);
}

// Entry 0 also counts as listed while the list is empty.
bool QSavingFilesThread::IsListed(quint32 id) const
{
    const auto& ids = App().m_hashEntryAux;
    return ids.contains(id) || (ids.isEmpty() && id == 0);
}

void QSavingFilesThread::UncheckAllAfterSave()
{
    // After a stop or a file not saved the marks of what was not saved stay,
    // for the next try.
    if (!AllWritten())
        return;
    const auto& byId = App().m_hashEntryById;
    emit OnUncheckAllSelectedItem(byId.size());
    unsigned long i = 0;
    for (tagNTDIR* e : byId) {
        // Reports the first 11 entries and then each 2048th, so a large result set doesn't flood
        // the receiver with signals.
        if (i <= 10 || i % 2048 == 0)
            emit SavingProgress(i);
        ++i;
        if (!e)
            continue;
        // Clears the marks of all three list modes, while UnmarkSaved touched only the one the job
        // ran in.
        e->bCheckState = e->bCheckStateFileList = e->bCheckStateFiltered = 1;
        e->bCountedIn = 0;
    }
}

// The range test must come before the cast, which would turn a larger sector number negative. A
// short read counts as a failure, so the buffer may be partly filled when this returns false.
bool QSavingFilesThread::ReadSource(quint64 sector, void* buffer, quint32 bytes)
{
    if (m_fd < 0 || sector > quint64(std::numeric_limits<qint64>::max()))
        return false;
    return ReadDiskForUnicode(m_fd, qint64(sector), buffer, bytes, m_dwSectorSize) == qint64(bytes);
}
