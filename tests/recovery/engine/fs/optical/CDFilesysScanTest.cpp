#include "OpticalTestDisc.h"
#include "../ResultListing.h"
#include "TestSupport.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/fs/QCDDVDScanThread.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using Listing = QMap<QString, QString>;

class CDFilesysScan : public ::testing::Test
{
protected:
    void SetUp() override { store.ResetScanState(); }
    void TearDown() override
    {
        store.ClearResultLists();
        App().bStopFlag = 0;
    }

    // Scans the selected test drive into the store.
    std::unique_ptr<CDFilesys> Scan(std::unique_ptr<OpticalDevice> device = nullptr)
    {
        auto fs = std::make_unique<CDFilesys>();
        fs->SetResultStore(&store);
        if (device)
            fs->SetDevice(std::move(device));
        fs->ScanDisc();
        return fs;
    }

    static DiscTrackRecord Track(quint8 number, quint8 mode, quint32 start, quint32 size)
    {
        DiscTrackRecord t;
        t.bTrackNumber = number;
        t.bSectorMode = mode;
        t.bReadable = 1;
        t.dwStart = start;
        t.dwSize = size;
        t.dwEnd = start + size;
        return t;
    }

    static void OneSession(OpticalDeviceRecord* drive, quint8 kind, std::vector<DiscTrackRecord> tracks,
                           quint8 lastAudio = 0)
    {
        qstrcpy(drive->DriveName, "CD-ROM");
        drive->bSessionCount = 1;
        drive->bMediaState = 2;
        drive->disc.bMediaClass = 1;
        drive->disc.bContentKind = kind;
        DiscSessionRecord s;
        s.bSessionNumber = 1;
        s.bFirstTrackMode = tracks.front().bSectorMode;
        s.bLastAudio = lastAudio;
        s.dwStart = tracks.front().dwStart;
        s.dwEnd = tracks.back().dwEnd;
        s.dwLength = s.dwEnd + 1 - s.dwStart;
        s.tracks = std::move(tracks);
        drive->disc.sessions = {s};
    }

    // The test drive takes the description the drive discovery gives the image's disc.
    static void TakeDisc(SelectedTestDrive& test, const QString& image)
    {
        std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(image);
        ASSERT_TRUE(device);
        OpticalDriveContext context;
        OpticalDeviceRecord* registered = RegisterOpticalDrive(&context, *device, "disk9", "disc.iso");
        ASSERT_NE(registered, nullptr);
        test.drive->disc = registered->disc;
        test.drive->bSessionCount = registered->bSessionCount;
        test.drive->bMediaState = registered->bMediaState;
        qstrcpy(test.drive->DriveName, registered->DriveName);
        qstrcpy(test.drive->VolumeName, registered->VolumeName);
    }

    ResultStore store;
};

} // namespace

TEST_F(CDFilesysScan, IsoImageAsADiscGivesRootSessionAndTrack)
{
    SelectedTestDrive test;
    const QString image = FixturePath(QStringLiteral("optical/plain.iso"));
    TakeDisc(test, image);
    if (HasFatalFailure())
        return;

    quint8 runningDuringScan = 0;
    auto fs = std::make_unique<CDFilesys>();
    fs->SetResultStore(&store);
    fs->SetDevice(OpenOpticalDevice(image));
    QObject::connect(fs.get(), &ScannerSignals::SetProgressValue,
                     [&runningDuringScan] { runningDuringScan = App().bOpticalScanRunning; });
    fs->ScanDisc();

    // The track holds the ISO volume twice, with its own and its Rock Ridge
    // names, and each tree says which file system it is.
    const Listing listing = ResultListing();
    EXPECT_EQ(listing.value("Session 1"), "d");
    EXPECT_EQ(listing.value("Session 1/Track 1"), "d");
    EXPECT_EQ(listing.value("Session 1/Track 1/PLAINVOL (ISO 9660)/A.TXT"), "r 6");
    EXPECT_EQ(listing.value("Session 1/Track 1/PLAINVOL (Rock Ridge)/a.txt"), "r 6");
    EXPECT_EQ(listing.value("Session 1/Track 1/PLAINVOL (Rock Ridge)/sub/b.bin"), "r 5000");
    const tagNTDIR* root = App().m_pEntryList;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(QString::fromUtf16(root->pName, ResultStore::NameLength(root->pName)), "DVD-ROM Drive-PLAINVOL");
    const tagNTDIR* track = root->pNext->pNext;
    EXPECT_EQ(quint64(track->llSize) * 2048, quint64(QFile(image).size()));
    EXPECT_EQ(track->bCameraModel, 1);
    EXPECT_EQ(runningDuringScan, 1);
    EXPECT_EQ(App().bOpticalScanRunning, 0);   // hot-plug refresh is on again
}

// Discs that show one tree and discs that show their files through several
// file systems: a tree of the second kind is named with its file system, so
// that no two trees of a track carry the same name.
TEST_F(CDFilesysScan, TreesOfOneTrackSayWhichFileSystemEachIs)
{
    struct Case {
        const char* image;
        QStringList trees;
    } cases[] = {
        {"optical/level4.iso", {"LEVEL4"}},
        {"optical/joliet.iso", {"JOLIETVOL (ISO 9660)", "JOLIETVOL (Rock Ridge)", "JOLIETVOL (Joliet)"}},
        {"optical/udf-bridge.iso", {"UDFBRIDGE (ISO 9660)", "UDFBRIDGE (UDF)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        store.ClearResultLists();
        store.ResetScanState();
        SelectedTestDrive test;
        const QString image = FixturePath(QLatin1String(c.image));
        TakeDisc(test, image);
        if (HasFatalFailure())
            return;
        auto fs = Scan(OpenOpticalDevice(image));
        QStringList trees;
        const Listing listing = ResultListing();
        for (auto it = listing.cbegin(); it != listing.cend(); ++it) {
            const QStringList parts = it.key().split('/');
            if (parts.size() == 3 && parts[1] == "Track 1" && it.value() == "d")
                trees << parts[2];
        }
        trees.sort();
        QStringList expected = c.trees;
        expected.sort();
        EXPECT_EQ(trees, expected);
    }
}

TEST_F(CDFilesysScan, VideoCdListsFormTwoTracksAsEntries)
{
    SelectedTestDrive test;
    OneSession(test.drive, 2, {Track(1, 2, 0, 1000), Track(2, 60, 1000, 300), Track(3, 60, 1300, 50)});
    auto fs = Scan();
    EXPECT_EQ(ResultListing(), (Listing{{"Session 1", "d"},
                                        {"Session 1/Track 1", "d"},
                                        {"Session 1/Track 2", "r 614400"},
                                        {"Session 1/Track 3", "r 102400"}}));
    EXPECT_EQ(App().dwFileCount, 2u);
    EXPECT_EQ(App().qwFoundSize, 614400u + 102400u);
}

TEST_F(CDFilesysScan, MixedDiscTurnsDataAtItsFirstFormTwoTrack)
{
    SelectedTestDrive test;
    OneSession(test.drive, 3, {Track(1, 15, 0, 1000), Track(2, 15, 1000, 1000), Track(3, 60, 2000, 10)}, 2);
    auto fs = Scan();
    EXPECT_EQ(ResultListing(), (Listing{{"Session 1", "d"}, {"Session 1/Track 3", "r 20480"}}));
    EXPECT_EQ(fs->Disc().bContentKind, 2);

    // Audio tracks before a data track are stepped over; the data track keeps its number.
    store.ClearResultLists();
    store.ResetScanState();
    OneSession(test.drive, 3, {Track(1, 15, 0, 1000), Track(2, 15, 1000, 1000), Track(3, 1, 2000, 10)}, 2);
    fs = Scan();
    EXPECT_EQ(ResultListing(), (Listing{{"Session 1", "d"}, {"Session 1/Track 3", "d"}}));
    EXPECT_EQ(fs->Disc().bContentKind, 3);
}

TEST_F(CDFilesysScan, NothingIsScannedWithoutADiscWithData)
{
    struct Case {
        bool selected;
        int blank;
        quint8 kind;
        bool listed;
    };
    for (const Case& c : {Case{false, 0, 2, false}, Case{true, 1, 2, false}, Case{true, 0, 1, false},
                          Case{true, 0, 2, true}}) {
        SCOPED_TRACE(c.kind * 10 + c.blank);
        store.ClearResultLists();
        store.ResetScanState();
        SelectedTestDrive test;
        if (!c.selected)
            App().m_pOpticalContext->pSelectedDrive = nullptr;
        OneSession(test.drive, c.kind, {Track(1, 1, 0, 100)});
        test.drive->nBlank = c.blank;
        auto fs = std::make_unique<CDFilesys>();
        fs->SetResultStore(&store);
        QCDDVDScanThread thread([&fs]() -> DiscScanner* { return fs.get(); });
        ASSERT_TRUE(thread.StartThread());
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_EQ(!ResultListing().isEmpty(), c.listed);
    }
}

TEST_F(CDFilesysScan, StopBeforeTheTracksKeepsTheSession)
{
    SelectedTestDrive test;
    OneSession(test.drive, 2, {Track(1, 1, 0, 100), Track(2, 1, 100, 100)});
    auto fs = std::make_unique<CDFilesys>();
    fs->SetResultStore(&store);
    QObject::connect(fs.get(), &ScannerSignals::SetStatusMsg, [] { App().bStopFlag = 1; });
    fs->TakeRequest(App().ScanRequestFor(0, 0, QString(), false));
    fs->ScanDisc();
    EXPECT_EQ(ResultListing(), (Listing{{"Session 1", "d"}}));
}

// The disc scan stops on the flag of its own request: the application's stop
// flag stays down, and the scan ends at the same place as a window's Stop.
TEST_F(CDFilesysScan, StopsOnItsRequestsFlag)
{
    SelectedTestDrive test;
    OneSession(test.drive, 2, {Track(1, 1, 0, 100), Track(2, 1, 100, 100)});
    auto fs = std::make_unique<CDFilesys>();
    fs->SetResultStore(&store);
    std::atomic<quint8> stop{0};
    QObject::connect(fs.get(), &ScannerSignals::SetStatusMsg, [&stop] { stop = 1; });
    ScanRequest request;
    request.stop = &stop;
    fs->TakeRequest(request);
    fs->ScanDisc();
    EXPECT_EQ(ResultListing(), (Listing{{"Session 1", "d"}}));
    EXPECT_EQ(App().bStopFlag.load(), 0);
}
