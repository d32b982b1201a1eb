#pragma once
#include <QString>

#include <array>

namespace mendora {

// The five values the replace page shows of a catalog B-tree's header node.
struct TreeHeaderFields {
    quint16 depth = 0;
    quint32 leafRecords = 0;
    quint16 nodeSize = 0;
    quint16 maxKeyLength = 0;
    quint32 freeNodes = 0;
};

// From the first 512 bytes of a tree file, zero-filled when shorter; all 0
// when the file cannot be opened.
TreeHeaderFields ReadTreeHeaderFields(const QString& path);

// The volume header's counts and block size.
struct VolumeCounts {
    quint32 folders = 0;
    quint32 files = 0;
    quint32 blockSize = 0;
};

// One row of the comparison: the existing and the rebuilt value, and whether
// the rebuilt one shows as fine (green) or as a deviation (red).
struct ComparisonRow {
    quint32 original = 0;
    quint32 rebuilt = 0;
    bool ok = false;
};

// The rows in the page's order: folders, files, block size, tree depth, node
// size, leaf records, maximum key length, free nodes.
constexpr int kComparisonRows = 8;
std::array<ComparisonRow, kComparisonRows> CompareDirectoryData(const VolumeCounts& volume, quint32 rebuiltFolders,
                                                                quint32 rebuiltFiles, const TreeHeaderFields& existing,
                                                                const TreeHeaderFields& rebuilt);

} // namespace mendora
