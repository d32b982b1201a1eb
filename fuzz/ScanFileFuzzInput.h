#pragma once
#include <cstddef>
#include <cstdint>

// Loads arbitrary bytes as a scan file into a store of its own, then frees
// everything the load made. The fuzz target and the engine tests share it.
void LoadScanFileBytes(const uint8_t* data, size_t size);
