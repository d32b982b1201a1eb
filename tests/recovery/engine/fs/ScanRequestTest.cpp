#include "AppFlags.h"
#include "ResultListing.h"
#include "TestSupport.h"
#include "carving/CarvingPass.h"
#include "hfs/HfsDeepImage.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kJpegType = 14;   // type ids of the shipped file-type table
constexpr int kPngType = 19;

// A volume with a JPEG and a PNG in its free space: where it lies and the PNG's bytes.
struct SampleVolume {
    QString path;             // empty when it could not be made
    quint64 start = 0;
    quint64 sectors = 0;
    QByteArray png;
};

SampleVolume WholeImage(const QString& image, const QString& png)
{
    return {image, 0, quint64(QFileInfo(image).size()) / 512, FileContents(FixturePath(png))};
}

// An HFS Plus volume whose deleted file's blocks hold a JPEG and a PNG.
SampleVolume DeletedHfs(const TempDir& dir)
{
    DeletedHfsImage deleted;
    const QString image = deleted.Make(dir, false);
    return {image, deleted.start, deleted.sectors, deleted.png};
}

// exFAT with the FAT fixture's JPEG and PNG written into free clusters near the heap's end.
SampleVolume ExFatWithSamples(const TempDir& dir)
{
    QByteArray image = FileContents(FixturePath(QStringLiteral("exfat-4k.img")));
    const QByteArray png = FileContents(FixturePath(QStringLiteral("fat-lost-sample.png")));
    const QByteArray jpeg = FileContents(FixturePath(QStringLiteral("fat-lost-sample.jpg")));
    if (image.size() < 512 || png.isEmpty() || jpeg.isEmpty())
        return {};
    const auto* boot = reinterpret_cast<const unsigned char*>(image.constData());
    const quint64 heap = ReadLE32(boot + 88);
    const quint64 clusters = ReadLE32(boot + 92);
    const quint64 sectorsPerCluster = 1ull << boot[109];
    const auto place = [&](quint64 cluster, const QByteArray& bytes) {
        image.replace(qsizetype((heap + (cluster - 2) * sectorsPerCluster) * 512), bytes.size(), bytes);
    };
    place(clusters - 40, png);
    place(clusters - 20, jpeg);
    const QString path = dir.file(QStringLiteral("exfat-samples.img"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
        return {};
    f.close();
    return {path, 0, quint64(image.size()) / 512, png};
}

struct RequestCase {
    const char* what;
    quint8 fileSystem;   // the drive record's code
    std::function<std::unique_ptr<FileSysScanner>()> make;
    std::function<SampleVolume(const TempDir&)> volume;
};

template <typename Scanner>
std::unique_ptr<FileSysScanner> Make()
{
    return std::make_unique<Scanner>();
}

const RequestCase kCases[] = {
    {"HFS+", 0, Make<MacFileSys>, DeletedHfs},
    {"FAT16", 2, Make<CDosPartition>,
     [](const TempDir&) {
         return WholeImage(FixturePath(QStringLiteral("fat-lost16.img")), QStringLiteral("fat-lost-sample.png"));
     }},
    {"exFAT", 3, Make<CexFAT>, ExFatWithSamples},
    {"NTFS", 4, Make<NTFileSys>,
     [](const TempDir&) {
         return WholeImage(FixturePath(QStringLiteral("ntfs-deep.img")), QStringLiteral("ntfs-deep-sample.png"));
     }},
    {"APFS", 6, Make<CApfs>,
     [](const TempDir&) {
         return WholeImage(FixturePath(QStringLiteral("apfs.img")), QStringLiteral("apfs-sample2.png"));
     }},
};

// Carved files by their folder under "Raw Data": the sizes found.
QMap<QString, QList<quint64>> CarvedSizes()
{
    QMap<QString, QList<quint64>> carved;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        const QString path = ResultPath(e);
        if (!IsFolder(*e) && path.startsWith(QStringLiteral("Raw Data/")))
            carved[path.section(QLatin1Char('/'), 1, 1)].append(e->llSize);
    }
    return carved;
}

struct QuickCase {
    const char* what;
    const char* image;
    quint8 fileSystem;
    const char* partition;   // mmls description of the volume; null: the whole image
    std::function<std::unique_ptr<FileSysScanner>()> make;
};

const QuickCase kQuickCases[] = {
    {"HFS+", "hfsplus-tree.iso", 0, "Apple_HFS", Make<MacFileSys>},
    {"FAT16", "fat16.img", 2, nullptr, Make<CDosPartition>},
    {"exFAT", "exfat-4k.img", 3, nullptr, Make<CexFAT>},
    {"NTFS", "ntfs-tree.img", 4, nullptr, Make<NTFileSys>},
};

// The files of a listing by path.
QSet<QString> Files(const QMap<QString, QString>& listing)
{
    QSet<QString> files;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (it.value() != QStringLiteral("d"))
            files.insert(it.key());
    return files;
}

class ScanRequestWins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = std::atomic_load(&App().m_SelectedFileTypes);
        store.ResetScanState();
    }
    void TearDown() override
    {
        std::atomic_store(&App().m_SelectedFileTypes, saved);
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    // A quick scan of the case's volume through a request of these kinds;
    // the listing it leaves.
    QMap<QString, QString> QuickScan(const QuickCase& c, const FileKindChoice& kinds)
    {
        const QString image = FixturePath(QString::fromLatin1(c.image));
        Drive drive = ImageVolumeDrive(image, c.fileSystem, c.partition);
        const quint64 start = drive.llStartSector;
        const quint64 sectors = drive.llSectorCount;
        App().m_pCurrentDrive = &drive;
        SetScanFlags(true, false);
        store.ClearResultLists();
        store.ResetScanState();

        ScanRequest request = App().ScanRequestFor(start, start + sectors, image, false);
        request.kinds = kinds;
        std::unique_ptr<FileSysScanner> fs = c.make();
        fs->SetResultStore(&store);
        fs->Reset();
        fs->Initialize(request);
        fs->StartScan();
        const QMap<QString, QString> listing = ResultListing();
        fs->FreeScanData();
        App().m_pCurrentDrive = nullptr;
        return listing;
    }

    SelectedFileTypesPtr saved;
    ResultStore store;
    TempDir dir;
};

} // namespace

// The application holds a quick scan that would carve only JPEGs; each
// scanner is run deep through a request that asks for PNGs only: the deep
// flag and the types of the request decide, so the volume's PNG is carved at
// its own length and no JPEG is.
TEST_F(ScanRequestWins, DeepFlagAndTypesComeFromTheRequest)
{
    for (const RequestCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const SampleVolume v = c.volume(dir);
        ASSERT_FALSE(v.path.isEmpty()) << "the volume could not be made";
        ASSERT_FALSE(v.png.isEmpty()) << "the sample PNG is missing";
        Drive drive = ImageVolumeDrive(v.path, c.fileSystem, v.start, v.sectors);
        App().m_pCurrentDrive = &drive;
        SetScanFlags(true, false);
        App().bScannerFlagC = 0;
        std::atomic_store(&App().m_SelectedFileTypes, ShippedTypes({kJpegType}));
        store.ClearResultLists();
        store.ResetScanState();

        ScanRequest request = App().ScanRequestFor(v.start, v.start + v.sectors, v.path, false);
        request.deep = true;
        request.types = ShippedTypes({kPngType});
        std::unique_ptr<FileSysScanner> fs = c.make();
        fs->SetResultStore(&store);
        fs->Reset();
        fs->Initialize(request);
        fs->DeepScan();

        const auto carved = CarvedSizes();
        EXPECT_TRUE(carved.value(QStringLiteral("PNG")).contains(quint64(v.png.size())))
            << "carved: " << qPrintable(QStringList(carved.keys()).join(QLatin1Char(' ')));
        EXPECT_FALSE(carved.contains(QStringLiteral("JPEG")));
        EXPECT_EQ(App().bDeepScan, 0);
        fs->FreeScanData();
        App().m_pCurrentDrive = nullptr;
    }
}

// The application wants every kind of file; a quick scan through a request
// that wants text files only lists exactly the text files of the same scan
// left unfiltered.
TEST_F(ScanRequestWins, QuickScanListsTheRequestsKinds)
{
    FileKindChoice textOnly;
    textOnly.all = false;
    textOnly.some = true;
    textOnly.extensions = QStringList{QStringLiteral("TXT")};
    for (const QuickCase& c : kQuickCases) {
        SCOPED_TRACE(c.what);
        QSet<QString> texts;
        for (const QString& path : Files(QuickScan(c, FileKindChoice())))
            if (path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
                texts.insert(path);
        ASSERT_FALSE(texts.isEmpty()) << "the volume holds text files";
        EXPECT_EQ(Files(QuickScan(c, textOnly)), texts);
        EXPECT_EQ(App().bAllCategories, 1);
    }
}
