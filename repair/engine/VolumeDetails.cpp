/*
 * Turns a drive record and the printed answers of two system tools into the card text, flags and
 * repair offer of one volume. QueryOf copies what is needed out of the record, so that the later
 * steps work without the drive list. GatherVolumeDetails then runs the tools and passes their
 * lines to ReadDetailsReport and ReadQuickCheck, which append rows to the text in the order the
 * lines arrive. DecideRepairOffer looks only at the flags and the startup mark collected by then.
 * The drive list is shared with other threads, so lookups by id hold its lock.
 */
#include "repair/engine/VolumeDetails.h"

#include "common/DeviceNodeText.h"
#include "common/DriveInfoReader.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "common/GetVol.h"
#include "common/HfsVolumeIdentity.h"
#include "common/SourceIdentity.h"
#include "common/VolumeNames.h"
#include "platform/BlockDevices.h"
#include "platform/ToolRunner.h"
#include "repair/engine/OwnWrites.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstring>

// The values are positional, in the field order of DetailsVariant, so a bool inserted between
// others shifts the meaning of those after it. Each variant turns on either reportFileSystem or
// quickCheck, not both, which keeps the "File System" rows to one source.
const DetailsVariant kDriveDetails{"RebuildPage", false, true, false, true, false, false};
const DetailsVariant kDriveDetailsOnButton{"RebuildPage", true, true, false, true, false, false};
// With diskKeys off, the partition type, SMART and read-only flags stay false here whatever the
// report says, so its result is no basis for DecideRepairOffer.
const DetailsVariant kShowVolumeDeatils{"RebuildPage", false, false, false, true, false, true};
const DetailsVariant kPermissionsDetails{"PermissionsPage", false, true, true, false, false, false};
const DetailsVariant kPermissionsDetailsOnButton{"PermissionsPage", true, true, true, false, false, false};
const DetailsVariant kJournalingDetails{"PermissionsPage", false, true, true, false, true, false};

namespace {

enum class Key { MountPoint, Mounted, TotalSize, Protocol, VolumeName, PartitionType, SmartStatus, FileSystem, ReadOnly };

// Tested in this order by containment; the first key a line holds decides it.
const struct {
    // Matched with case and colon: "File System:" does not match a "File System Personality:"
    // line.
    const char* text;
    Key key;
} kKeys[] = {
    {"Mount Point:", Key::MountPoint},     {"Mounted:", Key::Mounted},
    {"Total Size:", Key::TotalSize},       {"Protocol:", Key::Protocol},
    {"Volume Name:", Key::VolumeName},     {"Partition Type:", Key::PartitionType},
    {"SMART Status:", Key::SmartStatus},   {"File System:", Key::FileSystem},
    {"Read-Only Media:", Key::ReadOnly},
};

// A key the variant turns off is passed over in the search, so its line yields neither row nor
// flag.
bool Tested(Key key, const DetailsVariant& variant)
{
    if (key == Key::PartitionType || key == Key::SmartStatus || key == Key::ReadOnly)
        return variant.diskKeys;
    if (key == Key::FileSystem)
        return variant.reportFileSystem;
    return true;
}

// The pointer leads into the static table and stays valid; null means the line holds no key this
// variant reads.
const Key* FindKey(const QString& line, const DetailsVariant& variant)
{
    for (const auto& k : kKeys)
        if (Tested(k.key, variant) && line.contains(QLatin1String(k.text)))
            return &k.key;
    return nullptr;
}

QString Tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

QString Row(const char* context, const char* label, const QString& value)
{
    return QStringLiteral("\n ") + Tr(context, label) + QStringLiteral(" : ") + value;
}

// Removes blanks in pairs rather than collapsing them: four blanks vanish, three leave one.
// Callers therefore trim as well, before or after.
QString DropDoubleBlanks(QString text)
{
    return text.replace(QLatin1String("  "), QString());
}

// The second piece around ": ", with its padding: "Protocol:   USB" gives "  USB". A line that
// ends at its colon has no second piece and gives an empty string.
QString ValueOf(const QString& line)
{
    return line.split(QStringLiteral(": "), Qt::SkipEmptyParts).value(1);
}

bool SameWord(const QString& value, const char* word)
{
    return value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// "465.8 Gi (500107862016 Bytes)" -> "465.8 GB".
QString CapacityText(const QString& value)
{
    // Padding goes first, then everything from the bracket on. Only the spelling of the unit
    // changes below; the number is not rescaled.
    QString size = DropDoubleBlanks(value).split(QLatin1Char('('), Qt::SkipEmptyParts).value(0).trimmed();
    size.replace(QLatin1String("Gi"), QLatin1String("GB"));
    size.replace(QLatin1String("Mi"), QLatin1String("MB"));
    size.replace(QLatin1String("Ki"), QLatin1String("KB"));
    return size;
}

// A clean or dirty answer says nothing of a journal: the volume header's
// journaled attribute, as the report names it, decides that word.
QString QuickCheckState(const QString& value, const char* context, Journaling journaling, bool alternateHolds)
{
    // The macro only marks a string for the translation tools; the lookup happens in Tr with the
    // context passed in.
    static const struct {
        const char* answer;
        const char* shown;
    } kStates[] = {
        {"FILESYSTEM CLEAN", QT_TRANSLATE_NOOP("RebuildPage", "HFS - Journaled")},
        {"FILESYSTEM DIRTY", QT_TRANSLATE_NOOP("RebuildPage", "HFS - Non Journaled")},
        {"NO HFS SIGNATURE FOUND", QT_TRANSLATE_NOOP("RebuildPage", "HFS - No Signature")},
    };
    for (const auto& state : kStates) {
        if (!SameWord(value, state.answer))
            continue;
        // The initial F picks out the two FILESYSTEM answers, so a new table entry must respect
        // that. A missing signature counts as checked only when the alternate header holds the
        // file system. For example, FILESYSTEM DIRTY on a volume known as journaled shows "HFS -
        // Journaled".
        const bool checked = state.answer[0] == 'F' || alternateHolds;
        if (checked && journaling == Journaling::Journaled)
            return Tr(context, QT_TRANSLATE_NOOP("RebuildPage", "HFS - Journaled"));
        if (checked && journaling == Journaling::NotJournaled)
            return Tr(context, QT_TRANSLATE_NOOP("RebuildPage", "HFS - Non Journaled"));
        // Reached when journaling is unknown or no signature was found: the table's own wording
        // stands.
        return Tr(context, state.shown);
    }
    // An answer outside the table is shown as the tool gave it.
    return DropDoubleBlanks(value);
}

QStringList LinesOf(const QByteArray& out)
{
    // Empty output gives one empty line, which matches no key and adds no row.
    return QString::fromUtf8(out).split(QLatin1Char('\n'));
}

} // namespace

// Reads the live record, so a caller that takes it from the drive list must hold the lock until
// this returns. The identity stays empty here, because StampChosenVolume reads it from the device
// later.
VolumeDetailsQuery QueryOf(const Drive& drive)
{
    VolumeDetailsQuery query;
    query.id = drive.dwId;
    query.bsdName = GetTextField(drive.BsdName, sizeof drive.BsdName);
    query.infoDevice = DiskInfoDevice(drive);
    query.startupVolume = drive.bStartupVolume == 1;
    query.locked = drive.repair.bEncrypted != 0 && drive.bCoreStorageUnlocked == 0;
    query.logicalVolume = QString::fromLatin1(
        GetTextField(reinterpret_cast<const char*>(drive.CoreStorageInfo), sizeof drive.CoreStorageInfo));
    query.volumeName = RecordDisplayName(drive);
    query.devicePath = DevicePathOf(drive);
    // Without a known byte range both values are reset together, so no half-filled pair reaches
    // the device readers.
    if (!VolumeByteRange(drive, &query.offset, &query.size))
        query.offset = query.size = 0;
    return query;
}

bool FindVolumeQuery(quint32 id, VolumeDetailsQuery* query)
{
    // Held until the copy is complete, since the pointer from FindDrive is good only while the
    // list stands still. On false the caller's query is left untouched.
    QMutexLocker lock(&DriveListLock());
    const Drive* drive = FindDrive(id);
    if (!drive || drive->dwParentId == 0)
        return false;
    *query = QueryOf(*drive);
    return true;
}

void StampChosenVolume(VolumeDetailsQuery* query)
{
    // An identity already present is kept: taking it anew would accept whatever lies on the device
    // now as the user's choice, and a replaced volume would go unnoticed.
    if (query->identity.isEmpty() && IsDeviceName(query->devicePath))
        query->identity = SourceIdentityAt(query->devicePath, quint64(query->offset), quint64(query->size));
}

void KeepChosenIdentity(const VolumeDetailsQuery& query, Drive* drive)
{
    // Cleared first, so that no earlier identity survives when the new one is missing or has
    // another length. The copy below needs the exact length and so can neither overrun the field
    // nor fill it in part.
    std::memset(drive->SourceIdentity, 0, sizeof drive->SourceIdentity);
    const QByteArray identity = AfterOwnWrites(query.identity);
    if (identity.size() == qsizetype(sizeof drive->SourceIdentity))
        std::memcpy(drive->SourceIdentity, identity.constData(), sizeof drive->SourceIdentity);
}

QString ChosenVolumeChangeText(const Drive& drive, SourceState state)
{
    const char* text = nullptr;
    switch (state) {
    case SourceState::Gone:
        text = "The disk of the volume you chose is no longer attached (nothing is at %1).";
        break;
    case SourceState::OtherMedium:
        text = "Another disk is at %1 now, not the one of the volume you chose.";
        break;
    case SourceState::Replaced:
        text = "The volume at %1 is not the one you chose: it was replaced or written since.";
        break;
    // Empty text means there is nothing to tell the user; returning here also keeps the null
    // pointer from reaching translate.
    case SourceState::Same:
        return QString();
    }
    return QCoreApplication::translate("VolumeDetails", text).arg(SourcePlaceName(drive));
}

bool IsStillListed(const VolumeDetailsQuery& query)
{
    QMutexLocker lock(&DriveListLock());
    const Drive* drive = FindDrive(query.id);
    // If id 3 stood for disk1s2 and stands for disk2s1 after a reload, the id is found but the
    // names differ, and the answer is false.
    return drive && drive->dwParentId != 0 && GetTextField(drive->BsdName, sizeof drive->BsdName) == query.bsdName;
}

bool NeedsUnlock(const VolumeDetailsQuery& query)
{
    // The unlock tool works by the logical volume's identifier, so a locked volume without one
    // goes on to the details instead.
    return query.locked && !query.logicalVolume.isEmpty();
}

// Appends to the text and raises flags without resetting either. details->query must be filled
// beforehand, because the volume name row prefers the name from there.
void ReadDetailsReport(const QStringList& lines, const DetailsVariant& variant, VolumeDetails* details)
{
    const char* context = variant.context;
    bool statusShown = false;
    for (const QString& line : lines) {
        const Key* key = FindKey(line, variant);
        if (!key)
            continue;
        const QString value = ValueOf(line);
        switch (*key) {
        case Key::MountPoint:
        case Key::Mounted:
            // Either line can tell the status, and the first one seen decides. The break leaves
            // the switch only, so the loop goes on with the next line.
            if (statusShown)
                break;
            statusShown = true;
            // A mount point counts by being non-empty, while "Mounted:" must say exactly "Yes"; an
            // answer such as "No" or a longer phrase means not mounted.
            details->volumeMounted = *key == Key::MountPoint ? !value.trimmed().isEmpty()
                                                             : value.trimmed() == QLatin1String("Yes");
            details->text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "Status"),
                                 details->volumeMounted ? Tr(context, QT_TRANSLATE_NOOP("RebuildPage", "Mounted"))
                                                        : Tr(context, QT_TRANSLATE_NOOP("RebuildPage", "Not Mounted")));
            break;
        case Key::TotalSize:
            details->text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "Capacity"), CapacityText(value));
            break;
        case Key::Protocol: {
            const QString protocol = value.simplified();
            // Or-ed in, so a later line of the same key cannot take the flag back.
            details->flags.bDiskImage |= SameWord(protocol, "Disk Image");
            details->text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "Protocol"), protocol);
            break;
        }
        case Key::VolumeName: {
            // The list's name, where the volume has one there: row and card agree.
            const QString name = details->query.volumeName.isEmpty() ? value.simplified() : details->query.volumeName;
            details->text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "Volume Name"),
                                 name.isEmpty() ? Tr(context, QT_TRANSLATE_NOOP("RebuildPage", "Not Available")) : name);
            break;
        }
        // This key and the SMART and read-only keys below raise flags only and put no row on the
        // card.
        case Key::PartitionType: {
            const QString type = DropDoubleBlanks(value.trimmed());
            // Despite its name, this flag makes DecideRepairOffer refuse the volume.
            if (SameWord(type, "Apple_CoreStorage"))
                details->flags.bDiskSupported = true;
            else if (SameWord(type, "Apple_Boot"))
                details->flags.bApple_Boot_Drive = true;
            break;
        }
        case Key::SmartStatus:
            details->flags.bDiskFailing |= SameWord(DropDoubleBlanks(value.trimmed()), "Failing");
            break;
        case Key::ReadOnly:
            details->flags.bReadOnly |= SameWord(value.trimmed(), "Yes");
            break;
        case Key::FileSystem:
            details->text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "File System"),
                                 DropDoubleBlanks(value.trimmed()));
            break;
        }
    }
}

QString ReadQuickCheck(const QStringList& lines, const char* context, Journaling journaling, bool alternateHolds)
{
    QString text;
    for (const QString& line : lines) {
        // Tested before the asterisks, so a line that holds both gives a single row. "QUICKCHECK
        // ONLY; FILESYSTEM CLEAN" splits at "; " and leaves "FILESYSTEM CLEAN" as the value.
        if (line.contains(QLatin1String("QUICKCHECK ONLY;"))) {
            const QString value = line.split(QStringLiteral("; "), Qt::SkipEmptyParts).value(1).trimmed();
            text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "File System"), QuickCheckState(value, context, journaling, alternateHolds));
        } else if (line.contains(QLatin1String("**"))) {
            text += Row(context, QT_TRANSLATE_NOOP("RebuildPage", "File System"),
                        Tr(context, QT_TRANSLATE_NOOP("RebuildPage", "HFS - Root")));
        }
    }
    // Empty when no line matched; the card then gets no file system row from the check.
    return text;
}

namespace {

// The report's "Volume Name:" line names the volume as its row does: the tool
// leaves it empty where the volume's own name is damaged.
QString WithVolumeName(const QString& report, const QString& name)
{
    static const QRegularExpression key(QStringLiteral("^(\\s*Volume Name:\\s*)"));
    constexpr int kValueColumn = 33;   // where the tool's values start
    if (name.isEmpty())
        return report;
    QStringList lines = report.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QRegularExpressionMatch m = key.match(line);
        // Whatever followed the label is replaced. "   Volume Name:" has 15 characters and is
        // padded with 18 blanks to reach column 33; a longer label part is not cut.
        if (m.hasMatch())
            line = m.captured(1).leftJustified(kValueColumn) + name;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

VolumeDetails GatherVolumeDetails(const VolumeDetailsQuery& query, const DetailsVariant& variant)
{
    VolumeDetails details;
    details.query = query;
    details.variant = variant;
    if (variant.heading)
        details.text = Tr(variant.context, QT_TRANSLATE_NOOP("RebuildPage", "       Volume Details     \n"));
    const QStringList report = RunDiskInfo(query.infoDevice);
    // The user reads the devices by this system's names.
    details.report = WithVolumeName(WithSystemDeviceNames(report.join(QLatin1Char('\n'))), query.volumeName);
    // Parses the tool's original lines; the renamed devices and the filled-in name above go to the
    // details pane only.
    ReadDetailsReport(report, variant, &details);
    if (variant.journaling)
        details.journaling = JournalingOf(report, JournalingKey(GetOSVersion()));
    // The quick check reads the volume itself, also for the startup volume.
    if (variant.quickCheck && !query.bsdName.isEmpty()) {
        // An empty device name would have left the bare "/dev/" as the argument, hence the test
        // above.
        const ToolResult quick = RunTool(QStringLiteral("fsck_hfs"),
                                         {QStringLiteral("-q"), QStringLiteral("/dev/") + QString::fromLatin1(query.bsdName)});
        // Separate from details.journaling, which only variants with that option fill: this value
        // just words the quick check's row. The personality line is asked first, the plain file
        // system line only if that settles nothing.
        Journaling journaling = JournalingOf(report, QStringLiteral("File System Personality:"));
        if (journaling == Journaling::Unknown)
            journaling = JournalingOf(report, QStringLiteral("File System:"));
        // The system sees nothing where the primary header is lost; the pass would take the alternate.
        const HfsVolumeIdentity identity = ReadHfsVolumeIdentity(query.devicePath, query.offset, query.size);
        // The header's attribute steps in only where the report gave no answer; a known answer is
        // not overridden.
        if (identity.alternate && journaling == Journaling::Unknown)
            journaling = HeaderSaysJournaled(identity.attributes) ? Journaling::Journaled : Journaling::NotJournaled;
        // Both output streams are searched, so it does not matter on which one the tool prints its
        // verdict.
        details.text += ReadQuickCheck(LinesOf(quick.out) + LinesOf(quick.err), variant.context, journaling,
                                       identity.alternate);
    }
    return details;
}

RepairOffer DecideRepairOffer(const VolumeDetails& details, bool ownBootMedia)
{
    // Nothing can be written to a read-only device, wherever the program runs from.
    if (details.flags.bReadOnly)
        return RepairOffer::NotRepairable;
    if (ownBootMedia)
        return RepairOffer::Repair;
    // Comes before the flags below: a startup volume on CoreStorage is offered the bootable USB,
    // not refused.
    if (details.query.startupVolume)
        return RepairOffer::BootableUsb;
    const VolumeFlags& f = details.flags;
    if (f.bDiskImage || f.bDiskFailing || f.bDiskSupported || f.bApple_Boot_Drive)
        return RepairOffer::NotRepairable;
    return RepairOffer::Repair;
}
