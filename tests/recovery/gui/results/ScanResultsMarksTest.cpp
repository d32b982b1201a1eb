/*
 * Checks that ticking files and folders keeps the boxes, the mark stored in each entry, the
 * running totals and the status line in step. The fixture files a small two-file-system result set
 * through a real window; its helpers then set a box and call the slot that handles the click, as
 * the view would. Totals are compared with a fresh count over the global entry list, so an entry
 * subtracted twice or forgotten shows up. The later tests cover the reports of a running save and
 * the clearing of marks when it ends.
 */
#include "TestSupport.h"
#include "RunUntil.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/results/FoundRecord.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSettings>
#include <QThread>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A FAT volume (root 1): A(10) holds a1(100, 4 KB), a2(101) and B(11) > C(12) >
// the deleted c1(120); D(13) holds d1(130, 4 KB). An NTFS file reuses id 100
// under the same parent id.
class ScanResultsMarks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        GlobalApp& app = App();
        drive.bFileSystem = 2;
        app.m_pCurrentDrive = &drive;
        window = std::make_unique<ScanResults>();
        window->ResetScanState();
        // The scan count only goes up here, so each test's results belong to a new scan.
        app.dwScanCountC += 1;
        window->CreateTreeRoot(kModeFat);
        // Parents are filed before what they contain, so every folder is already in the tree when
        // its children arrive.
        Add(Record(10, 1, true, 1), "A");
        Add(Record(100, 10, false, 1, 4096), "a1.txt");
        Add(Record(101, 10, false, 1, 1000), "a2.txt");
        Add(Record(11, 10, true, 1), "B");
        Add(Record(12, 11, true, 1), "C");
        Add(Record(120, 12, false, 1, 500, 0x01), "c1.txt");
        Add(Record(13, 1, true, 1), "D");
        Add(Record(130, 13, false, 1, 4096), "d1.txt");
        // Shares both id and parent id with a1.txt; only the file-system code tells the two apart.
        Add(Record(100, 10, false, 2, 7000), "ntfs.txt");
        // What the end of a scan does for the classic list.
        app.bListMode = 1;
        // Sets the starting totals with everything marked. The folder number comes from the tree
        // items, five here: the root, A, B, C and D.
        window->StoreListCounters(window->CountLeftTreeItems());
    }
    void TearDown() override
    {
        // The lists are cleared through the window, so this must come before the window is
        // destroyed.
        window->ClearResultLists();
        window.reset();
        GlobalApp& app = App();
        // The drive is a member of the fixture, and the global pointer must not outlast it.
        app.m_pCurrentDrive = nullptr;
        app.bListMode = 0;
        app.bBusy = 0;
        app.bDetailsView = app.bThumbView = 0;
    }
    void Add(tagNTDIR record, const QString& name)
    {
        // Adds the record to the found totals that the marks are later measured against; filing it
        // in the tree is the separate step below.
        CountAsFound(record);
        auto buffer = Name(name);
        window->AddEntryToTree(&record, buffer.data(), kModeFat);
    }
    static tagNTDIR* Entry(quint32 id, quint8 fileSystem)
    {
        // One id can have an entry in each file system, so the code has to decide. Null when
        // neither matches.
        for (tagNTDIR* e : App().m_hashEntryById.values(id))
            if (e->bFileSystemCode == fileSystem)
                return e;
        return nullptr;
    }
    QTreeWidgetItem* Left(quint32 id) const { return window->FolderTree()->FindItemById(id); }
    QTreeWidget* Pane() const { return window->DetailsList(); }

    // The folder's rows, as a click on its name in the folder tree shows them.
    void ShowFolder(quint32 id)
    {
        QTreeWidgetItem* folder = Left(id);
        ASSERT_NE(folder, nullptr);
        // Column 0 with the box unchanged, which the slot has to take as a click on the name: it
        // fills the pane and marks nothing.
        window->OnRightTreeWidgetItemShow(folder, 0);
    }
    QTreeWidgetItem* Row(quint32 id) const
    {
        // Column 2 holds the entry id. Only rows now in the pane are found, so the folder has to
        // be shown first.
        for (QTreeWidgetItemIterator it(Pane()); *it; ++it)
            if ((*it)->text(2).toUInt() == id)
                return *it;
        return nullptr;
    }
    // A click on a row's or a folder's box.
    void ClickRow(quint32 id, Qt::CheckState state)
    {
        QTreeWidgetItem* row = Row(id);
        ASSERT_NE(row, nullptr);
        // Qt has already changed the box when a click is reported, so the state is set before the
        // slot is called.
        row->setCheckState(0, state);
        window->CheckedRightTreeWidgetItem(row, 0);
    }
    void ClickLeft(quint32 id, Qt::CheckState state)
    {
        QTreeWidgetItem* item = Left(id);
        ASSERT_NE(item, nullptr);
        // The slot gets the same arguments as for a click on the name; the changed box is all that
        // tells it to mark the sub-tree.
        item->setCheckState(0, state);
        window->OnRightTreeWidgetItemShow(item, 0);
    }
    // The files marked in a list mode, as the totals must count them.
    static ListCounters MarkedFiles(int mode)
    {
        ListCounters sum;
        // Counts from the entries alone and ignores the running totals. Attribute 0x10 is a folder
        // and is left out; a mark of 2 means marked. ListMark picks the mark that belongs to the
        // given list mode.
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!(e->bAttributes & 0x10) && *ScanResults::ListMark(*e, mode) == 2) {
                sum.files += 1;
                sum.bytes += e->llSize;
            }
        return sum;
    }
    void ExpectTotalsMatchMarks(int mode) const
    {
        // Compares files and bytes only. Folders are counted from tree items, which the entry list
        // does not reflect.
        const ListCounters live = window->LiveMarkedCounters(mode);
        const ListCounters marked = MarkedFiles(mode);
        EXPECT_EQ(live.files, marked.files) << "list mode " << mode;
        EXPECT_EQ(live.bytes, marked.bytes) << "list mode " << mode;
    }
    QString Status() const { return window->findChild<QLabel*>(QStringLiteral("BottomMessage"))->text(); }

    TempDir settingsDir;
    Drive drive{};
    std::unique_ptr<ScanResults> window;
    // a1, a2, c1, d1 and the NTFS file. Together they have 16692 bytes.
    const quint32 foundFiles = 5;
    const quint64 foundBytes = 4096 + 1000 + 500 + 4096 + 7000;
};

TEST_F(ScanResultsMarks, UntickingAFileMakesEveryAncestorPartlyCheckedAndTickingRestores)
{
    ShowFolder(10);
    ClickRow(100, Qt::Unchecked);
    EXPECT_EQ(Left(10)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Left(1)->checkState(0), Qt::PartiallyChecked);
    // The codes differ by place: in column 5 of a folder item 2 means partly checked and 0
    // unchecked, while in an entry 2 means marked and 1 unmarked.
    EXPECT_EQ(Left(10)->text(5), "2");
    EXPECT_EQ(Value(Entry(100, 1)->bCheckState), 1);
    EXPECT_EQ(Value(Entry(100, 2)->bCheckState), 2) << "the NTFS file of the same id is not the row's";
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles - 1);
    // 16692 - 4096 leaves 12596 bytes.
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, foundBytes - 4096);

    ClickRow(100, Qt::Checked);
    EXPECT_EQ(Left(10)->checkState(0), Qt::Checked);
    EXPECT_EQ(Left(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles);
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, foundBytes);
}

TEST_F(ScanResultsMarks, SpaceOnARowMarksLikeAClickOnItsBox)
{
    ShowFolder(10);
    QTreeWidgetItem* row = Row(100);
    ASSERT_NE(row, nullptr);
    Pane()->setCurrentItem(row);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Delivered directly to the pane and handled before the call returns, so the checks can follow
    // at once.
    QCoreApplication::sendEvent(Pane(), &space);
    EXPECT_EQ(row->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Value(Entry(100, 1)->bCheckState), 1);
    EXPECT_EQ(Left(10)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles - 1);
}

// Space in the folder tree flips the current folder's box and marks what lies
// below it, as a click on the box does; Space again marks it all back.
TEST_F(ScanResultsMarks, SpaceOnAFolderMarksItsSubtreeAndTotals)
{
    MyLeftTreeWidget* tree = window->FolderTree();
    QTreeWidgetItem* folder = Left(13);
    ASSERT_NE(folder, nullptr);
    tree->setCurrentItem(folder);
    // The key acts on the selected folder, so a current item that was not selected would make the
    // rest meaningless.
    ASSERT_TRUE(folder->isSelected());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(tree, &space);
    EXPECT_EQ(folder->checkState(0), Qt::Unchecked);
    EXPECT_EQ(folder->text(5), "0");
    EXPECT_EQ(Value(Entry(130, 1)->bCheckState), 1) << "d1 leaves the marks with its folder";
    EXPECT_EQ(Left(1)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles - 1);
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, foundBytes - 4096);
    ExpectTotalsMatchMarks(1);

    QCoreApplication::sendEvent(tree, &space);
    EXPECT_EQ(folder->checkState(0), Qt::Checked);
    EXPECT_EQ(Value(Entry(130, 1)->bCheckState), 2);
    EXPECT_EQ(Left(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles);
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, foundBytes);

    // Nothing selected: Space flips nothing beyond what the tree itself does, and marks nothing.
    tree->clearSelection();
    // The view also handles Space for its current item by itself, so clearing the selection alone
    // would not be enough.
    tree->setCurrentItem(nullptr);
    QCoreApplication::sendEvent(tree, &space);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles);
}

TEST_F(ScanResultsMarks, UntickingTheOnlySubfolderLeavesAFolderWithMarkedFilesPartlyChecked)
{
    // Takes out B, C below it and the deleted c1.
    ClickLeft(11, Qt::Unchecked);
    EXPECT_EQ(Left(12)->checkState(0), Qt::Unchecked) << "the sub-tree follows";
    EXPECT_EQ(Value(Entry(120, 1)->bCheckState), 1);
    // B is A's only subfolder, yet A must not become unchecked: its files a1 and a2 are still
    // marked. A folder's state has to count its files as well as its subfolders.
    EXPECT_EQ(Left(10)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Left(1)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Left(11)->text(5), "0");
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles - 1);
    // Partly checked folders count as marked, so 5 - 2 leaves three.
    EXPECT_EQ(App().m_CurrentMarkedTotals.folders, 3u) << "root, A and D";

    ClickLeft(10, Qt::Checked);   // a partly checked folder ticked: everything below
    EXPECT_EQ(Left(11)->checkState(0), Qt::Checked);
    EXPECT_EQ(Left(12)->checkState(0), Qt::Checked);
    EXPECT_EQ(Left(1)->checkState(0), Qt::Checked);
    ExpectTotalsMatchMarks(1);
}

// A file unmarked by itself and again with its folder and the root leaves the
// totals once: they reach 0 and come back to the found totals, never wrapping.
TEST_F(ScanResultsMarks, TotalsFollowTheMarksAndNeverWrap)
{
    ShowFolder(10);
    ClickRow(100, Qt::Unchecked);
    // a1 is already out, so unticking A may subtract only a2 and c1: 5 - 1 - 2 = 2. The totals are
    // unsigned, and taking a1 out again would later wrap them below zero.
    ClickLeft(10, Qt::Unchecked);
    ExpectTotalsMatchMarks(1);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, 2u) << "d1 and the NTFS file remain";
    ClickLeft(1, Qt::Unchecked);
    // Unticking the root also reaches the NTFS file, which the click on A left alone.
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, 0u);
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, 0u);
    // With nothing marked the status line goes back to what was found: 16692 / 1024 = 16.30 KB.
    EXPECT_EQ(Status(), QStringLiteral("5 files found in 5 folders. <br>16.30 KB of Data Recoverable."));

    ClickLeft(1, Qt::Checked);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles);
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, foundBytes);
    EXPECT_EQ(App().m_CurrentMarkedTotals.folders, 5u) << "every folder-tree item";
    ExpectTotalsMatchMarks(1);
}

TEST_F(ScanResultsMarks, EachListModeKeepsTotalsEqualToItsMarkedFiles)
{
    GlobalApp& app = App();
    // Leaves four files in the classic list, a change that must not show in the file list's marks.
    ClickLeft(13, Qt::Unchecked);   // classic list: D and d1
    app.bListMode = 2;              // the file list shown with everything marked
    window->StoreListCounters(window->CountLeftTreeItems());
    // The arguments are the id, the new mark (1 unmarked, 2 marked) and the file-system code.
    window->UpdateLinkListOnRightFileCheck(100, 1, 1);
    window->UpdateLinkListOnRightFileCheck(100, 1, 1);   // the same file twice leaves once
    window->UpdateLinkListOnRightFileCheck(101, 2, 1);   // already counted: not twice
    ExpectTotalsMatchMarks(2);
    app.bListMode = 1;
    ClickLeft(10, Qt::Unchecked);
    ExpectTotalsMatchMarks(1);
    ExpectTotalsMatchMarks(2);
    // Four files, since only a1 was taken out in this mode; unticking A in the classic list did
    // not touch them.
    EXPECT_EQ(window->LiveMarkedCounters(2).files, foundFiles - 1);
}

TEST_F(ScanResultsMarks, AClickBesideTheBoxChangesNoMark)
{
    ShowFolder(10);
    // Column 1 is not the box column, so the click must be ignored. The next call does use column
    // 0, but with the box as it was.
    window->CheckedRightTreeWidgetItem(Row(100), 1);
    window->OnRightTreeWidgetItemShow(Left(10), 0);
    EXPECT_EQ(Value(Entry(100, 1)->bCheckState), 2);
    EXPECT_EQ(Left(10)->checkState(0), Qt::Checked);
    EXPECT_EQ(App().m_CurrentMarkedTotals.files, foundFiles);
}

TEST_F(ScanResultsMarks, OneMarkedFileShowsItsSizeFilesAndFolders)
{
    ClickLeft(1, Qt::Unchecked);
    // The root turns partly checked along with D, which gives the two folders in the text; d1's
    // 4096 bytes are the 4 KB.
    ClickLeft(13, Qt::Checked);
    EXPECT_EQ(Status(), "Marked 4 KB in 1 file(s) in 2 folder(s)");
    EXPECT_EQ(App().strMarkedStatusNormal, Status());
}

TEST_F(ScanResultsMarks, WhileASaveRunsMarkingIsRefused)
{
    ShowFolder(10);
    // Set after the folder is shown, so that the rows are there to be clicked.
    App().bBusy = 1;
    ClickRow(100, Qt::Unchecked);
    ClickLeft(13, Qt::Unchecked);
    EXPECT_EQ(Row(100)->checkState(0), Qt::Checked) << "put back from its state code";
    EXPECT_EQ(Left(13)->checkState(0), Qt::Checked);
    EXPECT_EQ(Value(Entry(100, 1)->bCheckState), 2);
    EXPECT_EQ(Value(Entry(130, 1)->bCheckState), 2);
    EXPECT_EQ(window->LiveMarkedCounters(1).files, foundFiles);
}

TEST_F(ScanResultsMarks, AFolderListedUnderItsOwnDescendantIsWalkedOnce)
{
    Add(Record(10, 12, true, 1), "loop");   // damaged links: A again inside C
    // A now leads through B and C back to A. The walk has to remember where it has been, or it
    // would not end, and c1 must still be reached and subtracted once.
    ClickLeft(10, Qt::Unchecked);
    EXPECT_EQ(Value(Entry(120, 1)->bCheckState), 1);
    ExpectTotalsMatchMarks(1);
}

TEST_F(ScanResultsMarks, IconViewMarksTheFileAndItsFolder)
{
    MyListWidget* list = window->IconList();
    for (quint32 id : {100u, 101u}) {
        // Constructing the item with the list as its parent also adds it to the list.
        auto* item = new ImageItem(1, 62, 62, "f", QString(), 0x20, 0, 1, 10, id, QIcon(), "f", list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // Stored state and box agree at the start, as for an item that was filled in as marked.
        item->nMarkState = 1;
    }
    list->item(0)->setCheckState(Qt::Unchecked);
    window->ListItemSelectionChanged(list->item(0));
    // Read back from the item instead of assumed, so the check holds whichever file comes first.
    const quint32 id = static_cast<ImageItem*>(list->item(0))->GetEntryId();
    EXPECT_EQ(Value(Entry(id, 1)->bCheckState), 1);
    EXPECT_EQ(Left(10)->checkState(0), Qt::PartiallyChecked);
    ExpectTotalsMatchMarks(1);

    App().bFillingRightPane = 1;   // a click while the pane fills is put back
    list->item(1)->setCheckState(Qt::Unchecked);
    window->ListItemSelectionChanged(list->item(1));
    App().bFillingRightPane = 0;
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
}

// The saving thread's reports arrive as blocking calls from its own thread.
void FromWorker(const std::function<void()>& calls)
{
    // The calls run on the new thread and not here, because a blocking queued call from the
    // receiver's own thread would deadlock.
    QThread* worker = QThread::create(calls);
    worker->start();
    // Keeps this thread's event loop running while it waits. The worker blocks until its slot has
    // run here, so a plain wait on the thread would leave both stuck.
    ASSERT_TRUE(RunUntilFinished(worker));
    delete worker;
}

TEST_F(ScanResultsMarks, SavedFoldersAndRowsTurnGreyThenClear)
{
    ShowFolder(10);
    ScanResults* w = window.get();
    // The middle value is the id of the reported file, a1.
    quint32 record[3] = {0, 100, 0};
    // What the saver's blocking queued connections do: the slot runs on the
    // GUI thread while the worker waits.
    auto report = [w, &record](bool folder, int gray) {
        QMetaObject::invokeMethod(
            w,
            [=, &record] {
                // The record can be captured by reference because the caller is held until the
                // slot has returned.
                if (folder)
                    w->onCheckUNCHECKEDDirAfterSave(10, gray, 1);
                else
                    w->onCheckUNCHECKEDListAfterSave(record, gray);
            },
            Qt::BlockingQueuedConnection);
    };
    FromWorker([&] {
        report(true, 1);
        report(false, 1);
    });
    EXPECT_EQ(Left(10)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Left(10)->text(5), "2");
    // Mark 3 stands for a folder whose saving is in progress; its box shows that as partly
    // checked.
    EXPECT_EQ(Value(Entry(10, 1)->bCheckState), 3);
    EXPECT_EQ(Row(100)->checkState(0), Qt::PartiallyChecked);

    FromWorker([&] {
        report(true, 0);
        report(false, 0);
        // Comes after the clearing report on purpose: a late grey must not bring a finished folder
        // back.
        report(true, 1);   // a grey report for a folder already done changes nothing
    });
    EXPECT_EQ(Left(10)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Left(10)->text(5), "0");
    EXPECT_EQ(Value(Entry(10, 1)->bCheckState), 1);
    EXPECT_EQ(Row(100)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Row(100)->text(11), "1") << "the end of the run resets the codes";
}

TEST_F(ScanResultsMarks, StatusDuringSavingIsRefreshedEverySixteenthFolderInTheClassicList)
{
    std::vector<int> refreshed;
    int call = 0;
    QObject::connect(window.get(), &ScanResults::StatusUpdateAfterSave, [&] { refreshed.push_back(call); });
    // No folder has id 999, so the refresh can depend only on the number of calls.
    for (call = 0; call < 32; ++call)
        window->OnSetCheckUNCHECKEDDirAfterSave(999, 0, 1);
    // Thirty-two calls hold exactly two refreshes wherever the counting starts, so the test checks
    // the distance and not the first position.
    ASSERT_EQ(refreshed.size(), 2u);
    EXPECT_EQ(refreshed[1] - refreshed[0], 16);
}

TEST_F(ScanResultsMarks, TheEndOfASaveClearsEveryMarkAndTotal)
{
    ShowFolder(10);
    // Called with everything still marked, so the reset itself has to clear the tree, the rows in
    // the pane and the totals.
    window->ResetMarksAfterSave();
    for (QTreeWidgetItemIterator it(window->FolderTree()); *it; ++it) {
        EXPECT_EQ((*it)->checkState(0), Qt::Unchecked);
        EXPECT_EQ((*it)->text(5), "0");
    }
    EXPECT_EQ(Row(100)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Row(100)->text(11), "0");
    EXPECT_EQ(window->LiveMarkedCounters(1).files, 0u);
    EXPECT_EQ(App().m_CurrentMarkedTotals.bytes, 0u);
    // With no marks left, the status line shows the found summary again.
    EXPECT_TRUE(Status().contains("files found in"));
}

} // namespace
