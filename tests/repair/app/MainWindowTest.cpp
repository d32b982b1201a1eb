/*
 * Runs the real main window and its start page through the task pages, details panes, close
 * requests, menu actions, links and the final quit. Volumes come from a made-up drive list and
 * tool answers from fakes, while the tests click widgets, emit signals or call slots directly.
 * Much of the state is global, such as the running-job flag, the stop flag, the file paths and the
 * drive list, so a test that changes it has to put it back before the next one. Where a drive list
 * is used, the window lives in an inner block and is gone before the list is freed under its lock.
 */
#include "ScopeGuards.h"
#include "../DetailsToolFakes.h"
#include "SyntheticDrives.h"
#include "TestSupport.h"
#include "UrlCatcher.h"
#include "repair/app/AboutDlg.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/LogReport.h"
#include "repair/app/MainWindowWidgt.h"
#include "repair/app/PreferencesDialog.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/PermissionsPage.h"
#include "repair/app/ProgramQuit.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/VolumeDetailsReader.h"
#include "common/DriveList.h"
#include "repair/engine/RebuildGlobals.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// Which pages and buttons the window shows. The values are given by position in StateOf and in the
// expected states, so the order of the fields must stay as it is.
struct Shown {
    bool start, repair, permissions, back, next, nextEnabled;
};

Shown StateOf(const VellicorMainPage& w)
{
    return {w.m_pMainWidget->isVisible(), w.m_pRebuildPage->isVisible(), w.m_pPermissionsPage->isVisible(),
            w.m_pBackButton->isVisible(), w.m_pNextButton->isVisible(), w.m_pNextButton->isEnabled()};
}

void ExpectState(const VellicorMainPage& w, const Shown& e)
{
    const Shown s = StateOf(w);
    EXPECT_EQ(s.start, e.start);
    EXPECT_EQ(s.repair, e.repair);
    EXPECT_EQ(s.permissions, e.permissions);
    EXPECT_EQ(s.back, e.back);
    EXPECT_EQ(s.next, e.next);
    // Whether a hidden Next button is enabled does not matter, so nextEnabled is compared only
    // where Next should be visible.
    if (e.next) {
        EXPECT_EQ(s.nextEnabled, e.nextEnabled);
    }
}

TEST(RepairMainWindow, TaskPagesBackAndNext)
{
    VellicorMainPage window;
    window.show();
    ExpectState(window, {true, false, false, false, false, false});
    // A menu bar inside the window adds its own height: the pages keep theirs.
    const int menuBar = window.menuBar()->isNativeMenuBar() ? 0 : window.menuBar()->sizeHint().height();
    EXPECT_EQ(window.size(), QSize(900, 650 + menuBar));

    struct Case {
        const char* name;
        std::function<void()> start;
        Shown shown;
        bool journal;
        const char* notice; // what Next says with no volume selected; null: nothing
    };
    // Permissions and journaling open the same page; the bJournalButton flag and the state of Next
    // tell them apart. Next starts greyed for permissions but enabled for journaling.
    const Case cases[] = {
        {"repair", [&] { window.m_pMainWidget->m_pRebuildButton->click(); }, {false, true, false, true, true, true},
         false, "Select a volume that you wish to repair."},
        {"permissions", [&] { window.m_pMainWidget->m_pPermissionsButton->click(); },
         {false, false, true, true, true, false}, false, "Select a volume to proceed."},
        {"journaling", [&] { window.m_pMainWidget->m_pJournalingButton->click(); },
         {false, false, true, true, true, true}, true, "Select a volume to proceed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        ExpectState(window, c.shown);
        EXPECT_EQ(bJournalButton, c.journal);
        // Lets pending layout work finish, so the page heights measured next are the final ones.
        QApplication::processEvents();
        for (QWidget* page : std::initializer_list<QWidget*>{window.m_pRebuildPage, window.m_pPermissionsPage})
            if (page->isVisible()) {
                EXPECT_GE(page->height(), 575) << "the window cuts the page";
            }

        // While a job runs, Next and Back do nothing.
        bProcessStarted = true;
        // Called directly, not through the button, because Next is greyed on the permissions page
        // and a click there would do nothing in any case.
        window.OpenNextButtonClicked();
        EXPECT_FALSE(window.m_pInfoDlg->isVisible());
        window.m_pBackButton->click();
        ExpectState(window, c.shown);
        bProcessStarted = false;

        // The same call as before, now with the job flag cleared: it was the flag alone that kept
        // the notice away.
        window.OpenNextButtonClicked();
        EXPECT_TRUE(window.m_pInfoDlg->isVisible());
        EXPECT_EQ(window.m_pInfoDlg->Info_lbl->text(), QString::fromLatin1(c.notice));
        EXPECT_FALSE(window.m_pInfoDlg->YesButton->isVisible());
        // Closes the notice, so the next case can again check that none appears while a job runs.
        window.m_pInfoDlg->NoButton->click();

        window.m_pBackButton->click();
        ExpectState(window, {true, false, false, false, false, false});
    }
    window.m_pMainWidget->m_pRebuildButton->click();
    // The repair page locks and unlocks the window's navigation by its signals.
    emit window.m_pRebuildPage->DisabledButton();
    EXPECT_FALSE(window.m_pBackButton->isEnabled());
    EXPECT_FALSE(window.m_pNextButton->isEnabled());
    emit window.m_pRebuildPage->EnabledButton();
    EXPECT_TRUE(window.m_pBackButton->isEnabled());
    EXPECT_TRUE(window.m_pNextButton->isEnabled());
}

// Every close request asks, or says that a job runs; only Yes ends the program.
// Maximized and restored with a volume selected and its pane open: the pane
// lies over the page at its new size, and of the info buttons only the
// selected row's shows.
TEST(RepairMainWindow, MaximizingPlacesThePaneAndTheSelectedButtonAgain)
{
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume Name: Second", "Protocol: SATA"}));
    // Partition 2 becomes row 0 and partition 7 row 1, so choosing row 1 below must give the id 7.
    ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB}, {7, QStringLiteral("Second"), 0, "HFS+", kGiB}});
    {
        VellicorMainPage window;
        window.show();
        window.m_pMainWidget->m_pRebuildButton->click();
        RebuildPage* page = window.m_pRebuildPage;
        QTreeWidget* tree = page->treeWidget;
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        // Emits the tree's signal in place of a mouse click, which runs the page's selection code
        // without needing the row's position on the screen.
        emit tree->itemClicked(tree->topLevelItem(1), 0);
        ASSERT_EQ(page->SelectedId(), 7u);
        page->OnDetails();
        ASSERT_TRUE(page->m_pViewDetails->isVisible());
        // OnMaximized() switches between the two states, so the first round maximizes the window
        // and the second restores it.
        for (bool maximized : {true, false}) {
            SCOPED_TRACE(maximized ? "maximized" : "restored");
            // As a resize can leave them.
            page->m_pViewDetails->setGeometry(0, 0, 10, 10);
            // Sets the opposite of the right state: the button of the unselected row shown, that
            // of the selected row hidden. The checks below pass only if OnMaximized() corrects
            // both.
            for (int row : {0, 1})
                page->m_pVolumeList->DetailButton(tree->topLevelItem(row))->setVisible(row == 0);
            window.OnMaximized();
            QApplication::processEvents();
            EXPECT_EQ(window.isMaximized(), maximized);
            // The pane starts 241 pixels from the left and leaves 4 free on the right, as 241 +
            // (width - 245) is width - 4. It starts 2 pixels down and reaches the bottom edge.
            EXPECT_EQ(page->m_pViewDetails->geometry(), QRect(241, 2, page->width() - 245, page->height() - 2));
            EXPECT_FALSE(page->m_pVolumeList->DetailButton(tree->topLevelItem(0))->isVisible());
            EXPECT_TRUE(page->m_pVolumeList->DetailButton(tree->topLevelItem(1))->isVisible());
        }
    }
    // The window went with the block above, so no page still uses the drives when the list is
    // freed.
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// Back with the repair page's details pane open closes it, so the list and Next
// work again on the next visit; the permissions task starts with Verify and
// Repair greyed, whatever the last visit chose.
TEST(RepairMainWindow, BackAndTaskStartsLeaveThePagesAsNew)
{
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume Name: Second", "Protocol: SATA"}));
    tools.Answer(QStringLiteral("info-_"), Report({"Volume Name: First", "Protocol: SATA"}));
    ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB}, {7, QStringLiteral("Second"), 0, "HFS+", kGiB}});
    {
        QMutexLocker lock(&DriveListLock());
        // Marked before the window is built, so the permissions page finds row 0 as the start-up
        // volume and can offer Verify for it.
        FindDrive(2)->bStartupVolume = 1;
    }
    {
        VellicorMainPage window;
        window.show();
        window.m_pMainWidget->m_pRebuildButton->click();
        RebuildPage* page = window.m_pRebuildPage;
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
        page->OnDetails();
        ASSERT_TRUE(page->m_pViewDetails->isVisible());
        // Leaves the page while its pane is still open. Coming back has to close the pane, free
        // the list again and forget the old choice, which is why the Rebuild button is expected to
        // be greyed until the next click.
        window.m_pBackButton->click();
        window.m_pMainWidget->m_pRebuildButton->click();
        EXPECT_FALSE(page->m_pViewDetails->isVisible());
        EXPECT_TRUE(page->treeWidget->isEnabled());
        EXPECT_FALSE(page->RebuildButton->isEnabled()) << "nothing chosen yet";
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
        EXPECT_EQ(page->SelectedId(), 7u) << "a click on a volume chooses it";
        window.m_pBackButton->click();

        PermissionsPage* permissions = window.m_pPermissionsPage;
        // The first visit ends with Verify enabled, so only the second one shows that starting the
        // task greys the buttons again.
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            window.m_pMainWidget->m_pPermissionsButton->click();
            for (QPushButton* b : {permissions->VerifyPermissionButton, permissions->RepairPermissionButton}) {
                EXPECT_FALSE(b->isEnabled());
                EXPECT_FALSE(b->toolTip().isEmpty()) << "a greyed button says why";
            }
            // The start-up volume may have its permissions checked.
            emit permissions->treeWidget->itemClicked(permissions->treeWidget->topLevelItem(0), 0);
            EXPECT_TRUE(permissions->VerifyPermissionButton->isEnabled());
            window.m_pBackButton->click();
        }
    }
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// A question opens over the middle of the window it belongs to, wherever that is.
TEST(RepairMainWindow, QuestionsOpenCentredOverTheWindow)
{
    VellicorMainPage window;
    window.show();
    // An uneven position away from the middle of the desktop, so a question centred on the screen
    // instead of the window would be noticed.
    window.move(37, 81);
    QApplication::processEvents();
    window.activateWindow();
    window.OnClose();
    ASSERT_TRUE(window.m_pInfoDlg->isVisible());
    const QPoint centre = window.frameGeometry().center();
    const QPoint dialog = window.m_pInfoDlg->frameGeometry().center();
    // Up to 4 pixels in both directions together are allowed for rounding and window frames.
    EXPECT_LE((centre - dialog).manhattanLength(), 4) << centre.x() << "," << centre.y() << " vs " << dialog.x() << ","
                                                      << dialog.y();
    window.m_pInfoDlg->NoButton->click();
}

// The details card of any row never covers the page's instruction, on both
// pages, in the window's first size, maximized, and at a large size.
TEST(RepairMainWindow, TheCardLeavesTheInstructionClear)
{
    FakeDetailsTools tools;
    QList<VolumeSpec> volumes;
    // Eight volumes, ids 2 to 9, fill rows 0 to 7, so the card is tried for rows from the top of
    // the list downwards.
    for (quint32 id = 2; id <= 9; ++id)
        volumes.append({id, QStringLiteral("Volume %1").arg(id), 0, "HFS+", kGiB});
    ResetDriveList(volumes);
    {
        VellicorMainPage window;
        window.show();
        const QSize firstSize = window.size();
        const struct {
            const char* name;
            QPushButton* open;
            VolumePage* page;
            QLabel* instruction;
        } pages[] = {
            {"repair", window.m_pMainWidget->m_pRebuildButton, window.m_pRebuildPage, window.m_pRebuildPage->label_11},
            {"permissions", window.m_pMainWidget->m_pPermissionsButton, window.m_pPermissionsPage,
             window.m_pPermissionsPage->label_20},
        };
        // The steps build on each other and must keep this order. "maximized" switches the window
        // to maximized; "large" calls OnMaximized() again, which restores it, and only then
        // resizes it to 1600 x 1000.
        const struct {
            const char* name;
            std::function<void()> apply;
        } sizes[] = {
            {"first size", [] {}},
            {"maximized", [&] { window.OnMaximized(); }},
            {"large", [&] { window.OnMaximized(); window.resize(1600, 1000); }},
        };
        for (const auto& p : pages) {
            SCOPED_TRACE(p.name);
            p.open->click();
            // Through the common VolumePage pointer the tree is found by its object name, which
            // both pages share.
            QTreeWidget* tree = p.page->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
            ASSERT_EQ(tree->topLevelItemCount(), volumes.size());
            for (const auto& size : sizes) {
                SCOPED_TRACE(size.name);
                size.apply();
                QApplication::processEvents();
                for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                    SCOPED_TRACE(row);
                    // Made before the click so that no answer is missed. Each wait() needs a new
                    // signal: the first comes from selecting the row, the second from opening its
                    // card. Without the first wait, the selection's answer could be taken for the
                    // card's.
                    QSignalSpy read(p.page->m_pReader, &VolumeDetailsReader::DetailsRead);
                    emit tree->itemClicked(tree->topLevelItem(row), 0);
                    ASSERT_TRUE(read.wait(10000)) << "the selection's details never came";
                    p.page->m_pVolumeList->DetailButton(tree->topLevelItem(row))->click();
                    ASSERT_TRUE(read.wait(10000)) << "the card's details never came";
                    QApplication::processEvents();
                    ASSERT_TRUE(p.page->m_pDetailButton->isVisible());
                    ASSERT_TRUE(p.instruction->isVisible());
                    const QRect card = p.page->m_pDetailButton->geometry();
                    // The label may sit inside other widgets, so its corner is converted to the
                    // page's coordinates before it is compared with the card.
                    const QRect instruction(p.instruction->mapTo(p.page, QPoint(0, 0)), p.instruction->size());
                    EXPECT_FALSE(card.intersects(instruction))
                        << "card " << card.y() << "-" << card.bottom() << ", instruction " << instruction.y() << "-"
                        << instruction.bottom();
                    EXPECT_TRUE(p.page->rect().contains(card));
                    // The card begins exactly where the volume list ends, so it covers none of the
                    // rows.
                    EXPECT_EQ(card.x(), tree->width());
                    // A picture to look at: the row whose card would lie over the instruction.
                    if (row == 3 && &size == &sizes[0])
                        window.grab().save(QDir(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")))
                                               .filePath(QStringLiteral("%1-card.png").arg(QLatin1String(p.name))));
                }
            }
            // OnMaximized() would maximize a window that is not maximized, hence the check. The
            // resize then gives the next page the same starting size as the first.
            if (window.isMaximized())
                window.OnMaximized();
            window.resize(firstSize);
            window.m_pBackButton->click();
        }
    }
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

TEST(RepairMainWindow, CloseAsksOrRefuses)
{
    VellicorMainPage window;
    window.show();
    struct Case {
        bool job;
        const char* text;
        bool yesShown;
    };
    const Case cases[] = {
        {false, "Do you want to close Corvane Volume Repair?", true},
        {true, "Application Running.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bProcessStarted = c.job;
        // Both ways of closing are tried, the window system's close event and the title bar's own
        // button, and must give the same dialog.
        for (const bool titleButton : {false, true}) {
            if (titleButton) {
                window.OnClose();
            } else {
                QCloseEvent event;
                QApplication::sendEvent(&window, &event);
                // A QCloseEvent starts out accepted, so the window has to refuse it actively. If
                // it stayed accepted, the window would close without an answer.
                EXPECT_FALSE(event.isAccepted());
            }
            EXPECT_TRUE(window.isVisible());
            EXPECT_TRUE(window.m_pInfoDlg->isVisible());
            EXPECT_EQ(window.m_pInfoDlg->Info_lbl->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(window.m_pInfoDlg->YesButton->isVisible(), c.yesShown);
            window.m_pInfoDlg->NoButton->click();
            EXPECT_TRUE(window.isVisible());
        }
    }
    // The flag is global; left set, it would make later tests see a running job.
    bProcessStarted = false;
}

// The unnamed namespace keeps this apart from the helper of the same name in DialogFrameTest.cpp.
void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons held)
{
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent event(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(RepairMainWindow, DragsOnlyFromTheTopEightyPixels)
{
    VellicorMainPage window;
    window.move(100, 100);
    window.show();
    // Row 80 is the last that drags and 81 the first that does not. Row 5 comes after the refused
    // press to show that dragging still works then. The start is read anew each time, because the
    // earlier drag moved the window.
    for (const int y : {80, 81, 5}) {
        const QPoint start = window.pos();
        const QPoint press(400, y);
        Send(&window, QEvent::MouseButtonPress, press, Qt::LeftButton);
        Send(&window, QEvent::MouseMove, press + QPoint(25, 15), Qt::LeftButton);
        Send(&window, QEvent::MouseButtonRelease, press + QPoint(25, 15), Qt::NoButton);
        EXPECT_EQ(window.pos() - start, y <= 80 ? QPoint(25, 15) : QPoint(0, 0)) << y;
    }
}

// On installer or own bootable media, help, preferences, update and support are off; About stays.
TEST(RepairMainWindow, BootMarkersDisableHelpPreferencesAndSupport)
{
    for (const bool marker : {false, true}) {
        SCOPED_TRACE(marker ? "marker" : "none");
        TempDir system;
        if (marker) {
            QDir().mkpath(system.file(QStringLiteral("etc")));
            // Only the presence of the file counts; it is created by opening it and stays empty.
            QFile file(system.file(QStringLiteral("etc/rc.launchapp")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Set before the window is built, so that the window sees the marker, or its absence, from
        // the start.
        const ScopedValue<QString> systemRoot(strSystemRoot, system.path());
        VellicorMainPage window;
        for (QAction* act : {window.m_pHelpAct, window.m_pPreferencesAct, window.m_pEmailAct, window.m_pSupportAct,
                             window.m_pEnquiryAct, window.m_pKnowledgeAct})
            EXPECT_EQ(act->isEnabled(), !marker) << act->text().toStdString();
        EXPECT_EQ(window.m_pUpdateButton->isEnabled(), !marker);
        EXPECT_TRUE(window.m_pAboutAct->isEnabled());
        // This button stays usable on such media, although the help entry in the menu is off.
        EXPECT_TRUE(window.m_pHelpButton->isEnabled());
    }
}

// The help page and the agreement document reach the opener as the right files,
// whatever the folder's name holds.
TEST(RepairMainWindow, FileLinksKeepBlanksHashAndPercent)
{
    TempDir top;
    // In a link '#' starts a fragment and '%' an escape, so a path joined into a link as plain
    // text would come back changed. toLocalFile() below must return the exact folder name.
    const QString folder = top.file(QStringLiteral("My Repair #1 100%"));
    QDir().mkpath(folder + QStringLiteral("/help"));
    for (const char* name : {"help/Keswold_Volume_Repair.htm", "Eula.pdf"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    HelpFilePath = folder;
    VellicorMainPage window;
    UrlCatcher catcher;
    window.m_pHelpAct->trigger();
    window.m_pHelpButton->click();
    window.m_pLicenseAct->trigger();
    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_EQ(catcher.opened[0].toLocalFile(), folder + QStringLiteral("/help/Keswold_Volume_Repair.htm"));
    // The menu entry and the button in the window must lead to the same page.
    EXPECT_EQ(catcher.opened[1], catcher.opened[0]);
    EXPECT_EQ(catcher.opened[2].toLocalFile(), folder + QStringLiteral("/Eula.pdf"));
    HelpFilePath.clear();
}

TEST(RepairMainWindow, SupportLinksFromTheConfigurationList)
{
    TempDir bundle;
    strPlistPath = bundle.file(QStringLiteral("Mendora.plist"));
    QFile plist(strPlistPath);
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                "<key>KBLink</key><string>https://kb.example/a</string>\n"
                "<key>SubmitEnquiryLink</key><string>https://ask.example/</string>\n"
                "<key>ViewSupportLink</key><string>https://help.example/</string>\n"
                "<key>EmailToSupport</key><string>help@corvane.example</string>\n</dict>\n</plist>\n");
    // Closing writes out the buffered text, so the window built next reads the complete list.
    plist.close();
    VellicorMainPage window;
    UrlCatcher catcher;
    // The order here follows the expected links below, not the keys in the list. The e-mail
    // address is stored bare and has to gain its "mailto:" on the way.
    for (QAction* act : {window.m_pKnowledgeAct, window.m_pEnquiryAct, window.m_pSupportAct, window.m_pEmailAct})
        act->trigger();
    const QList<QUrl> expected{QUrl(QStringLiteral("https://kb.example/a")), QUrl(QStringLiteral("https://ask.example/")),
                               QUrl(QStringLiteral("https://help.example/")),
                               QUrl(QStringLiteral("mailto:help@corvane.example"))};
    EXPECT_EQ(catcher.opened, expected);
    strPlistPath.clear();
}

// The version store is written only when its own file is missing.
TEST(RepairMainWindow, VersionStoreWrittenOnce)
{
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("Mendora.db"));
    store.clear();
    store.sync();
    // Clearing the store only empties it. The defaults are written when the file itself is
    // missing, so the file has to go as well.
    QFile::remove(store.fileName());
    VellicorMainPage::ApplicationInfoSettings();
    store.sync();
    EXPECT_EQ(store.value(QStringLiteral("VNo")).toString(), QStringLiteral("3.0.0.0"));
    EXPECT_EQ(store.value(QStringLiteral("VInfoType")).toString(), QStringLiteral("Major"));
    EXPECT_FALSE(store.contains(QStringLiteral("VUpdate")));

    store.setValue(QStringLiteral("VNo"), QStringLiteral("2.9"));
    store.sync();
    VellicorMainPage::ApplicationInfoSettings();
    store.sync();
    EXPECT_EQ(store.value(QStringLiteral("VNo")).toString(), QStringLiteral("2.9"));
    store.clear();
}

// Collects the visible top-level windows of one class. Hidden ones are left out, so a dialog that
// was replaced but not yet deleted does not count.
template <class Dialog>
QList<Dialog*> ShownWindows()
{
    QList<Dialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            shown.append(d);
    }
    return shown;
}

// About, Preferences and Logs open modal windows without blocking; a second About
// or Logs replaces the first, the preferences are one dialog.
TEST(RepairMainWindow, AboutPreferencesAndLogsOpen)
{
    VellicorMainPage window;
    window.m_pLogsAct->setEnabled(true);
    // The second round opens everything while the first round's windows are still up. The counts
    // must stay at one, whether a dialog is replaced or used again.
    for (int round = 0; round < 2; ++round) {
        window.m_pAboutAct->trigger();
        window.m_pPreferencesAct->trigger();
        window.m_pUpdateButton->click();
        window.m_pLogsAct->trigger();
        for (const int n : {ShownWindows<AboutDlg>().size(), ShownWindows<PreferencesDialog>().size(),
                            ShownWindows<LogReport>().size()})
            EXPECT_EQ(n, 1) << round;
        EXPECT_TRUE(ShownWindows<AboutDlg>().front()->isModal());
        EXPECT_TRUE(ShownWindows<PreferencesDialog>().front()->isModal());
        EXPECT_TRUE(ShownWindows<LogReport>().front()->isModal());
    }
}

// A thread that does nothing until `go` is released once, so the test decides when it ends. It
// must be released and finished before the object is destroyed, as Qt aborts the program when a
// running QThread is deleted.
class BlockedWorker : public QThread
{
public:
    QSemaphore go;

protected:
    void run() override { go.acquire(); }
};

// Yes on the close question quits the event loop only after the running worker's finished.
TEST(RepairMainWindow, QuitsOnlyAfterTheWorkerFinished)
{
    BlockedWorker worker;
    worker.start();
    bool releasedBeforeQuit = false;
    // Zero timers fire only once exec() runs. The first asks to quit while the worker is blocked;
    // the second then notes that the loop is still alive and releases the worker, whose end lets
    // the loop quit. Had the loop quit straight away, the second timer would not fire and
    // releasedBeforeQuit would stay false.
    QTimer::singleShot(0, [&] {
        QuitWhenWorkersEnd({&worker});
        EXPECT_TRUE(bStopFlag);
        QTimer::singleShot(0, [&] {
            releasedBeforeQuit = true;
            worker.go.release();
        });
    });
    // A quit that never comes fails the test instead of holding it up.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        // Releases the worker on this path too, so that its thread can end before the object goes
        // out of scope.
        worker.go.release();
        QApplication::quit();
    });
    guard.start(30000);
    QApplication::exec();
    guard.stop();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(releasedBeforeQuit);
    EXPECT_TRUE(worker.wait(30000));
    // The quit request set this global flag; it is cleared so that later tests do not start out
    // already stopped.
    bStopFlag = false;
}

TEST(RepairStartPage, ButtonsKeepTheirSizes)
{
    MainWindowWidgt page;
    // One size near the normal page, one larger and one smaller. 400 x 300 is below the page's
    // minimum, so the height must still be at least 575, and the 581 pixel wide button must not
    // shrink even though 400 were asked for.
    for (const QSize size : {QSize(836, 575), QSize(1400, 900), QSize(400, 300)}) {
        page.resize(size);
        page.show();
        EXPECT_GE(page.height(), 575);
        EXPECT_EQ(page.m_pRebuildButton->size(), QSize(581, 95));
        EXPECT_EQ(page.m_pPermissionsButton->size(), QSize(286, 60));
        EXPECT_EQ(page.m_pJournalingButton->size(), QSize(286, 60));
    }
    // Compares the style sheet's text literally, spaces included. It does not show that the
    // picture can be loaded.
    EXPECT_TRUE(page.m_pPermissionsButton->styleSheet().contains(
        QStringLiteral("hover { border-image: url(:/images/Volume_Journaling_H.png)")));
}

} // namespace
