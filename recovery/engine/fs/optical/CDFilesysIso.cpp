// The ISO 9660 reader of a data session: the primary volume (with its Rock
// Ridge names when it carries them) and the Joliet volume.
#include "recovery/engine/fs/optical/CDFilesys.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>
#include <iterator>

namespace {

constexpr quint32 kSector = 2048;
// A path table or directory larger than these is not a real one; what lies
// within them is still read.
constexpr quint32 kMaxPathTableBytes = 4u << 20;
constexpr quint32 kMaxDirectoryBytes = 16u << 20;
constexpr int kMaxDirectoryDepth = 128;

quint32 SectorsFor(quint64 bytes)
{
    return quint32((bytes + kSector - 1) / kSector);
}

// Extents of 15 or less and zero lengths are taken from the big-endian copies.
quint32 RecordExtent(const quint8* r)
{
    const quint32 le = ReadLE32(r + 2);
    return le <= 15 ? ReadBE32(r + 6) : le;
}

quint32 RecordLength(const quint8* r)
{
    const quint32 le = ReadLE32(r + 10);
    return le == 0 ? ReadBE32(r + 14) : le;
}

// A directory record ends in the sector it starts in, and holds at least the
// fixed part and a one-byte name.
bool WholeRecordAt(const quint8* sector, quint32 offset)
{
    return offset + 34 <= kSector && sector[offset] >= 34 && offset + sector[offset] <= kSector;
}

} // namespace

bool CDFilesys::ReadSectors(quint32 first, quint32 count, std::vector<quint8>& buffer)
{
    buffer.assign(quint64(count) * kSector, 0);
    return count > 0 && ReadDiscSectors(first, count, buffer.data(), 1, 1);
}

void CDFilesys::ReportReadError(const char* what, quint32 sector)
{
    emit ProcessInfo(QLatin1String(what) + tr("Disk Read Error on sector no ") + QString::number(sector));
}

quint32 CDFilesys::AddVolumeFolder(quint32 location, quint8 kind, const QString& name)
{
    static const char* const kFileSystems[] = {nullptr, "ISO 9660", "Joliet", "UDF", "Rock Ridge", "HFS"};
    // The readers' names for a volume without a label say the file system already.
    static const QStringList kOwnNames = {QStringLiteral("ISO Volume"), QStringLiteral("JOLIET Volume"),
                                          QStringLiteral("UDF Volume"), QStringLiteral("Rock Ridge Volume"),
                                          QStringLiteral("HFS Volume"), QStringLiteral("Lost HFS Disc")};
    QString shown = name;
    if (m_bSeveralFileSystems && kind < std::size(kFileSystems) && kFileSystems[kind] && !kOwnNames.contains(name))
        shown += QStringLiteral(" (%1)").arg(QLatin1String(kFileSystems[kind]));
    const SessionScanRecord& s = m_sessions.back();
    tagNTDIR folder{};
    folder.llLocation = location;
    folder.llSize = kSector;
    folder.DiscFsKind = kind;
    folder.bCameraModel = s.session.bFirstTrackMode;
    folder.reserved94 = s.session.bSessionNumber;   // the session the volume belongs to
    return AddDiscFolder(&folder, kOpticalNamedNode, 0, reinterpret_cast<const char16_t*>(shown.utf16()));
}

quint32 CDFilesys::AddDiscEntry(tagNTDIR* entry, const QString& name)
{
    GlobalApp& app = App();
    if (!entry->dwId)
        entry->dwId = dwEntryIdCounter++;
    entry->bCameraModel = m_sessions.back().session.bFirstTrackMode;
    app.dwScanCountB += 1;
    if (IsFolder(*entry)) {
        app.dwScanCountC += 1;
    } else {
        app.dwFileCount += 1;
        app.qwFoundSize += entry->llSize;
    }
    Store()->AddMediaEntryToTree(entry, reinterpret_cast<const char16_t*>(name.utf16()));
    return entry->dwId;
}

void CDFilesys::StepEntryProgress()
{
    ++m_dwProgressPos;
    emit SetProgressValue(static_cast<unsigned long>(m_dwProgressPos));
    emit SetStatusMsg(false);
    emit ProcessInfo(QString::number(App().dwScanCountB.load()) + QLatin1Char(' ') + tr("Entries Found"));
}

void CDFilesys::ReadDataSession()
{
    SessionScanRecord& s = m_sessions.back();
    const DiscSessionRecord& session = s.session;
    if (session.dwPrimaryCount == 0 && session.dwSupplementaryCount == 0) {
        ReadBootEntries();
        return;
    }
    if (Request().Stopped())
        return;

    std::vector<quint8> sector;
    if (session.dwPrimaryCount > 0) {
        const quint32 at = session.dwPrimary[0];
        if (!ReadSectors(at, 1, sector) || sector[0] != 1 || std::memcmp(sector.data() + 1, "CD001", 5) != 0) {
            ReportReadError("PVD ", at);
        } else {
            s.primary.Fill(sector.data());
            const bool rockRidge = s.primary.HasVolumeData() && HasRockRidge(s.primary);
            m_bSeveralFileSystems = m_bSeveralFileSystems || rockRidge;
            const QString name = s.primary.Label();
            const quint32 parent = AddVolumeFolder(at, 1, name.isEmpty() ? QStringLiteral("ISO Volume") : name);
            if (s.primary.HasVolumeData()) {
                ReadVolumeTree(s.primary, false, parent);
                if (!Request().Stopped() && rockRidge) {
                    s.primary.Fill(sector.data());
                    const quint32 rr = AddVolumeFolder(at, 4, name.isEmpty() ? QStringLiteral("Rock Ridge Volume") : name);
                    ReadVolumeTree(s.primary, true, rr);
                }
            }
        }
    }
    if (Request().Stopped())
        return;
    if (session.dwSupplementaryCount > 0) {
        const quint32 at = session.dwSupplementary[0];
        if (!ReadSectors(at, 1, sector) || sector[0] != 2 || std::memcmp(sector.data() + 1, "CD001", 5) != 0) {
            ReportReadError("SVD ", at);
        } else {
            s.supplementary.Fill(sector.data());
            if (session.dwPrimaryRoot != session.dwSupplementaryRoot) {
                const QString name = s.supplementary.Label();
                const quint32 parent = AddVolumeFolder(at, 2, name.isEmpty() ? QStringLiteral("JOLIET Volume") : name);
                if (s.supplementary.HasVolumeData())
                    ReadVolumeTree(s.supplementary, false, parent);
            }
        }
    }
    if (Request().Stopped())
        return;
    ReadBootEntries();
}

void CDFilesys::ReadPathTable(VolumeArea& area)
{
    const quint32 size = qMin(area.PathTableSize(), kMaxPathTableBytes);
    const quint32 count = SectorsFor(size);
    std::vector<quint8> table;
    bool bigEndian = false;
    auto empty = [&table] { return table[0] == 0 && ReadLE32(table.data() + 2) == 0 && ReadLE16(table.data() + 6) == 0; };
    if (ReadSectors(area.PathTableL(), count, table)) {
        if (empty())
            return;
    } else if (ReadSectors(area.PathTableM(), count, table)) {
        if (empty())
            return;
        bigEndian = true;
    } else {
        ReportReadError("Path table ", area.PathTableM());
        return;
    }
    quint16 number = 0;
    for (quint32 offset = 0; offset + 8 <= size && number < 0xFFFF;) {
        const quint8* p = table.data() + offset;
        const quint32 nameLength = p[0];
        const quint32 extent = bigEndian ? ReadBE32(p + 2) : ReadLE32(p + 2);
        const quint16 parent = bigEndian ? ReadBE16(p + 6) : ReadLE16(p + 6);
        if ((extent == 0 && parent == 0) || offset + 8 + nameLength > size || extent == 0)
            break;
        PathTableNode node;
        node.dwExtent = extent;
        node.wParent = parent;
        node.wNumber = ++number;
        node.name = area.Type() == 2 ? Ucs2Text(p + 8, nameLength)
                                     : QString::fromLatin1(reinterpret_cast<const char*>(p + 8), int(nameLength));
        area.pathTable.push_back(node);
        offset += 8 + nameLength + (nameLength % 2);
    }
}

void CDFilesys::ReadVolumeTree(VolumeArea& area, bool rockRidge, quint32 volumeParent)
{
    DirectoryWalk walk{&area, area.Type(), rockRidge, {}};
    if (!rockRidge && area.PathTableSize() != 0)
        ReadPathTable(area);

    const quint32 extent = area.RootExtent();
    const quint32 count = SectorsFor(qMin(area.RootLength(), kMaxDirectoryBytes));
    std::vector<quint8> root;
    if (extent == 0 || count == 0) {
        ReadPathTableFolders(walk, volumeParent);
        return;
    }
    if (!ReadSectors(extent, count, root)) {
        ReportReadError("Root directory ", extent);
        ReadPathTableFolders(walk, volumeParent);
        return;
    }
    if (!CheckRootDirectorySector(root.data(), extent)) {
        ReadPathTableFolders(walk, volumeParent);
        return;
    }
    walk.visited.insert(extent);
    WalkDirectoryRecords(walk, root, volumeParent, extent, 0);
}

void CDFilesys::ReadPathTableFolders(DirectoryWalk& walk, quint32 volumeParent)
{
    const std::vector<PathTableNode> nodes = walk.area->pathTable;
    for (size_t i = 1; i < nodes.size() && !Request().Stopped(); ++i) {
        if (nodes[i].wParent != 1)
            continue;
        tagNTDIR entry{};
        entry.bAttributes = 0x10;
        entry.llLocation = nodes[i].dwExtent;
        entry.llSize = kSector;
        entry.dwParentId = volumeParent;
        entry.DiscFsKind = walk.type;
        const quint32 id = AddDiscEntry(&entry, nodes[i].name);
        StepEntryProgress();
        if (!walk.visited.count(nodes[i].dwExtent))
            ReadDirectory(walk, nodes[i].dwExtent, kSector, id, 1);
    }
}

void CDFilesys::ReadDirectory(DirectoryWalk& walk, quint32 extent, quint32 length, quint32 id, int depth)
{
    if (depth > kMaxDirectoryDepth)
        return;
    const quint32 count = SectorsFor(qMin(length, kMaxDirectoryBytes));
    std::vector<quint8> sectors;
    if (!ReadSectors(extent, count, sectors)) {
        ReportReadError("Directory ", extent);
        return;
    }
    quint32 ownLength = 0;
    if (!CheckDirectorySector(sectors.data(), extent, &ownLength))
        return;
    // The "." record knows the directory's length; the walk stays inside what was read.
    sectors.resize(quint64(qMin(count, qMax(1u, SectorsFor(ownLength)))) * kSector);
    walk.visited.insert(extent);
    WalkDirectoryRecords(walk, sectors, id, extent, depth);
}

void CDFilesys::WalkDirectoryRecords(DirectoryWalk& walk, const std::vector<quint8>& sectors, quint32 parentId,
                                     quint32 ownExtent, int depth)
{
    const quint64 size = sectors.size();
    quint64 pos = 0;
    for (int dots = 0; dots < 2; ++dots) {
        const quint32 length = pos < size ? sectors[pos] : 0;
        if (length == 0 || pos + length > size)
            return;
        pos += length;
    }
    while (pos < size && !Request().Stopped()) {
        const quint8* r = sectors.data() + pos;
        const quint32 length = r[0];
        if (length == 0) {
            // The rest of this sector is padding; records go on in the next one.
            const quint64 next = (pos / kSector + 1) * kSector;
            if (next >= size)
                break;
            pos = next;
            continue;
        }
        const quint32 nameLength = length >= 33 ? r[32] : 0;
        if (nameLength == 0 || 33 + nameLength > length || pos + length > size)
            break;
        if (!WholeRecordAt(r - pos % kSector, quint32(pos % kSector))) {
            // Records never cross a sector's end: the rest of this one is damaged.
            pos = (pos / kSector + 1) * kSector;
            continue;
        }
        const quint32 extent = RecordExtent(r);
        const quint32 dataLength = RecordLength(r);
        if (extent == 0)
            break;

        QString name;
        if (walk.type == 2)
            name = CleanIsoName(Ucs2Text(r + 33, nameLength));
        else if (walk.rockRidge)
            name = RockRidgeName(r);
        if (name.isEmpty())
            name = CleanIsoName(QString::fromLatin1(reinterpret_cast<const char*>(r + 33), int(nameLength)));

        if (extent != ownExtent) {
            tagNTDIR entry{};
            entry.bAttributes = (r[25] & 0x02) ? 0x10 : 0x20;
            entry.llSize = dataLength;
            entry.llLocation = extent;
            entry.dwParentId = parentId;
            entry.DiscFsKind = walk.type;
            IsoRecordingDate(r + 18, &entry.dwModDate, &entry.dwModTime);
            const bool folder = IsFolder(entry);
            const quint32 id = AddDiscEntry(&entry, name);
            StepEntryProgress();
            if (folder && !walk.visited.count(extent))
                ReadDirectory(walk, extent, dataLength, id, depth + 1);
        }
        pos += length;
    }
}

bool CDFilesys::CheckRootDirectorySector(const quint8* sector, quint32 extent)
{
    const quint8* dot = sector;
    const quint8* dotdot = sector + dot[0];
    if (!WholeRecordAt(sector, 0) || !WholeRecordAt(sector, dot[0]))
        return false;
    return ReadLE32(dot + 2) == extent && ReadLE32(dot + 2) == ReadBE32(dot + 6)
           && ReadLE32(dotdot + 2) == ReadBE32(dotdot + 6) && ReadLE32(dot + 2) == ReadLE32(dotdot + 2)
           && ((ReadLE32(dot + 10) == ReadBE32(dot + 14) && ReadLE32(dotdot + 10) == ReadBE32(dotdot + 14))
               || (ReadLE32(dot + 10) == ReadLE32(dotdot + 10) && ReadBE32(dot + 14) == ReadBE32(dotdot + 14)));
}

// Where ".." points is not judged: some makers point it at the directory
// itself, and a child may lie before its parent. Loops are kept out by the
// set of directories already read.
bool CDFilesys::CheckDirectorySector(const quint8* sector, quint32 extent, quint32* length)
{
    const quint8* dot = sector;
    const quint8* dotdot = sector + dot[0];
    if (!WholeRecordAt(sector, 0) || !WholeRecordAt(sector, dot[0]))
        return false;
    if (ReadLE32(dot + 2) != extent || ReadLE32(dot + 2) != ReadBE32(dot + 6)
        || ReadLE32(dotdot + 2) != ReadBE32(dotdot + 6)
        || ReadLE32(dot + 10) != ReadBE32(dot + 14) || ReadLE32(dotdot + 10) != ReadBE32(dotdot + 14))
        return false;
    *length = ReadLE32(dot + 10);
    return true;
}

// The root's "." record starts its system-use area with SP; a Rock Ridge
// volume names PX (or the older RR) among the entries that follow.
bool CDFilesys::HasRockRidge(const VolumeArea& area)
{
    const quint32 extent = area.RootExtent();
    std::vector<quint8> sector;
    if (extent == 0 || !ReadSectors(extent, 1, sector) || !CheckRootDirectorySector(sector.data(), extent))
        return false;
    const quint8* dot = sector.data();
    const quint32 length = dot[0];
    if (length <= 48 || dot[32] != 1 || dot[34] != 'S' || dot[35] != 'P' || dot[36] != 7)
        return false;
    for (quint32 p = 34 + 7; p + 4 <= length;) {
        const quint8* e = dot + p;
        if (e[2] < 4 || p + e[2] > length)
            break;
        if ((e[0] == 'P' && e[1] == 'X') || (e[0] == 'R' && e[1] == 'R'))
            return true;
        p += e[2];
    }
    return false;
}
