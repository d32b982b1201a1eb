#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "support/hfs/HfsVolumeBuilder.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "../fs/carving/CarvingPass.h"
#include "../fs/fat/FatTestVolume.h"
#include "../fs/hfs/HfsRemnant.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr int kVolumeMiB = 32;
constexpr qint64 kMiB = 1 << 20;
// Where the files' clusters lie: past what an HFS Plus volume's metadata takes.
constexpr qint64 kNtfsKeptFrom = 1 * kMiB;
// A copy of the records, in free space of the volume made over the NTFS one.
constexpr qint64 kRecordsAt = 2 * kMiB;
const char* const kFiles[] = {"sparse.bin", "partial.bin", "plain.bin"};

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

QString InodeOf(const QString& image, const QString& name)
{
    return HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-n"), name, image}).trimmed();
}

// An NTFS volume made by mkntfs over sectors that are not zeros (so a cluster
// never written reads as something else) with a file whose tail ntfstruncate
// left sparse, one whose clusters ntfsfallocate gave past its written bytes,
// and a plain one; the files as icat reads them.
QString MakePartlyWrittenNtfs(const TempDir& dir, QMap<QString, QByteArray>* icat)
{
    const QString image = dir.file(QStringLiteral("ntfs.img"));
    QByteArray fill;
    while (fill.size() < kVolumeMiB * kMiB)
        fill += QByteArray("NOT WRITTEN BY NTFS ");
    WriteBytes(image, fill.left(kVolumeMiB * kMiB));
    bool ok = false;
    RunHost(QStringLiteral("mkntfs"), {QStringLiteral("-Q"), QStringLiteral("-F"), QStringLiteral("-q"),
                                       QStringLiteral("-c"), QStringLiteral("4096"), image}, &ok);
    EXPECT_TRUE(ok) << "mkntfs (ntfs-3g) is needed";
    const QByteArray text = YesBytes("written by ntfscp", 10000);
    for (const char* name : kFiles) {
        const QString source = WriteTempFile(dir, QString::fromLatin1(name), text.left(QByteArray(name).size() * 700));
        if (ok)
            RunHost(QStringLiteral("ntfscp"), {QStringLiteral("-q"), image, source, QString::fromLatin1(name)}, &ok);
    }
    if (ok)
        RunHost(QStringLiteral("ntfstruncate"), {QStringLiteral("-f"), image, InodeOf(image, QStringLiteral("sparse.bin")),
                                                 QStringLiteral("128"), QStringLiteral("200000")}, &ok);
    if (ok)
        RunHost(QStringLiteral("ntfsfallocate"), {QStringLiteral("-l"), QStringLiteral("100000"), image,
                                                  QStringLiteral("partial.bin")}, &ok);
    EXPECT_TRUE(ok) << "ntfscp, ntfstruncate and ntfsfallocate (ntfs-3g) are needed";
    for (const char* name : kFiles)
        icat->insert(QString::fromLatin1(name),
                     HostToolBytes(QStringLiteral("icat"), {image, InodeOf(image, QString::fromLatin1(name))}));
    EXPECT_EQ(icat->value(QStringLiteral("sparse.bin")).size(), 200000);
    EXPECT_EQ(icat->value(QStringLiteral("partial.bin")).size(), 100000);
    return ok ? image : QString();
}

// The records of the files, as the $MFT holds them.
QByteArray FileRecords(const QString& ntfs)
{
    const QByteArray mft = HostToolBytes(QStringLiteral("icat"), {ntfs, QStringLiteral("0")});
    QByteArray records;
    for (const char* name : kFiles)
        records += mft.mid(InodeOf(ntfs, QString::fromLatin1(name)).toInt() * 1024, 1024);
    return records;
}

class NtfsRemnantSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSaveFlags();
        savedNtfs = App().m_pNTFileSys;
        App().m_pNTFileSys = &ntfs;
        store.ResetScanState();
    }
    void TearDown() override
    {
        store.ClearResultLists();
        App().m_pNTFileSys = savedNtfs;
        App().m_pMacFileSys = nullptr;
        App().m_mapMac.clear();
        ClearScanFlags();
        ClearSaveFlags();
    }

    // Every file is listed with the data size and saved as icat reads it.
    void ExpectSavedAsIcat(const QMap<QString, QByteArray>& icat)
    {
        for (auto it = icat.cbegin(); it != icat.cend(); ++it) {
            const tagNTDIR* entry = FileNamed(it.key());
            ASSERT_TRUE(entry) << it.key().toStdString();
            EXPECT_EQ(entry->llSize, quint64(it.value().size())) << it.key().toStdString();
        }
        // The files and the folders on the way (partly marked), not the
        // volume's own records that lie on it as well.
        quint32 marked = 0;
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            const bool wanted = !IsFolder(*e) && icat.contains(EntryName(e));
            e->bCheckState = IsFolder(*e) ? 3 : wanted ? 2 : 1;
            marked += wanted ? 1 : 0;
        }
        ASSERT_EQ(marked, quint32(icat.size()));
        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), marked);
        QMap<QString, QByteArray> saved;
        const auto files = FilesUnder(dest.path());
        for (auto f = files.cbegin(); f != files.cend(); ++f)
            saved.insert(QFileInfo(f.key()).fileName(), f.value());
        for (auto it = icat.cbegin(); it != icat.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << it.key().toStdString();
            EXPECT_TRUE(saved[it.key()] == it.value()) << it.key().toStdString();
        }
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
    }

    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};
    TempDir dir;
    NTFileSys ntfs;
    NTFileSys* savedNtfs = nullptr;
    FakeTreeView view;
    ResultStore store{&view};
};

// A FAT16 volume made over the NTFS one: the records left in its clusters
// are listed by the FAT deep scan.
TEST_F(NtfsRemnantSave, SparseAndPartlyWrittenFilesOfAFatVolumesRemnants)
{
    QMap<QString, QByteArray> icat;
    const QString ntfsImage = MakePartlyWrittenNtfs(dir, &icat);
    ASSERT_FALSE(ntfsImage.isEmpty());
    const QString image = dir.file(QStringLiteral("fat-over-ntfs.img"));
    ASSERT_TRUE(QFile::copy(ntfsImage, image));
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                         QStringLiteral("16"), image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";

    CDosPartition fat;
    SilentLink link;
    CDosPartition* savedFat = App().m_pDosPartition;
    App().m_pDosPartition = &fat;
    fat.SetResultStore(&store);
    fat.SetResultsLink(&link);
    const FatTestVolume volume(image);
    App().bDeepScan = 1;
    volume.Initialize(&fat);
    fat.DeepScan();
    ExpectSavedAsIcat(icat);
    App().m_pDosPartition = savedFat;
    fat.Cleanup();
}

// An HFS Plus volume made over the NTFS one, whose free blocks still hold
// the files' clusters and a copy of their records: the HFS deep scan lists them.
TEST_F(NtfsRemnantSave, SparseAndPartlyWrittenFilesOfAnHfsVolumesRemnants)
{
    QMap<QString, QByteArray> icat;
    const QString ntfsImage = MakePartlyWrittenNtfs(dir, &icat);
    ASSERT_FALSE(ntfsImage.isEmpty());
    HfsVolumeOptions options;
    options.minTotalBlocks = kVolumeMiB * kMiB / options.blockSize;
    HfsVolumeBuilder builder(options);
    builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("hfs.txt"), YesBytes("on the HFS Plus volume", 3000));
    const QString image = dir.file(QStringLiteral("hfs-over-ntfs.img"));
    const HfsVolumeLayout layout = builder.Write(image);
    ASSERT_TRUE(layout.error.isEmpty()) << layout.error.toStdString();
    ASSERT_EQ(layout.volumeBytes, quint64(kVolumeMiB * kMiB));
    const qint64 usedBytes = qint64(layout.totalBlocks - layout.freeBlocks) * options.blockSize;
    ASSERT_LT(usedBytes, kNtfsKeptFrom) << "the built volume's blocks in use must lie before the NTFS clusters";
    QFile ntfsFile(ntfsImage);
    ASSERT_TRUE(ntfsFile.open(QIODevice::ReadOnly) && ntfsFile.seek(kNtfsKeptFrom));
    // The NTFS volume's clusters up to the HFS volume's last block (its alternate header).
    const QByteArray kept = ntfsFile.read(kVolumeMiB * kMiB - kNtfsKeptFrom - options.blockSize);
    ASSERT_TRUE(PasteInto(image, kNtfsKeptFrom, kept));
    ASSERT_TRUE(PasteInto(image, kRecordsAt, FileRecords(ntfsImage)));

    HfsTestVolume v(image, 0, quint64(kVolumeMiB * kMiB / 512), 512, false);
    v.fs.SetResultStore(&store);
    App().bDeepScan = 1;
    v.TakeDeepRequest();
    v.fs.DeepScan();
    App().m_pMacFileSys = &v.fs;
    ExpectSavedAsIcat(icat);
}

} // namespace
