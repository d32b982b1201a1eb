#include "AppFlags.h"
#include "FailingSource.h"
#include "ResultListing.h"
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
    bool DeepScan(const QString& source, bool exFatVolume, quint64 sectors = kSectors)
    {
        store.ClearResultLists();
        store.ResetScanState();
        drive = ImageVolumeDrive(source, exFatVolume ? 3 : 2, 0, sectors);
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
// what was carved before is listed, also from the good part of the window
// being read when it died (the exFAT walk reads this volume in two).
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

// Disks that die where a scan has found things before: a FAT16 folder whose
// parent's folder cluster is zeroed is listed as a lost folder with its file,
// and a picture in the exFAT window in which the disk died is listed.
TEST_F(FailingStretchScan, ADeadDiskListsWhatTheScanFoundBefore)
{
    // FAT16: A/B/kept.txt with A's folder cluster zeroed.
    const QString fatImage = dir.file(QStringLiteral("lost.img"));
    ASSERT_TRUE(MakeFormattedImage(fatImage, kImageMiB, QStringLiteral("mkfs.fat"),
                                   {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"), QStringLiteral("2")}))
        << "mkfs.fat is needed";
    const QString kept = dir.file(QStringLiteral("kept.txt"));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(3000, 'k')) == 3000);
    }
    qputenv("MTOOLS_SKIP_CHECK", "1");
    for (const QStringList& args : {QStringList{QStringLiteral("mmd"), QStringLiteral("-i"), fatImage, QStringLiteral("::/A")},
                                    QStringList{QStringLiteral("mmd"), QStringLiteral("-i"), fatImage, QStringLiteral("::/A/B")},
                                    QStringList{QStringLiteral("mcopy"), QStringLiteral("-i"), fatImage, kept,
                                                QStringLiteral("::/A/B/")}}) {
        bool ok = false;
        RunHost(args.first(), args.mid(1), &ok);
        ASSERT_TRUE(ok) << "mtools is needed: " << args.first().toStdString();
    }
    {
        QFile f(fatImage);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray boot = f.read(kSector);
        const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
        const quint64 root = ReadLE16(b + 14) + quint64(b[16]) * ReadLE16(b + 22);
        ASSERT_TRUE(f.seek(qint64(root * kSector)));
        const QByteArray entries = f.read(kSector);
        const int at = entries.indexOf("A          ");
        ASSERT_EQ(at % 32, 0);
        const quint64 cluster = ReadLE16(reinterpret_cast<const unsigned char*>(entries.constData()) + at + 26);
        ASSERT_TRUE(f.seek(qint64((DataStart(boot, false) + (cluster - 2) * b[13]) * kSector)));
        ASSERT_EQ(f.write(QByteArray(b[13] * int(kSector), '\0')), b[13] * qint64(kSector));
    }

    // exFAT: a picture at sector 40,960 of a 48 MiB volume in 4 KiB clusters.
    const QString exFatImage = dir.file(QStringLiteral("exfat-4k.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("exfat-4k.img")), exFatImage));
    const QString jpeg = dir.file(QStringLiteral("picture.jpg"));
    bool converted = false;
    RunHost(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("240x160"), QStringLiteral("-seed"),
                                        QStringLiteral("5"), QStringLiteral("plasma:fractal"), jpeg},
            &converted);
    ASSERT_TRUE(converted) << "convert (ImageMagick) is needed";
    constexpr qint64 kPictureAt = 40960 * kSector;
    {
        QFile f(exFatImage);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(kPictureAt));
        ASSERT_EQ(f.write(FileContents(jpeg)), QFileInfo(jpeg).size());
    }

    const struct {
        const char* what;
        QString image;
        bool exFatVolume;
        quint64 deadFrom;
    } cases[] = {
        {"FAT16, dead from the middle", fatImage, false, kMiddle},
        {"exFAT, dead from sector 65,536", exFatImage, true, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 deadFrom = c.deadFrom;
        FailingSource source(c.image, [deadFrom](quint64 s) { return s >= deadFrom; });
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        ASSERT_TRUE(DeepScan(source.path(), c.exFatVolume, quint64(QFileInfo(c.image).size()) / kSector));
        EXPECT_TRUE(thread->SourceStoppedAnswering());
        if (c.exFatVolume) {
            EXPECT_EQ(CarvedListed().count(kPictureAt), 1u);
            continue;
        }
        const tagNTDIR* file = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && EntryName(e).compare(QStringLiteral("kept.txt"), Qt::CaseInsensitive) == 0)
                file = e;
        ASSERT_NE(file, nullptr) << "the lost folder's file is listed";
        EXPECT_EQ(file->llSize, 3000);
    }
}

} // namespace
