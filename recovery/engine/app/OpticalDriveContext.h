#pragma once
#include <QtGlobal>

#include <vector>

// What the optical code learnt about a disc's file system; audio discs get fixed texts.
struct OpticalDiscInfo
{
    char FileSystemName[64] = {};
    char FallbackName[64] = {};    // the name of a disc without a volume name
};

// Sector modes of tracks and reads: the same codes everywhere.
enum DiscSectorMode : quint8 {
    kModeAudio = 0,      // audio or raw, 2352 bytes
    kModeOne = 1,        // Mode 1, and every DVD and BD sector
    kModeTwoForm1 = 2,
    kModeAudioDisc = 15, // first-track mode of an audio-only disc
    kModeTwoForm2 = 60,
    kModeUnknown = 255
};

// One READ TRACK INFORMATION reply, the part kept.
struct TrackInfoRecord
{
    quint8 bSession = 0;
    quint8 bTrack = 0;
    quint8 bDataMode = 0;
    quint8 bTrackState = 0;        // 1 open, 3 closed
    bool bDataTrack = false;       // the track-mode nibble marks data (not audio)
    bool bNextWritableValid = false;
    bool bLastRecordedValid = false;
    quint32 dwSize = 0;
    quint32 dwNextWritable = 0;
    quint32 dwStart = 0;
    quint32 dwLastRecorded = 0;
};

struct DiscTrackRecord
{
    quint8 bTrackNumber = 0;
    quint8 bSectorMode = 0;        // DiscSectorMode
    quint8 bReadable = 0;          // the sector at the start could be read
    bool bNextWritableValid = false;
    bool bLastRecordedValid = false;
    quint32 dwSize = 0;            // sectors
    quint32 dwNextWritable = 0;
    quint32 dwLastRecorded = 0;
    quint32 dwStart = 0;
    quint32 dwEnd = 0;             // start plus size
};

// What the UDF reader found in a session: the main volume, and the sequence
// start and revision of each older volume it read.
struct UdfSessionInfo
{
    struct OlderVolume
    {
        quint32 dwSequenceStart = 0;
        char Revision[8] = {};
    };
    bool bVirtual = false;
    bool bMetadata = false;
    quint32 dwPartitionStart = 0;
    quint32 dwVolumeBase = 0;      // the file set descriptor's sector
    quint32 dwRootEntry = 0;
    quint32 dwRootData = 0;
    quint32 dwVatEntry = 0;
    quint32 dwMetadataFile = 0;
    quint32 dwSequenceStart = 0;
    char Revision[8] = {};         // "1.02", "2.50"
    std::vector<OlderVolume> older;
};

// One session of a disc with what the sector probe recognised at its start.
struct DiscSessionRecord
{
    static constexpr int kMaxDescriptors = 8;

    quint8 bSessionNumber = 0;
    quint8 bTrackState = 0;
    quint8 bTrackCount = 0;
    quint8 bFirstTrackMode = 0;
    quint32 dwAnchor = 0;          // UDF anchor at the base sector, else 0
    quint32 dwBase = 0;            // start of the last readable track
    quint32 dwLength = 0;
    quint32 dwStart = 0;
    quint32 dwEnd = 0;
    quint32 dwNextWritable = 0;
    quint32 dwLastRecorded = 0;
    quint32 dwHfsStart = 0;        // 512-byte blocks, from an Apple partition map entry
    quint32 dwHfsBlocks = 0;
    bool bIsoFound = false;
    bool bUdfFound = false;
    bool bHfsFound = false;
    quint32 dwBea = 0;
    quint32 dwNsr = 0;
    quint32 dwTea = 0;
    quint8 bNsrVersion = 0;
    quint32 dwPrimaryCount = 0;
    quint32 dwSupplementaryCount = 0;
    bool bBootFound = false;
    bool bTerminatorFound = false;
    quint32 dwPrimary[kMaxDescriptors] = {};
    quint32 dwSupplementary[kMaxDescriptors] = {};
    quint32 dwBoot = 0;
    quint32 dwTerminator = 0;
    quint32 dwPrimaryRoot = 0;
    quint32 dwSupplementaryRoot = 0;
    char FileSystem[64] = {};      // "ISO 9660+Joliet", "UDF", "CDDA", ...
    char Label[64] = {};
    quint8 bFirstAudio = 0;
    quint8 bLastAudio = 0;
    std::vector<DiscTrackRecord> tracks;
    // Filled by a disc scan once it has read the session.
    UdfSessionInfo udf;
    quint32 dwPrimaryRootExtent = 0;
    quint32 dwPrimaryPathTable = 0;     // type L
    quint32 dwSupplementaryRootExtent = 0;
    quint32 dwSupplementaryPathTable = 0;
};

// The disc as the drive described it: what the disc scanner and the sector
// reads work from. A plain value, so a scan keeps its own copy.
struct OpticalDiscLayout
{
    quint8 bLastSessionState = 0;  // 0 empty, 1 incomplete, 2 damaged, 3 complete
    quint8 bContentKind = 0;       // 1 audio only, 2 data only, 3 audio and data
    quint8 bMediaClass = 0;        // 1 CD, 2 DVD, 3 BD, 0 unknown
    quint64 qwUsedBlocks = 0;
    bool bMarker = false;          // "CSMVPSMV" at the descriptor location
    bool bDescriptorFlag = false;
    quint32 dwDescriptorLocation = 0;
    quint32 dwDescriptorLength = 0;
    std::vector<TrackInfoRecord> tocTracks;
    std::vector<DiscSessionRecord> sessions;
};

// One optical drive with the disc it holds.
struct OpticalDeviceRecord
{
    OpticalDeviceRecord* pNext = nullptr;
    quint8 bDriveNumber = 0;       // from 0 in the order the drives were found
    quint8 bTrackCount = 0;        // the last track number
    quint8 bSessionCount = 0;
    quint8 bMediaState = 0;        // 0 empty, 1 open, 2 finalised, 3 other
    int nMediaPresent = 0;         // registered with a readable medium
    int nErasable = 0;
    int nBootable = 0;
    int nBlank = 0;
    char DriveName[128] = {};      // the profile name: "CD-ROM", "DVD+R", ...
    char Manufacturer[64] = {};
    char Model[64] = {};
    char FirmwareRevision[64] = {};
    char MediaType[64] = {};       // "CD-ROM", "CD-ROM XA", "CD-DA/CD-ROM", "DVD", "BD"
    char DiscType[64] = {};        // the sector mode text: "Mode 1", "Mode 2 Form1", "DVD Mode", ...
    quint64 qwDiscSize = 0;        // bytes
    char RawDevicePath[260] = {};  // "/dev/r" and the disc's BSD name, or an image file
    char BsdName[260] = {};
    OpticalDiscInfo* pDiscInfo = nullptr;
    char VolumeName[260] = {};
    OpticalDiscLayout disc;

    OpticalDeviceRecord() = default;
    OpticalDeviceRecord(const OpticalDeviceRecord&) = delete;
    OpticalDeviceRecord& operator=(const OpticalDeviceRecord&) = delete;
    ~OpticalDeviceRecord() { delete pDiscInfo; }
};

// The optical drives seen by one device load. Each load replaces the previous
// context (under the drive-list lock) and frees it; a scan works from copies.
struct OpticalDriveContext
{
    quint8 bDriveCount = 0;
    quint8 bDataDiscCount = 0;
    OpticalDeviceRecord* pFirstDrive = nullptr;
    OpticalDeviceRecord* pCurrentDrive = nullptr;
    OpticalDeviceRecord* pSelectedDrive = nullptr;

    OpticalDriveContext() = default;
    OpticalDriveContext(const OpticalDriveContext&) = delete;
    OpticalDriveContext& operator=(const OpticalDriveContext&) = delete;
    ~OpticalDriveContext()
    {
        while (OpticalDeviceRecord* drive = pFirstDrive) {
            pFirstDrive = drive->pNext;
            delete drive;
        }
    }
};
