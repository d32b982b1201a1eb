#include "recovery/fs/hfs/MacFileSys.h"

// The sector pass and the trees of foreign and carved records are not part of
// the scanner yet: until they are, a deep scan finds no catalog nodes.

void MacFileSys::ScanSectors() {}
void MacFileSys::BuildFatFolders() {}
void MacFileSys::BuildNtfsFolders() {}
void MacFileSys::BuildRawData() {}
