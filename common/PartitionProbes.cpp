#include "common/PartitionProbes.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/GetVol.h"
#include "common/LinkedList.h"
#include "platform/ToolRunner.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

MbrVolumeEntry* pMbrVolumeStart = nullptr;
MbrVolumeEntry* pMbrVolumeEnd = nullptr;

namespace {

constexpr int kFdiskHeaderLines = 5;

QStringList Words(const QString& line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return line.split(blanks, Qt::SkipEmptyParts);
}

bool IsNumber(const QString& s)
{
    bool ok = false;
    s.toULongLong(&ok);
    return ok;
}

// One table line of `fdisk` output: slot, type code, geometry, "[start - size]", type name.
struct FdiskLine {
    bool used = false;
    bool startKnown = false;
    quint64 start = 0;
    QString slot;
    QStringList names;    // the type words, at the two places the name may begin
};

FdiskLine ParseFdiskLine(const QString& text)
{
    FdiskLine l;
    const QStringList p = Words(text);
    if (p.size() <= 10)
        return l;
    l.used = true;
    const QString start = p[9].size() == 1 ? p[10] : p[9].mid(1);
    l.start = start.toULongLong(&l.startKnown);
    l.slot = QString(p[0]).remove(QLatin1Char(':')).remove(QLatin1Char('*'));
    for (int i = 12; i <= 13 && i + 1 < p.size(); ++i)
        l.names << p[i] + QLatin1Char(' ') + p[i + 1];
    return l;
}

bool NamesExtended(const FdiskLine& l, bool lbaOnly)
{
    for (const QString& n : l.names) {
        const QStringList w = n.split(QLatin1Char(' '));
        if (w.size() == 2 && w[0].compare(QLatin1String("Extended"), Qt::CaseInsensitive) == 0
            && (w[1].compare(QLatin1String("LBA"), Qt::CaseInsensitive) == 0
                || (!lbaOnly && w[1].compare(QLatin1String("DOS"), Qt::CaseInsensitive) == 0)))
            return true;
    }
    return false;
}

QString PathOfEntry(const MbrVolumeEntry& e)
{
    return GetUtf16Field(e.DevicePath, sizeof e.DevicePath, e.dwDevicePathBytes);
}

// A non-numeric start names no volume.
MbrVolumeEntry* MatchingVolume(const FdiskLine& l, const QString& devicePath)
{
    if (!l.startKnown)
        return nullptr;
    for (MbrVolumeEntry* e = pMbrVolumeStart; e; e = e->pNext)
        if (e->llStartSector == l.start && PathOfEntry(*e) == devicePath)
            return e;
    return nullptr;
}

void NameVolume(MbrVolumeEntry* e, const QString& diskName, const QString& number)
{
    SetTextField(e->Identifier, sizeof e->Identifier, 23,
                 (diskName + QLatin1Char('s') + number).toLatin1());
}

QList<FdiskLine> TableLines(const QString& output)
{
    QList<FdiskLine> lines;
    const QStringList text = output.split(QLatin1Char('\n'));
    for (qsizetype i = kFdiskHeaderLines; i < text.size(); ++i) {
        const FdiskLine l = ParseFdiskLine(text[i]);
        if (l.used)
            lines << l;
    }
    return lines;
}

void AppendMbrVolume(const Drive& d)
{
    auto* e = new MbrVolumeEntry();
    e->llStartSector = d.llStartSector;
    const QString path = DevicePathOf(d);
    e->dwDevicePathBytes = SetUtf16Field(e->DevicePath, sizeof e->DevicePath, path);
    AppendToList(pMbrVolumeStart, pMbrVolumeEnd, e, &MbrVolumeEntry::pNext);
}

} // namespace

void FreeMbrVolumeList()
{
    FreeList(pMbrVolumeStart, pMbrVolumeEnd, &MbrVolumeEntry::pNext);
}

QString DiskNameOfPath(const QString& devicePath)
{
    QString name = devicePath.mid(devicePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1String("rdisk")))
        name.remove(0, 1);
    return name;
}

QString FindApmEntryNumber(const QString& dump, qint64 startSector)
{
    const QString whole = QString::number(startSector);
    const QString half = QString::number(startSector / 2);
    QString halfMatch;
    for (const QString& line : dump.split(QLatin1Char('\n'))) {
        const QStringList p = Words(line);
        const qsizetype at = p.indexOf(QLatin1String("@"));
        if (p.isEmpty() || at < 0 || at + 1 >= p.size())
            continue;
        const QString entry = QString(p[0]).remove(QLatin1Char(':'));
        if (!IsNumber(entry))
            continue;
        if (p[at + 1] == whole)
            return entry;
        if (halfMatch.isEmpty() && p[at + 1] == half)
            halfMatch = entry;
    }
    return halfMatch;
}

void NameMbrVolumes(const QString& fdiskOutput, const QString& devicePath)
{
    const QList<FdiskLine> lines = TableLines(fdiskOutput);
    const QString disk = DiskNameOfPath(devicePath);
    bool lbaDisk = false;
    for (const FdiskLine& l : lines)
        if ((lbaDisk = NamesExtended(l, true)))
            break;

    // Logical partitions take the numbers after the first extended entry's slot.
    quint32 k = 0, last = 0, extended = 0;
    bool inChain = false;
    for (const FdiskLine& l : lines) {
        MbrVolumeEntry* vol = MatchingVolume(l, devicePath);
        if (NamesExtended(l, false)) {
            ++extended;
            if (extended == 1 || lbaDisk) {
                k = extended == 1 ? l.slot.toUInt() : last;
                if (vol) {
                    NameVolume(vol, disk, QString::number(++k));
                    last = k;
                }
                inChain = true;
                continue;
            }
        }
        if (!vol)
            continue;
        if (inChain) {
            NameVolume(vol, disk, QString::number(++k));
            last = k;
        } else {
            NameVolume(vol, disk, l.slot);
            last = l.slot.toUInt();
        }
    }
}

QString GetVol::GetAPMVolumeIdentifier(qint64 startSector, const QString& devicePath,
                                       quint8 specialMedia)
{
    QString path = devicePath;
    if (specialMedia == 1 && path.startsWith(QLatin1String("/dev/r")))
        path.remove(5, 1);
    const ToolResult r = RunTool(QStringLiteral("pdisk"), {path, QStringLiteral("-dump")});
    const QString entry = FindApmEntryNumber(QString::fromUtf8(r.out), startSector);
    return entry.isEmpty() ? QString() : DiskNameOfPath(path) + QLatin1Char('s') + entry;
}

void GetVol::GetMBRVolumeIdentifier(const QString& devicePath)
{
    const ToolResult r = RunTool(QStringLiteral("fdisk"), {devicePath});
    NameMbrVolumes(QString::fromUtf8(r.out), devicePath);
}

void GetVol::ResolveMBRVolumeIdentifiers()
{
    FreeMbrVolumeList();
    QStringList paths;
    for (const Drive* d = pDriveListStart; d; d = d->pNext) {
        if (d->dwParentId == 0 || d->bSipProtected || d->bApfs || d->bFreeOrSystem || d->bScheme != 3)
            continue;
        AppendMbrVolume(*d);
        const QString path = DevicePathOf(*d);
        if (!paths.contains(path))
            paths << path;
    }
    for (const QString& path : paths)
        GetMBRVolumeIdentifier(path);
    CompleteMBRVolumes();
}
