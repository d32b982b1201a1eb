// Folders the deep walk found by their "." entries, hung under their parents,
// or under a stand-in for a parent that is gone; and the "Raw Data" tree of
// files found by their signatures.
#include "recovery/fs/fat/CDosPartition.h"

#include "common/FileSystemCodes.h"
#include "recovery/app/GlobalApp.h"

#include <QMultiHash>

#include <cstring>

namespace {
constexpr quint16 kFilesPerTypeFolder = 2500;
constexpr quint8 kCarved = 0x04;
constexpr quint64 kLostRootLocation = 1;
constexpr int kNameUnits = 260;

// Made-up ids count down and never meet the ids counted up from 2.
quint32 TakeMadeUpId()
{
    return App().dwNextSyntheticId--;
}
} // namespace

// Each found folder is taken once its parent is no longer waiting in the
// list; parents are looked up by hash, and a folder whose parents wait on
// one another in a loop is left without an entry.
void CDosPartition::AddLostFolders()
{
    GlobalApp& app = App();
    m_bDeletedFolderPass = 1;
    app.m_pScanResults = app.m_pScanWindow;
    int lostRoot = -1;
    std::vector<size_t> ready;
    QMultiHash<quint64, size_t> children;
    for (size_t i = m_FoundFolders.size(); i-- > 0;) {
        const FoundFolder& f = m_FoundFolders[i];
        if (f.done)
            continue;
        if (m_FoundIndex.contains(f.parentCluster))
            children.insert(f.parentCluster, i);
        else
            ready.push_back(i);
    }
    m_Released.clear();
    while (!ready.empty() && !Request().Stopped()) {
        const size_t i = ready.back();
        ready.pop_back();
        const FoundFolder f = m_FoundFolders[i];
        if (f.done || m_FoundIndex.contains(f.parentCluster))
            continue;
        int parentNode = NodeOfVisited(f.parentCluster);
        if (!IsFolderVisited(f.parentCluster)) {
            if (lostRoot < 0) {
                lostRoot = AddMadeFolder(tr("Lost Folder(s)"), kLostRootLocation, TakeMadeUpId(), -1, false);
            }
            parentNode = AddMadeFolder(tr("Folder") + QString::number(f.parentCluster), f.parentCluster,
                                       m_dwNextId++, lostRoot, false);
        }
        quint32 value = 0;
        const bool deleted = m_nFatSource == 2 || (FatValue(f.firstCluster, &value) && value == 0);
        const int node = AddMadeFolder(tr("Folder") + QString::number(f.firstCluster), f.firstCluster,
                                       m_dwNextId++, parentNode, deleted);
        MarkEntryClusters(f.firstCluster, nullptr, deleted);
        RemoveFoundFolder(f.firstCluster);
        WalkNewFolder(node, f.firstCluster, deleted);
        for (const quint64 released : m_Released) {
            for (auto it = children.constFind(released); it != children.cend() && it.key() == released; ++it)
                ready.push_back(*it);
        }
        m_Released.clear();
    }
    m_bDeletedFolderPass = 0;
}

// Carved clusters are counted as the saver reads clusters: from the data area,
// in the volume's sectors from its start (or the source's, when restored so).
CarvedLocation CDosPartition::CarvedFileLocation() const
{
    CarvedLocation at;
    const quint64 base = m_bAbsoluteSectors ? 0 : m_qwStartSector;
    at.origin = (base + ClusterToSector(2)) * SectorSize();
    at.unitBytes = ClusterBytes();
    at.first = 2;
    at.entryCode = kEntryFat;
    return at;
}

void CDosPartition::BuildRawDataTree()
{
    GlobalApp& app = App();
    app.m_pScanResults = app.m_pScanWindow;
    if (m_CarvedFiles.empty() || Request().Stopped()) {
        m_CarvedFiles.clear();
        return;
    }
    struct TypeFolder {
        QString name;
        quint32 id;
        quint16 files;     // added after the first
    };
    std::vector<TypeFolder> folders;
    auto list = [&](tagNTDIR* entry, const QString& text) {
        char16_t name[kNameUnits] = {};
        const int units = std::min<int>(int(text.size()), kNameUnits - 1);
        std::memcpy(name, text.utf16(), size_t(units) * sizeof(char16_t));
        entry->bFlags = kCarved;
        ListEntry(entry, name, true, tr("Entries Found"));
    };
    auto folderEntry = [&](quint32 id, quint32 parent, const QString& text) {
        tagNTDIR e{};
        e.dwId = id;
        e.dwParentId = parent;
        e.llLocation = id;
        e.bAttributes = 0x10;
        list(&e, text);
    };
    const quint32 rawDataId = TakeMadeUpId();
    folderEntry(rawDataId, 0, tr("Raw Data"));
    for (const CarvedFileRecord& record : m_CarvedFiles) {
        if (Request().Stopped())
            break;
        QString name = record.extension;
        int suffix = 0;
        TypeFolder* folder = nullptr;
        for (TypeFolder& f : folders) {
            if (f.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (f.files < kFilesPerTypeFolder) {
                ++f.files;
                folder = &f;
                break;
            }
            name = record.extension + QString::number(++suffix);
        }
        if (!folder) {
            folders.push_back({name, TakeMadeUpId(), 0});
            folder = &folders.back();
            folderEntry(folder->id, rawDataId, folder->name);
        }
        tagNTDIR e{};
        e.dwId = TakeMadeUpId();
        e.dwParentId = folder->id;
        FillCarvedEntry(record.found, CarvedFileLocation().Bytes(record.location), &e);
        list(&e, CarvedEntryName(record.found, record.location, record.extension));
    }
    m_CarvedFiles.clear();
}
