/*
 * Runs a quick or deep FAT scan on fixture images, saves it to a scan file, frees the results,
 * loads the file and checks that the restored scanner and results match the first ones. The
 * program's FAT scanner pointer and scan flags are shared state, so the scanning fixture sets them
 * on construction and clears them on destruction. The first scanner stays alive through the load,
 * since its FAT, cluster map and file reads are the yardstick for the restored one.
 */
#include "ScanFileTestSupport.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/fat/FatTestVolume.h"
#include "recovery/engine/results/ResultStore.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A quick or deep scan of a FAT fixture into a store of its own, with the
// scanner made the program's FAT scanner.
struct ScannedFat {
    // Declared first so that it is destroyed last: the scanner is given a pointer to this store.
    ResultStore store;
    FatTestVolume volume;
    CDosPartition fs;

    ScannedFat(const QString& image, bool deep) : volume(image)
    {
        GlobalApp& app = App();
        app.bAllCategories = 1;
        app.bStopFlag = 0;
        app.bQuickScan = deep ? 0 : 1;
        app.bDeepScan = deep ? 1 : 0;
        store.ResetScanState();
        volume.drive->dwKind = 5;   // the image file is the source
        fs.SetResultStore(&store);
        fs.Reset();
        volume.Initialize(&fs);
        if (deep)
            fs.DeepScan();
        else
            fs.StartScan();
        app.m_pDosPartition = &fs;
    }
    ~ScannedFat()
    {
        GlobalApp& app = App();
        // The load puts a scanner of its own here, so the pointer is cleared only while it still
        // names this one.
        if (app.m_pDosPartition == &fs)
            app.m_pDosPartition = nullptr;
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        app.bQuickScan = app.bDeepScan = 0;
    }
};

} // namespace

TEST(DosScanFile, EachFatVolumeComesBackWithItsTreeAndReadsTheSameBytes)
{
    const struct {
        const char* image;
        bool deep;
    } cases[] = {{"fat12.img", false}, {"fat16.img", false}, {"fat32.img", false}, {"fat16.img", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.deep ? " deep" : " quick"));
        const QString image = FixturePath(QString::fromLatin1(c.image));
        TempDir dir;
        const QString file = dir.file(QStringLiteral("fat.scan"));
        ScannedFat scanned(image, c.deep);
        const QStringList before = EntryTable();
        const auto listedBefore = FatResultListing();
        // Without a lower bound, two empty tables would compare equal after the load.
        ASSERT_GT(before.size(), 5);
        const QMap<QString, QByteArray> savedBefore = SaveAllFiles(dir.file(QStringLiteral("before")));
        ASSERT_GT(savedBefore.size(), 3);
        {
            ThreadForSavingScanInfo saver;
            const JobEnd end = RunJob(saver, file, true);
            ASSERT_TRUE(end.completed) << end.status.toStdString();
        }
        const QByteArray bytes = FileContents(file);
        EXPECT_EQ(bytes.at(84), 1);
        EXPECT_EQ(quint8(bytes.at(88)), scanned.fs.m_nFatType);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), scanned.fs.m_nFatType == 2 ? 2u : 0u)
            << "the root cluster of FAT32, else 0";
        // The 8-byte value at 150 is the sum of those at 142 and 158: with 32 and 1000 there it
        // must be 1032.
        EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 150),
                  qFromLittleEndian<quint64>(bytes.constData() + 142) + qFromLittleEndian<quint64>(bytes.constData() + 158));
        EXPECT_EQ(qint64(qFromLittleEndian<quint32>(bytes.constData() + 8)), qint64(scanned.fs.m_ClusterMap.size()));

        // The results are freed, as a new window would find them, and the file is loaded.
        scanned.store.ClearResultLists();
        scanned.store.ResetScanState();
        // With the pointer null here, a scanner found after the load can only have come from the
        // load.
        App().m_pDosPartition = nullptr;
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.end.shown);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        EXPECT_EQ(EntryTable(), before);
        EXPECT_EQ(Kinds(FatResultListing()), Kinds(FatFlsListing(image)));

        CDosPartition* restored = App().m_pDosPartition;
        ASSERT_TRUE(restored && restored != &scanned.fs);
        EXPECT_EQ(restored->m_Fat, scanned.fs.m_Fat);
        EXPECT_EQ(restored->m_ClusterMap, scanned.fs.m_ClusterMap);
        EXPECT_EQ(restored->m_dwFatEntries, scanned.fs.m_dwFatEntries);
        EXPECT_EQ(restored->GetDataAreaSectors(), scanned.fs.GetDataAreaSectors());
        int compared = 0;
        const auto listedAfter = FatResultListing();
        for (auto it = listedBefore.cbegin(); it != listedBefore.cend(); ++it) {
            // Folders and empty files have no bytes to compare.
            if (it->kind.startsWith(QLatin1Char('d')) || it->size == 0)
                continue;
            ASSERT_TRUE(listedAfter.contains(it.key())) << it.key().toStdString();
            // The same key is read through two scanners, each with the entry from its own listing,
            // so a wrong FAT or data offset shows as differing bytes.
            EXPECT_EQ(ReadEntryBytes(*restored, listedAfter[it.key()]), ReadEntryBytes(scanned.fs, *it))
                << it.key().toStdString();
            ++compared;
        }
        EXPECT_GT(compared, 3);
        EXPECT_EQ(SaveAllFiles(dir.file(QStringLiteral("after"))), savedBefore) << "files saved after the load";
    }
}
