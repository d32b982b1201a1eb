#pragma once
#include <cstddef>
#include <cstdint>

// The installer-image mount tool's readers of what the system gives it: the
// firmware's list of enclosing images, and the mount table.
void FuzzFirmwareList(const uint8_t* data, size_t size);
void FuzzMountTable(const uint8_t* data, size_t size);
