#pragma once
#include "recovery/engine/app/OpticalDriveContext.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <set>
#include <vector>

class CDFilesys;

// Reads the UDF file system of one disc session into the result tree, through
// the disc scanner's sector reads and entry services. Plain, sparable,
// virtual (VAT) and metadata partitions; volumes of earlier recordings that the
// disc's older-volume table (or its sector-15 descriptor) still points to.
class UDFileSys
{
public:
    explicit UDFileSys(CDFilesys& scanner) : m_scanner(scanner) {}

    void ReadUdfVolume();
    // What ReadUdfVolume found, for the session record.
    const UdfSessionInfo& SessionInfo() const { return m_info; }

    // An OSTA d-string / file identifier name: compression 8 (one byte a
    // character) or 16 (big-endian UTF-16).
    static QString DecodeName(const quint8* bytes, quint32 length);

private:
    enum Mapping { kPhysical, kVirtual, kMetadata };
    struct Extent
    {
        quint32 length;   // bytes
        quint32 sector;   // absolute
        quint32 block;    // as recorded, in its partition
        quint16 partition;
    };
    // A file entry as far as the reader needs it.
    struct FileEntry
    {
        bool valid = false;
        quint8 fileType = 0;
        quint8 allocationType = 0;
        quint64 infoLength = 0;
        quint32 dateWord = 0;
        quint32 timeWord = 0;
        std::vector<quint8> embedded;
        std::vector<Extent> extents;
    };

    // One volume's tree under a folder named after it; false when the volume
    // cannot be found.
    bool ReadVolume(quint32 base, bool main, const QString& suffix);
    void ResetVolume();
    void ReadOlderVolumes();
    bool FindAnchor(quint32 base, bool main, quint32* mainStart, quint32* mainLength, quint32* reserveStart,
                    quint32* reserveLength);
    bool ReadSequence(quint32 start, quint32 length);
    void ReadLogicalVolume(const quint8* lvd);
    bool SetupPartitionMapping();
    bool FindVatEntry(std::vector<quint8>* entry, quint32* sector);
    quint32 MapBlock(quint32 block, quint16 partition) const;
    quint32 MapMetadataBlock(quint32 block) const;
    bool ReadFileEntry(quint32 sector, quint16 partition, FileEntry* entry);
    bool ParseFileEntry(const std::vector<quint8>& b, quint16 partition, FileEntry* entry);
    // The file entry an ICB names, looked for when it is not where the block
    // maps to; its sector in `sector` (kInvalidSector when not found).
    bool ReadFileEntryOf(quint32 block, quint16 partition, FileEntry* entry, quint32* sector);
    // The sector of the file entry (or else file identifier) that records
    // `block` as its location: `sector` when it does, else searched for; the
    // found sector's bytes in `found` when given. kInvalidSector: none.
    quint32 LocateUdfDescriptor(quint32 sector, quint32 block, quint16 partition, bool fileEntry,
                                std::vector<quint8>* found);
    quint32 SearchDescriptor(quint32 block, bool fileEntry);
    bool ReadEntryData(const FileEntry& entry, quint64 limit, std::vector<quint8>* data);
    bool ReadTag(quint32 sector, quint16 tag, std::vector<quint8>* buffer);
    void WalkFolderOf(const FileEntry& entry, quint32 id, int depth);
    void WalkUdfDirectory(const std::vector<quint8>& data, quint32 parentId, int depth);
    void AddEntry(const quint8* fid, quint32 nameOffset, quint32 parentId, int depth);

    CDFilesys& m_scanner;
    UdfSessionInfo m_info;
    QString m_strRevision;
    quint32 m_dwVolumeBase = 0;
    quint32 m_dwLastLocated = 0;
    // Sectors of the descriptors of the volume by tag location, filled by the
    // first search (key: file entry flag << 32 | location).
    QHash<quint64, quint32> m_located;
    bool m_bLocatedIndexed = false;
    std::set<quint32> m_sequencesRead;   // a volume is listed once
    quint32 m_dwPartitionStart = 0;
    quint32 m_dwFsdBlock = 0;
    quint16 m_wFsdPartition = 0;
    quint32 m_dwMetadataFile = 0;
    bool m_bPartitionFound = false;
    bool m_bVolumeFound = false;
    bool m_bVirtual = false;
    bool m_bMetadata = false;
    bool m_bVatMissing = false;
    quint32 m_dwVatSector = 0;
    std::vector<Mapping> m_mapKinds;   // by partition reference number
    quint8 m_bRevisionMinor = 0;
    QString m_strVolumeName;
    quint32 m_dwSequenceStart = 0;
    std::vector<quint32> m_vat;
    std::vector<Extent> m_metadataExtents;
    std::set<quint32> m_visited;   // file entry sectors of the directories walked
    quint32 m_dwSessionStart = 0;
    quint32 m_dwSessionEnd = 0;
    quint32 m_dwCutFolders = 0;   // directories larger than the cap, listed in part
};
