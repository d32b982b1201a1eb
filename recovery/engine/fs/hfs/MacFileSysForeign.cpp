#include "recovery/engine/fs/hfs/MacFileSys.h"

#include "common/ByteOrder.h"
#include "recovery/engine/fs/NtfsFileRecord.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kRecordBytes = 1024;
constexpr quint32 kRootRecord = 5;
constexpr int kMaxAttributes = 30;
constexpr quint8 kDataAttribute = 0x80;

} // namespace

bool MacFileSys::ProbeNtfsRecord(quint64 v, const quint8* p, quint64 held)
{
    if (held < 5 || std::memcmp(p, "FILE", 4) != 0 || (p[4] != '*' && p[4] != '0'))
        return false;
    // The fix-up works on a copy, so the window keeps the bytes as read.
    unsigned char record[kRecordBytes] = {};
    std::memcpy(record, p, static_cast<size_t>(std::min<quint64>(held, kRecordBytes)));
    const quint32 own = held >= 48 ? ReadLE32(record + 44) : 0;
    quint32 parent = 0;
    NtfsFileRecord::GetParentRecordNumber(record, &parent);
    const bool directory = record[22] == 2 || record[22] == 3;
    if (parent == 0)
        return true;
    if (directory) {
        if (IsForeignDirListed(own))
            return true;
        auto* node = new ForeignDirNode();
        node->dwParent = parent;
        node->llSector = v;
        node->dwOwnId = own;
        AppendToList(m_pForeignDirHead, m_pForeignDirTail, node);
        m_ForeignDirIds.insert(own);
        m_NtfsRecords.push_back(NtfsRecordInfo{v, 0, parent, own, 0, 1});
    } else if (own != kRootRecord) {
        m_NtfsRecords.push_back(NtfsRecordInfo{v, 0, parent, own, 1, 0});
    }
    m_dwNtfsRecordCount = static_cast<quint32>(m_NtfsRecords.size());
    return true;
}

bool MacFileSys::ProbeFatDirectory(quint64 v, const quint8* p)
{
    if (std::memcmp(p, ".       ", 8) != 0 || std::memcmp(p + 32, "..      ", 8) != 0)
        return false;
    const quint32 dot = quint32(ReadLE16(p + 20)) << 16 | ReadLE16(p + 26);
    const quint32 dotDot = quint32(ReadLE16(p + 52)) << 16 | ReadLE16(p + 58);
    if (dot > m_llVolumeSectors || dotDot > m_llVolumeSectors)
        return true;
    auto* node = new ForeignDirNode();
    node->dwParent = dotDot;
    node->llSector = v;
    node->dwOwnId = dot;
    node->bKind = 1;
    AppendToList(m_pForeignDirHead, m_pForeignDirTail, node);
    m_ForeignDirIds.insert(dot);
    return true;
}

quint64 MacFileSys::GetDataAttributeSizes(unsigned char* r, quint64 volumeSectors, quint32 sectorSize,
                                          quint64* initializedSize, quint64* dataSize)
{
    *initializedSize = 0;
    if (dataSize)
        *dataSize = 0;
    if (!r || !NtfsFileRecord::CheckRecord(r))
        return 0;
    const quint32 end = 2 * sectorSize < kRecordBytes ? 2 * sectorSize : kRecordBytes;
    quint32 a = ReadLE16(r + 20);
    for (int visited = 1;; ++visited) {
        if (a + 8 > end || r[a] == 0xFF || visited >= kMaxAttributes)
            return 0;
        if (r[a] == kDataAttribute)
            break;
        const quint32 length = ReadLE32(r + a + 4) & 0xFFFF;
        if (length == 0)
            return 0;   // an attribute of no length would be met again forever
        a += length;
    }
    if (a + 64 > end)
        return 0;
    const auto plausible = [&](qint64 bytes) { return bytes >= 0 && quint64(bytes) / sectorSize <= volumeSectors; };
    const qint64 initialized = qint64(ReadLE64(r + a + 56));
    const qint64 allocated = qint64(ReadLE64(r + a + 40));
    if (plausible(initialized))
        *initializedSize = quint64(initialized);
    const qint64 data = qint64(ReadLE64(r + a + 48));
    if (dataSize && plausible(data))
        *dataSize = quint64(data);
    return plausible(allocated) ? quint64(allocated) : 0;
}

void MacFileSys::FreeForeignData()
{
    m_NtfsRecords.clear();
    m_NtfsRecords.shrink_to_fit();
    FreeNodeList(m_pForeignDirHead, m_pForeignDirTail);
    m_ForeignDirIds.clear();
}
