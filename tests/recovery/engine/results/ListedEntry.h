#pragma once
#include "recovery/engine/save/SaveTestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/tagNTDIR.h"

// The entry of the program's result list at the path, as ScannedVolume names
// paths; null when there is none.
inline tagNTDIR* EntryAt(const QString& path)
{
    const tagNTDIR* root = App().m_pEntryList;
    for (tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        if (ScannedVolume::EntryPath(e) == path)
            return e;
    return nullptr;
}
