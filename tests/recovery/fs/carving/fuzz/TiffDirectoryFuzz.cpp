// libFuzzer entry point: every TIFF-based validator, and so the TIFF
// directory reader under them, over arbitrary bytes.
#include "TiffFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunTiffValidators(data, size);
    return 0;
}
