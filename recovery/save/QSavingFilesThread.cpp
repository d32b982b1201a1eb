/*
 * Copies marked entries from the scanned source into a folder tree at the destination, on a thread
 * of its own. StartThread stores the job, and run() opens the source and walks the tree with
 * SaveFolder, which makes a folder, saves its files through SaveEntry and then descends into its
 * subfolders. SaveByKind picks the saver by file system, and each saved file loses its mark at
 * once. A stop is requested through GlobalApp::bStopFlag, tested between entries, and the user
 * interface is kept informed by signals.
 */
#include "recovery/save/QSavingFilesThread.h"

#include "common/Drive.h"
#include "common/SafeName.h"
#include "common/SectorRead.h"
#include "platform/RecoveredFile.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/hfs/MacFileSys.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/tagNTDIR.h"

#include <QDir>
#include <QSet>

#include <unistd.h>

namespace {

constexpr quint8 kFolderAttribute = 0x10;
constexpr quint8 kInFilterView = 0x04;     // bFlags2: the entry matched the current filter
constexpr quint8 kFolderLike = 0x40 | 0x80; // bFlags: an entry the folder tree shows as a folder
constexpr int kMaxFolderDepth = 512;       // far deeper than any real tree

// The first entry of a walk's folder is the destination's "#Root".
const QString kRootFolder = QStringLiteral("#Root");

} // namespace

// A node of a folder's child list.
struct QSavingFilesThread::ChildNode {
    // The nodes belong to the SaveFolder call that collected them; the entries they point to are
    // borrowed and must not be deleted with them.
    ChildNode* pNext = nullptr;
    tagNTDIR* pEntry = nullptr;
};

QSavingFilesThread::QSavingFilesThread(QObject* parent)
    : QThread(parent)
{
    App().bStopFlag = 0;
}

QSavingFilesThread::~QSavingFilesThread()
{
    // A thread asleep on the condition has to be woken first, or wait() could block for good. The
    // object must outlive run(), which uses its members.
    m_WaitCondition.wakeAll();
    wait();
}

bool QSavingFilesThread::StartThread(const QString& destination, quint8 saveAll, tagNTDIR* root,
                                     quint32 markedFiles)
{
    // A second request while a job runs is refused; it never stops the job.
    if (isRunning())
        return false;
    GlobalApp& app = App();
    // The job is written completely before start(), since run() reads these fields without a lock
    // against this method.
    m_strDestination = destination;
    m_bSaveAll = saveAll;
    m_pRoot = root;
    m_dwRootId = root ? root->dwId : 0;
    m_dwMarkedFiles = markedFiles;
    m_pNtfsHostRecords = nullptr;
    m_bRootFolderPending = true;
    QString device;
    m_SourceKind = SourceKindOf(&device);
    // The name is empty for an optical source or when no drive is selected; the paths already set
    // then stay in force.
    if (!device.isEmpty()) {
        app.strSourcePath = device;
        app.strDevicePath = device;
    }
    start(QThread::LowPriority);
    return true;
}

// Gives the number that SaveByKind switches on. 0xFF, for no drive, has no saver there, so files
// of such a job count as failed.
quint8 QSavingFilesThread::SourceKindOf(QString* device)
{
    const GlobalApp& app = App();
    if (app.bOpticalSource)
        return 5;
    const Drive* d = app.m_pCurrentDrive;
    if (!d)
        return 0xFF;
    *device = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
    return d->bFileSystem;
}

// Caps the length at 255 units: a name of 300 is cut to 255, and an empty one gives 0, which
// SaveFolder skips.
int QSavingFilesThread::NameLength(const char16_t* name)
{
    return ResultStore::NameLength(name) > 255 ? 255 : int(ResultStore::NameLength(name));
}

QString QSavingFilesThread::DestinationName(const char16_t* name) const
{
    // HFS names are in the store as shown (SwapCatalogSeparators).
    return SafePathComponent(QString::fromUtf16(name, NameLength(name)));
}

QString QSavingFilesThread::CurrentFolder() const
{
    // The worker changes this string while it walks, so the copy is taken under the lock.
    QMutexLocker lock(&m_FolderLock);
    return m_strCurrentFolder;
}

void QSavingFilesThread::run()
{
    QMutexLocker lock(&m_Mutex);
    GlobalApp& app = App();
    emit ProcessStart();
    app.bBusy = 1;
    app.bStopFlag = 0;
    // Answers given during an earlier job must not decide name conflicts in this one.
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    m_nReadErrorAnswer = 10;
    m_nReadErrorForAll = 0;
    m_dwSaved = m_dwFailed = m_dwIncomplete = 0;
    m_bStopped = false;
    m_pMac = app.m_pMacFileSys;
    // Sector numbers passed to ReadSource count in this unit: the volume's own for HFS sources
    // with a scanner, otherwise 512.
    m_dwSectorSize = m_pMac && (m_SourceKind == 0 || m_SourceKind == 1) ? m_pMac->SectorSize() : 512;
    // A descriptor below zero does not end the job; ReadSource then refuses each read.
    m_fd = OpenDevice(app.strSourcePath);

    emit SetProgressMsg1(tr("Saving Files..."));
    emit SetProgressRange(m_dwMarkedFiles);
    SaveFolder(m_pRoot, m_dwRootId, m_strDestination, 0);
    // Copied before UncheckAllAfterSave, which relies on it to keep the marks, and before the flag
    // is cleared below.
    m_bStopped = app.bStopFlag != 0;
    UncheckAllAfterSave();

    CloseDevice(m_fd);
    m_fd = -1;
    emit ProcessFinish();
    app.bBusy = 0;
    app.bStopFlag = 0;
}

// Saves one folder and, by recursion, those below it. The result is 0 when the folder cannot be
// made, and nothing beneath it is saved then; the caller goes on with the next sibling.
quint8 QSavingFilesThread::SaveFolder(tagNTDIR* folder, quint32 id, const QString& name, quint8 deleted)
{
    GlobalApp& app = App();
    const quint8 code = folder ? folder->bFileSystemCode : 0;
    ChildNode* list = CollectChildren(id, code);
    auto freeList = [&list] {
        while (list) {
            ChildNode* next = list->pNext;
            delete list;
            list = next;
        }
    };

    // Kept so that the current folder can be put back at the end; the siblings that follow build
    // their paths on it.
    const QString parentFolder = CurrentFolder();
    QString here;
    QString shownName = name;
    // The first call of a job makes "#Root" in the destination, whatever name it was given. With
    // /out as destination, a subfolder Photos becomes /out/#Root/Photos.
    if (m_bRootFolderPending) {
        m_bRootFolderPending = false;
        shownName = kRootFolder;
        here = QDir::cleanPath(QDir(m_strDestination).absolutePath());
        if (!MakeFolderIn(here, kRootFolder)) {
            freeList();
            return 0;
        }
        here += QLatin1Char('/') + kRootFolder;
    } else {
        const QString component = SafePathComponent(name);
        if (parentFolder.isEmpty() || !MakeFolderIn(parentFolder, component)) {
            freeList();
            return 0;
        }
        here = parentFolder + QLatin1Char('/') + component;
    }
    {
        QMutexLocker folderLock(&m_FolderLock);
        m_strCurrentFolder = here;
    }
    emit SetProgressMsg2(tr("Folder") + QStringLiteral(": ") + QDir::toNativeSeparators(here + QLatin1Char('/')));

    // The folder's files are written before its subfolders, while the current folder is still this
    // one.
    SaveEntry(list, deleted);

    // info.pName points into this string, so it has to live until the last list signal. Receivers
    // get pointers to this call's locals and must not keep them.
    const std::u16string folderName = (id == 0 ? kRootFolder : shownName).toStdU16String();
    CheckUncheckStruct info;
    info.dwId = id;
    info.pName = folderName.c_str();
    const bool listed = IsListed(id);
    if (listed)
        emit CheckUncheckListAfterSave(&info, 1);
    emit CheckUncheckDirAfterSave(id, 1, code);

    // Depth bounds a walk over parent links that loop.
    ++m_nDepth;
    // The top folder runs this loop at depth 1. A folder reached at depth 512 still gets its own
    // files, but its subfolders are not entered.
    for (ChildNode* n = list; n && !app.bStopFlag && m_nDepth < kMaxFolderDepth; n = n->pNext) {
        tagNTDIR* child = n->pEntry;
        if (!child || !(child->bAttributes & kFolderAttribute) || child == folder)
            continue;
        if (app.bListMode == 1 && child->dwId == 0 && child->dwParentId == 0)
            continue;
        if (app.bListMode == 3 && !(child->bFlags2 & kInFilterView))
            continue;
        const int length = NameLength(child->pName);
        if (length == 0)
            continue;
        SaveFolder(child, child->dwId, DestinationName(child->pName), child->bFlags & 0x01);
    }
    --m_nDepth;

    // After a stop the folder may be half done, so its tick and the folder total are left alone.
    if (!app.bStopFlag) {
        if (listed)
            emit CheckUncheckListAfterSave(&info, 0);
        emit CheckUncheckDirAfterSave(id, 0, code);
        if (app.m_CurrentMarkedTotals.folders > 0) {
            --app.m_CurrentMarkedTotals.folders;
            emit SetStatusText(true);
        }
    }
    {
        QMutexLocker folderLock(&m_FolderLock);
        m_strCurrentFolder = parentFolder;
    }
    freeList();
    return 1;
}

// Builds the list of entries to visit under a folder, or under a type code in mode 2. Mark 3 is
// taken as well as 2, so that a partly marked folder is entered; SaveEntry later drops files that
// are not fully marked. The caller frees the nodes.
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
            // An entry whose id and parent are both 0 would be its own child, so it is left out.
            take = e->dwParentId == id && (e->dwId || e->dwParentId)
                   && (m_bSaveAll || e->bCheckState == 2 || e->bCheckState == 3) && PassesFileSystemTest(*e, code);
            break;
        case 2:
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

// An entry directly under the volume's root passes with any code; deeper ones need the folder's
// code. On NTFS, parent 5 passes at once, while parent 40 passes only if the codes are equal. A
// familyRoot of 0 switches the shortcut off.
bool QSavingFilesThread::PassesFileSystemTest(const tagNTDIR& e, quint8 code) const
{
    if (App().bOpticalSource)
        return true;
    quint32 familyRoot = 0;
    switch (m_SourceKind) {
    case 0: case 1: familyRoot = 2; break;
    case 2: case 3: case 6: familyRoot = 1; break;
    case 4: familyRoot = 5; break;
    default: break;
    }
    return (familyRoot && e.dwParentId == familyRoot) || e.bFileSystemCode == code;
}

int QSavingFilesThread::SaveEntry(ChildNode* list, quint8 deleted)
{
    GlobalApp& app = App();
    for (ChildNode* n = list; n && !app.bStopFlag; n = n->pNext) {
        tagNTDIR* e = n->pEntry;
        if (!e || (e->bAttributes & kFolderAttribute))
            continue;
        if (!m_bSaveAll) {
            bool marked = false;
            switch (app.bListMode) {
            case 1: marked = e->bCheckState == 2; break;
            case 2: marked = e->bCheckStateFileList == 2; break;
            case 3: marked = (e->bFlags2 & kInFilterView) && e->bCheckStateFiltered == 2; break;
            default: break;
            }
            if (!marked)
                continue;
        }
        if (!GlobalApp::IsMaskedExtension(e->pName, app.m_pMaskList, app.bExcludeMasks))
            continue;
        // Only a file reported as saved loses its mark; a failed one keeps it at this point.
        if (SaveByKind(e, deleted)) {
            ++m_dwSaved;
            UnmarkSaved(e);
        }
    }
    return 1;
}

bool QSavingFilesThread::SaveByKind(tagNTDIR* e, quint8 deleted)
{
    switch (m_SourceKind) {
    case 0:
    case 1:
        return SaveHfsFile(e, deleted);
    case 2:
        return SaveFatFile(e, deleted);
    case 3:
        return SaveExFatFile(e, deleted);
    case 5:
        return SaveOpticalFile(e);
    case 6:
        return SaveApfsFile(e, deleted);
    case 4:
        return SaveNtfsFile(e, deleted);
    default:
        // No saver for this file system yet: the file is counted, never claimed.
        emit StepPrgValue();
        ++m_dwFailed;
        return false;
    }
}

void QSavingFilesThread::UnmarkSaved(tagNTDIR* e)
{
    GlobalApp& app = App();
    // Entries that the folder tree shows as folders have a check box there too, which must be
    // cleared separately.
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
        // Held at zero because the totals are unsigned: 500 bytes less an 800-byte file gives 0,
        // not a huge number.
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

// An empty table still counts id 0 as listed, so the top folder gets its list signals.
bool QSavingFilesThread::IsListed(quint32 id) const
{
    const auto& ids = App().m_hashEntryAux;
    return ids.contains(id) || (ids.isEmpty() && id == 0);
}

void QSavingFilesThread::UncheckAllAfterSave()
{
    // After a stop the marks of what was not saved stay, for the next try.
    if (m_bStopped)
        return;
    const auto& byId = App().m_hashEntryById;
    emit OnUncheckAllSelectedItem(byId.size());
    unsigned long i = 0;
    for (tagNTDIR* e : byId) {
        // Reports entries 0 to 10 and then each 2048th, so a large table does not flood the
        // receiver with signals.
        if (i <= 10 || i % 2048 == 0)
            emit SavingProgress(i);
        ++i;
        if (!e)
            continue;
        // Clears the marks of all three list modes, not just the current one, whether or not the
        // entry was saved.
        e->bCheckState = e->bCheckStateFileList = e->bCheckStateFiltered = 1;
        e->bCountedIn = 0;
    }
}

bool QSavingFilesThread::ReadSource(quint64 sector, void* buffer, quint32 bytes)
{
    // A sector above the signed 64-bit maximum would turn negative in the cast below.
    if (m_fd < 0 || sector > quint64(std::numeric_limits<qint64>::max()))
        return false;
    // A short read counts as a failure: 2048 bytes returned for 4096 requested gives false.
    return ReadDiskForUnicode(m_fd, qint64(sector), buffer, bytes, m_dwSectorSize) == qint64(bytes);
}
