#pragma once
#include <QtGlobal>

// The short size text of a drive or volume ("465.76 GB"): binary units, cut
// (not rounded) to two decimals. out receives at least 32 bytes, zero-terminated.
// Without terabytes, GB is the largest unit ("1863.01 GB" for 2 TB).
void GetSizeString(qint64 count, unsigned char* out, unsigned int unitBytes, bool terabytes = true);
