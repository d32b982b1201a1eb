// The result store: the found entries, their categories and types, filtering and previews.
#pragma once
#include "common/FileSystemCodes.h"
#include "recovery/engine/results/FileTypeCatalogue.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QTreeWidgetItem;
class ResultTreeView;
struct tagNTDIR;

// Kinds of the optical folder nodes; any other kind keeps the record's ids.
enum OpticalNodeKind { kOpticalSession = 1, kOpticalTrack = 101, kOpticalNamedNode = 201 };

// Guards the result list and the result indexes in GlobalApp while they change.
QMutex& ResultLock();

// Where every scanner hands its finds: copies each record into a node of the
// result list, indexes it in GlobalApp and asks the window (when there is one)
// for the folder-tree items. Engine tests use it without a window.
struct FileSystemRow;

class ResultStore : public FileTypeCatalogue
{
public:
    explicit ResultStore(ResultTreeView* view = nullptr);
    virtual ~ResultStore() = default;
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    // The file system of the scan's source (null: none known), which tells
    // the kinds that share one entry mode apart.
    void SetSource(const FileSystemRow* row) { m_source = row; }
    const FileSystemRow* Source() const { return m_source; }
    void CreateTreeRoot(int mode);
    void AddEntryToTree(tagNTDIR* record, char16_t* name, int mode);
    void CreateMacTree();
    QTreeWidgetItem* AddMacEntryToTree(tagNTDIR* record, const QString& name);
    void RefreshFolderByLocation(tagNTDIR* record, const char16_t* name);

    // The disc scan passes the root text made by MediaRootText from the
    // selected drive of the optical context.
    void ShowMediaRoot(const QString& rootText);
    static QString MediaRootText(const QString& driveName, bool blank, quint8 mediaState,
                                 const QString& volumeName);
    void AddMediaFolderToTree(tagNTDIR* record, quint8 kind, quint8 number, const char16_t* name);
    void AddMediaEntryToTree(tagNTDIR* record, const char16_t* name);
    void LinkDiscFolderItems(bool relink);
    // Marks the listed folder of that id and file-system code as read only in
    // part (code 0: of any file system); a null id marks the tree's root. True
    // when a folder was not marked before.
    static bool MarkFolderPartlyRead(quint32 id, quint8 fileSystemCode);
    // The same, and counted once for the scan.
    static void NoteFolderPartlyRead(quint32 id, quint8 fileSystemCode);

    // Before a scan: counters, list head and code counters back to their start.
    void ResetScanState();
    // Frees every node and its name and empties the indexes and code tables.
    virtual void ClearResultLists();

    static quint32 NameLength(const char16_t* name);
    static bool IsFileTypeListed(quint32 code);
    static bool HasWantedExtension(const char16_t* name);
    static bool HasWantedExtension(const QString& name);
    // The same against a scan's own list of wanted extensions.
    static bool HasWantedExtension(const QString& name, const QStringList& wanted);

    // For scanners that fill the result list and its indexes themselves.
    tagNTDIR* NewRootEntry(quint32 id);
    tagNTDIR* AppendNode(const tagNTDIR& record);
    void TypeFile(tagNTDIR* node, const QString& name, bool fileParentByType);
    // Whether a found picture of this size is to be previewed now.
    bool PreviewDue(quint64 bytes);

    quint32 nEntriesSinceExpand = 0;
    quint32 OpticalSessionCounter = 1;
    quint32 OpticalTrackCounter = 100;
    quint32 OpticalVolumeCounter = 200;

protected:
    void SetTreeView(ResultTreeView* view) { m_view = view; }

private:
    struct PreviewSettings {
        bool showPreview = false;
        quint32 previewCount = 10;
    };

    bool GuiSteps() const;
    void RefreshSettings(bool force);
    tagNTDIR* NewRoot(quint32 id, quint8 fileSystemCode, const QString& name);
    QTreeWidgetItem* MakeRootItem(tagNTDIR* root, const QString& text);
    QTreeWidgetItem* MakePlaceholder(quint32 parentId, const FileSystemRow& row);
    int PreviewKindOf(const FileSystemRow& modeRow) const;
    void FileEntry(tagNTDIR* node, bool withLocation);
    void PreviewDuringScan(tagNTDIR* node, const QString& name, int kind);
    bool NextOpticalId(quint8 kind, tagNTDIR* record);

    ResultTreeView* m_view;
    const FileSystemRow* m_source = nullptr;
    PreviewSettings m_settings;
    QElapsedTimer m_settingsAge;
};
