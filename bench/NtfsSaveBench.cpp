// Saves every live file of an NTFS volume to a folder through the saving
// thread, after a quick scan.
// Usage: salvora_ntfs_save_bench IMAGE DESTINATION
#include "SaveAfterScan.h"

#include "recovery/engine/fs/ntfs/NTFileSys.h"

int main(int argc, char** argv)
{
    return SaveAfterQuickScan(argc, argv, 4, App().m_pNTFileSys);
}
