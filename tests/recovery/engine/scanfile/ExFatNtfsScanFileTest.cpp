/*
 * Takes exFAT and NTFS scans through a scan file and back: scan an image, record the entry table,
 * file locations and saved files, write the scan file, free the results, load it and compare again
 * through the restored scanner. The program's current drive, scanner pointers, scan flags and
 * result list are shared state, so the records are kept as copies and the pointers are set to null
 * before the load. For NTFS, files whose runs came from the log are also checked against bytes
 * that outside tools read from an undamaged image.
 */
#include "ScanFileTestSupport.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Sectors are counted in 512-byte units whatever the volume's own sector size, so an image of 1
// MiB gives 2048; a partial sector at the end is dropped. The caller must keep the returned drive
// alive while the program's current drive points to it.
std::unique_ptr<Drive> ImageDrive(const QString& image, quint8 fileSystem)
{
    auto drive = std::make_unique<Drive>();
    drive->llSectorCount = quint64(QFileInfo(image).size()) / 512;
    drive->dwSectorSize = 512;
    drive->dwParentId = 1;
    drive->dwKind = 5;   // the image file is the source
    drive->bFileSystem = fileSystem;
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
    drive->dwNameBytes = SetUtf16Field(drive->DisplayName, sizeof drive->DisplayName, QStringLiteral("VOLUME"));
    return drive;
}

// Sets exactly one of the quick and deep flags and clears the stop flag.
void ScanFlags(bool deep)
{
    GlobalApp& app = App();
    app.bAllCategories = 1;
    app.bStopFlag = 0;
    app.bQuickScan = deep ? 0 : 1;
    app.bDeepScan = deep ? 1 : 0;
}

// The clusters an entry's data lies in, as the savers would follow them (a
// carved file from the cluster at its place in bytes).
std::vector<quint32> Clusters(CexFAT& fs, const tagNTDIR& e)
{
    quint32 bytes = 0;
    // Only 0x02 without 0x01 makes an entry not contiguous: flags 0x00, 0x01 and 0x03 give true,
    // 0x02 gives false.
    const bool contiguous = (e.bFlags & 0x01) || !(e.bFlags & 0x02);
    quint64 first = quint64(e.llLocation);
    // For a carved entry the location is in bytes, so Unit overwrites the first cluster with the
    // one at that place; for the rest the location is already a cluster number.
    if (fs.CarvedFileLocation().Holds(e))
        fs.CarvedFileLocation().Unit(e.llLocation, &first);
    // The length comes back in bytes, 4 for each cluster number, so 12 means three clusters. The
    // list is the caller's to free, so it is copied into the vector first.
    quint32* list = fs.GetClusterList(quint32(first), &bytes, e.llSize, contiguous);
    std::vector<quint32> clusters(list, list + bytes / 4);
    std::free(list);
    return clusters;
}

// Files after the root, by their place in the list.
std::vector<tagNTDIR*> Files()
{
    std::vector<tagNTDIR*> files;
    // Starts at the second node because the first is the root; an empty list gives an empty
    // result. The pointers belong to the result list and die when it is cleared, so callers ask
    // again after a load.
    for (tagNTDIR* e = App().m_pEntryList ? App().m_pEntryList->pNext : nullptr; e; e = e->pNext)
        if (!IsFolder(*e))
            files.push_back(e);
    return files;
}

} // namespace

TEST(ExFatScanFile, QuickAndDeepScansComeBackWithTheirTreeAndWorkFiles)
{
    const struct {
        const char* image;
        bool deep;
    } cases[] = {{"exfat-512.img", false}, {"exfat-4kn.img", false}, {"exfat-4k.img", true}};
    // Registered before the loop so that a failed ASSERT, which returns from the test, still
    // clears the flags.
    AtExit clearFlags([] { App().bQuickScan = App().bDeepScan = 0; });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.deep ? " deep" : " quick"));
        const QString image = FixturePath(QString::fromLatin1(c.image));
        TempDir dir;
        const QString file = dir.file(QStringLiteral("exfat.scan"));
        ScanFlags(c.deep);
        ResultStore store;
        store.ResetScanState();
        auto drive = ImageDrive(image, 3);
        ScopedValue<Drive*> current(App().m_pCurrentDrive, drive.get());
        CexFAT fs;
        fs.SetResultStore(&store);
        fs.Reset();
        fs.Initialize(App().ScanRequestFor(0, drive->llSectorCount, image, false));
        if (c.deep)
            fs.DeepScan();
        else
            fs.StartScan();
        ScopedValue<CexFAT*> scanner(App().m_pExFAT, &fs);
        const QStringList before = EntryTable();
        // Cluster lists are stored by value, since the entries they come from are freed before the
        // load.
        std::vector<std::vector<quint32>> clusters;
        for (tagNTDIR* e : Files())
            clusters.push_back(Clusters(fs, *e));
        ASSERT_GT(clusters.size(), 5u);
        const QMap<QString, QByteArray> savedBefore = SaveAllFiles(dir.file(QStringLiteral("before")));
        ASSERT_GT(savedBefore.size(), 5);
        {
            ThreadForSavingScanInfo saver;
            ASSERT_TRUE(RunJob(saver, file, true).completed);
        }
        const QByteArray bytes = FileContents(file);
        EXPECT_EQ(bytes.at(84), 3);
        EXPECT_EQ(bytes.at(88), 3);
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 0), fs.m_dwFatLength);
        EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 158), fs.m_qwTotalSectors);

        store.ClearResultLists();
        store.ResetScanState();
        App().m_pExFAT = nullptr;
        App().m_pCurrentDrive = nullptr;
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        EXPECT_EQ(EntryTable(), before);
        CexFAT* restored = App().m_pExFAT;
        ASSERT_TRUE(restored && restored != &fs);
        EXPECT_EQ(restored->SectorSize(), fs.SectorSize());
        EXPECT_EQ(restored->ClusterBytes(), fs.ClusterBytes());
        EXPECT_EQ(restored->GetClusterHeapOffset(), fs.GetClusterHeapOffset());
        const auto files = Files();
        ASSERT_EQ(files.size(), clusters.size());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(Clusters(*restored, *files[i]), clusters[i]) << i;
        EXPECT_EQ(SaveAllFiles(dir.file(QStringLiteral("after"))), savedBefore) << "files saved after the load";
        // Comes last because the comparisons above still read this scanner's geometry.
        fs.Cleanup();
    }
}

namespace {

// The bytes of each deleted file of the volume that fls lists by name, as icat reads them.
QMap<QString, QByteArray> IcatByName(const QString& image, const QStringList& names)
{
    QMap<QString, QByteArray> files;
    const QString fls = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-d"), image});
    for (const QString& line : fls.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char('\t'), 1);
        // fls prints a line such as "r/r * 38-128-1:", then a tab and the name. Taking the text
        // before the colon, its last word and then the part before the first dash leaves 38, the
        // record number icat takes. A name listed twice keeps the later one.
        if (names.contains(name))
            files.insert(name, HostToolBytes(QStringLiteral("icat"), {image, line.section(QLatin1Char(':'), 0, 0)
                                                                              .section(QLatin1Char(' '), -1)
                                                                              .section(QLatin1Char('-'), 0, 0)}));
    }
    return files;
}

// The saved files of those names, wherever the save put them.
QMap<QString, QByteArray> SavedByName(const QMap<QString, QByteArray>& saved, const QStringList& names)
{
    QMap<QString, QByteArray> files;
    // Keys are paths, and only the last part is compared, so same-named files in two folders leave
    // just the one later in key order.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (names.contains(it.key().section(QLatin1Char('/'), -1)))
            files.insert(it.key().section(QLatin1Char('/'), -1), it.value());
    return files;
}

// Map keys are sorted, so the name lists compare without regard to save order. A file missing from
// got reads as empty bytes, which is why the names are checked too: a missing empty file would
// pass the byte check.
void ExpectSameFiles(const QMap<QString, QByteArray>& got, const QMap<QString, QByteArray>& expected)
{
    EXPECT_EQ(QStringList(got.keys()), QStringList(expected.keys()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(got.value(it.key()) == it.value()) << it.key().toStdString();
}

} // namespace

// A quick scan's tree and the run table of every file come back; so do the
// run lists that the $LogFile gave files whose records lost theirs
// (ntfs-log.img), which save as icat reads them from the volume before the
// damage.
TEST(NtfsScanFile, AQuickScanComesBackWithItsTreeAndItsRunTable)
{
    const struct {
        const char* image;
        QStringList fromLog;
    } cases[] = {
        {"ntfs-files.img", {}},
        {"ntfs-log.img", {QStringLiteral("lost.doc"), QStringLiteral("lost-plain.doc")}},
    };
    AtExit clearFlags([] { App().bQuickScan = App().bDeepScan = 0; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const QString image = FixturePath(QLatin1String(c.image));
        const QMap<QString, QByteArray> original =
            c.fromLog.isEmpty() ? QMap<QString, QByteArray>()
                                : IcatByName(FixturePath(QStringLiteral("ntfs-log-orig.img")), c.fromLog);
        ASSERT_EQ(original.size(), c.fromLog.size());
        TempDir dir;
        const QString file = dir.file(QStringLiteral("ntfs.scan"));
        ScanFlags(false);
        ResultStore store;
        store.ResetScanState();
        auto drive = ImageDrive(image, 4);
        ScopedValue<Drive*> current(App().m_pCurrentDrive, drive.get());
        NTFileSys fs;
        fs.SetResultStore(&store);
        fs.Initialize(App().ScanRequestFor(0, drive->llSectorCount, image, false));
        fs.StartScan();
        ScopedValue<NTFileSys*> scanner(App().m_pNTFileSys, &fs);
        const QStringList before = EntryTable();
        ASSERT_GT(before.size(), 4);
        std::vector<QByteArray> runs;
        for (tagNTDIR* e : Files()) {
            quint32 tableBytes = 0, clusters = 0;
            // Filled with zeros so that bytes the call leaves alone compare equal. The whole 1024
            // bytes are appended to the run list, so one comparison covers both.
            QByteArray resident(1024, '\0');
            runs.push_back(fs.ReadFileRunList(e, &tableBytes, &clusters, resident.data()) + resident);
        }
        const QMap<QString, QByteArray> savedBefore = SaveAllFiles(dir.file(QStringLiteral("before")));
        ASSERT_GT(savedBefore.size(), 3);
        ExpectSameFiles(SavedByName(savedBefore, c.fromLog), original);
        {
            ThreadForSavingScanInfo saver;
            ASSERT_TRUE(RunJob(saver, file, true).completed);
        }
        const QByteArray bytes = FileContents(file);
        EXPECT_EQ(bytes.at(84), 7);
        EXPECT_EQ(bytes.at(88), 7);
        EXPECT_EQ(bytes.at(90), 1);
        // The value at 16 is 14 times the one at 12: 10 there calls for 140 here.
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 16), 14 * qFromLittleEndian<quint32>(bytes.constData() + 12));
        EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 126), fs.m_llMftSector);

        store.ClearResultLists();
        store.ResetScanState();
        App().m_pNTFileSys = nullptr;
        App().m_pCurrentDrive = nullptr;
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        EXPECT_EQ(EntryTable(), before);
        NTFileSys* restored = App().m_pNTFileSys;
        ASSERT_TRUE(restored && restored != &fs);
        const auto files = Files();
        // Run lists are matched by position, so a differing count has to stop the test before the
        // loop.
        ASSERT_EQ(files.size(), runs.size());
        for (size_t i = 0; i < files.size(); ++i) {
            quint32 tableBytes = 0, clusters = 0;
            QByteArray resident(1024, '\0');
            EXPECT_EQ(restored->ReadFileRunList(files[i], &tableBytes, &clusters, resident.data()) + resident, runs[i]) << i;
        }
        const QMap<QString, QByteArray> savedAfter = SaveAllFiles(dir.file(QStringLiteral("after")));
        ExpectSameFiles(savedAfter, savedBefore);
        ExpectSameFiles(SavedByName(savedAfter, c.fromLog), original);
    }
}
