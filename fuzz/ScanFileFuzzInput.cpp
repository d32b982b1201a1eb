#include "ScanFileFuzzInput.h"
#include "FuzzInputs.h"
#include "MemorySource.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

namespace {

template <class T>
void Free(T*& scanner)
{
    delete scanner;
    scanner = nullptr;
}

} // namespace

void LoadScanFileBytes(const uint8_t* data, size_t size)
{
    // The loader reads a file by its path: the bytes as an in-memory one.
    MemorySource source(data, size);
    if (!source.ok())
        return;
    const QString path = source.path();
    GlobalApp& app = App();
    MacFileSys* mac = app.m_pMacFileSys;
    CDosPartition* fat = app.m_pDosPartition;
    CexFAT* exfat = app.m_pExFAT;
    NTFileSys* ntfs = app.m_pNTFileSys;
    CApfs* apfs = app.m_pApfs;
    app.m_pMacFileSys = nullptr;
    app.m_pDosPartition = nullptr;
    app.m_pExFAT = nullptr;
    app.m_pNTFileSys = nullptr;
    app.m_pApfs = nullptr;
    {
        ResultStore store;
        store.ResetScanState();
        ThreadForSavingScanInfo thread;
        thread.SetResultStore(&store);
        thread.LoadScanFile(path);
        store.ClearResultLists();
        store.ResetScanState();
    }
    Free(app.m_pMacFileSys);
    Free(app.m_pDosPartition);
    Free(app.m_pExFAT);
    Free(app.m_pNTFileSys);
    Free(app.m_pApfs);
    app.m_pMacFileSys = mac;
    app.m_pDosPartition = fat;
    app.m_pExFAT = exfat;
    app.m_pNTFileSys = ntfs;
    app.m_pApfs = apfs;
    app.m_mapMac.clear();
    app.m_pCurrentDrive = nullptr;
    app.bQuickScan = app.bDeepScan = 0;
}

void FuzzScanFile(const uint8_t* data, size_t size) { LoadScanFileBytes(data, size); }
