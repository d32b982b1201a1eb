#include "recovery/engine/app/SourceSectors.h"

#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"

qint64 ReadSourceSectors(qint64 sector, void* buffer, int count, quint32 sectSize)
{
    const quint64 bytes = static_cast<quint64>(count < 0 ? 0 : count) * sectSize;
    if (count < 0 || bytes > 0xFFFFFFFFu)
        return -1;
    return ReadDiskForUnicode(App().strSourcePath, sector, buffer, static_cast<quint32>(bytes), 0,
                              sectSize);
}
