#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/UDFileSys.h"

#include "common/ByteOrder.h"
#include "common/DriveList.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/optical/HFSFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QMutexLocker>

#include <unistd.h>

namespace {

QString Latin1(const char* field, size_t size)
{
    return QString::fromLatin1(field, int(qstrnlen(field, size)));
}

} // namespace

CDFilesys::CDFilesys()
{
    GlobalApp& app = App();
    app.dwScanCountB = 0;
    app.dwScanCountC = 0;
    app.dwFileCount = 0;
    app.qwFoundSize = 0;
    TakeSelectedDisc();
}

CDFilesys::~CDFilesys() = default;

bool CDFilesys::TakeSelectedDisc()
{
    QMutexLocker lock(&DriveListLock());
    const OpticalDriveContext* context = App().m_pOpticalContext;
    const OpticalDeviceRecord* drive = context ? context->pSelectedDrive : nullptr;
    m_bHaveDisc = drive != nullptr;
    if (!drive)
        return false;
    m_disc = drive->disc;
    m_bSessionCount = drive->bSessionCount;
    m_bMediaState = drive->bMediaState;
    m_nBlank = drive->nBlank;
    m_strProfile = Latin1(drive->DriveName, sizeof drive->DriveName);
    m_strVolumeName = QString::fromUtf8(drive->VolumeName, int(qstrnlen(drive->VolumeName, sizeof drive->VolumeName)));
    return true;
}

void CDFilesys::SetDevice(std::unique_ptr<OpticalDevice> device)
{
    m_pDevice = std::move(device);
}

OpticalDevice* CDFilesys::Device()
{
    if (m_pDevice)
        return m_pDevice.get();
    if (!m_pDescriptorDevice && App().hOpticalDevice > 0)
        m_pDescriptorDevice = OpticalDeviceOnDescriptor(App().hOpticalDevice);
    return m_pDescriptorDevice.get();
}

DiscScanner::DiscState CDFilesys::CurrentDisc() const
{
    return {m_bHaveDisc, m_nBlank != 0, m_disc.bContentKind};
}

// Reads always go through the open device; the by-path flag is only kept.
void CDFilesys::SetDevicePath(bool byPath)
{
    bReadByPath = byPath;
}

void CDFilesys::ScanDisc()
{
    GlobalApp& app = App();
    // The drive list is not rebuilt under a running disc scan, and is again
    // once it has ended.
    app.bOpticalScanRunning = 1;
    struct ScanEnd {
        ~ScanEnd() { App().bOpticalScanRunning = 0; }
    } scanEnd;
    Request().ClearStop();

    const quint64 sessions = m_bSessionCount;
    const quint64 maximum = sessions ? m_disc.qwUsedBlocks / (50 * sessions) : 0;
    emit ProcessInfo(tr("Searching critical information..."));
    emit SetMaxProgressValue(static_cast<unsigned long>(maximum));
    m_dwProgressPos = 1;
    emit SetProgressValue(1);
    if (sessions == 0 || Request().Stopped())
        return;

    quint32 trackCounter = 1;
    quint32 number = 1;
    for (const DiscSessionRecord& session : m_disc.sessions) {
        if (number > sessions || Request().Stopped())
            break;
        ScanSession(session, &trackCounter);
        ++number;
    }
}

void CDFilesys::ShowRootOnce()
{
    GlobalApp& app = App();
    if (app.dwScanCountB != 0)
        return;
    app.dwScanCountB = 1;
    app.dwScanCountC += 1;
    Store()->ShowMediaRoot(ResultStore::MediaRootText(m_strProfile, m_nBlank != 0, m_bMediaState, m_strVolumeName));
    emit SetStatusMsg(false);
}

void CDFilesys::ScanSession(const DiscSessionRecord& session, quint32* trackCounter)
{
    m_sessions.emplace_back();
    m_sessions.back().session = session;
    ShowRootOnce();

    tagNTDIR folder{};
    folder.llLocation = session.dwStart;
    folder.llSize = session.dwLength;
    folder.bCameraModel = session.bFirstTrackMode;
    AddDiscFolder(&folder, kOpticalSession, session.bSessionNumber);

    const std::vector<DiscTrackRecord>& tracks = session.tracks;
    size_t i = 0;
    while (i < tracks.size() && !Request().Stopped()) {
        const DiscTrackRecord& track = tracks[i];
        if (m_disc.bContentKind == 3) {
            if (track.bSectorMode == kModeTwoForm2) {
                m_disc.bContentKind = 2;   // from here on a data disc
                continue;
            }
            if (track.bSectorMode == kModeAudioDisc) {
                *trackCounter = session.bLastAudio + 1u;
                size_t last = i;
                while (last < tracks.size() && tracks[last].bTrackNumber != session.bLastAudio)
                    ++last;
                i = last < tracks.size() ? last + 1 : i + 1;
                continue;
            }
            AddDataTrack(track, (*trackCounter)++);
        } else if (track.bSectorMode == kModeOne || track.bSectorMode == kModeTwoForm1) {
            AddDataTrack(track, (*trackCounter)++);
        } else if (track.bSectorMode == kModeTwoForm2) {
            AddForm2Track(track, (*trackCounter)++);
        }
        ++i;
    }
    CopyBackSession();
}

// What the readers found in the session goes back into the disc's record,
// the scanner's copy and the drive's own (the drive list is not rebuilt while
// a disc scan runs).
void CDFilesys::CopyBackSession()
{
    SessionScanRecord& record = m_sessions.back();
    DiscSessionRecord& s = record.session;
    s.dwPrimaryRootExtent = record.primary.RootExtent();
    s.dwPrimaryPathTable = record.primary.PathTableL();
    s.dwSupplementaryRootExtent = record.supplementary.RootExtent();
    s.dwSupplementaryPathTable = record.supplementary.PathTableL();
    auto copy = [&s](DiscSessionRecord& to) {
        if (s.bUdfFound)
            to.udf = s.udf;
        to.dwPrimaryRootExtent = s.dwPrimaryRootExtent;
        to.dwPrimaryPathTable = s.dwPrimaryPathTable;
        to.dwSupplementaryRootExtent = s.dwSupplementaryRootExtent;
        to.dwSupplementaryPathTable = s.dwSupplementaryPathTable;
    };
    const size_t index = m_sessions.size() - 1;
    if (index < m_disc.sessions.size())
        copy(m_disc.sessions[index]);
    QMutexLocker lock(&DriveListLock());
    const OpticalDriveContext* context = App().m_pOpticalContext;
    OpticalDeviceRecord* drive = context ? context->pSelectedDrive : nullptr;
    if (drive && index < drive->disc.sessions.size() && drive->disc.sessions[index].bSessionNumber == s.bSessionNumber)
        copy(drive->disc.sessions[index]);
}

quint32 CDFilesys::AddDiscFolder(tagNTDIR* folder, quint8 kind, quint8 number, const char16_t* name)
{
    GlobalApp& app = App();
    folder->bAttributes = 0x10;
    app.dwScanCountB += 1;
    app.dwScanCountC += 1;
    Store()->AddMediaFolderToTree(folder, kind, number, name);
    return folder->dwId;
}

// The track's folder. Its file systems are listed by their readers, which
// the session's recognition flags choose.
void CDFilesys::AddDataTrack(const DiscTrackRecord& track, quint32 trackNumber)
{
    tagNTDIR folder{};
    folder.llLocation = track.dwStart;
    folder.llSize = track.dwSize;
    folder.bCameraModel = track.bSectorMode;
    AddDiscFolder(&folder, kOpticalTrack, quint8(trackNumber));
    emit SetStatusMsg(false);

    const DiscSessionRecord& session = m_sessions.back().session;
    m_bSeveralFileSystems = ShowsSeveralFileSystems(session, track.bReadable);
    if (session.bIsoFound && (!session.bUdfFound || track.bReadable))
        ReadDataSession();
    if (session.bUdfFound && track.bReadable && !Request().Stopped())
        ScanUdfSession();
    if (session.bHfsFound && track.bReadable && !Request().Stopped())
        ScanHfsSession(track);
}

// The trees the readers will add for the track, Rock Ridge aside (the ISO
// reader tells that one itself).
bool CDFilesys::ShowsSeveralFileSystems(const DiscSessionRecord& session, bool readable)
{
    int trees = 0;
    if (session.bIsoFound && (!session.bUdfFound || readable)) {
        trees += session.dwPrimaryCount > 0 ? 1 : 0;
        trees += session.dwSupplementaryCount > 0 && session.dwPrimaryRoot != session.dwSupplementaryRoot ? 1 : 0;
    }
    trees += session.bUdfFound && readable ? 1 : 0;
    trees += session.bHfsFound && readable ? 1 : 0;
    return trees > 1;
}

void CDFilesys::ScanUdfSession()
{
    UDFileSys reader(*this);
    reader.ReadUdfVolume();
    m_sessions.back().session.udf = reader.SessionInfo();
}

// The HFS volume where the probe found it: behind an Apple partition map
// entry (in the map's own block units) or at the session's start.
void CDFilesys::ScanHfsSession(const DiscTrackRecord& track)
{
    const DiscSessionRecord& s = CurrentSession();
    quint64 unit = 1;   // 512-byte units per map block
    std::vector<quint8> first;
    if (s.dwHfsBlocks && ReadSectors(s.dwBase, 1, first) && first[0] == 'E' && first[1] == 'R') {
        const quint16 block = ReadBE16(first.data() + 2);
        if (block >= 512 && block <= 4096 && block % 512 == 0)
            unit = block / 512;
    }
    const quint64 start = quint64(s.dwBase) * 4 + quint64(s.dwHfsStart) * unit;
    const quint64 trackEnd = quint64(track.dwStart + quint64(track.dwSize)) * 4;
    const quint64 onTrack = trackEnd > start ? trackEnd - start : 0;
    // A map entry cannot put the volume past the end of the disc's track.
    const quint64 length = s.dwHfsBlocks && (onTrack == 0 || quint64(s.dwHfsBlocks) * unit < onTrack)
                               ? quint64(s.dwHfsBlocks) * unit
                               : onTrack;
    HFSFileSys reader(*this, start, length);
    reader.StartScan();
}

void CDFilesys::LinkDiscFolders(bool attach)
{
    Store()->LinkDiscFolderItems(attach);
}

void CDFilesys::AddForm2Track(const DiscTrackRecord& track, quint32 trackNumber)
{
    GlobalApp& app = App();
    const QString name = tr("Track") + QLatin1Char(' ') + QString::number(trackNumber);
    tagNTDIR entry{};
    entry.bAttributes = 0x80;
    entry.llLocation = track.dwStart;
    entry.llSize = quint64(track.dwSize) * 2048;
    entry.dwId = dwEntryIdCounter++;
    entry.dwParentId = Store()->OpticalSessionCounter;
    entry.bCameraModel = kModeTwoForm2;
    // Counted as the file it is: the store takes it back from the file count
    // when the chosen kinds leave it out.
    app.dwScanCountB += 1;
    app.dwFileCount += 1;
    app.qwFoundSize += entry.llSize;
    Store()->AddMediaEntryToTree(&entry, reinterpret_cast<const char16_t*>(name.utf16()));
    StepProgress();
}

void CDFilesys::StepProgress()
{
    ++m_dwProgressPos;
    emit SetProgressValue(static_cast<unsigned long>(m_dwProgressPos));
    emit SetStatusMsg(false);
    emit ProcessInfo(QString::number(App().dwScanCountB.load()) + QLatin1Char(' '));
}

void CDFilesys::Cleanup()
{
    GlobalApp& app = App();
    m_pDescriptorDevice.reset();
    if (app.hOpticalDevice > 0)
        ::close(app.hOpticalDevice);
    app.hOpticalDevice = 0;
    m_sessions.clear();
    m_extents.clear();
    m_chain.clear();
}
