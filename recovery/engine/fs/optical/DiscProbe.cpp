#include "recovery/engine/fs/optical/DiscProbe.h"

#include "common/ByteOrder.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/OpticalMmc.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxFollowDepth = 4;   // the probe follows disc locations at most this deep

template <size_t N>
void SetText(char (&field)[N], const char* text)
{
    qstrncpy(field, text, N);
}

bool Starts(const quint8* p, const char* text)
{
    return std::memcmp(p, text, std::strlen(text)) == 0;
}

} // namespace

void DiscProbe::SetSession(DiscSessionRecord* session)
{
    m_session = session;
}

bool DiscProbe::ReadRawImage(quint32 sector, quint8* image)
{
    std::memset(image, 0, kRawSector);
    const quint8 mediaClass = m_drive.disc.bMediaClass;
    quint32 block = m_device.BlockSize();
    if (block == 0)
        block = mediaClass == 2 || mediaClass == 3 ? 2048 : kRawSector;
    if (mediaClass != 2 && mediaClass != 3) {
        if (block == kRawSector)
            return m_device.ReadAt(quint64(sector) * block, image, block) == qint64(block);
        // A drive that hands out cooked sectors still gives the raw one on request.
        if (ReadCdSectors(m_device, sector, 1, image, kRawSector))
            return true;
    }
    std::vector<quint8> cooked(std::max<quint32>(block, 2048), 0);
    if (m_device.ReadAt(quint64(sector) * block, cooked.data(), block) != qint64(block))
        return false;
    std::memcpy(image + 16, cooked.data(), 2048);
    image[15] = 1;
    return true;
}

void DiscProbe::ReportMode(const quint8* image, quint8* mode)
{
    const quint8 mediaClass = m_drive.disc.bMediaClass;
    if (mediaClass == 2 || mediaClass == 3) {
        *mode = kModeOne;
        return;
    }
    switch (image[15]) {
    case 0:
        *mode = kModeAudio;
        SetText(m_drive.MediaType, "CD-ROM");
        SetText(m_drive.DiscType, "Raw Mode");
        break;
    case 2:
        *mode = (image[18] & 0x20) ? kModeTwoForm2 : kModeTwoForm1;
        break;
    default:
        *mode = kModeOne;
        break;
    }
}

bool DiscProbe::ProbeDiscSector(quint32 sector, quint8* mode)
{
    quint8 image[kRawSector];
    if (!ReadRawImage(sector, image))
        return false;
    if (mode) {
        ReportMode(image, mode);
        return true;
    }
    if (!m_session)
        return true;
    m_probing.push_back(sector);
    SetTexts(image);
    ChooseOffsets();
    Recognise(sector, image);
    m_probing.pop_back();
    return true;
}

void DiscProbe::SetTexts(const quint8* image)
{
    const quint8 mediaClass = m_drive.disc.bMediaClass;
    if (image[15] == 1) {
        if (mediaClass == 2) {
            SetText(m_drive.MediaType, "DVD");
            SetText(m_drive.DiscType, "DVD Mode");
        } else if (mediaClass == 3) {
            SetText(m_drive.MediaType, "BD");
            SetText(m_drive.DiscType, "BD Mode");
        } else if (mediaClass == 1) {
            SetText(m_drive.MediaType, "CD-DA/CD-ROM");
            if (m_session->bFirstTrackMode == kModeOne)
                SetText(m_drive.DiscType, "Mode 1");
        }
    } else if (image[15] == 2 && mediaClass == 1) {
        SetText(m_drive.MediaType, "CD-ROM XA");
        if (m_session->bFirstTrackMode == kModeTwoForm1)
            SetText(m_drive.DiscType, "Mode 2 Form1");
    }
}

void DiscProbe::ChooseOffsets()
{
    const char* text = m_drive.DiscType;
    if (!qstrcmp(text, "Mode 1") || !qstrcmp(text, "DVD Mode") || !qstrcmp(text, "BD Mode"))
        m_userData = 16;
    else if (!qstrcmp(text, "Mode 2 Form1"))
        m_userData = 24;
    else if (m_userData == 0)
        m_userData = 16;   // nothing settled yet: the user data of a Mode 1 sector
}

// A volume identifier into the label: zero bytes skipped (so a UCS-2 name gives
// its low bytes), trailing blanks removed.
void DiscProbe::TakeVolumeIdentifier(const quint8* field, int length)
{
    char label[sizeof m_session->Label] = {};
    int n = 0;
    for (int i = 0; i < length && n < int(sizeof label) - 1; ++i)
        if (field[i])
            label[n++] = char(field[i]);
    while (n > 0 && label[n - 1] == ' ')
        label[--n] = 0;
    SetText(m_session->Label, label);
}

void DiscProbe::Recognise(quint32 sector, const quint8* image)
{
    DiscSessionRecord& s = *m_session;
    const quint8* d = image + m_userData;
    const quint32 base = s.dwBase;
    const bool iso = Starts(d + 1, "CD001");

    if (iso) {
        s.bIsoFound = true;
        const quint8 type = d[0];
        if (type == 0 && sector == base + 17) {
            s.bBootFound = true;
            s.dwBoot = sector;
        } else if (type == 1) {
            if (s.dwPrimaryCount < quint32(DiscSessionRecord::kMaxDescriptors))
                s.dwPrimary[s.dwPrimaryCount] = sector;
            ++s.dwPrimaryCount;
        } else if (type == 2) {
            if (s.dwSupplementaryCount < quint32(DiscSessionRecord::kMaxDescriptors))
                s.dwSupplementary[s.dwSupplementaryCount] = sector;
            ++s.dwSupplementaryCount;
        } else if (type == 255) {
            s.bTerminatorFound = true;
            s.dwTerminator = sector;
        }
    } else if (Starts(d + 1, "BEA01")) {
        s.bUdfFound = true;
        s.dwBea = sector;
        if (!s.bIsoFound && !s.Label[0])
            SetText(s.Label, "UDF");
    } else if (Starts(d + 1, "NSR0")) {
        s.dwNsr = sector;
        if (d[5] == '2' || d[5] == '3')
            s.bNsrVersion = quint8(d[5] - '0');
    } else if (Starts(d + 1, "TEA01")) {
        s.dwTea = sector;
    }

    if (iso && d[0] == 1 && s.dwPrimaryCount == 1 && sector == base + 16) {
        TakeVolumeIdentifier(d + 40, 32);
        s.dwPrimaryRoot = ReadLE32(d + 158);
    }
    if (iso && d[0] == 2 && s.dwSupplementaryCount == 1 && !s.bTerminatorFound) {
        s.dwSupplementaryRoot = ReadLE32(d + 158);
        if (s.dwPrimaryCount == 0)
            TakeVolumeIdentifier(d + 40, 32);
    }
    if (sector == base + 17 && s.bBootFound) {
        // The boot record's system identifier, zero padded to 32 bytes.
        static const unsigned char kElTorito[] = {'E', 'L', ' ', 'T', 'O', 'R', 'I', 'T', 'O', ' ', 'S', 'P',
                                                  'E', 'C', 'I', 'F', 'I', 'C', 'A', 'T', 'I', 'O', 'N', 0};
        m_drive.nBootable = iso && d[0] == 0 && std::memcmp(d + 7, kElTorito, sizeof kElTorito) == 0;
    }
    if (sector == base && ReadLE16(d) == 2 && ReadLE32(d + 12) == sector) {
        s.dwAnchor = sector;
        ProbeFollowed(ReadLE32(d + 20));
    }
    if (sector == 15) {
        if (d[3] == 'M' && d[4] == 'S') {
            OpticalDiscLayout& disc = m_drive.disc;
            disc.dwDescriptorLocation = ReadLE32(d + 32);
            disc.dwDescriptorLength = ReadLE32(d + 36);
            disc.bDescriptorFlag = disc.dwDescriptorLocation == 0 && disc.dwDescriptorLength > 32;
            ProbeFollowed(disc.dwDescriptorLocation);
        }
        return;
    }
    if (sector == m_drive.disc.dwDescriptorLocation && Starts(d, "CSMVPSMV"))
        m_drive.disc.bMarker = true;
    if (sector == base + 256)
        ProbeFollowed(ReadLE32(d + 20));
    if (d[0] == 1 && d[1] == 0 && ReadLE32(d + 12) == sector) {
        std::memset(s.Label, 0, sizeof s.Label);
        const quint8* id = d + 24;   // d-string: compression id, characters, length in the last byte
        const int length = std::clamp<int>(id[31], 1, 31) - 1;
        char label[sizeof s.Label] = {};
        int n = 0;
        if (id[0] == 8)
            for (int i = 0; i < std::min(length, 30); ++i)
                label[n++] = char(id[1 + i]);
        else if (id[0] == 16)
            for (int i = 1; i < length; i += 2)
                label[n++] = char(id[1 + i]);
        SetText(s.Label, label);
        s.bUdfFound = true;
    }
    if (sector == base)
        s.bHfsFound = ProbeHfsSector(d);
}

// Locations read from the disc lead to further probes; a location already
// under probe, or one too deep, is not followed.
void DiscProbe::ProbeFollowed(quint32 sector)
{
    if (m_probing.size() >= size_t(kMaxFollowDepth))
        return;
    if (std::find(m_probing.begin(), m_probing.end(), sector) != m_probing.end())
        return;
    ProbeDiscSector(sector);
}

bool DiscProbe::ProbeHfsSector(const quint8* userData)
{
    DiscSessionRecord& s = *m_session;
    const quint8* b0 = userData;
    const quint8* b1 = userData + 512;
    const quint8* b2 = userData + 1024;
    if (Starts(b1, "PM")) {
        if (!s.Label[0])
            SetText(s.Label, "HFS Disc");
        // A map's first entry usually describes the map itself: the HFS entry
        // is looked for among the entries that the sector holds.
        const quint8* entry = b1;
        for (const quint8* e = b1; e + 512 <= userData + 2048 && Starts(e, "PM"); e += 512)
            if (Starts(e + 48, "Apple_HFS")) {
                entry = e;
                break;
            }
        s.dwHfsStart = ReadBE32(entry + 8);
        s.dwHfsBlocks = ReadBE32(entry + 12);
        return Starts(entry + 48, "Apple_HFS");
    }
    if (b0[510] == 0x55 && b0[511] == 0xAA) {
        if (Starts(b2, "BD")) {
            if (!s.Label[0]) {
                const int length = std::min<int>(b2[36], 27);
                char name[28] = {};
                std::memcpy(name, b2 + 37, size_t(length));
                SetText(s.Label, name);
            }
            s.dwHfsStart = 0;
            return true;
        }
        if (Starts(b2, "H+") || Starts(b2, "HX")) {
            if (!s.Label[0])
                SetText(s.Label, "HFS Disc");
            s.dwHfsStart = 0;
            return true;
        }
    }
    return false;
}

void DiscProbe::ChooseFileSystemText(DiscSessionRecord& s)
{
    const char* text = "";
    if (s.bIsoFound && s.bUdfFound)
        text = s.bHfsFound ? "HFS/UDF/ISO 9660" : "ISO 9660/UDF";
    else if (s.bIsoFound && s.bHfsFound)
        text = "HFS/ISO 9660";
    else if (s.bIsoFound) {
        const bool primary = s.dwPrimaryCount != 0;
        const bool supplementary = s.dwSupplementaryCount != 0;
        if (!primary && supplementary)
            text = "Joliet";
        else if (primary && !supplementary)
            text = "ISO 9660";
        else if (primary && supplementary)
            text = s.dwPrimaryRoot == s.dwSupplementaryRoot ? "ISO 9660:1999" : "ISO 9660+Joliet";
    } else
        text = s.bUdfFound ? "UDF" : s.bHfsFound ? "HFS" : "CDFS";
    SetText(s.FileSystem, text);
}
