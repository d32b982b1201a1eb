#pragma once
#include <QString>

struct Drive;

// Searches the first `sectors` sectors of an image file for lost volumes as
// the search window does, with the image as the current drive: it and the
// found volumes end up on the drive list. Returns the image's record.
Drive* SearchLostVolumes(const QString& image, quint64 sectors);

// Frees every drive-list record and its directory-cluster block.
void FreeDriveListAndLostData();
