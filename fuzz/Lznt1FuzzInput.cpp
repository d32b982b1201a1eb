#include "Lznt1FuzzInput.h"
#include "FuzzInputs.h"

#include "recovery/engine/save/Lznt1.h"

#include <cstdlib>
#include <vector>

bool DecodeFuzzInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    // Whole windows (one to sixteen, a compression unit of 4 KiB clusters),
    // or a capacity that ends inside a window.
    const quint32 pick = data[0];
    const quint32 capacity = (pick & 0x80) ? (pick & 0x7F) * 97u : ((pick & 0x0F) + 1u) * kLznt1Window;
    std::vector<quint8> out(capacity ? capacity : 1);
    quint32 count = capacity;
    DecodeLznt1(out.data(), &count, data + 1, quint32(size - 1));
    return count <= capacity;
}

// A count beyond the capacity is a fault of its own, not only a bad write.
void FuzzLznt1(const uint8_t* data, size_t size)
{
    if (!DecodeFuzzInput(data, size))
        std::abort();
}
