#include "common/GetVol.h"

#include "common/DriveList.h"
#include "common/LinkedList.h"

void GetVol::GetMainDriveVolumes()
{
    FreeList(m_pVolumeStart, m_pVolumeEnd, &Drive::pNext);
    m_dwVolumeCount = 1;
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwKind == 1)
            SearchVolumeStandard(d);
    if (pDriveListStart && m_pVolumeStart) {
        AppendToDriveList(m_pVolumeStart);
        m_pVolumeStart = m_pVolumeEnd = nullptr;
    }
    emit OnLoadingFinish();
}
