#include "recovery/engine/results/ResultStore.h"

#include "common/Drive.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/results/ExtensionPredicates.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/engine/results/ResultTreeView.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QSettings>

#include <cstring>
#include <new>

namespace {

constexpr quint32 kMaxNameUnits = 255;
constexpr quint32 kExpandEvery = 512;
constexpr quint64 kMaxPreviewBytes = 2097152;
constexpr qint64 kSettingsMaxAgeMs = 1000;
const char* const kFolderIcon = ":/images/Resources/img_Folder.png";
const char* const kDeletedFolderIcon = ":/images/Resources/img_FolderDeleted.png";
const char* const kAudioTrackIcon = ":/images/CDDVD/audiotrack.png";

// Packed fields go to the hashes as copies: their references would be misaligned.
template <typename T>
T ByValue(T value)
{
    return value;
}

bool IsDeleted(const tagNTDIR& e) { return e.bFlags & 0x01; }
bool IsAudioTrack(const tagNTDIR& e) { return e.bAttributes & 0xC0; }

QString Translated(const char* text)
{
    return QCoreApplication::translate("ScanResults", text);
}

QString NameText(const char16_t* name)
{
    return name ? QString::fromUtf16(name, ResultStore::NameLength(name)) : QString();
}

// A zero-terminated copy for a node; null when it cannot be allocated.
char16_t* CopyName(const QString& text)
{
    const qsizetype units = qMin<qsizetype>(text.size(), kMaxNameUnits);
    char16_t* copy = new (std::nothrow) char16_t[units + 1]();
    if (copy)
        std::memcpy(copy, text.utf16(), size_t(units) * sizeof(char16_t));
    return copy;
}

// The folder entry listed under an id that the new entry hangs under. Ids repeat
// across file systems: one of the entry's own file system wins, then one with
// an item, then the earliest listed.
tagNTDIR* FindFolderEntry(quint32 id, quint8 fileSystemCode)
{
    const auto& byId = App().m_hashEntryById;
    tagNTDIR* best = nullptr;
    int bestScore = -1;
    for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it) {
        tagNTDIR* e = it.value();
        if (!IsFolder(*e))
            continue;
        const int score = (e->bFileSystemCode == fileSystemCode ? 2 : 0) + (e->pTreeItem ? 1 : 0);
        if (score >= bestScore) {   // later in the walk: added earlier
            best = e;
            bestScore = score;
        }
    }
    return best;
}

QString OpticalIcon(const tagNTDIR& e)
{
    static const char* const byDiscFs[] = {":/images/CDDVD/boot.png", ":/images/CDDVD/iso.png",
                                           ":/images/CDDVD/jol.png", ":/images/CDDVD/udf.png",
                                           ":/images/CDDVD/hfs.png"};
    if (e.dwId == 0)
        return QString();
    if (e.dwId < 100)
        return QStringLiteral(":/images/CDDVD/session.png");
    if (e.dwId < 200)
        return QStringLiteral(":/images/CDDVD/track.png");
    if (e.dwId < 500)
        return e.DiscFsKind < 5 ? QString::fromLatin1(byDiscFs[e.DiscFsKind]) : QString();
    if (IsAudioTrack(e))
        return QString::fromLatin1(kAudioTrackIcon);
    return QString::fromLatin1(IsDeleted(e) ? kDeletedFolderIcon : kFolderIcon);
}

TreeItemDesc ItemSpec(const QString& text, const tagNTDIR& e, const QString& icon)
{
    TreeItemDesc desc;
    desc.text = text;
    desc.id = e.dwId;
    desc.parentId = e.dwParentId;
    desc.fileSystemCode = e.bFileSystemCode;
    desc.icon = icon;
    return desc;
}

QString CurrentDriveName()
{
    const Drive* drive = App().m_pCurrentDrive;
    if (!drive)
        return QString();
    quint32 bytes;
    std::memcpy(&bytes, &drive->dwNameBytes, sizeof bytes);
    return GetUtf16Field(drive->DisplayName, sizeof drive->DisplayName, bytes);
}

} // namespace

QMutex& ResultLock()
{
    static QMutex lock;
    return lock;
}

ResultStore::ResultStore(ResultTreeView* view) : m_view(view) {}

quint32 ResultStore::NameLength(const char16_t* name)
{
    if (!name)
        return 0;
    quint32 n = 0;
    while (n < kMaxNameUnits && name[n])
        ++n;
    return n;
}

bool ResultStore::IsFileTypeListed(quint32 code)
{
    return App().m_listTypeCodes.contains(code);
}

bool ResultStore::HasWantedExtension(const char16_t* name)
{
    return HasWantedExtension(NameText(name));
}

bool ResultStore::HasWantedExtension(const QString& name, const QStringList& wanted)
{
    QString ext;
    return LastExtension(name, &ext) && wanted.contains(ext);
}

bool ResultStore::HasWantedExtension(const QString& name)
{
    QString ext;
    if (!LastExtension(name, &ext))
        return false;
    for (const ExtensionItem* item = App().m_pExtensionList; item; item = item->next) {
        const char* wanted = item->extension;
        if (ext == QLatin1String(wanted, qstrnlen(wanted, sizeof item->extension)))
            return true;
    }
    return false;
}

// After a stop request no add waits for the window any more.
bool ResultStore::GuiSteps() const
{
    return m_view && !App().bStopFlag;
}

// The preview settings are read once per second at most, not for every entry.
void ResultStore::RefreshSettings(bool force)
{
    if (!force && m_settingsAge.isValid() && m_settingsAge.elapsed() < kSettingsMaxAgeMs)
        return;
    m_settingsAge.start();
    m_settings.showPreview =
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
            .value(QStringLiteral("ShowPreviewDuringScanning"), false).toBool();
    m_settings.previewCount = 0;
    const QString plist = App().strPlistPath;
    if (!plist.isEmpty())
        m_settings.previewCount = QSettings(plist, QSettings::NativeFormat)
                                      .value(QStringLiteral("PreviewCount"), 0).toUInt();
    if (m_settings.previewCount == 0)
        m_settings.previewCount = 10;
}

tagNTDIR* ResultStore::AppendNode(const tagNTDIR& record)
{
    tagNTDIR* node = new (std::nothrow) tagNTDIR();
    if (!node)
        return nullptr;
    static_cast<StoredNTDIR&>(*node) = record;
    node->ClearPointerSlots();
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    node->pPrev = app.m_pEntryListEnd;
    if (app.m_pEntryListEnd)
        app.m_pEntryListEnd->pNext = node;
    else
        app.m_pEntryList = node;
    app.m_pEntryListEnd = node;
    return node;
}

// The root becomes the head of the list. Nodes already listed stay behind it,
// so that the list still owns every node it ever held.
tagNTDIR* ResultStore::NewRoot(quint32 id, quint8 fileSystemCode, const QString& name)
{
    tagNTDIR* root = new (std::nothrow) tagNTDIR();
    if (!root)
        return nullptr;
    root->dwId = id;
    root->bFileSystemCode = fileSystemCode;
    root->bAttributes = 0x10;
    root->bCheckState = 2;
    root->pName = CopyName(name);
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    root->pNext = app.m_pEntryList;
    if (app.m_pEntryList)
        app.m_pEntryList->pPrev = root;
    else
        app.m_pEntryListEnd = root;
    app.m_pEntryList = root;
    return root;
}

// The HFS root: a folder entry without an item until CreateMacTree.
tagNTDIR* ResultStore::NewRootEntry(quint32 id)
{
    return NewRoot(id, kEntryHfs, QString());
}

QTreeWidgetItem* ResultStore::MakeRootItem(tagNTDIR* root, const QString& text)
{
    GlobalApp& app = App();
    RefreshSettings(true);
    if (GuiSteps()) {
        TreeItemDesc desc = ItemSpec(text, *root, QString::fromLatin1(kFolderIcon));
        desc.fontColumns = 2;
        desc.root = true;
        root->pTreeItem = m_view->MakeTreeItem(nullptr, desc);
        app.m_pRootItem = root->pTreeItem;
    }
    {
        QMutexLocker lock(&ResultLock());
        app.m_hashEntryById.insert(ByValue(root->dwId), root);
        app.m_hashChildrenByParent.insert(0, root);
        app.m_hashParentById.insert(ByValue(root->dwId), 0);
    }
    if (app.bDeepScan)
        app.bTreeFlag = 1;
    if (GuiSteps())
        m_view->ShowTreeRoot(app.bDeepScan);
    return root->pTreeItem;
}

bool ResultStore::MarkFolderPartlyRead(quint32 id, quint8 fileSystemCode)
{
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    bool marked = false;
    const auto mark = [&marked](tagNTDIR* e) {
        marked = marked || !e->bPartlyRead;
        e->bPartlyRead = 1;
    };
    if (id == 0) {
        if (app.m_pEntryList)
            mark(app.m_pEntryList);
        return marked;
    }
    for (auto it = app.m_hashEntryById.find(id); it != app.m_hashEntryById.end() && it.key() == id; ++it)
        if (it.value() && IsFolder(*it.value()) && (!fileSystemCode || it.value()->bFileSystemCode == fileSystemCode))
            mark(it.value());
    return marked;
}

void ResultStore::NoteFolderPartlyRead(quint32 id, quint8 fileSystemCode)
{
    if (MarkFolderPartlyRead(id, fileSystemCode))
        ++App().dwPartlyReadFolders;
}

void ResultStore::CreateTreeRoot(int mode)
{
    // A mode of no file system still gets a root, numbered 0.
    const FileSystemRow* row = FileSystems::ByMode(mode);
    const QString name = CurrentDriveName();
    tagNTDIR* root = NewRoot(row ? row->rootId : 0, row ? quint8(row->entry) : 0, name);
    if (root)
        MakeRootItem(root, name);
}

void ResultStore::CreateMacTree()
{
    tagNTDIR* root = App().m_pEntryList;
    if (!root)
        return;
    const QString name = CurrentDriveName();
    delete[] root->pName;
    root->pName = CopyName(name);
    MakeRootItem(root, name);
}

QTreeWidgetItem* ResultStore::MakePlaceholder(quint32 parentId, const FileSystemRow& row)
{
    const tagNTDIR* head = App().m_pEntryList;
    if (!head->pTreeItem || !GuiSteps())
        return nullptr;
    tagNTDIR record{};
    record.dwId = parentId;
    record.dwParentId = 1;
    record.llLocation = 1;
    record.bAttributes = 0x10;
    record.bFileSystemCode = row.entry;
    const QString text = Translated("Folder") + QLatin1Char(' ') + QString::number(parentId);
    QTreeWidgetItem* item =
        m_view->MakeTreeItem(head->pTreeItem, ItemSpec(text, record, QString::fromLatin1(kFolderIcon)));
    tagNTDIR* node = AppendNode(record);
    if (!node)
        return item;
    ++nEntriesSinceExpand;
    node->pName = CopyName(text);
    node->pTreeItem = item;
    FileEntry(node, true);
    return item;
}

// Gives a file its category and type. Disc files are also listed under their
// id with their type.
void ResultStore::TypeFile(tagNTDIR* node, const QString& name, bool fileParentByType)
{
    GlobalApp& app = App();
    if (app.dwTreeValueA++ == 0)
        app.previewTimer.start();
    const quint32 category = GetFileCategoryByExtension(name);
    const quint32 type = GetFileTypeCodeByExtension(name, node->bFileSystemCode);
    if (!category || !type)
        return;
    node->bFlags2 |= 0x60;
    node->dwFileTypeCode = type;
    node->bCheckStateFileList = 2;
    QMutexLocker lock(&ResultLock());
    if (!IsFileTypeListed(type)) {
        app.m_listTypeCodes.append(type);
        app.m_hashCategoryTypes.insert(category, type);
    }
    app.m_hashTypeIndex.insert(category, category);
    if (fileParentByType)
        app.m_hashParentById.insert(ByValue(node->dwId), type);
}

void ResultStore::FileEntry(tagNTDIR* node, bool withLocation)
{
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    if (node->bFlags2 & 0x60 && !IsFolder(*node)) {
        app.m_hashEntryByKey.insert(ByValue(node->dwFileTypeCode), node);
        app.m_hashChildrenByParent.insert(ByValue(node->dwFileTypeCode), node);
    }
    app.m_hashEntryById.insert(ByValue(node->dwId), node);
    app.m_hashChildrenByParent.insert(ByValue(node->dwParentId), node);
    app.m_hashParentById.insert(ByValue(node->dwId), ByValue(node->dwParentId));
    if (withLocation)
        app.m_hashParentByLocation.insert(ByValue(node->llLocation), ByValue(node->dwParentId));
}

bool ResultStore::PreviewDue(quint64 bytes)
{
    GlobalApp& app = App();
    RefreshSettings(false);
    if (!m_settings.showPreview || bytes > kMaxPreviewBytes)
        return false;
    const qint64 s = app.previewTimer.isValid() ? app.previewTimer.elapsed() / 1000 : 0;
    if (s == 0)
        return false;
    const bool due = (s % 60) % m_settings.previewCount == 0;
    if ((s % 3600) / 60 == 30)
        app.previewTimer.start();
    return due;
}

// Entries of one mode (FAT and APFS share one) preview as the source's kind.
int ResultStore::PreviewKindOf(const FileSystemRow& modeRow) const
{
    return m_source && m_source->mode == modeRow.mode ? m_source->previewKind : modeRow.previewKind;
}

void ResultStore::PreviewDuringScan(tagNTDIR* node, const QString& name, int kind)
{
    if (!m_view || !(node->bFlags2 & 0x60) || kind == 0 || IsImageExtension(name) != kCategoryPhotos)
        return;
    if (PreviewDue(node->llSize))
        m_view->RequestPreview(node, kind, name);
}

void ResultStore::AddEntryToTree(tagNTDIR* record, char16_t* name, int mode)
{
    if (!record)
        return;
    GlobalApp& app = App();
    const bool folder = IsFolder(*record);
    record->bCheckState = 2;
    const FileSystemRow* row = FileSystems::ByMode(mode);
    if (!row || !row->placeEntry(record))
        return;
    if (!app.m_pEntryListEnd)
        return;
    RefreshSettings(false);

    QTreeWidgetItem* found = nullptr;
    if (row->placeholderFolders && app.dwScanCountC == 1 && record->dwParentId != 1)
        found = MakePlaceholder(record->dwParentId, *row);

    QString text = NameText(name);
    if (text.isEmpty()) {
        text = QString::number(record->dwId);
        if (name) {   // the caller's buffer holds at least 256 units
            std::memcpy(name, text.utf16(), size_t(text.size()) * sizeof(char16_t));
            name[text.size()] = 0;
        }
    }

    QTreeWidgetItem* ownItem = nullptr;
    if (folder) {
        const tagNTDIR* parent = FindFolderEntry(record->dwParentId, record->bFileSystemCode);
        if (parent && parent->pTreeItem) {
            found = parent->pTreeItem;
            if (m_settings.showPreview && nEntriesSinceExpand == kExpandEvery && m_view) {
                nEntriesSinceExpand = 0;
                m_view->RequestTreeExpand(record->dwParentId);
            }
        }
        // A folder whose parent has no item stays visible under the root.
        if (!found)
            found = app.m_pEntryList->pTreeItem;
        if (found && GuiSteps()) {
            const char* icon = IsDeleted(*record) ? kDeletedFolderIcon : kFolderIcon;
            ownItem = m_view->MakeTreeItem(found, ItemSpec(text, *record, QString::fromLatin1(icon)));
        }
    }

    tagNTDIR* node = AppendNode(*record);
    if (!node)
        return;
    ++nEntriesSinceExpand;
    if (!folder)
        TypeFile(node, text, false);
    node->pName = CopyName(text);
    node->pTreeItem = folder ? ownItem : found;
    FileEntry(node, true);
    if (!folder)
        PreviewDuringScan(node, text, PreviewKindOf(*row));
}

QTreeWidgetItem* ResultStore::AddMacEntryToTree(tagNTDIR* record, const QString& name)
{
    GlobalApp& app = App();
    if (!record || app.bStopFlag)
        return nullptr;
    record->bCheckState = 2;
    const quint32 progress = quint32(++app.dwTreeValueC);
    if (!app.bLostHfsFolders && progress % 1024 == 0 && m_view)
        m_view->ReportFolderProgress(progress);
    if (!app.m_pEntryListEnd)
        return nullptr;
    RefreshSettings(false);
    tagNTDIR* node = AppendNode(*record);
    if (!node)
        return nullptr;
    app.dwScanCountC += 1;
    app.dwScanCountB += 1;
    {
        QMutexLocker lock(&ResultLock());
        app.m_hashParentById.insert(ByValue(node->dwId), ByValue(node->dwParentId));
    }
    const tagNTDIR* parent = FindFolderEntry(node->dwParentId, node->bFileSystemCode);
    if (!parent)
        return nullptr;
    QTreeWidgetItem* item = nullptr;
    if (parent->pTreeItem && GuiSteps()) {
        app.m_pRootItem = parent->pTreeItem;
        const QString text = name.isEmpty() ? QString::number(node->dwId) : name;
        TreeItemDesc desc = ItemSpec(text, *node, QString::fromLatin1(kFolderIcon));
        desc.fontColumns = 1;
        item = m_view->MakeTreeItem(parent->pTreeItem, desc);
    }
    node->pName = CopyName(name);
    node->pTreeItem = item;
    {
        QMutexLocker lock(&ResultLock());
        app.m_hashEntryById.insert(ByValue(node->dwId), node);
        app.m_hashChildrenByParent.insert(ByValue(node->dwParentId), node);
    }
    ++nEntriesSinceExpand;
    if (m_settings.showPreview && m_view) {
        if (nEntriesSinceExpand == 4096) {
            nEntriesSinceExpand = 0;
            m_view->RequestTreeExpand(node->dwParentId);
        } else if (nEntriesSinceExpand <= 4) {
            m_view->RequestTreeExpand(node->dwParentId);
        }
    }
    return item;
}

void ResultStore::RefreshFolderByLocation(tagNTDIR* record, const char16_t* name)
{
    if (!record)
        return;
    GlobalApp& app = App();
    const QString text = NameText(name);
    tagNTDIR* folder = nullptr;
    {
        QMutexLocker lock(&ResultLock());
        const quint32 parent = app.m_hashParentByLocation.value(ByValue(record->llLocation), 0);
        const auto& children = app.m_hashChildrenByParent;
        for (auto it = children.constFind(parent); it != children.cend() && it.key() == parent; ++it) {
            tagNTDIR* e = it.value();
            if (e->llLocation == record->llLocation && IsFolder(*e)
                && e->bFileSystemCode == record->bFileSystemCode) {
                folder = e;
                break;
            }
        }
        if (!folder)
            return;
        folder->dwCreateDate = record->dwCreateDate;
        folder->dwCreateTime = record->dwCreateTime;
        folder->dwModDate = record->dwModDate;
        folder->dwModTime = record->dwModTime;
        delete[] folder->pName;
        folder->pName = CopyName(text);
    }
    // The folder's own item: another folder with the same id may belong to
    // another file system.
    if (folder->dwId != 0 && folder->pTreeItem && GuiSteps())
        m_view->SetTreeItemText(folder->pTreeItem, text);
}

void ResultStore::ResetScanState()
{
    GlobalApp& app = App();
    if (app.m_pEntryList)
        ClearResultLists();
    app.dwFileCount = 0;
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.qwFoundSize = 0;
    app.dwTreeValueA = 0;
    app.dwTreeValueC = 0;
    app.m_pRootItem = nullptr;
    app.bTreeFlag = 0;
    ResetCodeCounters();
}

// Walks the list rather than the id index: a node that never got filed under
// its id is freed as well.
void ResultStore::ClearResultLists()
{
    GlobalApp& app = App();
    {
        QMutexLocker lock(&ResultLock());
        tagNTDIR* node = app.m_pEntryList;
        while (node) {
            tagNTDIR* next = node->pNext;
            delete[] node->pName;
            delete node;
            node = next;
        }
        app.m_pEntryList = app.m_pEntryListEnd = nullptr;
        app.m_hashEntryById.clear();
        app.m_hashChildrenByParent.clear();
        app.m_hashParentById.clear();
        app.m_hashParentByLocation.clear();
        app.m_hashEntryByKey.clear();
        app.m_hashCategoryTypes.clear();
        app.m_hashTypeIndex.clear();
        app.m_listTypeCodes.clear();
    }
    QMutexLocker lock(&RunTimeCodeLock());
    app.m_hashTypeNameA.clear();
    app.m_hashTypeNameB.clear();
    app.m_hashTypeNameC.clear();
    app.m_hashTypeNameD.clear();
}

QString ResultStore::MediaRootText(const QString& driveName, bool blank, quint8 mediaState,
                                   const QString& volumeName)
{
    QString text = driveName + QLatin1Char(' ') + Translated("Drive");
    const QString medium = !blank && mediaState != 0 ? volumeName.trimmed() : Translated("Blank Media");
    if (!medium.isEmpty())
        text += QLatin1Char('-') + medium;
    return text;
}

void ResultStore::ShowMediaRoot(const QString& rootText)
{
    GlobalApp& app = App();
    OpticalSessionCounter = 1;
    OpticalTrackCounter = 100;
    OpticalVolumeCounter = 200;
    tagNTDIR* root = NewRoot(1, 0, rootText);
    if (!root)
        return;
    root->bFlags |= 0x04;
    RefreshSettings(true);
    if (m_view) {
        TreeItemDesc desc = ItemSpec(rootText, *root, QStringLiteral(":/images/CDDVD/cdroot.png"));
        desc.fontColumns = 2;
        desc.root = true;
        desc.alignVCenter = true;
        root->pTreeItem = m_view->MakeTreeItem(nullptr, desc);
        app.m_pTreeItemB = root->pTreeItem;
    }
    {
        QMutexLocker lock(&ResultLock());
        app.m_hashEntryById.insert(1, root);
        app.m_hashChildrenByParent.insert(0, root);
        app.m_hashParentById.insert(1, 0);
    }
    if (m_view)
        m_view->ShowTreeRoot(false);
}

// Sessions, tracks and named nodes take ids from ranges of their own; a node
// that would leave its range is not made, so that no id reaches the next range.
bool ResultStore::NextOpticalId(quint8 kind, tagNTDIR* record)
{
    switch (kind) {
    case kOpticalSession:
        if (OpticalSessionCounter >= 99)
            return false;
        record->dwId = ++OpticalSessionCounter;
        record->dwParentId = 1;
        return true;
    case kOpticalTrack:
        if (OpticalTrackCounter >= 199)
            return false;
        record->dwId = ++OpticalTrackCounter;
        record->dwParentId = OpticalSessionCounter;
        return true;
    case kOpticalNamedNode:
        if (OpticalVolumeCounter >= 499)
            return false;
        record->dwId = ++OpticalVolumeCounter;
        record->dwParentId = OpticalTrackCounter;
        return true;
    default:
        return true;
    }
}

void ResultStore::AddMediaFolderToTree(tagNTDIR* record, quint8 kind, quint8 number,
                                       const char16_t* name)
{
    if (!record || !App().m_pEntryListEnd)
        return;
    record->bCheckState = 2;
    if (!NextOpticalId(kind, record))
        return;
    QString text;
    if (kind == kOpticalSession)
        text = Translated("Session") + QLatin1Char(' ') + QString::number(number);
    else if (kind == kOpticalTrack)
        text = Translated("Track") + QLatin1Char(' ') + QString::number(number);
    else
        text = NameText(name);   // a folder of a disc file system keeps its name too

    QTreeWidgetItem* item = nullptr;
    if (IsFolder(*record) && m_view) {
        const tagNTDIR* parent = FindFolderEntry(record->dwParentId, record->bFileSystemCode);
        if (parent && parent->pTreeItem)
            item = m_view->MakeTreeItem(parent->pTreeItem, ItemSpec(text, *record, OpticalIcon(*record)));
    }
    tagNTDIR* node = AppendNode(*record);
    if (!node)
        return;
    node->pName = CopyName(text);
    node->pTreeItem = item;
    FileEntry(node, true);
}

void ResultStore::AddMediaEntryToTree(tagNTDIR* record, const char16_t* name)
{
    GlobalApp& app = App();
    if (!record || !app.m_pEntryListEnd)
        return;
    const bool folder = IsFolder(*record);
    const bool someKinds = app.bDocumentCategory || app.bEmailCategory || app.bPhotoCategory
                           || app.bVideoCategory || app.bAudioCategory;
    if (!folder && !app.bAllCategories && someKinds && !HasWantedExtension(name)) {
        app.qwFoundSize -= record->llSize;
        app.dwFileCount -= 1;
        return;
    }
    record->bCheckState = 2;
    RefreshSettings(false);
    QTreeWidgetItem* parentItem = nullptr;
    if (record->bAttributes & 0xD0) {
        const tagNTDIR* parent = FindFolderEntry(record->dwParentId, record->bFileSystemCode);
        parentItem = parent ? parent->pTreeItem : nullptr;
    }
    const QString text = NameText(name);
    QTreeWidgetItem* ownItem = nullptr;
    if (folder && parentItem && m_view) {
        TreeItemDesc desc = ItemSpec(text, *record, OpticalIcon(*record));
        desc.fileSystemCode = app.m_pEntryList->bFileSystemCode;
        ownItem = m_view->MakeTreeItem(parentItem, desc);
    }
    tagNTDIR* node = AppendNode(*record);
    if (!node)
        return;
    if (!folder)
        TypeFile(node, text, true);
    node->pName = CopyName(text);
    node->pTreeItem = folder ? ownItem : (IsAudioTrack(*record) ? parentItem : nullptr);
    record->pPrev = node;
    FileEntry(node, true);
    if (!folder)
        PreviewDuringScan(node, text, 4);
}

void ResultStore::LinkDiscFolderItems(bool relink)
{
    GlobalApp& app = App();
    constexpr int kFirstDiscNode = 4;   // media root, session, track and HFS node come first
    if (relink) {
        QSet<quint32> discIds;
        int position = 0;
        for (const tagNTDIR* n = app.m_pEntryList; n; n = n->pNext)
            if (position++ >= kFirstDiscNode)
                discIds.insert(ByValue(n->dwId));
        position = 0;
        QMutexLocker lock(&ResultLock());
        for (tagNTDIR* n = app.m_pEntryList; n; n = n->pNext) {
            if (position++ < kFirstDiscNode || n->DiscFsKind != 5 || n->dwParentId <= 199
                || discIds.contains(ByValue(n->dwParentId)))
                continue;
            // Moved in the indexes too, so that the views list it under its new parent.
            const quint32 old = n->dwParentId;
            n->dwParentId = OpticalVolumeCounter;
            app.m_hashChildrenByParent.remove(old, n);
            app.m_hashChildrenByParent.insert(ByValue(n->dwParentId), n);
            app.m_hashParentById.remove(ByValue(n->dwId), old);
            app.m_hashParentById.insert(ByValue(n->dwId), ByValue(n->dwParentId));
            app.m_hashParentByLocation.remove(ByValue(n->llLocation), old);
            app.m_hashParentByLocation.insert(ByValue(n->llLocation), ByValue(n->dwParentId));
        }
    }
    if (!m_view)
        return;
    QHash<quint32, tagNTDIR*> firstById;
    for (tagNTDIR* n = app.m_pEntryList; n; n = n->pNext)
        if (!firstById.contains(ByValue(n->dwId)))
            firstById.insert(ByValue(n->dwId), n);
    for (tagNTDIR* n = app.m_pEntryList; n; n = n->pNext) {
        if (n->DiscFsKind != 5 || !(n->bAttributes & 0xD0) || n->pTreeItem)
            continue;
        const tagNTDIR* parent = firstById.value(ByValue(n->dwParentId));
        if (!parent || !parent->pTreeItem)
            continue;
        QString icon = QString::fromLatin1(IsDeleted(*n) ? kDeletedFolderIcon : kFolderIcon);
        if (IsAudioTrack(*n))
            icon = QString::fromLatin1(kAudioTrackIcon);
        QTreeWidgetItem* item = m_view->MakeTreeItem(parent->pTreeItem, ItemSpec(NameText(n->pName), *n, icon));
        n->pTreeItem = IsFolder(*n) ? item : parent->pTreeItem;
    }
}
