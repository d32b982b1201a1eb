#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

// An optical drive as the optical code talks to it: MMC command blocks, the
// device's block size and positioned reads. Tests feed it canned replies.
class OpticalDevice
{
public:
    // SCSI status of a command; kNotSent when it could not be delivered at all.
    enum Status { kGood = 0x00, kCheckCondition = 0x02, kNotSent = -1 };

    virtual ~OpticalDevice() = default;

    // Sends a command block and reads up to `length` bytes of reply (the rest
    // of the buffer is left as it was).
    virtual int Command(const quint8* cdb, int cdbLength, quint8* reply, quint32 length) = 0;
    // The logical block size the device reports; 0 when it does not answer.
    virtual quint32 BlockSize() = 0;
    // Reads at a byte offset of the device; the number of bytes read, -1 on error.
    virtual qint64 ReadAt(quint64 offset, void* buffer, quint64 length) = 0;
};

// Opens a drive node (/dev/sr0), or an image file or a disk without drive
// commands (a disc image on a loop device) standing in for a disc,
// read-only. An image answers the commands as a finalised disc with one data
// session and track: a file that starts with a raw sector's sync bytes and
// is a whole number of 2,352-byte sectors reads as a CD of raw sectors,
// anything else as a DVD of 2,048-byte sectors. Null when it cannot be opened.
std::unique_ptr<OpticalDevice> OpenOpticalDevice(const QString& path, QString* error = nullptr);

// The same over a descriptor that the caller keeps open and closes.
std::unique_ptr<OpticalDevice> OpticalDeviceOnDescriptor(int fd);

// The machine's optical drives that hold a medium: BSD name and node.
struct OpticalDriveNode {
    QString bsdName;   // disk3
    QString node;      // /dev/sr0
};
QList<OpticalDriveNode> ListOpticalDrives();
