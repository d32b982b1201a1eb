#include "FuzzInputs.h"
#include "ImageScan.h"
#include "MemorySource.h"

#include "recovery/fs/carving/RawFileSys.h"
#include "recovery/fs/carving/SignatureDispatch.h"
#include "recovery/fs/carving/WindowReader.h"
#include "recovery/results/tagNTDIR.h"

#include <atomic>
#include <cstring>
#include <vector>

void FuzzCarvingValidators(const uint8_t* data, size_t size)
{
    // The bytes as a source of their own at sector 0: the dispatch picks the
    // validators by the signature bytes, and no read can find more than these.
    MemorySource source(data, size);
    if (!source.ok() || size == 0)
        return;
    static const SignatureTable table(ShippedFileTypes());
    WindowReader reader(512);
    reader.Attach(source.fd());
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    std::vector<quint8> sector(512, 0);
    const quint32 held = quint32(qMin<size_t>(size, sector.size()));
    std::memcpy(sector.data(), data, held);
    tagNTDIR entry;
    quint8 skip = 0;
    SignatureFind find;
    MatchSignature(raw, table, sector.data(), held, 0, &entry, &skip, &find);
}
