/*
 * Tests the window that lists saved scans and opens one for recovery. The list comes from two
 * QSettings arrays, one for lost-volume scans and one for normal ones; the fixture points
 * QSettings at a temporary directory and writes the scan files the arrays name. Answerer stands in
 * for the user in modal dialogs. The last test runs the whole way: it scans a volume on a loop
 * device, saves the scan, loads it with the disk in place, moved, replaced and gone, and compares
 * recovered files with what other tools read.
 */
#include "recovery/engine/fs/hfs/HfsTestVolume.h"
#include "SavedScanBytes.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "recovery/gui/results/WindowLookup.h"
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanSummary.h"

#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/SourceIdentity.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/save/SavingWindows.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Each entry is stored under the array's own name, and a separate key ending in Count holds the
// counter. The counter is independent of the number of paths: ten paths with a counter of 12 make
// an array that has wrapped. QSettings itself adds the size key when the array is ended.
void StoreArray(const QString& array, const QStringList& paths, int counter)
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    settings.beginWriteArray(array);
    for (int i = 0; i < paths.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(array, paths.at(i));
    }
    settings.endArray();
    settings.setValue(array + QStringLiteral("Count"), counter);
}

// Reads the items and not the display, so hidden columns such as the path can be checked too.
QStringList Column(const QTreeWidget* list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

int SelectedRows(const QTreeWidget* list)
{
    return int(list->selectedItems().size());
}

// Modal dialogs of the window: the file chooser takes `choose` (and notes the
// folder it opened in), every message is noted by its text and closed.
struct Answerer {
    QString choose;
    QString openedIn;
    QString destination;   // what the saving window is given
    QStringList messages;

    // The callback holds this object's address, so the object must stay where it is while dialogs
    // can open. Its fields are read when a dialog appears, which lets a test change the answers
    // between steps.
    Answerer()
    {
        SetModalAnswerer([this](QDialog& dialog) {
            // The destination is put straight into the field, without the browse step that would
            // enable the button, so the button is enabled by hand; a click on a disabled button
            // does nothing.
            if (auto* saving = qobject_cast<QSavingMainWindow*>(&dialog)) {
                saving->ui.DestinationLineEdit->setText(destination);
                saving->ui.StartRecoveryButton->setEnabled(true);
                saving->ui.StartRecoveryButton->click();
                return saving->result();
            }
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                openedIn = files->directory().absolutePath();
                files->selectFile(choose);
                // accept() is protected in QFileDialog but public in QDialog, hence the cast; the
                // call is virtual and still runs the chooser's own version.
                static_cast<QDialog*>(files)->accept();
                return files->result();
            }
            if (auto* small = qobject_cast<ExtendedSmallMessageDlg*>(&dialog))
                messages << WithoutPathMarks(small->ui.textEdit->toPlainText()).trimmed();
            else if (auto* medium = qobject_cast<ExtendedMediumMessageDlg*>(&dialog))
                messages << WithoutPathMarks(medium->ui.textEdit->toPlainText()).trimmed();
            else
                messages << QString::fromLatin1(dialog.metaObject()->className());
            // A dialog of another type is noted by its class name, so an unexpected one shows up
            // in messages instead of passing unseen.
            return int(QDialog::Accepted);
        });
    }
    ~Answerer() { SetModalAnswerer({}); }
};

class LoadScanWindowTest : public ::testing::Test
{
protected:
    // The path has to be set before a QSettings object is made, as it has no effect on existing
    // ones. From then on reads and writes go to this test's own directory, not to the user's
    // settings.
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).clear();
    }

    QString Normal(const QString& name, const QString& drive)
    {
        const QString path = files.file(name);
        EXPECT_TRUE(WriteSavedScan(path, {false, 512, QStringLiteral("2026-12-1 Tue 10:00:00"), drive}));
        return path;
    }
    // The last argument decides how the drive name is shown: kinds 5 and 8 treat it as an image
    // path and show the file name only, 1 shows it as it is, and 9 shows nothing.
    QString Lost(const QString& name, const QString& drive, quint8 searchedKind)
    {
        const QString path = files.file(name);
        EXPECT_TRUE(WriteSavedScan(path, {true, 512, QStringLiteral("2026-12-2 Wed 11:00:00"), drive, searchedKind}));
        return path;
    }

    TempDir settingsDir;
    TempDir files;
};

} // namespace

// Lost-volume rows first, then the normal ones, each array in index order (the
// normal one has wrapped: its counter passed 10), each path once; missing files
// and files of the wrong kind are left out. The first row alone is selected and current.
TEST_F(LoadScanWindowTest, ListComesFromTheStoredArrays)
{
    const QString image = Lost(QStringLiteral("image.lvs"), QStringLiteral("/images/old disk.dmg"), 5);
    const QString other = Lost(QStringLiteral("other.lvs"), QStringLiteral("Other"), 9);
    QStringList normal;
    for (int i = 0; i < 8; ++i)
        normal << Normal(QStringLiteral("scan%1").arg(i), QStringLiteral("Drive %1").arg(i));
    // The same path twice must give one row, so three entries make two rows.
    StoreArray(QStringLiteral("LostVolumeSaveScan"), {image, image, other}, 3);
    // Index order after wrapping: a duplicate, a missing file, a lost-volume file in the normal array.
    StoreArray(QStringLiteral("SaveScanInformation"),
               {normal[6], normal[7], normal[0], normal[1], normal[2], normal[2], files.file("gone"), image, normal[3],
                normal[4]},
               12);

    LoadScanWindow w;
    w.InitPage();
    const QTreeWidget* list = w.ScanList();
    // Of the ten normal entries, the second normal[2], the missing file and the lost-volume image
    // drop out, which leaves seven rows after the two lost-volume ones.
    EXPECT_EQ(Column(list, LoadScanWindow::PathColumn),
              (QStringList{image, other, normal[6], normal[7], normal[0], normal[1], normal[2], normal[3], normal[4]}));
    // 6 marks a lost-volume scan and 7 a normal one; CurrentScanKind gives the same number for the
    // chosen row.
    EXPECT_EQ(Column(list, LoadScanWindow::TypeColumn),
              (QStringList{"6", "6", "7", "7", "7", "7", "7", "7", "7"}));
    EXPECT_EQ(Column(list, LoadScanWindow::DriveColumn).mid(0, 3),
              (QStringList{"old disk.dmg", "", "Drive 6"}));
    const QTreeWidgetItem* row = list->topLevelItem(2);
    EXPECT_EQ(row->text(LoadScanWindow::NameColumn), QStringLiteral("scan6\n(%1)").arg(files.path()));
    EXPECT_EQ(row->text(LoadScanWindow::TimeColumn), QStringLiteral("2026-12-1 Tue 10:00:00"));
    // 2,560 + 2,678 + 1,024 bytes; a lost-volume file has no drive record: 3,584 bytes.
    EXPECT_EQ(row->text(LoadScanWindow::SizeColumn), QStringLiteral("6.11 KB "));
    EXPECT_EQ(list->topLevelItem(0)->text(LoadScanWindow::SizeColumn), QStringLiteral("3.5 KB "));
    EXPECT_EQ(SelectedRows(list), 1);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(w.CurrentScanPath(), image);
    EXPECT_EQ(w.CurrentScanKind(), 6);
    EXPECT_TRUE(w.RecoverButton()->isEnabled());
    EXPECT_TRUE(w.RemoveButton()->isEnabled());
    EXPECT_TRUE(list->isColumnHidden(LoadScanWindow::TypeColumn));
    EXPECT_TRUE(list->isColumnHidden(LoadScanWindow::PathColumn));
}

TEST_F(LoadScanWindowTest, EmptyStoreListsNothing)
{
    LoadScanWindow w;
    w.InitPage();
    EXPECT_EQ(w.ScanList()->topLevelItemCount(), 0);
    EXPECT_TRUE(w.CurrentScanPath().isEmpty());
    EXPECT_FALSE(w.RemoveButton()->isEnabled());
}

TEST_F(LoadScanWindowTest, AddRemoveAndReset)
{
    const QString first = Normal(QStringLiteral("first.scan"), QStringLiteral("One"));
    const QString second = Normal(QStringLiteral("second.scan"), QStringLiteral("Two"));
    StoreArray(QStringLiteral("SaveScanInformation"), {first, second}, 2);
    const QString added = Normal(QStringLiteral("added.scan"), QStringLiteral("Three"));
    const QString image = Normal(QStringLiteral("disk.IMG"), QStringLiteral("Four"));
    const QString text = files.file("notes.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // At 8,192 bytes the file is longer than a normal saved scan of 6,262, so it is turned
        // down for its content and not for being short.
        f.write(QByteArray(8192, 'x'));
    }
    LoadScanWindow w;
    w.InitPage();
    Answerer answers;
    // The chooser is answered inside click(), so the list can be checked as soon as this returns.
    const auto add = [&](const QString& path) {
        answers.choose = path;
        w.AddButton()->click();
    };

    add(second);
    EXPECT_EQ(answers.openedIn, QDir::homePath());
    EXPECT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), (QStringList{first, second})) << "listed already";

    add(added);
    EXPECT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), (QStringList{first, second, added}));
    EXPECT_EQ(w.CurrentScanPath(), added);
    EXPECT_TRUE(w.ScanList()->topLevelItem(2)->isSelected());

    // The content is a valid saved scan; the name alone rules it out, in capitals too. It is
    // refused without a message, and the selection is cleared while the current path stays at the
    // row added before.
    add(image);
    EXPECT_EQ(w.ScanList()->topLevelItemCount(), 3) << "a disk image is never a saved scan";
    EXPECT_EQ(SelectedRows(w.ScanList()), 0);
    EXPECT_EQ(w.CurrentScanPath(), added);
    EXPECT_TRUE(answers.messages.isEmpty());

    add(text);
    EXPECT_EQ(w.ScanList()->topLevelItemCount(), 3);
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].startsWith(QStringLiteral("It is not a valid scan file.")));

    // The refused files left nothing selected, so the row to remove has to be chosen first.
    w.ScanList()->topLevelItem(0)->setSelected(true);
    w.RemoveButton()->click();
    EXPECT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), (QStringList{second, added}));
    EXPECT_FALSE(w.RecoverButton()->isEnabled()) << "nothing is selected any more";
    add(first);
    EXPECT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), (QStringList{second, added, first}));

    // The list goes back to the two stored paths in their stored order: the added row is gone and
    // the removed one is in its old place.
    w.ResetButton()->click();
    EXPECT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), (QStringList{first, second}));
}

// A device load the page did not ask for leaves the page taking presses: a
// row is chosen and added, and "<" leaves, while the list is refreshed.
TEST_F(LoadScanWindowTest, ADeviceLoadLeavesThePageTakingPresses)
{
    const QString first = Normal(QStringLiteral("first.scan"), QStringLiteral("One"));
    const QString added = Normal(QStringLiteral("added.scan"), QStringLiteral("Two"));
    StoreArray(QStringLiteral("SaveScanInformation"), {first}, 1);
    LoadScanWindow w;
    w.show();
    w.InitPage();
    Answerer answers;
    // OnWidgetDisable and OnLoadingDrive are called directly as the start and the end of a device
    // load. Everything between the two calls happens while the list counts as being refreshed.
    w.OnWidgetDisable();
    EXPECT_TRUE(w.StatusLabel()->isVisible()) << "the page tells that the list is refreshed";
    answers.choose = added;
    ASSERT_TRUE(w.AddButton()->isEnabled());
    w.AddButton()->click();
    EXPECT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), (QStringList{first, added}));
    // Adding a file selects its row, so the selection is emptied first; the count of 1 then
    // belongs to the row chosen here.
    w.ScanList()->clearSelection();
    w.ScanList()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(SelectedRows(w.ScanList()), 1);
    w.OnLoadingDrive();
    EXPECT_FALSE(w.StatusLabel()->isVisible());
    w.OnWidgetDisable();
    ASSERT_TRUE(w.BackButton()->isEnabled());
    w.BackButton()->click();
    EXPECT_FALSE(w.isVisible());
    // Ends the second refresh as well, which was still open when the page was left.
    w.OnLoadingDrive();
}

// Which file each validator takes, and the drive name and time a row then shows.
TEST_F(LoadScanWindowTest, ValidatorsTellTheKindsApart)
{
    struct Case {
        const char* what;
        SavedScanLayout layout;
        int cut;       // bytes kept; 0: all
        bool normal;
        bool lost;
        const char* drive;
    };
    const QString time = QStringLiteral("2026-12-3 Thu 12:00:00");
    // Each refused row departs from a good file in one respect: the last letter of the first text,
    // a second text that is too long, a kind of the other layout (12 in a normal file, 11 in a
    // lost-volume one), or a cut after 5,300 bytes. A refused file must fail both validators, not
    // just its own.
    const Case cases[] = {
        {"normal, 512-byte sectors", {false, 512, time, "Macintosh HD"}, 0, true, false, "Macintosh HD"},
        {"normal, 2048-byte sectors", {false, 2048, time, "Disc"}, 0, true, false, "Disc"},
        {"first text differs", {false, 512, time, "X", 1, 0, "Corvane Bramkin - Best Data Recovery Softwarf"}, 0,
         false, false, ""},
        {"second text runs on", {false, 512, time, "X", 1, 0, "Corvane Bramkin - Best Data Recovery Software",
                                 "(C) Corvane Information Sysytems Ltd."}, 0, false, false, ""},
        {"normal layout, lost-volume kind", {false, 512, time, "X", 1, 12}, 0, false, false, ""},
        {"cut inside the source area", {false, 512, time, "X"}, 5300, false, false, ""},
        {"lost volume of a disk", {true, 512, time, "Disk One", 1}, 0, false, true, "Disk One"},
        {"lost volume of an image (5)", {true, 512, time, "/images/a b.dmg", 5}, 0, false, true, "a b.dmg"},
        {"lost volume of an image (8)", {true, 512, time, "/x/y.sparseimage", 8}, 0, false, true, "y.sparseimage"},
        {"lost volume of another kind", {true, 512, time, "Nine", 9}, 0, false, true, ""},
        {"lost-volume layout, normal kind", {true, 512, time, "X", 1, 11}, 0, false, false, ""},
    };
    LoadScanWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = SavedScanBytes(c.layout);
        if (c.cut)
            bytes.truncate(c.cut);
        const QString path = files.file(QStringLiteral("case"));
        QFile f(path);
        // All cases share one path, so the previous content must be truncated away, or a shorter
        // file would keep the tail of a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out the buffered bytes before the validators open the file by its path.
        f.close();
        EXPECT_EQ(w.IsNormalScanFile(path), c.normal);
        EXPECT_EQ(w.IsLostVolumeScanFile(path), c.lost);
        if (c.lost || c.normal) {
            StoreArray(c.lost ? QStringLiteral("LostVolumeSaveScan") : QStringLiteral("SaveScanInformation"), {path}, 1);
            w.InitPage();
            ASSERT_EQ(w.ScanList()->topLevelItemCount(), 1);
            EXPECT_EQ(w.ScanList()->topLevelItem(0)->text(LoadScanWindow::DriveColumn), QString::fromUtf8(c.drive));
            EXPECT_EQ(w.ScanList()->topLevelItem(0)->text(LoadScanWindow::TimeColumn), time);
            // Without this the path would stay in the array of the previous kind, and the next
            // case would no longer start from an empty store.
            QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).clear();
        }
    }
    // A file that cannot be read is no saved scan: neither a missing one nor a folder.
    for (const QString& path : {files.file(QStringLiteral("missing")), files.path()}) {
        EXPECT_FALSE(w.IsNormalScanFile(path));
        EXPECT_FALSE(w.IsLostVolumeScanFile(path));
    }
}

TEST_F(LoadScanWindowTest, SizeTexts)
{
    // The unit follows from the byte count before the number is formatted: one byte short of a
    // megabyte is still 1023.99 KB, and one byte short of a gigabyte is 1024 MB. Decimals are cut,
    // as 5,000,000,000 bytes are 4.656 GB and show as 4.65, and trailing zeros are dropped.
    const std::pair<long long, const char*> cases[] = {
        {0, "0 KB"},           {1023, "0.99 KB"},           {1536, "1.5 KB"},
        {1048575, "1023.99 KB"}, {1048576, "1 MB"},         {1073741823, "1024 MB"},
        {1073741824, "1 GB"},  {5000000000LL, "4.65 GB"},
    };
    LoadScanWindow w;
    for (const auto& c : cases)
        EXPECT_EQ(w.SizeOfDrive(c.first), QString::fromLatin1(c.second)) << c.first;
}

namespace {

// The HFS+ volume of hfsplus-tree.iso in the first partition of a disk image.
QString MakeHfsDisk(const TempDir& dir)
{
    // An empty result means that some step failed. Start and length come in 512-byte sectors; the
    // volume is copied to sector 2048 of the new disk, which is byte 1,048,576.
    const QString iso = FixturePath(QStringLiteral("hfsplus-tree.iso"));
    quint64 start = 0, length = 0;
    if (!MmlsPartition(iso, 512, QStringLiteral("Apple_HFS"), &start, &length))
        return QString();
    const QString disk = dir.file(QStringLiteral("hfs-disk.img"));
    // MakePartitionedImage returns an error text, so empty is success here.
    if (!MakePartitionedImage(disk, 12, "label: dos\nstart=2048, type=af\n").isEmpty())
        return QString();
    // The disk is opened for reading and writing because WriteOnly alone would truncate it and
    // lose the partition table just made.
    QFile in(iso), out(disk);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite) || !in.seek(qint64(start) * 512)
        || !out.seek(2048 * 512))
        return QString();
    const QByteArray volume = in.read(qint64(length) * 512);
    return out.write(volume) == volume.size() ? disk : QString();
}

} // namespace

// A scan of a volume on a loop device is saved; with the device attached the
// saved-scan window opens it in a new results window with the same tree, and
// with it detached it names the medium to connect.
TEST_F(LoadScanWindowTest, OpeningASavedScanLooksForItsDrive)
{
    // Declared first and so destroyed last, after the attached loop devices below have been let
    // go.
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString disk = MakeHfsDisk(dir);
    ASSERT_FALSE(disk.isEmpty()) << "could not build the HFS+ disk image";
    // Held by pointer so that the test can detach the disk in the middle of its run with reset().
    auto loop = std::make_unique<AttachedLoop>(disk);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    const QString label =
        HostToolOutput(QStringLiteral("blkid"), {"-o", "value", "-s", "LABEL", loop->node() + "p1"}).trimmed();
    ASSERT_EQ(label, QStringLiteral("TREE"));

    GlobalApp& app = App();
    ReloadDriveList();
    Drive* volume = nullptr;
    {
        // The list is walked under its lock. Only entries with a parent are considered, which
        // leaves out whole disks, and the walk stops at the first one whose name matches the
        // label.
        QMutexLocker lock(&DriveListLock());
        for (Drive* d = pDriveListStart; d && !volume; d = d->pNext)
            if (d->dwParentId != 0 && GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes) == label)
                volume = d;
    }
    ASSERT_NE(volume, nullptr) << "the drive list has no volume named " << label.toStdString();
    // Whatever the test's end, the program's scanner and results window come back.
    struct Restore {
        // The pointers are read when the object is made, before the test puts in its own. A failed
        // ASSERT returns from the test at once, so putting them back is left to the destructor.
        MacFileSys* scanner = App().m_pMacFileSys;
        ScanResults* results = App().m_pScanResults;
        ~Restore()
        {
            App().m_pMacFileSys = scanner;
            App().m_pScanResults = results;
            App().m_pCurrentDrive = nullptr;
        }
    } restore;
    MacFileSys scanner(nullptr);
    app.m_pMacFileSys = &scanner;
    app.m_pCurrentDrive = volume;
    app.bAllCategories = 1;
    app.bRecoverEverything = 1;
    Answerer answers;
    answers.choose = dir.file(QStringLiteral("tree scan"));

    // A QPointer turns null when the window is deleted, which is how the test later sees that the
    // old results window is really gone.
    QPointer<ScanResults> first = new ScanResults(nullptr);
    app.m_pScanResults = first;
    first->InitScanPage();
    first->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(first); }));
    EXPECT_TRUE(HasSourceIdentity(*volume)) << "the scan notes what its source is";
    const QStringList tree = TreeTexts(*first);
    ASSERT_GT(tree.size(), 10);
    first->OnSaveScanWindow();
    // The path joins the recent list when the window hears that the file was written.
    ASSERT_TRUE(RunUntil([&] {
        // Both conditions are needed: the thread may have ended before the window has handled the
        // news and stored the path. A fresh QSettings is made for each look.
        return !first->ScanInfoThread()->isRunning()
            && QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
                       .value(QStringLiteral("SaveScanInformation/size"))
                       .toInt() == 1;
    }));

    LoadScanWindow w;
    w.show();
    w.InitPage();
    ASSERT_EQ(Column(w.ScanList(), LoadScanWindow::PathColumn), QStringList{answers.choose});
    w.RecoverButton()->click();
    // The wait has two stages. The new window can be picked up only after it has replaced the
    // first one; then the old one must be deleted and the load must reach its end display.
    ASSERT_TRUE(RunUntil([&] { return !w.Reloading() && app.m_pScanResults != first; }));
    QPointer<ScanResults> second = app.m_pScanResults;
    ASSERT_TRUE(RunUntil([&] { return first.isNull() && ScanEnded(second); })) << "the load did not end";
    EXPECT_EQ(TreeTexts(*second), tree);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(w.isVisible());

    // The disk comes back on another loop device, where its MBR partition has
    // no device node: the scan loads again and saves what icat reads.
    const QString oldNode = loop->node();
    // The order matters: detaching the disk frees its node, the filler takes that node, and the
    // disk then has to come back on a different one. The check on oldNode below proves that it
    // did.
    loop.reset();
    const QString filler = dir.file(QStringLiteral("filler.img"));
    ASSERT_TRUE(MakePartitionedImage(filler, 4, "label: dos\n").isEmpty());
    auto taken = std::make_unique<AttachedLoop>(filler, false);
    ASSERT_TRUE(taken->error().isEmpty()) << taken->error().toStdString();
    loop = std::make_unique<AttachedLoop>(disk);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    ASSERT_NE(loop->node(), oldNode);
    // With the partition's node removed, the volume can be reached only through the whole disk at
    // its offset.
    ASSERT_TRUE(QFile::remove(loop->node() + QStringLiteral("p1"))) << "could not take the partition node away";
    answers.choose.clear();
    app.bSavedScanFlag = 1; // no save offer on the way back
    QMetaObject::invokeMethod(second, "OnBack");
    // The button must be enabled before it is clicked, as a click on a disabled one is ignored and
    // the next wait would run out.
    ASSERT_TRUE(RunUntil([&] { return w.isVisible() && !w.Reloading() && w.RecoverButton()->isEnabled(); }));
    w.RecoverButton()->click();
    ASSERT_TRUE(RunUntil([&] { return !w.Reloading() && app.m_pScanResults != second; }));
    QPointer<ScanResults> moved = app.m_pScanResults;
    ASSERT_TRUE(RunUntil([&] { return second.isNull() && ScanEnded(moved); })) << "the load did not end";
    EXPECT_EQ(TreeTexts(*moved), tree);
    TempDir saved;
    // Answerer enters this folder when OnRecover opens the saving window. The messages are emptied
    // so that the first one is the summary of this save.
    answers.destination = saved.path();
    answers.messages.clear();
    moved->OnRecover();
    // The summary is posted after the thread ends: wait for it, not only the thread.
    ASSERT_TRUE(RunUntil(
        [&] { return moved->SavingFilesThread().isFinished() && !app.bBusy && !answers.messages.isEmpty(); }));
    EXPECT_TRUE(answers.messages[0].startsWith(QStringLiteral("Files are saved successfully")))
        << answers.messages.join(" | ").toStdString();
    int compared = 0;
    // fls lists the whole tree with full paths; the offset is in sectors and points at the
    // partition inside the disk.
    const QStringList args{QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("2048"),
                           loop->node()};
    for (const QString& line : QString::fromUtf8(HostToolBytes(QStringLiteral("fls"), args)).split(QLatin1Char('\n'))) {
        // A line such as "r/r 25:", a tab and "dir/a.txt" gives the path dir/a.txt and the inode
        // 25. Entries that are not regular files, and names starting with a dollar sign, are
        // passed over.
        const QString path = line.section(QLatin1Char('\t'), 1);
        if (!line.startsWith(QLatin1String("r/r ")) || path.isEmpty() || path.startsWith(QLatin1Char('$')))
            continue;
        const QString inode = line.section(QLatin1Char(' '), 1).section(QLatin1Char(':'), 0, 0);
        const QByteArray want =
            HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-o"), QStringLiteral("2048"), loop->node(), inode});
        // icat reads the expected bytes from the device without the program's own code; the saved
        // copy lies at the same path below #Root.
        EXPECT_EQ(FileContents(saved.file(QStringLiteral("#Root/") + path)), want) << path.toStdString();
        ++compared;
    }
    // If the listing were empty the loop would compare nothing and still pass, so at least one
    // file is required.
    EXPECT_GT(compared, 0) << "fls listed no file";
    second = moved;

    // Back in the results window returns here; the drive is gone meanwhile,
    // and another disk is at the place the scan was made at.
    loop.reset();
    // The refusal below is about this node, so the filler must still hold the place where the scan
    // was made.
    ASSERT_EQ(taken->node(), oldNode) << "the filler is not where the scanned disk was";
    answers.messages.clear();
    answers.choose.clear();
    app.bSavedScanFlag = 1; // no save offer on the way back
    QMetaObject::invokeMethod(second, "OnBack");
    ASSERT_TRUE(RunUntil([&] { return w.isVisible() && !w.Reloading() && w.RecoverButton()->isEnabled(); }));
    w.RecoverButton()->click();
    ASSERT_TRUE(RunUntil([&] { return !answers.messages.isEmpty(); }));
    EXPECT_TRUE(answers.messages[0].startsWith("Another disk is at " + oldNode + " now, not the one this scan was made of."))
        << answers.messages[0].toStdString();
    // A load that is refused must leave the current results window in place, for the user can
    // still go back to it.
    EXPECT_EQ(app.m_pScanResults, second) << "the results window is not replaced";

    // Nothing is there any more.
    taken.reset();
    answers.messages.clear();
    // The refused attempt may still be winding up, so the page must be ready again before the next
    // click.
    ASSERT_TRUE(RunUntil([&] { return !w.Reloading() && w.RecoverButton()->isEnabled(); }));
    w.RecoverButton()->click();
    ASSERT_TRUE(RunUntil([&] { return !answers.messages.isEmpty(); }))
        << "results window replaced: " << (app.m_pScanResults != second) << ", reloading: " << w.ReloadThread().isRunning();
    EXPECT_TRUE(answers.messages[0].startsWith(
        QStringLiteral("Please make sure to connect the media whose scan information is being used for recovery.")));
    EXPECT_TRUE(answers.messages[0].contains(QStringLiteral("Drive/Media or Image Name : ")))
        << answers.messages[0].toStdString();
    EXPECT_EQ(app.m_pScanResults, second) << "the results window is not replaced";
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ScanList()->topLevelItemCount(), 1);

    CloseAllScanSummaries();
    // No load replaced this window after the last move, so the test has to delete it itself.
    delete second;
    app.m_mapMac.clear();
    app.bQuickScan = app.bDeepScan = app.bSavedScanFlag = app.bLoadedFromScanFile = 0;
    app.bRecoverEverything = 0;
    // Runs after bRecoverEverything is cleared, so the list is built under the reset setting. The
    // drive list is reloaded last, when both loop devices are detached.
    app.BuildExtensionList();
    ReloadDriveList();
}
