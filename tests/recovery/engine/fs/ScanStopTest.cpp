#include "AppFlags.h"
#include "ScanNotices.h"
#include "TestSupport.h"
#include "carving/CarvingPass.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

struct StopCase {
    const char* what;
    const char* image;
    quint8 fileSystem;        // the drive record's code
    const char* partition;    // mmls description of the volume; null: the whole image
    bool alwaysDeep;          // its quick scan always goes on as a deep scan, after the notice
    std::function<std::unique_ptr<FileSysScanner>()> make;
};

template <typename Scanner>
std::unique_ptr<FileSysScanner> Make()
{
    return std::make_unique<Scanner>();
}

const StopCase kCases[] = {
    {"HFS+", "hfsplus-tree.iso", 0, "Apple_HFS", false, Make<MacFileSys>},
    {"FAT16", "fat16.img", 2, nullptr, false, Make<CDosPartition>},
    {"FAT32", "fat32.img", 2, nullptr, false, Make<CDosPartition>},
    {"exFAT", "exfat-4k.img", 3, nullptr, false, Make<CexFAT>},
    {"NTFS", "ntfs-tree.img", 4, nullptr, false, Make<NTFileSys>},
    {"APFS", "apfs.img", 6, nullptr, true, Make<CApfs>},
};

// When the scan's own flag goes up.
enum class Raise { Never, Before, AtFirstProgress };

class ScanStop : public ::testing::Test
{
protected:
    void TearDown() override
    {
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
    }

    // A quick scan of the case's volume through a request that carries its
    // own stop flag; returns the number of files it listed.
    quint32 QuickScan(const StopCase& c, Raise raise)
    {
        const QString image = FixturePath(QString::fromLatin1(c.image));
        Drive drive = ImageVolumeDrive(image, c.fileSystem, c.partition);
        const quint64 start = drive.llStartSector;
        const quint64 sectors = drive.llSectorCount;
        App().m_pCurrentDrive = &drive;
        SetScanFlags(true, false);
        store.ClearResultLists();
        store.ResetScanState();
        link.shown = 0;

        std::atomic<quint8> stop{raise == Raise::Before ? quint8(1) : quint8(0)};
        std::unique_ptr<FileSysScanner> fs = c.make();
        fs->SetResultStore(&store);
        fs->SetResultsLink(&link);
        if (raise == Raise::AtFirstProgress) {
            const auto up = [&stop] { stop = 1; };
            QObject::connect(fs.get(), &ScannerSignals::ProcessInfo, up);
            QObject::connect(fs.get(), &ScannerSignals::SetProgressValue, up);
        }
        ScanRequest request = App().ScanRequestFor(start, start + sectors, image, false);
        request.stop = &stop;
        fs->Reset();
        fs->Initialize(request);
        fs->StartScan();
        fs->FreeScanData();
        App().m_pCurrentDrive = nullptr;
        return App().dwFileCount;
    }

    // What the APFS scan, which only carves, carves.
    ShippedTypesSelection shipped;
    ResultStore store;
    DeepSwitchLink link;
};

} // namespace

// Every volume scanner ends on its request's flag: raised before the scan it
// lists no file and does not go on to a deep scan (one that always does
// ends at the notice); raised at the first progress it lists fewer files
// than a scan left alone. The application's own stop flag is never raised,
// so the request's flag alone stopped it.
TEST_F(ScanStop, QuickScansEndOnTheRequestsFlag)
{
    for (const StopCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const int notices = c.alwaysDeep ? 1 : 0;
        const quint32 whole = QuickScan(c, Raise::Never);
        EXPECT_GT(whole, 0u) << "the volume holds files";
        EXPECT_EQ(link.shown, notices);

        EXPECT_EQ(QuickScan(c, Raise::Before), 0u);
        EXPECT_EQ(link.shown, notices) << "a stopped quick scan does not turn deep";
        EXPECT_EQ(App().bStopFlag.load(), 0);

        EXPECT_LT(QuickScan(c, Raise::AtFirstProgress), whole);
        EXPECT_EQ(link.shown, notices);
        EXPECT_EQ(App().bStopFlag.load(), 0);
    }
}
