// Folders the deep walk found by their "." entries, hung under their parents,
// or under a stand-in for a parent that is gone; and the "Raw Data" tree of
// files found by their signatures.
#include "recovery/engine/fs/fat/CDosPartition.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QMultiHash>

namespace {
constexpr quint64 kLostRootLocation = 1;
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
    m_Carving.ListRawData(CarvedFileLocation(), [this](tagNTDIR* e, char16_t* name) { ListFolder(e, name); });
}
