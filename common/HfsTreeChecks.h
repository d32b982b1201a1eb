#pragma once
#include <QString>

#include <functional>
#include <vector>

// Readers of an HFS or HFS Plus volume's B-tree headers and special-file
// headers that the recovery scanner and the repair engine share.

// A B-tree's header record, as the node descriptor and header record hold it.
struct BTreeInfo {
    quint32 dwFirstLeaf = 0;
    quint32 dwLastLeaf = 0;
    quint32 dwBackLink = 0;
    quint32 dwTotalNodes = 0;
    quint32 dwRootNode = 0;
    quint16 wMaxKeyLength = 0;
    quint16 wRecordCount = 0;
};

// B-tree nodes are 512 to 32,768 bytes.
constexpr quint32 kMaxBTreeNodeSize = 32768;

// Reads the header node's first sector at absolute sector headerSector of the
// device; the node size is 0 when the stored one is larger than any node.
bool ReadTreeHeader(const QString& device, quint32 sectorSize, quint64 headerSector, BTreeInfo* tree,
                    quint16* nodeSize);

// Whether a tree header agrees with its file's size (fileBytes) and whether
// its header node ends the way nodes end; a last sector that cannot be read
// leaves the header valid.
bool IsTreeHeaderValid(const QString& device, quint32 sectorSize, const BTreeInfo& tree, quint16 nodeSize,
                       quint64 headerSector, quint64 fileBytes);

// A stretch of sectors of a file: first absolute sector and length.
struct SectorRun {
    quint64 first = 0;
    quint64 length = 0;
};

// The catalog's node size, as the most common distance between sectors that end
// the way a B-tree node ends; 0 when none is found or the find is larger than
// any node. `stopped` ends the walk early; `sectorRead` hears every sector read.
quint16 FindCatalogNodeSize(const QString& device, quint32 sectorSize, const std::vector<SectorRun>& runs,
                            const std::function<bool()>& stopped, const std::function<void()>& sectorRead);

// Looks for the alternate volume header in the absolute sectors [first, end):
// headerAt(s) tells whether sector s holds one.
enum class AlternateSearch { Found, NotFound, Stopped };
AlternateSearch SearchAlternateHeader(quint64 first, quint64 end, const std::function<bool(quint64)>& headerAt,
                                      const std::function<bool()>& stopped);
