#pragma once
#include "common/Drive.h"

#include <QByteArray>
#include <QList>

// The serial numbers and makers of the machine's USB disks, from the system
// profiler's USB report.

struct USBSerialNumberInfo {
    char SerialNumber[128] = {};
    char Manufacturer[128] = {};
    char BsdName[128] = {};      // the whole disk: disk2
};

// One entry per USB device of the report whose own media name a whole disk and
// whose line passes the maker filters; a serial number seen before, an all-zero
// one or a device line too short to hold one gives no entry.
QList<USBSerialNumberInfo> ParseUsbSerialNumbers(const QByteArray& report);

// Asks the profiler and replaces the list; a profiler that cannot run leaves the
// list of the last run. Device-loading thread only.
void GetUSBSerialNumber();
const QList<USBSerialNumberInfo>& USBSerialNumbers();

// Gives a whole disk the serial number and maker of its USB entry, if it has one,
// and marks it removable.
void TakeUsbSerialNumber(Drive* disk);
