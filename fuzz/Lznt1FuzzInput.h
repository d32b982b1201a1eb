#pragma once
#include <cstddef>
#include <cstdint>

// One decoder run over arbitrary bytes: the first byte picks the output's
// capacity, the rest is the input. The output is a heap block of exactly
// that capacity, so a write past it is caught by the address sanitizer.
// Returns false when the decoder reported more bytes than the capacity.
bool DecodeFuzzInput(const uint8_t* data, size_t size);
