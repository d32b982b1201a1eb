#include "recovery/engine/fs/ntfs/NTFileSys.h"

#include "common/ByteOrder.h"
#include "common/SectorRead.h"

#include <cstring>

namespace {

// Clusters go up to 2 MiB: 4,096 sectors of 512 bytes.
constexpr quint32 kMaxSectorsPerCluster = 4096;

bool IsUsable(quint32 sectorsPerCluster)
{
    return sectorsPerCluster != 0 && sectorsPerCluster <= kMaxSectorsPerCluster &&
           (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}

// Byte 13 counts sectors up to 128; above 0x80 it stores n for clusters of 2^(256-n) sectors.
quint32 SectorsPerCluster(quint8 value)
{
    if (value <= 0x80)
        return value;
    const int shift = 256 - value;
    return shift < 32 ? 1u << shift : 0;
}

} // namespace

bool NTFileSys::ReadBootSector()
{
    unsigned char sector[kNtfsSectorBytes];
    auto take = [&](quint64 absolute) {
        if (!ReadSourceRange(absolute, sector, sizeof sector, 0))
            return;
        if (sector[510] != 0x55 || sector[511] != 0xAA || std::memcmp(sector + 3, "NTFS", 4) != 0)
            return;
        const quint32 spc = SectorsPerCluster(sector[13]);
        m_wSectorsPerCluster = spc > 0xFFFF ? 0 : quint16(spc);
        m_llMftSector = quint64(spc) * ReadLE64(sector + 48);
        m_llMftMirrSector = quint64(spc) * ReadLE64(sector + 56);
        if (IsUsable(spc)) {
            const quint64 bytes = (ReadLE64(sector + 40) + 1) * ReadLE16(sector + 11);
            m_llBootSectors = bytes / kNtfsSectorBytes;
            NoteIfLargerThanSource(m_strSourcePath, m_llVolumeStart * kNtfsSectorBytes, bytes);
        }
    };
    // The volume's first sector, the sector after the volume, its last sector.
    take(m_llVolumeStart);
    if (IsUsable(m_wSectorsPerCluster))
        return true;
    // A volume that fills its source has no sector after it to read.
    const qint64 sourceSectors = SourceSectorCount(m_strSourcePath, kNtfsSectorBytes);
    if (sourceSectors < 0 || m_llVolumeEnd < quint64(sourceSectors))
        take(m_llVolumeEnd);
    if (IsUsable(m_wSectorsPerCluster))
        return true;
    if (m_llVolumeEnd > 0)
        take(m_llVolumeEnd - 1);
    return IsUsable(m_wSectorsPerCluster);
}
