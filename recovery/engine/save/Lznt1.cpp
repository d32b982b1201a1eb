#include "recovery/engine/save/Lznt1.h"

#include <cstring>

namespace {

constexpr quint16 kCompressedChunk = 0x8000;
constexpr quint16 kChunkLengthMask = 0x0FFF;
// A chunk is its header and at least one byte: a flag byte, or stored data.
constexpr quint32 kMinChunkBytes = 3;

// Decodes one compressed chunk's tokens (after its header) into a window.
// *produced counts the bytes written; false on a malformed token stream.
bool DecodeChunk(const quint8* in, quint32 length, quint8* window, quint32* produced)
{
    quint32 at = 0;
    quint32& p = *produced;
    while (at < length) {
        const quint8 flags = in[at++];
        for (int bit = 0; bit < 8 && at < length; ++bit) {
            if (!(flags & (1u << bit))) {
                if (p >= kLznt1Window)
                    return false;
                window[p++] = in[at++];
                continue;
            }
            if (at + 2 > length || p == 0)
                return false;
            const quint16 token = quint16(in[at] | (in[at + 1] << 8));
            at += 2;
            // The further into the window, the more bits the displacement takes.
            int shift = 0;
            for (quint32 v = p - 1; v > 15; v >>= 1)
                ++shift;
            const quint32 displacement = (token >> (12 - shift)) + 1u;
            const quint32 copy = (token & (kChunkLengthMask >> shift)) + 3u;
            if (displacement > p || copy > kLznt1Window - p)
                return false;
            // Byte by byte: a copy may overlap what it produces.
            for (quint32 k = 0; k < copy; ++k, ++p)
                window[p] = window[p - displacement];
        }
    }
    return true;
}

} // namespace

bool DecodeLznt1(quint8* output, quint32* count, const quint8* input, quint32 inputLength)
{
    const quint32 capacity = *count;
    *count = 0;
    quint32 at = 0;
    for (quint64 window = 0;; window += kLznt1Window) {
        const quint32 left = inputLength - at;
        // What follows the last chunk is zero: a zero header, or a single zero byte.
        if (left == 0 || (left == 1 && input[at] == 0) || window == capacity)
            return true;
        if (left >= 2 && input[at] == 0 && input[at + 1] == 0)
            return true;
        if (window + kLznt1Window > capacity || left < kMinChunkBytes)
            return false;
        const quint16 header = quint16(input[at] | (input[at + 1] << 8));
        const quint32 total = (header & kChunkLengthMask) + 3u;
        if (total > left)
            return false;
        const quint8* data = input + at + 2;
        const quint32 dataLength = total - 2;
        quint8* out = output + window;
        if (!(header & kCompressedChunk)) {
            if (dataLength != kLznt1Window)
                return false;
            std::memcpy(out, data, kLznt1Window);
            *count += kLznt1Window;
        } else {
            quint32 produced = 0;
            const bool ok = DecodeChunk(data, dataLength, out, &produced);
            *count += produced;
            if (!ok)
                return false;
            std::memset(out + produced, 0, kLznt1Window - produced);
        }
        at += total;
    }
}
