#include "recovery/engine/fs/hfs/MacFileSysDeepScan.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>
#include <limits>

namespace {

constexpr quint16 kFilesPerTypeFolder = 2500;
constexpr quint32 kRawDataParentId = 2;
constexpr quint8 kFoundBySignature = 0x04;

// The counter holds the last synthetic id given out (the catalog gathering
// gives its duplicates ids the same way), so each new one is one lower.
quint32 TakeSyntheticId()
{
    return --App().dwNextSyntheticId;
}

} // namespace

// Carved sectors are counted from the source start in its own sector size.
CarvedLocation MacFileSys::CarvedFileLocation() const
{
    CarvedLocation at;
    at.unitBytes = SectorSize();
    at.entryCode = kEntryHfs;
    return at;
}

bool MacFileSys::EntryByteRuns(const tagNTDIR& e, bool, ByteRuns* runs)
{
    const quint64 ss = SectorSize();
    if (CarvedFileLocation().Holds(e)) {
        if (e.llLocation < 0)
            return false;
        AddByteRun(runs, quint64(e.llLocation), e.llSize, std::numeric_limits<quint64>::max());
        return true;
    }
    if (IsFolder(e))
        return false;
    if (!(e.bFlags & kFoundBySignature) && e.bFileSystemCode == kEntryHfs)
        return ForkByteRuns(e, false, runs);
    if (!(e.bFlags & kFoundBySignature) || e.bFileSystemCode != kEntryFat)
        return false;
    const quint64 end = m_llVolumeSectors ? (m_llVolumeStart + m_llVolumeSectors) * ss
                                          : std::numeric_limits<quint64>::max();
    AddRemnantRun(runs, m_llVolumeStart * ss, e, ss, end);
    return true;
}

void MacFileSys::BuildRawData()
{
    if (!m_pCarvedHead)
        return;
    GlobalApp& app = App();
    ResultStore* store = Store();
    std::vector<char16_t> name(kMaxNameUnits + 2);
    auto add = [&](tagNTDIR* e, const QString& text) {
        const int units = std::min(static_cast<int>(text.size()), static_cast<int>(kMaxNameUnits));
        std::fill(name.begin(), name.end(), 0);
        std::memcpy(name.data(), text.utf16(), static_cast<size_t>(units) * sizeof(char16_t));
        e->bFlags = kFoundBySignature;
        e->bFileSystemCode = kEntryHfs;
        app.dwScanCountB += 1;
        store->AddEntryToTree(e, name.data(), kModeHfs);
        emit ProcessInfo(QString::number(app.dwScanCountB) + QLatin1Char(' ') + tr("Entries Found"));
    };
    auto addFolder = [&](quint32 id, quint32 parent, const QString& text) {
        if (!app.m_pEntryList)
            store->NewRootEntry(HostRootId(1));
        EnsureTreeRoot();
        tagNTDIR e{};
        e.dwId = id;
        e.dwParentId = parent;
        e.llLocation = id;
        e.bAttributes = 0x10;
        app.dwScanCountC += 1;
        add(&e, text);
    };

    if (!Request().Stopped()) {
        const quint32 rawDataId = TakeSyntheticId();
        addFolder(rawDataId, kRawDataParentId, tr("Raw Data"));
        while (m_pCarvedHead && !Request().Stopped()) {
            MacCarvedFile* node = m_pCarvedHead;
            RawTypeFolder* folder = nullptr;
            QString candidate = node->typeName;
            int suffix = 0;
            for (RawTypeFolder* f = m_pRawTypeHead; f; f = f->pNext) {
                if (f->name.compare(candidate, Qt::CaseInsensitive) != 0)
                    continue;
                if (f->wFileCount < kFilesPerTypeFolder) {
                    folder = f;
                    break;
                }
                candidate = node->typeName + QString::number(++suffix);
            }
            if (folder) {
                folder->wFileCount += 1;
            } else {
                folder = new RawTypeFolder();
                folder->name = candidate;
                folder->llRawDataId = rawDataId;
                folder->dwFolderId = TakeSyntheticId();
                folder->wFileCount = 1;
                AppendToList(m_pRawTypeHead, m_pRawTypeTail, folder);
                addFolder(folder->dwFolderId, rawDataId, folder->name);
            }

            tagNTDIR e{};
            e.dwId = TakeSyntheticId();
            e.dwParentId = folder->dwFolderId;
            FillCarvedEntry(node->found, CarvedFileLocation().Bytes(node->llSector), &e);
            app.dwFileCount += 1;
            app.qwFoundSize += node->found.length;
            add(&e, CarvedEntryName(node->found, node->llSector, node->typeName));

            m_pCarvedHead = node->pNext;
            delete node;
        }
    }
    FreeNodeList(m_pCarvedHead, m_pCarvedTail);
}
