/*
 * Puts small hand-made sets of found entries into a results window and checks the right-hand list,
 * the scan-end summary and the messages that follow. A test makes the folder tree's root, adds
 * records below it with Add and then starts one of the window's fill calls; the root comes first
 * because the records name it as their parent. Flags and counters sit in the one global App(),
 * which the window works with too, so tests set them before a fill. The last two tests need no
 * results window: one checks size texts, the other the keys of a bare list widget.
 */
#include "TestSupport.h"
#include "TreeWindowFixture.h"
#include "WindowLookup.h"
#include "ScanSummary.h"

#include "common/Drive.h"
#include "recovery/gui/results/CustomHeader.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A results window over a small HFS tree: the root (id 2), a folder "Docs" with
// a deleted file three levels down, files with different marks, and an entry
// whose id recurs in another file system.
class ScanResultsFill : public TreeWindowFixture
{
protected:
    void SetUp() override
    {
        TreeWindowFixture::SetUp();
        NoteMessages();
    }
    void TearDown() override
    {
        CloseAllScanSummaries();
        // Objects given to deleteLater() are destroyed only when their deferred event is handled,
        // and no event loop runs between tests. Sending these events here destroys them before the
        // base class takes down its own part.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TreeWindowFixture::TearDown();
        SetModalAnswerer({});
        // App() outlives the fixture, so a flag left set would carry over into the next test:
        // bLoadedFromScanFile, for one, takes the bulb off the summary.
        App().bLoadedFromScanFile = App().bDeepScan = 0;
    }
    // Counted as found, as a scanner counts before it hands a record over.
    tagNTDIR* Add(quint32 id, quint32 parent, bool folder, const QString& name, quint64 size = 0)
    {
        GlobalApp& app = App();
        // Folders raise only dwScanCountB, while files raise dwFileCount and the byte total. This
        // Add hides the one of the base class, so BuildTree and the tests go through the counting,
        // and the summary's figures rest on it.
        if (folder) {
            app.dwScanCountB += 1;
        } else {
            app.dwFileCount += 1;
            app.qwFoundSize += size;
        }
        return TreeWindowFixture::Add(id, parent, folder, name, size);
    }
    // Gives the root five direct children: Docs, a.txt, b.bin, c and Trash. The rest hangs in a
    // chain, Docs, Old, Older, gone.txt, so a list of the root must not show it. The mark values
    // are 1 unmarked, 2 marked and 3 partly marked; bit 0x01 in bFlags makes an entry show as
    // deleted.
    void BuildTree()
    {
        window->CreateTreeRoot(kModeHfs);
        Add(20, 2, true, QStringLiteral("Docs"));
        Add(21, 20, true, QStringLiteral("Old"));
        Add(22, 21, true, QStringLiteral("Older"));
        Add(23, 22, false, QStringLiteral("gone.txt"), 10)->bFlags = 0x01;
        Add(30, 2, false, QStringLiteral("a.txt"), 1536)->bCheckState = 2;
        Add(31, 2, false, QStringLiteral("b.bin"), 5000000000ULL)->bCheckState = 3;
        Add(32, 2, false, QStringLiteral("c"), 0)->bCheckState = 1;
        Add(33, 2, true, QStringLiteral("Trash"))->bFlags = 0x01;
    }
    QTreeWidget* RightTree() const { return window->findChild<MyRightTreeWidget*>(); }
    // Looks at column 0 for the whole name and yields null when no row has it, so callers assert
    // on the result before reading columns. With equal names it gives the first match only.
    QTreeWidgetItem* Row(const QString& name) const
    {
        const auto found = RightTree()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Null until CreateTreeRoot has put an item in the folder tree.
    QTreeWidgetItem* RootItem() const { return window->FolderTree()->topLevelItem(0); }

};

TEST_F(ScanResultsFill, ScanEndListsTheRootsChildrenWithTheirColumnsAndMarks)
{
    BuildTree();
    window->ShowRootChild(true);
    ASSERT_EQ(RightTree()->topLevelItemCount(), 5);
    struct Case {
        const char* name;
        const char* kind;
        const char* size;
        const char* bytes;
        // The text of column 11 is one less than the entry's mark: 2 gives "1" and 3 gives "2". It
        // is not the number of Qt::CheckState, where 1 stands for partly checked and 2 for
        // checked, so the two must not be exchanged.
        const char* state;
        Qt::CheckState check;
    } cases[] = {
        {"Docs", "Folder", "-- ", "0", "1", Qt::Checked},
        {"Trash", "Deleted Folder", "-- ", "0", "1", Qt::Checked},
        {"a.txt", "File", "1.5 KB ", "1536", "1", Qt::Checked},
        {"b.bin", "File", "4.65 GB ", "5000000000", "2", Qt::PartiallyChecked},
        {"c", "File", "0 KB ", "0", "0", Qt::Unchecked},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* row = Row(QLatin1String(c.name));
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->text(1), QLatin1String(c.kind)) << c.name;
        // All five rows carry 2 here, the id of the root they share as parent, and not an id of
        // their own.
        EXPECT_EQ(row->text(3), QStringLiteral("2")) << c.name;
        EXPECT_EQ(row->text(4), QLatin1String(c.size)) << c.name;
        // Column 14 holds the exact byte count behind the shortened text of column 4: 1536 for
        // "1.5 KB ". Folders have "0" here and dashes there.
        EXPECT_EQ(row->text(14), QLatin1String(c.bytes)) << c.name;
        EXPECT_EQ(row->text(11), QLatin1String(c.state)) << c.name;
        EXPECT_EQ(row->checkState(0), c.check) << c.name;
        EXPECT_EQ(row->text(15), QStringLiteral("8")) << c.name;
        EXPECT_FALSE(row->icon(0).isNull()) << c.name;
    }
    // Sorted by size, the 5 GB file comes last, after the 1.5 KB one.
    RightTree()->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(RightTree()->topLevelItem(4)->text(0), QStringLiteral("b.bin"));
    // The header sums up the rows: Docs is checked, b.bin partly and c not at all, which makes it
    // partly checked.
    EXPECT_EQ(window->RightTreeHeader()->CheckBox()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(App().qwCurrentFolderId, 2u);
    EXPECT_EQ(App().bFillingRightPane, 0);
    EXPECT_TRUE(ButtonWithTip(*window, QStringLiteral("Show items in details view"))->isChecked());
    EXPECT_TRUE(ButtonWithTip(*window, QStringLiteral("Forward"))->isEnabled());

    // The summary counts every folder-tree item, the root included.
    MsgInfoDlg* summary = ShownSummary();
    ASSERT_TRUE(summary);
    // Add counted gone.txt, a.txt, b.bin and c, hence 4 files; Docs, Old, Older and Trash make 5
    // folders with the root. The sizes come to 5000001546 bytes, which are shown as 4.65 GB.
    EXPECT_EQ(summary->DataFoundLabel->text(),
              QStringLiteral("4 files found in 5 folders. %1 of Data Recoverable.")
                  .arg(ScanResults::FormatSizeText(10 + 1536 + 5000000000ULL)));
    EXPECT_TRUE(summary->BulbLabel->isVisibleTo(summary));
    EXPECT_TRUE(summary->DeepScanInfoLabel->text().contains(QLatin1String("'Deep Scan'")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ScanResultsFill, HeaderCheckBoxShowsTheMarksOfTheRows)
{
    // The marks of the root's children (2 marked, 3 partly, 1 unmarked).
    const struct { std::vector<char> marks; Qt::CheckState shown; } cases[] = {
        {{2, 2}, Qt::Checked}, {{2, 1}, Qt::PartiallyChecked}, {{3, 2}, Qt::PartiallyChecked},
        {{1, 1}, Qt::Unchecked}};
    // Checked needs every row marked and unchecked needs every row unmarked; a mixture, or a
    // single partly marked row as in {3, 2}, gives the state between.
    for (const auto& c : cases) {
        // The test framework has already run SetUp once, so each case first takes that fixture
        // down and builds a new one. The fixture of the last case is left for the framework's own
        // TearDown.
        TearDown();
        SetUp();
        App().bListMode = 1; // the details list, as at the end of a scan
        window->CreateTreeRoot(kModeHfs);
        quint32 id = 60;
        for (char mark : c.marks) {
            Add(id, 2, false, QStringLiteral("f%1").arg(id))->bCheckState = mark;
            ++id;
        }
        window->FillRootChildren();
        QCheckBox* box = window->RightTreeHeader()->CheckBox();
        EXPECT_EQ(box->checkState(), c.shown)
            << int(c.marks[0]) << "," << int(c.marks[1]) << " rows " << RightTree()->topLevelItemCount();

        // A click on the box itself marks nothing, so it cannot tick itself either.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The click goes to the native window, which passes it to the widget below that point as
        // it would a real one. This is why the window must be exposed first and the centre of the
        // box mapped to window coordinates.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, box->mapTo(window, box->rect().center()));
        EXPECT_EQ(box->checkState(), c.shown);
    }
}

TEST_F(ScanResultsFill, ListScrollsOnceWhenFilledNotPerRow)
{
    window->CreateTreeRoot(kModeHfs);
    for (quint32 id = 100; id < 400; ++id)
        Add(id, 2, false, QStringLiteral("r%1").arg(id));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The spy starts after the window is exposed and before the fill, so it counts only the
    // scrolling the fill causes. Scrolling after each of the 300 rows would give far more than the
    // one change allowed.
    QSignalSpy scrolled(RightTree()->verticalScrollBar(), &QScrollBar::valueChanged);
    window->FillRootChildren();
    ASSERT_EQ(RightTree()->topLevelItemCount(), 300);
    EXPECT_LE(scrolled.size(), 1);
    // The index yields the latest entry first: the first one added is the last row put in, and in view.
    const QRect last = RightTree()->visualItemRect(Row(QStringLiteral("r100")));
    EXPECT_TRUE(RightTree()->viewport()->rect().intersects(last)) << last.y();
}

TEST_F(ScanResultsFill, LoadedScanSummaryHasNoBulbAndAStoppedScanSaysAborted)
{
    BuildTree();
    App().bLoadedFromScanFile = 1;
    window->ShowRootChild(true);
    MsgInfoDlg* summary = ShownSummary();
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->BulbLabel->isVisibleTo(summary));
    summary->close();
    // The argument says whether the scan ran to its end: true brought the summary above, false
    // brings a message. The count is still 5 after this second call, so a new listing replaces the
    // old rows and does not add to them.
    window->ShowRootChild(false);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Scan aborted.")});
    EXPECT_EQ(RightTree()->topLevelItemCount(), 5) << "a stopped scan's results are listed all the same";
}

TEST_F(ScanResultsFill, NothingFoundSaysSoAndEndsTheSession)
{
    // Set beforehand so that the check for 0 below proves the call itself ended the session. No
    // root was created, which is what makes this a scan without results: a message comes in place
    // of the summary, and Back stays usable.
    App().bScanWindowBusy = 1;
    window->ShowRootChild(true);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No Data Found !")});
    EXPECT_EQ(App().bScanWindowBusy, 0);
    EXPECT_EQ(RightTree()->topLevelItemCount(), 0);
    EXPECT_FALSE(ShownSummary());
    EXPECT_TRUE(ButtonWithTip(*window, QStringLiteral("Back"))->isEnabled());
}

TEST_F(ScanResultsFill, ForeignChildrenAreSkippedOnlyUntilTheFirstRow)
{
    // An NTFS drive record under an HFS root: the root does not fit the drive.
    drive.bFileSystem = 4;
    window->CreateTreeRoot(kModeHfs);
    // The order of adding decides the outcome. "late" is met first, while the list is empty, and
    // its code 2 gets it dropped; "own" is accepted and becomes the first row; "early" has code 2
    // as well but now gets in, since the check no longer applies.
    Add(40, 2, false, QStringLiteral("early"))->bFileSystemCode = 2;
    Add(41, 2, false, QStringLiteral("own"));
    Add(42, 2, false, QStringLiteral("late"))->bFileSystemCode = 2;
    // The index yields the latest first: late (skipped), own, early.
    window->FillRootChildren();
    EXPECT_FALSE(Row(QStringLiteral("late")));
    EXPECT_TRUE(Row(QStringLiteral("own")));
    EXPECT_TRUE(Row(QStringLiteral("early")));
}

TEST_F(ScanResultsFill, DatesFollowTheSourceAndTheEntrysOrigin)
{
    window->CreateTreeRoot(kModeHfs);
    tagNTDIR* e = Add(50, 2, false, QStringLiteral("dated"));
    // A DOS date packs year since 1980, month and day as 7, 4 and 5 bits: 29 * 512 + 3 * 32 + 15 =
    // 14959. The time packs hours, minutes and seconds halved: 14 * 2048 + 25 * 32 + 20 = 29492.
    const quint32 dosDate = 14959, dosTime = 29492;   // 2009-03-15 14:25:40
    const quint32 ntWord = 30000000;                  // upper half of a FILETIME
    const quint32 ntLow = 0x9ABCDEF0;                 // its lower half: 4 minutes and some seconds
    // A FILETIME counts steps of 100 ns since 1601 in UTC, so dividing by 10000000 gives seconds.
    // The lower half is worth about 259 of them, enough to change the minute shown, so a reading
    // that drops it fails. Unlike the DOS and Mac texts, this one is turned into local time.
    const QString nt = QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC)
                           .addSecs(qint64(((quint64(ntWord) << 32) | ntLow) / 10000000))
                           .toLocalTime()
                           .toString(QStringLiteral("MMM dd, yyyy hh:mm AP"));
    const QString dos = QStringLiteral("Mar 15, 2009 02:25 PM");
    const QString macZero = QStringLiteral("Jan 01, 1904 12:00 AM");
    struct Case {
        const char* origin;
        quint8 driveByte;
        bool optical;
        quint8 flags;
        // The value 0x00FFFFFE switches how the date fields are read: an HFS entry then holds a
        // FILETIME instead of Mac seconds, and an NTFS entry holds DOS values instead of a
        // FILETIME.
        quint64 llOrigin;
        quint8 fs;
        quint32 createDate, createTime, modDate, modTime;
        // Zero is not the same everywhere: it leaves the column blank for FAT and NTFS, but is the
        // first second of 1904 for HFS. With flag 0x04 the creation time fills both columns, and
        // when it is zero both show dashes even though a modification date is present. The exFAT
        // case packs date and time into the one creation field, date in the upper 16 bits.
        QString created, modified;
    } cases[] = {
        {"FAT DOS", 2, false, 0, 1, 1, dosDate, dosTime, 0, 0, dos, QString()},
        {"FAT all zero", 2, false, 0, 0, 1, 0, 0, 0, 0, QString(), QString()},
        {"HFS Mac seconds 0", 0, false, 0, 0, 8, 0, 0, 0, 0, macZero, macZero},
        {"HFS FILETIME marker", 1, false, 0, 0x00FFFFFE, 8, ntWord, ntLow, ntWord, ntLow, nt, nt},
        {"NTFS own, no modification time", 4, false, 0, 0, 2, ntWord, ntLow, 0, 0, nt, QString()},
        {"NTFS DOS", 4, false, 0, 0x00FFFFFE, 2, dosDate, dosTime, dosDate, dosTime, dos, dos},
        {"exFAT own", 3, false, 0, 0, 4, (dosDate << 16) | dosTime, 0, 0, 0, dos, QString()},
        {"deep search dated", 2, false, 0x04, 0, 1, ntWord, ntLow, 0, 0, nt, nt},
        {"deep search undated", 2, false, 0x04, 0, 1, 0, 0, dosDate, dosTime, QStringLiteral("--  "),
         QStringLiteral("--  ")},
        {"optical without disc scanner", 0, true, 0, 0, 0, dosDate, dosTime, dosDate, dosTime, QString(), QString()},
    };
    // One entry is rewritten for each case and the list filled again, so every field must be set
    // each time; one left out would keep the value of the case before.
    for (const Case& c : cases) {
        drive.bFileSystem = c.driveByte;
        App().bOpticalSource = c.optical;
        e->bFlags = c.flags;
        e->llOrigin = c.llOrigin;
        e->bFileSystemCode = c.fs;
        e->dwCreateDate = c.createDate;
        e->dwCreateTime = c.createTime;
        e->dwModDate = c.modDate;
        e->dwModTime = c.modTime;
        // The folder's own code, so that the entry is listed on any drive.
        RootItem()->setText(8, QString::number(c.fs));
        window->FillDetailsList(RootItem());
        QTreeWidgetItem* row = Row(QStringLiteral("dated"));
        ASSERT_TRUE(row) << c.origin;
        EXPECT_EQ(row->text(7), c.created) << c.origin;
        EXPECT_EQ(row->text(8), c.modified) << c.origin;
        // The hidden key sorts the column: the same instant as the text.
        const QDateTime key = row->data(12, Qt::DisplayRole).toDateTime();
        // An invalid key counts as empty text. The dashes of an undated entry are no date, so its
        // key must be invalid too, and it is compared with an empty string.
        EXPECT_EQ(key.isValid() ? key.toString(QStringLiteral("MMM dd, yyyy hh:mm AP")) : QString(),
                  c.created == QLatin1String("--  ") ? QString() : c.created)
            << c.origin;
    }
}

TEST_F(ScanResultsFill, StopKeepsTheRowsSoFarAndASecondFillIsRefused)
{
    window->CreateTreeRoot(kModeHfs);
    for (quint32 i = 0; i < 40; ++i)
        Add(100 + i, 2, false, QStringLiteral("f%1").arg(i), i);
    QPushButton* stop = ButtonWithTip(*window, QStringLiteral("Stop showing items"));
    ASSERT_TRUE(stop);
    int rowsAtSecondFill = -1, rowsAfterSecondFill = -1;
    // Starts false so that the test fails if the timer never fires during the fill; the two row
    // counts alone would then both be -1 and pass as equal.
    bool stopShown = false;
    // Runs inside the first fill's event processing.
    QTimer::singleShot(0, window, [&] {
        stopShown = stop->isVisibleTo(window);
        rowsAtSecondFill = RightTree()->topLevelItemCount();
        // Both ways into a fill are tried while the first is still running. Either one getting
        // through would clear or extend the rows the first is putting in.
        window->FillDetailsList(RootItem());
        window->FillRootChildren();
        rowsAfterSecondFill = RightTree()->topLevelItemCount();
        stop->click();
    });
    window->FillRootChildren();
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(rowsAfterSecondFill, rowsAtSecondFill) << "a fill ran inside another";
    const int rows = RightTree()->topLevelItemCount();
    // Stopping keeps what is already listed, so the count lies between the two ends: some rows,
    // but not all 40.
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 40);
    EXPECT_FALSE(stop->isVisibleTo(window));
    // A visible bar is allowed as long as it is not the one of this fill, which would still have
    // its maximum at the 40 entries.
    EXPECT_FALSE(window->findChild<QProgressBar*>()->isVisibleTo(window) &&
                 window->findChild<QProgressBar*>()->maximum() == 40);
    for (const char* tip : {"Preferences", "Back", "Forward", "Show items in details view"})
        EXPECT_TRUE(ButtonWithTip(*window, QLatin1String(tip))->isEnabled()) << tip;
    EXPECT_EQ(App().bFillingRightPane, 0);
}

TEST_F(ScanResultsFill, FilteredAndTypeListsTakeTheirOwnEntriesAndMarks)
{
    BuildTree();
    GlobalApp& app = App();
    // An id can belong to several entries, so the lookup gives a list; first() is enough here
    // because BuildTree uses 23 once.
    tagNTDIR* gone = app.m_hashEntryById.values(23).first();
    gone->bFlags2 |= 0x04;
    // Each list mode has a mark field of its own: bCheckState for the folder list, this one for
    // mode 3 and bCheckStateFileList for mode 2. The value 3 set here is what appears as "2" in
    // column 11.
    gone->bCheckStateFiltered = 3;
    app.bListMode = 3;
    window->FillFilteredList(22, 8);
    ASSERT_EQ(RightTree()->topLevelItemCount(), 1);
    EXPECT_EQ(Row(QStringLiteral("gone.txt"))->text(1), QStringLiteral("Deleted File"));
    EXPECT_EQ(Row(QStringLiteral("gone.txt"))->text(11), QStringLiteral("2"));
    // An id without a folder item must also empty the list, or the row of the call before would
    // seem to belong to it.
    window->FillFilteredList(999, 8);
    EXPECT_EQ(RightTree()->topLevelItemCount(), 0) << "no folder item carries that id";

    app.bListMode = 2;
    tagNTDIR* a = app.m_hashEntryById.values(30).first();
    a->bCheckStateFileList = 2;
    window->FillDetailsListMedium(a->dwFileTypeCode, 8);
    ASSERT_TRUE(Row(QStringLiteral("a.txt")));
    EXPECT_EQ(Row(QStringLiteral("a.txt"))->checkState(0), Qt::Checked);
    for (int i = 0; i < RightTree()->topLevelItemCount(); ++i)
        EXPECT_NE(RightTree()->topLevelItem(i)->text(1), QStringLiteral("Folder"));
}

TEST(FormatSizeText, CutsAfterTwoDecimalsInTheLargestFittingUnit)
{
    // Decimals are cut, not rounded: 123456789 bytes are 117.7376 MB and give 117.73. Whole values
    // have no decimals, and one byte still gives "0.00 KB" to set it apart from nothing. The unit
    // is chosen by the byte count, so one byte short of a gigabyte reads "1024 MB", and beyond GB
    // there is no larger unit.
    const std::pair<quint64, const char*> cases[] = {
        {0, "0 KB"},          {1, "0.00 KB"},          {512, "0.5 KB"},
        {1023, "0.99 KB"},    {1024, "1 KB"},          {1536, "1.5 KB"},
        {1000000, "976.56 KB"}, {1048575, "1023.99 KB"}, {1048576, "1 MB"},
        {123456789, "117.73 MB"}, {1073741823, "1024 MB"}, {1073741824, "1 GB"},
        {5000000000ULL, "4.65 GB"}, {1099511627776ULL, "1024 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ScanResults::FormatSizeText(bytes), QLatin1String(text)) << bytes;
}

TEST(MyRightTreeWidget, KeysWaitForBusyWorkAndSpaceReachesTheWindow)
{
    MyRightTreeWidget tree;
    for (const char* name : {"one", "two"})
        new QTreeWidgetItem(&tree, QStringList{QLatin1String(name)});
    tree.setCurrentItem(tree.topLevelItem(0));
    QSignalSpy space(&tree, &MyRightTreeWidget::SpacePressed);
    GlobalApp& app = App();
    app.bDetailsView = 1;
    // sendEvent delivers the key before it returns and needs neither focus nor a shown window, so
    // the result can be checked on the next line.
    auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(&tree, &event);
    };
    app.bFillingRightPane = 1;
    press(Qt::Key_Right);
    press(Qt::Key_Space);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
    EXPECT_EQ(space.count(), 0);
    app.bFillingRightPane = 0;
    press(Qt::Key_Right);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(1));
    press(Qt::Key_Right);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(1)) << "no row below the last";
    press(Qt::Key_Space);
    // Exactly one: the key pressed during the fill was dropped, not kept for later.
    EXPECT_EQ(space.count(), 1);
    // This test has no fixture to reset the global flag, so it does so itself.
    app.bDetailsView = 0;
}

} // namespace
