/*
 * Drives the results window through saving a scan to a file, loading it into a second window,
 * keeping the list of recent scans and refusing a destination on the source volume. The fixture
 * answers dialogs in code: a file dialog gets the member scanPath, so a test sets that path before
 * it triggers the save action. Scans, saves and loads end asynchronously, and RunUntil waits for
 * the state a test needs. The windows share the program-wide App() object and the result store,
 * which TearDown resets for the next test.
 */
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "WindowLookup.h"
#include "HfsScanFixture.h"
#include "RunUntil.h"
#include "ScanSummary.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/mount.h>

namespace {

// The array and the value inside an entry have the same name, so Qt keeps the first entry under
// SaveScanInformation/1/SaveScanInformation. With no array stored, beginReadArray returns 0 and
// the list is empty.
QStringList RecentScans()
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    QStringList paths;
    const int n = settings.beginReadArray(QStringLiteral("SaveScanInformation"));
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        paths << settings.value(QStringLiteral("SaveScanInformation")).toString();
    }
    settings.endArray();
    return paths;
}

// Matches on the visible text at any depth below the window; nullptr means no action carries that
// text.
QAction* SaveScanAction(const ScanResults& window)
{
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QStringLiteral("Save Scan"))
            return a;
    return nullptr;
}

// An HFS+ scan in one results window, saved, then loaded into a second one.
class ScanResultsScanFile : public HfsScanFixture
{
protected:
    void SetUp() override
    {
        // Drive kind 5: the image file is the source.
        ASSERT_TRUE(OpenHfs(QStringLiteral("hfsplus-tree.iso"), 5, QStringLiteral("TESTHFS")));
        // The file dialog takes the test's path; every message is closed.
        SetModalAnswerer([this](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                fileDialogTitles << files->windowTitle();
                // scanPath is read when the dialog opens, not when the answerer is set, so a test
                // may choose the path after SetUp.
                files->selectFile(scanPath);
                // QFileDialog::accept is protected while the same virtual function is public in
                // QDialog. The cast lets the call compile and still runs the QFileDialog override.
                static_cast<QDialog*>(files)->accept();
                return files->result();
            }
            return int(QDialog::Accepted);
        });
    }
    // Posted deletions run first: a window that goes away there leaves its QPointer null, and the
    // delete below then does nothing. Both windows go before CloseHfs, and the answerer stays in
    // place until they are gone.
    void TearDown() override
    {
        CloseAllScanSummaries();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete first;
        delete second;
        GlobalApp& app = App();
        SetModalAnswerer({});
        // volume->fs is a member of the volume and must not be deleted here. A different scanner,
        // such as one left after a load, is freed; a null pointer is harmless to delete.
        if (app.m_pMacFileSys != &volume->fs)
            delete app.m_pMacFileSys;
        app.bSavedScanFlag = app.bLoadedFromScanFile = 0;
        app.m_pCurrentDrive = nullptr;
        CloseHfs();
        ResultStore().ClearResultLists();
    }

    TempDir scans;
    QString scanPath;
    QStringList fileDialogTitles;
    QPointer<ScanResults> first;
    QPointer<ScanResults> second;
};

} // namespace

TEST_F(ScanResultsScanFile, SaveScanFromTheMenuThenLoadingItShowsTheSameTree)
{
    scanPath = scans.file(QStringLiteral("tree scan"));
    first = new ScanResults(nullptr);
    first->InitScanPage();
    EXPECT_FALSE(SaveScanAction(*first)->isEnabled());
    first->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(first); }));
    const QStringList tree = TreeTexts(*first);
    // Guards the comparison at the end: two empty trees would be equal too.
    ASSERT_GT(tree.size(), 10);
    ASSERT_TRUE(SaveScanAction(*first)->isEnabled());

    SaveScanAction(*first)->trigger();
    // Waits for the window as well as the thread, since the checks below read state that belongs
    // to both.
    ASSERT_TRUE(RunUntil([&] { return !first->ScanInfoThread()->isRunning() && !SaveScanAction(*first)->isEnabled(); }));
    EXPECT_TRUE(QFileInfo(scanPath).size() > 6262);
    EXPECT_EQ(RecentScans(), QStringList{scanPath});
    EXPECT_EQ(App().bSavedScanFlag, 1);
    EXPECT_EQ(fileDialogTitles, QStringList{"Save Scan Information"}) << "a title in words";

    // A new window, as the saved-scan window opens one, after the source check.
    first->hide();
    // The load must not find the first scan's scanner here. It also lets TearDown tell volume->fs
    // from whatever scanner the load leaves behind.
    App().m_pMacFileSys = nullptr;
    second = new ScanResults(nullptr);
    second->InitScanPage();
    ASSERT_TRUE(second->ScanInfoThread()->CheckScanFileHeader(scanPath));
    second->StartLoadingSavedScan(scanPath);
    EXPECT_FALSE(SaveScanAction(*second)->isEnabled());
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(second); })) << "the load did not reach its end display";
    EXPECT_EQ(TreeTexts(*second), tree);
    EXPECT_FALSE(SaveScanAction(*second)->isEnabled()) << "a loaded scan is not saved again";
    second->show();
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    EXPECT_TRUE(second->grab().save(shots.filePath("loaded-scan.png")));
}

// Adds eleven paths to a list of ten places. The eleventh goes back to the first place and
// replaces /scans/1, so reading in stored order gives 11, 2, 3 and so on up to 10.
TEST_F(ScanResultsScanFile, RecentScansKeepTheLastTenInARing)
{
    for (int i = 1; i <= 11; ++i)
        ScanResults::AddSavedScanToRecent(QStringLiteral("/scans/%1").arg(i));
    QStringList expected{QStringLiteral("/scans/11")};
    for (int i = 2; i <= 10; ++i)
        expected << QStringLiteral("/scans/%1").arg(i);
    EXPECT_EQ(RecentScans(), expected);
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    // The count keeps growing past the ring's size: after eleven additions it is 11 while the
    // array size stays 10.
    EXPECT_EQ(settings.value(QStringLiteral("SaveScanInformationCount")).toInt(), 11);
    EXPECT_EQ(settings.value(QStringLiteral("SaveScanInformation/size")).toInt(), 10);
    EXPECT_FALSE(ScanResults::DefaultScanFileName().contains(QLatin1Char(':')));
    EXPECT_TRUE(ScanResults::DefaultScanFileName().startsWith(QStringLiteral("Save Scan Information (")));
}

// The scan file is never written onto the volume being recovered: here the
// drive record names a loop device whose ext4 volume is mounted where the
// user chose to save.
TEST_F(ScanResultsScanFile, SavingTheScanOntoTheSourceIsRefused)
{
    // Declared first and so destroyed last, after the loop device below has been released.
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString backing = dir.file(QStringLiteral("volume.img"));
    {
        QFile f(backing);
        // 16 << 20 is 16 MiB; resize gives the file its length without writing the contents.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(16 << 20));
    }
    bool ok = false;
    // The target is a plain file rather than a block device; -F keeps mkfs.ext4 from objecting to
    // that.
    RunHost(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), backing}, &ok);
    ASSERT_TRUE(ok) << "mkfs.ext4 is missing or failed";
    // Declared after dir, so the device is let go before the directory with its backing file is
    // removed.
    AttachedLoop loop(backing, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString mountPoint = dir.file(QStringLiteral("mnt"));
    QDir().mkpath(mountPoint);
    ASSERT_EQ(::mount(loop.node().toUtf8().constData(), mountPoint.toUtf8().constData(), "ext4", 0, nullptr), 0)
        << "mounting the test volume needs root and ext4: " << std::strerror(errno);

    // The scan has to run while the drive record still names the HFS+ source. The record is
    // changed afterwards, because the loop device holds an empty ext4 volume with nothing to find.
    first = new ScanResults(nullptr);
    first->InitScanPage();
    first->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(first); }));
    CloseAllScanSummaries();
    // The scan's drive record now names the mounted device.
    Drive* drive = volume->drive.get();
    // The path and its byte length are updated together, as the record keeps them in separate
    // fields.
    drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, loop.node());
    scanPath = mountPoint + QStringLiteral("/tree scan");
    QStringList shown;
    SetModalAnswerer([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            files->selectFile(scanPath);
            static_cast<QDialog*>(files)->accept();
            return files->result();
        }
        if (auto* text = dialog.findChild<QTextEdit*>())
            shown << WithoutPathMarks(text->toPlainText()).simplified();
        return int(QDialog::Accepted);
    });
    // The answerer refers to locals of this test. This guard is declared after them and so runs
    // before they are destroyed, and before TearDown can open another dialog.
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    SaveScanAction(*first)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(first->ScanInfoThread()->isRunning());
    // value(0) yields an empty string when no message came, so a missing refusal fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(shown.value(0), QStringLiteral("Source and destination volume are same. This will lead to data loss. "
                                             "Please select another location as destination."));
    EXPECT_FALSE(QFileInfo::exists(scanPath));
    EXPECT_TRUE(RecentScans().isEmpty() || !RecentScans().contains(scanPath));
    EXPECT_TRUE(SaveScanAction(*first)->isEnabled()) << "the scan can still be saved elsewhere";
    ::umount(mountPoint.toUtf8().constData());
}
