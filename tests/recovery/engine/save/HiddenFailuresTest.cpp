// What a damaged or dying source and a destination that fills up do to a FAT
// scan and its save: every failure is counted where the end texts read it, and
// no success is claimed.
#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "FailingSource.h"
#include "../fs/AppFlags.h"
#include "../fs/fat/FatTestVolume.h"
#include "../fs/ntfs/NtfsScanListing.h"
#include "../fs/carving/CarvingPass.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

constexpr quint64 kSector = 512;

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

// The 512-byte sectors istat lists for an inode, in order.
QList<quint64> IstatSectors(const QString& image, quint32 inode)
{
    QList<quint64> sectors;
    const QString out = HostToolOutput(QStringLiteral("istat"), {image, QString::number(inode)});
    for (const QString& word :
         out.section(QStringLiteral("Sectors:\n"), 1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        sectors << word.toULongLong();
    return sectors;
}

// A small tmpfs of its own, for a destination that fills up.
class SmallDestination
{
public:
    explicit SmallDestination(const QString& size)
    {
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                        QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir.path()})
            == 0)
            mounted = true;
    }
    ~SmallDestination()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {dir.path()});
    }
    TempDir dir;
    bool mounted = false;
};

template <typename Condition>
bool Await(Condition done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return done();
}

// Files under a folder, by relative path, with their sizes.
QMap<QString, qint64> SizesUnder(const QString& folder)
{
    QMap<QString, qint64> sizes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sizes.insert(QDir(folder).relativeFilePath(it.filePath()), it.fileInfo().size());
    }
    return sizes;
}

class HiddenFailures : public ::testing::Test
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

    // Scans the source as the scan thread does; false when it did not end.
    bool Scan(const QString& source, bool deep, quint64 sectors = 0)
    {
        store.ClearResultLists();
        store.ResetScanState();
        volume = std::make_unique<FatTestVolume>(source);
        if (sectors)
            volume->sectors = volume->drive->llSectorCount = sectors;
        App().bDeepScan = deep ? 1 : 0;
        App().bQuickScan = deep ? 0 : 1;
        thread = std::make_unique<QFileSysThread>([this] { return &fs; });
        std::atomic<bool> ended{false};
        QObject::connect(thread.get(), &ScanThread::ShowRootChildItems, [&ended](bool) { ended = true; });
        if (!thread->StartThread(deep))
            return false;
        return Await([&] { return ended.load() && thread->isFinished(); }, 240000);
    }

    ShippedTypesSelection shipped;
    ResultStore store;
    SilentLink link;
    CDosPartition fs;
    CDosPartition* savedScanner = nullptr;
    std::unique_ptr<FatTestVolume> volume;
    std::unique_ptr<QFileSysThread> thread;
};

// Each way a source or a destination fails, with what the scan's and the
// save's end texts are built from.
TEST_F(HiddenFailures, EndTextsCountWhatFailed)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const auto listing = FatFlsListing(image);
    ASSERT_TRUE(listing.contains(QStringLiteral("many"))) << "fixture fat16.img";
    const QList<quint64> manySectors = IstatSectors(image, listing[QStringLiteral("many")].inode);
    ASSERT_GE(manySectors.size(), 8) << "the folder Many spans several clusters";
    quint32 manyFiles = 0;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        manyFiles += it.key().startsWith(QLatin1String("many/")) && !it->deleted ? 1 : 0;
    ASSERT_EQ(manyFiles, 48u);
    const quint64 sectors = quint64(QFileInfo(image).size()) / kSector;

    // From the first read of the second half on, nothing answers.
    std::atomic<bool> dead{false};
    struct Case {
        const char* name;
        FailingSource::BadSector bad;
        bool deep;
        QString destinationSize;   // empty: a folder of the test's own disk
        bool gone;
        bool partlyRead;
    } cases[] = {
        {"one unreadable directory sector", [&](quint64 s) { return s == manySectors[5]; }, false, {}, false, true},
        {"source failing from the middle",
         [&](quint64 s) {
             if (s >= sectors / 2)
                 dead = true;
             return dead.load();
         },
         true, {}, true, false},
        {"source answering nothing", [](quint64) { return true; }, false, {}, true, false},
        {"destination filling up", [](quint64) { return false; }, false, QStringLiteral("48k"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dead = false;
        FailingSource source(image, c.bad);
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        ASSERT_TRUE(Scan(source.path(), c.deep));

        const bool failingSource = c.destinationSize.isEmpty();
        if (failingSource) {
            EXPECT_GT(thread->ReadFailureCount(), 0u) << "every failed read reaches the scan's count";
        } else {
            EXPECT_EQ(thread->ReadFailureCount(), 0u);
        }
        EXPECT_EQ(thread->SourceStoppedAnswering(), c.gone);
        if (c.gone) {
            EXPECT_GE(thread->ReadFailureCount(), ScanThread::kGoneAfterFailures);
        }
        EXPECT_EQ(App().dwPartlyReadFolders.load(), c.partlyRead ? 1u : 0u);
        if (c.partlyRead) {
            // One sector of the listing is lost, not the folder's 48 files.
            const auto found = FatResultListing();
            quint32 listed = 0;
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                listed += it.key().startsWith(QLatin1String("many/")) && !it->deleted ? 1 : 0;
            EXPECT_LT(listed, manyFiles);
            EXPECT_GE(listed, manyFiles - 5);
            const tagNTDIR* many = nullptr;
            for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
                if (IsFolder(*e) && QString::fromUtf16(e->pName).compare(QLatin1String("Many"), Qt::CaseInsensitive) == 0)
                    many = e;
            ASSERT_TRUE(many);
            EXPECT_EQ(many->bPartlyRead, 1) << "the folder is marked in the results";
        }

        SmallDestination small(c.destinationSize.isEmpty() ? QStringLiteral("64m") : c.destinationSize);
        ASSERT_TRUE(small.mounted) << "mounting a tmpfs needs root";
        int asked = 0;
        SaveHooks hooks;
        hooks.readError = [&asked](int* reply, int*) {
            ++asked;
            *reply = 10;
        };
        QSavingFilesThread saving;
        const quint32 marked = MarkAll();
        RunSave(saving, small.dir.path(), marked, hooks);
        EXPECT_FALSE(saving.AllSaved()) << "no success text after a failure";
        EXPECT_LE(asked, 1) << "the bad-sector question is asked once a save";
        EXPECT_EQ(saving.PartlyReadFolders(), c.partlyRead ? 1u : 0u);
        if (c.gone && marked) {
            EXPECT_GT(saving.IncompleteFiles() + saving.FailedFiles(), 0u) << "the source still does not answer";
        }
        if (!failingSource) {
            // Nothing failed silently: what did not fit is counted, no empty
            // file stays, and a file cut short says so in its name.
            EXPECT_GT(saving.FailedFiles(), 0u);
            EXPECT_EQ(saving.SavedFiles() + saving.FailedFiles() + saving.IncompleteFiles() + saving.SkippedFiles(),
                      marked);
            const auto written = SizesUnder(small.dir.path());
            for (auto it = written.cbegin(); it != written.cend(); ++it) {
                EXPECT_GT(it.value(), 0) << qPrintable(it.key());
                const QString name = QFileInfo(it.key()).fileName();
                const tagNTDIR* e = nullptr;
                for (const tagNTDIR* n = App().m_pEntryList; n && !e; n = n->pNext)
                    if (!IsFolder(*n) && QString::fromUtf16(n->pName) == name)
                        e = n;
                if (e) {
                    EXPECT_EQ(quint64(it.value()), e->llSize) << "a file under its own name is whole: " << qPrintable(name);
                } else {
                    EXPECT_TRUE(name.startsWith(QLatin1String("Incomplete_"))) << qPrintable(name);
                }
            }
        }
    }
}

// A scan that reaches the end of a healthy source reads nothing past it and
// reports no read error, whether the source is a loop device or a file.
TEST_F(HiddenFailures, HealthySourcesScanWithoutReadErrors)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const quint64 sectors = quint64(QFileInfo(image).size()) / kSector;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    FailingSource file(image, [](quint64) { return false; });
    ASSERT_FALSE(file.path().isEmpty()) << file.error().toStdString();
    for (bool deep : {false, true}) {
        for (const QString& source : {loop.node(), file.path()}) {
            SCOPED_TRACE((deep ? "deep scan of " : "quick scan of ") + source.toStdString());
            file.ResetCounts();
            ASSERT_TRUE(Scan(source, deep, sectors));
            EXPECT_EQ(thread->ReadFailureCount(), 0u);
            EXPECT_FALSE(thread->SourceStoppedAnswering());
            EXPECT_GT(App().dwFileCount.load(), 40u);
            if (source == file.path()) {
                EXPECT_EQ(file.ReadsPastEnd(), 0u) << "no scan reads past the end of its source";
            }
        }
    }
}

// The NTFS boot sector's copy lies after the volume: where the volume fills
// its source there is nothing there to read.
TEST_F(HiddenFailures, AnNtfsVolumeThatFillsItsSourceIsNotReadPastItsEnd)
{
    FailingSource file(FixturePath(QStringLiteral("ntfs-files.img")), [](quint64) { return false; });
    ASSERT_FALSE(file.path().isEmpty()) << file.error().toStdString();
    NTFileSys ntfs;
    ntfs.SetResultStore(&store);
    Drive drive = NtfsImageDrive(file.path());
    App().m_pCurrentDrive = &drive;
    QNTFSThread scan([&ntfs] { return &ntfs; });
    ASSERT_TRUE(scan.StartThread(false));
    ASSERT_TRUE(scan.wait(300000));
    App().m_pCurrentDrive = nullptr;
    EXPECT_GT(App().dwFileCount.load(), 0u);
    EXPECT_EQ(scan.ReadFailureCount(), 0u);
    EXPECT_EQ(file.ReadsPastEnd(), 0u);
}

} // namespace
