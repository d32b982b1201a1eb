/*
 * Gathers the files a cluster walk recognises by signature and later lists them as a folder tree.
 * Keep settles a find's length, stores it in m_Files and tells the walk how far to move on.
 * ListRawData then goes through m_Files in the order found, lists each folder before the files in
 * it, and empties the list.
 */
#include "recovery/engine/fs/ClusterCarving.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/settings/HeaderFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace {
constexpr quint16 kFilesPerTypeFolder = 2500;
constexpr quint8 kCarved = 0x04;
constexpr int kNameUnits = 260;
constexpr int kMaxExtensionUnits = 15;

// Counts in whole clusters from the first one, so the result can pass the bound by less than a
// cluster: with 4096-byte clusters and a bound of 10240 it grows 4096, 8192, 12288 and stops.
// Clusters in use are passed over and add nothing.
quint64 ForwardScanLength(quint64 c, quint64 bound, const FollowingClusters& after, const SignatureTable& table,
                          const ScanRequest& request)
{
    std::vector<unsigned char> sector(after.sectorSize, 0);
    quint64 length = after.clusterBytes;
    for (quint64 next = c + 1; length < bound && !request.Stopped(); ++next) {
        while (next < after.last && after.used && after.used(next))
            ++next;
        if (next >= after.last)
            break;
        std::fill(sector.begin(), sector.end(), 0);
        // A sector that cannot be read counts as having no signature, so the run goes on over it.
        if (after.readFirstSector(next, sector.data()) && SignatureStartsHere(table, sector.data(), after.sectorSize))
            break;
        length += after.clusterBytes;
    }
    return length;
}
} // namespace

quint32 TakeMadeUpId()
{
    return App().dwNextSyntheticId--;
}

quint64 ClusterCarving::Keep(quint64 c, CarveResult&& found, const FollowingClusters& after,
                             const SignatureTable& table, const ScanRequest& request)
{
    CarvedFileRecord record{};
    record.found = std::move(found);
    CarveResult& kept = record.found;
    if (kept.record->bTypeId >= kFirstUserTypeId && kept.length == 0) {
        kept.length = ForwardScanLength(c, quint64(kept.record->dwAverageSizeKB) * 1024, after, table, request);
        kept.skipsFile = true;
    }
    // A find that still has no length is dropped, and the walk looks at the next cluster.
    if (kept.length == 0)
        return 1;
    const int units = int(ResultStore::NameLength(reinterpret_cast<const char16_t*>(kept.extension.utf16())));
    record.extension = kept.extension.left(std::min(units, kMaxExtensionUnits));
    record.location = c;
    m_Files.push_back(record);
    if (!record.found.skipsFile)
        return 1;
    // Rounds up to whole clusters: 9000 bytes in 4096-byte clusters move the walk on by 3.
    return std::max<quint64>((record.found.length + after.clusterBytes - 1) / after.clusterBytes, 1);
}

void ClusterCarving::ListRawData(const CarvedLocation& at, const std::function<void(tagNTDIR*, char16_t*)>& listEntry)
{
    GlobalApp& app = App();
    app.m_pScanResults = app.m_pScanWindow;
    if (m_Files.empty())
        return;
    struct TypeFolder {
        QString name;
        quint32 id;
        quint16 files;     // added after the first
    };
    std::vector<TypeFolder> folders;
    auto list = [&](tagNTDIR* entry, const QString& text) {
        char16_t name[kNameUnits] = {};
        // Cutting at 259 units leaves the zeroed last unit as the terminator.
        const int units = std::min<int>(int(text.size()), kNameUnits - 1);
        std::memcpy(name, text.utf16(), size_t(units) * sizeof(char16_t));
        entry->bFlags = kCarved;
        listEntry(entry, name);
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
    folderEntry(rawDataId, 0, QCoreApplication::translate("ClusterCarving", "Raw Data"));
    for (const CarvedFileRecord& record : m_Files) {
        QString name = record.extension;
        int suffix = 0;
        TypeFolder* folder = nullptr;
        // One pass is enough because a type's numbered folder is pushed after the full one before
        // it: when "jpg" is full the name becomes "jpg1" and the search goes on with the folders
        // behind it.
        for (TypeFolder& f : folders) {
            if (f.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The count leaves out the file the folder was made for, so a folder takes 2501 files
            // before the next one is started.
            if (f.files < kFilesPerTypeFolder) {
                ++f.files;
                folder = &f;
                break;
            }
            name = record.extension + QString::number(++suffix);
        }
        if (!folder) {
            folders.push_back({name, TakeMadeUpId(), 0});
            // The pointer is used only within this round, since a later push_back may move the
            // folders.
            folder = &folders.back();
            folderEntry(folder->id, rawDataId, folder->name);
        }
        tagNTDIR e{};
        e.dwId = TakeMadeUpId();
        e.dwParentId = folder->id;
        FillCarvedEntry(record.found, at.Bytes(record.location), &e);
        list(&e, CarvedEntryName(record.found, record.location, record.extension));
    }
    m_Files.clear();
}
