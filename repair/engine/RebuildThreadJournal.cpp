#include "repair/engine/RebuildThread.h"

#include "common/HfsVolumeSeen.h"
#include "platform/RawDevice.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RepairSectorIO.h"

#include <QByteArray>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <unistd.h>

namespace {

constexpr quint64 kHeaderOffset = 1024;
constexpr quint32 kHeaderBytes = 512;
// The journal info block is looked for from the volume's fifth KiB on.
constexpr quint64 kInfoBlockScanStart = 4096;
constexpr quint32 kWindowBytes = 1u << 20;
// Block list headers are recognised by max_blocks 1023 or 2047: at most 2048 entries of 16 bytes.
constexpr quint32 kLargestListSize = 2048 * 16;
constexpr quint32 kFirstBlockInfo = 32;   // the entry at 16 chains the lists
constexpr quint32 kBlockInfoBytes = 16;

bool IsJournalInfoBlock(const uchar* p)
{
    const quint32 flags = qFromBigEndian<quint32>(p);
    return flags >= 1 && flags <= 3 && p[4] == 0 && p[5] == 0
        && ((p[8] == 0 && p[9] == 0) || (p[8] == 0x5A && p[9] == 0x5A)) && qFromBigEndian<quint32>(p + 40) != 0;
}

bool IsBlockListHeader(const uchar* p)
{
    const quint16 maxBlocks = qFromLittleEndian<quint16>(p);
    return maxBlocks == 1023 || maxBlocks == 2047;
}

bool IsSectorMultiple(quint64 v, quint32 sectorSize)
{
    return v >= sectorSize && v % sectorSize == 0;
}

} // namespace

bool RebuildThread::JournalSearchForVIB()
{
    m_bJournalCopyMissing = true;
    JournalInfoBlockData();
    if (bStopFlag)
        return false;
    if (!m_bJournalCopyMissing)
        return true;
    const Verdict verify = VerifyVolume();
    if (verify == Verdict::NotFine)
        emit NotVerifyOk();
    if (verify != Verdict::Fine)
        return false;
    // The system verify does not object: the primary as it stands.
    uchar raw[kHeaderBytes] = {};
    return ReadVolumeBytes(VolumeStartByte() + kHeaderOffset, raw, sizeof raw) && TakeHeader(raw);
}

void RebuildThread::ScanSectors(quint64 first, quint64 end,
                                const std::function<bool(quint64, const uchar*)>& visit) const
{
    const int fd = OpenRawDevice(m_MySelectedDriveName);
    if (fd < 0)
        return;
    QByteArray window(int(kWindowBytes), '\0');
    const auto* p = reinterpret_cast<const uchar*>(window.constData());
    bool going = true;
    for (quint64 at = first / m_dwSectorSize * m_dwSectorSize; going && at < end && !bStopFlag;) {
        const quint32 want = quint32(qMin<quint64>(kWindowBytes, end - at));
        const qint64 n = ReadSectors(fd, at / m_dwSectorSize, m_dwSectorSize, window.data(), want);
        if (n < qint64(m_dwSectorSize))
            break;
        const quint32 whole = quint32(n) / m_dwSectorSize * m_dwSectorSize;
        for (quint32 off = 0; going && off < whole && !bStopFlag; off += m_dwSectorSize)
            going = visit(at + off, p + off);
        if (whole < want)
            break;
        at += whole;
    }
    ::close(fd);
}

void RebuildThread::JournalInfoBlockData()
{
    ScanSectors(VolumeStartByte() + kInfoBlockScanStart, VolumeEndByte(), [this](quint64, const uchar* sector) {
        return !IsJournalInfoBlock(sector) || !JournalFromInfoBlock(sector);
    });
}

// True when the search ends here: the journal header could not be read, or it
// carried the journal's magic and was walked.
bool RebuildThread::JournalFromInfoBlock(const uchar* infoBlock)
{
    const quint64 offset = qFromBigEndian<quint64>(infoBlock + 36);
    // The journal starts on an allocation block where a header told the block size.
    const quint32 blockSize = vib.blockSize;
    if (blockSize != 0 && offset % blockSize != 0)
        return false;
    const quint64 volumeBytes = VolumeEndByte() - VolumeStartByte();
    if (offset % m_dwSectorSize != 0 || offset >= volumeBytes)
        return false;
    Journal j;
    j.start = VolumeStartByte() + offset;
    QByteArray header(int(m_dwSectorSize), '\0');
    if (ReadSectors(m_MySelectedDriveName, j.start / m_dwSectorSize, m_dwSectorSize, header.data(), m_dwSectorSize)
        < qint64(m_dwSectorSize))
        return true;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    HfsJournalRegion region;
    region.Note(j.start / m_dwSectorSize, h, m_dwSectorSize, m_llVolumeEndSector);
    if (region.ranges.empty())
        return false;

    // The journal header's own size wins over the info block's, inside the volume.
    const quint64 journalSize = qMin(qFromLittleEndian<quint64>(h + 24), VolumeEndByte() - j.start);
    const quint64 end = qFromLittleEndian<quint64>(h + 16);
    j.listSize = qFromLittleEndian<quint32>(h + 32);
    j.headerSize = qFromLittleEndian<quint32>(h + 40);
    if (!IsSectorMultiple(j.headerSize, m_dwSectorSize) || j.headerSize >= journalSize
        || !IsSectorMultiple(j.listSize, m_dwSectorSize) || j.listSize > kLargestListSize
        || j.listSize > journalSize - j.headerSize || end > journalSize)
        return true;
    j.end = j.start + journalSize;
    m_llJournalEndByte = j.start + end;
    BlockListhdr(j);
    GetStrToUpdate(j);
    return true;
}

void RebuildThread::BlockListhdr(const Journal& j)
{
    ScanSectors(j.start + j.headerSize, j.end, [this, &j](quint64 byte, const uchar* sector) {
        if (!IsBlockListHeader(sector))
            return true;
        GetAnthrBlhdr(j, byte);
        return false;
    });
}

// Follows the lists by their bytes_used; each step goes forward inside the
// journal, so the walk ends.
void RebuildThread::GetAnthrBlhdr(const Journal& j, quint64 byte)
{
    QByteArray sector(int(m_dwSectorSize), '\0');
    const auto* p = reinterpret_cast<const uchar*>(sector.constData());
    while (!bStopFlag && byte < j.end) {
        if (ReadSectors(m_MySelectedDriveName, byte / m_dwSectorSize, m_dwSectorSize, sector.data(), m_dwSectorSize)
                < qint64(m_dwSectorSize)
            || !IsBlockListHeader(p))
            return;
        m_BlockListHeaders.append(byte);
        const quint64 step = qFromLittleEndian<quint32>(p + 4) / m_dwSectorSize * m_dwSectorSize;
        if (step == 0)
            return;
        byte += step;
    }
}

// From the newest list back to the second; the first is never visited.
void RebuildThread::GetStrToUpdate(const Journal& j)
{
    QByteArray list(int(j.listSize), '\0');
    const auto* p = reinterpret_cast<const uchar*>(list.constData());
    for (int i = m_BlockListHeaders.size() - 1; i >= 1 && m_bJournalCopyMissing && !bStopFlag; --i) {
        const quint64 at = m_BlockListHeaders[i];
        if (at >= m_llJournalEndByte || j.end - at < j.listSize)
            continue;
        if (ReadSectors(m_MySelectedDriveName, at / m_dwSectorSize, m_dwSectorSize, list.data(), j.listSize)
            < qint64(j.listSize))
            continue;
        const quint32 count = qFromLittleEndian<quint16>(p + 2);
        if (count == 0 || kFirstBlockInfo + quint64(kBlockInfoBytes) * count > j.listSize)
            continue;
        quint64 data = at + j.listSize;
        for (quint32 k = 0; k < count && m_bJournalCopyMissing && !bStopFlag; ++k) {
            const uchar* entry = p + kFirstBlockInfo + kBlockInfoBytes * k;
            if (std::memcmp(entry, "\x5A\x5A\x5A\x5A", 4) == 0)
                break;
            const quint32 bsize = qFromLittleEndian<quint32>(entry + 8);
            if (!IsSectorMultiple(bsize, m_dwSectorSize) || data > j.end || j.end - data < bsize)
                break;
            if (TakeJournalCopy(j, entry, data))
                break;
            data += bsize;
        }
    }
}

// A journaled block that holds the volume's bytes 1024 to 1535 holds a header
// copy; it is taken when it passes the primary's checks. Block numbers count
// the journal's own block unit.
bool RebuildThread::TakeJournalCopy(const Journal& j, const uchar* entry, quint64 data)
{
    const quint64 bnum = qFromLittleEndian<quint64>(entry);
    const quint32 bsize = qFromLittleEndian<quint32>(entry + 8);
    quint64 blockByte = 0;
    if (__builtin_mul_overflow(bnum, quint64(j.headerSize), &blockByte) || blockByte > kHeaderOffset
        || blockByte + bsize < kHeaderOffset + kHeaderBytes)
        return false;
    uchar copy[kHeaderBytes] = {};
    if (!ReadVolumeBytes(data + (kHeaderOffset - blockByte), copy, sizeof copy) || !TakeHeader(copy)
        || !IsVibTrusted())
        return false;
    m_bJournalCopyMissing = false;
    return true;
}

// The copy goes to the work folder, never to the volume: the write-back writes
// both headers from it. A copy from the journal is told only once it is on disk.
bool RebuildThread::CreateVIBBackup()
{
    if (m_strDestinationPath.isEmpty())
        return false;
    const QString path = m_strDestinationPath + QLatin1Char('/') + QLatin1String(kVolumeHeaderCopyFile);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(reinterpret_cast<const char*>(m_VibRaw), kHeaderBytes) != kHeaderBytes || !f.commit())
        return false;
    if (!m_strListTempFilePath.contains(path))
        m_strListTempFilePath.append(path);
    if (!m_bJournalCopyMissing)
        emit ColorChangeY();
    return true;
}
