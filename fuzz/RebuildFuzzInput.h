#pragma once
#include <cstddef>
#include <cstdint>

// The repair engine's readers of what a rebuild pass builds on, over arbitrary
// bytes: the catalog tree build after the raw scan, the scan of the old
// extents overflow file, and the write-back's reading of a work folder.
void FuzzCatalogTreeBuild(const uint8_t* data, size_t size);
void FuzzExtentsScan(const uint8_t* data, size_t size);
void FuzzWriteBackWorkFolder(const uint8_t* data, size_t size);
