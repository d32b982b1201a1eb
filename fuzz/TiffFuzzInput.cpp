#include "TiffFuzzInput.h"
#include "FuzzInputs.h"
#include "MemorySource.h"

#include "recovery/engine/fs/carving/RawFileSys.h"
#include "recovery/engine/fs/carving/WindowReader.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <atomic>

int RunTiffValidators(const uint8_t* data, size_t size)
{
    // The bytes as a source of their own, so no read can find more of them.
    MemorySource source(data, size);
    if (!source.ok())
        return 0;
    WindowReader reader(512, 1u << 20);
    reader.Attach(source.fd());
    std::atomic<quint8> stop{0};
    RawFileSys raw(reader, stop);
    tagNTDIR entry;
    quint8 skip = 0;
    int accepted = 0;
    const auto count = [&](bool found) { accepted += found && entry.llSize != 0; };
    count(raw.CheckTiff(&entry, 0));
    count(raw.CheckKodakTiff(&entry, 0));
    for (int variant = 1; variant <= 3; ++variant)
        count(raw.CheckKodakRaw(&entry, 0, variant));
    count(raw.CheckPentaxPef(&entry, 0));
    count(raw.CheckOlympusOrf(&entry, 0));
    count(raw.CheckSonySr2(&entry, 0));
    count(raw.CheckNikonNef(&entry, 0));
    count(raw.CheckCanonCr2(&entry, 0));
    count(raw.CheckSonySrf(&entry, 0));
    count(raw.CheckSonyArw(&entry, 0));
    count(raw.CheckEpsonErf(&entry, 0));
    count(raw.CheckMamiyaMos(&entry, 0));
    count(raw.CheckDng(&entry, 0));
    count(raw.CheckLeafMos(&entry, 0));
    count(raw.CheckPanasonicRaw(&entry, 0, &skip));
    count(raw.CheckMinoltaMrw(&entry, 0));
    count(raw.CheckCanonCrw(&entry, 0));
    count(raw.CheckFujiRaf(&entry, 0));
    count(raw.CheckSigmaX3f(&entry, 0));
    return accepted;
}

void FuzzTiffDirectories(const uint8_t* data, size_t size) { RunTiffValidators(data, size); }
