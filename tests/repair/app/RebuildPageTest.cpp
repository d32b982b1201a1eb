#include "ScopeGuards.h"
#include "../DetailsToolFakes.h"
#include "FakeSplash.h"
#include "SyntheticDrives.h"
#include "common/DriveList.h"
#include "TestFiles.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/EFSPasswordDlg.h"
#include "ui/ModalQuestion.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeDetailsReader.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QMovie>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

const QList<VolumeSpec> kTwoVolumes = {{2, QStringLiteral("First"), 0, "HFS+", kGiB},
                                       {3, QStringLiteral("Data"), 6, "APFS", kGiB},
                                       {7, QStringLiteral("Second"), 0, "HFSX", kGiB}};

// A page on a started splash whose first load has ended, over a known drive list.
class RebuildPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start.FinishLoads(1));
        ResetDriveList(kTwoVolumes);
        tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
        for (const char* bsd : {"disk0s2", "disk0s7"})
            tools.Answer(QStringLiteral("info-") + bsd, Report({"Volume Name: Plain", "Mounted: No", "Protocol: SATA"}));
        page = std::make_unique<RebuildPage>();
        page->show();
        read = std::make_unique<QSignalSpy>(page->m_pReader, &VolumeDetailsReader::DetailsRead);
    }
    void TearDown() override
    {
        read.reset();
        page.reset();
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    QTreeWidget* Tree() const { return page->treeWidget; }
    QTreeWidgetItem* Row(int i) const { return Tree()->topLevelItem(i); }
    QPushButton* InfoButton(int i) const { return page->m_pVolumeList->DetailButton(Row(i)); }
    // Waits for the page's n-th details answer since it was made.
    bool Answered(int n) const { return QTest::qWaitFor([&] { return read->size() >= n; }, kWaitMs); }

    // Before the splash, whose first load reads it on its own thread.
    QList<VolumeSpec> reloadVolumes = kTwoVolumes;
    FakeStart start{[this] { SetDriveList(reloadVolumes); }};
    FakeDetailsTools tools;
    std::unique_ptr<RebuildPage> page;
    std::unique_ptr<QSignalSpy> read;
};

TEST_F(RebuildPageTest, ConstructionLeavesOnlyTheListAndTheInstructionShown)
{
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             page->LoadingLabel, page->ProgressLabel, page->m_pViewDetails, page->m_pDetailButton,
             page->m_pCreateBootable, page->Rebuild_frame, page->upLabel, page->upLabel_2, page->stopButton,
             page->CreateBootableDVD, page->label, page->label_4})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_TRUE(page->label_11->isVisible());
    EXPECT_TRUE(page->RebuildButton->isVisible());
    EXPECT_TRUE(page->RebuildButton->isEnabled());
    EXPECT_EQ(page->RebuildButton->size(), QSize(113, 32));
    EXPECT_TRUE(Tree()->isHeaderHidden());
    // The bootable panel sits inside the page, hidden, not as a window of its own.
    EXPECT_TRUE(page->isAncestorOf(page->m_pCreateBootable));
}

// Every connection the page makes: the sender's signal, then what the page shows.
TEST_F(RebuildPageTest, EachSignalReachesItsSlot)
{
    struct Step {
        const char* name;
        std::function<void()> send;
        std::function<void()> check;
    };
    const Step steps[] = {
        {"drive refresh begins", [&] { emit start.splash.WidgetDisable(); },
         [&] {
             EXPECT_EQ(Tree()->topLevelItemCount(), 2) << "the rows stand";
             EXPECT_TRUE(page->LoadingLabel->isVisible());
             EXPECT_TRUE(page->ProgressLabel->isVisible());
             EXPECT_EQ(page->LoadingLabel->text(), QStringLiteral("Refreshing Drive List.."));
             EXPECT_FALSE(page->RebuildButton->isEnabled());
             EXPECT_FALSE(page->label_11->text().contains("button to start")) << page->label_11->text().toStdString();
             EXPECT_FALSE(page->CreateBootableDVD->isVisible());
         }},
        {"drive refresh ends", [&] { emit start.splash.IntimateToRefreshDrives(); },
         [&] {
             EXPECT_EQ(Tree()->topLevelItemCount(), 2);
             EXPECT_FALSE(page->LoadingLabel->isVisible());
             EXPECT_FALSE(page->ProgressLabel->isVisible());
         }},
        {"row clicked", [&] { emit Tree()->itemClicked(Row(1), 0); },
         [&] {
             EXPECT_EQ(page->SelectedId(), 7u);
             ASSERT_TRUE(Answered(1));
             EXPECT_TRUE(page->RebuildButton->isEnabled());
             EXPECT_TRUE(InfoButton(1)->isVisible());
             EXPECT_FALSE(InfoButton(0)->isVisible());
         }},
        {"info button opens the card", [&] { InfoButton(1)->click(); },
         [&] {
             ASSERT_TRUE(Answered(2));
             EXPECT_TRUE(page->m_pDetailButton->isVisible());
             // The row's name, whatever the report says: row and card name the volume alike.
             EXPECT_TRUE(page->m_pDetailButton->DiskDetailsLabel->text().contains(QStringLiteral("Volume Name : Second")));
         }},
        {"info button again closes it", [&] { InfoButton(1)->click(); },
         [&] { EXPECT_FALSE(page->m_pDetailButton->isVisible()); }},
        {"card's details button", [&] { page->m_pDetailButton->DetailsButton->click(); },
         [&] {
             EXPECT_TRUE(page->m_pViewDetails->isVisible());
             EXPECT_FALSE(Tree()->isEnabled());
             EXPECT_EQ(page->m_pViewDetails->geometry(),
                       QRect(241, 2, page->width() - 245, page->height() - 2));
         }},
        {"details pane closed", [&] { page->m_pViewDetails->btn_Close->click(); },
         [&] {
             EXPECT_FALSE(page->m_pViewDetails->isVisible());
             EXPECT_TRUE(Tree()->isEnabled());
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.send();
        step.check();
    }
}

// The card opens right of the list, 35 pixels below the top of the pressed
// button's row, whichever row that is (rows are 45 pixels high).
TEST_F(RebuildPageTest, TheCardSitsBesideTheRowOfItsButton)
{
    int answers = 0;
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        emit Tree()->itemClicked(Row(row), 0);
        ASSERT_TRUE(Answered(++answers));
        InfoButton(row)->click();
        ASSERT_TRUE(Answered(++answers));
        // At least the form's size: it grows where its text needs more.
        const QRect card = page->m_pDetailButton->geometry();
        EXPECT_EQ(card.topLeft(), QPoint(241, 35 + 45 * row));
        EXPECT_GE(card.width(), 211);
        EXPECT_GE(card.height(), 111);
        EXPECT_GE(page->m_pDetailButton->DiskDetailsLabel->width(), card.width() - 2);
    }
}

// A low row's card stands above the page's bottom line, which stays readable,
// and off the instruction; the rows above keep their place beside the row.
TEST_F(RebuildPageTest, TheCardNeverCoversTheBottomLine)
{
    QList<VolumeSpec> many;
    for (quint32 id = 2; id < 14; ++id)
        many.append({id, QStringLiteral("Volume %1").arg(id), 0, "HFS+", kGiB});
    ResetDriveList(many);
    read.reset();
    page = std::make_unique<RebuildPage>();
    page->resize(900, 575);
    page->show();
    read = std::make_unique<QSignalSpy>(page->m_pReader, &VolumeDetailsReader::DetailsRead);
    int answers = 0;
    int moved = 0;
    for (int row = 0; row < Tree()->topLevelItemCount(); ++row) {
        const QRect rowRect = Tree()->visualItemRect(Row(row));
        if (rowRect.bottom() > Tree()->viewport()->height())
            break;
        SCOPED_TRACE(row);
        emit Tree()->itemClicked(Row(row), 0);
        ASSERT_TRUE(Answered(++answers));
        InfoButton(row)->click();
        ASSERT_TRUE(Answered(++answers));
        ASSERT_TRUE(page->m_pDetailButton->isVisible());
        const QRect card = page->m_pDetailButton->geometry();
        const QRect bottomLine(page->lbl_Desc->mapTo(page.get(), QPoint(0, 0)), page->lbl_Desc->size());
        const QRect instruction(page->label_11->mapTo(page.get(), QPoint(0, 0)), page->label_11->size());
        EXPECT_LT(card.bottom(), bottomLine.top()) << "over the bottom line";
        EXPECT_FALSE(card.intersects(instruction)) << "over the instruction";
        if (card.top() != 35 + rowRect.top())
            ++moved;
        InfoButton(row)->click();
    }
    EXPECT_GT(moved, 0) << "no row low enough to try";
}

// The comparison opens centred on the window it belongs to, as the program's
// other dialogs do, also after that window was maximized and restored.
TEST_F(RebuildPageTest, TheComparisonIsCentredOnItsOwner)
{
    // Wholly on the screen, which the dialog is kept on.
    const QRect normal(60, 70, 680, 600);
    page->setMinimumSize(0, 0);
    page->setGeometry(normal);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ReplacePage* comparison = page->m_pReplacePage;
    for (const char* when : {"first", "after a maximize and a restore"}) {
        SCOPED_TRACE(when);
        comparison->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(comparison));
        // A window manager's frame comes after the showing: the dialog settles once it has it.
        const auto offset = [&] { return comparison->frameGeometry().center() - page->frameGeometry().center(); };
        (void)QTest::qWaitFor([&] { return offset().manhattanLength() <= 2; }, 2000);
        EXPECT_LE(offset().manhattanLength(), 2) << offset().x() << ", " << offset().y();
        comparison->hide();
        page->showMaximized();
        QTRY_VERIFY(page->isMaximized());
        page->showNormal();
        QTRY_COMPARE(page->geometry(), normal);
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
}

// What hides the card again: its info button, a click on another row, its own
// button, and either end of a drive refresh (the rows it stood beside are gone).
TEST_F(RebuildPageTest, TheCardHidesAgain)
{
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"its info button again", [&] { InfoButton(1)->click(); }},
        {"another row", [&] { emit Tree()->itemClicked(Row(0), 0); }},
        {"the card's button", [&] { page->m_pDetailButton->DetailsButton->click(); }},
        {"a drive refresh begins", [&] { emit start.splash.WidgetDisable(); }},
        {"a drive refresh ends", [&] { emit start.splash.IntimateToRefreshDrives(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read.reset();
        page = std::make_unique<RebuildPage>();
        page->show();
        read = std::make_unique<QSignalSpy>(page->m_pReader, &VolumeDetailsReader::DetailsRead);
        emit Tree()->itemClicked(Row(1), 0);
        ASSERT_TRUE(Answered(1));
        InfoButton(1)->click();
        ASSERT_TRUE(Answered(2));
        ASSERT_TRUE(page->m_pDetailButton->isVisible());
        c.act();
        EXPECT_FALSE(page->m_pDetailButton->isVisible());
    }
}

TEST_F(RebuildPageTest, InfoButtonBeforeAnySelectionOpensNothing)
{
    InfoButton(0)->setVisible(true);
    InfoButton(0)->click();
    EXPECT_FALSE(page->m_pDetailButton->isVisible());
}

TEST_F(RebuildPageTest, EscapeNeitherClosesNorReachesThePage)
{
    QSignalSpy back(page.get(), &RebuildPage::OnGoBack);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page.get(), &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(back.size(), 0);
}

TEST_F(RebuildPageTest, EveryResizeStoresTheGeometryAndTheMaximizedState)
{
    GeometryStore().remove(QStringLiteral("geometry"));
    page->resize(1000, 640);
    QApplication::processEvents();
    EXPECT_EQ(GeometryStore().value(QStringLiteral("geometry")).toByteArray(), page->saveGeometry());

    struct Case {
        Qt::WindowStates state;
        bool max;
    };
    for (const Case& c : {Case{Qt::WindowMaximized, true}, Case{Qt::WindowMaximized | Qt::WindowMinimized, false},
                          Case{Qt::WindowNoState, false}}) {
        page->setWindowState(c.state);
        QResizeEvent resize(QSize(1100, 700), page->size());
        QApplication::sendEvent(page.get(), &resize);
        EXPECT_EQ(m_bMax, c.max) << int(c.state);
    }
    m_bMax = false;
}

// A disk reported while the list is filled is reloaded only after the fill: the
// fill never runs the event loop, so the reload cannot empty the tree under it.
TEST_F(RebuildPageTest, HotPlugDuringAFillReloadsAfterIt)
{
    int rowsWhenReported = -1;
    QTimer::singleShot(0, page.get(), [&] {
        rowsWhenReported = Tree()->topLevelItemCount();
        HotPlug();
    });
    emit start.splash.IntimateToRefreshDrives();
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);

    reloadVolumes = {{2, QStringLiteral("First"), 0, "HFS+", kGiB}};
    ASSERT_TRUE(start.LoadRunning(2));
    EXPECT_EQ(rowsWhenReported, 2);
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
    ASSERT_TRUE(start.FinishLoads(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->LoadingLabel->isVisible(); }, kWaitMs));
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Row(0)->text(0), QStringLiteral("First"));
}

// A reload keeps the chosen volume chosen while it is still there, wherever
// the drive list now puts it: the rows that stay keep their places, new ones
// come after them. While the reload runs the page does not ask for Repair.
// A chosen volume the reload took away is no longer chosen, and the page and
// a Repair pressed anyway name it.
TEST_F(RebuildPageTest, AReloadKeepsTheChoiceAndTheRowsInPlace)
{
    const struct {
        const char* name;
        QList<VolumeSpec> after;
        QStringList rows;
        bool kept;
    } cases[] = {
        {"a volume added ahead of it",
         {{4, "Added", 0, "HFS+", kGiB}, {2, "First", 0, "HFS+", kGiB}, {7, "Second", 0, "HFSX", kGiB}},
         {"First", "Second", "Added"}, true},
        {"the volume above it gone", {{7, "Second", 0, "HFSX", kGiB}}, {"Second"}, true},
        {"the chosen volume gone", {{4, "Added", 0, "HFS+", kGiB}, {2, "First", 0, "HFS+", kGiB}}, {"First", "Added"},
         false},
    };
    int loads = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reloadVolumes = kTwoVolumes;
        ResetDriveList(kTwoVolumes);
        page = std::make_unique<RebuildPage>();
        page->show();
        read = std::make_unique<QSignalSpy>(page->m_pReader, &VolumeDetailsReader::DetailsRead);
        emit Tree()->itemClicked(Row(1), 0);
        ASSERT_TRUE(Answered(1));
        ASSERT_TRUE(page->RebuildButton->isEnabled());

        reloadVolumes = c.after;
        HotPlug();
        ASSERT_TRUE(start.LoadRunning(++loads));
        // Repair stays offered (a press waits for the list), and only then does the page ask for it.
        EXPECT_TRUE(page->RebuildButton->isEnabled());
        EXPECT_TRUE(page->label_11->text().contains("button to start")) << page->label_11->text().toStdString();
        EXPECT_EQ(Tree()->topLevelItemCount(), 2) << "the list stands while it reloads";
        ASSERT_TRUE(start.FinishLoads(loads));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->LoadingLabel->isVisible(); }, kWaitMs));

        QStringList rows;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            rows << Row(i)->text(0);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(page->HasSelection(), c.kept);
        if (c.kept) {
            EXPECT_EQ(page->SelectedId(), 7u);
            ASSERT_EQ(Tree()->selectedItems().size(), 1);
            EXPECT_EQ(Tree()->selectedItems()[0]->text(0), "Second");
            EXPECT_TRUE(page->m_pVolumeList->DetailButton(Tree()->selectedItems()[0])->isVisible());
            EXPECT_TRUE(page->RebuildButton->isEnabled());
            EXPECT_TRUE(page->label_11->text().contains("button to start")) << page->label_11->text().toStdString();
            continue;
        }
        EXPECT_TRUE(Tree()->selectedItems().isEmpty());
        EXPECT_FALSE(page->RebuildButton->isEnabled());
        const QString gone = "The volume you chose, \"Second\" on /dev/disk0s7, is no longer there";
        EXPECT_TRUE(page->RebuildButton->toolTip().contains(gone)) << page->RebuildButton->toolTip().toStdString();
        RebuildThread rebuild;
        const ScopedValue<RebuildThread*> thread(m_RebuildThread, &rebuild);
        page->OnRebuild();
        EXPECT_FALSE(rebuild.isRunning());
        ASSERT_TRUE(page->m_pCancelDlg->isVisible()) << "a Repair without a volume says why";
        EXPECT_TRUE(page->m_pCancelDlg->Info_lbl->text().remove(QChar(0x2060)).remove(QChar(0x200B)).contains(gone))
            << page->m_pCancelDlg->Info_lbl->text().toStdString();
    }
}

// The list asked for while a load runs (a task started meanwhile) says that
// it is loading instead of standing empty, even where the reload's notice did
// not reach the page, and shows the volumes once the load has ended.
TEST_F(RebuildPageTest, AListAskedForDuringALoadSaysItIsLoading)
{
    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    page->LoadingLabel->hide();
    page->ProgressLabel->hide();
    page->ShowVolume();
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(page->LoadingLabel->isVisible());
    EXPECT_EQ(page->LoadingLabel->text(), QStringLiteral("Refreshing Drive List.."));
    EXPECT_TRUE(page->ProgressLabel->movie() && page->ProgressLabel->movie()->state() == QMovie::Running);
    ASSERT_TRUE(start.FinishLoads(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tree()->topLevelItemCount() == 2; }, kWaitMs));
    EXPECT_FALSE(page->LoadingLabel->isVisible());
}

// Next offered for the start-up volume stays usable while the list reloads; a
// press meanwhile opens the bootable-volume panel once the list stands.
TEST_F(RebuildPageTest, NextPressedDuringAReloadOpensTheBuilderOnceTheListStands)
{
    page->m_pCreateBootable->SetDevicesLoad([] { return QList<BootableVolume>(); });
    {
        QMutexLocker lock(&DriveListLock());
        FindDrive(7)->bStartupVolume = 1;
    }
    tools.Answer(QStringLiteral("info-_"), Report({"Volume Name: Plain", "Mounted: Yes", "Protocol: SATA"}));
    emit Tree()->itemClicked(Row(1), 0);
    ASSERT_TRUE(Answered(1));
    ASSERT_TRUE(page->CreateBootableDVD->isVisible() && page->CreateBootableDVD->isEnabled());
    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    ASSERT_TRUE(page->CreateBootableDVD->isEnabled()) << "Next greyed during the reload";
    QSignalSpy searched(page->m_pCreateBootable, &QCreateBootable::NoUSBFound);
    page->CreateBootableDVD->click();
    EXPECT_FALSE(page->m_pCreateBootable->isVisible()) << "opened before the list stands";
    ASSERT_TRUE(start.FinishLoads(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->m_pCreateBootable->isVisible(); }, kWaitMs)) << "the press was dropped";
    EXPECT_TRUE(page->m_bBootableRun);
    EXPECT_TRUE(!searched.isEmpty() || searched.wait(kWaitMs));
}

// While a reload holds the drive list, refills and clicks return at once
// instead of waiting for it; the reload's end fills the list and takes the click.
TEST_F(RebuildPageTest, ListIsNotReadWhileAReloadHoldsIt)
{
    emit Tree()->itemClicked(Row(0), 0);
    ASSERT_TRUE(Answered(1));
    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    QSemaphore done;
    bool blocked = false;
    // Fails instead of hanging: lets the load go if the GUI thread waits for it.
    std::unique_ptr<QThread> guard(QThread::create([&] {
        if (!done.tryAcquire(1, kWaitMs)) {
            blocked = true;
            start.gate.release();
        }
    }));
    guard->start();
    page->ShowVolume();
    page->OnDriveSelection(2);
    done.release();
    guard->wait();
    EXPECT_FALSE(blocked);
    EXPECT_EQ(page->SelectedId(), 0u);
    ASSERT_TRUE(start.FinishLoads(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tree()->topLevelItemCount() == 2; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->SelectedId() == 2; }, kWaitMs)) << "the click was dropped";
    ASSERT_EQ(Tree()->selectedItems().size(), 1);
    EXPECT_EQ(Tree()->selectedItems()[0]->text(0), "First");
}

// The bootable panel's Stop asks first; only Yes stops the build, and the
// panel leaves the page.
TEST_F(RebuildPageTest, BuilderStopAsksFirst)
{
    QCreateBootable* panel = page->m_pCreateBootable;
    panel->show();
    panel->StopButton->setEnabled(true);
    bBootProcessRunning = true;
    const AtExit notBuilding([] { bBootProcessRunning = false; });
    OnCancleClass* question = page->m_pCancelDlg.get();

    panel->StopButton->click();
    ASSERT_TRUE(question->isVisible());
    EXPECT_TRUE(question->Info_lbl->text().contains(QStringLiteral("Do you want to stop current process?")));
    question->NoButton->click();
    EXPECT_FALSE(question->isVisible());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(bBootProcessRunning);

    panel->StopButton->click();
    question->YesButton->click();
    EXPECT_FALSE(question->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->StopButton->isEnabled());
    EXPECT_FALSE(bBootProcessRunning);
}

} // namespace

namespace {

struct Offer {
    bool repairShown, repairEnabled, nextShown, usbNotice;
};

Offer OfferOf(const RebuildPage& page)
{
    return {!page.RebuildButton->isHidden(), page.RebuildButton->isEnabled(), !page.CreateBootableDVD->isHidden(),
            !page.upLabel->isHidden()};
}

void ExpectOffer(const RebuildPage& page, const Offer& e)
{
    const Offer o = OfferOf(page);
    EXPECT_EQ(o.repairShown, e.repairShown);
    EXPECT_EQ(o.repairEnabled, e.repairEnabled);
    EXPECT_EQ(o.nextShown, e.nextShown);
    EXPECT_EQ(o.usbNotice, e.usbNotice);
}

} // namespace

// What the page offers once the chosen volume's details arrive; each volume is
// chosen after the one before it, so no earlier answer may linger.
TEST_F(RebuildPageTest, SelectionOffersRepairNextOrNothing)
{
    const QStringList plain = Report({"Volume Name: Plain", "Mounted: Yes", "Protocol: SATA"});
    const QStringList image = Report({"Volume Name: Image", "Mounted: No", "Protocol: Disk Image"});
    const QStringList failing = Report({"Volume Name: Old", "Protocol: SATA", "SMART Status: Failing"});
    const struct {
        const char* name;
        bool startup;
        QStringList report;
        Offer offer;
    } cases[] = {
        {"plain volume", false, plain, {true, true, false, false}},
        {"disk image", false, image, {true, false, false, false}},
        {"plain volume right after a disk image", false, plain, {true, true, false, false}},
        {"failing disk", false, failing, {true, false, false, false}},
        {"startup volume", true, plain, {false, false, true, true}},
        {"plain volume right after the startup volume", false, plain, {true, true, false, false}},
    };
    int answers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QMutexLocker lock(&DriveListLock());
            FindDrive(7)->bStartupVolume = c.startup;
        }
        tools.Answer(c.startup ? QStringLiteral("info-_") : QStringLiteral("info-disk0s7"), c.report);
        emit Tree()->itemClicked(Row(1), 0);
        ExpectOffer(*page, {true, false, false, false}); // nothing is offered before the answer
        ASSERT_TRUE(Answered(++answers));
        ExpectOffer(*page, c.offer);
    }
}

// An answer is acted on only while it is about the selected volume as it is
// listed now: ids restart after a reload.
TEST_F(RebuildPageTest, AnswersAboutAnotherVolumeAreDropped)
{
    tools.Answer(QStringLiteral("info-disk0s7"), Report({"Protocol: Disk Image"}));
    emit Tree()->itemClicked(Row(1), 0);
    ASSERT_TRUE(Answered(1));
    ExpectOffer(*page, {true, false, false, false});

    VolumeDetails plain;
    plain.variant = kDriveDetails;
    const struct {
        const char* name;
        quint32 id;
        QByteArray bsd;
        std::function<void()> change;
        bool applied;
    } cases[] = {
        {"an earlier selection", 2, "disk0s2", {}, false},
        {"the same id, another device", 7, "disk0s2", {}, false},
        {"renumbered by a reload", 7, "disk0s7",
         [] {
             QMutexLocker lock(&DriveListLock());
             SetTextField(FindDrive(7)->BsdName, sizeof FindDrive(7)->BsdName, 24, "disk1s1");
         },
         false},
        {"the selected volume", 7, "disk0s7",
         [] {
             QMutexLocker lock(&DriveListLock());
             SetTextField(FindDrive(7)->BsdName, sizeof FindDrive(7)->BsdName, 24, "disk0s7");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change)
            c.change();
        plain.query.id = c.id;
        plain.query.bsdName = c.bsd;
        page->OnDetailsRead(plain);
        EXPECT_EQ(page->RebuildButton->isEnabled(), c.applied);
    }
}

// A locked encrypted volume asks for its passphrase instead of its details,
// says how the unlock went, and is mounted whatever the answer.
TEST_F(RebuildPageTest, LockedVolumeIsUnlockedThenMounted)
{
    {
        QMutexLocker lock(&DriveListLock());
        Drive* locked = FindDrive(7);
        locked->repair.bEncrypted = 1;
        std::memcpy(locked->CoreStorageInfo, "5A1D3E7C-0000-4000-8000-00000000AB12", 36);
    }
    WriteScriptTool(tools.dir.path(), QStringLiteral("diskutil"),
                    "[ \"$1\" = corestorage ] && cat \"$(dirname \"$0\")/unlock-output\"\nexit 0\n");
    const QByteArray both = "Logical Volume successfully unlocked\nLogical Volume successfully attached as disk3\n";
    const QString failed = "\nThe password entered is not matching. Logical Volume failed to unlock..";
    const struct {
        const char* name;
        const char* button;
        const char* typed;
        QByteArray output;
        QString message;   // empty: none shown
        bool buttonsRefused;
    } cases[] = {
        {"cancel", "CancelButton", "secret", both, {}, true},
        {"unlocked", "UnlockButton", "secret", both, "\nLogical Volume successfully unlocked.", false},
        {"wrong passphrase", "UnlockButton", "secret", "Error: -69749: Unable to unlock\n", failed, true},
        {"empty passphrase", "UnlockButton", "", both, failed, true},
        {"already unlocked", "UnlockButton", "secret", "", "\nLogical Volume already unlocked.", false},
    };
    int mounts = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(tools.dir.file(QStringLiteral("unlock-output")), c.output);
        SetModalAnswerer([&](QDialog& dialog) {
            auto* d = qobject_cast<EFSPasswordDlg*>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            d->PasswordLineEdit->setText(QString::fromLatin1(c.typed));
            d->findChild<QPushButton*>(QLatin1String(c.button))->click();
            return d->result();
        });
        page->CreateBootableDVD->setEnabled(true);
        emit Tree()->itemClicked(Row(1), 0);
        SetModalAnswerer({});
        EXPECT_EQ(page->m_pCancelDlg->isVisible(), !c.message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(page->m_pCancelDlg->Info_lbl->text(), c.message);
            EXPECT_FALSE(page->m_pCancelDlg->YesButton->isVisible());
            page->m_pCancelDlg->NoButton->click();
        }
        if (QLatin1String(c.name) == QLatin1String("already unlocked")) {
            // The list is refilled under the reload's text and animation.
            EXPECT_TRUE(page->LoadingLabel->isVisible());
            EXPECT_EQ(page->LoadingLabel->text(), QStringLiteral("Gathering Drive Information.."));
            ASSERT_TRUE(page->ProgressLabel->isVisible() && page->ProgressLabel->movie());
            EXPECT_EQ(page->ProgressLabel->movie()->state(), QMovie::Running);
        }
        EXPECT_EQ(page->CreateBootableDVD->isEnabled(), !c.buttonsRefused);
        ++mounts;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return tools.Calls(QStringLiteral("diskutil")).count(QStringLiteral("mount /dev/disk0s7")) == mounts;
            },
            kWaitMs));
        EXPECT_TRUE(Tree()->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Tree()->topLevelItemCount() == 2 && !page->LoadingLabel->isVisible(); }, kWaitMs));
    }
    EXPECT_EQ(read->size(), 0) << "a locked volume's details were read";
}

// The repair task's start: the list is refilled, its old selection forgotten, and
// nothing is offered until a volume is chosen again.
TEST_F(RebuildPageTest, TaskStartForgetsTheSelection)
{
    emit Tree()->itemClicked(Row(1), 0);
    ASSERT_TRUE(Answered(1));
    ExpectOffer(*page, {true, true, false, false});
    page->WaitForSelection();
    page->ShowVolume();
    EXPECT_EQ(page->SelectedId(), 0u);
    ExpectOffer(*page, {true, false, false, false});
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
}

namespace {

// The selected row 1 (the volume disk0s7) with the details pane open over the page.
void OpenPane(RebuildPage& page, QTreeWidget* tree, const std::function<bool(int)>& answered)
{
    emit tree->itemClicked(tree->topLevelItem(1), 0);
    ASSERT_TRUE(answered(1));
    page.OnDetails();
    ASSERT_TRUE(page.m_pViewDetails->isVisible());
}

} // namespace

// A job's result reads the selected volume again: the pane then shows the disk
// tool's new report, and the page's buttons stay as the result left them.
TEST_F(RebuildPageTest, AJobsResultRefreshesTheDetails)
{
    emit Tree()->itemClicked(Row(1), 0);
    ASSERT_TRUE(Answered(1));
    const struct {
        const char* name;
        std::function<void()> result;
    } results[] = {
        {"minor errors repaired", [&] { page->VolumeOK(); }},
        {"not repaired", [&] { page->OnNotRepaired(false); }},
        {"not verified", [&] { page->OnNotVerifyOk(); }},
        {"written back", [&] { page->OnShowMsgSuccessful(); }},
        {"write-back failed", [&] { page->OnShowMsgFailed(); }},
    };
    int answers = 1;
    for (const auto& r : results) {
        SCOPED_TRACE(r.name);
        const QString name = QStringLiteral("After ") + QString::fromLatin1(r.name);
        tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume UUID: " + name, "Protocol: Disk Image"}));
        r.result();
        const bool repairEnabled = page->RebuildButton->isEnabled();
        ASSERT_TRUE(Answered(++answers));
        EXPECT_EQ(read->last().at(0).value<VolumeDetails>().variant.refresh, true);
        EXPECT_EQ(page->RebuildButton->isEnabled(), repairEnabled) << "a refresh decides no offer";
        page->m_pCancelDlg->hide();
        page->OnDetails();
        EXPECT_TRUE(page->m_pViewDetails->textBrowser->toPlainText().contains(name))
            << page->m_pViewDetails->textBrowser->toPlainText().toStdString();
        page->CloseWindow();
    }
}

// While the pane is open a click on the list does nothing at all: no row's info
// button shows, the selection stays, nothing is read.
TEST_F(RebuildPageTest, AClickWhileThePaneIsOpenDoesNothing)
{
    OpenPane(*page, Tree(), [&](int n) { return Answered(n); });
    emit Tree()->itemClicked(Row(0), 0);
    QApplication::processEvents();
    EXPECT_FALSE(InfoButton(0)->isVisible());
    EXPECT_TRUE(InfoButton(1)->isVisible());
    EXPECT_EQ(page->SelectedId(), 7u);
    EXPECT_EQ(page->m_pVolumeList->SelectedId(), 7u);
    EXPECT_EQ(read->size(), 1);
}

// A reload while the pane is open closes it and leaves the list usable.
TEST_F(RebuildPageTest, AReloadWithThePaneOpenLeavesTheListUsable)
{
    OpenPane(*page, Tree(), [&](int n) { return Answered(n); });
    EXPECT_FALSE(Tree()->isEnabled()) << "the open pane locks the list";
    emit start.splash.WidgetDisable();
    emit start.splash.IntimateToRefreshDrives();
    EXPECT_FALSE(page->m_pViewDetails->isVisible());
    EXPECT_TRUE(Tree()->isEnabled());
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    emit Tree()->itemClicked(Row(0), 0);
    ASSERT_TRUE(Answered(2));
    EXPECT_EQ(page->SelectedId(), 2u);
}

// A greyed Repair says why, in its tool tip and under the instruction.
TEST_F(RebuildPageTest, ADisabledRepairSaysWhy)
{
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"Protocol: Disk Image", "disk image"},
        {"Read-Only Media: Yes", "read-only"},
        {"SMART Status: Failing", "failing"},
        {"Partition Type: Apple_Boot", "boot-support"},
    };
    int answers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume Name: Plain", QString::fromLatin1(c.line)}));
        emit Tree()->itemClicked(Row(1), 0);
        ASSERT_TRUE(Answered(++answers));
        EXPECT_FALSE(page->RebuildButton->isEnabled());
        EXPECT_TRUE(page->RebuildButton->toolTip().contains(QLatin1String(c.why))) << page->RebuildButton->toolTip().toStdString();
        EXPECT_TRUE(page->lbl_Desc->text().contains(QLatin1String(c.why))) << page->lbl_Desc->text().toStdString();
    }
    tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume Name: Plain", "Protocol: SATA"}));
    emit Tree()->itemClicked(Row(1), 0);
    ASSERT_TRUE(Answered(++answers));
    EXPECT_TRUE(page->RebuildButton->isEnabled());
    EXPECT_TRUE(page->RebuildButton->toolTip().isEmpty());
}
