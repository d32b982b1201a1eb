#pragma once

class OpticalDevice;
struct Drive;
struct OpticalDeviceRecord;
struct OpticalDriveContext;

// Registers every optical drive of the machine that holds a disc into a new
// context: called by each device load right after it stored the context.
void RegisterOpticalDriveNotifications(OpticalDriveContext* context);

// Asks one drive about its disc and appends its record to the context; a drive
// that answers READ DISC INFORMATION with CHECK CONDITION holds no disc and is
// left out. `rawPath` is what a scan later opens to read the disc. Returns the
// new record, or null.
OpticalDeviceRecord* RegisterOpticalDrive(OpticalDriveContext* context, OpticalDevice& device,
                                          const char* bsdName, const char* rawPath);

// A volume of the drive list that holds ISO 9660 or UDF from its disk's first
// sector (a disc image on a disk without a partition map) in the 2,048-byte
// sectors the disc readers take: a disc for them, not for a volume scanner.
bool IsDiscVolume(const Drive& volume);

// Adds the disk of such a volume to the context as a drive holding its disc,
// once; returns its record (the one added before, when there is one), or null
// when the disk cannot be opened.
OpticalDeviceRecord* RegisterDiscVolume(OpticalDriveContext* context, const Drive& volume);
