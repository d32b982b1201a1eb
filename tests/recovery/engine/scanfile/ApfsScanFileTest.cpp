#include "../fs/carving/CarvingPass.h"
#include "ScanFileTestSupport.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../save/SaveTestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"
#include "recovery/engine/results/ResultStore.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The samples the fixture script wrote into the container, by file name.
QMap<QString, QByteArray> FixtureSamples()
{
    QMap<QString, QByteArray> samples;
    const QString list = QString::fromUtf8(FileContents(FixturePath(QStringLiteral("apfs-samples.txt"))));
    for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString file = line.section(QLatin1Char(' '), 1);
        samples.insert(file, FileContents(FixturePath(file)));
    }
    return samples;
}

// Every file a save of all entries writes under "Raw Data".
QList<QByteArray> SaveAll(const QString& destination)
{
    QDir().mkpath(destination);
    QSavingFilesThread saver;
    RunSave(saver, destination, MarkAll());
    QList<QByteArray> saved = FilesUnder(destination + QStringLiteral("/#Root/Raw Data")).values();
    std::sort(saved.begin(), saved.end());
    return saved;
}

} // namespace

// A signature search of an APFS container is saved, freed and loaded: the same
// finds come back, the APFS scanner (not the FAT one) is restored, and a save
// from the loaded scan writes the very samples the fixture placed.
TEST(ApfsScanFile, ADeepScanComesBackAndSavesTheSameFiles)
{
    GlobalApp& app = App();
    const QString image = FixturePath(QStringLiteral("apfs.img"));
    const QMap<QString, QByteArray> samples = FixtureSamples();
    ASSERT_EQ(samples.size(), 3);
    QList<QByteArray> wanted = samples.values();
    std::sort(wanted.begin(), wanted.end());

    CApfs* const scannerBefore = app.m_pApfs;
    CDosPartition* const fatBefore = app.m_pDosPartition;
    const ShippedTypesSelection types;
    SetScanFlags(false, true);
    SetSaveFlags();
    AtExit restore([&app, scannerBefore] {
        app.m_pApfs = scannerBefore;
        ClearScanFlags();
        ClearSaveFlags();
    });

    TempDir dir;
    const QString file = dir.file(QStringLiteral("apfs.scan"));
    QStringList before;
    QList<QByteArray> savedBefore;
    {
        ResultStore store;
        store.ResetScanState();
        Drive drive{};
        drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;
        drive.dwSectorSize = 512;
        drive.dwParentId = 1;
        drive.dwKind = 5;   // the image file is the source
        drive.bFileSystem = 6;
        drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
        app.m_pCurrentDrive = &drive;
        CApfs fs;
        app.m_pApfs = &fs;
        fs.SetResultStore(&store);
        fs.Cleanup();
        fs.Reset();
        ScanRequest request = App().ScanRequestFor(0, drive.llSectorCount, image, false);
        request.deep = true;   // carving on
        fs.Initialize(request);
        fs.DeepScan();
        before = EntryTable();
        savedBefore = SaveAll(dir.file(QStringLiteral("before")));
        {
            ThreadForSavingScanInfo saver;
            const JobEnd end = RunJob(saver, file, true);
            EXPECT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
        }
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        app.m_pApfs = nullptr;
        app.m_pCurrentDrive = nullptr;
    }
    EXPECT_EQ(savedBefore, wanted);

    // Code 6 with the FAT layout of a volume without a FAT: one-sector
    // clusters, one-sector "FAT", no FAT section and no cluster map.
    const QByteArray bytes = FileContents(file);
    ASSERT_GT(bytes.size(), 6262);
    EXPECT_EQ(bytes.at(84), 6);
    EXPECT_EQ(bytes.at(87), 1);
    EXPECT_EQ(bytes.at(89), 2);
    EXPECT_EQ(bytes.at(97), 2);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 0), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 8), 0u);
    EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 158), quint64(QFileInfo(image).size()) / 512);

    {
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.end.shown);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        EXPECT_EQ(EntryTable(), before);
        ASSERT_NE(app.m_pApfs, nullptr);
        EXPECT_EQ(app.m_pDosPartition, fatBefore) << "an APFS file restores the APFS scanner";
        EXPECT_EQ(app.bDeepScan, 1);
        EXPECT_EQ(SaveAll(dir.file(QStringLiteral("after"))), wanted);
    }
}

// The sections a FAT scan file may hold beyond its header (a FAT copy, a
// cluster map, NTFS records of 22 bytes) are passed over whole where an APFS
// file's header announces them, since the search keeps none of them; a file
// too short for what it announces is refused.
TEST(ApfsScanFile, SectionsItsHeaderAnnouncesArePassedOver)
{
    const struct {
        const char* what;
        quint8 fatSource;     // 2: no FAT copy stored
        quint32 fatSectors;
        quint32 mapBytes;
        quint32 records;
        qint64 sectionBytes;
    } cases[] = {
        {"nothing", 2, 1, 0, 0, 0},
        {"a FAT that is not stored", 2, 7, 0, 0, 0},
        {"a FAT copy of 3 sectors", 0, 3, 0, 0, 3 * 512},
        {"a cluster map", 2, 1, 100, 0, 100},
        {"two NTFS records", 2, 1, 0, 2, 2 * 22},
        {"all three", 0, 2, 10, 1, 2 * 512 + 10 + 22},
    };
    const QByteArray after("entry records...");
    for (const auto& c : cases) {
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (cut ? ", cut short" : ""));
            if (cut && c.sectionBytes == 0)
                continue;
            ScanFile::Header h;
            h.Set8(89, c.fatSource);
            h.Set32(0, c.fatSectors);
            h.Set32(8, c.mapBytes);
            h.Set32(20, c.records);
            TempDir dir;
            const QString path = dir.file(QStringLiteral("sections.scan"));
            WriteBytes(path, cut ? QByteArray(c.sectionBytes - 1, 'x') : QByteArray(c.sectionBytes, 'x') + after);
            ScanFile::Reader in;
            ASSERT_TRUE(in.Open(path));
            CApfs fs;
            EXPECT_EQ(fs.ReadScanFileTables(in, h), !cut);
            if (!cut) {
                EXPECT_EQ(in.Remaining(), after.size());
            }
        }
    }
}
