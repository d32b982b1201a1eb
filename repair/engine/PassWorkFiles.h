#pragma once
#include "repair/engine/VolumeTools.h"

#include <QString>

// The work files a rebuild pass leaves in its work folder, besides the trees
// and their record (TreeSource.h).
extern const char kCatalogLeavesFile[];   // the new catalog's leaves before the tree is assembled
extern const char kCatalogHeaderFile[];   // the existing catalog's header node, for the comparison
extern const char kVolumeHeaderCopyFile[]; // the volume header copy found in the journal

// Deletes every work file of a pass from the folder; a file that is not there is no error.
void DeletePassWorkFiles(const QString& workFolder);

// True when the folder holds both trees of a complete pass over this volume,
// the trees as the pass recorded them and the volume header unchanged since.
bool CompleteTreesFor(const QString& workFolder, const VolumePlace& volume);
