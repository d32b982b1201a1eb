#pragma once
#include "HfsBTree.h"
#include "HfsJournal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <optional>

// Writes whole HFS Plus and HFSX volumes as the published format has them:
// volume header and alternate header, allocation bitmap, extents overflow,
// catalog and attributes B-trees, file data, hard links and a journal, as The
// Sleuth Kit reads them. It reports where everything went, so that a test can
// damage exactly one record, node or header.

struct HfsVolumeOptions {
    quint32 blockSize = 4096;          // 512 and up, a power of two
    quint32 catalogNodeSize = 4096;    // 512 to 32768, a power of two
    quint32 extentsNodeSize = 4096;
    quint32 attributesNodeSize = 4096;
    quint32 sectorSize = 512;          // 512 or 4096: journal sectors and the volume's length
    bool hfsx = false;                 // "HX", version 5, case-sensitive (binary) catalog keys
    QString volumeName = QStringLiteral("Builder");
    bool attributesFile = true;        // false: the attributes fork stays all zero
    int catalogFragments = 1;          // extents of the catalog; past 8 they go to the overflow file
    int attributesFragments = 1;
    int maxRecordsPerLeaf = 0;         // catalog leaves hold at most this many records (0: as many as fit)
    quint32 extraCatalogNodes = 0;     // free nodes at the catalog's end
    quint32 minTotalBlocks = 0;        // the volume is at least this many blocks
    quint32 freeBlocks = 16;           // free blocks left at the end, before the alternate header
    std::optional<HfsJournalOptions> journal;
    // Damaged shapes, made after everything else (the journal's copies stay intact).
    bool zeroPrimaryHeader = false;
    bool zeroAlternateHeader = false;
};

struct HfsExtent {
    quint32 startBlock = 0;
    quint32 blockCount = 0;
};

struct HfsForkLayout {
    quint64 logicalSize = 0;
    quint32 totalBlocks = 0;
    QList<HfsExtent> extents;          // all of them, those in the overflow file included
};

// Where one catalog record went.
struct HfsCatalogPlace {
    quint32 parent = 0;                // the key's parent ID
    QString name;                      // the key's name (empty for a thread record)
    quint16 recordType = 0;            // 1 folder, 2 file, 3 folder thread, 4 file thread
    quint32 cnid = 0;                  // the folder's or file's own ID
    HfsRecordPlace place;              // node and offset inside the node
    quint64 offset = 0;                // byte offset in the volume (of the key's first byte; with
                                       // blocks smaller than nodes a node may span two extents)
};

struct HfsVolumeLayout {
    QString error;                     // empty when the volume was written
    quint32 blockSize = 0;
    quint32 sectorSize = 0;
    quint32 totalBlocks = 0;
    quint32 freeBlocks = 0;
    quint64 volumeBytes = 0;
    quint64 primaryHeaderOffset = 1024;
    quint64 alternateHeaderOffset = 0; // volumeBytes - 1024
    QByteArray header;                 // the 512 bytes of the intact volume header
    quint32 fileCount = 0;             // as in the header: the root folder is not counted
    quint32 folderCount = 0;
    HfsForkLayout allocationFile, extentsFile, catalogFile, attributesFile;
    HfsBTreeHeader catalogTree, extentsTree, attributesTree;
    QList<HfsCatalogPlace> catalogRecords;   // in key order
    QList<quint32> catalogIndexNodes;
    QMap<quint32, HfsForkLayout> files;      // data forks by file ID
    HfsJournalLayout journal;                // set when the volume has a journal

    // Byte offset in the volume of a byte of a fork (through its extents); 0 past its end.
    quint64 ForkOffset(const HfsForkLayout& fork, quint64 forkByte) const;
    // The same for the first byte of a node of a B-tree file.
    quint64 NodeOffset(const HfsForkLayout& fork, quint32 nodeSize, quint32 node) const;
    // The first catalog record with this key name (and record type when given), or null.
    const HfsCatalogPlace* Record(const QString& name, quint16 recordType = 0) const;
};

// A folder or file as the catalog holds it.
struct HfsCatalogItem {
    quint32 id = 0;
    quint32 parent = 0;
    QString name;
    bool folder = false;
    QByteArray data;
    int fragments = 1;
    quint32 special = 0;               // a link's target file, an indirect node's link count
    bool link = false;                 // a hard link record ("hlnk", "hfs+")
    bool inode = false;                // a link target in the private folder
};

class HfsVolumeBuilder
{
public:
    static constexpr quint32 kRootFolder = 2;

    explicit HfsVolumeBuilder(const HfsVolumeOptions& options = {}) : m_options(options) {}

    // Each returns the new folder's or file's ID (from 16 on, in call order).
    quint32 AddFolder(quint32 parent, const QString& name);
    // A file of fragments extents, each one block or more, a free block between them.
    quint32 AddFile(quint32 parent, const QString& name, const QByteArray& data, int fragments = 1);
    // Another name for a file: the file moves into the private metadata folder as
    // its link target "iNode<id>" and every name of it becomes a link record.
    quint32 AddHardLink(quint32 parent, const QString& name, quint32 fileId);

    HfsVolumeLayout Write(const QString& path) const;

private:
    quint32 Add(HfsCatalogItem item);

    HfsVolumeOptions m_options;
    QList<HfsCatalogItem> m_entries;
    quint32 m_nextId = 16;
};
