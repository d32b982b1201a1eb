// libFuzzer entry point: the LZNT1 decoder over arbitrary bytes.
#include "Lznt1FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!DecodeFuzzInput(data, size))
        abort();
    return 0;
}
