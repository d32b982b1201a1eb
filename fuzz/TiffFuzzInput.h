#pragma once
#include <cstddef>
#include <cstdint>

// Runs every TIFF-based validator on the bytes as a file found at the first
// sector of a source that holds nothing else. Returns how many accepted it.
int RunTiffValidators(const uint8_t* data, size_t size);
