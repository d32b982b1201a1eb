#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/hfs/HfsDeepImage.h"
#include "../fs/hfs/HfsRemnant.h"
#include "../fs/hfs/HfsTestVolume.h"
#include "../fs/carving/CarvingPass.h"
#include "../fs/fat/FatTestVolume.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

// A deep scan of an HFS Plus volume whose free blocks hold FILE records of an
// NTFS volume; the saves go through the program's one NTFS scanner.
class HfsForeignSave : public ::testing::Test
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

    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};
    TempDir dir;
    DeletedHfsImage deleted;
    NTFileSys ntfs;
    NTFileSys* savedNtfs = nullptr;
    FakeTreeView view;
    ResultStore store{&view};
};

// The NTFS file whose record the HFS deep scan met is saved by the NTFS saver
// from the HFS volume's sectors, equal to what icat reads on the NTFS volume
// the record came from.
TEST_F(HfsForeignSave, NtfsRecordFoundByTheDeepScanIsSaved)
{
    const QString ntfsImage = FixturePath(QStringLiteral("hfs-deep-ntfs.img"));
    const QString inode =
        HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-n"), QStringLiteral("Outer/Inner/deep.txt"), ntfsImage})
            .trimmed()
            .section(QLatin1Char('-'), 0, 0);
    const QByteArray expected = HostToolBytes(QStringLiteral("icat"), {ntfsImage, inode});
    ASSERT_FALSE(expected.isEmpty());

    const QString image = deleted.Make(dir, true);
    ASSERT_FALSE(image.isEmpty());
    HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
    v.fs.SetResultStore(&store);
    App().bDeepScan = 1;
    v.TakeDeepRequest();
    v.fs.DeepScan();
    App().m_pMacFileSys = &v.fs;

    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), MarkAll());
    const auto files = FilesUnder(dest.path());
    QStringList found;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key().endsWith(QStringLiteral("NTFS Folder(s)/Outer/Inner/deep.txt")))
            found << it.key();
    ASSERT_EQ(found.size(), 1) << qPrintable(QStringList(files.keys()).join(QLatin1Char(' ')));
    EXPECT_EQ(files[found[0]], expected);
}

// The HFS Plus volume of hfs-deep.iso laid into a 3 MiB image at a sector,
// then a FAT16 volume made over the whole image: the FAT deep scan hands the
// catalog nodes it meets to the HFS scanner, and the HFS saver reads each file
// from where its extents lie, equal to what icat reads on the HFS volume.
// At the image's start the catalog lies under the FAT, so a copy of it is
// pasted past the HFS volume's end; there the volume's block comes from the
// file records alone. Further in, its volume header (or the copy at its end)
// tells where it starts.
TEST_F(HfsForeignSave, HfsFilesFoundByTheFatDeepScanAreSaved)
{
    const QString iso = FixturePath(QStringLiteral("hfs-deep.iso"));
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(iso, 512, QStringLiteral("Apple_HFS"), &start, &length));
    QMap<QString, QByteArray> expected;
    for (const QString& top : {QStringLiteral("Docs"), QStringLiteral("Photos"), QStringLiteral("zfiller.bin")})
        expected.insert(IcatFiles(iso, start, top));
    ASSERT_EQ(expected.size(), 4);
    const QRegularExpression blockLine(QStringLiteral("Allocation Block Size: (\\d+)"));
    const quint32 blockSectors =
        blockLine.match(HostToolOutput(QStringLiteral("fsstat"), {QStringLiteral("-o"), QString::number(start), iso}))
            .captured(1).toUInt() / 512;
    ASSERT_NE(blockSectors, 0u) << "fsstat gave no block size";
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    QFile in(iso);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && in.seek(qint64(start) * 512));
    const QByteArray hfs = in.read(qint64(length) * 512);
    constexpr qint64 kImageBytes = 3 << 20;

    struct Case {
        const char* what;
        quint64 at;            // the HFS volume's first sector in the image
        bool wipeHeader;       // its volume header at byte 1,024 zeroed
        bool catalogPastEnd;   // a copy of its catalog past its end
    } const cases[] = {
        {"at the start, catalog under the FAT", 0, false, true},
        {"64 KiB in", 128, false, false},
        {"64 KiB in, only the header copy at its end", 128, true, false},
    };
    for (const Case& c : cases) {
        TempDir work;
        const QString image = work.file(QStringLiteral("fat-over-hfs.img"));
        {
            QFile out(image);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(kImageBytes));
        }
        ASSERT_TRUE(PasteInto(image, c.at * 512, hfs));
        if (c.wipeHeader) {
            ASSERT_TRUE(PasteInto(image, c.at * 512 + 1024, QByteArray(512, '\0')));
        }
        if (c.catalogPastEnd) {
            ASSERT_TRUE(PasteInto(image, (c.at + length + 64) * 512, remnant.catalog));
        }
        bool ok = false;
        RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-r"), QStringLiteral("16"), QStringLiteral("-R"), QStringLiteral("1"),
                                             QStringLiteral("-s"), QStringLiteral("1"), image}, &ok);
        ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";

        store.ClearResultLists();
        store.ResetScanState();
        MacFileSys mac;
        GlobalApp& app = App();
        app.m_pMacFileSys = &mac;
        CDosPartition fat;
        SilentLink link;
        CDosPartition* savedFat = app.m_pDosPartition;
        app.m_pDosPartition = &fat;
        fat.SetResultStore(&store);
        fat.SetResultsLink(&link);
        const FatTestVolume volume(image);
        app.bDeepScan = 1;
        volume.Initialize(&fat);
        fat.DeepScan();
        EXPECT_EQ(mac.m_llVolumeStart, c.at) << c.what;
        EXPECT_EQ(mac.m_dwSectorsPerBlock, blockSectors) << c.what;

        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll());
        app.m_pDosPartition = savedFat;
        fat.Cleanup();
        app.m_pMacFileSys = nullptr;
        const auto files = FilesUnder(dest.path());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QStringList found;
            for (auto f = files.cbegin(); f != files.cend(); ++f)
                if (f.key().endsWith(QStringLiteral("HFSFolder(s)/") + it.key()))
                    found << f.key();
            ASSERT_EQ(found.size(), 1) << c.what << ": " << qPrintable(it.key()) << " among "
                                       << qPrintable(QStringList(files.keys()).join(QLatin1Char(' ')));
            EXPECT_TRUE(files[found[0]] == it.value()) << c.what << ": " << qPrintable(it.key());
        }
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u) << c.what;
    }
}

} // namespace
