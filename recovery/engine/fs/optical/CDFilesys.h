// Optical discs: drive discovery, sector reads and the scanner of the ISO 9660, UDF and HFS volumes a disc holds.
#pragma once
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/ScanResultTarget.h"
#include "recovery/engine/fs/optical/IsoVolume.h"

#include <memory>
#include <set>
#include <vector>

class OpticalDevice;
struct tagNTDIR;

// The extents of a fragmented disc file, keyed by the file's location.
struct FileExtentRecord
{
    quint32 dwKey = 0;
    std::vector<quint32> lengths;   // bytes
    std::vector<quint32> starts;    // sectors
};

// One session as the disc scanner walks it.
struct SessionScanRecord
{
    DiscSessionRecord session;
    VolumeArea primary;
    VolumeArea supplementary;
    BootArea boot;
};

// The scanner of optical media: walks the sessions and tracks of the selected
// disc into the result tree and hands each data track to the readers of its
// file systems. It also carries the sector reads that those readers and the
// savers use. One object per scan; it works from its own copy of the disc's
// description, so a device load that replaces the drive list cannot pull it away.
class CDFilesys final : public DiscScanner, public ScanResultTarget
{
    Q_OBJECT

public:
    static constexpr quint32 kMaxSectorsPerRead = 50;
    static constexpr quint32 kAiffHeaderSize = 2352;

    CDFilesys();
    ~CDFilesys() override;

    // The disc to scan: the selected drive of the optical context, copied.
    // False when no drive is selected.
    bool TakeSelectedDisc();
    // The device the sectors are read from. Without one, reads go through the
    // descriptor the drive list opened (GlobalApp::hOpticalDevice).
    void SetDevice(std::unique_ptr<OpticalDevice> device);

    DiscState CurrentDisc() const override;
    void SetDevicePath(bool byPath) override;
    void ScanDisc() override;
    void Cleanup();

    // Sector reads. Mode 0 delivers 2,352 bytes a sector, 1 and 2 deliver
    // 2,048, 60 delivers 2,324; in modes 2 and 60 each sector's own header
    // decides its form, and the sectors' data follow one another in the
    // buffer, which must hold count x 2,324 bytes. PayloadLength() tells how
    // many bytes the last read delivered.
    bool ReadDiscSectors(quint32 first, quint32 count, quint8* buffer, quint8 mode, quint8 raw);
    bool ReadDiscSectorsSingly(quint32 first, quint32 count, quint8* buffer, quint8 mode, quint8 raw);
    quint32 PayloadLength() const { return m_dwSectorPayloadLength; }

    // The sectors that make up `size` bytes from `first`, one per block; for a
    // fragmented file from its extent records.
    std::vector<quint32> GetExtentSectorList(quint32 first, quint64 size, bool fragmented, quint8 attribute) const;
    // Reads an entry's sector; an embedded file entry's data is moved to the
    // start of the buffer (2,048 bytes at least; count x 2,352 for audio).
    bool ReadUdfFileEntryData(quint32 first, quint32 count, quint8* buffer, bool embedded, quint8 attribute,
                              quint8 mode);
    static void BuildAiffHeader(quint8* block, quint32 audioBytes);

    std::vector<FileExtentRecord>& Extents() { return m_extents; }
    const std::vector<SessionScanRecord>& Sessions() const { return m_sessions; }
    const OpticalDiscLayout& Disc() const { return m_disc; }
    const std::vector<ChainNode>& EarlierVolumeChain() const { return m_chain; }

    // Services for the file-system readers of a session.
    const DiscSessionRecord& CurrentSession() const { return m_sessions.back().session; }
    // 2,048-byte sectors as the volume readers take them.
    bool ReadSectors(quint32 first, quint32 count, std::vector<quint8>& buffer);
    // A named folder (volume, boot) under the current track; returns its id.
    // The volume's tree under the session; where the session shows its files
    // through several file systems, the name says which one this tree is.
    quint32 AddVolumeFolder(quint32 location, quint8 kind, const QString& name);
    // A file or folder of a volume, counted; returns its id. An entry that
    // comes with an id keeps it (see ReserveEntryIds).
    quint32 AddDiscEntry(tagNTDIR* entry, const QString& name);
    quint32 NextEntryId() const { return dwEntryIdCounter; }
    // Ids below `next` are taken by a reader that gave its entries their own.
    void ReserveEntryIds(quint32 next) { dwEntryIdCounter = qMax(dwEntryIdCounter, next); }
    // Tree items for folders listed before their parents; with attach, entries
    // whose parent never came up go below the latest volume folder.
    void LinkDiscFolders(bool attach);
    void StepEntryProgress();

private:
    // One volume read: its area, descriptor type, whether Rock Ridge names
    // are wanted, and the directories already read (so that a directory
    // pointing back at an ancestor is not read again).
    struct DirectoryWalk
    {
        VolumeArea* area;
        quint8 type;
        bool rockRidge;
        std::set<quint32> visited;
    };

    void ReadDataSession();
    void ReadPathTable(VolumeArea& area);
    void ReadVolumeTree(VolumeArea& area, bool rockRidge, quint32 volumeParent);
    void ReadPathTableFolders(DirectoryWalk& walk, quint32 volumeParent);
    void ReadDirectory(DirectoryWalk& walk, quint32 extent, quint32 length, quint32 id, int depth);
    void WalkDirectoryRecords(DirectoryWalk& walk, const std::vector<quint8>& sectors, quint32 parentId,
                              quint32 ownExtent, int depth);
    static bool CheckRootDirectorySector(const quint8* sector, quint32 extent);
    static bool CheckDirectorySector(const quint8* sector, quint32 extent, quint32* length);
    bool HasRockRidge(const VolumeArea& area);
    void ReadBootEntries();
    void WalkEarlierVolumeChain(quint32 first);
    bool WalkChainPart(quint32 first, std::set<quint32>& followed, int depth);
    void ReadEarlierVolume(quint32 carrier, const quint8* descriptor, quint8 kind);

    void ScanUdfSession();
    void ScanHfsSession(const DiscTrackRecord& track);
    void ReportReadError(const char* what, quint32 sector);

    OpticalDevice* Device();
    // How a sector read goes: the read kind (1 CD, 2 and 3 DVD and BD),
    // whether raw 2,352-byte sectors are wanted, and the device's block size.
    struct ReadPlan {
        quint8 kind = 0;
        bool rawWanted = false;
        quint32 block = 0;
    };
    bool PlanRead(quint32 count, quint8* buffer, quint8 mode, quint8 raw, ReadPlan* plan);
    bool ReadBlocks(quint32 first, quint32 count, const ReadPlan& plan, std::vector<quint8>& scratch);
    quint32 Deliver(const quint8* sector, quint32 block, quint8 mode, quint8 kind, quint8* out, int* skip);
    void ScanSession(const DiscSessionRecord& session, quint32* trackCounter);
    void CopyBackSession();
    // Adds a folder of the disc's tree (a session, a track or a volume) and
    // counts it; its id.
    quint32 AddDiscFolder(tagNTDIR* folder, quint8 kind, quint8 number, const char16_t* name = nullptr);
    void AddDataTrack(const DiscTrackRecord& track, quint32 trackNumber);
    static bool ShowsSeveralFileSystems(const DiscSessionRecord& session, bool readable);
    void AddForm2Track(const DiscTrackRecord& track, quint32 trackNumber);
    void ShowRootOnce();
    void StepProgress();

    std::vector<SessionScanRecord> m_sessions;
    std::vector<FileExtentRecord> m_extents;
    std::vector<ChainNode> m_chain;
    quint8 bSectorsPerBlock = 1;
    bool bReadByPath = false;
    quint32 dwEntryIdCounter = 2001;
    quint32 m_dwSectorPayloadLength = 0;
    quint64 m_dwProgressPos = 0;

    bool m_bSeveralFileSystems = false;   // the track being read shows more than one tree
    bool m_bHaveDisc = false;
    OpticalDiscLayout m_disc;
    quint8 m_bSessionCount = 0;
    quint8 m_bMediaState = 0;
    int m_nBlank = 0;
    QString m_strProfile;
    QString m_strVolumeName;

    std::unique_ptr<OpticalDevice> m_pDevice;
    std::unique_ptr<OpticalDevice> m_pDescriptorDevice;
};
