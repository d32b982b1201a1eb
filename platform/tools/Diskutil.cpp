#include "platform/tools/StandIn.h"

#include "platform/DestinationDevice.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

QString Line(const QString& label, const QString& value)
{
    return QStringLiteral("   ") + (label + QLatin1Char(':')).leftJustified(29) + QLatin1Char(' ') + OneLine(value)
        + QLatin1Char('\n');
}

QString SchemeName(const QString& scheme)
{
    if (scheme == QLatin1String("gpt"))
        return QStringLiteral("GUID_partition_scheme");
    if (scheme == QLatin1String("dos"))
        return QStringLiteral("FDisk_partition_scheme");
    if (scheme == QLatin1String("mac"))
        return QStringLiteral("Apple_partition_scheme");
    return scheme;
}

QString Personality(const FileSystemFacts& fs)
{
    if (fs.type == QLatin1String("vfat"))
        return QStringLiteral("MS-DOS ") + (fs.version.isEmpty() ? QStringLiteral("FAT") : fs.version);
    static const struct { const char* type; const char* name; } kNames[] = {
        {"exfat", "ExFAT"}, {"ntfs", "NTFS"}, {"hfsplus", "HFS+"}, {"hfs", "HFS"},
        {"apfs", "APFS"}, {"iso9660", "ISO 9660"}, {"udf", "UDF"},
    };
    for (const auto& n : kNames)
        if (fs.type == QLatin1String(n.type))
            return QLatin1String(n.name);
    return fs.type;
}

QString PartitionTypeName(const QString& scheme, const PartitionFacts& p)
{
    if (scheme == QLatin1String("dos")) {
        switch (p.typeCode) {
        case 0x01: return QStringLiteral("DOS_FAT_12");
        case 0x04: case 0x06: case 0x0E: return QStringLiteral("DOS_FAT_16");
        case 0x0B: case 0x0C: return QStringLiteral("DOS_FAT_32");
        case 0x07: return QStringLiteral("Windows_NTFS");
        case 0x82: return QStringLiteral("Linux_Swap");
        case 0x83: return QStringLiteral("Linux");
        case 0xAB: return QStringLiteral("Apple_Boot");
        case 0xAF: return QStringLiteral("Apple_HFS");
        case 0xEE: case 0xEF: return QStringLiteral("EFI");
        default: return QStringLiteral("0x%1").arg(p.typeCode, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    if (scheme == QLatin1String("gpt")) {
        static const struct { const char* guid; const char* name; } kTypes[] = {
            {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI"},
            {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft Basic Data"},
            {"48465300-0000-11AA-AA11-00306543ECAC", "Apple_HFS"},
            {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple_APFS"},
            {"426F6F74-0000-11AA-AA11-00306543ECAC", "Apple_Boot"},
            {"53746F72-6167-11AA-AA11-00306543ECAC", "Apple_CoreStorage"},
            {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux Filesystem"},
            {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux Swap"},
        };
        for (const auto& t : kTypes)
            if (p.typeString.compare(QLatin1String(t.guid), Qt::CaseInsensitive) == 0)
                return QLatin1String(t.name);
    }
    return p.typeString;
}

// The partition-table entry of a partition, found by the kernel's number.
bool EntryOf(const BlockMedium& part, QString* scheme, PartitionFacts* entry)
{
    BlockMedium whole;
    PartitionTableFacts table;
    if (!FindMedium(part.wholeBsdName, &whole) || !ProbePartitionTable(whole.node, &table))
        return false;
    *scheme = table.scheme;
    for (const PartitionFacts& p : table.partitions)
        if (p.partNo == part.partNo) {
            *entry = p;
            return true;
        }
    return false;
}

// Labels are those the programs read; the size lines come after the
// ejectable and protocol lines, since readers stop at the size.
int Info(const QString& arg, ToolOutput* o)
{
    BlockMedium m;
    if (!FindMediumForArgument(arg, &m)) {
        o->err += QStringLiteral("Could not find disk: %1\n").arg(arg);
        return 1;
    }
    FileSystemFacts fs;
    ProbeFileSystem(m.node, &fs);
    QString& out = o->out;
    out += Line(QStringLiteral("Device Identifier"), m.bsdName);
    out += Line(QStringLiteral("Device Node"), QStringLiteral("/dev/") + m.bsdName);
    out += Line(QStringLiteral("Whole"), m.whole ? QStringLiteral("Yes") : QStringLiteral("No"));
    out += Line(QStringLiteral("Part of Whole"), m.wholeBsdName);
    if (m.whole) {
        out += Line(QStringLiteral("Device / Media Name"), m.model.isEmpty() ? m.sysName : m.model);
        PartitionTableFacts table;
        ProbePartitionTable(m.node, &table);
        if (!table.scheme.isEmpty())
            out += Line(QStringLiteral("Content (IOContent)"), SchemeName(table.scheme));
    }
    out += QLatin1Char('\n');
    const QString noFs = QStringLiteral("Not applicable (no file system)");
    const QString mountPoint = MountPointOf(m.devNumber);
    out += Line(QStringLiteral("Volume Name"), fs.type.isEmpty() ? noFs : fs.label);
    // The mount table decides: a volume whose file system no probe reads may still be mounted.
    out += Line(QStringLiteral("Mounted"), !mountPoint.isEmpty() ? QStringLiteral("Yes")
                                          : fs.type.isEmpty()    ? noFs
                                                                 : QStringLiteral("No"));
    if (!mountPoint.isEmpty())
        out += Line(QStringLiteral("Mount Point"), mountPoint);
    QString scheme;
    PartitionFacts entry;
    if (!m.whole && EntryOf(m, &scheme, &entry))
        out += Line(QStringLiteral("Partition Type"), PartitionTypeName(scheme, entry));
    if (!fs.type.isEmpty()) {
        quint32 attributes = 0;
        const bool journaled = fs.type == QLatin1String("hfsplus") && ReadHfsPlusAttributes(m.node, &attributes)
                            && IsJournaled(attributes);
        const QString personality = (journaled ? QStringLiteral("Journaled ") : QString()) + Personality(fs);
        out += Line(QStringLiteral("File System Personality"), personality);
        out += Line(QStringLiteral("File System"), personality);
    }
    out += QLatin1Char('\n');
    out += Line(QStringLiteral("Protocol"), m.protocol);
    out += Line(QStringLiteral("Removable Media"), m.removable ? QStringLiteral("Removable") : QStringLiteral("Fixed"));
    out += Line(QStringLiteral("Ejectable"), m.ejectable ? QStringLiteral("Yes") : QStringLiteral("No"));
    out += QLatin1Char('\n');
    const QString size = QStringLiteral("%1 (%2 Bytes)").arg(HumanSize(m.sizeBytes)).arg(m.sizeBytes);
    out += Line(QStringLiteral("Disk Size"), size);
    out += Line(QStringLiteral("Total Size"), size);
    // What a mounted volume has free; of an unmounted one nothing is known here.
    const qint64 free = mountPoint.isEmpty() ? -1 : FreeBytesAt(mountPoint);
    if (free >= 0)
        out += Line(QStringLiteral("Volume Free Space"), QStringLiteral("%1 (%2 Bytes) (exactly %3 512-Byte-Units)")
                                                            .arg(HumanSize(free))
                                                            .arg(free)
                                                            .arg(free / 512));
    out += Line(QStringLiteral("Device Block Size"), QStringLiteral("%1 Bytes").arg(m.logicalBlockSize));
    out += Line(QStringLiteral("Read-Only Media"), m.readOnly ? QStringLiteral("Yes") : QStringLiteral("No"));
    return 0;
}

// Every disk's and volume's report, each ended by a line of ten stars, from
// one reading of the devices; a medium gone meanwhile is left out.
int InfoAll(ToolOutput* o)
{
    const MediaSnapshot media;
    for (const BlockMedium& whole : ListWholeMedia()) {
        QStringList names{whole.bsdName};
        for (const BlockMedium& p : ListPartitions(whole))
            names << p.bsdName;
        for (const QString& name : names) {
            ToolOutput one;
            if (Info(name, &one) == 0)
                o->out += one.out + QStringLiteral("**********\n");
        }
    }
    return 0;
}

// Padded by concatenation: names read from a volume may hold "%1".
QString ListLine(const QString& index, const QString& type, const QString& name, const QString& size,
                 const QString& identifier)
{
    return (index + QLatin1Char(':')).rightJustified(4) + QLatin1Char(' ') + type.rightJustified(26)
        + QLatin1Char(' ') + OneLine(name).leftJustified(23) + QLatin1Char(' ') + size.rightJustified(10)
        + QLatin1Char(' ') + identifier + QLatin1Char('\n');
}

void ListDisk(const BlockMedium& whole, QString* out)
{
    PartitionTableFacts table;
    ProbePartitionTable(whole.node, &table);
    FileSystemFacts wholeFs;
    if (table.scheme.isEmpty())
        ProbeFileSystem(whole.node, &wholeFs);
    *out += QStringLiteral("/dev/%1 (%2, physical):\n")
                .arg(whole.bsdName, whole.ejectable ? QStringLiteral("external") : QStringLiteral("internal"));
    *out += QStringLiteral("   #:                       TYPE NAME                    SIZE       IDENTIFIER\n");
    *out += QStringLiteral("   ") + ListLine(QStringLiteral("0"),
                                             table.scheme.isEmpty() ? Personality(wholeFs) : SchemeName(table.scheme),
                                             wholeFs.label, QLatin1Char('*') + HumanSize(whole.sizeBytes),
                                             whole.bsdName);
    for (const BlockMedium& p : ListPartitions(whole)) {
        QString type;
        for (const PartitionFacts& e : table.partitions)
            if (e.partNo == p.partNo)
                type = PartitionTypeName(table.scheme, e);
        FileSystemFacts fs;
        ProbeFileSystem(p.node, &fs);
        *out += QStringLiteral("   ") + ListLine(QString::number(p.slice), type, fs.label, HumanSize(p.sizeBytes),
                                                 p.bsdName);
    }
    *out += QLatin1Char('\n');
}

int List(const QStringList& args, ToolOutput* o)
{
    if (args.size() > 1)
        return Refuse(QStringLiteral("diskutil"), QStringList{QStringLiteral("list")} + args, o);
    if (args.isEmpty()) {
        const MediaSnapshot media;
        for (const BlockMedium& whole : ListWholeMedia())
            ListDisk(whole, &o->out);
        return 0;
    }
    BlockMedium m;
    if (!FindMediumForArgument(args[0], &m) || !m.whole) {
        o->err += QStringLiteral("Could not find disk: %1\n").arg(args[0]);
        return 1;
    }
    ListDisk(m, &o->out);
    return 0;
}

// Every mount of the volume is undone; a busy one fails the call.
int Unmount(const QString& arg, ToolOutput* o)
{
    BlockMedium m;
    if (!FindMediumForArgument(arg, &m)) {
        o->err += QStringLiteral("Could not find disk: %1\n").arg(arg);
        return 1;
    }
    constexpr int kMaxMounts = 64;   // a device mounted over and over still ends
    QString mountPoint = MountPointOf(m.devNumber);
    if (mountPoint.isEmpty()) {
        o->out += QStringLiteral("Volume on %1 is already unmounted\n").arg(m.bsdName);
        return 0;
    }
    for (int i = 0; i < kMaxMounts && !mountPoint.isEmpty(); ++i) {
        if (::umount2(QFile::encodeName(mountPoint).constData(), 0) != 0) {
            o->err += QStringLiteral("Volume on %1 failed to unmount: %2\n")
                          .arg(m.bsdName, QString::fromLocal8Bit(std::strerror(errno)));
            return 1;
        }
        mountPoint = MountPointOf(m.devNumber);
    }
    if (!mountPoint.isEmpty()) {
        o->err += QStringLiteral("Volume on %1 failed to unmount\n").arg(m.bsdName);
        return 1;
    }
    o->out += QStringLiteral("Volume on %1 unmounted\n").arg(m.bsdName);
    return 0;
}

} // namespace

int Diskutil(const QStringList& args, ToolOutput* o)
{
    const QString verb = args.value(0);
    if (args == QStringList{QStringLiteral("info"), QStringLiteral("-all")})
        return InfoAll(o);
    if (verb == QLatin1String("info") && args.size() == 2)
        return Info(args[1], o);
    if (verb == QLatin1String("list"))
        return List(args.mid(1), o);
    if (verb == QLatin1String("unmount") && args.size() == 2)
        return Unmount(args[1], o);
    if (args == QStringList{QStringLiteral("apfs"), QStringLiteral("list")}) {
        o->out += QStringLiteral("No APFS Containers found\n");
        return 0;
    }
    if (args == QStringList{QStringLiteral("cs"), QStringLiteral("list")}) {
        o->out += QStringLiteral("No CoreStorage logical volume groups found\n");
        return 0;
    }
    return Refuse(QStringLiteral("diskutil"), args, o);
}
