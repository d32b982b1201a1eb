// Quick scan of an exFAT volume image: boot region, bitmap, the directory
// tree and the result store. Prints the files and folders found and the
// seconds taken. Usage: salvora_exfat_bench IMAGE
#include "BenchSupport.h"

#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/fs/exfat/CexFAT.h"

#include <QCoreApplication>

namespace {

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    SilentLink link;
    CexFAT fs;
    return TimedQuickScan(argc, argv, fs, 3, &link);
}
