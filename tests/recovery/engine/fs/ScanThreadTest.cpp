#include "hfs/HfsTestVolume.h"

#include "common/Drive.h"
#include "common/SectorRead.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/FileSysScanner.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/fs/QCDDVDScanThread.h"
#include "recovery/engine/fs/QExFatThread.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/ThreadMacFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "FailingSource.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

// A scanner that reports once per entry point; its deep scan runs until stopped.
class FakeScanner : public FileSysScanner
{
public:
    void Initialize(const ScanRequest& request) override
    {
        startSector = request.startSector;
        endSector = request.endSector;
        devicePath = request.path;
    }
    void FreeScanData() override {}
    void Reset() override {}
    void StartScan() override
    {
        ++quickScans;
        emit ProcessInfo(QStringLiteral("quick"));
    }
    void DeepScan() override
    {
        emit ProcessInfo(QStringLiteral("deep"));
        deepRunning = true;
        while (!App().bStopFlag)
            QThread::msleep(1);
        deepRunning = false;
    }
    bool FillScanFileHeader(ScanFile::Header*) const override { return false; }
    void WriteScanFileTables(ScanFile::Writer&) const override {}
    void RestoreFromScanFile(const ScanFile::Header&) override {}
    bool ReadScanFileTables(ScanFile::Reader&, const ScanFile::Header&) override { return false; }
    CarvedLocation CarvedFileLocation() const override { return {}; }
    bool EntryByteRuns(const tagNTDIR&, bool, ByteRuns*) override { return false; }

    quint64 startSector = 0;
    quint64 endSector = 0;
    QString devicePath;
    std::atomic<int> quickScans{0};
    std::atomic<bool> deepRunning{false};
};

// Turns the event loop until the condition holds or `ms` have passed.
template <typename Condition>
bool Await(Condition done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return done();
}

struct Counts {
    int processInfo = 0;
    int hidden = 0;
    int completed = 0;
    int stopped = 0;
};

void Listen(ScanThread* thread, Counts* c)
{
    QObject::connect(thread, &ScanThread::HideMacFileSysWidget, [c](const QString&) { ++c->hidden; });
    QObject::connect(thread, &ScanThread::ShowRootChildItems, [c](bool ok) { ++(ok ? c->completed : c->stopped); });
}

class ScanThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App().bStopFlag = 0;
        App().m_pCurrentDrive = nullptr;
        App().bImageSource = 0;
    }
    void TearDown() override { App().m_pCurrentDrive = nullptr; }

    FakeScanner scanner;
};

TEST_F(ScanThreads, StopMidJobThenStartAgainDeliversEachSignalOnce)
{
    QFileSysThread thread([this] { return &scanner; });
    Counts c;
    Listen(&thread, &c);
    QObject::connect(&thread, &RelayScanThread::ShowProcessInfo, [&c](const QString&) { ++c.processInfo; });

    ASSERT_TRUE(thread.StartThread(true));
    ASSERT_TRUE(Await([&] { return scanner.deepRunning.load(); }));
    EXPECT_FALSE(thread.StartThread(false)) << "a start during a job is refused, not queued";
    App().bStopFlag = 1;
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.hidden == 1; }));
    EXPECT_EQ(c.stopped, 1);
    EXPECT_EQ(App().bStopFlag, 0);
    EXPECT_EQ(App().bBusy, 0);

    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.hidden == 2; }));
    EXPECT_EQ(c.processInfo, 2) << "each job's scanner signal arrives once";
    EXPECT_EQ(c.completed, 1);
    EXPECT_EQ(scanner.quickScans, 1);
}

TEST_F(ScanThreads, StopLeftFromAnEarlierJobDoesNotSkipTheNext)
{
    QNTFSThread thread([this] { return &scanner; });
    Counts c;
    Listen(&thread, &c);
    App().bStopFlag = 1;
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.hidden == 1; }));
    EXPECT_EQ(scanner.quickScans, 1);
    EXPECT_EQ(c.completed, 1);
}

// Reads the listed sectors of its source in its quick scan, as a scanner of a failing medium does.
class ReadingScanner : public FakeScanner
{
public:
    void StartScan() override
    {
        char sector[512];
        for (qint64 s : sectors) {
            if (stopWhenAsked && App().bStopFlag)
                return;
            ReadDiskForUnicode(source, s, sector, sizeof sector, 0, 512);
            ++read;
        }
    }
    QString source;
    QList<qint64> sectors;
    bool stopWhenAsked = false;
    quint64 read = 0;
};

TEST_F(ScanThreads, FailedReadsOfAJobReachTheWindowAndAreCounted)
{
    TempDir dir;
    QFile image(dir.file("eight-sectors.img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(8 * 512, 'x'));
    image.close();
    ReadingScanner reading;
    reading.source = image.fileName();
    QFileSysThread thread([&reading] { return &reading; });
    Counts c;
    Listen(&thread, &c);
    QStringList shown;
    QObject::connect(&thread, &ScanThread::ReadErrorInfo, [&shown](const QString& text) { shown << text; });

    struct Case {
        QString source;
        QList<qint64> sectors;
        quint64 failures;
    } cases[] = {
        {image.fileName(), {0, 7}, 0},           // all there
        {image.fileName(), {0, 8, 20, 7}, 0},    // at and past the end: nothing there, no failure
        {dir.file("gone.img"), {20, 3}, 2},      // a medium that is gone
    };
    quint64 total = 0;
    for (const Case& k : cases) {
        shown.clear();
        reading.source = k.source;
        reading.sectors = k.sectors;
        const int ended = c.completed;
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(Await([&] { return thread.isFinished() && c.completed == ended + 1; }));
        EXPECT_EQ(thread.ReadFailureCount(), k.failures);
        total += k.failures;
        if (k.failures)
            EXPECT_EQ(shown.value(0), QStringLiteral("Disk Read Error on sector no 20"));
        else
            EXPECT_TRUE(shown.isEmpty());
    }
    // Outside a job this thread's reads are nobody's concern.
    char sector[512];
    EXPECT_EQ(ReadDiskForUnicode(dir.file("gone.img"), 50, sector, sizeof sector, 0, 512), -1);
    EXPECT_EQ(thread.ReadFailureCount(), 2u);
    EXPECT_EQ(total, 2u);
}

// One bad area, however long, is read past; a source that gives nothing from
// some point on ends the scan there. Read one sector at a time, as the
// retries of a failed window read are.
TEST_F(ScanThreads, ABadStretchIsReadPastAndADeadSourceEndsTheScan)
{
    TempDir dir;
    const quint64 sectors = 16384;
    QFile image(dir.file("disk.img"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly) && image.resize(qint64(sectors) * 512));
    image.close();
    const quint64 middle = sectors / 2;
    struct Case {
        const char* what;
        FailingSource::BadSector bad;
        quint64 failures;
        bool gone;
    } cases[] = {
        {"4,200 sectors failing in the middle",
         [&](quint64 s) { return s >= middle - 2100 && s < middle + 2100; }, 4200, false},
        {"two such stretches, 2 MiB apart", [&](quint64 s) { return s % 8192 >= 2048 && s % 8192 < 2048 + 4200; }, 8400,
         false},
        {"nothing answers from the middle on", [&](quint64 s) { return s >= middle; }, ScanThread::kGoneAfterFailures,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FailingSource source(image.fileName(), k.bad);
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        ReadingScanner reading;
        reading.source = source.path();
        for (quint64 s = 0; s < sectors; ++s)
            reading.sectors << qint64(s);
        reading.stopWhenAsked = true;
        QFileSysThread thread([&reading] { return &reading; });
        Counts c;
        Listen(&thread, &c);
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(Await([&] { return thread.isFinished() && c.hidden == 1; }, 120000));
        EXPECT_EQ(thread.SourceStoppedAnswering(), k.gone);
        EXPECT_EQ(thread.ReadFailureCount(), k.failures);
        EXPECT_EQ(c.completed, k.gone ? 0 : 1);
        EXPECT_EQ(reading.read, k.gone ? middle + k.failures : sectors);
    }
}

// A scanner's warning on the whole scan stays with the thread until its next job.
TEST_F(ScanThreads, NoticesLastUntilTheNextScan)
{
    class NoticingScanner : public FakeScanner
    {
    public:
        void StartScan() override
        {
            if (notice)
                emit ScanNotice(QStringLiteral("1 folder(s) listed only in part"));
            emit ProcessInfo(QStringLiteral("a later status text"));
        }
        bool notice = true;
    } noticing;
    QFileSysThread thread([&noticing] { return &noticing; });
    Counts c;
    Listen(&thread, &c);
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.completed == 1; }));
    EXPECT_EQ(thread.Notices(), QStringList{QStringLiteral("1 folder(s) listed only in part")});
    noticing.notice = false;
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.completed == 2; }));
    EXPECT_TRUE(thread.Notices().isEmpty());
}

TEST_F(ScanThreads, PrepareSourceTakesTheRangeFromTheRecordOrTheImageTrailer)
{
    TempDir dir;
    // A signed trailer after `held` sectors (a sparse file), its count field as given.
    auto writeImage = [&](const QString& name, quint64 countField, quint8 orderByte, quint64 held) {
        QByteArray trailer(516, '\0');
        std::memcpy(trailer.data(), &countField, 8);
        std::memcpy(trailer.data() + 140, kImageSignature, sizeof kImageSignature - 1);
        trailer[515] = char(orderByte);
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(qint64(held) * 512));
        EXPECT_TRUE(f.seek(qint64(held) * 512));
        f.write(trailer);
        return dir.file(name);
    };
    struct Case {
        const char* what;
        quint32 kind, parent;
        quint64 start, count, bytes;
        QString image;
        quint64 wantStart, wantEnd;
    };
    const Case cases[] = {
        {"volume", 1, 3, 2048, 10000, 0, {}, 2048, 12048},
        {"whole disk, counted in 512-byte units", 1, 0, 0, 0, 1000204886016ull, {}, 0, 1953525168ull},
        {"image written little-endian", 5, 0, 0, 7, 0, writeImage("le.img", 4000000, 1, 4000000), 0, 4000000},
        {"image written big-endian", 7, 0, 0, 7, 0, writeImage("be.img", qbswap(quint64(4000000)), 0, 4000000), 0,
         4000000},
        // A damaged trailer must not send the scan past the end of the file.
        {"image whose trailer counts more than it holds", 8, 0, 0, 7, 0, writeImage("over.img", 4000000, 1, 8), 0, 0},
    };
    for (const Case& k : cases) {
        Drive d{};   // zeroed: an unset external byte would stop the source setter
        d.dwKind = k.kind;
        d.dwParentId = k.parent;
        d.llStartSector = k.start;
        d.llSectorCount = k.count;
        d.llTotalBytes = k.bytes;
        d.dwSectorSize = 4096;
        d.dwDevicePathBytes = SetUtf16Field(d.DevicePath, sizeof d.DevicePath,
                                            k.image.isEmpty() ? QStringLiteral("/dev/rdisk9") : k.image);
        d.dwNameBytes = SetUtf16Field(d.DisplayName, sizeof d.DisplayName, k.image);
        ScopedValue<Drive*> current(App().m_pCurrentDrive, &d);
        QExFatThread thread([this] { return &scanner; });
        ASSERT_TRUE(thread.StartThread(false)) << k.what;
        ASSERT_TRUE(thread.wait(5000));
        EXPECT_EQ(scanner.startSector, k.wantStart) << k.what;
        EXPECT_EQ(scanner.endSector, k.wantEnd) << k.what;
    }
}

class FakeDisc : public DiscScanner
{
public:
    DiscState CurrentDisc() const override { return state; }
    void SetDevicePath(bool) override { ++pathSet; }
    void ScanDisc() override { ++scans; }

    DiscState state;
    int pathSet = 0;
    int scans = 0;
};

TEST_F(ScanThreads, OpticalThreadScansOnlyADiscWithData)
{
    struct Case {
        bool present, blank;
        quint8 kind;
        int pathSet, scans;
    };
    const Case cases[] = {{false, false, 2, 0, 0}, {true, true, 2, 0, 0}, {true, false, 1, 1, 0}, {true, false, 2, 1, 1}};
    for (const Case& k : cases) {
        FakeDisc disc;
        disc.state = {k.present, k.blank, k.kind};
        QCDDVDScanThread thread([&disc] { return &disc; });
        App().bSavedScanFlag = 1;
        ASSERT_TRUE(thread.StartThread());
        ASSERT_TRUE(thread.wait(5000));
        EXPECT_EQ(disc.pathSet, k.pathSet);
        EXPECT_EQ(disc.scans, k.scans);
        EXPECT_EQ(App().bSavedScanFlag, 0);
    }
}

TEST_F(ScanThreads, HfsThreadRunsAQuickScanAndReportsItsEnd)
{
    quint64 start = 0, length = 0;
    const QString image = FixturePath(QStringLiteral("hfsplus-apm512.iso"));
    ASSERT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length));
    HfsTestVolume v(image, start, length, 512, false);
    App().bQuickScan = 1;
    ThreadMacFileSys thread([&v] { return &v.fs; });
    Counts c;
    Listen(&thread, &c);
    QString summary;
    QObject::connect(&thread, &ScanThread::HideMacFileSysWidget, [&summary](const QString& s) { summary = s; });
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.hidden == 1; }));
    // The catalog holds the one file: no switch to a deep scan.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Total 292.96 KB in 1 file(s)"))) << summary.toStdString();
    EXPECT_EQ(App().strSourcePath, image);
    EXPECT_EQ(App().bDeepScan, 0);
    EXPECT_EQ(App().dwPhase, 2);
    EXPECT_EQ(App().strPhaseText, QStringLiteral("Phase 2 of 2"));
    ResultStore().ClearResultLists();
    App().bQuickScan = App().bDeepScan = 0;
    App().bScannerFlagC = 0;
}

TEST_F(ScanThreads, HfsQuickScanThatFindsNothingWantedGoesDeepForEveryKind)
{
    quint64 start = 0, length = 0;
    const QString image = FixturePath(QStringLiteral("hfsplus-apm512.iso"));
    ASSERT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length));
    HfsTestVolume v(image, start, length, 512, false);
    // Photos only: the image holds one file, data.bin.
    GlobalApp& app = App();
    app.bRecoverEverything = 0;
    app.bRecoverPhotos = 1;
    app.bQuickScan = 1;
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
    ASSERT_EQ(app.bAllCategories, 0);
    ThreadMacFileSys thread([&v] { return &v.fs; });
    Counts c;
    Listen(&thread, &c);
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(Await([&] { return thread.isFinished() && c.hidden == 1; }));
    EXPECT_EQ(app.bDeepScan, 1);
    // The sector pass finds the volume's catalog nodes, so the deep scan builds its trees.
    EXPECT_EQ(app.strPhaseText, QStringLiteral("Phase 4 of 4"));
    EXPECT_EQ(app.bAllCategories, 1) << "the switch to deep looks for every kind again";
    ResultStore().ClearResultLists();
    app.bRecoverPhotos = 0;
    app.bQuickScan = app.bDeepScan = 0;
    app.bScannerFlagC = 0;
    app.UpdateCategoryFlags();
    app.BuildExtensionList();
}

} // namespace
