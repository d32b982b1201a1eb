#include "repair/app/DirectoryComparison.h"

#include "common/ByteOrder.h"
#include "repair/engine/RebuildGlobals.h"

#include <QFile>

namespace mendora {

namespace {

constexpr int kHeaderBytes = 512;

} // namespace

TreeHeaderFields ReadTreeHeaderFields(const QString& path)
{
    TreeHeaderFields f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    QByteArray bytes = file.read(kHeaderBytes);
    bytes.resize(kHeaderBytes, '\0');
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    f.depth = ReadBE16(b + 14);
    f.leafRecords = ReadBE32(b + 20);
    f.nodeSize = ReadBE16(b + 32);
    f.maxKeyLength = ReadBE16(b + 34);
    f.freeNodes = ReadBE32(b + 40);
    return f;
}

std::array<ComparisonRow, kComparisonRows> CompareDirectoryData(const VolumeCounts& volume, quint32 rebuiltFolders,
                                                                quint32 rebuiltFiles, const TreeHeaderFields& existing,
                                                                const TreeHeaderFields& rebuilt)
{
    // Any block size the format allows is the volume's own: both columns show it.
    const bool validBlockSize = IsPowerOfTwoIn(volume.blockSize, 512, 1u << 30);
    return {{
        {volume.folders, rebuiltFolders, rebuiltFolders == volume.folders},
        {volume.files, rebuiltFiles, rebuiltFiles == volume.files},
        {volume.blockSize, volume.blockSize, validBlockSize},
        {existing.depth, rebuilt.depth, rebuilt.depth <= existing.depth},
        {existing.nodeSize, rebuilt.nodeSize, rebuilt.nodeSize == existing.nodeSize},
        {existing.leafRecords, rebuilt.leafRecords, rebuilt.leafRecords == existing.leafRecords},
        {existing.maxKeyLength, rebuilt.maxKeyLength, rebuilt.maxKeyLength == existing.maxKeyLength},
        {existing.freeNodes, rebuilt.freeNodes, rebuilt.freeNodes >= existing.freeNodes},
    }};
}

} // namespace mendora
