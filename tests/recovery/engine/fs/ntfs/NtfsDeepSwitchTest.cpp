#include "../AppFlags.h"
#include "../ScanNotices.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {

const QStringList kDeepPhases{QStringLiteral("Phase 1 of 4"), QStringLiteral("Phase 2 of 4"),
                              QStringLiteral("Phase 3 of 4"), QStringLiteral("Phase 4 of 4")};

// A volume of zeros: no boot sector, no geometry in the drive record, so the
// quick scan turns to the deep scan at once.
class NtfsDeepSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalApp& app = App();
        SetScanFlags(true, false);
        app.bScannerFlagC = 0;
        store.ResetScanState();
        fs.SetResultStore(&store);

        const QString image = dir.file(QStringLiteral("zero.img"));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1 << 20, '\0'));
        f.close();
        drive.dwKind = 1;
        drive.dwParentId = 3;
        drive.bFileSystem = 4;
        drive.llSectorCount = (1 << 20) / 512;
        drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
        app.m_pCurrentDrive = &drive;
        // The phase text as each phase starts, read on the scan thread.
        QObject::connect(&fs, &ScannerSignals::ResetProgress, &fs, [this] {
            ++resets;
            QMutexLocker lock(&App().m_PhaseTextLock);
            phases << App().strPhaseText;
        }, Qt::DirectConnection);
    }
    void TearDown() override
    {
        store.ClearResultLists();
        ClearScanFlags();
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    TempDir dir;
    Drive drive{};
    NTFileSys fs;
    ResultStore store;
    QStringList phases;
    std::atomic<int> resets{0};
};

TEST_F(NtfsDeepSwitch, StopWhileTheNoticeShowsEndsTheScanWithoutADeepPhase)
{
    DeepSwitchLink link;
    fs.SetResultsLink(&link);
    struct Case {
        bool stop;
        QStringList phases;
    };
    for (const Case& c : {Case{false, kDeepPhases}, Case{true, {}}}) {
        SCOPED_TRACE(c.stop ? "stopped" : "not stopped");
        link = DeepSwitchLink();
        link.stopOnNotice = c.stop;
        phases.clear();
        App().bScannerFlagC = 0;
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(thread.wait(300000));
        EXPECT_EQ(link.shown, 1);
        EXPECT_EQ(link.closed, 1);
        EXPECT_EQ(App().bDeepScan, 1);
        EXPECT_EQ(App().bScannerFlagC.load(), c.stop ? 0 : 1);
        EXPECT_EQ(phases, c.phases);
    }
}

TEST_F(NtfsDeepSwitch, PhaseTextIsWrittenOnlyUnderItsLock)
{
    // While the window holds the phase text the scan cannot set its first phase.
    QStringList seen;
    {
        QMutexLocker lock(&App().m_PhaseTextLock);
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(false));
        QElapsedTimer held;
        held.start();
        while (resets == 0 && held.elapsed() < 500)
            QThread::msleep(10);
        EXPECT_EQ(resets, 0) << "a phase began while the window read the phase text";
        lock.unlock();
        ASSERT_TRUE(thread.wait(300000));
    }
    EXPECT_EQ(phases, kDeepPhases);
}

} // namespace
