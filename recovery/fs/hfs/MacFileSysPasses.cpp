#include "recovery/fs/hfs/MacFileSys.h"

// The trees of the foreign records a deep scan meets are not part of the
// scanner yet.

void MacFileSys::BuildFatFolders() {}
void MacFileSys::BuildNtfsFolders() {}
