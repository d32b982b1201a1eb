// Volumes tagged with nothing: the scan thread's FAT geometry search first,
// then the FAT scanner over what it placed, else the exFAT scanner's walk;
// saved through the saving thread and compared with icat of the intact volume.
#include "FatSaveFixture.h"
#include "TestFiles.h"
#include "../scanfile/ScanFileTestSupport.h"

#include "common/FileSystemCodes.h"
#include "recovery/engine/fs/QUntaggedVolumeThread.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"

#include <QFile>

namespace {

// Sectors [0, count) of a copy of the image zeroed.
QString ZeroedHead(const TempDir& dir, const QString& intact, const QString& name, int count)
{
    const QString copy = dir.file(name);
    QFile::remove(copy);
    if (!QFile::copy(intact, copy))
        return QString();
    QFile f(copy);
    if (!f.open(QIODevice::ReadWrite) || f.write(QByteArray(count * 512, '\0')) != count * 512)
        return QString();
    return copy;
}

// A FAT volume by mkfs.fat and mtools: files in the root, and in no folder,
// one, or two (the second inside the first).
QString MadeFatVolume(const TempDir& dir, const QString& name, const QString& type, int folders)
{
    const QString image = dir.file(name);
    const int mib = type == QLatin1String("12") ? 2 : type == QLatin1String("16") ? 24 : 40;
    if (!MakeFormattedImage(image, mib, QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), type}))
        return QString();
    bool ok = true;
    const auto put = [&](const QString& file, int bytes, const QString& target) {
        const QString local = dir.file(file);
        QFile f(local);
        QByteArray data;
        for (int i = 0; data.size() < bytes; ++i)
            data += (file + QLatin1Char('-') + QString::number(i) + QLatin1Char('\n')).toLatin1();
        data.truncate(bytes);
        bool ran = f.open(QIODevice::WriteOnly) && f.write(data) == bytes;
        f.close();
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, local, target}, &ran);
        ok = ok && ran;
    };
    put(QStringLiteral("first.txt"), 3000, QStringLiteral("::/"));
    if (folders >= 1) {
        RunHost(QStringLiteral("mmd"), {QStringLiteral("-i"), image, QStringLiteral("::/DOCS")}, &ok);
        put(QStringLiteral("Long named letter.txt"), 9000, QStringLiteral("::/DOCS/"));
    }
    if (folders >= 2) {
        RunHost(QStringLiteral("mmd"), {QStringLiteral("-i"), image, QStringLiteral("::/DOCS/OLD")}, &ok);
        put(QStringLiteral("memo.txt"), 700, QStringLiteral("::/DOCS/OLD/"));
    }
    put(QStringLiteral("last.bin"), 20000, QStringLiteral("::/"));
    return ok ? image : QString();
}

// A FAT12 volume with a root region of `rootEntries` and files in the root
// alone; the first file all zeros when `zeroFirst` (cluster 2 then tells no
// root region from its bytes).
QString MadeRootRegionVolume(const TempDir& dir, const QString& name, int rootEntries, bool zeroFirst)
{
    const QString image = dir.file(name);
    if (!MakeFormattedImage(image, 2, QStringLiteral("mkfs.fat"),
                            {QStringLiteral("-F"), QStringLiteral("12"), QStringLiteral("-r"), QString::number(rootEntries)}))
        return QString();
    bool ok = true;
    const QStringList files = {QStringLiteral("first.dat"), QStringLiteral("second.txt"), QStringLiteral("third.txt")};
    for (int n = 0; n < files.size(); ++n) {
        QByteArray data(5000 + 3000 * n, '\0');
        if (n > 0 || !zeroFirst)
            for (int i = 0; i < data.size(); ++i)
                data[i] = char('a' + (i * 7 + n) % 26);
        const QString local = dir.file(files[n]);
        QFile f(local);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
        f.close();
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, local, QStringLiteral("::/")}, &ok);
    }
    return ok ? image : QString();
}

// The sectors up to the data area's root region: the boot sector and both FATs.
int SectorsBeforeRoot(const QString& image)
{
    const QByteArray boot = FileContents(image).left(512);
    if (boot.size() < 512)
        return 0;
    const auto le16 = [&](int at) { return int(quint8(boot[at])) | int(quint8(boot[at + 1])) << 8; };
    return le16(14) + int(quint8(boot[16])) * le16(22);
}

// Written files by lower-case file name, wherever the save put them.
QMap<QString, QByteArray> ByFileName(const QMap<QString, QByteArray>& written)
{
    QMap<QString, QByteArray> named;
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        named.insert(it.key().section(QLatin1Char('/'), -1).toLower(), it.value());
    return named;
}

class UntaggedVolumeSave : public FatSave
{
protected:
    void SetUp() override
    {
        FatSave::SetUp();
        savedExFat = App().m_pExFAT;
        savedChoice = App().bUntaggedScanAs;
        App().m_pExFAT = &exfat;
        exfat.SetResultStore(&store);
        exfat.SetResultsLink(&link);
    }
    void TearDown() override
    {
        untagged.reset();
        exfat.Cleanup();
        App().m_pExFAT = savedExFat;
        App().bUntaggedScanAs = savedChoice;
        FatSave::TearDown();
    }

    // Scans the image as a volume tagged with nothing, as the drive list's
    // scan does; false when the scan did not end.
    bool ScanUntagged(const QString& image, bool deep)
    {
        store.ClearResultLists();
        store.ResetScanState();
        volume = std::make_unique<FatTestVolume>(image);
        volume->drive->bFileSystem = kDriveUnnamed;
        App().bDeepScan = deep ? 1 : 0;
        App().bQuickScan = deep ? 0 : 1;
        untagged = std::make_unique<QUntaggedVolumeThread>();
        std::atomic<bool> ended{false};
        QObject::connect(untagged.get(), &ScanThread::ShowRootChildItems, [&ended](bool) { ended = true; });
        if (!untagged->StartThread(deep))
            return false;
        return Await([&] { return ended.load() && untagged->isFinished(); }, 240000);
    }

    CexFAT exfat;
    CexFAT* savedExFat = nullptr;
    quint8 savedChoice = 0;
    std::unique_ptr<QUntaggedVolumeThread> untagged;
};

// FAT32 without its reserved sectors (one folder only, a table too large for
// the folders' vote), FAT16 and FAT12 without their boot sector (two folders,
// which vote; one, which does not), FAT16 and FAT32 with files in the root
// alone: the FAT scanner's search places the volume, every live file saved equals icat of
// the intact volume, and no other file is written.
TEST_F(UntaggedVolumeSave, FatVolumesWithoutBootSectorAreScannedAsFatAndSavedWhole)
{
    struct Case {
        QString intact;
        int zeroed;
    };
    const std::vector<Case> cases = {
        {FixturePath(QStringLiteral("fat32-tone.img")), 32},
        {MadeFatVolume(dir, QStringLiteral("fat16.img"), QStringLiteral("16"), 2), 1},
        {MadeFatVolume(dir, QStringLiteral("fat12.img"), QStringLiteral("12"), 2), 1},
        {MadeFatVolume(dir, QStringLiteral("fat16-one.img"), QStringLiteral("16"), 1), 1},
        {MadeFatVolume(dir, QStringLiteral("fat12-one.img"), QStringLiteral("12"), 1), 1},
        {MadeFatVolume(dir, QStringLiteral("fat16-root.img"), QStringLiteral("16"), 0), 1},
        {MadeFatVolume(dir, QStringLiteral("fat32-root.img"), QStringLiteral("32"), 0), 32},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.intact.isEmpty()) << "mkfs.fat (dosfstools) and mtools are needed";
        SCOPED_TRACE(qPrintable(c.intact));
        const auto live = LiveFilesByIcat(c.intact);
        ASSERT_GE(live.size(), 2);
        const QString damaged = ZeroedHead(dir, c.intact, QStringLiteral("damaged.img"), c.zeroed);
        ASSERT_FALSE(damaged.isEmpty());
        bool read = true;
        RunHost(QStringLiteral("fls"), {damaged}, &read);
        ASSERT_FALSE(read) << "fls reads no volume there";
        for (const bool deep : {false, true}) {
            SCOPED_TRACE(deep ? "deep" : "quick");
            ASSERT_TRUE(ScanUntagged(damaged, deep));
            EXPECT_EQ(App().bUntaggedScanAs, kDriveFat);
            QSavingFilesThread thread;
            const auto saved = SaveAll(thread);
            // Deleted and carved finds of a deep scan may come on top; every live file is there whole.
            for (auto it = live.cbegin(); it != live.cend(); ++it) {
                ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key()) << " of "
                                                      << qPrintable(QStringList(saved.keys()).join(QLatin1Char(' ')));
                EXPECT_EQ(saved[it.key()], it.value()) << qPrintable(it.key());
            }
            if (!deep) {
                EXPECT_EQ(saved.keys(), live.keys());
                EXPECT_TRUE(thread.AllSaved());
            }
            EXPECT_EQ(thread.FailedFiles(), 0u);
        }
    }
}

// The FAT scanner's own deep scan (a record that still says FAT) of a volume
// without its boot sector and with too few folders to vote places it by the
// FAT copies too, after the boot sectors failed: every live file comes back whole.
TEST_F(UntaggedVolumeSave, TheFatDeepScanAloneAlsoPlacesTheVolumeByItsFatCopies)
{
    const std::vector<std::pair<QString, int>> cases = {
        {FixturePath(QStringLiteral("fat32-tone.img")), 32},
        {MadeFatVolume(dir, QStringLiteral("fat16-root.img"), QStringLiteral("16"), 0), 1},
        {MadeRootRegionVolume(dir, QStringLiteral("fat12-224.img"), 224, false), 1},
    };
    for (const auto& [intact, zeroed] : cases) {
        ASSERT_FALSE(intact.isEmpty()) << "mkfs.fat (dosfstools) and mtools are needed";
        SCOPED_TRACE(qPrintable(intact));
        const auto live = LiveFilesByIcat(intact);
        const QString damaged = ZeroedHead(dir, intact, QStringLiteral("damaged.img"), zeroed);
        ASSERT_FALSE(damaged.isEmpty());
        Scan(damaged, true);
        QSavingFilesThread thread;
        const auto saved = SaveAll(thread);
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            EXPECT_EQ(saved.value(it.key()), it.value()) << qPrintable(it.key());
    }
}

// An exFAT volume without its boot regions holds no FAT layout: the scan goes
// on as the exFAT scanner's and saves what icat reads of the intact volume.
TEST_F(UntaggedVolumeSave, AnExFatVolumeWithoutBootRegionsIsStillScannedAsExFat)
{
    const QString intact = FixturePath(QStringLiteral("exfat-docs-8.img"));
    const auto live = IcatLiveFiles(intact);
    ASSERT_EQ(live.size(), 8);
    const QString damaged = ExFatDamagedCopy(dir, intact, true, false);
    ASSERT_FALSE(damaged.isEmpty());
    ASSERT_TRUE(ScanUntagged(damaged, false));
    EXPECT_EQ(App().bUntaggedScanAs, kDriveExFat);
    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), MarkAll());
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key());
        EXPECT_EQ(saved[it.key()], it.value()) << qPrintable(it.key());
    }
}

// The scan file of an untagged volume scanned as FAT is a FAT scan file; once
// loaded (the program's choice being exFAT's again, as after a restart) its
// files are saved through the FAT scanner as icat reads them.
TEST_F(UntaggedVolumeSave, AScanFileOfAnUntaggedVolumeScannedAsFatLoadsAndSavesAsFat)
{
    const QString intact = FixturePath(QStringLiteral("fat32-tone.img"));
    const auto live = LiveFilesByIcat(intact);
    ASSERT_EQ(live.size(), 3);
    const QString damaged = ZeroedHead(dir, intact, QStringLiteral("damaged.img"), 32);
    ASSERT_TRUE(ScanUntagged(damaged, false));
    ASSERT_EQ(App().bUntaggedScanAs, kDriveFat);
    volume->drive->dwKind = 5;   // an image file: the loader finds it by its path
    const QString file = dir.file(QStringLiteral("untagged.scan"));
    {
        ThreadForSavingScanInfo saver;
        ASSERT_TRUE(RunJob(saver, file, true).completed);
    }
    const QByteArray bytes = FileContents(file);
    ASSERT_GT(bytes.size(), 84);
    EXPECT_EQ(quint8(bytes[84]), ScanFile::kFat);

    App().bUntaggedScanAs = kDriveExFat;
    App().m_pCurrentDrive = nullptr;
    const LoadedScan loaded(file);
    ASSERT_TRUE(loaded.end.shown) << loaded.end.status.toStdString();
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pCurrentDrive->bFileSystem, kDriveUnnamed);
    EXPECT_EQ(App().bUntaggedScanAs, kDriveFat);
    TempDir dest;
    QMap<QString, QByteArray> saved;
    const auto written = SaveAllFiles(dest.path());
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        saved.insert(it.key().section(QLatin1Char('/'), 1).toLower(), it.value());   // below "#Root"
    EXPECT_EQ(saved.keys(), live.keys());
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        EXPECT_EQ(saved.value(it.key()), it.value()) << qPrintable(it.key());
}

// Floppy layouts (a root region of 224 or 112 entries) without their boot
// sector and no folder anywhere: the root region's own bytes tell its size,
// and every file saved equals icat. Where cluster 2 holds zeros nothing tells
// it: no file is saved with other bytes, and the run does not say all saved.
TEST_F(UntaggedVolumeSave, AFloppyRootRegionIsToldByItsBytesOrItsFilesAreNotCountedSaved)
{
    struct Case {
        QString intact;
        bool told;
    };
    const std::vector<Case> cases = {
        {MadeRootRegionVolume(dir, QStringLiteral("fat12-224.img"), 224, false), true},
        {MadeRootRegionVolume(dir, QStringLiteral("fat12-112.img"), 112, false), true},
        {MadeRootRegionVolume(dir, QStringLiteral("fat12-512.img"), 512, false), true},
        {MadeRootRegionVolume(dir, QStringLiteral("fat12-224-zeros.img"), 224, true), false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.intact.isEmpty()) << "mkfs.fat (dosfstools) and mtools are needed";
        SCOPED_TRACE(qPrintable(c.intact));
        const auto live = LiveFilesByIcat(c.intact);
        ASSERT_EQ(live.size(), 3);
        const QString damaged = ZeroedHead(dir, c.intact, QStringLiteral("damaged.img"), 1);
        ASSERT_FALSE(damaged.isEmpty());
        for (const bool deep : {false, true}) {
            SCOPED_TRACE(deep ? "deep" : "quick");
            ASSERT_TRUE(ScanUntagged(damaged, deep));
            QSavingFilesThread thread;
            TempDir dest;
            RunSave(thread, dest.path(), MarkAll());
            const auto saved = ByFileName(FilesUnder(dest.path()));
            // A deep scan's carved finds come under names of their own.
            for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
                if (!deep || live.contains(it.key())) {
                    EXPECT_EQ(it.value(), live.value(it.key())) << qPrintable(it.key());
                }
            }
            if (c.told) {
                EXPECT_EQ(App().bUntaggedScanAs, kDriveFat);
                for (auto it = live.cbegin(); it != live.cend(); ++it)
                    EXPECT_EQ(saved.value(it.key()), it.value()) << qPrintable(it.key());
                if (!deep) {
                    EXPECT_EQ(saved.keys(), live.keys());
                    EXPECT_TRUE(thread.AllSaved());
                }
            } else {
                EXPECT_FALSE(thread.AllSaved());
            }
        }
    }
}

// FAT16 of 4-sector clusters with its boot sector and both FATs zeroed: the
// FAT search cannot place it, and the exFAT walk meets its folders (not the
// root region, which starts with no "." entry). One folder alone tells no
// cluster size: its files are not counted saved. Two that agree place the
// data area, and with it the end of the root region, which its bytes tell:
// every file is saved as icat reads it. With the root region's first sector
// zeroed too, its files are found nowhere: the save is never all saved.
TEST_F(UntaggedVolumeSave, FatFoldersTheExFatWalkMeetsAreSavedOnlyWherePlacedSoundly)
{
    const struct Case {
        int folders;
        bool rootLost;
    } cases[] = {{1, false}, {2, false}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folders);
        SCOPED_TRACE(c.rootLost ? "root region lost" : "root region intact");
        const QString intact = dir.file(QStringLiteral("fat16-s4-%1.img").arg(c.folders));
        QFile::remove(intact);
        ASSERT_TRUE(MakeFormattedImage(intact, 16, QStringLiteral("mkfs.fat"),
                                       {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"), QStringLiteral("4")}));
        bool ok = true;
        const auto put = [&](const QString& file, int bytes, const QString& target) {
            const QString local = dir.file(file);
            QByteArray data;
            for (int i = 0; data.size() < bytes; ++i)
                data += (file + QLatin1Char(' ') + QString::number(i) + QLatin1Char('\n')).toLatin1();
            data.truncate(bytes);
            QFile f(local);
            ok = ok && f.open(QIODevice::WriteOnly) && f.write(data) == bytes;
            f.close();
            RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), intact, local, target}, &ok);
        };
        put(QStringLiteral("ROOTA.TXT"), 3000, QStringLiteral("::/"));
        put(QStringLiteral("ROOTB.TXT"), 5000, QStringLiteral("::/"));
        RunHost(QStringLiteral("mmd"), {QStringLiteral("-i"), intact, QStringLiteral("::/DOCS")}, &ok);
        put(QStringLiteral("DOCA.TXT"), 4000, QStringLiteral("::/DOCS/"));
        put(QStringLiteral("DOCB.TXT"), 7000, QStringLiteral("::/DOCS/"));
        if (c.folders == 2) {
            RunHost(QStringLiteral("mmd"), {QStringLiteral("-i"), intact, QStringLiteral("::/DOCS/OLD")}, &ok);
            put(QStringLiteral("OLDA.TXT"), 2500, QStringLiteral("::/DOCS/OLD/"));
        }
        ASSERT_TRUE(ok) << "mtools is needed";
        QMap<QString, QByteArray> live;
        const auto icat = LiveFilesByIcat(intact);
        for (auto it = icat.cbegin(); it != icat.cend(); ++it)
            live.insert(it.key().section(QLatin1Char('/'), -1).toLower(), it.value());
        const int head = SectorsBeforeRoot(intact) + (c.rootLost ? 1 : 0);
        const QString damaged = ZeroedHead(dir, intact, QStringLiteral("damaged.img"), head);
        ASSERT_FALSE(damaged.isEmpty());
        ASSERT_TRUE(ScanUntagged(damaged, true));
        EXPECT_EQ(App().bUntaggedScanAs, kDriveExFat);
        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll());
        const auto saved = ByFileName(FilesUnder(dest.path()));
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (live.contains(it.key())) {
                EXPECT_EQ(it.value(), live.value(it.key())) << qPrintable(it.key());
            }
        }
        const bool rootFound = c.folders == 2 && !c.rootLost;
        EXPECT_EQ(thread.AllSaved(), rootFound);
        EXPECT_EQ(thread.PartlyReadFolders() != 0, !rootFound) << "the root's files are listed nowhere";
        for (const QString& name : {QStringLiteral("roota.txt"), QStringLiteral("rootb.txt")})
            EXPECT_EQ(saved.contains(name), rootFound) << qPrintable(name);
        for (const QString& name : {QStringLiteral("doca.txt"), QStringLiteral("docb.txt"), QStringLiteral("olda.txt")}) {
            if (c.folders == 1)
                EXPECT_FALSE(saved.contains(name)) << qPrintable(name);
            else
                EXPECT_EQ(saved.value(name), live.value(name)) << qPrintable(name);
        }
        if (rootFound) {
            EXPECT_EQ(saved.keys(), live.keys());
        }
    }
}

} // namespace
