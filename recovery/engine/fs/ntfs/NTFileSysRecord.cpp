#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/fs/NtfsRecordWalk.h"

bool NTFileSys::FindDataAttributeInBuffer(unsigned char* record, AttrLocator* locator, bool* hasAttrList)
{
    return FindAttributeNotingList(record, locator, true, hasAttrList);
}

bool NTFileSys::FindIndexAttribute(unsigned char* record, AttrLocator* locator, bool* hasAttrList)
{
    return FindAttributeNotingList(record, locator, false, hasAttrList);
}

bool NTFileSys::FindAttributeNotingList(unsigned char* record, AttrLocator* locator, bool dataToo, bool* hasAttrList)
{
    bool listed = false;
    const bool found = FindAttribute(record, locator, dataToo, &listed);
    m_bHasAttrList = listed ? 1 : 0;
    if (hasAttrList)
        *hasAttrList = listed;
    return found;
}

void NTFileSys::GetDataSize(unsigned char* r, quint64* size, DataSize which)
{
    *size = 0;
    if (!CheckRecord(r))
        return;
    AttrWalk walk(r, kNtfsAttributeLimit);
    while (walk.Next()) {
        if (walk.Type() == kNtfsAttributeEnd)
            return;
        if (walk.Type() != kNtfsData)
            continue;
        const int a = walk.Offset();
        const bool runsInside = a + 32 < kNtfsRecordBytes;
        m_wDataAttrOffset = runsInside ? quint16(a) : 0;
        m_wDataRunsOffset = runsInside ? r[a + 32] : 0;
        if (!FitsInRecord(a + 56, 8))
            return;
        const quint64 value = ReadLE64(r + a + int(which));
        if (qint64(value) >= 0 && value / kNtfsSectorBytes <= m_llVolumeSectors)
            *size = value;
        return;
    }
}
