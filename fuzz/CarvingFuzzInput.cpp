#include "FuzzInputs.h"
#include "ImageScan.h"
#include "MemorySource.h"

#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/SignatureDispatch.h"
#include "recovery/engine/fs/carving/WindowReader.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr size_t kMaxSourceBytes = size_t(1) << 20;
constexpr quint32 kSector = 512;

} // namespace

void FuzzCarvingValidators(const uint8_t* data, size_t size)
{
    // The bytes, up to 1 MiB, as a source of their own, passed sector by
    // sector as the deep scans pass a volume: the dispatch picks the
    // validators by the signature bytes at each sector, and no read can find
    // more than these.
    size = std::min(size, kMaxSourceBytes);
    MemorySource source(data, size);
    if (!source.ok() || size == 0)
        return;
    static const SignatureTable table(ShippedFileTypes());
    WindowReader reader(kSector, quint32(kMaxSourceBytes));
    reader.Attach(source.fd());
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    for (size_t at = 0; at < size; at += kSector) {
        CarveResult found;
        // The deep scans hand over the bytes from the sector to the end of what they hold.
        MatchSignature(raw, table, data + at, quint32(size - at), at / kSector, &found);
    }
}
