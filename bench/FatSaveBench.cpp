// Saves every live file of a FAT volume to a folder through the saving thread,
// after a quick scan.
// Usage: salvora_fat_save_bench IMAGE DESTINATION
#include "SaveAfterScan.h"

#include "recovery/engine/fs/fat/CDosPartition.h"

int main(int argc, char** argv)
{
    return SaveAfterQuickScan(argc, argv, 2, App().m_pDosPartition);
}
