#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/SectorRead.h"

#include <QByteArray>

// The walk over the allocation bitmap: bit k stands for allocation block k, a
// set bit for a block in use. Runs of clear bits become free-sector runs.
struct MacFileSys::BitmapWalk {
    BitmapWalk(quint64 total, quint64 free)
        : totalBlocks(total), freeBlocks(free), done(total == 0)
    {
    }

    quint64 totalBlocks;
    quint64 freeBlocks;          // as the volume header counts them
    quint64 k = 0;               // the next bit
    quint64 runStart = 0;
    bool runOpen = false;
    bool done;
};

void MacFileSys::AppendFreeRun(quint64 firstBlock, quint64 endBlock)
{
    auto* run = new FreeSectorRun();
    run->llFirstSector = BlockToSector(firstBlock);
    run->llEndSector = BlockToSector(endBlock);
    if (m_pFreeRunTail)
        m_pFreeRunTail->pNext = run;
    else
        m_pFreeRunHead = run;
    m_pFreeRunTail = run;
    m_llFreeBlocksInRuns += endBlock - firstBlock;
}

// False once the search has ended.
bool MacFileSys::WalkBitmapBits(BitmapWalk* w, const unsigned char* bytes, quint32 count)
{
    for (quint32 i = 0; i < count && !w->done; ++i) {
        if (Request().Stopped())
            return false;
        for (int bit = 7; bit >= 0 && !w->done; --bit, ++w->k) {
            const bool set = (bytes[i] >> bit) & 1;
            if (!set) {
                if (!w->runOpen) {
                    w->runOpen = true;
                    w->runStart = w->k;
                }
                ++m_llFreeBitsSeen;
            } else if (w->runOpen) {
                AppendFreeRun(w->runStart, w->k);
                w->runOpen = false;
            }
            if (m_llFreeBitsSeen == w->freeBlocks || w->k + 1 >= w->totalBlocks) {
                w->done = true;
                if (w->runOpen)
                    AppendFreeRun(w->runStart, w->k + 1);
                w->runOpen = false;
            }
        }
    }
    return !w->done;
}

void MacFileSys::FindFreeRuns()
{
    if (m_bHfsVolume)
        FindFreeRunsHfs();
    else
        FindFreeRunsHfsPlus();
}

// Bits of an unreadable part of the bitmap are passed over: nothing is known of
// those blocks, so no run spans them.
void MacFileSys::SkipBitmapBits(BitmapWalk* w, quint64 bits)
{
    if (w->runOpen)
        AppendFreeRun(w->runStart, w->k);
    w->runOpen = false;
    w->k += bits;
    if (w->k >= w->totalBlocks)
        w->done = true;
}

// Reads one stretch of the bitmap at a sector and walks its bits.
void MacFileSys::WalkBitmapAt(BitmapWalk* walk, int fd, quint64 sector, QByteArray* buffer)
{
    const quint32 bytes = quint32(buffer->size());
    if (ReadDiskForUnicode(fd, qint64(sector), buffer->data(), bytes, m_dwSectorSize) <= 0)
        SkipBitmapBits(walk, quint64(bytes) * 8);
    else
        WalkBitmapBits(walk, reinterpret_cast<const unsigned char*>(buffer->constData()), bytes);
}

void MacFileSys::FindFreeRunsHfsPlus()
{
    m_llFreeBlocksInRuns = 0;
    m_llFreeBitsSeen = 0;
    const quint32 blockSize = m_VolumeHeader.blockSize;
    if (blockSize == 0 || m_dwSectorsPerBlock == 0)
        return;

    ExtentList extents;
    for (int i = 0; i < 8; ++i) {
        const quint32 start = m_VolumeHeader.allocationFile.extents[i].startBlock;
        const quint32 count = m_VolumeHeader.allocationFile.extents[i].blockCount;
        if (start == 0 && count == 0)
            break;
        extents.Append(start, count);
    }
    if (m_VolumeHeader.allocationFile.logicalSize / m_dwSectorSize > quint64(m_dwSectorsPerBlock) * extents.SumCounts())
        SearchExtentsTree(6, 0, 0, &extents);

    const int fd = OpenDevice(m_strDevicePath);
    quint64 toRead = 0;
    for (const ExtentListNode* e = extents.pHead; e; e = e->pNext)
        toRead += e->start ? e->count : 0;
    emit SetMaxProgress(static_cast<unsigned long>(toRead));
    emit ProcessInfo(tr("Searching Unused Blocks..."));

    BitmapWalk walk(m_VolumeHeader.totalBlocks, m_VolumeHeader.freeBlocks);
    QByteArray block(int(blockSize), '\0');
    // A damaged header may put bitmap blocks past the source's end: they are
    // passed over unread, as a whole.
    const quint64 sourceEnd = m_llVolumeStart + HeldSectors(m_strDevicePath, m_llVolumeStart,
                                                            m_llVolumeStart + m_llVolumeSectors, m_dwSectorSize);
    quint64 handled = 0;
    for (const ExtentListNode* e = extents.pHead; e && !walk.done && !Request().Stopped(); e = e->pNext) {
        if (e->start == 0 || e->count == 0)
            continue;
        for (quint32 j = 0; j < e->count && !walk.done && !Request().Stopped(); ++j, ++handled) {
            if (j % 1024 == 0)
                emit SetProgress(static_cast<unsigned long>(handled));
            const quint64 sector = BlockToSector(e->start + j);
            if (sector >= sourceEnd) {
                SkipBitmapBits(&walk, quint64(e->count - j) * blockSize * 8);
                handled += e->count - j;
                break;
            }
            WalkBitmapAt(&walk, fd, sector, &block);
        }
    }
    CloseDevice(fd < 0 ? 0 : fd);
    extents.Free();
}

void MacFileSys::FindFreeRunsHfs()
{
    m_llFreeBlocksInRuns = 0;
    m_llFreeBitsSeen = 0;
    const quint64 bitmapBytes = (quint64(m_Mdb.drNmAlBlks) + 7) / 8;
    const quint64 sectors = (bitmapBytes + m_dwSectorSize - 1) / m_dwSectorSize;
    // The bitmap's first sector is counted in 512-byte units from the volume's start.
    const quint64 first = m_llHfsBaseSector + quint64(m_Mdb.drVBMSt) * 512 / m_dwSectorSize;

    const int fd = OpenDevice(m_strDevicePath);
    BitmapWalk walk(m_Mdb.drNmAlBlks, m_Mdb.drFreeBks);
    QByteArray sector(int(m_dwSectorSize), '\0');
    for (quint64 i = 0; i < sectors && !walk.done && !Request().Stopped(); ++i)
        WalkBitmapAt(&walk, fd, first + i, &sector);
    CloseDevice(fd < 0 ? 0 : fd);
}
