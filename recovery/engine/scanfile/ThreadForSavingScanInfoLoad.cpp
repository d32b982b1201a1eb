/*
 * Rebuilds a saved scan in memory from its scan file. LoadScanFile reads the frame, makes the
 * stored drive the current one, lets ReadSections restore the scanner, and leaves the rest of the
 * file to ReplayEntries, which feeds the result store entry by entry. File systems with a catalog
 * tree take their own path: ReplayHfsRecord hangs folders under their parents, IndexHfsFile enters
 * files in the list and lookup tables, and PlaceHeldFolders afterwards places folders read before
 * their parent. The sections lie one behind the other in the file, so the reading order is fixed.
 * Counts are kept in App(), and ResetBeforeLoad has to run first.
 */
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include "common/Drive.h"
#include "common/HfsCatalogNode.h"
#include "common/SourceIdentity.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/ForeignNodeSource.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QMutexLocker>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("ThreadForSavingScanInfo", text);
}

// The drive record of the loaded scan; it is not part of the drive list.
Drive& LoadedDrive()
{
    static Drive drive;
    return drive;
}

// Hands insert() a temporary copy, so its reference parameters do not bind to the fields of the
// record itself.
template <class T>
T ByValue(T value)
{
    return value;
}

// The nodes another file system's deep scan handed over come first in its
// sections; their keeper gets them back with the geometry of that hand-over.
bool ReadHandedOverNodes(ScanFile::Reader& in, const ScanFile::Header& h, const FileSysScanner& fs)
{
    const FileSystemRow* keeper = FileSystems::NodeKeeper();
    // True here means that there was nothing to read, not that nodes were restored.
    if (!keeper || !ScanFile::AnnouncesFoundNodes(h))
        return true;
    return FileSystems::ScannerOf(*keeper)->ReadHandedOverNodes(in, h, fs.HfsNodeSource());
}

} // namespace

// Returns false so that a caller can record the reason, report it and give up in one statement.
bool ThreadForSavingScanInfo::Refuse(const QString& why)
{
    m_strLoadError = why;
    emit ScanFileStatus(why);
    return false;
}

bool ThreadForSavingScanInfo::LoadScanFile(const QString& path)
{
    GlobalApp& app = App();
    m_strLoadError.clear();
    // Folders of an earlier load must go: ids can repeat from file to file, and a stale entry
    // would offer an item of the old tree as parent.
    m_FolderItems.clear();
    m_FolderIndex.clear();
    m_llLastParent = 0;
    {
        QMutexLocker lock(&ResultLock());
        app.m_listTypeCodes.clear();
    }
    if (!m_pStore)
        return Refuse(Tr("There is no results window for the scan file."));
    ScanFile::Reader in;
    if (!in.Open(path))
        return Refuse(Tr("The scan file cannot be opened."));
    ScanFile::Frame frame;
    if (!ScanFile::ReadFrame(in, &frame))
        return Refuse(Tr("This file is not a scan file, or it is damaged."));

    Drive& drive = LoadedDrive();
    // The same object serves each load, so it is reset first; otherwise members outside
    // StoredDrive would carry over from the last scan.
    drive = Drive();
    std::memcpy(static_cast<void*>(static_cast<StoredDrive*>(&drive)), frame.drive, sizeof(StoredDrive));
    drive.ClearPointerSlots();
    // A file without the whole start (zero there) keeps the record's low half.
    const quint64 hfsStart = frame.header.U64(ScanFile::kHfsStartOffset);
    // With a stored whole start of 4294969344 the low half is 2048. If the record also says 2048,
    // the whole value is taken; a zero in the file does not match that record, which then keeps
    // its 2048.
    if (quint32(hfsStart) == drive.dwHfsStart)
        SetHfsStart(&drive, hfsStart);
    // Must come before ReadSections, because the scanner is restored from this header and has to
    // get the present device name.
    FollowSourceVolume(&frame.header, &drive);
    app.m_pCurrentDrive = &drive;

    if (!ReadSections(in, frame))
        return Refuse(Tr("The scan file is damaged: its tables are cut short."));
    // Byte 84 of the header is the code that picks the file system. The value at 36 is the entry
    // count, which serves only as the progress maximum; the replay itself runs to the end of the
    // file.
    ReplayEntries(in, frame.header.U8(84), frame.header.U32(36));
    PlaceHeldFolders();
    // ReplayEntries may have stopped at a cut-short entry. What was read before it stays in place,
    // but the load does not count as complete.
    return m_strLoadError.isEmpty();
}

// A volume the file knows by its identity is read where it lies now: the
// record and the header (which the scanners restore from) name that device,
// and the identity is that of the device now.
void ThreadForSavingScanInfo::FollowSourceVolume(ScanFile::Header* header, Drive* drive)
{
    const QString path = FindSourceByIdentity(*drive);
    // Without a match the device name stored in the file stays in use.
    if (path.isEmpty())
        return;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, path);
    ScanFile::SetDeviceName(header, path);
    // A mark the failing disk no longer gives stays the one it had.
    StampSourceIdentity(drive, true);
}

bool ThreadForSavingScanInfo::ReadSections(ScanFile::Reader& in, const ScanFile::Frame& frame)
{
    const ScanFile::Header& h = frame.header;
    const FileSystemRow* row = FileSystems::ByScanFile(h.U8(84));
    // An unknown code has no scanner to restore. ReplayEntries then reads to the end without
    // showing anything.
    if (!row)
        return true;
    FileSysScanner* fs = FileSystems::ScannerOf(*row);
    // The scanner's old data is dropped before the header values go in, and a later failure in the
    // tables does not bring it back.
    fs->FreeScanData();
    fs->RestoreFromScanFile(h);
    if (const Drive* drive = App().m_pCurrentDrive)
        FileSystems::NoteScannedAs(drive->bFileSystem, *row);
    // The keeper's own tables hold its nodes.
    return (row->keepsHandedOverNodes || ReadHandedOverNodes(in, h, *fs)) && fs->ReadScanFileTables(in, h);
}

void ThreadForSavingScanInfo::ReplayEntries(ScanFile::Reader& in, quint8 code, quint32 entryCount)
{
    GlobalApp& app = App();
    const QString suffix = QLatin1Char(' ') + Tr("Entries Found");
    const FileSystemRow* row = FileSystems::ByScanFile(code);
    const int mode = row ? row->mode : 0;
    m_pStore->SetSource(row);
    const CarvedLocation carved = CarvedLocationOf(code);
    ulong progress = 0;
    while (!app.bStopFlag && !in.AtEnd()) {
        quint8 n = 0;
        tagNTDIR record;
        // The length byte allows at most 255 units, so at least five zero units remain behind the
        // name and WideLength finds its end.
        char16_t name[260] = {};
        if (!in.Read(&n, 1) || !in.Read(static_cast<StoredNTDIR*>(&record), ScanFile::kEntryBytes)
            || !in.Read(name, qint64(n) * 2)) {
            Refuse(Tr("The scan file is cut short: the last entry was left out."));
            break;
        }
        record.ClearPointerSlots();
        ScanFile::LoadEntryLocation(&record, carved);
        const QString text = QString::fromUtf16(name, ScanFile::WideLength(name));
        if (row && row->catalogTree) {
            ReplayHfsRecord(&record, SwapCatalogSeparators(text), entryCount);
        } else if (mode) {
            // ResetBeforeLoad set this count to 0, so the first record lands here. It creates the
            // root and is not added as an entry.
            if (app.dwScanCountC == 0) {
                // The first record stands for the volume's root.
                app.dwScanCountC = 1;
                app.dwScanCountB += 1;
                emit SetMaxProgressValue(entryCount);
                progress = 1;
                emit SetProgressValue(progress);
                m_pStore->CreateTreeRoot(mode);
                emit SetStatusMsg(false);
                continue;
            }
            app.dwScanCountC += 1;
            if (IsFolder(record)) {
                app.dwScanCountB += 1;
            } else {
                app.qwFoundSize += record.llSize;
                app.dwFileCount += 1;
            }
            m_pStore->AddEntryToTree(&record, name, mode);
            emit SetStatusMsg(false);
        } else {
            continue;   // a file-system code without a reader: nothing to show
        }
        emit ProcessInfo(QString::number(app.dwScanCountC) + suffix);
        emit SetProgressValue(++progress);
        emit SetStatusMsg(false);
    }
}

// Places one catalog record. Say the root has id 2, followed by folders 20 (parent 2), 30 (parent
// 20) and 40 (parent 50): 20 goes straight under the root, because 2 is still the last parent; 30
// is looked up and goes under 20; 40 is held, because 50 has not been placed yet.
void ThreadForSavingScanInfo::ReplayHfsRecord(tagNTDIR* record, const QString& name, quint32 entryCount)
{
    GlobalApp& app = App();
    if (!IsFolder(*record)) {
        IndexHfsFile(*record, name);
        return;
    }
    // The first folder becomes the root entry of the list. Its tree item is made only when another
    // folder arrives.
    if (!app.m_pEntryList) {
        emit SetMaxProgressValue(entryCount);
        tagNTDIR* root = m_pStore->NewRootEntry(record->dwId);
        if (root)
            root->bFileSystemCode = record->bFileSystemCode;
        app.dwScanCountC += 1;
        return;
    }
    if (app.dwScanCountB == 0) {
        app.dwScanCountB = 1;
        m_pStore->CreateMacTree();
        const quint32 rootId = app.m_pEntryList->dwId;
        // The root is entered like any other folder, so children that come later find it by the
        // same lookup.
        m_FolderIndex.insert(rootId, m_FolderItems.size());
        m_FolderItems.emplace_back(rootId, app.m_pRootItem);
        m_llLastParent = rootId;
    }
    const quint32 parent = record->dwParentId;
    // The parent item is handed over through app.m_pRootItem. Siblings in a row reuse it without a
    // lookup, so m_llLastParent and m_pRootItem have to change together.
    if (parent != m_llLastParent) {
        const auto it = m_FolderIndex.constFind(parent);
        if (it == m_FolderIndex.cend()) {
            // Its parent comes later in the file: placed after the replay.
            m_HeldFolders.insert(parent, HeldFolder{*record, name});
            return;
        }
        app.m_pRootItem = m_FolderItems[*it].second;
        m_llLastParent = parent;
    }
    QTreeWidgetItem* item = m_pStore->AddMacEntryToTree(record, name);
    // The size before the append is the index of the slot the next line fills. If an id repeats,
    // later lookups find the newer folder.
    m_FolderIndex.insert(record->dwId, m_FolderItems.size());
    m_FolderItems.emplace_back(record->dwId, item);
}

void ThreadForSavingScanInfo::IndexHfsFile(const tagNTDIR& record, const QString& name)
{
    GlobalApp& app = App();
    // A file before any root has no list to join.
    if (!app.m_pEntryList)
        return;
    tagNTDIR* node = m_pStore->AppendNode(record);
    if (!node)
        return;
    app.dwScanCountC += 1;
    app.dwFileCount += 1;
    app.qwFoundSize += node->llSize;
    node->dwModDate = node->dwModTime;
    node->bCheckState = 2;
    // A file without a name goes by its id, so id 57 is named "57".
    const QString text = name.isEmpty() ? QString::number(node->dwId) : name;
    m_pStore->TypeFile(node, text, false);
    // The node outlives text, so it gets its own copy with a closing zero.
    char16_t* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.utf16(), size_t(text.size()) * 2);
    copy[text.size()] = 0;
    node->pName = copy;
    QMutexLocker lock(&ResultLock());
    app.m_mapMac.insert(ByValue(node->dwId), ByValue(node->dwId));
    app.m_hashEntryById.insert(ByValue(node->dwId), node);
    app.m_hashParentById.insert(ByValue(node->dwId), ByValue(node->dwParentId));
    app.m_hashChildrenByParent.insert(ByValue(node->dwParentId), node);
    // Either bit of 0x60 is enough. A node with parent 20 and type code 900 is then entered as a
    // child under both numbers.
    if (node->bFlags2 & 0x60) {
        app.m_hashEntryByKey.insert(ByValue(node->dwFileTypeCode), node);
        app.m_hashChildrenByParent.insert(ByValue(node->dwFileTypeCode), node);
    }
}

void ThreadForSavingScanInfo::PlaceHeldFolders()
{
    GlobalApp& app = App();
    // The list grows while it is walked: folders placed here take their own held children.
    for (size_t i = 0; i < m_FolderItems.size() && !m_HeldFolders.isEmpty() && !app.bStopFlag; ++i) {
        // A copy, not a reference: emplace_back below may move the vector's storage.
        const auto [id, item] = m_FolderItems[i];
        const QList<HeldFolder> held = m_HeldFolders.values(id);
        // Taken out before they are placed, so a second folder with the same id does not place
        // them again.
        m_HeldFolders.remove(id);
        for (HeldFolder h : held) {
            app.m_pRootItem = item;
            QTreeWidgetItem* own = m_pStore->AddMacEntryToTree(&h.record, h.name);
            m_FolderIndex.insert(h.record.dwId, m_FolderItems.size());
            m_FolderItems.emplace_back(h.record.dwId, own);
        }
    }
    // Folders whose parent did not turn up, or that a stop left over, are dropped here so that
    // they cannot slip into the next load.
    m_HeldFolders.clear();
}
