#pragma once
#include <QString>

// The one function through which every disk, volume and image is opened.
// Returns a POSIX descriptor, or -1 with errno set.
int OpenRawDevice(const QString& path, bool writable = false);
