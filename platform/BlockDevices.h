#pragma once
#include <QList>
#include <QString>

// The machine's block devices under the names the programs use: whole disks in
// a stable order as diskN (hardware disks by kernel name, then attached loop
// devices by number), their partitions as diskNsM. Read from sysfs; the root
// is $SALVORA_SYSFS_ROOT when set (tests build a fake tree), else /sys.

enum MediumKind { kMediumNone = 0, kMediumBlockStorage = 1, kMediumCD = 2, kMediumDVD = 4 };

// The USB device a disk hangs from, as its sysfs folder gives it.
struct UsbAncestor {
    bool present = false;
    QString vendorId;         // "0781" (idVendor)
    QString productId;        // "5583" (idProduct)
    QString manufacturer;
    QString product;
    QString serial;
    int busNumber = 0;
    QString portPath;         // "1.3": the ports from the root hub (devpath)
    int deviceNumber = 0;
};

struct BlockMedium {
    QString bsdName;          // disk2, disk2s1
    QString sysName;          // the kernel's name: sda, loop0p1
    QString node;             // /dev/sda
    QString wholeBsdName;     // the disk a partition belongs to (itself for a whole disk)
    bool whole = false;
    int partNo = 0;           // the kernel's partition number; 0 for a whole disk
    int slice = 0;            // M of diskNsM
    bool hasSize = false;
    qint64 sizeBytes = 0;
    qint64 startSector = 0;   // partitions: first 512-byte sector on the disk
    quint32 logicalBlockSize = 512;
    bool blockSizeKnown = false;   // logicalBlockSize is the kernel's, not the default
    bool removable = false;
    bool ejectable = false;
    bool loop = false;
    bool readOnly = false;
    int kind = kMediumNone;   // MediumKind
    QString model;
    QString serial;
    QString protocol;         // "USB", "SATA", "Disk Image", ...
    QString registryName;     // the model followed by " Media"
    QString devNumber;        // "major:minor"
    // What the medium is, whatever its name: "loop:" backing file "@" offset,
    // "serial:", "wwn:", else "model:" model "/" size. Partitions carry their disk's.
    QString identity;
    UsbAncestor usb;          // whole disks on a USB device
};

// Whole media by disk number (disk0 first). A medium keeps its number while it
// is attached, in every process (platform/DriveNames.h); media first seen
// together are numbered in the order of their kernel names, hardware disks
// before loop devices. Devices without media or size zero (empty drives,
// detached loop devices) and RAM disks are not listed.
QList<BlockMedium> ListWholeMedia();

// The partitions of one whole medium, by slice number.
QList<BlockMedium> ListPartitions(const BlockMedium& whole);

// Finds diskN / diskNsM (also given as /dev/diskN, /dev/rdiskNsM). False when
// no such medium exists now. Outside a MediaSnapshot it reads that one medium
// when the drive-name registry already names it, else every medium.
bool FindMedium(const QString& name, BlockMedium* medium);

// While one lives, the listings and lookups above made on its thread are
// answered from the media as they were when it was made (a disk's partitions:
// when first asked), so that one drive load reads each device once however
// often it asks. Made inside another on the same thread, it changes nothing.
class MediaSnapshot
{
public:
    MediaSnapshot();
    ~MediaSnapshot();
    MediaSnapshot(const MediaSnapshot&) = delete;
    MediaSnapshot& operator=(const MediaSnapshot&) = delete;

    struct State;

private:
    State* m_state = nullptr;   // null when an outer snapshot answers
};

// True when path names one of our devices (/dev/diskN..., /dev/rdiskN...).
bool IsDeviceName(const QString& path);

// The slice number of diskNsM, 0 for a whole-disk name, -1 for other text.
int SliceOfName(const QString& name);

// What a volume's drive is, for the pictures the volume lists choose.
enum class DriveKind { Internal, External, Usb, Disc, Image };

// The kind of the drive that `name` (diskN, diskNsM, /dev/rdiskNsM) lies on;
// false when no such medium exists now.
bool DriveKindOf(const QString& name, DriveKind* kind);
