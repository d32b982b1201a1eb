#include "repair/engine/PassWorkFiles.h"

#include "repair/engine/ExtentsRebuild.h"
#include "repair/engine/TreeSource.h"

#include <QFile>

const char kCatalogLeavesFile[] = ".CatalogRebuild";
const char kCatalogHeaderFile[] = ".CatalogHeaderInfo";
const char kVolumeHeaderCopyFile[] = "VIBInfo";

namespace {

QString InFolder(const QString& folder, const char* name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

void DeletePassWorkFiles(const QString& workFolder)
{
    if (workFolder.isEmpty())
        return;
    // The record first: trees without it are never written back.
    for (const char* name : {kTreeSourceFile, kVolumeHeaderCopyFile, kCatalogTreeFile, kCatalogLeavesFile,
                             kCatalogHeaderFile, kExtentLeavesFile, kExtentTreeFile, kAllocationFile})
        QFile::remove(InFolder(workFolder, name));
}

bool CompleteTreesFor(const QString& workFolder, const VolumePlace& volume)
{
    TreeSource s;
    if (workFolder.isEmpty() || !ReadTreeSource(workFolder, &s))
        return false;
    if (s.devicePath != volume.devicePath || s.startSector != volume.startSector
        || s.sectorCount != volume.sectorCount || s.sectorSize != volume.sectorSize || s.sectorCount == 0)
        return false;
    return !s.extentsTreeSha256.isEmpty()
        && FileSha256(InFolder(workFolder, kCatalogTreeFile)) == s.catalogTreeSha256
        && FileSha256(InFolder(workFolder, kExtentTreeFile)) == s.extentsTreeSha256
        && (s.allocationSha256.isEmpty() || FileSha256(InFolder(workFolder, kAllocationFile)) == s.allocationSha256)
        && HeaderSectorSha256(volume.devicePath, volume.startSector, volume.sectorSize) == s.headerSha256;
}
