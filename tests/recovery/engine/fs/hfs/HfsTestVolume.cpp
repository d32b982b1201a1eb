/*
 * Prepares a MacFileSys for a volume inside an image file and reads a file back by walking the
 * catalog's leaf nodes itself. The constructor fills the drive record and hands the scanner its
 * request; the caller then opens the volume, because ReadFile needs the catalog runs, node size
 * and block size. The scanner maps blocks to sectors and supplies overflow extents, while catalog
 * records are parsed here. AttachCatalog sets the same geometry by hand for a bare catalog image.
 */
#include "HfsTestVolume.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ScanRequest.h"
#include "TestSupport.h"


HfsTestVolume::HfsTestVolume(const QString& path, quint64 start, quint64 sectors, quint32 sectSize, bool hfs)
    : drive(new Drive())
{
    drive->llStartSector = start;
    drive->llSectorCount = sectors;
    drive->dwSectorSize = sectSize;
    drive->bFileSystem = hfs ? 1 : 0;
    SetHfsStart(drive.get(), start);
    drive->dwParentId = 1;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, path);
    // The drive is made current and the flags are cleared before the request is taken from App()
    // below, so a stop or deep scan set by an earlier test does not carry over.
    App().m_pCurrentDrive = drive.get();
    App().bImageSource = 0;
    App().bStopFlag = 0;
    App().bDeepScan = 0;
    fs.Reset();
    fs.Initialize(App().CurrentScanRequest());
}

HfsTestVolume::~HfsTestVolume()
{
    fs.FreeScanData();
    App().m_pCurrentDrive = nullptr;
}

void HfsTestVolume::TakeDeepRequest()
{
    ScanRequest request = fs.Request();
    request.deep = true;
    fs.Initialize(request);
}

namespace {

// The catalog's nodes, read whole through its extents.
QByteArray ReadCatalog(MacFileSys& fs)
{
    QByteArray all;
    const quint32 ss = fs.SectorSize();
    const quint32 blockBytes = fs.m_bHfsVolume ? fs.m_Mdb.drAlBlkSiz : fs.m_VolumeHeader.blockSize;
    // Runs are joined in list order, so an offset in the result is an offset in the catalog file
    // even when its runs are scattered over the volume.
    for (const ExtentListNode* e = fs.m_pCatalogRuns.pHead; e; e = e->pNext) {
        QByteArray part(int(quint64(e->count) * blockBytes), '\0');
        ReadDiskForUnicode(fs.m_strDevicePath, qint64(fs.BlockToSector(e->start)), part.data(),
                           quint32(part.size()), 0, ss);
        all += part;
    }
    return all;
}

// Finds a file record by name in the catalog's leaf nodes: its file ID and
// the offset of its first data extent record inside the catalog bytes.
bool FindFileRecord(const QByteArray& catalog, int nodeSize, bool hfs, const QString& name, quint32* fileId,
                    int* extentsAt, quint64* length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(catalog.constData());
    for (int node = 0; node + nodeSize <= catalog.size(); node += nodeSize) {
        const unsigned char* n = p + node;
        if (n[8] != 0xFF)
            continue;
        const int records = ReadBE16(n + 10);
        for (int i = 0; i < records; ++i) {
            // Record offsets are stored backwards from the node's end: in a 4,096-byte node,
            // record 0's offset is at byte 4,094 and record 1's at 4,092.
            const int o = ReadBE16(n + nodeSize - 2 - 2 * i);
            QString key;
            int data = 0;
            if (hfs) {
                const int keyLen = n[o];
                key = QString::fromLatin1(reinterpret_cast<const char*>(n + o + 7), n[o + 6]);
                // The key is its length byte plus keyLen bytes, padded to an even size: lengths 10
                // and 11 both put the data 12 bytes after o.
                data = o + ((1 + keyLen + 1) & ~1);
                if (n[data] == 2 && key == name) {
                    *fileId = ReadBE32(n + data + 20);
                    *length = ReadBE32(n + data + 26);
                    *extentsAt = node + data + 74;
                    return true;
                }
            } else {
                const int keyLen = ReadBE16(n + o);
                const int units = ReadBE16(n + o + 6);
                for (int u = 0; u < units; ++u)
                    key += QChar(ReadBE16(n + o + 8 + 2 * u));
                data = o + 2 + keyLen;
                if (ReadBE16(n + data) == 2 && key == name) {
                    *fileId = ReadBE32(n + data + 8);
                    *length = ReadBE64(n + data + 88);
                    *extentsAt = node + data + 88 + 16;
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

QByteArray HfsTestVolume::ReadFile(const QString& name, int* extentCount)
{
    const QByteArray catalog = ReadCatalog(fs);
    quint32 fileId = 0;
    int at = 0;
    quint64 length = 0;
    const bool hfs = fs.m_bHfsVolume != 0;
    // A node size of 0 would keep the node loop in FindFileRecord from advancing.
    if (fs.m_wCatalogNodeSize == 0
        || !FindFileRecord(catalog, fs.m_wCatalogNodeSize, hfs, name, &fileId, &at, &length))
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(catalog.constData()) + at;
    ExtentList extents;
    // A catalog record holds three extents on classic HFS and eight on HFS Plus; a zero count ends
    // them early.
    for (int i = 0; i < (hfs ? 3 : 8); ++i) {
        const quint32 start = hfs ? ReadBE16(p + 4 * i) : ReadBE32(p + 8 * i);
        const quint32 count = hfs ? ReadBE16(p + 4 * i + 2) : ReadBE32(p + 8 * i + 4);
        if (count == 0)
            break;
        extents.Append(start, count);
    }
    if (hfs) {
        ExtentList more = fs.CollectOverflowExtents(fileId, 0);
        extents.AppendList(more);
    } else {
        fs.SearchExtentsTree(fileId, 0, 0, &extents);
    }
    if (extentCount)
        *extentCount = int(extents.Count());
    const quint32 blockBytes = hfs ? fs.m_Mdb.drAlBlkSiz : fs.m_VolumeHeader.blockSize;
    QByteArray data;
    for (const ExtentListNode* e = extents.pHead; e && quint64(data.size()) < length; e = e->pNext) {
        QByteArray part(int(quint64(e->count) * blockBytes), '\0');
        ReadDiskForUnicode(fs.m_strDevicePath, qint64(fs.BlockToSector(e->start)), part.data(),
                           quint32(part.size()), 0, fs.SectorSize());
        data += part;
    }
    extents.Free();
    // Extents cover whole blocks, so the tail is cut: a 5,000-byte file in 4,096-byte blocks is
    // read as 8,192 bytes and cut to 5,000.
    return data.left(int(length));
}

void AttachCatalog(const HfsCatalogImage& catalog, const QString& path, MacFileSys* fs)
{
    const quint32 nodeSize = catalog.NodeSize();
    catalog.WriteNodes(path);
    fs->m_wCatalogNodeSize = quint16(nodeSize);
    // Block and node are the same size, so the run appended below can count blocks in nodes:
    // 4,096-byte nodes give 8 sectors a block and a volume of 512 sectors.
    fs->m_VolumeHeader.blockSize = nodeSize;
    fs->m_dwSectorsPerBlock = nodeSize / 512;
    fs->m_llVolumeStart = 0;
    fs->m_llVolumeSectors = 64 * nodeSize / 512;
    fs->m_bHfsVolume = 0;
    fs->m_strDevicePath = path;
    fs->m_pCatalogRuns.Free();
    fs->m_pCatalogRuns.Append(1, quint32(catalog.NodeCount()));
}
