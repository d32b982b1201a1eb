#pragma once
#include "common/DiscoveryVariant.h"
#include "common/DiskSideLists.h"
#include "common/SizeString.h"

#include <QByteArray>
#include <QStringList>

// Rebuilds the whole-disk part of the drive list, one record per physical
// medium, and the three side lists. Runs on a device-loading thread whose
// caller holds DriveListLock() for the whole load.
void GetDisk(const DiscoveryVariant& variant = kRecoveryDiscovery);

// Media of the last GetDisk run whose size could not be read (their registry
// names). They are not listed; the loader's window tells the user ("Size
// Missing": "kIOMediaSizeKey property missing") on the GUI thread after the load.
const QStringList& MediaWithoutSize();


// Each runs its system tool and rebuilds its list from the output.
void GetAPFSDriveList();     // diskutil apfs list
void GetEFSDriveList();      // diskutil cs list
void GetSerialNumberInfo();  // ioreg -l

// The same from a tool output already read.
void BuildAPFSDriveList(const QByteArray& output);
void BuildEFSDriveList(const QByteArray& output);
void BuildSerialNumberList(const QByteArray& output);
