// libFuzzer entry point: the scan-file loader over arbitrary bytes.
#include "ScanFileFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadScanFileBytes(data, size);
    return 0;
}
