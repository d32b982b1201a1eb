/*
 * Builds the program's list of physical disks from the system's block media and from text printed
 * by diskutil and ioreg. GetDisk first refills three shared linked lists, for APFS volumes,
 * CoreStorage volumes and model/serial pairs. Only then does it walk the media, because the filter
 * for synthesised disks and the serial number lookup read those lists. Media that pass become
 * Drive records at the end of the drive list. The Build functions parse text alone and replace
 * their list on each call.
 */
#include "common/GetDisk.h"

#include "common/DiskToolText.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "platform/RawDevice.h"
#include "platform/ToolRunner.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace {

const QString kRawPrefix = QStringLiteral("/dev/r");

QList<QByteArray> ToolLines(const QString& tool, const QStringList& args)
{
    const ToolResult r = RunTool(tool, args);
    return r.ok() ? r.out.split('\n') : QList<QByteArray>();
}

QList<QByteArray> LinesContaining(const QList<QByteArray>& lines, const char* filter)
{
    QList<QByteArray> kept;
    for (const QByteArray& line : lines)
        if (line.contains(filter))
            kept.append(line);
    return kept;
}

QStringList TrimmedLines(const QByteArray& output)
{
    QStringList lines;
    for (const QByteArray& line : output.split('\n'))
        lines.append(QString::fromLatin1(line).trimmed());
    return lines;
}

bool Has(const QString& line, const char* label)
{
    return line.contains(QLatin1String(label), Qt::CaseInsensitive);
}

QByteArray Field(const char* field, size_t bytes)
{
    const void* end = std::memchr(field, 0, bytes);
    return QByteArray(field, end ? static_cast<const char*>(end) - field : static_cast<qsizetype>(bytes));
}

// Text longer than the field is cut, and text that just fills it is stored without a terminating
// zero, which is why Field stops at the field's size. Clearing first leaves zeros behind a shorter
// text.
void SetField(char* field, size_t bytes, const QString& text)
{
    const QByteArray l1 = text.toLatin1();
    std::memset(field, 0, bytes);
    std::memcpy(field, l1.constData(), std::min(bytes, static_cast<size_t>(l1.size())));
}

// Steps through the listing; a search over the next n lines that fails leaves
// the lines it read behind it.
class LineCursor
{
public:
    explicit LineCursor(const QByteArray& output) : m_lines(TrimmedLines(output)) {}
    bool AtEnd() const { return m_next >= m_lines.size(); }
    QString Next() { return m_lines.at(m_next++); }
    // The match function sees each line in turn until it accepts one, so it may also collect
    // values on the way, as BuildAPFSDriveList does with the capacities. On failure *line is left
    // at the last line read, which is no match.
    bool Find(int n, const std::function<bool(const QString&)>& match, QString* line)
    {
        for (int k = 0; k < n && !AtEnd(); ++k) {
            *line = Next();
            if (match(*line))
                return true;
        }
        return false;
    }

private:
    QStringList m_lines;
    int m_next = 0;
};

// The text after a line's first colon, without the listing's tree marks.
QString LabelValue(const QString& line)
{
    const QString bare = QString(line).remove(QLatin1Char('|'));
    const int colon = bare.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : bare.mid(colon + 1).trimmed();
}

// "494384795648 B (494.4 GB)" gives 494384795648. Empty text, or a first word that is no number,
// gives 0.
qint64 LeadingNumber(const QString& text)
{
    return BlankParts(text).value(0).toLongLong();
}

// "+-> Volume disk1s1 8C1E..." -> "8C1E...": the identifier after the disk's name.
QString HeadingIdentifier(const QString& line)
{
    const QStringList parts = BlankParts(QString(line).remove(QLatin1Char('|')));
    return parts.size() > 3 ? parts.at(3) : QString();
}

// With the separator "Model" = the line | "Model" = "X1" splits into the tree mark and the quoted
// value, and the second part gives X1. Lines that do not split into exactly two non-empty parts
// are dropped.
QStringList ListAfter(const QList<QByteArray>& lines, const QString& separator)
{
    QStringList values;
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty() || !line.contains(separator))
            continue;
        const QStringList parts = line.split(separator, Qt::SkipEmptyParts);
        if (parts.size() == 2)
            values.append(QString(parts.at(1)).remove(QLatin1Char('"')).trimmed());
    }
    return values;
}

bool IsExternalByDiskutil(const QString& bsdName)
{
    const QList<QByteArray> info = ToolLines(QStringLiteral("diskutil"),
                                             {QStringLiteral("info"), QStringLiteral("/dev/") + bsdName});
    for (const QByteArray& line : LinesContaining(info, "Ejectable:"))
        if (QString::fromLatin1(line).contains(QLatin1String("Yes"), Qt::CaseInsensitive))
            return true;
    for (const QByteArray& line : LinesContaining(info, "Protocol:"))
        if (QString::fromLatin1(line).contains(QLatin1String("USB"), Qt::CaseInsensitive))
            return true;
    return false;
}

// Whole disks that APFS or CoreStorage synthesise are not physical drives.
bool IsVirtualDisk(const QString& bsdName, qint64 size, const DiscoveryVariant& variant)
{
    const QByteArray name = bsdName.toLatin1();
    for (EFS_DRIVE* n = pEFS_DRIVEStart; n; n = n->pNext)
        if (Field(n->LogicalDisk, sizeof n->LogicalDisk) == name) {
            // The parser of the CoreStorage listing does not read this size, so it is taken from
            // the medium here, before GetDisk skips the disk.
            n->llLogicalBytes = static_cast<quint64>(size);
            return true;
        }
    // With the option off the loop starts at null and ends at once, so an APFS container's disk is
    // then listed like a physical one.
    for (APFS_DRIVE* n = variant.bSkipApfsContainers ? pAPFS_DRIVEStart : nullptr; n; n = n->pNext)
        if (Field(n->ContainerDisk, sizeof n->ContainerDisk) == name)
            return true;
    return false;
}

void TakeSerialNumber(const QString& registryName, Drive* d)
{
    // The registry name "SSD 500 Media" gives the key "SSD 500", which must equal the stored model
    // text exactly.
    const QByteArray key = QString(registryName).remove(QStringLiteral("Media")).trimmed().toLatin1();
    // Two drives of one model share a key. Marking an entry as used gives the second drive the
    // next serial number instead of the first one again.
    for (ModelSerial* n = pModelSerialStart; n; n = n->pNext)
        if (!n->bUsed && Field(n->Model, sizeof n->Model) == key) {
            std::memcpy(d->SerialNumber, n->SerialNumber, sizeof d->SerialNumber);
            n->bUsed = 1;
            return;
        }
}

// The kernel knows the block size of every medium it lists; a query fails only
// for one detached since it was listed, whose record the next reload drops. The
// fallback is said nowhere: a terminal line at start-up would tell the user nothing.
quint32 BlockSizeOf(const QString& rawPath)
{
    quint32 size = 0;
    QString error;
    if (QueryBlockSize(rawPath, &size, &error))
        return size;
    return 2048;
}

// The caller owns the new record until it is appended. The id is read from dwGlobalId without
// advancing it; GetDisk does that after the append, and without it two records would get the same
// id.
Drive* MakeWholeDisk(const BlockMedium& m, quint32 blockSize, const QStringList& removable,
                     const DiscoveryVariant& variant)
{
    const QString rawPath = kRawPrefix + m.bsdName;
    Drive* d = new Drive();
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, rawPath);
    TakeSerialNumber(m.registryName, d);
    d->llTotalBytes = static_cast<quint64>(m.sizeBytes);
    d->dwParentId = 0;
    d->dwId = dwGlobalId;
    d->dwKind = static_cast<quint32>(m.kind);
    d->dwSectorSize = m.kind == kMediumCD ? 2048 : blockSize;
    SetTextField(d->MediaName, sizeof d->MediaName, sizeof d->MediaName, m.registryName.toLatin1());
    const QByteArray mediaName = GetTextField(d->MediaName, sizeof d->MediaName);
    // Media flagged removable count as external without a further question. The diskutil probe
    // starts a process, so it runs only for the others, and only if the variant asks for it.
    if (removable.contains(rawPath)) {
        d->bExternal = 1;
        d->bSpecialMedia = variant.bSpecialMedia && mediaName == "Apple iPod Media" ? 1 : 0;
    } else if (variant.bWholeDiskInfoProbes && IsExternalByDiskutil(m.bsdName)) {
        d->bExternal = 1;
    }
    unsigned char sizeText[32];
    // The shift counts in 512-byte units, matching the 512 passed along, not in the disk's own
    // sectors: 1000204886016 bytes become 1953525168 units even with 4096-byte sectors.
    GetSizeString(static_cast<long long>(static_cast<quint64>(m.sizeBytes) >> 9), sizeText, 512,
                  variant.bTerabyteSizes);
    std::memcpy(d->SizeText, sizeText, sizeof d->SizeText);
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, QString::fromLatin1(mediaName));
    return d;
}

QStringList& SizeMissing()
{
    static QStringList media;
    return media;
}

} // namespace

const QStringList& MediaWithoutSize()
{
    return SizeMissing();
}

// The outer loop looks for a container's reference line, the search after it for the capacities
// and the physical store, and the inner loop for the volumes. One cursor that moves only forward
// serves all three, so the steps rely on the order of the printed lines. Each entry repeats its
// container's facts.
void BuildAPFSDriveList(const QByteArray& output)
{
    FreeAPFSDriveList();
    LineCursor lines(output);
    QString line, containerId, volumeId;
    while (!lines.AtEnd()) {
        line = lines.Next();
        if (Has(line, "+-- Container "))
            containerId = HeadingIdentifier(line);
        if (!Has(line, "APFS Container Reference:"))
            continue;
        const QString container = QString(line).remove(QStringLiteral("APFS Container Reference:"))
                                      .remove(QLatin1Char('|')).trimmed();
        if (container.isEmpty())
            continue;
        qint64 ceiling = 0, available = 0;
        const auto store = [&](const QString& l) {
            // The label is tested without a colon because other words may stand before it, as in
            // "Capacity Ceiling (Size): 1000 B"; LabelValue then takes what follows the colon.
            // Capacities printed after the store line are not seen.
            if (Has(l, "Capacity Ceiling"))
                ceiling = LeadingNumber(LabelValue(l));
            else if (Has(l, "Capacity Available:"))
                available = LeadingNumber(LabelValue(l));
            return Has(l, "APFS Physical Store Disk:");
        };
        if (!lines.Find(10, store, &line))
            continue;
        const QString storeDisk = line.remove(QStringLiteral("APFS Physical Store Disk:")).remove(QLatin1Char('|')).trimmed();
        if (storeDisk.isEmpty())
            continue;
        APFS_DRIVE* volume = nullptr;   // the container's last volume: the lines after its heading describe it
        for (int k = 0; k < 50 && !lines.AtEnd(); ++k) {
            line = lines.Next();
            const QString bare = QString(line).remove(QLatin1Char('|')).trimmed();
            if (Has(line, "+-> Volume "))
                volumeId = HeadingIdentifier(line);
            if (Has(line, "APFS Volume Disk (Role):")) {
                // The label holds a parenthesis itself, so it is removed before the split.
                // "disk3s1 (Data)" then gives "disk3s1 " and "Data)", and the first part, trimmed,
                // is the volume's disk.
                const QStringList parts = QString(line).remove(QStringLiteral("APFS Volume Disk (Role):"))
                                              .remove(QLatin1Char('|')).trimmed()
                                              .split(QLatin1Char('('), Qt::SkipEmptyParts);
                volume = new APFS_DRIVE();
                SetField(volume->ContainerDisk, sizeof volume->ContainerDisk, container);
                SetField(volume->StoreWholeDisk, sizeof volume->StoreWholeDisk, WholeDiskOf(storeDisk));
                SetField(volume->StoreDisk, sizeof volume->StoreDisk, storeDisk);
                SetField(volume->VolumeDisk, sizeof volume->VolumeDisk, parts.value(0).trimmed());
                volume->ContainerIdentifier = containerId;
                volume->VolumeIdentifier = volumeId;
                volume->llContainerBytes = ceiling;
                volume->llContainerFreeBytes = available;
                (pAPFS_DRIVEEnd ? pAPFS_DRIVEEnd->pNext : pAPFS_DRIVEStart) = volume;
                pAPFS_DRIVEEnd = volume;
            } else if (volume && bare.startsWith(QLatin1String("Name:"))) {
                volume->VolumeName = LabelValue(bare);
            } else if (volume && bare.startsWith(QLatin1String("Mount Point:"))) {
                volume->MountPoint = LabelValue(bare);
            } else if (volume && bare.startsWith(QLatin1String("Encrypted:"))) {
                const QString state = LabelValue(bare);
                // "Yes (Locked)" sets both flags, "Yes (Unlocked)" only the first and "No"
                // neither. The opening parenthesis in the test below keeps "Unlocked" from passing
                // as locked.
                volume->bEncrypted = state.startsWith(QLatin1String("Yes")) ? 1 : 0;
                volume->bLocked = volume->bEncrypted && state.contains(QLatin1String("(Locked)")) ? 1 : 0;
            }
            // The cursor has already passed this heading, so the outer loop will not see it. Its
            // identifier must be kept here, or the next container's volumes would carry the old
            // one.
            if (Has(line, "+-- Container disk")) {
                containerId = HeadingIdentifier(line);
                break;
            }
        }
    }
}

// Links an entry as soon as a group's physical disk is known, and fills in the logical volume
// afterwards. A group whose logical volume is not found therefore still has an entry, but without
// a logical disk that IsVirtualDisk could match.
void BuildEFSDriveList(const QByteArray& output)
{
    FreeEFSDriveList();
    LineCursor lines(output);
    const QString colon = QStringLiteral(":");
    auto valued = [&](const char* label) {
        return [label, colon](const QString& l) { return Has(l, label) && !ValueAfter(l, colon).isEmpty(); };
    };
    auto has = [](const char* label) { return [label](const QString& l) { return Has(l, label); }; };
    QString line;
    while (!lines.AtEnd()) {
        if (!Has(lines.Next(), "Logical Volume Group"))
            continue;
        if (!lines.Find(10, has("Physical Volume"), &line) || !lines.Find(10, valued("Disk:"), &line))
            continue;
        auto* n = new EFS_DRIVE();
        SetField(n->PhysicalDisk, sizeof n->PhysicalDisk, ValueAfter(line, colon));
        (pEFS_DRIVEEnd ? pEFS_DRIVEEnd->pNext : pEFS_DRIVEStart) = n;
        pEFS_DRIVEEnd = n;
        const auto encryption = [](const QString& l) {
            return Has(l, "Encryption Type:") && (Has(l, "AES-XTS") || Has(l, "None"));
        };
        // Group and family headings contain the words "Logical Volume" too, so they are excluded
        // to let only the volume's own heading match.
        const auto volume = [](const QString& l) {
            return Has(l, "Logical Volume") && !Has(l, "Logical Volume Group") && !Has(l, "Logical Volume Family");
        };
        if (!lines.Find(10, has("Logical Volume Family"), &line) || !lines.Find(10, encryption, &line)
            || !lines.Find(10, volume, &line))
            continue;
        SetField(n->LogicalVolumeId, sizeof n->LogicalVolumeId, ValueAfter(line, QStringLiteral("Logical Volume")));
        for (int k = 0; k < 8 && !lines.AtEnd(); ++k) {
            line = lines.Next();
            if (Has(line, "Disk:") && !ValueAfter(line, colon).isEmpty()) {
                const QString disk = ValueAfter(line, colon);
                // A volume without a disk is shown as "None"; storing an empty text keeps that
                // word from being taken for a disk name.
                SetField(n->LogicalDisk, sizeof n->LogicalDisk,
                         disk.contains(QLatin1String("None"), Qt::CaseInsensitive) ? QString() : disk);
            } else if (Has(line, "LV Name:") && !ValueAfter(line, colon).isEmpty()) {
                n->dwLvNameBytes = SetUtf16Field(n->LvName, sizeof n->LvName, ValueAfter(line, colon));
            }
        }
    }
}

// Models and serial numbers are paired by position: the third model gets the third serial number.
// With unequal counts the positions no longer correspond, and the list, already freed, stays
// empty; drives then go without serial numbers.
void BuildSerialNumberList(const QByteArray& output)
{
    const QList<QByteArray> lines = output.split('\n');
    const QStringList models = ListAfter(LinesContaining(lines, "\"Model\" = "), QStringLiteral("\"Model\" ="));
    const QStringList serials = ListAfter(LinesContaining(lines, "\"Serial Number\" = "),
                                          QStringLiteral("\"Serial Number\" ="));
    FreeModelSerialList();
    if (models.size() != serials.size())
        return;
    for (int i = 0; i < models.size(); ++i) {
        auto* n = new ModelSerial();
        if (!models[i].isEmpty() && models[i].size() < 128)
            SetField(n->Model, sizeof n->Model, models[i]);
        if (!serials[i].isEmpty() && serials[i].size() < 128)
            SetField(n->SerialNumber, sizeof n->SerialNumber, serials[i]);
        (pModelSerialEnd ? pModelSerialEnd->pNext : pModelSerialStart) = n;
        pModelSerialEnd = n;
    }
}

void GetAPFSDriveList()
{
    BuildAPFSDriveList(RunTool(QStringLiteral("diskutil"), {QStringLiteral("apfs"), QStringLiteral("list")}).out);
}

void GetEFSDriveList()
{
    BuildEFSDriveList(RunTool(QStringLiteral("diskutil"), {QStringLiteral("cs"), QStringLiteral("list")}).out);
}

void GetSerialNumberInfo()
{
    BuildSerialNumberList(RunTool(QStringLiteral("ioreg"), {QStringLiteral("-l")}).out);
}

void GetDisk(const DiscoveryVariant& variant)
{
    GetAPFSDriveList();
    GetSerialNumberInfo();
    GetEFSDriveList();
    FreeDriveList();
    SizeMissing().clear();

    const QList<BlockMedium> media = ListWholeMedia();
    QStringList removable;
    for (const BlockMedium& m : media)
        if (m.removable && m.kind == kMediumBlockStorage)
            removable.append(kRawPrefix + m.bsdName);

    for (const BlockMedium& m : media) {
        if (m.kind == kMediumDVD)
            continue;
        if (!m.hasSize) {
            SizeMissing().append(m.registryName);
            continue;
        }
        // Each medium asks its own device, so none inherits another's block size.
        const quint32 blockSize = BlockSizeOf(kRawPrefix + m.bsdName);
        if (IsVirtualDisk(m.bsdName, m.sizeBytes, variant))
            continue;
        Drive* d = MakeWholeDisk(m, blockSize, removable, variant);
        AppendToDriveList(d);
        pDriveListEnd = d;
        // Advanced only for listed disks, so skipped media use up no id. GetVol draws its volume
        // ids from the same counter.
        ++dwGlobalId;
    }
}
