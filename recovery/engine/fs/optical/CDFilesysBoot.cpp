// The El Torito boot entries of a data session and the volumes of earlier
// recordings that the disc's chain of descriptor records still points to.
#include "recovery/engine/fs/optical/CDFilesys.h"

#include "common/ByteOrder.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <cstring>

namespace {

constexpr quint32 kSector = 2048;
constexpr quint32 kRecordHeader = 16;
// Bounds of the chain walk: records in all, sectors one part of the chain may
// span, and parts followed one inside another.
constexpr size_t kMaxChainRecords = 4096;
constexpr quint32 kMaxChainSectors = 64;
constexpr int kMaxChainDepth = 16;

QString IdentificationName(const quint8* id)
{
    QString name;
    for (int i = 0; i < 24; ++i)
        if (id[i])
            name.append(QLatin1Char(char(id[i])));
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("BootImage.img") : name + QStringLiteral(".img");
}

} // namespace

void CDFilesys::ReadBootEntries()
{
    SessionScanRecord& s = m_sessions.back();
    if (s.session.bBootFound) {
        // The probe records a boot record only where it belongs: 17 sectors
        // into the session.
        const quint32 at = s.session.dwBoot;
        std::vector<quint8> sector;
        if (!ReadSectors(at, 1, sector)) {
            ReportReadError("BVD ", at);
            return;
        }
        std::memcpy(s.boot.record.data(), sector.data(), kSector);
        s.boot.dwCatalog = ReadLE32(sector.data() + 71);
        const quint32 parent = AddVolumeFolder(at, sector[0], QStringLiteral("Bootable Disc"));
        if (!ReadSectors(s.boot.dwCatalog, 1, sector)) {
            ReportReadError("BVD ", s.boot.dwCatalog);
            return;
        }
        s.boot.bMediaType = sector[33];
        s.boot.dwLoadSector = ReadLE32(sector.data() + 40);
        const QString imageName = IdentificationName(sector.data() + 4);

        // Both are files, so that they can be saved.
        tagNTDIR catalog{};
        catalog.bAttributes = 0x20;
        catalog.llLocation = s.boot.dwCatalog;
        catalog.llSize = kSector;
        catalog.dwParentId = parent;
        AddDiscEntry(&catalog, QStringLiteral("Boot Catalog.cat"));
        StepProgress();
        tagNTDIR image{};
        image.bAttributes = 0x20;
        image.llLocation = s.boot.dwLoadSector;
        image.llSize = BootImageSize(s.boot.bMediaType);
        image.dwParentId = parent;
        AddDiscEntry(&image, imageName);
        StepProgress();
    }
    if (m_disc.bMarker)
        WalkEarlierVolumeChain(m_disc.dwDescriptorLocation);
}

void CDFilesys::WalkEarlierVolumeChain(quint32 first)
{
    std::set<quint32> followed{first};
    WalkChainPart(first, followed, 0);
}

// The records of one part of the chain run on across consecutive sectors;
// a window over those sectors is read as far as each record needs.
bool CDFilesys::WalkChainPart(quint32 first, std::set<quint32>& followed, int depth)
{
    std::vector<quint8> window;
    std::vector<quint8> sector;
    auto cover = [&](quint64 bytes) {
        while (window.size() < bytes && window.size() < quint64(kMaxChainSectors) * kSector) {
            const quint32 next = first + quint32(window.size() / kSector);
            if (!ReadSectors(next, 1, sector))
                sector.assign(kSector, 0);   // an unreadable sector ends the walk at its first record
            window.insert(window.end(), sector.begin(), sector.end());
        }
        return window.size() >= bytes;
    };

    quint64 offset = 0;
    while (!Request().Stopped() && m_chain.size() < kMaxChainRecords) {
        if (!cover(offset + kRecordHeader))
            return true;
        const quint8* r = window.data() + offset;
        const quint32 length = ReadLE32(r + 8) & 0xFFFF;
        if (length < kRecordHeader)
            return true;
        ChainNode node;
        cover(offset + node.head.size());
        std::memcpy(node.head.data(), window.data() + offset,
                    size_t(qMin<quint64>(node.head.size(), window.size() - offset)));
        const quint8* head = node.head.data();
        const quint32 number = ReadLE32(head + 12);
        const quint32 carrier = first + quint32(offset / kSector);
        const bool ces = std::memcmp(head + 5, "CES", 3) == 0;
        m_chain.push_back(node);
        if (ces && number != 15) {
            if (!cover(offset + kRecordHeader + kSector))
                return false;
            const quint8* d = window.data() + offset + kRecordHeader;
            if ((d[0] != 1 && d[0] != 2) || std::memcmp(d + 1, "CD0", 3) != 0)
                return false;   // not a volume: the chain ends here
            std::vector<quint8> descriptor(d, d + kSector);
            ReadEarlierVolume(carrier, descriptor.data(), descriptor[0]);
        } else if (!ces && number >= 16 && !followed.count(number) && depth < kMaxChainDepth) {
            followed.insert(number);
            m_chain.back().dwFollowed = number;
            if (!WalkChainPart(number, followed, depth + 1))
                return false;
        }
        offset += length;
    }
    return true;
}

void CDFilesys::ReadEarlierVolume(quint32 carrier, const quint8* descriptor, quint8 kind)
{
    if (Request().Stopped())
        return;
    SessionScanRecord& s = m_sessions.back();
    if (kind == 1) {
        s.primary.Fill(descriptor);
        const quint32 parent = AddVolumeFolder(carrier, 1, s.primary.Label() + QStringLiteral(" [Old]"));
        emit SetStatusMsg(false);
        ReadVolumeTree(s.primary, false, parent);
        return;
    }
    s.supplementary.Fill(descriptor);
    if (Request().Stopped() || s.session.dwPrimaryRoot == s.session.dwSupplementaryRoot)
        return;
    const quint32 parent = AddVolumeFolder(carrier, 2, s.supplementary.Label() + QStringLiteral(" [Old]"));
    emit SetStatusMsg(false);
    ReadVolumeTree(s.supplementary, false, parent);
}
