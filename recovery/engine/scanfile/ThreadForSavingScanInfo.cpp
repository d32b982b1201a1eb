/*
 * Runs a save or a load of a scan file on a worker thread and holds the whole save side.
 * StartThread stores the job and run() carries it out. A save goes through SaveScannerScan and
 * SaveScan, which write the frame, the scanner's tables and then the result entries. A load must
 * first pass CheckScanFileHeader and FindSourceDrive, which decide whether the scanned drive can
 * be found again; only then are the old counts reset and LoadScanFile called. Both directions
 * share the state of App(): the current drive, the entry list, the counts and bStopFlag.
 */
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/HfsCatalogNode.h"
#include "common/SourceIdentity.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ThreadForSavingScanInfo", text);
}

// The kinds of media that are disk image files.
bool IsImageKind(quint32 kind)
{
    return kind == 5 || kind == 7 || kind == 8 || kind == 9 || kind == 16;
}

QString Latin1Field(const char* field, size_t bytes)
{
    // The text may fill the field without a closing zero, so the length is bounded by the field's
    // size.
    return QString::fromLatin1(field, qsizetype(qstrnlen(field, bytes)));
}

QString DisplayName(const Drive& d)
{
    return GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes);
}

// Compares two fixed fields up to their first zero, so leftover bytes behind it do not count. Both
// must be at least the given size, since neither needs a closing zero.
bool SameLatin1(const char* a, const char* b, size_t bytes)
{
    return qstrnlen(a, bytes) == qstrnlen(b, bytes) && std::memcmp(a, b, qstrnlen(a, bytes)) == 0;
}

// A candidate of the current drive list that is the saved source.
bool Matches(const Drive& saved, const Drive& c)
{
    const bool sameSize = SameLatin1(saved.SizeText, c.SizeText, sizeof c.SizeText);
    const bool sameModel = SameLatin1(saved.SerialNumber, c.SerialNumber, sizeof c.SerialNumber);
    // A lost volume must be found again where it was: by a search of this session
    // (same drive model, size and start), or on its disk, which a reload lists
    // without the finds: the same model, holding the volume's sectors.
    if (saved.dwFoundBySearch == 1) {
        if (c.dwParentId == 0) {
            // Counted in sectors: a volume with start 2048 and 1000 sectors ends at 3048, so with
            // 512-byte sectors the disk must hold at least 1560576 bytes. An end that is not past
            // the start means zero sectors or a wrapped sum, and is refused. A stored sector size
            // of 0 counts as 512, which keeps the division valid.
            const quint64 sector = saved.dwSectorSize ? saved.dwSectorSize : 512;
            const quint64 end = saved.llStartSector + saved.llSectorCount;
            return c.dwKind == 1 && sameModel && end > saved.llStartSector && end <= c.llTotalBytes / sector;
        }
        return sameModel && sameSize && saved.llStartSector == c.llStartSector;
    }
    // A volume matches only another volume. When neither side came from a search, model and start
    // sector must agree besides the size; otherwise size and display name decide.
    if (saved.dwParentId != 0) {
        if (c.dwParentId == 0)
            return false;
        if (saved.dwFoundBySearch == 0 && c.dwFoundBySearch == 0)
            return sameModel && sameSize && saved.llStartSector == c.llStartSector;
        return sameSize && DisplayName(saved) == DisplayName(c);
    }
    // From here on both sides must be whole disks of kind 1. With bExternal 0 the media name must
    // agree besides model and size, with 1 the display name. MissingName makes the same split for
    // disks, so the hint shows the name that was compared.
    if (c.dwParentId != 0 || saved.dwKind != 1 || c.dwKind != 1)
        return false;
    if (saved.bExternal == 0)
        return sameModel && sameSize && SameLatin1(saved.MediaName, c.MediaName, sizeof c.MediaName);
    if (saved.bExternal == 1 && saved.bSpecialMedia <= 1)
        return sameModel && sameSize && DisplayName(saved) == DisplayName(c);
    return false;
}

// The volume name has no length of its own (the display name's may be shorter):
// it runs to its first zero unit.
QString VolumeName(const Drive& d)
{
    const QString field = GetUtf16Field(d.VolumeName, sizeof d.VolumeName, sizeof d.VolumeName);
    // Without a zero unit indexOf gives -1, and left(-1) returns the whole field.
    return field.left(field.indexOf(QChar(0)));
}

// Picks the name for the hint when FindSourceDrive fails. An empty result means that no hint is
// sent.
QString MissingName(const Drive& saved)
{
    if (saved.dwParentId != 0)
        return saved.bExternal == 1 ? DisplayName(saved) : VolumeName(saved);
    if (saved.dwKind == 1) {
        if (saved.bExternal == 0)
            return Latin1Field(saved.MediaName, sizeof saved.MediaName);
        if (saved.bExternal == 1 && saved.bSpecialMedia <= 1)
            return DisplayName(saved);
        return QString();
    }
    if (saved.dwKind == 2 || (saved.dwKind >= 5 && saved.dwKind <= 9))
        return DisplayName(saved);
    return QString();
}

} // namespace

ThreadForSavingScanInfo::ThreadForSavingScanInfo(QObject* parent) : QThread(parent)
{
    App().bStopFlag = 0;
}

ThreadForSavingScanInfo::~ThreadForSavingScanInfo()
{
    m_wake.wakeAll();
    // Destroying a QThread that still runs ends the program, so the destructor blocks until run()
    // has returned.
    wait();
}

bool ThreadForSavingScanInfo::StartThread(const QString& path, bool save, quint32 followUp)
{
    // A job is refused while another runs: the callers start one only while idle.
    if (isRunning())
        return false;
    // run() takes the same mutex first, so the new thread cannot read the job before its fields
    // are set.
    QMutexLocker lock(&m_mutex);
    m_bSave = save;
    m_dwFollowUp = followUp;
    m_strPath = path;
    if (save) {
        // The file system is noted when the job is requested, not when the thread gets to run;
        // 0xFF stands for no current drive.
        const Drive* drive = App().m_pCurrentDrive;
        m_bFileSystem = drive ? drive->bFileSystem : 0xFF;
    }
    start(QThread::LowPriority);
    return true;
}

void ThreadForSavingScanInfo::run()
{
    QMutexLocker lock(&m_mutex);
    GlobalApp& app = App();
    app.bBusy = 1;
    const QString path = m_strPath;
    if (m_bSave) {
        emit SaveScanMaxProgressValue(app.dwScanCountC);
        emit SaveScanProgressValue(1);
        const FileSystemRow* row = FileSystems::ScanRow(m_bFileSystem);
        const bool written = row && SaveScannerScan(row->scanFile, row->scanner());
        // Without a row for the file system nothing was tried, and the flag keeps its earlier
        // value.
        if (row)
            app.bSavedScanFlag = written ? 1 : 0;
        // A file that was not written ends as aborted, never as saved.
        if (app.bStopFlag || !written)
            emit AbortProcess(m_dwFollowUp);
        else
            emit CompleteProcess(m_dwFollowUp);
    } else if (CheckScanFileHeader(path)) {
        // Reached only after the check has passed, so a refused file leaves the present counts and
        // current drive as they were.
        ResetBeforeLoad();
        app.bSavedScanFlag = 1;
        LoadScanFile(path);
        // Sent even when LoadScanFile stopped early, with the totals reached by then; the reason
        // stays in LoadError().
        emit HideMacFileSysWidget(GlobalApp::GetTotalSizeString(app.qwFoundSize, app.dwFileCount, app.dwScanCountB));
        emit SetExpandedTree();
        emit ShowRootChildItems(!app.bStopFlag);
    }
    app.bBusy = 0;
    // Cleared at the end, because both branches above still read it to tell a stopped job from a
    // finished one.
    app.bStopFlag = 0;
}

bool ThreadForSavingScanInfo::CheckScanFileHeader(const QString& path)
{
    ScanFile::Reader in;
    // A file that cannot be opened is no scan file.
    if (!in.Open(path)) {
        emit NotValidFile();
        return false;
    }
    ScanFile::Frame frame;
    if (!ScanFile::ReadFrame(in, &frame)) {
        emit NotValidFile();
        return false;
    }
    Drive saved;
    // Only the StoredDrive part comes from the file; what Drive adds keeps its initial values.
    // Addresses in the pointer slots would mean nothing in this process, so they are cleared
    // before use.
    std::memcpy(static_cast<void*>(static_cast<StoredDrive*>(&saved)), frame.drive, sizeof(StoredDrive));
    saved.ClearPointerSlots();
    return FindSourceDrive(saved);
}

// Searches in one of three ways: image media and drives with dwFoundBySearch 2 by their file on
// disk, drives with a source identity by that identity, and the others by comparison with the
// drive list.
bool ThreadForSavingScanInfo::FindSourceDrive(const Drive& saved)
{
    GlobalApp& app = App();
    const QString imagePath = GetUtf16Field(saved.DevicePath, sizeof saved.DevicePath, saved.dwDevicePathBytes);
    bool found = false;
    if (IsImageKind(saved.dwKind) || saved.dwFoundBySearch == 2) {
        found = QFileInfo(imagePath).isFile();
    } else if (HasSourceIdentity(saved)) {
        // The volume itself, whatever disk name it has now.
        found = !FindSourceByIdentity(saved).isEmpty();
    } else {
        // A lost volume matches like any other volume: by its name, size and place.
        QMutexLocker lock(&DriveListLock());
        for (const Drive* c = pDriveListStart; c && !found; c = c->pNext) {
            if (!Matches(saved, *c))
                continue;
            // The device name the file was read through must still be this drive.
            const QString path = GetUtf16Field(c->DevicePath, sizeof c->DevicePath, c->dwDevicePathBytes);
            // Device names are compared only when both are known. A drive that matches under
            // another device name is passed over and the search goes on.
            if (!imagePath.isEmpty() && !path.isEmpty() && path != imagePath)
                continue;
            found = true;
        }
    }
    if (found)
        return true;
    // Cleared first, so a drive without a usable name does not leave the hint of an earlier file
    // behind.
    app.strDriveHint.clear();
    const QString name = MissingName(saved);
    if (!name.isEmpty()) {
        app.strDriveHint = name;
        emit HintOfDrive(name);
    }
    return false;
}

void ThreadForSavingScanInfo::ResetBeforeLoad()
{
    GlobalApp& app = App();
    app.m_pCurrentDrive = nullptr;
    app.m_CurrentMarkedTotals = ListCounters();
    app.dwFileCount = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
}

bool ThreadForSavingScanInfo::OpenForWriting(ScanFile::Writer& out)
{
    if (out.Open(m_strPath))
        return true;
    emit ScanFileStatus(Tr("Invalid Handle"));
    return false;
}

bool ThreadForSavingScanInfo::FinishFile(ScanFile::Writer& out, quint8 code)
{
    // WriteEntries returns no result of its own, so the outcome of Finish() decides whether the
    // file counts as written.
    WriteEntries(out, code);
    if (out.Finish())
        return true;
    emit ScanFileStatus(Tr("Writing the scan file failed."));
    return false;
}

// Stores an entry as one length byte, the fixed record and the name's UTF-16 units without a
// closing zero, the order in which ReplayEntries reads them. A name of 5 units thus adds 1 byte
// before the record and 10 after it.
void ThreadForSavingScanInfo::WriteEntries(ScanFile::Writer& out, quint8 code)
{
    QMutexLocker lock(&ResultLock());
    const CarvedLocation carved = CarvedLocationOf(code);
    const FileSystemRow* row = FileSystems::ByScanFile(code);
    const bool catalog = row && row->catalogTree;
    ulong counter = 1;
    for (const tagNTDIR* e = App().m_pEntryList; e && out.Ok(); e = e->pNext) {
        // Type folders of the file-type view are made again from the files.
        if (!IsFolder(*e) || e->dwFileTypeCode == 0) {
            const quint8 n = quint8(ScanFile::WideLength(e->pName));
            // Works on a copy: pointer slots and location are changed for the file, while the
            // entry in the list keeps its own.
            StoredNTDIR rec = *e;
            rec.ClearPointerSlots();
            ScanFile::StoreEntryLocation(&rec, carved);
            out.Write(&n, 1);
            out.WriteRecord(rec);
            const QString name = QString::fromUtf16(e->pName, n);
            // n was counted before the swap, so the swap must keep the length. The swapped string
            // is a temporary that lives until Write returns.
            out.Write(catalog ? SwapCatalogSeparators(name).utf16() : name.utf16(), qint64(n) * 2);
        }
        // Skipped type folders count as well. Progress is sent after the first entry, when the
        // counter becomes 2, and then at 50, 100 and so on.
        ++counter;
        if (counter % 50 == 0 || counter == 2)
            emit SaveScanProgressValue(counter);
    }
}

// Saving and replaying both ask here, so locations are stored and loaded by the same scanner's
// answer. A code without a row or scanner gives a default CarvedLocation.
CarvedLocation ThreadForSavingScanInfo::CarvedLocationOf(quint8 code)
{
    const FileSystemRow* row = FileSystems::ByScanFile(code);
    const FileSysScanner* fs = row ? row->scanner() : nullptr;
    return fs ? fs->CarvedFileLocation() : CarvedLocation();
}

bool ThreadForSavingScanInfo::SaveScan(quint8 code, const std::function<bool(ScanFile::Header*)>& fill,
                                       const std::function<void(ScanFile::Writer&)>& tables)
{
    const Drive* drive = App().m_pCurrentDrive;
    ScanFile::Header header;
    // An empty fill is how SaveScannerScan reports that there is no scanner.
    if (!drive || !fill) {
        emit ScanFileStatus(Tr("There is no scan to save."));
        return false;
    }
    // The header is settled before the file is opened, so a scan that cannot be stored leaves a
    // file already at that path untouched.
    if (!fill(&header)) {
        emit ScanFileStatus(Tr("This scan cannot be stored in a scan file."));
        return false;
    }
    ScanFile::FillCommonHeader(&header, *drive, code);
    ScanFile::Writer out;
    if (!OpenForWriting(out))
        return false;
    ScanFile::WriteFrame(out, header, *drive, ScanFile::DateText(), FileSysScanner::SourceSectorSize(*drive));
    if (tables)
        tables(out);
    return FinishFile(out, code);
}

// The nodes that this scan handed over (when their keeper still holds them)
// come first, then the scanner's own tables.
bool ThreadForSavingScanInfo::SaveScannerScan(quint8 code, const FileSysScanner* fs)
{
    if (!fs)
        return SaveScan(code, nullptr, nullptr);
    const FileSystemRow* keeperRow = FileSystems::NodeKeeper();
    const FileSysScanner* keeper = keeperRow ? keeperRow->scanner() : nullptr;
    // The keeper adds nothing when it is itself the scanner being saved, or when it no longer
    // holds the nodes of this scan's source.
    if (keeper == fs || (keeper && !keeper->HoldsNodesHandedOverFrom(fs->HfsNodeSource())))
        keeper = nullptr;
    return SaveScan(
        code,
        [fs, keeper](ScanFile::Header* h) {
            return fs->FillScanFileHeader(h) && (!keeper || keeper->FillHandedOverNodeHeader(h));
        },
        [fs, keeper](ScanFile::Writer& out) {
            // ReadSections relies on this order when the file is loaded.
            if (keeper)
                keeper->WriteFoundNodeLists(out);
            fs->WriteScanFileTables(out);
        });
}
