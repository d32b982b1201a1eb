#pragma once
#include <QString>
#include <QtGlobal>

#include <set>
#include <vector>

class CDFilesys;

// Reads an HFS, HFS Plus or HFSX volume that lies on a disc into the result
// tree, through the disc scanner's sector reads and entry services: the
// catalog's leaf chain, and when that is broken, a search of the catalog area
// for leaf nodes. Positions are bytes of the disc; reads are whole 2,048-byte
// sectors. Ids are the catalog node ids plus the scanner's next free id.
class HFSFileSys
{
public:
    // The partition's start and length in 512-byte units from the disc's start.
    HFSFileSys(CDFilesys& scanner, quint64 partitionStart, quint64 partitionLength);

    void StartScan();

private:
    enum VolumeKind : quint8 { kHfsPlus = 0, kHfs = 2, kUnknown = 5 };
    struct NodeDescriptor
    {
        quint32 fLink = 0;
        quint32 bLink = 0;
        quint16 records = 0;
        quint32 node = 0;   // node number within the catalog
    };
    struct Extent
    {
        quint64 position;   // byte on the disc
        quint64 bytes;
    };

    bool OpenVolume();
    static quint8 CheckVolumeSignature(const quint8* header);
    void ParseVolumeHeader(const quint8* h);
    void ParseMasterDirectoryBlock(const quint8* m);
    // The catalog's extents from its fork in the header: `pairCount` pairs of
    // start block and block count, `width` bytes each, until the fork's size
    // is covered or a pair is empty.
    void AddCatalogExtents(const quint8* pairs, int pairCount, int width, quint64 forkBytes);
    bool ReadCatalogHeaderNode();
    void WalkLeafChain();
    quint16 FindNodeSize();
    void SearchBrokenDirectories();
    void WalkFoundNodes();
    void AddVolumeFolder(const QString& name);
    void DecodeNode(const std::vector<quint8>& node, quint16 records, quint64 position, bool countEmpty,
                    bool firstLeaf);
    bool DecodeRecord(const std::vector<quint8>& node, quint32 offset, quint64 position);
    void AddCatalogEntry(bool folder, quint32 cnid, quint32 parent, const QString& name, const quint8* data,
                         quint64 position);
    quint64 NodePosition(quint32 node) const;
    bool ReadBytes(quint64 position, quint32 length, quint8* out, int tries);
    bool ReadNode(quint32 node, std::vector<quint8>* out, int tries);
    QString RecordName(const quint8* key, quint32 length) const;

    CDFilesys& m_scanner;
    quint64 m_llPartitionStart;    // 512-byte units
    quint64 m_llPartitionLength;
    quint8 m_bKind = kUnknown;
    quint64 m_llHeaderPosition = 0;
    quint32 m_dwBlockSize = 0;
    quint64 m_llDataStart = 0;     // byte of allocation block 0
    std::vector<Extent> m_catalog;  // the catalog fork's extents
    quint32 m_dwFirstLeaf = 0;
    quint32 m_dwTotalNodes = 0;
    quint16 m_wNodeSize = 0;
    quint32 m_dwIdBase = 0;
    quint32 m_dwLargestId = 0;
    quint32 m_dwVolumeId = 0;
    bool m_bBroken = false;
    bool m_bLostDisc = false;
    bool m_bEmptyNode = false;
    bool m_bVolumeAdded = false;
    std::vector<NodeDescriptor> m_found;
    std::set<quint32> m_walked;     // nodes the chain walk decoded
    std::vector<quint8> m_window;   // the last run of sectors read
    quint64 m_llWindowSector = 0;
};
