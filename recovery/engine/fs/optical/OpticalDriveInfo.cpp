#include "recovery/engine/fs/optical/OpticalDriveInfo.h"

#include "common/BootSector.h"
#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/SectorRead.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/DiscProbe.h"
#include "recovery/engine/fs/optical/OpticalMmc.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

template <size_t N>
void SetText(char (&field)[N], const char* text)
{
    qstrncpy(field, text, N);
}

// A fixed-width INQUIRY field as NUL-terminated text.
template <size_t N>
void CopyField(char (&field)[N], const quint8* from, size_t length)
{
    std::memset(field, 0, N);
    std::memcpy(field, from, qMin(length, N - 1));
}

void Diagnostic(const char* what, int status)
{
    std::printf("%s failed, err = 0x%08x\n", what, unsigned(status));
}

// Builds the disc part of one drive record from the drive's answers.
class DiscInfoReader
{
public:
    DiscInfoReader(OpticalDriveContext& context, OpticalDevice& device, OpticalDeviceRecord& drive)
        : m_context(context), m_device(device), m_drive(drive), m_disc(drive.disc), m_probe(device, drive)
    {
    }

    void Read(const std::vector<quint8>& discInformation, bool informationRead);

private:
    void ReadIdentity();
    void ReadDiscInfoAndTracks(const std::vector<quint8>& info, bool informationRead);
    bool ReadTocAndTracks();
    void SetTrackStates();
    quint8 ProbedMode(quint32 start);
    void BuildSessions();
    void BuildAudioSession();
    void DescribeDisc();

    OpticalDriveContext& m_context;
    OpticalDevice& m_device;
    OpticalDeviceRecord& m_drive;
    OpticalDiscLayout& m_disc;
    DiscProbe m_probe;
};

void DiscInfoReader::ReadIdentity()
{
    quint8 inquiry[36];
    if (Inquiry(m_device, inquiry) == OpticalDevice::kGood && inquiry[0] == 5) {
        CopyField(m_drive.Manufacturer, inquiry + 8, 8);
        CopyField(m_drive.Model, inquiry + 16, 16);
        CopyField(m_drive.FirmwareRevision, inquiry + 32, 4);
    }
    const int profile = CurrentProfile(m_device);
    if (profile < 0)
        Diagnostic("ReadGetInformation", profile);
    else
        SetText(m_drive.DriveName, ProfileName(profile));
    switch (m_drive.DriveName[0]) {
    case 'B': m_disc.bMediaClass = 3; break;
    case 'C': m_disc.bMediaClass = 1; break;
    case 'D': m_disc.bMediaClass = 2; break;
    default: m_disc.bMediaClass = 0; break;
    }
}

void DiscInfoReader::Read(const std::vector<quint8>& info, bool informationRead)
{
    ReadIdentity();
    // Whether the disc holds anything is the drive's word, not whether the
    // system mounted a volume from it: unmountable discs are the ones to scan.
    if (informationRead && (info[2] & 0x03) == 0) {
        m_drive.nBlank = 1;
        m_drive.nMediaPresent = 0;
        return;
    }
    ReadDiscInfoAndTracks(info, informationRead);
    if (!ReadTocAndTracks()) {
        m_drive.nBlank = 1;
        m_drive.nMediaPresent = 0;
        return;
    }
    ++m_context.bDataDiscCount;
    m_drive.nBlank = 0;
    m_drive.nMediaPresent = 1;
    // A disc whose tracks could not be read keeps no sessions: there is nothing to walk.
    if (m_disc.bContentKind == 1)
        BuildAudioSession();
    else if (m_disc.bContentKind != 0)
        BuildSessions();
    DescribeDisc();
}

void DiscInfoReader::ReadDiscInfoAndTracks(const std::vector<quint8>& info, bool informationRead)
{
    std::vector<quint8> toc;
    const int status = ReadToc(m_device, 1, true, &toc);
    if (status == OpticalDevice::kGood && toc.size() >= 7) {
        m_drive.bSessionCount = toc[3];
        m_drive.bTrackCount = toc[6];
    } else if (status != OpticalDevice::kCheckCondition) {
        std::printf(" can not Read Toc \n");
    }
    if (!informationRead || info.size() < 7)
        return;
    m_drive.nErasable = (info[2] >> 4) & 1;
    m_drive.bMediaState = info[2] & 0x03;
    m_disc.bLastSessionState = (info[2] >> 2) & 0x03;
    const quint8 sessions = info[4];
    const quint8 lastTrack = info[6];
    if (sessions > m_drive.bSessionCount && (info[2] & 0x0F) == 5) {
        m_drive.bSessionCount = sessions;
        m_drive.bTrackCount = sessions == 1 ? qMin<quint8>(lastTrack, 2) : lastTrack;
        return;
    }
    if (sessions > m_drive.bSessionCount + 1)
        m_drive.bSessionCount = quint8(sessions - 1);
    if (lastTrack > m_drive.bTrackCount + 1)
        m_drive.bTrackCount = quint8(lastTrack - 1);
}

quint8 DiscInfoReader::ProbedMode(quint32 start)
{
    quint8 mode = 0;
    if (!m_probe.ProbeDiscSector(start, &mode))
        return kModeUnknown;
    if (start <= 15 && mode == kModeTwoForm2 && !m_probe.ProbeDiscSector(16, &mode))
        return kModeUnknown;
    return mode;
}

bool DiscInfoReader::ReadTocAndTracks()
{
    std::vector<quint8> toc;
    const int status = ReadToc(m_device, 0, false, &toc);
    if (status == OpticalDevice::kCheckCondition)
        return false;
    if (status != OpticalDevice::kGood || toc.size() < 4) {
        std::printf("can not read Table of Contents\n");
        return true;
    }
    quint8 count = toc[3];
    if (m_drive.bTrackCount > count)
        count = m_drive.bTrackCount;
    else
        m_drive.bTrackCount = count;

    quint8 lastSession = 0;
    bool audio = false;
    bool data = false;
    for (quint32 number = 1; number <= count; ++number) {
        std::vector<quint8> reply;
        const int trackStatus = ReadTrackInformation(m_device, number, &reply);
        if (trackStatus != OpticalDevice::kGood) {
            Diagnostic("ReadTrackInformation", trackStatus);
            continue;
        }
        reply.resize(qMax<size_t>(reply.size(), 32), 0);
        TrackInfoRecord t;
        t.bTrack = reply[2];
        t.bSession = qMin<quint8>(reply[3], quint8(lastSession + 1));
        lastSession = qMax(lastSession, t.bSession);
        t.bDataTrack = reply[5] & 0x04;
        t.bDataMode = reply[6] & 0x0F;
        t.bNextWritableValid = reply[7] & 0x01;
        t.bLastRecordedValid = reply[7] & 0x02;
        t.dwStart = ReadBE32(&reply[8]);
        t.dwNextWritable = ReadBE32(&reply[12]);
        t.dwSize = ReadBE32(&reply[24]);
        t.dwLastRecorded = ReadBE32(&reply[28]);
        (t.bDataTrack ? data : audio) = true;
        m_disc.tocTracks.push_back(t);
    }
    // The kind of content follows from the tracks themselves, mounted or not.
    m_disc.bContentKind = audio && data ? 3 : audio ? 1 : data ? 2 : 0;
    SetTrackStates();
    for (TrackInfoRecord& t : m_disc.tocTracks) {
        if (t.bDataMode == 15 && m_disc.bContentKind != 3)
            t.bDataMode = kModeUnknown;
        if (m_disc.bMediaClass > 1)
            t.bDataMode = kModeOne;
        if (!t.bDataTrack)
            continue;   // audio sectors carry no header to judge
        const quint8 probed = ProbedMode(t.dwStart);
        if (probed != 0)
            t.bDataMode = probed;
    }
    for (const TrackInfoRecord& t : m_disc.tocTracks)
        m_disc.qwUsedBlocks += t.dwSize;
    return true;
}

void DiscInfoReader::SetTrackStates()
{
    const bool incomplete = m_drive.bMediaState == 1 && m_disc.bLastSessionState == 1;
    for (size_t i = 0; i < m_disc.tocTracks.size(); ++i) {
        TrackInfoRecord& t = m_disc.tocTracks[i];
        const bool last = i + 1 == m_disc.tocTracks.size();
        bool open;
        if (last && incomplete)
            open = true;
        else if (m_drive.bSessionCount > 1)
            open = false;
        else
            open = m_disc.qwUsedBlocks > 1 && m_disc.qwUsedBlocks < t.dwSize;
        t.bTrackState = open ? 1 : 3;
        if (!open)
            continue;
        const auto cut = [&t](quint32 address) {
            if (t.dwStart == 0)
                t.dwSize = address;
            else if (address > t.dwStart)
                t.dwSize = address - t.dwStart;
        };
        if (t.bLastRecordedValid && t.dwLastRecorded != 0)
            cut(t.dwLastRecorded);
        else if (t.bNextWritableValid && t.dwNextWritable != 0)
            cut(t.dwNextWritable);
    }
}

void DiscInfoReader::BuildSessions()
{
    m_disc.sessions.clear();
    const QByteArray profile(m_drive.DriveName);
    for (quint8 n = 1; n <= m_drive.bSessionCount && n != 0; ++n) {
        DiscSessionRecord s;
        s.bSessionNumber = n;
        m_probe.SetSession(&s);
        for (const TrackInfoRecord& t : m_disc.tocTracks) {
            if (t.bSession != n)
                continue;
            quint8 mode = t.bDataMode;
            if (mode == kModeTwoForm1 || mode == kModeUnknown) {
                mode = ProbedMode(t.dwStart);
                if (mode == kModeUnknown)
                    mode = kModeOne;
            }
            if (s.bTrackCount++ == 0) {
                s.dwStart = t.dwStart;
                s.bFirstTrackMode = mode;
            }
            s.dwEnd = t.dwStart + t.dwSize;
            s.bTrackState = t.bTrackState;
            s.dwNextWritable = t.dwNextWritable;
            s.dwLastRecorded = t.dwLastRecorded;
            DiscTrackRecord track;
            track.bTrackNumber = t.bTrack;
            track.bSectorMode = mode;
            track.bReadable = !((t.bNextWritableValid && t.dwNextWritable == 0)
                                || (t.bLastRecordedValid && t.dwLastRecorded == 0));
            track.bNextWritableValid = t.bNextWritableValid;
            track.bLastRecordedValid = t.bLastRecordedValid;
            track.dwSize = t.dwSize;
            track.dwNextWritable = t.dwNextWritable;
            track.dwLastRecorded = t.dwLastRecorded;
            track.dwStart = t.dwStart;
            track.dwEnd = t.dwStart + t.dwSize;
            s.tracks.push_back(track);
            if (m_disc.bContentKind == 3 && mode != kModeOne && mode != kModeTwoForm1 && mode != kModeTwoForm2) {
                if (s.bFirstAudio == 0)
                    s.bFirstAudio = t.bTrack;
                s.bLastAudio = t.bTrack;
            }
        }
        s.dwLength = s.dwEnd + 1 - s.dwStart;
        s.dwAnchor = 0;
        s.bIsoFound = s.bUdfFound = false;
        s.dwBase = s.dwStart;
        for (DiscTrackRecord& track : s.tracks) {
            if (!track.bReadable)
                continue;
            track.bReadable = 0;
            s.dwBase = track.dwStart;
            track.bReadable = m_probe.ProbeDiscSector(track.dwStart) ? 1 : 0;
        }
        s.bHfsFound = false;
        m_probe.ProbeDiscSector(s.dwBase);
        if ((profile.contains("RW") && !profile.startsWith('C')) || profile.contains("RE"))
            m_probe.ProbeDiscSector(15);
        for (quint32 k = 16; k <= 31; ++k)
            m_probe.ProbeDiscSector(s.dwBase + k);
        m_probe.ProbeDiscSector(s.dwBase);
        m_probe.ProbeDiscSector(s.dwBase + 256);
        DiscProbe::ChooseFileSystemText(s);
        m_probe.SetSession(nullptr);
        m_disc.sessions.push_back(std::move(s));
    }
}

void DiscInfoReader::BuildAudioSession()
{
    m_disc.sessions.clear();
    DiscSessionRecord s;
    s.bSessionNumber = m_drive.bSessionCount;
    s.bFirstTrackMode = kModeAudioDisc;
    s.bTrackCount = m_drive.bTrackCount;
    SetText(s.FileSystem, "CDDA");
    SetText(s.Label, "Audio CD");
    SetText(m_drive.MediaType, "CD-DA/CD-ROM");
    SetText(m_drive.DiscType, "Audio Mode");
    m_drive.nBootable = 0;
    for (const TrackInfoRecord& t : m_disc.tocTracks) {
        DiscTrackRecord track;
        track.bTrackNumber = t.bTrack;
        track.bSectorMode = t.bDataMode;
        track.dwStart = t.dwStart;
        track.dwSize = t.dwSize;
        track.dwEnd = t.dwStart + t.dwSize;
        s.tracks.push_back(track);
        s.dwEnd = track.dwEnd;
    }
    s.dwLength = s.dwEnd + 1;
    s.bTrackState = m_disc.bLastSessionState;
    m_disc.sessions.push_back(std::move(s));
}

// What the drive list shows of the disc: its size, its file system and, for a
// disc that no system mounted, the label the probe read.
void DiscInfoReader::DescribeDisc()
{
    quint64 bytes = 0;
    for (const TrackInfoRecord& t : m_disc.tocTracks)
        bytes += quint64(t.dwSize) * (t.bDataTrack ? 2048 : 2352);
    m_drive.qwDiscSize = bytes;
    delete m_drive.pDiscInfo;
    m_drive.pDiscInfo = new OpticalDiscInfo;
    for (const DiscSessionRecord& s : m_disc.sessions) {
        if (s.FileSystem[0])
            SetText(m_drive.pDiscInfo->FileSystemName, s.FileSystem);
        if (s.Label[0]) {
            SetText(m_drive.pDiscInfo->FallbackName, s.Label);
            SetText(m_drive.VolumeName, s.Label);
        }
    }
}

} // namespace

OpticalDeviceRecord* RegisterOpticalDrive(OpticalDriveContext* context, OpticalDevice& device,
                                          const char* bsdName, const char* rawPath)
{
    std::vector<quint8> info;
    const int status = ReadDiscInformation(device, &info);
    if (status == OpticalDevice::kCheckCondition)
        return nullptr;   // no disc in the drive
    if (status == OpticalDevice::kNotSent)
        Diagnostic("ReadDiscInformation", status);
    const bool informationRead = status == OpticalDevice::kGood && info.size() >= 7;

    auto* drive = new OpticalDeviceRecord;
    SetText(drive->BsdName, bsdName);
    SetText(drive->RawDevicePath, rawPath);
    drive->bDriveNumber = context->bDriveCount++;
    drive->nMediaPresent = 1;
    OpticalDeviceRecord** tail = &context->pFirstDrive;
    while (*tail)
        tail = &(*tail)->pNext;
    *tail = drive;
    context->pCurrentDrive = drive;
    DiscInfoReader(*context, device, *drive).Read(info, informationRead);
    return drive;
}

void RegisterOpticalDriveNotifications(OpticalDriveContext* context)
{
    if (!context)
        return;
    for (const OpticalDriveNode& node : ListOpticalDrives()) {
        QString error;
        const std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(node.node, &error);
        if (!device) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(node.node), qPrintable(error));
            continue;
        }
        const QByteArray bsd = node.bsdName.toUtf8();
        const QByteArray raw = QByteArrayLiteral("/dev/r") + bsd;
        RegisterOpticalDrive(context, *device, bsd.constData(), raw.constData());
    }
}

namespace {

// The disc readers take 2,048-byte sectors: ISO 9660 keeps its first volume
// descriptor in sector 16, UDF an anchor in sector 256 that names its own place
// (a UDF of 512-byte blocks keeps it elsewhere, where they do not look).
bool DiscReadersFit(const Drive& volume, bool udf)
{
    constexpr quint64 kDiscSector = 2048;
    const int fd = OpenDevice(GetUtf16Field(volume.DevicePath, sizeof volume.DevicePath, volume.dwDevicePathBytes));
    if (fd < 0)
        return true;   // the disc readers say why it cannot be read
    unsigned char d[16] = {};
    const quint32 ss = volume.dwSectorSize ? volume.dwSectorSize : 512;
    const bool read = ReadVolumeBytes(fd, 0, (udf ? 256 : 16) * kDiscSector, d, sizeof d, ss) > 0;
    CloseDevice(fd);
    if (udf)
        return read && ReadLE16(d) == 2 && ReadLE32(d + 12) == 256;
    return read && std::memcmp(d + 1, "CD001", 5) == 0;
}

} // namespace

bool IsDiscVolume(const Drive& volume)
{
    const QByteArray name = GetTextField(volume.FileSystemName, sizeof volume.FileSystemName);
    const bool iso = name == QByteArrayLiteral("ISO 9660");
    const bool udf = name == QByteArrayLiteral("UDF");
    // The disc readers number sectors from the device's start.
    return volume.dwParentId != 0 && volume.llStartSector == 0 && (iso || udf) && DiscReadersFit(volume, udf);
}

OpticalDeviceRecord* RegisterDiscVolume(OpticalDriveContext* context, const Drive& volume)
{
    const QByteArray path = GetUtf16Field(volume.DevicePath, sizeof volume.DevicePath,
                                          volume.dwDevicePathBytes).toUtf8();
    for (OpticalDeviceRecord* drive = context->pFirstDrive; drive; drive = drive->pNext)
        if (path == drive->RawDevicePath)
            return drive;
    const std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(QString::fromUtf8(path));
    if (!device)
        return nullptr;
    QByteArray bsd = path;
    bsd.replace("/dev/r", "");
    return RegisterOpticalDrive(context, *device, bsd.constData(), path.constData());
}
