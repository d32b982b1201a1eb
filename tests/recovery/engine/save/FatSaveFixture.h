/*
 * Drives a FAT scan and a save of its results inside one test, with the program-wide scanner
 * pointer aimed at the fixture's own scanner for the test's length. A test scans first, either
 * directly on its own thread or through the scan thread, and then saves, since saving marks and
 * writes the entries the last scan left in the store. Both kinds of scan empty the store first, so
 * results don't add up. The direct scan gives no thread counts; tests that read those need the
 * threaded one.
 */
#pragma once
#include "SaveTestSupport.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/carving/CarvingPass.h"
#include "../fs/fat/FatTestVolume.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/ScanThread.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/ScanResultsLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

// Runs the event loop until done() or ms have passed; done() at the end.
template <typename Condition>
bool Await(Condition done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass after the loop handles events still queued, and the condition is then asked
    // again, so a change made in this pass counts even after a timeout.
    QCoreApplication::processEvents();
    return done();
}

// A FAT scanner of its own made the program's, over a result store of its own.
class FatSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        SetSaveFlags();
        savedScanner = App().m_pDosPartition;
        App().m_pDosPartition = &fs;
        store.ResetScanState();
        fs.SetResultStore(&store);
        fs.SetResultsLink(&link);
    }
    void TearDown() override
    {
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        volume.reset();
        App().m_pDosPartition = savedScanner;
        ClearScanFlags();
        ClearSaveFlags();
    }

    ShippedTypesSelection shipped;

    void Scan(const QString& image, bool deep)
    {
        store.ClearResultLists();
        store.ResetScanState();
        // Assignment alone would build the new volume before destroying the old one.
        volume.reset();
        volume = std::make_unique<FatTestVolume>(image);
        fs.Cleanup();
        fs.Reset();
        App().bDeepScan = deep ? 1 : 0;
        volume->Initialize(&fs);
        if (deep)
            fs.DeepScan();
        else
            fs.StartScan();
    }

    // Scans the source as the scan thread does, whose counts the end texts
    // read; false when it did not end.
    bool ScanThroughThread(const QString& source, bool deep, quint64 sectors = 0)
    {
        store.ClearResultLists();
        store.ResetScanState();
        volume = std::make_unique<FatTestVolume>(source);
        // Zero keeps the count the volume worked out itself; another value replaces it in both
        // places.
        if (sectors)
            volume->sectors = volume->drive->llSectorCount = sectors;
        App().bDeepScan = deep ? 1 : 0;
        App().bQuickScan = deep ? 0 : 1;
        thread = std::make_unique<QFileSysThread>([this] { return &fs; });
        // The connection has no receiver object, so the lambda runs in the emitting thread while
        // this one polls: hence the atomic.
        std::atomic<bool> ended{false};
        QObject::connect(thread.get(), &ScanThread::ShowRootChildItems, [&ended](bool) { ended = true; });
        if (!thread->StartThread(deep))
            return false;
        return Await([&] { return ended.load() && thread->isFinished(); }, 240000);
    }

    // Saves every entry; the files under "#Root" by lower-case path.
    QMap<QString, QByteArray> SaveAll(QSavingFilesThread& thread, const SaveHooks& hooks = {})
    {
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll(), hooks);
        return SavedByLowerPath(dest.path());
    }

    TempDir dir;
    ResultStore store;
    SilentLink link;
    CDosPartition fs;
    CDosPartition* savedScanner = nullptr;
    std::unique_ptr<FatTestVolume> volume;
    // Declared last and so destroyed first, before the scanner its callback hands out.
    std::unique_ptr<QFileSysThread> thread;
};
