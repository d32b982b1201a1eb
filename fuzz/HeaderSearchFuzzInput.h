#pragma once
#include <cstddef>
#include <cstdint>

// The repair engine's header search, raw catalog scan and journal walk over
// arbitrary bytes taken as a whole volume, in 512- and 4096-byte sectors.
void FuzzHeaderSearch(const uint8_t* data, size_t size);
