/*
 * Drives the search box of a results window and checks which entry ends up selected, which buttons
 * show and which messages appear. The fixture fills the window with a small tree and makes it the
 * application's current results window; the tests then type, press Return or click Find Next, and
 * read the hit back from whichever view is on. The position of the search lives in the global
 * App() object along with the view and busy flags, so set-up and tear-down must put these in a
 * known state. The last test needs no window and checks the rule that decides which list an entry
 * belongs to.
 */
#include "TestSupport.h"
#include "SavedViews.h"
#include "TreeWindowFixture.h"

#include "recovery/engine/results/FoundRecord.h"
#include "ScanSummary.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/CustomSearchWidget.h"
#include "recovery/gui/results/FindFile.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/ScanResults.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// A finished HFS scan in a results window: the root (2), "Docs" (20) with
// "Sub" (21) below it, and names that contain "abc" in three places.
class FindInResults : public TreeWindowFixture
{
protected:
    void SetUp() override
    {
        TreeWindowFixture::SetUp();
        // Taken before the view flags are changed further down, so that TearDown can put back the
        // state from before the test.
        savedViews.Take();
        GlobalApp& app = App();
        // The earlier pointer is kept and put back in TearDown, so the global does not go on
        // pointing to this test's window.
        savedResults = std::exchange(app.m_pScanResults, window);
        window->CreateTreeRoot(kModeHfs);
        Add(20, 2, true, QStringLiteral("Docs"));
        Add(21, 20, true, QStringLiteral("Sub"));
        Add(30, 2, false, QStringLiteral("xABCy.txt"), 10);
        Add(31, 20, false, QStringLiteral("holiday.jpg"), 20);
        Add(32, 21, false, QStringLiteral("abc.JPG"), 30);
        Add(33, 21, false, QStringLiteral("notes.txt"), 40);
        Add(34, 2, true, QStringLiteral("Fabcd"));
        NoteMessages();
        window->ShowRootChild(true);
        CloseScanSummary();
        // Called by name through Qt's meta-object system, so a renamed slot or changed argument
        // shows up only at run time.
        QMetaObject::invokeMethod(window, "OnHideMacFileSysWidget", Q_ARG(QString, QString()));
        app.bDetailsView = 1;
        app.bThumbView = app.bColumnView = app.bCoverFlowView = 0;
        box = window->SearchBox();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use box
        // without checking it.
        ASSERT_TRUE(box);
        // Cleared last, so that messages noted during set-up do not count in a test.
        messages.clear();
    }
    void TearDown() override
    {
        SetModalAnswerer({});
        CloseScanSummary();
        App().m_pScanResults = savedResults;
        TreeWindowFixture::TearDown();
        savedViews.Restore();
        GlobalApp& app = App();
        // The tests change these globals directly or through a search; left set, they would carry
        // over into the next test.
        app.bResizingThumbs = 0;
        app.dwFindValue = app.dwFindCount = 0;
        app.dwCoverFlowEntryId = 0;
    }
    // Hides the base fixture's Add and counts the entry as found before passing it on. The
    // qualified call is needed, since a plain Add here would call itself.
    void Add(quint32 id, quint32 parent, bool folder, const QString& name, quint64 size = 0)
    {
        CountAsFound(Record(id, parent, folder, 8, size));
        TreeWindowFixture::Add(id, parent, folder, name, size);
    }
    void Type(const QString& text) { box->LineEdit()->setText(text); }
    void Return() { QTest::keyClick(box->LineEdit(), Qt::Key_Return); }
    void Next() { box->FindNextButton()->click(); }
    // The entry shown as found: the selected row or icon, else the folder
    // selected in the tree when the hit is a folder.
    QString Shown() const
    {
        const GlobalApp& app = App();
        // The icon and list views share one widget; details and cover flow both read the row from
        // the details list. Each loop returns on its first item, and an empty selection falls
        // through to the folder tree.
        if (app.bThumbView || app.bColumnView) {
            for (QListWidgetItem* item : window->IconList()->selectedItems())
                return item->text();
        } else {
            for (QTreeWidgetItem* row : window->DetailsList()->selectedItems())
                return row->text(0);
        }
        const auto folders = window->FolderTree()->selectedItems();
        return folders.isEmpty() ? QString() : QStringLiteral("folder ") + folders.first()->text(0);
    }
    // Asks for the widget's own hidden state. isVisible() would be false for every widget here
    // until the window itself is shown, which most of these tests never do.
    bool Visible(QWidget* w) const { return !w->isHidden(); }

    CustomSearchWidget* box = nullptr;
    ScanResults* savedResults = nullptr;
    SavedViews savedViews;
};

}  // namespace

TEST_F(FindInResults, BoxStatesFollowTypingSearchingAndClearing)
{
    EXPECT_TRUE(Visible(box)) << "shown once the scan has ended";
    EXPECT_TRUE(Visible(box->FindButton()));
    EXPECT_FALSE(Visible(box->FindNextButton()));
    EXPECT_FALSE(Visible(box->Clear()));
    EXPECT_TRUE(Visible(box->Hint()));

    Return();  // empty: nothing at all
    EXPECT_TRUE(Visible(box->FindButton()));
    EXPECT_TRUE(messages.isEmpty());

    Type(QStringLiteral("holiday"));
    EXPECT_TRUE(Visible(box->Clear()));
    EXPECT_FALSE(Visible(box->Hint()));
    // Typing alone must not start a search; the count changes only after Return.
    EXPECT_EQ(App().dwFindCount, 0);
    Return();
    EXPECT_EQ(Shown(), QStringLiteral("holiday.jpg"));
    EXPECT_FALSE(Visible(box->FindButton()));
    EXPECT_TRUE(Visible(box->FindNextButton()));
    EXPECT_EQ(App().dwFindCount, 1);
    Return();  // a second Return on the same text goes on from the hit: there is no other
    EXPECT_EQ(messages, QStringList{QStringLiteral("No more matching entries found.")});
    EXPECT_TRUE(box->LineEdit()->text().isEmpty());
    messages.clear();

    Type(QStringLiteral("holiday2"));  // editing goes back to the typed state
    EXPECT_TRUE(Visible(box->FindButton()));
    EXPECT_FALSE(Visible(box->FindNextButton()));
    EXPECT_EQ(App().dwFindCount, 0);

    Return();  // no match: message, then the box is emptied
    EXPECT_EQ(messages, QStringList{QStringLiteral("No matching entries found.")});
    EXPECT_TRUE(box->LineEdit()->text().isEmpty());
    EXPECT_TRUE(Visible(box->FindButton()));
    EXPECT_FALSE(Visible(box->FindNextButton()));
    EXPECT_FALSE(Visible(box->Clear()));
}

TEST_F(FindInResults, WildcardPrefixIsCutToTheExtension)
{
    struct Case {
        const char* typed;
        bool hit;
        const char* contains;  // what the shown hit's name holds
    } const cases[] = {
        {"*.jpg", true, ".jpg"},  // searched as ".jpg", any case
        {"*.", true, "."},        // searched as "."
        {"*", false, ""},         // no name holds a "*"
        {".*", false, ""},        // taken as it stands
    };
    for (const Case& c : cases) {
        messages.clear();
        Type(QString::fromLatin1(c.typed));
        Return();
        if (c.hit) {
            EXPECT_TRUE(messages.isEmpty()) << c.typed;
            // Two names match ".jpg", "holiday.jpg" and "abc.JPG", so the check accepts either and
            // ignores case.
            EXPECT_TRUE(Shown().contains(QLatin1String(c.contains), Qt::CaseInsensitive)) << c.typed;
        } else {
            EXPECT_EQ(messages, QStringList{QStringLiteral("No matching entries found.")}) << c.typed;
        }
        // Empties the box so that the next pattern starts a new search and does not go on from the
        // last hit.
        box->OnClearSearchBox();
    }
}

// "abc" is in a file of the root, a folder of the root and a file two levels
// down: three hits one by one, then "No more ...", in every view.
TEST_F(FindInResults, FindNextWalksEachHitOnceInEveryView)
{
    struct View {
        // A pointer to member lets one loop switch on a different flag of the global object for
        // each view.
        quint8 GlobalApp::*flag;
        const char* name;
    } const views[] = {
        {&GlobalApp::bDetailsView, "details"},
        {&GlobalApp::bThumbView, "icons"},
        {&GlobalApp::bColumnView, "list"},
        {&GlobalApp::bCoverFlowView, "cover flow"},
    };
    // A set, because the order of the hits is not part of the test. With three searches and three
    // expected names, a hit shown twice would leave the set one short.
    const std::set<QString> expected = {QStringLiteral("xABCy.txt"), QStringLiteral("folder Fabcd"),
                                        QStringLiteral("abc.JPG")};
    for (const View& v : views) {
        GlobalApp& app = App();
        // All four flags are cleared first, since Shown() picks the widget to read by them and
        // must see only the view under test.
        app.bDetailsView = app.bThumbView = app.bColumnView = app.bCoverFlowView = 0;
        app.*v.flag = 1;
        messages.clear();
        std::set<QString> found;
        Type(QStringLiteral("abc"));
        Return();
        found.insert(Shown());
        // Return gives the first hit and these two clicks the others; the click after the loop is
        // the one that must run out.
        for (int i = 0; i < 2; ++i) {
            Next();
            found.insert(Shown());
        }
        EXPECT_EQ(found, expected) << v.name;
        EXPECT_TRUE(messages.isEmpty()) << v.name;
        Next();
        EXPECT_EQ(messages, QStringList{QStringLiteral("No more matching entries found.")}) << v.name;
        EXPECT_TRUE(box->LineEdit()->text().isEmpty()) << v.name;
        EXPECT_FALSE(Visible(box->FindNextButton())) << v.name;
    }
}

TEST_F(FindInResults, FoundFileOpensItsFolderAndSelectsItsRow)
{
    App().bDetailsView = 1;
    App().bThumbView = App().bColumnView = App().bCoverFlowView = 0;
    // Typed in capitals to show that case is ignored. The hit, entry 33, lies in "Sub" (21) below
    // "Docs" (20), so the tree must expand "Docs" to bring the selected folder into view.
    Type(QStringLiteral("NOTES"));
    Return();
    QTreeWidgetItem* folder = window->FolderTree()->FindItemById(21);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isSelected());
    EXPECT_TRUE(folder->parent()->isExpanded());
    EXPECT_EQ(window->FolderTree()->currentItem(), folder);
    EXPECT_EQ(Shown(), QStringLiteral("notes.txt"));
    ASSERT_TRUE(window->DetailsList()->currentItem());
    // The third column holds the entry id as text, which ties the row to the record and not just
    // to a name.
    EXPECT_EQ(window->DetailsList()->currentItem()->text(2), QStringLiteral("33"));

    // The found file is the one the list view selects when it fills.
    EXPECT_EQ(App().dwCoverFlowEntryId, 33u);
    window->OnColumnViewClicked();
    ASSERT_EQ(App().bColumnView, 1);
    // The list hands out plain QListWidgetItem pointers; only the ImageItem type carries the entry
    // id.
    auto* current = dynamic_cast<ImageItem*>(window->IconList()->currentItem());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetEntryId(), 33u);
}

TEST_F(FindInResults, ShortcutsActOnlyWhereTheBoxAllows)
{
    window->show();
    window->activateWindow();
    // Key shortcuts are delivered only in an active window, so this test has to show the window
    // and wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto ctrl = [this](Qt::Key key) { QTest::keyClick(window, key, Qt::ControlModifier); };
    Type(QStringLiteral("abc"));
    ctrl(Qt::Key_G);  // Find Next hidden: nothing
    EXPECT_EQ(App().dwFindValue, 0);
    ctrl(Qt::Key_F);  // text in the field: nothing
    EXPECT_EQ(box->LineEdit()->text(), QStringLiteral("abc"));
    Return();
    // The value is 0 before a search and grows as the walk goes on, so comparing it before and
    // after a key press tells whether the press did anything.
    const qint32 first = App().dwFindValue;
    ctrl(Qt::Key_G);
    EXPECT_GT(App().dwFindValue, first) << "Ctrl+G goes on as Find Next";
    App().bResizingThumbs = 1;
    const qint32 second = App().dwFindValue;
    ctrl(Qt::Key_G);
    EXPECT_EQ(App().dwFindValue, second) << "dropped while thumbnails are remade";
    App().bResizingThumbs = 0;
    box->OnClearSearchBox();
    // Shown explicitly so that the check after Ctrl+F proves that the shortcut hides it.
    box->Hint()->show();
    ctrl(Qt::Key_F);
    EXPECT_TRUE(box->Hint()->isHidden());
    EXPECT_TRUE(box->LineEdit()->hasFocus());
}

TEST_F(FindInResults, BusyViewsAndListSwitchesDropRequests)
{
    Type(QStringLiteral("abc"));

    // Stands in for a right pane that is still being filled. The same click is repeated once the
    // flag is down, which shows that the flag alone held it back.
    App().bFillingRightPane = 1;
    box->FindButton()->click();
    EXPECT_EQ(App().dwFindCount, 0) << "a click during a fill is dropped";
    EXPECT_EQ(box->LineEdit()->text(), QStringLiteral("abc"));
    App().bFillingRightPane = 0;

    box->FindButton()->click();
    EXPECT_GT(App().dwFindValue, 0);
    // A list switch clears the box and the walk position with it.
    window->OnFileList();
    EXPECT_TRUE(box->LineEdit()->text().isEmpty());
    EXPECT_EQ(App().dwFindValue, 0);
    // Goes back to the normal list after the switch to the file list.
    window->OnNormalList();
}

// Names are searched in their first 255 units only.
TEST_F(FindInResults, LongNamesAreSearchedInTheirFirst255Units)
{
    // The capital Z sits at index 260, past the last searched index of 254, and no other name in
    // the tree has a z in either case. A hit could therefore come only from the part that must be
    // ignored.
    std::vector<char16_t> longName(300, u'q');
    longName[260] = u'Z';
    // The entry holds a bare pointer without a length, so the name needs its own terminating zero.
    longName.push_back(0);
    tagNTDIR* entry = App().m_hashEntryById.values(33).first();
    // Kept so that the entry gets its own name back at the end. The buffer belongs to a local
    // vector, and the entry would otherwise point to freed memory after the test. Only EXPECT
    // checks are used, so a failure cannot skip that step.
    char16_t* own = entry->pName;
    entry->pName = longName.data();
    Type(QStringLiteral("Z"));
    Return();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No matching entries found.")});
    messages.clear();
    // Exactly as long as the searched part, so this must still match and marks the limit from the
    // other side.
    Type(QString(255, QLatin1Char('q')));
    Return();
    EXPECT_TRUE(messages.isEmpty());
    entry->pName = own;
}

TEST(FindFileLists, NodesBelongToTheListOnShow)
{
    tagNTDIR typed = Record(40, 7, false, 8);
    typed.dwFileTypeCode = 1005;
    // Copied after the type code is set, so both entries have parent 7 and type 1005 and differ
    // only in the flag that puts one of them in the deleted list.
    tagNTDIR filtered = typed;
    filtered.bFlags2 = 0x04;
    tagNTDIR root = Record(2, 0, true, 8);
    tagNTDIR nothing = Record(0, 0, false, 8);
    struct Case {
        const tagNTDIR* entry;
        // The key means different things by mode: a parent id in modes 1 and 3, a file type code
        // in mode 2. Entry 40 thus belongs under key 7 in mode 1 and under 1005 in mode 2, but not
        // the other way round. Modes 0 and 4 lie outside the range and match nothing.
        quint32 key;
        int mode;
        bool belongs;
    } const cases[] = {
        {&typed, 7, 1, true},  {&typed, 1005, 1, false},  // a typed file counts once in the folder list
        {&typed, 1005, 2, true}, {&typed, 7, 2, false},  // and once in the file list
        {&typed, 7, 3, false}, {&filtered, 7, 3, true},   // the deleted list takes only its members
        {&filtered, 1005, 3, false},
        {&root, 0, 1, true},   {&nothing, 0, 1, false}, {&nothing, 0, 2, false},
        {&typed, 7, 0, false}, {&typed, 7, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFile::BelongsToList(c.key, *c.entry, c.mode), c.belongs)
            << "key " << c.key << " mode " << c.mode << " id " << c.entry->dwId;
}
