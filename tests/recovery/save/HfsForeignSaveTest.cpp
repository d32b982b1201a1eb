#include "SaveTestSupport.h"
#include "TestSupport.h"
#include "../fs/hfs/HfsDeepImage.h"
#include "../fs/hfs/HfsTestVolume.h"
#include "../fs/carving/CarvingPass.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/results/FakeTreeView.h"
#include "recovery/results/ResultStore.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QByteArray Icat(const QStringList& args)
{
    QProcess icat;
    icat.start(QStringLiteral("icat"), args);
    EXPECT_TRUE(icat.waitForFinished(60000) && icat.exitCode() == 0) << "The Sleuth Kit's icat is needed";
    return icat.readAllStandardOutput();
}

// A deep scan of an HFS Plus volume whose free blocks hold FILE records of an
// NTFS volume; the saves go through the program's one NTFS scanner.
class HfsForeignSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalApp& app = App();
        savedTypes = std::atomic_load(&app.m_SelectedFileTypes);
        std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
        app.bAllCategories = 1;
        app.bRecoverEverything = 1;
        app.BuildExtensionList();
        app.bListMode = 1;
        app.m_hashEntryAux.clear();
        savedNtfs = app.m_pNTFileSys;
        app.m_pNTFileSys = &ntfs;
        store.ResetScanState();
    }
    void TearDown() override
    {
        store.ClearResultLists();
        GlobalApp& app = App();
        std::atomic_store(&app.m_SelectedFileTypes, savedTypes);
        app.m_pNTFileSys = savedNtfs;
        app.m_pMacFileSys = nullptr;
        app.m_mapMac.clear();
        app.m_hashEntryAux.clear();
        app.bDeepScan = app.bQuickScan = app.bStopFlag = app.bBusy = 0;
        app.bRecoverEverything = 0;
        app.bListMode = 0;
        app.BuildExtensionList();
        app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
        app.m_CurrentMarkedTotals = ListCounters();
    }

    TempDir dir;
    DeletedHfsImage deleted;
    NTFileSys ntfs;
    NTFileSys* savedNtfs = nullptr;
    SelectedFileTypesPtr savedTypes;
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
    const QByteArray expected = Icat({ntfsImage, inode});
    ASSERT_FALSE(expected.isEmpty());

    const QString image = deleted.Make(dir, true);
    ASSERT_FALSE(image.isEmpty());
    HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
    v.fs.SetResultStore(&store);
    App().bDeepScan = 1;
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

} // namespace
