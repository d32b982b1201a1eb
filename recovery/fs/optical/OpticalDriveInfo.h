#pragma once

class OpticalDevice;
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
