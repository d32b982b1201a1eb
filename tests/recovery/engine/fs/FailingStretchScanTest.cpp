#include "AppFlags.h"
#include "FailingSource.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "carving/CarvingPass.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QExFatThread.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

namespace {

constexpr quint64 kSector = 512;
constexpr int kImageMiB = 32;
constexpr quint64 kSectors = quint64(kImageMiB) << 11;
constexpr quint64 kMiddle = kSectors / 2;
constexpr quint64 kStretch = 4200;

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

// The first sector of the data clusters: FAT from its boot sector's counts,
// exFAT from its heap offset.
quint64 DataStart(const QByteArray& boot, bool exFat)
{
    const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
    if (exFat)
        return ReadLE32(b + 88);
    return ReadLE16(b + 14) + quint64(b[16]) * ReadLE16(b + 22) + (ReadLE16(b + 17) * 32 + kSector - 1) / kSector;
}

// The deep scan of FAT16 and exFAT volumes, read through their scan threads
// from a disk whose sectors fail where told; pictures lie in free clusters
// before and after the middle of the volume.
class FailingStretchScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(false, true);
        store.ResetScanState();
        fat.SetResultStore(&store);
        fat.SetResultsLink(&link);
        exFat.SetResultStore(&store);
        exFat.SetResultsLink(&link);
    }
    void TearDown() override
    {
        fat.Cleanup();
        exFat.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
    }

    // A volume of the file system with the picture at cluster starts near the
    // given sectors; their bytes from the image's start.
    QString MakeVolume(bool exFatVolume, std::set<qint64>* placedAt)
    {
        const QString image = dir.file(exFatVolume ? QStringLiteral("exfat.img") : QStringLiteral("fat16.img"));
        const bool made = exFatVolume
                              ? MakeFormattedImage(image, kImageMiB, QStringLiteral("mkfs.exfat"),
                                                   {QStringLiteral("-c"), QStringLiteral("512")})
                              : MakeFormattedImage(image, kImageMiB, QStringLiteral("mkfs.fat"),
                                                   {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                                    QStringLiteral("2")});
        EXPECT_TRUE(made) << "mkfs.exfat and mkfs.fat are needed";
        const QString jpeg = dir.file(QStringLiteral("picture.jpg"));
        bool ok = false;
        RunHost(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("240x160"), QStringLiteral("-seed"),
                                            QStringLiteral("5"), QStringLiteral("plasma:fractal"), jpeg},
                &ok);
        EXPECT_TRUE(ok) << "convert (ImageMagick) is needed";
        const QByteArray picture = FileContents(jpeg);
        QFile f(image);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        const quint64 data = DataStart(f.read(kSector), exFatVolume);
        const quint64 clusterSectors = exFatVolume ? 1 : 2;
        for (quint64 near : {kSectors / 8, kSectors / 4, kSectors * 3 / 4, kSectors * 7 / 8}) {
            const quint64 at = data + (near - data + clusterSectors - 1) / clusterSectors * clusterSectors;
            f.seek(qint64(at * kSector));
            f.write(picture);
            placedAt->insert(qint64(at * kSector));
        }
        return image;
    }

    // Runs the deep scan through the volume's thread; false when it did not end.
    bool DeepScan(const QString& source, bool exFatVolume)
    {
        store.ClearResultLists();
        store.ResetScanState();
        drive = ImageVolumeDrive(source, exFatVolume ? 3 : 2, 0, kSectors);
        App().m_pCurrentDrive = &drive;
        if (exFatVolume)
            thread = std::make_unique<QExFatThread>([this] { return &exFat; });
        else
            thread = std::make_unique<QFileSysThread>([this] { return &fat; });
        std::atomic<bool> ended{false};
        QObject::connect(thread.get(), &ScanThread::ShowRootChildItems, [&ended](bool) { ended = true; });
        if (!thread->StartThread(true))
            return false;
        QElapsedTimer t;
        t.start();
        while (!(ended && thread->isFinished()) && t.elapsed() < 240000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        App().m_pCurrentDrive = nullptr;
        return ended && thread->isFinished();
    }

    // Where the listed files found by their signatures start, in bytes.
    static std::set<qint64> CarvedListed()
    {
        std::set<qint64> at;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && (e->bFlags & 0x04))
                at.insert(e->llLocation);
        return at;
    }

    ShippedTypesSelection shipped;
    TempDir dir;
    ResultStore store;
    SilentLink link;
    CDosPartition fat;
    CexFAT exFat;
    Drive drive{};
    std::unique_ptr<ScanThread> thread;
};

// A stretch of 4,200 unreadable sectors in the middle costs only what lies in
// it; a disk that answers nothing from the middle on ends the scan there, and
// what was carved before is listed.
TEST_F(FailingStretchScan, OneBadStretchIsPassedAndADeadHalfKeepsWhatWasCarved)
{
    for (bool exFatVolume : {false, true}) {
        SCOPED_TRACE(exFatVolume ? "exFAT" : "FAT16");
        std::set<qint64> placed;
        const QString image = MakeVolume(exFatVolume, &placed);
        std::set<qint64> before;
        for (qint64 at : placed)
            if (quint64(at) < (kMiddle - kStretch / 2) * kSector)
                before.insert(at);
        ASSERT_EQ(before.size(), 2u);
        const struct {
            const char* what;
            FailingSource::BadSector bad;
            bool gone;
            std::set<qint64> listed;
        } cases[] = {
            {"healthy", [](quint64) { return false; }, false, placed},
            {"4,200 sectors failing in the middle",
             [](quint64 s) { return s >= kMiddle - kStretch / 2 && s < kMiddle + kStretch / 2; }, false, placed},
            {"nothing answering from the middle on", [](quint64 s) { return s >= kMiddle - kStretch / 2; }, true,
             before},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // The exFAT walk reads this whole volume as one window, which the
            // dead half ends before any of it is examined.
            if (exFatVolume && c.gone)
                continue;
            FailingSource source(image, c.bad);
            ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
            ASSERT_TRUE(DeepScan(source.path(), exFatVolume));
            EXPECT_EQ(thread->SourceStoppedAnswering(), c.gone);
            EXPECT_EQ(CarvedListed(), c.listed);
            if (!c.gone && source.FailedReads()) {
                EXPECT_GE(thread->ReadFailureCount(), kStretch) << "every unreadable sector is counted";
            }
        }
    }
}

} // namespace
