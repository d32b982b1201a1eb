#pragma once
#include "common/Drive.h"
#include "common/SourceIdentity.h"
#include "repair/engine/JournalingQuery.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What a details gathering needs of a drive record, copied on the GUI thread so
// the gathering never reads a record that a reload may free.
struct VolumeDetailsQuery {
    quint32 id = 0;
    QByteArray bsdName;        // disk1s2; with the id it names the volume across reloads
    QString infoDevice;        // what the disk tool's "info" is asked about: "/" for the startup volume
    bool startupVolume = false;
    bool locked = false;       // an encrypted logical volume not yet unlocked
    QString logicalVolume;     // its identifier, given to the unlock tool
    // What the volume's device held when it was chosen (common/SourceIdentity.h):
    // a repair checks that it still does. Empty until the first details gathering.
    QByteArray identity;
    QString volumeName;        // the name the list shows: the card names the volume alike
    QString devicePath;        // where the volume's own sectors are read
    qint64 offset = 0;         // its first byte there
    qint64 size = 0;           // its bytes
};

// Gives the record the identity its volume had when it was chosen, as the
// program's own writes since have changed it.
void KeepChosenIdentity(const VolumeDetailsQuery& query, Drive* drive);

// Why a chosen volume is not read or written: what was seen at its place.
QString ChosenVolumeChangeText(const Drive& drive, SourceState state);

VolumeDetailsQuery QueryOf(const Drive& drive);

// Under the drive-list lock: the query of the volume with this id (a record with a
// parent); false when there is none.
bool FindVolumeQuery(quint32 id, VolumeDetailsQuery* query);

// Off the window thread, once per choice: notes in the query what the volume's
// device holds now, which every later Repair and Replace of it checks.
void StampChosenVolume(VolumeDetailsQuery* query);

// Under the drive-list lock: the volume asked about is still listed under its id.
// Ids restart at 1 after a reload, so the device name is compared too.
bool IsStillListed(const VolumeDetailsQuery& query);

// The selection asks for the passphrase instead of gathering details.
bool NeedsUnlock(const VolumeDetailsQuery& query);

// How the gatherings of the pages differ: data, one reader for all.
struct DetailsVariant {
    const char* context;        // translation context of the labels and values
    bool heading;               // the text starts with the "Volume Details" heading
    bool diskKeys;              // "Partition Type:" and "SMART Status:" raise their flags
    bool reportFileSystem;      // a "File System" row from the report's "File System:" line
    bool quickCheck;            // "File System" rows from the quick check of the HFS+ structure
    bool journaling;            // whether the file system is journaled, by the line the system's version names
    bool refresh;               // read again after a job's result: it decides no offer
};

extern const DetailsVariant kDriveDetails;          // the repair page's selection
extern const DetailsVariant kDriveDetailsOnButton;  // the repair page's info button
extern const DetailsVariant kShowVolumeDeatils;     // the repair page after a job's result
extern const DetailsVariant kPermissionsDetails;     // the permissions page's selection
extern const DetailsVariant kPermissionsDetailsOnButton;  // the permissions page's info button
extern const DetailsVariant kJournalingDetails;      // the permissions page's selection in journaling mode

// Why a volume may not be repaired, each from one line of the disk tool's report.
struct VolumeFlags {
    bool bDiskImage = false;         // "Protocol:" Disk Image
    bool bDiskFailing = false;       // "SMART Status:" Failing
    bool bDiskSupported = false;     // "Partition Type:" Apple_CoreStorage
    bool bApple_Boot_Drive = false;  // "Partition Type:" Apple_Boot
    bool bReadOnly = false;          // "Read-Only Media:" Yes: nothing can be written to it
};

struct VolumeDetails {
    VolumeDetailsQuery query;        // the volume asked about
    DetailsVariant variant = kDriveDetails;
    QString text;                    // the card's labelled lines
    QString report;                  // the disk tool's whole answer, for the details pane
    bool volumeMounted = false;
    VolumeFlags flags;
    Journaling journaling = Journaling::Unknown;   // read by the variants that ask
};
Q_DECLARE_METATYPE(VolumeDetails)

// The rows and flags of the disk tool's report lines.
void ReadDetailsReport(const QStringList& lines, const DetailsVariant& variant, VolumeDetails* details);

// The "File System" rows of the quick check's output lines; a checked volume is
// called journaled or not by `journaling` when that is known. With
// `alternateHolds` (the primary header is lost, the alternate holds the file
// system) a missing signature is no answer: the file system is shown.
QString ReadQuickCheck(const QStringList& lines, const char* context, Journaling journaling,
                       bool alternateHolds = false);

// Runs the disk tool and the quick check for the volume and composes the result.
// Blocks while the tools run: call it off the GUI thread.
VolumeDetails GatherVolumeDetails(const VolumeDetailsQuery& query, const DetailsVariant& variant);

enum class RepairOffer {
    Repair,         // the Repair button
    BootableUsb,    // the startup volume: Next, to build a bootable USB first
    NotRepairable,  // disk image, read-only device, failing disk, CoreStorage or boot-support partition
};

// What the selection offers for the gathered volume. On the program's own boot
// media every volume may be repaired.
RepairOffer DecideRepairOffer(const VolumeDetails& details, bool ownBootMedia);
