// Quick scan of a FAT volume image: boot sector, FAT, the directory tree and
// the result store. Prints the files and folders found and the seconds taken.
// Usage: salvora_fat_bench IMAGE
#include "BenchSupport.h"

#include "recovery/engine/fs/fat/CDosPartition.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    CDosPartition fs;
    return TimedQuickScan(argc, argv, fs, 2);
}
