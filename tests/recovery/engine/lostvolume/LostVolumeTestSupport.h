#pragma once
#include "ScopeGuards.h"

#include <QString>

struct Drive;

// Lists small disks while it lives, as the lost-volume search lists every
// disk, and puts the earlier "HideSmallDisk" setting back afterwards.
class SmallDisksShown
{
public:
    SmallDisksShown();

private:
    ScopedSetting m_hide{QStringLiteral("HideSmallDisk")};
};

// Frees the drive list with the lost-volume data its records carry.
void FreeDrivesAndLostData();

// A whole-disk record for an image file, added to the drive list and made current.
Drive* AddImageDisk(const QString& image);
