#include "recovery/engine/fs/hfs/MacFileSysDeepScan.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvePass.h"
#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/fs/hfs/HfsNodeProbe.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kProgressSectors = 128;
constexpr quint32 kJournalProgressSectors = 4096;
constexpr int kMaxTypeNameUnits = 15;
// Signature sectors kept for placing a volume without headers (8 bytes each).
constexpr size_t kMaxSignatureSectors = size_t(1) << 16;

quint16 Be16(const quint8* p)
{
    return qFromBigEndian<quint16>(p);
}

// The scanner's side of the carve pass over the volume's sectors: node and
// record probes at every sector, the journal's sectors noted and probed in a
// second pass, signatures looked for in free runs only.
class SectorPass
{
public:
    SectorPass(MacFileSys& fs, WindowReader& reader, RawFileSys& raw, const SignatureTable& table)
        : m_fs(fs), m_reader(reader), m_ss(fs.SectorSize()),
          m_pass(CarveSource{fs.m_strDevicePath, fs.m_llVolumeStart, ~quint64(0), fs.SectorSize(), 1}, fs.Request(),
                 reader, raw, &table)
    {
    }

    void Run();

private:
    bool MainPass();
    void JournalPass();
    HfsNodeProbe MakeNodeProbe();
    UnitStep MainStep(quint64 v, const quint8* p, quint64 held, HfsNodeProbe& probe, const HfsNodeLists& lists);
    // Returns the sectors to move on past a carved file.
    quint64 AddCarvedFile(quint64 v, CarveResult&& found);
    bool InFreeRun(quint64 d);

    MacFileSys& m_fs;
    WindowReader& m_reader;
    quint32 m_ss;
    CarvePass m_pass;
    HfsJournalRegion m_journal;
};

void SectorPass::Run()
{
    if (!MainPass())
        return;
    m_fs.SortExtentsNodes(m_fs.m_pExtentsNodeHead, false);
    m_fs.ChainExtentsNodes(m_fs.m_pExtentsNodeHead);
    if (!m_journal.ranges.empty()) {
        if (m_fs.Request().Stopped())
            return;
        JournalPass();
        if (m_fs.Request().Stopped())
            return;
        m_fs.SortExtentsNodes(m_fs.m_pJournalExtentsHead, true);
    }
    if (m_fs.m_pJournalExtentsHead) {
        AppendToList(m_fs.m_pExtentsNodeHead, m_fs.m_pExtentsNodeTail, m_fs.m_pJournalExtentsHead);
        m_fs.m_pExtentsNodeTail = m_fs.m_pJournalExtentsTail;
        m_fs.m_pJournalExtentsHead = m_fs.m_pJournalExtentsTail = nullptr;
    }
}

UnitStep SectorPass::MainStep(quint64 v, const quint8* p, quint64 held, HfsNodeProbe& probe,
                              const HfsNodeLists& lists)
{
    m_journal.Note(v, p, m_ss, m_fs.m_llVolumeSectors);
    // No header was read at the start (the range is searched whole).
    if (m_fs.m_dwSectorsPerBlock == 0) {
        m_fs.m_HeadersSeen.Note(m_fs.m_llVolumeStart + v, p, m_ss);
        m_fs.m_JournalSeen.Note(m_fs.m_llVolumeStart + v, p, m_ss);
        if (m_fs.m_SignatureSectors.size() < kMaxSignatureSectors && m_pass.SignatureStartsAt(v))
            m_fs.m_SignatureSectors.push_back(m_fs.m_llVolumeStart + v);
    }
    if (!m_journal.Contains(v)) {
        if (v % kProgressSectors == 0) {
            emit m_fs.ProcessInfo(MacFileSys::tr("Reading Sector ") + QString::number(v) + MacFileSys::tr(" of ")
                                  + QString::number(m_fs.m_llVolumeSectors));
            emit m_fs.SetProgress(static_cast<unsigned long>(v));
        }
        if (HfsNodeProbe::MayEndNode(p, m_ss) && probe.Probe(m_fs.m_llVolumeStart + v, m_fs.m_llVolumeStart, lists))
            return UnitStep{};
    }
    if (m_fs.ProbeNtfsRecord(v, p, held) || m_fs.ProbeFatDirectory(v, p))
        return UnitStep{};
    return UnitStep{m_fs.Request().deep && InFreeRun(m_fs.m_llVolumeStart + v), 1};
}

// Returns false when a stop ended it.
bool SectorPass::MainPass()
{
    HfsNodeProbe probe = MakeNodeProbe();
    const HfsNodeLists lists{m_fs.m_pFoundRunHead, m_fs.m_pFoundRunTail, m_fs.m_pExtentsNodeHead,
                             m_fs.m_pExtentsNodeTail};
    return m_pass.Run(
        {CarveRange{0, m_fs.m_llVolumeSectors}},
        [&](quint64 v, const quint8* p, quint64 held) { return MainStep(v, p, held, probe, lists); },
        [this](quint64 v, CarveResult&& found) { return AddCarvedFile(v, std::move(found)); });
}

// Probes the journal's sectors for nodes, which the main pass left alone.
void SectorPass::JournalPass()
{
    HfsNodeProbe probe = MakeNodeProbe();
    const HfsNodeLists lists{m_fs.m_pFoundRunHead, m_fs.m_pFoundRunTail, m_fs.m_pJournalExtentsHead,
                             m_fs.m_pJournalExtentsTail};
    std::vector<CarveRange> ranges;
    for (const HfsJournalRegion::Range& range : m_journal.ranges)
        ranges.push_back(CarveRange{range.start, range.end + 1});
    quint32 tick = 0;
    m_pass.Run(ranges,
               [&](quint64 v, const quint8* p, quint64) {
                   if (++tick == kJournalProgressSectors) {
                       tick = 0;
                       emit m_fs.ProcessInfo(MacFileSys::tr("Reading Sector ") + QString::number(v)
                                             + MacFileSys::tr(" of ") + QString::number(m_fs.m_llVolumeSectors));
                       emit m_fs.SetProgress(static_cast<unsigned long>(v));
                   }
                   if (HfsNodeProbe::MayEndNode(p, m_ss))
                       probe.Probe(m_fs.m_llVolumeStart + v, m_fs.m_llVolumeStart, lists);
                   return UnitStep{};
               },
               {});
}

HfsNodeProbe SectorPass::MakeNodeProbe()
{
    const quint64 blocks = m_fs.m_dwSectorsPerBlock ? m_fs.m_llVolumeSectors / m_fs.m_dwSectorsPerBlock
                                                    : m_fs.m_llVolumeSectors;
    return HfsNodeProbe(
        m_ss, blocks,
        [this](quint64 first, quint16 bytes, quint8* out) { return m_reader.Read(first * m_ss, out, bytes) == bytes; },
        m_fs.m_bHfsVolume != 0);
}

bool SectorPass::InFreeRun(quint64 d)
{
    while (m_fs.m_pFreeRunHead && m_fs.m_pFreeRunHead->llEndSector <= d) {
        FreeSectorRun* done = m_fs.m_pFreeRunHead;
        m_fs.m_pFreeRunHead = done->pNext;
        delete done;
    }
    if (!m_fs.m_pFreeRunHead) {
        m_fs.m_pFreeRunTail = nullptr;
        return false;
    }
    return d >= m_fs.m_pFreeRunHead->llFirstSector;
}

quint64 SectorPass::AddCarvedFile(quint64 v, CarveResult&& found)
{
    auto* node = new MacCarvedFile();
    node->found = std::move(found);
    const QString& type = node->found.extension;
    node->typeName = type.left(std::min(static_cast<int>(MacFileSys::NameLength(type)), kMaxTypeNameUnits));
    node->llSector = m_fs.m_llVolumeStart + v;
    AppendToList(m_fs.m_pCarvedHead, m_fs.m_pCarvedTail, node);
    return (node->found.skipsFile ? node->found.length / m_ss : 0) + 1;
}

} // namespace

bool MacFileSys::IsCatalogLeafNode(const quint8* node, quint16 nodeSize)
{
    if (nodeSize < 14 || node[8] != 0xFF || node[9] != 0x01 || Be16(node + 12) != 0)
        return false;
    const qint64 n = Be16(node + 10);
    if (n < 1 || (static_cast<qint64>(nodeSize) - 2 * n - 16) / 18 < n)
        return false;
    auto offset = [&](qint64 k) { return Be16(node + nodeSize - 2 * (k + 1)); };
    for (qint64 k = 0; k <= n; ++k) {
        const quint16 o = offset(k);
        if (o % 2)
            return false;
        if (k == 0)
            continue;
        const int size = o - offset(k - 1);
        if (size < 18 || size > 734)
            return false;
        if (k < n && o > nodeSize - 2 * n - 20)
            return false;
    }
    if (offset(n) > nodeSize - 2 * n - 2)
        return false;
    for (qint64 k = 0; k < n; ++k) {
        const quint32 o = offset(k);
        if (o + 8 > nodeSize || Be16(node + o + 6) > 255)
            return false;
        const quint32 keyLength = Be16(node + o);
        if (o + keyLength + 4 > nodeSize)
            return false;
        const quint16 type = Be16(node + o + keyLength + 2);
        if ((type == 3 || type == 4) && (o + keyLength + 12 > nodeSize || Be16(node + o + keyLength + 10) > 255))
            return false;
    }
    return true;
}

bool MacFileSys::IsHfsCatalogLeafNode(const quint8* node)
{
    constexpr qint64 kNodeSize = 512;
    constexpr quint16 kFirstRecord = 14;
    constexpr quint8 kMinKeyLength = 6;    // reserved byte, parent ID, name length
    constexpr quint8 kMaxNameLength = 31;
    if (node[8] != 0xFF || node[9] != 0x01 || Be16(node + 12) != 0)
        return false;
    const qint64 n = Be16(node + 10);
    if (n < 1 || kFirstRecord + 2 * (n + 1) > kNodeSize)
        return false;
    auto offset = [&](qint64 k) { return qint64(Be16(node + kNodeSize - 2 * (k + 1))); };
    if (offset(0) != kFirstRecord || offset(n) > kNodeSize - 2 * (n + 1))
        return false;
    for (qint64 k = 0; k < n; ++k) {
        const qint64 o = offset(k);
        const qint64 next = offset(k + 1);
        // The key's fixed part lies before the next record, and that one
        // before the free space.
        if (o % 2 || o + kMinKeyLength + 2 > next || next > offset(n))
            return false;
        const quint8 keyLength = node[o];
        const quint8 nameLength = node[o + 6];
        if (node[o + 1] != 0 || keyLength < kMinKeyLength || nameLength > kMaxNameLength
            || nameLength > keyLength - kMinKeyLength)
            return false;
        const qint64 data = (o + 1 + keyLength + 1) & ~qint64(1);
        if (data >= next)
            return false;
        // Folder, file and the two thread records, each of its fixed size.
        static constexpr qint64 kRecordBytes[] = {0, 70, 102, 46, 46};
        const quint8 type = node[data];
        if (type < 1 || type > 4 || data + kRecordBytes[type] > next)
            return false;
    }
    return true;
}

bool MacFileSys::IsExtentsLeafNode(const quint8* node, quint16 nodeSize, quint32* backLink,
                                   quint32* forwardLink) const
{
    const quint64 blocks = m_dwSectorsPerBlock ? m_llVolumeSectors / m_dwSectorsPerBlock : m_llVolumeSectors;
    return IsExtentsLeafNode(node, nodeSize, blocks, backLink, forwardLink);
}

bool MacFileSys::IsExtentsLeafNode(const quint8* node, quint16 nodeSize, quint64 blocks, quint32* backLink,
                                   quint32* forwardLink)
{
    constexpr qint64 kRecordBytes = 76;
    if (nodeSize < 14)
        return false;
    *forwardLink = qFromBigEndian<quint32>(node);
    *backLink = qFromBigEndian<quint32>(node + 4);
    if (node[8] != 0xFF || node[9] != 0x01 || Be16(node + 12) != 0)
        return false;
    const qint64 n = Be16(node + 10);
    if (n < 1 || (static_cast<qint64>(nodeSize) - 2 * n - 16) / kRecordBytes < n)
        return false;
    auto offset = [&](qint64 k) { return Be16(node + nodeSize - 2 * (k + 1)); };
    for (qint64 k = 0; k <= n; ++k) {
        const quint16 o = offset(k);
        if (o % 2 || (k > 0 && o - offset(k - 1) != kRecordBytes))
            return false;
        if (k > 0 && k < n && o > nodeSize - 2 * n - 78)
            return false;
    }
    if (offset(n) > nodeSize - 2 * n - 2)
        return false;
    for (qint64 k = 0; k < n; ++k) {
        const quint32 o = offset(k);
        if (o + kRecordBytes > nodeSize || Be16(node + o) != 10)
            return false;
        for (int e = 0; e < 8; ++e) {
            const quint8* extent = node + o + 12 + 8 * e;
            if (qFromBigEndian<quint32>(extent) > blocks && qFromBigEndian<quint32>(extent + 4) > blocks)
                return false;
        }
    }
    return true;
}

quint32 MacFileSys::NameLength(const QString& name)
{
    const int zero = name.indexOf(QChar(0));
    const int length = zero < 0 ? name.size() : zero;
    return static_cast<quint32>(std::min(length, static_cast<int>(kMaxNameUnits)));
}

void MacFileSys::ScanSectors()
{
    GlobalApp& app = App();
    app.dwNextSyntheticId = 0xFFFFFFF0;
    emit OnResetProgress();
    emit SetMaxProgress(static_cast<unsigned long>(m_llVolumeSectors));
    WindowReader reader(m_dwSectorSize, (CarveSource::kWindowSectors + CarveSource::kSlackSectors) * m_dwSectorSize);
    if (reader.Open(m_strDevicePath)) {
        RawFileSys raw(reader, Request().StopFlag());
        const SignatureTable table(Request().types);
        SectorPass(*this, reader, raw, table).Run();
    }
    Request().ClearStop();
}

void MacFileSys::FreeCarvedData()
{
    FreeNodeList(m_pCarvedHead, m_pCarvedTail);
    FreeNodeList(m_pRawTypeHead, m_pRawTypeTail);
}
