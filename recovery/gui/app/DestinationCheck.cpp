#include "recovery/gui/app/DestinationCheck.h"

#include "common/Drive.h"
#include "common/DriveRows.h"
#include "platform/BlockDevices.h"
#include "platform/DestinationDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"

#include <QCoreApplication>

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("DestinationCheck", text);
}

} // namespace

bool DestinationAllowed(QWidget* parent, const QString& sourcePath, const QString& folder)
{
    const DestinationPlace place = PlaceOfDestination(sourcePath, folder);
    if (place == DestinationPlace::Unknown) {
        App().ShowMediumMessage(2, Text("The destination cannot be checked."),
                                Text("The source drive or the destination folder could not be opened, so it is not "
                                     "known whether the destination lies on the source. Please check both and try "
                                     "again."));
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
// both reach the raw open as a device name it resolves.
QString SourceDevicePath(const StoredDrive& source)
{
    QString name = QString::fromLatin1(GetTextField(source.BsdName, sizeof source.BsdName));
    if (!name.startsWith(QLatin1String("/dev/")))
        name.prepend(QLatin1String("/dev/"));
    BlockMedium medium;
    if (source.dwParentId != 0 && FindMedium(name, &medium))
        return name;
    return RecordDevicePath(source);
}
