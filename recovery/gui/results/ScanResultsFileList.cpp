/*
 * Builds and shows the file list, a left tree of one root, file categories and the file types in
 * each. OnFileList builds it when it has no items yet and otherwise restores the parked ones.
 * AddFileListFolder writes each category and type twice, as a tree item whose text columns hold
 * its ids and as a folder entry in the shared hashes of GlobalApp. Both carry one id, so the fills
 * of the right pane can go from an item to its entries. The hashes are changed under ResultLock.
 */
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QScopedValueRollback>
#include <QTreeWidget>

#include <cstring>
#include <new>

namespace {

struct CategoryName {
    quint32 code;
    const char* name;
};

// The categories in the order the file list shows them.
const CategoryName kCategories[] = {
    {kCategoryPhotos, QT_TRANSLATE_NOOP("ScanResults", "Photos")},
    {kCategoryAudio, QT_TRANSLATE_NOOP("ScanResults", "Audio")},
    {kCategoryVideo, QT_TRANSLATE_NOOP("ScanResults", "Video")},
    {kCategoryDocument, QT_TRANSLATE_NOOP("ScanResults", "Document")},
    {kCategoryText, QT_TRANSLATE_NOOP("ScanResults", "Text")},
    {kCategoryArchive, QT_TRANSLATE_NOOP("ScanResults", "Archive")},
    {kCategoryApplications, QT_TRANSLATE_NOOP("ScanResults", "Applications")},
    {kCategoryMiscellaneous, QT_TRANSLATE_NOOP("ScanResults", "Miscellaneous")},
};

const char* const kFolderIcon = ":/images/Resources/img_Folder.png";

struct FileListRoot {
    quint32 id;
    quint8 fileSystemCode;
};

// The optical flag is tested first, so a current drive has no say for a disc. A missing drive
// gives id 2 with code 0, while a drive whose file system has no scan row gives id 2 with
// kEntryHfs.
FileListRoot RootOfSource()
{
    const GlobalApp& app = App();
    if (app.bOpticalSource)
        return {1, 0};
    if (!app.m_pCurrentDrive)
        return {2, 0};
    const FileSystemRow* row = FileSystems::ScanRow(app.m_pCurrentDrive->bFileSystem);
    if (!row)
        return {2, kEntryHfs};
    return {row->rootId, row->entry};
}

QString RootName()
{
    const GlobalApp& app = App();
    if (app.bOpticalSource) {
        const OpticalDeviceRecord* disc = app.m_pOpticalContext ? app.m_pOpticalContext->pSelectedDrive : nullptr;
        if (!disc)
            return QString();
        return ResultStore::MediaRootText(
            QString::fromLatin1(disc->DriveName, int(qstrnlen(disc->DriveName, sizeof disc->DriveName))),
            disc->nBlank != 0, disc->bMediaState,
            QString::fromUtf8(disc->VolumeName, int(qstrnlen(disc->VolumeName, sizeof disc->VolumeName))));
    }
    const Drive* d = app.m_pCurrentDrive;
    return d ? GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes) : QString();
}

// Returns a zero-terminated copy that the caller owns, or null when memory runs out. The empty
// parentheses zero the array, which supplies the terminator: a name of 300 units is cut to 255, in
// an array of 256 whose last unit stays 0.
char16_t* NameCopy(const QString& text)
{
    const qsizetype units = qMin<qsizetype>(text.size(), 255);
    char16_t* copy = new (std::nothrow) char16_t[size_t(units) + 1]();
    if (copy)
        std::memcpy(copy, text.utf16(), size_t(units) * sizeof(char16_t));
    return copy;
}

} // namespace

// The result root takes the file list's root id. Its index entries follow the
// new id, or look-ups by id would miss it; it stays listed under parent 0.
void ScanResults::RenumberRootEntry(quint32 rootId)
{
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    tagNTDIR* root = app.m_hashChildrenByParent.value(0, nullptr);
    if (!root)
        return;
    const quint32 oldId = root->dwId;
    root->dwId = rootId;
    // A type code of 0 keeps the root itself out of the rows of the file list, since
    // IsListedInFolder asks for a non-zero one in mode 2.
    root->dwFileTypeCode = 0;
    root->bCheckStateFileList = 2;
    if (oldId == rootId)
        return;
    // Several entries can share an id, so the removal names the entry as well; removing by id
    // alone would drop the others too.
    app.m_hashEntryById.remove(oldId, root);
    app.m_hashEntryById.insert(rootId, root);
    const auto parent = app.m_hashParentById.find(oldId, 0);
    if (parent != app.m_hashParentById.end())
        app.m_hashParentById.erase(parent);
    app.m_hashParentById.insert(rootId, 0);
}

// An item of the file list: the root (kind 0), a category (1) or a type
// folder (2). The last two also get a folder entry, so that the views and the
// marks treat them as folders.
QTreeWidgetItem* ScanResults::AddFileListFolder(QTreeWidgetItem* parent, const QString& name, quint32 id,
                                                quint32 listParent, int kind, quint8 fileSystemCode)
{
    static const QFont font(QStringLiteral("Helvetica Neue"), 13);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pLeftTree);
    item->setText(0, name);
    item->setFont(0, font);
    item->setForeground(0, QBrush(Qt::white));
    item->setTextAlignment(0, Qt::AlignVCenter);
    item->setSizeHint(0, QSize(22, 22));
    item->setCheckState(0, Qt::Checked);
    const bool optical = App().bOpticalSource;
    item->setIcon(0, QIcon(kind == 0 && optical ? QStringLiteral(":/images/CDDVD/cdroot.png")
                                                : QString::fromLatin1(kFolderIcon)));
    if (kind != 0 && !name.isEmpty())
        item->setToolTip(0, name);
    if (kind == 2)
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // The columns are the item's link to its entries: the fills parse id, kind and file system
    // back from this text, and FillRootChildren finds the root by the 0 in column 2.
    item->setText(1, QString::number(id));
    item->setText(2, QString::number(listParent));
    item->setText(5, QStringLiteral("1"));
    item->setText(6, QStringLiteral("2"));
    item->setText(7, QString::number(kind));
    item->setText(8, QString::number(fileSystemCode));
    if (kind == 0)
        return item;

    tagNTDIR record{};
    record.dwId = id;
    record.dwFileTypeCode = listParent;
    record.bCheckStateFileList = 2;
    record.bAttributes = 0x10;
    // These bits say at which level an entry is listed. IsListedInFolder looks for 0x20 under the
    // root, 0x40 under a category and 0x60 under a type folder.
    record.bFlags2 = kind == 1 ? 0x20 : 0x40;
    record.bFileSystemCode = fileSystemCode;
    tagNTDIR* node = AppendNode(record);
    if (!node)
        return item;
    // The name is set before the node enters the hashes, so a reader who finds it there does not
    // see it half made. It may stay null, and the fills show null as an empty name.
    node->pName = NameCopy(name);
    GlobalApp& app = App();
    QMutexLocker lock(&ResultLock());
    app.m_hashChildrenByParent.insert(listParent, node);
    app.m_hashEntryById.insert(id, node);
    app.m_hashParentById.insert(id, listParent);
    return item;
}

void ScanResults::BuildFileList()
{
    GlobalApp& app = App();
    m_pLeftTree->clear();
    m_pLeftTree->setIconSize(QSize(16, 16));
    const FileListRoot root = RootOfSource();
    QTreeWidgetItem* rootItem = AddFileListFolder(nullptr, RootName(), root.id, 0, 0, root.fileSystemCode);
    RenumberRootEntry(root.id);
    for (const CategoryName& category : kCategories) {
        if (!app.m_hashTypeIndex.contains(category.code))
            continue;
        QTreeWidgetItem* categoryItem =
            AddFileListFolder(rootItem, tr(category.name), category.code, root.id, 1, root.fileSystemCode);
        // A deep scan's types keep the file system of their group; a type
        // without one takes the code of the type before it.
        quint8 fileSystemCode = root.fileSystemCode;
        // With root code 7 and types of groups 0, 3 and 0 in this order, a deep scan yields the
        // codes 7, 3 and 3. Without a deep scan the group is 0 throughout and the root's code
        // holds.
        for (const quint32 type : app.m_hashCategoryTypes.values(category.code)) {
            const int group = app.bDeepScan ? GetFileSystemOfFileType(type) : 0;
            if (group != 0)
                fileSystemCode = quint8(group);
            AddFileListFolder(categoryItem, GetFileTypeNameWithFileSystem(type), type, category.code, 2,
                              fileSystemCode);
        }
    }
    rootItem->setExpanded(true);
    rootItem->setSelected(false);
}

void ScanResults::OnFileList()
{
    if (!StartListSwitch(2))
        return;
    QScopedValueRollback<bool> switching(m_bSwitchingList, true);
    BeginListSwitch(2);
    const bool built = !HasFileListItems();
    if (built) {
        BuildFileList();
        ParkItemsForFileList();
    } else {
        RestoreItemsFromFileList();
    }
    RefillRightPane();
    HoldToolBarForFill(false);
    // A restored list ends here; only a new build counts its folders and writes the summary text.
    if (!built) {
        ShowListStatus();
        return;
    }
    GlobalApp& app = App();
    const int folders = CountLeftTreeItems();
    app.strSummaryFileList = SummaryText(app.dwFileCount, folders, app.qwFoundSize, true);
    StoreListCounters(folders);
    ShowMarkedStatus();
}
