#pragma once
#include "repair/engine/BTreeFileWriter.h"
#include "repair/engine/RebuildGlobals.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// One extents overflow record found in a leaf node of the old extents file.
struct _ExtentAttributeInfo {
    quint32 fileID = 0;
    quint8 forkType = 0;        // 0x00 data, 0xFF resource
    quint32 startBlock = 0;
    quint64 nodeSector = 0;     // device sector where the record's node begins
    quint32 recordOffset = 0;   // of the record in its node
    QByteArray bytes;           // the 76-byte record as the scan read it
    bool listed = false;        // its node's offsets table names its slot
};

// The old extents file on the device, and the fork the new tree fills.
struct ExtentsFilePlace {
    QString devicePath;
    quint32 sectorSize = 512;
    quint64 volumeStartSector = 0;
    quint32 blockSize = 0;
    ExtentInfoList extents;     // of the extents file
    quint32 clumpSize = 0;      // of its fork
};

// Rebuilds the extents overflow tree from the leaf records of the old file:
// the records of files the new catalog no longer holds go (those of the
// special files stay), the rest go into new leaves in key order, and the tree
// is assembled from them in the work folder.
class ExtentsRebuild
{
public:
    ExtentsRebuild(const ExtentsFilePlace& place, const QString& workFolder, const std::atomic<bool>& stop);

    // Reads every node of the old file and keeps the records its leaves hold.
    void ExtentScan();
    // Whether a user file's record stays, and the bytes it stays with.
    using KeepRecord = std::function<bool(const _ExtentAttributeInfo&, QByteArray* bytes)>;
    // Keeps the records of special files and those `keep` keeps, then writes
    // the leaves and the tree.
    BTreeWriteResult RepairExtents(const KeepRecord& keep);
    // A tree of a header node alone.
    BTreeWriteResult WriteBlankExtentHeader();

    quint32 ExtentNodeSize() const { return m_dwExtentNodeSize; }
    const std::vector<_ExtentAttributeInfo>& Records() const { return m_Records; }
    const QMap<quint32, _ExtentAttributeInfo*>& ExtentOrder() const { return m_ExtentOrder; }

private:
    quint32 FindNodeSize(int fd) const;
    // The device sector of a byte of the extents file.
    quint64 ForkSector(quint64 forkByte) const;
    void ScanNode(const uchar* node, quint64 nodeSector);
    void ArrangeExtentsRecords(const KeepRecord& keep);
    // Writes the leaves file; why it could not, or empty.
    QString CreateExtentLeafNode();
    BTreeWriteResult InitializeExtentTree();
    quint64 ForkBytes() const;

    ExtentsFilePlace m_Place;
    QString m_strWorkFolder;
    const std::atomic<bool>& m_Stop;
    quint32 m_dwExtentNodeSize = 0;
    std::vector<_ExtentAttributeInfo> m_Records;          // scan order
    QMap<quint32, _ExtentAttributeInfo*> m_ExtentOrder;   // 1, 2, ... -> record, in leaf order
};

extern const char kExtentLeavesFile[];
