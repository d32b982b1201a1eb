#pragma once
#include <QtGlobal>

// NTFS compressed data: a run of LZNT1 chunks, each decoding into its own
// 4,096-byte window of the output, window after window.
constexpr quint32 kLznt1Window = 4096;

// On entry *count is the output's capacity in bytes; on return it holds the
// bytes decoded (a compressed chunk's zero padding is not counted). False
// when the input is malformed or a window does not fit; what was decoded
// before the fault stays in the output. Nothing is written outside the
// current window, and no window outside the capacity. Touches no other state.
bool DecodeLznt1(quint8* output, quint32* count, const quint8* input, quint32 inputLength);
