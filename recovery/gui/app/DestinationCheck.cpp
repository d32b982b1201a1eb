#include "recovery/gui/app/DestinationCheck.h"

#include "common/DeviceNodeText.h"
#include "common/Drive.h"
#include "common/DriveRows.h"
#include "common/SourceIdentity.h"
#include "platform/BlockDevices.h"
#include "platform/DestinationDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"

#include "platform/RawDevice.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("DestinationCheck", text);
}

bool Opens(const QString& path)
{
    const int fd = OpenRawDevice(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// What could not be opened, named as this system names it, so the user knows what to check.
QString UncheckedText(const QString& sourcePath, const QString& sourceName, const QString& folder)
{
    if (sourcePath.isEmpty() || !Opens(sourcePath))
        return Text("The source drive %1 could not be opened, so it is not known whether the destination lies on "
                    "the source. Please check that it is connected and try again.")
            .arg(sourceName.isEmpty() ? Text("(unknown)") : sourceName);
    return Text("The destination folder %1 could not be opened, so it is not known whether it lies on the source. "
                "Please check it and try again.")
        .arg(folder);
}

} // namespace

bool DestinationAllowed(QWidget* parent, const StoredDrive* source, const QString& folder)
{
    const QString sourcePath = source ? SourceDevicePath(*source) : QString();
    const DestinationPlace place = PlaceOfDestination(sourcePath, folder);
    if (place == DestinationPlace::Unknown) {
        // A scan's source is named where it was noted; a record without a note
        // by what answers to its name now, or as it stands.
        const QString shown = !source ? QString() : HasSourceIdentity(*source) ? SourcePlaceName(*source)
                                                                                : SystemNodeOf(sourcePath);
        App().ShowMediumMessage(2, Text("The destination cannot be checked."), UncheckedText(sourcePath, shown, folder));
        return false;
    }
    if (place == DestinationPlace::OnSource) {
        App().ShowMediumMessage(2, Text("Source and destination volume are same."),
                                Text("This will lead to data loss. Please select another location as destination."));
        return false;
    }
    if (place != DestinationPlace::SameDrive)
        return true;
    ExtendedMessageDlg warning(2, parent);
    SetParagraphs(warning.ui.textEdit,
                  {{},
                   {Text("The destination you have chosen is on the same source drive as source."), 13, true},
                   {Text("Writing to a volume in the same drive is not recommended if the drive or its file system "
                         "is damaged. Doing this could cause data loss.")}});
    warning.ui.ProceedButton->setText(Text("Proceed Anyway"));
    warning.ui.YesButton->hide();
    warning.ui.NoButton->hide();
    // Only an explicit Proceed writes onto the source's drive; Escape cancels.
    return AskQuestion(warning) == QuestionAnswer::Proceed;
}

// Drive discovery writes a volume's name as "disk1s1" or "/dev/rdisk1s1";
// both reach the raw open as a device name it resolves. The volume's own
// partition is compared when it lies on the record's disk and can be opened;
// otherwise (a partition without a device node, a loaded scan whose disk came
// back under another name) the volume's disk is.
QString SourceDevicePath(const StoredDrive& source)
{
    const QString disk = RecordDevicePath(source);
    QString name = QString::fromLatin1(GetTextField(source.BsdName, sizeof source.BsdName));
    if (!name.startsWith(QLatin1String("/dev/")))
        name.prepend(QLatin1String("/dev/"));
    BlockMedium partition;
    BlockMedium whole;
    if (source.dwParentId != 0 && FindMedium(name, &partition) && FindMedium(disk, &whole)
        && partition.wholeBsdName == whole.bsdName && Opens(name))
        return name;
    return disk;
}
