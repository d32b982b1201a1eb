#include "TestSupport.h"
#include "SavedViews.h"
#include "TreeWindowFixture.h"
#include "WindowLookup.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A results window over an HFS root (id 2) holding a few files and a folder.
class ScanResultsViews : public TreeWindowFixture
{
protected:
    void SetUp() override
    {
        TreeWindowFixture::SetUp();
        window->CreateTreeRoot(kModeHfs);
        App().bListMode = 1;
        savedViews.Take();
    }
    void TearDown() override
    {
        TreeWindowFixture::TearDown();
        GlobalApp& app = App();
        app.bStopShowingItems = 0;
        savedViews.Restore();
        app.dwCoverFlowEntryId = 0;
        app.nThumbWidth = app.nThumbHeight = 0;
    }
    // Five files and a folder under the root, added in id order.
    void AddFiles()
    {
        Add(30, 2, false, QStringLiteral("c.jpg"), 100);
        Add(31, 2, false, QStringLiteral("a.txt"), 200);
        Add(32, 2, false, QStringLiteral("e"), 300);
        Add(33, 2, true, QStringLiteral("Docs"));
        Add(34, 2, false, QStringLiteral("b.pdf"), 400);
    }
    // A folder-tree node as the fillers read it.
    static void SetNode(QTreeWidgetItem& node, quint32 key, quint32 kind, quint32 filter,
                        Qt::CheckState check = Qt::Unchecked)
    {
        node.setText(FolderColumn::Id, QString::number(key));
        node.setText(FolderColumn::Kind, QString::number(kind));
        node.setText(FolderColumn::FileSystem, QString::number(filter));
        node.setCheckState(0, check);
    }
    // The files in cover flow and its list, filled from the root's node.
    void FillFlowFromRoot(QTreeWidgetItem& node)
    {
        AddFiles();
        App().bCoverFlowView = 1;
        SetNode(node, 2, 0, 8, Qt::PartiallyChecked);
        window->FillCoverFlowAndList(&node);
    }
    // The files in the icon view with thumbnails on, the root chosen.
    MyListWidget* ShowFilesAsIcons()
    {
        AddFiles();
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).setValue("ShowThumbPreview", true);
        QTreeWidgetItem* root = window->FolderTree()->topLevelItem(0);
        EXPECT_TRUE(root);
        if (root)
            root->setSelected(true);
        ButtonWithTip(*window, QStringLiteral("Show items in icon view"))->click();
        EXPECT_EQ(App().bThumbView, 1);
        return window->IconList();
    }
    QTreeWidget* RightTree() const { return window->DetailsList(); }
    QStringList RowNames() const
    {
        QStringList names;
        for (int i = 0; i < RightTree()->topLevelItemCount(); ++i)
            names << RightTree()->topLevelItem(i)->text(0);
        return names;
    }
    QStringList SlideNames() const
    {
        QStringList names;
        for (int i = 0; i < window->CoverFlow()->slideCount(); ++i)
            names << window->CoverFlow()->slideName(i);
        return names;
    }
    QStringList Selected() const
    {
        QStringList names;
        for (QTreeWidgetItem* row : RightTree()->selectedItems())
            names << row->text(0);
        return names;
    }

    SavedViews savedViews;
};

} // namespace

TEST_F(ScanResultsViews, ListingRuleFollowsTheListModeAndTheSource)
{
    struct Case {
        const char* what;
        int mode;
        quint32 key, kind, filter;
        quint32 parent;
        quint8 fs, flags2;
        quint32 typeCode;
        quint8 driveByte;
        bool optical;
        bool listed;
    } cases[] = {
        {"classic, own file system", 1, 40, 0, 8, 40, 8, 0, 0, 0, false, true},
        {"classic, other file system", 1, 40, 0, 8, 40, 2, 0, 0, 0, false, false},
        {"classic, HFS root lists all", 1, 2, 0, 8, 2, 2, 0, 0, 1, false, true},
        {"classic, FAT root lists all", 1, 1, 0, 3, 1, 8, 0, 0, 2, false, true},
        {"classic, exFAT root", 1, 1, 0, 3, 1, 8, 0, 0, 3, false, true},
        {"classic, APFS root", 1, 1, 0, 3, 1, 8, 0, 0, 6, false, true},
        {"classic, NTFS root", 1, 5, 0, 3, 5, 8, 0, 0, 4, false, true},
        {"classic, key 2 on an NTFS drive", 1, 2, 0, 3, 2, 8, 0, 0, 4, false, false},
        {"classic, optical lists all", 1, 40, 0, 8, 40, 2, 0, 0, 0, true, true},
        {"classic, parent 0", 1, 2, 0, 8, 0, 8, 0, 0, 0, false, false},
        {"file list kind 0", 2, 7, 0, 0, 9, 2, 0x20, 5, 0, false, true},
        {"file list kind 1", 2, 7, 1, 0, 9, 2, 0x40, 5, 0, false, true},
        {"file list kind 1, kind-0 bits", 2, 7, 1, 0, 9, 2, 0x20, 5, 0, false, false},
        {"file list kind 2", 2, 7, 2, 0, 9, 2, 0x60, 5, 0, false, true},
        {"file list kind 3", 2, 7, 3, 0, 9, 2, 0x60, 5, 0, false, false},
        {"file list without a type", 2, 7, 0, 0, 9, 2, 0x20, 0, 0, false, false},
        {"deleted list member", 3, 40, 0, 8, 40, 8, 0x04, 0, 0, false, true},
        {"deleted list, not a member", 3, 40, 0, 8, 40, 8, 0x00, 0, 0, false, false},
        {"deleted list, other file system", 3, 40, 0, 8, 40, 2, 0x04, 0, 0, false, false},
        {"no list mode", 0, 40, 0, 8, 40, 8, 0x04, 5, 0, false, false},
    };
    for (const Case& c : cases) {
        drive.bFileSystem = c.driveByte;
        App().bOpticalSource = c.optical;
        tagNTDIR e{};
        e.dwParentId = c.parent;
        e.bFileSystemCode = c.fs;
        e.bFlags2 = c.flags2;
        e.dwFileTypeCode = c.typeCode;
        EXPECT_EQ(ScanResults::IsListedInFolder(e, c.key, c.kind, c.filter, c.mode), c.listed) << c.what;
    }
}

TEST_F(ScanResultsViews, FolderMarkReachesRowsAndEntriesThroughTheCounts)
{
    AddFiles();
    tagNTDIR* files[] = {App().m_hashEntryById.value(30), App().m_hashEntryById.value(31),
                         App().m_hashEntryById.value(32)};
    QTreeWidgetItem node;
    // Unchecked first: every mark goes through the counts from then on.
    struct Case {
        Qt::CheckState folder;
        quint8 before[3];
        Qt::CheckState rows[3];
        const char* digits[3];
        quint8 after[3];
        quint32 countedFiles;
    } cases[] = {
        {Qt::Unchecked, {}, {Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}, {"0", "0", "0"}, {1, 1, 1}, 0},
        {Qt::Checked, {}, {Qt::Checked, Qt::Checked, Qt::Checked}, {"1", "1", "1"}, {2, 2, 2}, 4},
        {Qt::Unchecked, {}, {Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}, {"0", "0", "0"}, {1, 1, 1}, 0},
        {Qt::PartiallyChecked,
         {2, 3, 1},
         {Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked},
         {"1", "2", "0"},
         {2, 3, 1},
         0},
    };
    for (const Case& c : cases) {
        if (c.folder == Qt::PartiallyChecked)
            for (int i = 0; i < 3; ++i)
                files[i]->bCheckState = c.before[i];
        SetNode(node, 2, 0, 8, c.folder);
        window->FillFolderContentsList(&node);
        ASSERT_EQ(RightTree()->topLevelItemCount(), 5) << c.folder;
        for (int i = 0; i < 3; ++i) {
            const QString name = QString::fromUtf16(files[i]->pName);
            const auto rows = RightTree()->findItems(name, Qt::MatchExactly, 0);
            ASSERT_EQ(rows.size(), 1) << qPrintable(name);
            EXPECT_EQ(rows.first()->checkState(0), c.rows[i]) << c.folder << " " << qPrintable(name);
            EXPECT_EQ(rows.first()->text(11), QLatin1String(c.digits[i])) << c.folder << " " << qPrintable(name);
            EXPECT_EQ(files[i]->bCheckState, c.after[i]) << c.folder << " " << qPrintable(name);
        }
        if (c.folder != Qt::PartiallyChecked) {
            // The four files (the folder is not counted) and their bytes.
            EXPECT_EQ(window->LiveMarkedCounters(1).files, c.countedFiles) << c.folder;
            EXPECT_EQ(window->LiveMarkedCounters(1).bytes, c.countedFiles ? 1000u : 0u) << c.folder;
        }
        EXPECT_EQ(App().qwCurrentFolderId, 2u);
        EXPECT_EQ(App().bFillingRightPane, 0);
    }
}

TEST_F(ScanResultsViews, CoverFlowFillKeepsRowsAndSlidesInStep)
{
    QTreeWidgetItem node;
    FillFlowFromRoot(node);
    // Unsorted: the index yields the entry added last first.
    const QStringList order{"b.pdf", "Docs", "e", "a.txt", "c.jpg"};
    EXPECT_EQ(RowNames(), order);
    EXPECT_EQ(SlideNames(), order);
    PictureFlow* flow = window->CoverFlow();
    EXPECT_EQ(flow->slideId(1), 33u);
    EXPECT_EQ(flow->slideType(1), 8u);
    EXPECT_EQ(App().dwCoverFlowEntryId, 34u);
    EXPECT_EQ(window->CoverFlowCaption()->text(), QStringLiteral("b.pdf"));
    EXPECT_EQ(flow->centerIndex(), 0);
    // Pictures come from memory: a folder and a name without a dot get theirs.
    EXPECT_EQ(flow->slide(1).size(), QImage(QStringLiteral(":/images/Resources/img_ThumbFolder.png")).size());
    EXPECT_FALSE(flow->slide(2).isNull());
    EXPECT_TRUE(window->MakeCoverFlowThumbnail(34, 2).isNull()) << "no entry of that file system";

    // In the details view the rows are sorted.
    App().bCoverFlowView = 0;
    App().bDetailsView = 1;
    window->FillCoverFlowAndList(&node);
    EXPECT_TRUE(RightTree()->isSortingEnabled());
    const quint32 centred = App().dwCoverFlowEntryId;
    EXPECT_EQ(centred, quint32(RightTree()->topLevelItem(0)->text(2).toUInt()));

    // A folder without children: nothing listed, the old centred id kept.
    App().bCoverFlowView = 1;
    SetNode(node, 99, 0, 8);
    window->FillCoverFlowAndList(&node);
    EXPECT_EQ(RightTree()->topLevelItemCount(), 0);
    EXPECT_EQ(flow->slideCount(), 0);
    EXPECT_EQ(flow->centerIndex(), 0);
    EXPECT_TRUE(window->CoverFlowCaption()->text().isEmpty());
    EXPECT_EQ(App().dwCoverFlowEntryId, centred);
    for (const char* tip : {"Show items in cover flow view", "Show items in icon view", "Back", "Forward"})
        EXPECT_TRUE(ButtonWithTip(*window, QLatin1String(tip))->isEnabled()) << tip;
    EXPECT_EQ(App().bFillingRightPane, 0);
}

TEST_F(ScanResultsViews, FileListRowsShowTheTypeCode)
{
    tagNTDIR* typed = Add(60, 2, false, QStringLiteral("x.png"));
    typed->dwFileTypeCode = 0x1234;
    typed->bFlags2 = 0x60;
    tagNTDIR* untyped = Add(61, 2, false, QStringLiteral("y.png"));
    untyped->dwFileTypeCode = 0;
    untyped->bFlags2 = 0x60;
    App().m_hashChildrenByParent.insert(0x1234, typed);
    App().m_hashChildrenByParent.insert(0x1234, untyped);
    App().bListMode = 2;
    App().bCoverFlowView = 1;
    QTreeWidgetItem node;
    SetNode(node, 0x1234, 2, 0);
    window->FillCoverFlowAndList(&node);
    EXPECT_EQ(RowNames(), QStringList{"x.png"});
    EXPECT_EQ(RightTree()->topLevelItem(0)->text(3), QString::number(0x1234));
}

TEST_F(ScanResultsViews, FlowAndDetailsListSelectTheSameEntry)
{
    QTreeWidgetItem node;
    FillFlowFromRoot(node);
    PictureFlow* flow = window->CoverFlow();

    // Right arrow: the row selected is the entry centred before the move.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    flow->KeyPressSlot(&right);
    EXPECT_EQ(Selected(), QStringList{"b.pdf"});
    EXPECT_EQ(flow->AnimationTarget(), 1);
    EXPECT_EQ(RightTree()->currentItem(), nullptr) << "the current row does not change";

    // A click on the right half after the move reports slide 1.
    flow->setCenterIndex(1);
    flow->resize(500, 200);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(400, 50), QPointF(400, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(flow, &click);
    EXPECT_EQ(Selected(), QStringList{"Docs"});
    EXPECT_EQ(window->CoverFlowCaption()->text(), QStringLiteral("Docs"));
    EXPECT_EQ(App().dwCoverFlowEntryId, 33u);

    // Moving the current row moves the flow and the caption.
    RightTree()->setCurrentItem(RightTree()->topLevelItem(3));
    EXPECT_EQ(flow->AnimationTarget(), 3);
    EXPECT_EQ(window->CoverFlowCaption()->text(), QStringLiteral("a.txt"));
    EXPECT_EQ(App().dwCoverFlowEntryId, 31u);

    // A slide without a row deselects all and keeps the caption; an empty
    // name selects the row and keeps it too.
    window->PressedSlideIndex(777, 8);
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_EQ(window->CoverFlowCaption()->text(), QStringLiteral("a.txt"));
    window->PressedSlideIndex(31, 2);
    EXPECT_TRUE(Selected().isEmpty()) << "same id, other file system";
    EXPECT_EQ(App().dwCoverFlowEntryId, 31u);
}

TEST_F(ScanResultsViews, SliderSizesThumbnailsOnlyInTheIconView)
{
    MyListWidget* icons = ShowFilesAsIcons();
    ASSERT_EQ(icons->count(), 5);
    struct Case {
        int value, thumb, cellW, cellH;
    } cases[] = {{1, 63, 101, 91}, {130, 192, 230, 220}};
    for (const Case& c : cases) {
        window->OnThumbSliderValueUpdate(c.value);
        EXPECT_EQ(App().nThumbWidth, c.thumb);
        EXPECT_EQ(App().nThumbHeight, c.thumb);
        EXPECT_EQ(icons->item(4)->sizeHint(), QSize(c.cellW, c.cellH));
    }

    // Any other view: the slider changes nothing.
    ButtonWithTip(*window, QStringLiteral("Show items in list view"))->click();
    ASSERT_EQ(App().bColumnView, 1);
    window->OnThumbSliderValueUpdate(1);
    EXPECT_EQ(App().nThumbWidth, 192);

    // Each icon fill puts the slider back to its first step: 62 + 1.
    QSlider* slider = window->findChild<QSlider*>();
    ASSERT_TRUE(slider);
    slider->setValue(40);
    ButtonWithTip(*window, QStringLiteral("Show items in icon view"))->click();
    ASSERT_EQ(App().bThumbView, 1);
    EXPECT_EQ(slider->value(), 1);
    EXPECT_FALSE(slider->isHidden());
    EXPECT_EQ(App().nThumbWidth, 63);
    EXPECT_EQ(icons->iconSize(), QSize(63, 63));
    EXPECT_EQ(icons->item(4)->sizeHint(), QSize(101, 91));
}

// Folders and files that are no picture grow with the slider as the picture
// thumbnails do: their type icon drawn at the new edge.
TEST_F(ScanResultsViews, TypeIconsGrowWithTheThumbnails)
{
    MyListWidget* icons = ShowFilesAsIcons();
    ASSERT_EQ(icons->count(), 5);
    for (int value : {130, 1}) {
        const int edge = 62 + value;
        SCOPED_TRACE(edge);
        window->OnThumbSliderValueUpdate(value);
        for (const char* name : {"Docs", "a.txt", "e", "b.pdf"}) {
            ImageItem* item = nullptr;
            for (int i = 0; i < icons->count(); ++i)
                if (auto* it = dynamic_cast<ImageItem*>(icons->item(i)); it && it->strName == QLatin1String(name))
                    item = it;
            ASSERT_NE(item, nullptr) << name;
            EXPECT_TRUE(QTest::qWaitFor([item, edge] { return item->nIconWidth == edge; }, 5000)) << name;
            EXPECT_EQ(item->icon().pixmap(QSize(edge, edge)).size(), QSize(edge, edge)) << name;
        }
    }
}

// Slides of deleted entries and of files that are no picture show the large
// pictures of the thumbnails, not the small ones of the lists.
TEST_F(ScanResultsViews, CoverFlowPicturesOfDeletedEntriesAreTheLargeOnes)
{
    Add(40, 2, true, QStringLiteral("Gone"))->bFlags |= 0x01;
    Add(41, 2, false, QStringLiteral("gone.txt"), 10)->bFlags |= 0x01;
    Add(42, 2, true, QStringLiteral("Here"));
    Add(43, 2, false, QStringLiteral("noext"), 10);
    const auto picture = [](const char* file) {
        return QImage(QStringLiteral(":/images/Resources/") + QLatin1String(file)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    struct Case {
        quint32 id;
        const char* file;
    } cases[] = {{40, "img_ThumbFolderDeleted.png"},
                 {41, "img_ThumbFileInfoDeleted.png"},
                 {42, "img_ThumbFolder.png"},
                 {43, "img_ThumbFile.png"}};
    for (const Case& c : cases) {
        const QImage slide = window->MakeCoverFlowThumbnail(c.id, 8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(slide, picture(c.file)) << c.file;
    }
}

TEST_F(ScanResultsViews, ViewButtonsSwitchTheViewUnlessBusy)
{
    AddFiles();
    QPushButton* flowButton = ButtonWithTip(*window, QStringLiteral("Show items in cover flow view"));
    QPushButton* details = ButtonWithTip(*window, QStringLiteral("Show items in details view"));
    QPushButton* icons = ButtonWithTip(*window, QStringLiteral("Show items in icon view"));
    App().bDetailsView = 1;
    details->setChecked(true);

    App().bFillingRightPane = 1;
    flowButton->click();
    EXPECT_TRUE(details->isChecked());
    EXPECT_FALSE(flowButton->isChecked());
    EXPECT_EQ(App().bCoverFlowView, 0);
    App().bFillingRightPane = 0;

    flowButton->click();
    EXPECT_EQ(App().bCoverFlowView, 1);
    EXPECT_EQ(App().bDetailsView, 0);
    EXPECT_TRUE(flowButton->isChecked());
    EXPECT_FALSE(details->isChecked());
    EXPECT_EQ(window->CoverFlow()->slideCount(), 5) << "the first folder-tree item is filled";
    EXPECT_TRUE(window->CoverFlow()->isVisibleTo(window));
    EXPECT_FALSE(RightTree()->isSortingEnabled());

    // Clicked again on the same folder: nothing is refilled.
    window->CoverFlow()->clear();
    flowButton->click();
    EXPECT_EQ(window->CoverFlow()->slideCount(), 0);
    EXPECT_TRUE(flowButton->isChecked());

    icons->click();
    EXPECT_EQ(App().bThumbView, 1);
    EXPECT_EQ(App().bCoverFlowView, 0);
    EXPECT_FALSE(window->CoverFlow()->isVisibleTo(window));
    EXPECT_EQ(window->IconList()->count(), 5);

    details->click();
    EXPECT_EQ(App().bDetailsView, 1);
    EXPECT_EQ(RightTree()->topLevelItemCount(), 5);
    EXPECT_TRUE(RightTree()->isVisibleTo(window));
    EXPECT_FALSE(window->IconList()->isVisibleTo(window));
}

// Names elided in the middle to the view's width in the list font, the
// list's colours and cell sizes, in both list views.
TEST_F(ScanResultsViews, IconAndListItemsShowElidedNamesInTheListColours)
{
    AddFiles();
    const QString longName = QStringLiteral("a-rather-long-holiday-picture-name-from-the-summer-of-2019.jpg");
    Add(35, 2, false, longName, 500);
    window->FolderTree()->topLevelItem(0)->setSelected(true);
    const struct {
        const char* button;
        int width;
        QSize cell;
    } views[] = {{"Show items in icon view", 100, QSize(100, 90)}, {"Show items in list view", 300, QSize(300, 22)}};
    const QFontMetrics metrics(QFont(QStringLiteral("Helvetica Neue"), 13));
    for (const auto& v : views) {
        SCOPED_TRACE(v.button);
        ButtonWithTip(*window, QString::fromLatin1(v.button))->click();
        MyListWidget* list = window->IconList();
        ASSERT_EQ(list->count(), 6);
        for (int i = 0; i < list->count(); ++i) {
            auto* item = dynamic_cast<ImageItem*>(list->item(i));
            ASSERT_TRUE(item);
            const QString text = item->text();
            EXPECT_LE(metrics.horizontalAdvance(text), v.width) << text.toStdString();
            if (metrics.horizontalAdvance(item->strName) <= v.width) {
                EXPECT_EQ(text, item->strName);
            } else {
                // The start and the end stay, the middle gives way.
                const qsizetype cut = text.indexOf(QChar(0x2026));
                ASSERT_GT(cut, 0) << text.toStdString();
                EXPECT_TRUE(item->strName.startsWith(text.left(cut)));
                EXPECT_TRUE(item->strName.endsWith(text.mid(cut + 1)));
                EXPECT_TRUE(text.endsWith(QLatin1String(".jpg")));
            }
            EXPECT_EQ(item->background().color(), QColor(87, 87, 100));
            EXPECT_EQ(item->foreground().color(), QColor(Qt::white));
            EXPECT_EQ(item->sizeHint(), v.cell);
            EXPECT_FALSE(item->icon().isNull());
            // A folder needs no thumbnail: it counts as made from the start.
            EXPECT_EQ(item->bIconMade, item->strName == QLatin1String("Docs") ? 1 : 0);
        }
        EXPECT_NE(dynamic_cast<ImageItem*>(list->item(5))->text(), longName);
    }
}

// The fill shows its progress and stop button, holds the toolbar, and a stop
// keeps what was shown; the list view selects the cover flow's file again.
TEST_F(ScanResultsViews, IconFillShowsProgressStopsAndKeepsTheFlowsFile)
{
    for (quint32 id = 100; id < 350; ++id)
        Add(id, 2, false, QStringLiteral("file%1.txt").arg(id), 10);
    window->FolderTree()->topLevelItem(0)->setSelected(true);
    QPushButton* stop = ButtonWithTip(*window, QStringLiteral("Stop showing items"));
    QPushButton* details = ButtonWithTip(*window, QStringLiteral("Show items in details view"));
    ASSERT_TRUE(stop && details);
    bool seen = false;
    // The user presses stop while the fill runs.
    QTimer::singleShot(0, window, [&] {
        bool progress = false;
        for (QProgressBar* bar : window->findChildren<QProgressBar*>())
            progress = progress || (bar->isVisibleTo(window) && bar->maximum() == 250);
        seen = progress && stop->isVisibleTo(window) && !details->isEnabled() && App().bFillingRightPane;
        stop->click();
    });
    ButtonWithTip(*window, QStringLiteral("Show items in icon view"))->click();
    EXPECT_TRUE(seen);
    EXPECT_GE(window->IconList()->count(), 1);
    EXPECT_LT(window->IconList()->count(), 250);
    EXPECT_FALSE(stop->isVisibleTo(window));
    EXPECT_TRUE(details->isEnabled());
    EXPECT_EQ(App().bFillingRightPane, 0);

    // The next fill starts afresh; the list view selects the flow's file.
    const struct {
        quint32 flowFile;
        bool found;
    } cases[] = {{300, true}, {9999, false}};
    for (const auto& c : cases) {
        App().dwCoverFlowEntryId = c.flowFile;
        details->click();
        ButtonWithTip(*window, QStringLiteral("Show items in list view"))->click();
        ASSERT_EQ(window->IconList()->count(), 250);
        auto* current = dynamic_cast<ImageItem*>(window->IconList()->currentItem());
        ASSERT_TRUE(current);
        // Otherwise the first item, in the order the folder index gives.
        const quint32 first = dynamic_cast<ImageItem*>(window->IconList()->item(0))->GetEntryId();
        EXPECT_EQ(current->GetEntryId(), c.found ? c.flowFile : first);
        EXPECT_TRUE(current->isSelected());
    }
}
