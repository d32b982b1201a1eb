#include "recovery/fs/MacFileSys.h"

// The catalog gathering, the sector pass and the tree builders are not part of
// the scanner yet: until they are, a scan locates the volume and its free
// space and reports no entries.

void MacFileSys::ScanSectors() {}
void MacFileSys::GatherCatalogEntries(int) {}
void MacFileSys::ResetFolderItems() {}
void MacFileSys::BuildHfsFolders(int) {}
void MacFileSys::BuildLostFolders(int) {}
void MacFileSys::BuildFatFolders() {}
void MacFileSys::BuildNtfsFolders() {}
void MacFileSys::BuildRawData() {}
void MacFileSys::ClearIdSets() {}
