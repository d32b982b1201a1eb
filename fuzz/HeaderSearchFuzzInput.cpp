#include "HeaderSearchFuzzInput.h"

#include "MemorySource.h"
#include "repair/engine/RebuildThread.h"

void FuzzHeaderSearch(const uint8_t* data, size_t size)
{
    MemorySource source(data, size);
    if (!source.ok())
        return;
    for (const quint32 sectorSize : {512u, 4096u}) {
        Drive drive{};
        drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, source.path());
        drive.dwSectorSize = sectorSize;
        drive.llSectorCount = size / sectorSize;
        RebuildThread engine;
        bStopFlag = false;
        engine.CleanList();
        engine.InitialSettings(drive, QString());
        engine.FillAllStructureTypes();
        // The raw catalog scan and its clean-up read the volume only.
        bNotRepairable = false;
        engine.OrphanFolder();
        if (!bNotRepairable)
            engine.CatalogScan();
        // The journal walk also where the quick check would keep it away.
        engine.JournalSearchForVIB();
    }
}
