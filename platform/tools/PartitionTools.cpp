#include "platform/tools/StandIn.h"

#include "platform/RawDevice.h"

#include <QtEndian>

#include <unistd.h>

#include <algorithm>

namespace {

QString Num(qint64 v, int width)
{
    return QString::number(v).rightJustified(width);
}

// The primary GPT header's places, in device blocks.
struct GptHeaderFacts {
    qint64 entriesStart = 0;
    qint64 entriesBlocks = 0;
    qint64 alternateHeader = 0;
};

bool ReadGptHeader(const QString& node, quint32 blockSize, GptHeaderFacts* h)
{
    QByteArray block(static_cast<qsizetype>(blockSize), '\0');
    const int fd = OpenRawDevice(node);
    if (fd < 0)
        return false;
    const ssize_t n = ::pread(fd, block.data(), static_cast<size_t>(block.size()), blockSize);
    ::close(fd);
    const auto* b = reinterpret_cast<const uchar*>(block.constData());
    if (n < 92 || !block.startsWith("EFI PART"))
        return false;
    const quint64 entryBytes = quint64(qFromLittleEndian<quint32>(b + 80)) * qFromLittleEndian<quint32>(b + 84);
    h->alternateHeader = static_cast<qint64>(qFromLittleEndian<quint64>(b + 32));
    h->entriesStart = static_cast<qint64>(qFromLittleEndian<quint64>(b + 72));
    h->entriesBlocks = static_cast<qint64>((entryBytes + blockSize - 1) / blockSize);
    return h->alternateHeader > h->entriesBlocks && h->entriesStart > 0;
}

struct GptRow {
    qint64 start;
    qint64 size;
    QString text;   // index and contents; empty for free space
};

// The header and table rows, the partitions and the free areas between the two tables, by start.
QList<GptRow> GptRows(const PartitionTableFacts& table, const GptHeaderFacts& h, quint32 bs)
{
    QList<GptRow> rows = {
        {1, 1, QStringLiteral("         Pri GPT header")},
        {h.entriesStart, h.entriesBlocks, QStringLiteral("         Pri GPT table")},
        {h.alternateHeader - h.entriesBlocks, h.entriesBlocks, QStringLiteral("         Sec GPT table")},
        {h.alternateHeader, 1, QStringLiteral("         Sec GPT header")},
    };
    for (const PartitionFacts& p : table.partitions)
        rows.append({InBlocks(p.start, bs), InBlocks(p.size, bs),
                     Num(p.partNo, 7) + QStringLiteral("  GPT part - ") + p.typeString.toUpper()});
    std::sort(rows.begin(), rows.end(), [](const GptRow& a, const GptRow& b) { return a.start < b.start; });
    QList<GptRow> withFree;
    qint64 next = h.entriesStart + h.entriesBlocks;
    for (const GptRow& r : rows) {
        if (r.start > next)
            withFree.append({next, r.start - next, QString()});
        withFree.append(r);
        next = std::max(next, r.start + r.size);
    }
    return withFree;
}

// Opens the disk named by the argument (disk2, /dev/rdisk2) and reads its map.
bool ReadTable(const QString& tool, const QString& arg, BlockMedium* disk, PartitionTableFacts* table,
               ToolOutput* o)
{
    if (!FindMediumForArgument(arg, disk) || !disk->whole || !ProbePartitionTable(disk->node, table)) {
        o->err += QStringLiteral("%1: %2: cannot open the disk\n").arg(tool, arg);
        return false;
    }
    return true;
}

QString MbrTypeName(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("unused");
    case 0x01: return QStringLiteral("DOS FAT-12");
    case 0x04: case 0x06: return QStringLiteral("DOS FAT-16");
    case 0x05: return QStringLiteral("Extended DOS");
    case 0x07: return QStringLiteral("HPFS/QNX/AUX");
    case 0x0B: return QStringLiteral("Win95 FAT-32");
    case 0x0C: return QStringLiteral("Win95 FAT32L");
    case 0x0E: return QStringLiteral("DOS FAT-16");
    case 0x0F: return QStringLiteral("Extended LBA");
    case 0x82: return QStringLiteral("Linux swap");
    case 0x83: return QStringLiteral("Linux files*");
    case 0xAF: return QStringLiteral("HFS+");
    case 0xEE: return QStringLiteral("EFI GPT");
    case 0xEF: return QStringLiteral("EFI Filesys");
    default: return QStringLiteral("unknown");
    }
}

// One table row: slot, type, zero geometry, "[ start - size]" and the type's
// name; a ten-digit start runs into the bracket as the real tool's does.
QString FdiskRow(const QString& slot, int code, qint64 start, qint64 size)
{
    return slot.rightJustified(3) + QStringLiteral(": %1    0   0   0 -    0   0   0 [")
                                        .arg(code, 2, 16, QLatin1Char('0')).toUpper()
        + Num(start, 10) + QStringLiteral(" - ") + Num(size, 10) + QStringLiteral("] ") + MbrTypeName(code)
        + QLatin1Char('\n');
}

} // namespace

int Gpt(const QStringList& args, ToolOutput* o)
{
    if (args.size() != 3 || args[0] != QLatin1String("-r") || args[1] != QLatin1String("show"))
        return Refuse(QStringLiteral("gpt"), args, o);
    BlockMedium disk;
    PartitionTableFacts table;
    if (!ReadTable(QStringLiteral("gpt show"), args[2], &disk, &table, o))
        return 1;
    const quint32 bs = disk.logicalBlockSize;
    o->out += QStringLiteral("      start       size  index  contents\n");
    GptHeaderFacts header;
    if (table.scheme == QLatin1String("gpt") && ReadGptHeader(disk.node, bs, &header)) {
        for (const GptRow& r : GptRows(table, header, bs))
            o->out += Num(r.start, 11) + Num(r.size, 11) + r.text + QLatin1Char('\n');
        return 0;
    }
    for (const PartitionFacts& p : table.partitions) {
        const QString row = Num(InBlocks(p.start, bs), 11) + Num(InBlocks(p.size, bs), 11)
            + Num(p.partNo, 7);
        if (table.scheme == QLatin1String("gpt"))
            o->out += row + QStringLiteral("  GPT part - ") + p.typeString.toUpper() + QLatin1Char('\n');
        else if (table.scheme == QLatin1String("dos"))
            o->out += row + QStringLiteral("  MBR part %1\n").arg(p.typeCode);
    }
    return 0;
}

int Pdisk(const QStringList& args, ToolOutput* o)
{
    if (args.size() != 2 || args[1] != QLatin1String("-dump"))
        return Refuse(QStringLiteral("pdisk"), args, o);
    BlockMedium disk;
    PartitionTableFacts table;
    if (!ReadTable(QStringLiteral("pdisk"), args[0], &disk, &table, o))
        return 1;
    if (table.scheme != QLatin1String("mac")) {
        o->err += QStringLiteral("pdisk: %1: no Apple partition map\n").arg(args[0]);
        return 1;
    }
    const quint32 bs = disk.logicalBlockSize;
    o->out += QStringLiteral("%1\tmap block size=%2\n").arg(args[0]).arg(bs);
    o->out += QStringLiteral("   #:                type name                   length   base    ( size )\n");
    for (const PartitionFacts& p : table.partitions)
        o->out += QString::number(p.partNo).rightJustified(4) + QStringLiteral(": ")
            + OneLine(p.typeString).simplified().replace(QLatin1Char(' '), QLatin1Char('_')).rightJustified(19)
            + QLatin1Char(' ') + OneLine(p.name).simplified().replace(QLatin1Char(' '), QLatin1Char('_')).leftJustified(18)
            + Num(InBlocks(p.size, bs), 12) + QStringLiteral(" @ ") + QString::number(InBlocks(p.start, bs))
            + QLatin1Char('\n');
    return 0;
}

int Fdisk(const QStringList& args, ToolOutput* o)
{
    if (args.size() != 1)
        return Refuse(QStringLiteral("fdisk"), args, o);
    BlockMedium disk;
    PartitionTableFacts table;
    if (!ReadTable(QStringLiteral("fdisk"), args[0], &disk, &table, o))
        return 1;
    const quint32 bs = disk.logicalBlockSize;
    o->out += QStringLiteral("Disk: %1\tgeometry: 0/0/0 [%2 sectors]\n")
                  .arg(args[0]).arg(disk.sizeBytes / bs);
    o->out += QStringLiteral("Signature: 0xAA55\n");
    o->out += QStringLiteral("         Starting       Ending\n");
    o->out += QStringLiteral(" #: id  cyl  hd sec -  cyl  hd sec [     start -       size]\n");
    o->out += QString(72, QLatin1Char('-')) + QLatin1Char('\n');
    const bool mbr = table.scheme == QLatin1String("dos");
    for (int slot = 1; slot <= 4; ++slot) {
        PartitionFacts entry;
        for (const PartitionFacts& p : table.partitions)
            if (mbr && p.partNo == slot)
                entry = p;
        const QString label = (entry.active ? QStringLiteral("*") : QString()) + QString::number(slot);
        o->out += FdiskRow(label, entry.typeCode, InBlocks(entry.start, bs), InBlocks(entry.size, bs));
    }
    // The logical partitions follow the main table, in chain order.
    for (const PartitionFacts& p : table.partitions)
        if (mbr && p.partNo > 4)
            o->out += FdiskRow(QString::number(p.partNo), p.typeCode, InBlocks(p.start, bs), InBlocks(p.size, bs));
    return 0;
}
