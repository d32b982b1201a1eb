// The advice at the end of a scan follows the scan that ran, whatever ran
// before it in the process: scans started from the image list after a deep scan.
#include "../app/GuiTestSupport.h"
#include "ScanFixture.h"
#include "ScanSummary.h"
#include "RunUntil.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/ScanResults.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tests compare these two texts with the summary's label in full, so a change of wording in
// the results window must be made here as well.
const QString kQuickAdvice = QStringLiteral("In case you do not find what you are looking for, please click on "
                                            "'Deep Scan' at the bottom of the results window for better results.");
const QString kDeepAdvice = QStringLiteral("Deep Scan results will report all data found.");

// Puts a scanner of its own into the global application state for one test and keeps every image
// list window open until the end. TearDown has to undo this in order, because the globals point at
// members that die with the fixture.
class ScanResultsAdvice : public ScanFixture
{
protected:
    void SetUp() override
    {
        // Comes before any settings are touched, so what the test stores goes to the temporary
        // settings folder.
        UseScanSettings();
        GlobalApp& app = App();
        savedScanner = app.m_pDosPartition;
        app.m_pDosPartition = &fs;
        // Every modal question is accepted at once; with nobody to press a button, a dialog would
        // block the scan.
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    }
    // Windows go first, then the drive records, then the scanner, so nothing is taken away while a
    // window that could use it still exists.
    void TearDown() override
    {
        CloseAllScanSummaries();
        lists.clear();
        GlobalApp& app = App();
        delete app.m_pScanResults;
        app.m_pScanResults = nullptr;
        // No exec() loop runs here, so objects given to deleteLater are deleted by this call,
        // while the drive records still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            // The current drive is cleared before the list is freed, both under one lock, so no
            // other holder of the lock finds it pointing at a freed record.
            QMutexLocker lock(&DriveListLock());
            app.m_pCurrentDrive = nullptr;
            FreeDriveList();
        }
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).clear();
        SetModalAnswerer({});
        // The global pointer must leave fs before the fixture, and fs with it, is destroyed.
        app.m_pDosPartition = savedScanner;
        app.bImageSource = 0;
        ResetScanFlags();
        fs.Cleanup();
        ResultStore().ClearResultLists();
    }

    // The image file with the trailer the imaging window writes after the sectors.
    static void AddTrailer(const QString& path, bool volume)
    {
        StoredDrive source{};
        source.dwKind = 1;
        source.bExternal = 1;
        // A volume has a parent disk and so a nonzero parent id; a whole disk has 0.
        source.dwParentId = volume ? 1 : 0;
        source.dwSectorSize = 512;
        source.bFileSystem = 2;
        // The size is read before the trailer is appended, so only the image's own sectors count:
        // a file of 1,048,576 bytes gives 2048. The fixed date keeps the trailer the same on each
        // run.
        const ImageTrailer t = BuildImageTrailer(source, quint64(QFileInfo(path).size()) / 512,
                                                 QDateTime(QDate(2026, 3, 9), QTime(14, 7, 31)));
        QFile f(path);
        // ASSERT_TRUE returns from this helper only, not from the test that called it, and it
        // needs the helper to return void.
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(reinterpret_cast<const char*>(&t), sizeof t);
    }

    // The image list opened anew, as the menu opens it, the row chosen and
    // Scan pressed; the results window once its scan has ended, else null.
    // With `deepSwitch` the configuration offers the deep-scan switch and
    // the user turns it on.
    ScanResults* ScanFromImageList(int top, int child, bool deepSwitch = false)
    {
        {
            // Each path is set to its own value for the sake of the restore: whatever happens to
            // it in this block is undone at the end, after the bundle has gone.
            const ScopedValue<QString> plist(App().strPlistPath, App().strPlistPath);
            const ScopedValue<QString> resources(App().strResourcesPath, App().strResourcesPath);
            std::unique_ptr<Bundle> bundle;
            if (deepSwitch)
                bundle = std::make_unique<Bundle>(Values{{QStringLiteral("DeepScanSlider"), true}});
            // The window has to be built inside the block, while the bundle with the switch
            // setting exists. The list keeps it alive until TearDown, also when later scans open
            // further windows.
            lists.push_back(std::make_unique<LoadImageWindow>());
        }
        LoadImageWindow& w = *lists.back();
        w.InitPage();
        w.show();
        QTreeWidget* tree = w.ImageTree();
        QTreeWidgetItem* row = tree->topLevelItem(top);
        // A child of -1 means the top row itself. A missing top row or child gives null, which is
        // reported below.
        if (row && child >= 0)
            row = row->child(child);
        if (!row) {
            // The ASSERT macros cannot be used in a function that returns a value, so a failure is
            // recorded here and the caller checks for null.
            ADD_FAILURE() << "the image row is not listed";
            return nullptr;
        }
        tree->setCurrentItem(row);
        // Choosing the current item in code sends no click signal, so the click handler is called
        // directly.
        w.OnImageClicked(row, 0);
        if (deepSwitch) {
            DeepScanPanel* panel = w.DeepScanPanel();
            // isHidden tells whether the panel itself was hidden, whatever the state of its
            // parents.
            if (!panel || panel->isHidden()) {
                ADD_FAILURE() << "the deep-scan switch is not offered";
                return nullptr;
            }
            QTest::mouseClick(panel->Switch(), Qt::LeftButton);
            // The switch counts as on only at 100, so events are served until it gets there; Scan
            // is not pressed before that.
            if (!RunUntil([&] { return panel->Switch()->value() == 100; })) {
                ADD_FAILURE() << "the deep-scan switch did not turn on";
                return nullptr;
            }
        }
        // With the older summaries gone, the one found after the scan can only be this scan's.
        CloseAllScanSummaries();
        w.ScanButton()->click();
        // Read after the click, since the pointer may be null or another window's before it.
        ScanResults* results = App().m_pScanResults;
        if (!results || !RunUntil([&] { return ScanEnded(results); })) {
            ADD_FAILURE() << "the scan did not reach its end display";
            return nullptr;
        }
        return results;
    }

    CDosPartition fs;
    CDosPartition* savedScanner = nullptr;
    std::vector<std::unique_ptr<LoadImageWindow>> lists;
};

// With no summary open it returns a placeholder, so the comparison fails with a readable text and
// no null pointer is followed.
QString ShownAdvice()
{
    const MsgInfoDlg* summary = ShownSummary();
    return summary ? summary->DeepScanInfoLabel->text() : QStringLiteral("(no summary shown)");
}

// A FAT32 volume image and the FAT32 volume of an MBR disk image: a quick
// scan of each, then the deep scan the results window offers, then a quick
// scan from the image list again, all in one process.
TEST_F(ScanResultsAdvice, AQuickScanFromTheImageListAfterADeepScanGivesTheQuickAdvice)
{
    TempDir dir;
    const QString volume = dir.file(QStringLiteral("volume.dmg"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("fat32.img")), volume));
    // QFile::copy takes over the permissions too; a read-only fixture would give a copy that
    // AddTrailer could not append to.
    QFile(volume).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Read before the trailer is added, so the partition written below holds the bare volume.
    const QByteArray fat32 = FileContents(volume);
    AddTrailer(volume, true);
    const QString disk = dir.file(QStringLiteral("disk.dmg"));
    const int sectors = int(fat32.size() / 512);
    // The partition starts at sector 2048, which is 1 MiB in. The second extra MiB covers the
    // remainder the division drops: a volume of 33.5 MiB needs 34.5 and gets 35.
    ASSERT_EQ(MakePartitionedImage(disk, 2 + fat32.size() / (1 << 20),
                                   QStringLiteral("label: dos\n2048,%1,c\n").arg(sectors).toUtf8()),
              QString());
    {
        QFile f(disk);
        // ReadWrite keeps the partition table already in the file, where WriteOnly would empty it.
        // The offset must match the start sector in the table; the block closes the file before
        // AddTrailer measures it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(2048 * 512) && f.write(fat32) == fat32.size());
    }
    AddTrailer(disk, false);
    {
        QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        store.beginWriteArray(QStringLiteral("Imaging"), 2);
        // The order here gives the rows of the image list, which the routes below name by index: 0
        // the volume, 1 the disk.
        const QStringList paths{volume, disk};
        for (int i = 0; i < 2; ++i) {
            store.setArrayIndex(i);
            store.setValue(QStringLiteral("Imaging"), paths[i]);
        }
        store.endArray();
    }

    const struct Route {
        const char* what;
        int top, child;
    } routes[] = {{"volume image", 0, -1}, {"Drive 1 of the disk image", 1, 0}};
    for (const Route& r : routes) {
        SCOPED_TRACE(r.what);
        ScanResults* first = ScanFromImageList(r.top, r.child);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ShownAdvice().toStdString(), kQuickAdvice.toStdString());
        // isVisibleTo asks whether the button would show with its window, so the window itself
        // need not be on screen.
        ASSERT_TRUE(first->DeepScanButton->isVisibleTo(first)) << "a quick scan offers the deep scan";

        CloseAllScanSummaries();
        first->DeepScanButton->click();
        ASSERT_TRUE(RunUntil([&] { return ScanEnded(first); })) << "the deep scan did not reach its end display";
        EXPECT_EQ(ShownAdvice().toStdString(), kDeepAdvice.toStdString());

        // The deep scan has just ended in this process, and its state must not colour the new
        // scan's advice. In the second round the first scan also follows a deep one, the last of
        // the round before.
        ScanResults* again = ScanFromImageList(r.top, r.child);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ShownAdvice().toStdString(), kQuickAdvice.toStdString());
        EXPECT_TRUE(again->DeepScanButton->isVisibleTo(again)) << "the scan that ran was a quick one";
        EXPECT_EQ(App().bQuickScan, 1);
        const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
        // The picture is for looking at only; a failed save does not fail the test.
        if (MsgInfoDlg* summary = ShownSummary())
            summary->grab().save(shots.filePath(QStringLiteral("image-list-quick-after-deep-%1.png").arg(r.top)));

        // The switch turned on in the image list asks for the deep scan.
        ScanResults* deep = ScanFromImageList(r.top, r.child, true);
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(ShownAdvice().toStdString(), kDeepAdvice.toStdString());
        EXPECT_FALSE(deep->DeepScanButton->isVisibleTo(deep)) << "the scan that ran was a deep one";
    }
}

} // namespace
