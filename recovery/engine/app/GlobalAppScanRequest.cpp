#include "recovery/engine/app/GlobalApp.h"

#include "common/Drive.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <algorithm>

namespace {

// Whole disks and images are counted in 512-byte units; a volume record
// carries its own sector size.
quint32 RecordSectorSize(const Drive* d)
{
    if (!d || d->dwParentId == 0)
        return 512;
    const quint32 size = d->dwSectorSize;
    const bool plausible = size >= 512 && size <= 8192 && (size & (size - 1)) == 0;
    return plausible ? size : 512;
}

} // namespace

ScanRequest GlobalApp::ScanRequestFor(quint64 start, quint64 end, const QString& path, bool image) const
{
    ScanRequest r;
    r.path = path;
    r.startSector = start;
    r.endSector = end;
    r.sectorSize = RecordSectorSize(m_pCurrentDrive);
    r.partitionType = m_pCurrentDrive ? m_pCurrentDrive->bPartitionType : 0;
    r.fileSystem = m_pCurrentDrive ? m_pCurrentDrive->bFileSystem : 0;
    r.image = image;
    r.deep = bDeepScan != 0;
    r.kinds = ChosenKinds();
    r.types = CurrentSelectedFileTypes(*this);
    if (const Drive* d = m_pCurrentDrive) {
        r.hfsStart = HfsStartSector(*d);
        r.rebuiltBoot = d->bRebuiltBootData != 0;
        r.fatGeometry = d->fatGeometry;
        const quint64 known = d->pLostData ? std::min<quint64>(d->dwLostDataCount, d->llLostDataBytes / 4) : 0;
        r.foundFolderClusters.assign(d->pLostData, d->pLostData + known);
        r.ntfs = {true, d->wNtfsSectorsPerCluster, d->llNtfsMftSector, d->llNtfsMftMirrorSector};
    }
    // The scan may lower the flag it stops on; the flag is the window's Stop, not state of this object.
    r.stop = const_cast<std::atomic<quint8>*>(&bStopFlag);
    return r;
}

FileKindChoice GlobalApp::ChosenKinds() const
{
    FileKindChoice kinds;
    kinds.all = bAllCategories != 0;
    kinds.some = bDocumentCategory || bEmailCategory || bPhotoCategory || bVideoCategory || bAudioCategory;
    for (const ExtensionItem* item = m_pExtensionList; item; item = item->next)
        kinds.extensions.append(QString::fromLatin1(item->extension, qstrnlen(item->extension, sizeof item->extension)));
    return kinds;
}

ScanRequest GlobalApp::CurrentScanRequest() const
{
    const Drive* d = m_pCurrentDrive;
    quint64 start = 0;
    quint64 end = 0;
    QString path;
    if (d) {
        const QString devicePath = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        if (d->dwParentId != 0) {
            start = d->llStartSector;
            end = d->llStartSector + d->llSectorCount;
            path = devicePath;
        } else if (d->dwKind == 1 && d->bExternal <= 1) {
            // Whole disks are counted in 512-byte units, whatever their sector size.
            end = d->llTotalBytes / 512;
            path = devicePath;
        } else if (d->dwKind == 5 || d->dwKind == 7 || d->dwKind == 8) {
            const QString image = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
            quint64 sectors = 0;
            if (ReadImageSectorCount(image, &sectors)) {
                end = sectors;
                path = devicePath;
            }
        }
    }
    return ScanRequestFor(start, end, path, bImageSource != 0);
}
