/*
 * Builds scan results from small tables of rows, without a scanner, and checks how the results
 * window switches between its classic (1), file (2) and deleted (3) lists. The fixture publishes a
 * drive and scan flags in the global App(), then Scan() files the rows through the window and
 * triggers the end-of-scan display. Tests click the real list buttons and compare the folder tree,
 * the entry flags, the hashes and the summary texts. Since the entries live in global state and
 * not in the window, TearDown has to clear them and the flags for the next test.
 */
#include "recovery/engine/results/FoundRecord.h"
#include "TestSupport.h"
#include "RunUntil.h"
#include "WindowLookup.h"

#include "common/Drive.h"
#include "recovery/gui/results/FileMask.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyRightTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// One found record to file. Ids may repeat, within a file system as well as across two of them, so
// the tests look entries up by name. The mode picks both the tree's mode and the file-system code
// that Scan() writes into the record.
struct Row {
    quint32 id;
    quint32 parent;
    bool folder;
    bool deleted;
    const char* name;
    quint64 size;
    int mode;
};

constexpr int kHfs = kModeHfs;
constexpr int kNtfs = kModeNtfs;

// An HFS volume: a deleted file three levels down beside a live file of the
// same id, siblings without deleted files, and a folder of another file system
// that shares the id of the deleted file's folder.
const std::vector<Row> kDeletedDeepDown = {
    {10, 2, true, false, "Docs", 0, kHfs},
    {11, 10, true, false, "A", 0, kHfs},
    {12, 11, true, false, "B", 0, kHfs},
    {13, 10, true, false, "C", 0, kHfs},
    {20, 2, true, false, "Music", 0, kHfs},
    {100, 12, false, true, "gone.jpg", 1000, kHfs},
    {100, 12, false, false, "kept.jpg", 50, kHfs},
    {101, 11, false, false, "a.txt", 10, kHfs},
    {102, 13, false, false, "c.pdf", 20, kHfs},
    {103, 20, false, false, "song.mp3", 30, kHfs},
    {12, 5, true, false, "Other", 0, kNtfs},
    {104, 12, false, false, "other.doc", 40, kNtfs},
};

QString LabelText(const ScanResults& w, const char* name)
{
    // A missing label gives an empty string, so a comparison with expected text fails instead of
    // dereferencing null.
    const auto* label = w.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// The folder tree as "name/name/..." paths in pre-order.
QStringList Paths(const QTreeWidget* tree)
{
    QStringList paths;
    // The iterator takes only a non-const tree, hence the cast; nothing is changed. Each path is
    // built from the item upwards: B becomes A/B, then Docs/A/B, then TESTVOL/Docs/A/B.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        QString path = (*it)->text(0);
        for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            path = p->text(0) + QLatin1Char('/') + path;
        paths << path;
    }
    return paths;
}

// Gives the first match in pre-order, or null when the tree on show has no such item. The tree
// changes with the list mode, so a pointer from before a switch should be looked up again.
QTreeWidgetItem* ItemNamed(const QTreeWidget* tree, const QString& name)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if ((*it)->text(0) == name)
            return *it;
    return nullptr;
}

// Searches the global entry list, not the tree, so it also finds entries that the list on show
// leaves out. Entries may have no name, which is why pName is tested first.
tagNTDIR* EntryNamed(const QString& name)
{
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (e->pName && QString::fromUtf16(e->pName) == name)
            return e;
    return nullptr;
}

// Results made as a scan makes them, through a real results window, then the
// window's end-of-scan display.
class ScanResultsLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sends the window's settings to a temporary folder. The path applies only to QSettings
        // objects created later, so it is set before a window exists.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        drive = std::make_unique<Drive>();
        drive->bFileSystem = 0;
        // The root item takes its text from this name, which is why the expected paths begin with
        // TESTVOL.
        drive->dwNameBytes = SetUtf16Field(drive->DisplayName, sizeof drive->DisplayName, QStringLiteral("TESTVOL"));
        GlobalApp& app = App();
        app.m_pCurrentDrive = drive.get();
        app.bQuickScan = 1;
        app.bAllCategories = 1;
    }
    void TearDown() override
    {
        // The window goes first, while the entries it displays still exist; the store is then
        // cleared directly, without a window to report progress.
        window.reset();
        ResultStore().ClearResultLists();
        GlobalApp& app = App();
        // The global pointer aims at the fixture's drive and must not outlast it.
        app.m_pCurrentDrive = nullptr;
        app.bMarkingFolder = 0;
        app.bQuickScan = app.bDeepScan = app.bDeepScanSwitch = 0;
        app.bFillingRightPane = app.bBusy = 0;
        app.bLoadedFromScanFile = 0;
    }

    // Replaces any earlier window with a fresh one holding the given rows. Scan flags and drive
    // settings that a test wants to differ have to be set before this call. The fixture keeps
    // ownership of the returned window.
    ScanResults* Scan(const std::vector<Row>& rows, int rootMode = kHfs)
    {
        // Destroys the old window before the new one is constructed; a plain assignment would have
        // both alive for a moment over the same global results.
        window.reset();
        window = std::make_unique<ScanResults>();
        window->InitScanPage();
        GlobalApp& app = App();
        app.dwScanCountC = 1;
        window->CreateTreeRoot(rootMode);
        for (const Row& row : rows) {
            // File-system codes as the entries carry them: 2 for NTFS, 1 for FAT, 8 for HFS. The
            // filter and the type folders compare these, not the mode.
            const quint8 fileSystem = row.mode == kNtfs ? 2 : row.mode == kModeFat ? 1 : 8;
            // Attribute bit 0x01 is what makes a record count as deleted.
            tagNTDIR r = Record(row.id, row.parent, row.folder, fileSystem, row.size, row.deleted ? 0x01 : 0);
            CountAsFound(r);
            // AddEntryToTree takes a writable character pointer, so the name needs a buffer that
            // lives through the call.
            auto name = Name(QString::fromLatin1(row.name));
            window->AddEntryToTree(&r, name.data(), row.mode);
        }
        QMetaObject::invokeMethod(window.get(), "OnHideMacFileSysWidget", Q_ARG(QString, QString()));
        return window.get();
    }

    // Clicks "Deleted List" and serves the filter, which runs after the click.
    void RunFilter(ScanResults* w)
    {
        ButtonWithText(*w, QStringLiteral("Deleted List"))->click();
        const FileMask* mask = w->findChild<FileMask*>();
        // The mode alone does not show that the filter is over: the workers must be idle and the
        // progress window hidden too, or the checks would look at a half-finished list.
        ASSERT_TRUE(RunUntil([&] { return App().bListMode == 3 && !w->WorkersBusy() && !mask->isVisible(); }))
            << "the filter did not end";
    }

    TempDir settingsDir;
    std::unique_ptr<Drive> drive;
    std::unique_ptr<ScanResults> window;
};

// Only gone.jpg is deleted, in B under A under Docs. Those three folders and the root stay; C and
// Music have no deleted file below them and go.
TEST_F(ScanResultsLists, DeletedListKeepsThePathToADeletedFileAndDropsTheRest)
{
    ScanResults* w = Scan(kDeletedDeepDown);
    RunFilter(w);

    EXPECT_EQ(Paths(w->FolderTree()), QStringList({"TESTVOL", "TESTVOL/Docs", "TESTVOL/Docs/A", "TESTVOL/Docs/A/B"}));
    // Column 6 carries the list mode the item was built for.
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        EXPECT_EQ((*it)->text(6), QStringLiteral("3"));
    EXPECT_TRUE(ButtonWithText(*w, "Deleted List")->isChecked());
    EXPECT_FALSE(ButtonWithText(*w, "Classic List")->isChecked());

    // The deleted file and the live file of its id and file system, nothing else.
    for (const char* name : {"gone.jpg", "kept.jpg"}) {
        // Flag 0x04 marks an entry as part of the deleted list, and a filtered check state of 2
        // means it is marked there.
        const tagNTDIR* e = EntryNamed(QLatin1String(name));
        EXPECT_TRUE(e->bFlags2 & 0x04) << name;
        EXPECT_EQ(Value(e->bCheckStateFiltered), 2) << name;
    }
    // Other has the id of folder B, and other.doc has B's id as its parent, but both are NTFS
    // entries. They stay out only if the filter compares the file system along with the id.
    for (const char* name : {"a.txt", "c.pdf", "Other", "other.doc", "C", "Music"})
        EXPECT_FALSE(EntryNamed(QLatin1String(name))->bFlags2 & 0x04) << name;
    for (const char* name : {"Docs", "A", "B"})
        EXPECT_TRUE(EntryNamed(QLatin1String(name))->bFlags2 & 0x04) << name;

    const GlobalApp& app = App();
    // The four folders are TESTVOL, Docs, A and B. The size is 1000 + 50 = 1050 bytes, or 1.025
    // KB, and the summary cuts it to two decimals instead of rounding up to 1.03.
    EXPECT_EQ(app.strSummaryFiltered, QStringLiteral("2 files found in 4 folders. <br>1.02 KB of Data Recoverable."));
    EXPECT_EQ(app.m_CurrentMarkedTotals.files, 2u);
    EXPECT_EQ(app.m_CurrentMarkedTotals.bytes, 1050u);
    EXPECT_EQ(LabelText(*w, "BottomMessage"),
              QStringLiteral("Marked %1 in 2 file(s) in 4 folder(s)").arg(GlobalApp::GetSizeText(1050)));
    // Asks whether the label would show if the window did, since this window itself is never
    // shown.
    EXPECT_FALSE(w->findChild<QLabel*>("NoDataText")->isVisibleTo(w));
}

// The window's clean-up shows its progress dialog for the number of entries
// while it runs, and hides it when the lists are empty.
TEST_F(ScanResultsLists, ClearingTheListsShowsItsProgressWhileItRuns)
{
    ScanResults* w = Scan(kDeletedDeepDown);
    // Read before the clean-up, which empties the hash.
    const ulong entries = ulong(App().m_hashEntryById.size());
    ASSERT_GT(entries, 0u);
    QList<ulong> started;
    bool shown = false;
    // The dialog is hidden again when ClearResultLists returns, so its visibility has to be caught
    // from inside the call, at the moment the start is announced.
    QObject::connect(w, &ScanResults::CleanListStarted, w, [&](ulong steps) {
        started << steps;
        const auto* dialog = w->findChild<ProgressDlg*>();
        shown = dialog && dialog->isVisible();
    });
    w->ClearResultLists();
    // Every entry, no HFS folder records here, and one step for each scanner's clean-up and the ends.
    EXPECT_EQ(started, QList<ulong>({entries + 6}));
    EXPECT_TRUE(shown);
    EXPECT_EQ(App().m_pEntryList, nullptr);
    EXPECT_FALSE(w->findChild<ProgressDlg*>()->isVisible());
}

TEST_F(ScanResultsLists, DeletedListSummaryCountsEveryFolderOnShow)
{
    ScanResults* w = Scan({{10, 2, true, false, "X", 0, kHfs},
                           {11, 2, true, false, "Y", 0, kHfs},
                           {100, 10, false, true, "gone.txt", 7, kHfs},
                           {101, 11, false, false, "live.txt", 9, kHfs}});
    RunFilter(w);
    EXPECT_EQ(Paths(w->FolderTree()), QStringList({"TESTVOL", "TESTVOL/X"}));
    // The folders are the root and X, as Y holds only a live file. Seven bytes are 0.0068 KB, cut
    // to 0.00, and a single file gets the singular wording.
    EXPECT_EQ(App().strSummaryFiltered, QStringLiteral("1 file found in 2 folders. <br>0.00 KB of Data Recoverable."));
}

TEST_F(ScanResultsLists, SwitchingListsKeepsEachListsMarksWithoutRebuilding)
{
    ScanResults* w = Scan(kDeletedDeepDown);
    RunFilter(w);
    // Changes just this item's box, with no click handled, so B below it stays checked. That
    // uneven pair is recognisable when the list comes back.
    ItemNamed(w->FolderTree(), "A")->setCheckState(0, Qt::Unchecked);
    const QString filteredStatus = LabelText(*w, "BottomMessage");

    ButtonWithText(*w, "Classic List")->click();
    EXPECT_EQ(App().bListMode, 1);
    EXPECT_TRUE(ItemNamed(w->FolderTree(), "Music")) << "the classic list is back whole";
    EXPECT_EQ(ItemNamed(w->FolderTree(), "A")->checkState(0), Qt::Checked);

    ButtonWithText(*w, "File List")->click();
    ASSERT_EQ(App().bListMode, 2);
    // Taken once the file list exists, because building it adds category and type folders to the
    // hash. An equal count at the end shows that they were not added again.
    const int entries = App().m_hashEntryById.size();
    ItemNamed(w->FolderTree(), "Photos")->setCheckState(0, Qt::Unchecked);
    ButtonWithText(*w, "Classic List")->click();

    // Both come back from their stores at once: no filter run, no new build.
    ButtonWithText(*w, "Deleted List")->click();
    // Checked straight after the click with no waiting, unlike in RunFilter: a stored list has to
    // be back before the click returns.
    EXPECT_EQ(App().bListMode, 3);
    EXPECT_EQ(Paths(w->FolderTree()).size(), 4);
    EXPECT_EQ(ItemNamed(w->FolderTree(), "A")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(ItemNamed(w->FolderTree(), "B")->checkState(0), Qt::Checked);
    EXPECT_EQ(LabelText(*w, "BottomMessage"), filteredStatus);
    ButtonWithText(*w, "File List")->click();
    EXPECT_EQ(ItemNamed(w->FolderTree(), "Photos")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(App().m_hashEntryById.size(), entries);

    // A click on the list on show changes nothing but its button.
    ButtonWithText(*w, "File List")->click();
    EXPECT_TRUE(ButtonWithText(*w, "File List")->isChecked());
    EXPECT_EQ(App().bListMode, 2);
}

TEST_F(ScanResultsLists, FileListGroupsTypesByCategoryInTableOrder)
{
    // Audio comes first in the scan; within Photos, PNG is met after JPEG.
    ScanResults* w = Scan({{10, 2, true, false, "Mixed", 0, kHfs},
                           {100, 10, false, false, "tune.mp3", 5, kHfs},
                           {101, 10, false, false, "x.jpg", 6, kHfs},
                           {102, 10, false, false, "y.png", 7, kHfs},
                           {103, 2, false, false, "z.jpg", 8, kHfs}});
    ButtonWithText(*w, "File List")->click();
    ASSERT_EQ(App().bListMode, 2);

    // Derives the expected folder name from the file's own type code, so the test does not depend
    // on the wording of type names.
    const auto typeName = [&](const char* file) {
        return w->GetFileTypeNameWithFileSystem(EntryNamed(QLatin1String(file))->dwFileTypeCode);
    };
    // Photos comes before Audio and PNG before JPEG, the reverse of the order in which the files
    // were found. Mixed is gone, as this list groups by type and not by folder.
    EXPECT_EQ(Paths(w->FolderTree()),
              QStringList({"TESTVOL", "TESTVOL/Photos", "TESTVOL/Photos/" + typeName("y.png"),
                           "TESTVOL/Photos/" + typeName("x.jpg"), "TESTVOL/Audio", "TESTVOL/Audio/" + typeName("tune.mp3")}));
    const QTreeWidgetItem* root = w->FolderTree()->topLevelItem(0);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->text(1), QStringLiteral("2"));
    EXPECT_EQ(root->text(7), QStringLiteral("0"));
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it) {
        EXPECT_EQ((*it)->text(6), QStringLiteral("2"));
        EXPECT_EQ((*it)->text(8), QStringLiteral("8")) << "a quick scan's types carry the root's code";
        EXPECT_EQ((*it)->checkState(0), Qt::Checked);
    }

    // Category and type folders are folder entries listed under their list parent.
    const GlobalApp& app = App();
    // The hash can hold several entries for one id; exactly one here means the second and third
    // photo reused the category folder of the first.
    const QList<tagNTDIR*> photos = app.m_hashEntryById.values(kCategoryPhotos);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(Value(photos[0]->bFlags2), 0x20);
    EXPECT_EQ(Value(photos[0]->dwFileTypeCode), 2u);
    EXPECT_TRUE(app.m_hashChildrenByParent.contains(2, photos[0]));
    // A type folder uses the type code as its entry id. Flag 0x40 tells it from a category folder,
    // which has 0x20.
    const quint32 png = EntryNamed("y.png")->dwFileTypeCode;
    const QList<tagNTDIR*> pngFolder = app.m_hashEntryById.values(png);
    ASSERT_EQ(pngFolder.size(), 1);
    EXPECT_EQ(Value(pngFolder[0]->bFlags2), 0x40);
    EXPECT_TRUE(app.m_hashChildrenByParent.contains(kCategoryPhotos, pngFolder[0]));

    // The right pane shows the root's category folders.
    const auto* pane = w->findChild<MyRightTreeWidget*>();
    ASSERT_TRUE(pane);
    QStringList rows;
    for (int i = 0; i < pane->topLevelItemCount(); ++i)
        rows << pane->topLevelItem(i)->text(0);
    // Only the set of rows matters here, so the pane's own order is taken out.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"Audio", "Photos"}));

    // Six folders: the root, Photos with two types, and Audio with one. The sizes 5 + 6 + 7 + 8
    // give 26 bytes, 0.025 KB cut to 0.02.
    EXPECT_EQ(app.strSummaryFileList, QStringLiteral("4 files found in 6 folders. <br>0.02 KB of Data Recoverable."));
    EXPECT_EQ(LabelText(*w, "BottomMessage"),
              QStringLiteral("Marked %1 in 4 file(s) in 6 folder(s)").arg(GlobalApp::GetSizeText(26)));
}

TEST_F(ScanResultsLists, DeepScanTypeFoldersCarryTheFileSystemOfTheirGroup)
{
    GlobalApp& app = App();
    // Set before Scan(), so that the records are filed as a deep scan's. In this mode b.png's type
    // folder must carry NTFS code 2 although the root carries 8.
    app.bQuickScan = 0;
    app.bDeepScan = app.bDeepScanSwitch = 1;
    ScanResults* w = Scan({{100, 2, false, false, "a.jpg", 1, kHfs},
                           {12, 5, true, false, "Other", 0, kNtfs},
                           {101, 12, false, false, "b.png", 2, kNtfs}});
    ButtonWithText(*w, "File List")->click();
    const auto typeItem = [&](const char* file) {
        const quint32 code = EntryNamed(QLatin1String(file))->dwFileTypeCode;
        // In the file list, column 1 of a type folder holds its type code.
        for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
            if ((*it)->text(1).toUInt() == code)
                return *it;
        // Both returns of the lambda must have the same type; a bare nullptr would not compile
        // beside an item pointer.
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    ASSERT_TRUE(typeItem("a.jpg") && typeItem("b.png"));
    EXPECT_EQ(typeItem("b.png")->text(8), QStringLiteral("2"));
    EXPECT_EQ(typeItem("a.jpg")->text(8), QStringLiteral("8"));
    EXPECT_EQ(w->FolderTree()->topLevelItem(0)->text(8), QStringLiteral("8"));
}

TEST_F(ScanResultsLists, FileListRootEntryIsFoundUnderItsNewId)
{
    // A FAT-family root (id 1) on a drive the file list roots at id 5.
    drive->bFileSystem = 4;
    ScanResults* w = Scan({{100, 1, false, false, "a.jpg", 3, kModeFat}}, kModeFat);
    // The root is the entry whose parent id is 0. It is fetched before the switch, because the
    // same object is renumbered by it.
    tagNTDIR* root = App().m_hashChildrenByParent.value(0);
    ASSERT_TRUE(root);
    ButtonWithText(*w, "File List")->click();
    const GlobalApp& app = App();
    EXPECT_EQ(Value(root->dwId), 5u);
    // Renumbering from 1 to 5 has to move the hash keys as well: the entry is reachable under 5
    // and no longer under 1, and its link to parent 0 moves along.
    EXPECT_TRUE(app.m_hashEntryById.contains(5, root));
    EXPECT_FALSE(app.m_hashEntryById.contains(1, root));
    EXPECT_TRUE(app.m_hashParentById.contains(5, 0));
    EXPECT_FALSE(app.m_hashParentById.contains(1, 0));
    EXPECT_EQ(Value(root->bCheckStateFileList), 2);
}

TEST_F(ScanResultsLists, SwitchIsRefusedWhileTheWindowIsBusy)
{
    ScanResults* w = Scan(kDeletedDeepDown);
    // Setters, so that one loop can try each flag; the index printed with a failure tells which
    // one let the switch through.
    const std::vector<std::function<void(quint8)>> busyFlags = {
        [](quint8 on) { App().bBusy = on; },
        [](quint8 on) { App().bFillingRightPane = on; },
        [](quint8 on) { App().bMarkingFolder = on; },
    };
    for (size_t i = 0; i < busyFlags.size(); ++i) {
        busyFlags[i](1);
        ButtonWithText(*w, "File List")->click();
        ButtonWithText(*w, "Deleted List")->click();
        // Released before the checks, so the next round tests its own flag alone.
        busyFlags[i](0);
        EXPECT_EQ(App().bListMode, 1) << i;
        EXPECT_TRUE(ButtonWithText(*w, "Classic List")->isChecked()) << i;
        EXPECT_FALSE(ButtonWithText(*w, "File List")->isChecked()) << i;
        EXPECT_FALSE(ButtonWithText(*w, "Deleted List")->isChecked()) << i;
    }
    // A refused click must not build the list in the background either.
    EXPECT_FALSE(w->HasFileListItems());
    EXPECT_FALSE(w->findChild<FileMask*>()->isVisible()) << "no filter was started";
}

TEST_F(ScanResultsLists, ClickDuringTheFilterDoesNotStartAnotherList)
{
    ScanResults* w = Scan(kDeletedDeepDown);
    bool clicked = false;
    QProgressBar* bar = w->findChild<FileMask*>()->findChild<QProgressBar*>();
    // A change of the progress bar proves that the filter is under way, which is the moment the
    // second click is needed.
    QObject::connect(bar, &QProgressBar::valueChanged, w, [&] {
        if (!clicked) {
            clicked = true;
            // Posted to the event loop instead of clicked here, so that it arrives as a user's
            // click would and not from inside the progress signal.
            QTimer::singleShot(0, w, [&] { ButtonWithText(*w, "File List")->click(); });
        }
    });
    RunFilter(w);
    // Without this the test would pass even if no click had been made during the filter.
    ASSERT_TRUE(clicked);
    EXPECT_EQ(App().bListMode, 3);
    EXPECT_TRUE(ButtonWithText(*w, "Deleted List")->isChecked());
    EXPECT_FALSE(ButtonWithText(*w, "File List")->isChecked());
    EXPECT_FALSE(w->HasFileListItems());
    EXPECT_EQ(Paths(w->FolderTree()).size(), 4);
}

} // namespace
