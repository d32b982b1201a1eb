/*
 * Runs quick and deep scans of an HFS+ image through the results window and checks its pages, stop
 * handling, views and time texts. A test opens a window with OpenWindow, starts the scan and lets
 * RunUntil run the event loop until ScanEnded, since scanner and window work together through that
 * loop. Tests that must act in the middle of a scan hook rowsInserted of the folder tree's model.
 * Results are compared with FlsListing, a separate reading of the same volume. App() and the
 * result store are shared by successive windows, so a test also checks or restores the flags it
 * touches.
 */
#include "recovery/engine/fs/ResultListing.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "HfsScanFixture.h"
#include "RunUntil.h"
#include "ScanSummary.h"

#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/CustomSearchWidget.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/results/ScanningGraph.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QScopedValueRollback>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Counts items at every depth, the top-level ones included. Tests also use it during a scan to
// tell how far the tree has grown.
int TreeItemCount(const ScanResults& window)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(window.FolderTree()); *it; ++it)
        ++n;
    return n;
}

// A missing label gives a text that names it, so a failed comparison shows which label was not
// found instead of crashing.
QString LabelText(const ScanResults& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

// Quick scans of an HFS+ volume through the results window, as the drive list
// starts them: a new window, its scan page, then the start.
class ScanResultsScan : public HfsScanFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenHfs(QStringLiteral("hfsplus-tree.iso"), 1, QStringLiteral("TESTHFS")));
        // A scan that finds nothing says so in a modal message.
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    }
    // Flushing the deferred deletions frees windows that OpenWindow replaced, which the member no
    // longer points to. The current window is then deleted outright, before the volume is closed.
    void TearDown() override
    {
        CloseAllScanSummaries();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window;
        SetModalAnswerer({});
        CloseHfs();
        ResultStore().ClearResultLists();
    }

    // What an opener does; the old window, if any, is scheduled for deletion.
    ScanResults* OpenWindow()
    {
        // The old window stays alive after this block, because deleteLater acts only once control
        // is back in the event loop. That allows a call from inside one of the old window's own
        // signals.
        if (window) {
            window->disconnect();
            window->PrepareToShow();
            window->deleteLater();
        }
        window = new ScanResults(nullptr);
        window->InitScanPage();
        return window;
    }

    // Follows the newest window and turns null when that window is deleted, which a test can wait
    // for.
    QPointer<ScanResults> window;
};

TEST_F(ScanResultsScan, QuickScanShowsPhasesProgressAndTheResultPage)
{
    ScanResults* w = OpenWindow();
    EXPECT_EQ(LabelText(*w, "TimeElapsedValue"), QStringLiteral("Calculating..."));
    // The spies are attached before the scan starts, so they also record its first reports.
    QSignalSpy maxima(&volume->fs, &MacFileSys::SetMaxProgress);
    QSignalSpy values(&volume->fs, &MacFileSys::SetProgress);
    QSignalSpy infos(&volume->fs, &MacFileSys::ProcessInfo);
    auto* graph = w->findChild<QScanningGraph*>();
    ASSERT_TRUE(graph);
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    // Sets a phase by hand and calls the slots by name, so the scan page can be checked and
    // pictured at a known point, 40 of 100, before a real scan moves the gauge.
    App().dwPhase = 1;
    App().strPhaseText = QStringLiteral("Phase 1 of 2");
    QMetaObject::invokeMethod(w, "SetMaxProgress_NTFS", Q_ARG(unsigned long, 100));
    QMetaObject::invokeMethod(w, "SetSearchFoldersProgress_NTFS", Q_ARG(unsigned long, 40));
    EXPECT_EQ(LabelText(*w, "PhaseText"), QStringLiteral("Phase 1 of 2"));
    EXPECT_EQ(graph->value(), 40);
    EXPECT_TRUE(w->grab().save(shots.filePath("scan-page.png")));
    w->StartQuickScan(0);
    EXPECT_EQ(LabelText(*w, "LookingInValue"), QStringLiteral("TESTHFS"));
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); })) << "the scan did not reach its end display";

    // The gauges and the status line show what the scanner last reported.
    ASSERT_FALSE(maxima.isEmpty());
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(graph->maximum(), double(maxima.last().at(0).toULongLong()));
    // The gauge stops at its maximum: a last report of 120 with a maximum of 100 must show 100.
    EXPECT_EQ(graph->value(), qMin(graph->maximum(), double(values.last().at(0).toULongLong())));
    ASSERT_FALSE(infos.isEmpty());
    EXPECT_EQ(LabelText(*w, "StatusValue"), infos.last().at(0).toString());

    // The window's store holds the same listing as an independent reader.
    const auto ours = ResultListing();
    // The comparison covers the full listing, so a missing entry and an extra entry both fail.
    const auto fls = FlsListing(volume->fs.m_strDevicePath, start);
    EXPECT_EQ(ours, fls);

    const GlobalApp& app = App();
    const int items = TreeItemCount(*w);
    EXPECT_GT(items, 1);
    // Sections 0 to 5 are the first six words, as in "12 files found in 4 folders."; whatever
    // follows them in the summary is not compared.
    EXPECT_EQ(app.strScanSummary.section(QLatin1Char(' '), 0, 5),
              QStringLiteral("%1 files found in %2 folders.").arg(app.dwFileCount).arg(items));
    // Everything starts marked, so the status counts every file and folder.
    EXPECT_EQ(LabelText(*w, "BottomMessage"), QStringLiteral("Marked %1 in %2 file(s) in %3 folder(s)")
                                                  .arg(GlobalApp::GetSizeText(app.qwFoundSize))
                                                  .arg(app.dwFileCount)
                                                  .arg(items));
    EXPECT_EQ(app.m_CurrentMarkedTotals.files, quint32(app.dwFileCount));
    // The window is never shown here, so isVisible would be false for its children. isVisibleTo(w)
    // tells whether the button would appear if the window did.
    EXPECT_TRUE(w->DeepScanButton->isVisibleTo(w) && w->DeepScanButton->isEnabled())
        << "a quick scan offers the deep scan";
    EXPECT_TRUE(w->FolderTree()->isVisibleTo(w));
    EXPECT_EQ(app.bListMode, 1);

    // The end of the scan lists the volume root's children on the right.
    const auto* right = w->findChild<MyRightTreeWidget*>();
    // The hash is keyed by the parent's id, and 2 is the id of the root folder on an HFS+ volume.
    const auto children = app.m_hashChildrenByParent.values(2);
    ASSERT_FALSE(children.isEmpty());
    // The list is filled from the expand worker's queued answer, which can
    // arrive after the worker itself has ended.
    const int listed = children.size() - children.count(nullptr);
    EXPECT_TRUE(RunUntil([&] { return right->topLevelItemCount() == listed; }))
        << right->topLevelItemCount() << " rows, " << listed << " expected";
    // Files and folders alike carry the dates the image was made with.
    const QDateTime made = QFileInfo(image).lastModified().toUTC();
    // Column 3 must repeat the parent key 2 used above. The two days of tolerance leave room for
    // time zones, yet a date counted from 1970 instead of the HFS+ start in 1904 would be off by
    // 66 years.
    for (int i = 0; i < right->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = right->topLevelItem(i);
        EXPECT_EQ(row->text(3), QStringLiteral("2"));
        const QDateTime created = row->data(12, Qt::DisplayRole).toDateTime();
        EXPECT_LT(qAbs(created.secsTo(made)), 2 * 86400) << row->text(0).toStdString() << " "
                                                         << row->text(7).toStdString();
    }
    EXPECT_TRUE(ShownSummary());

    EXPECT_TRUE(w->grab().save(shots.filePath("scan-results.png")));
}

// Stops the scan from inside the insertion of the first folder row, when most of the volume is
// still unread, then checks the message, the partial listing and the cleared flag.
TEST_F(ScanResultsScan, StopQuestionAnsweredYesEndsTheScanAsAborted)
{
    ScanResults* w = OpenWindow();
    int asked = 0;
    QStringList messages;
    SetModalAnswerer([&](QDialog& dialog) {
        // A visible YesButton marks the stop question. Other dialogs are taken as messages and
        // their text is kept, so the two kinds are told apart without relying on a title.
        auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("YesButton"));
        if (yes && !yes->isHidden()) {
            ++asked;
            yes->click();
        } else if (const auto* text = dialog.findChild<QTextEdit*>()) {
            messages << WithoutPathMarks(text->toPlainText()).trimmed();
        }
        return int(QDialog::Accepted);
    });
    // The answerer writes to locals of this test. The guard is declared after them, so it removes
    // the answerer before they go out of scope and before TearDown runs.
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    // Ask as soon as the first folder item is on screen.
    bool clicked = false;
    QObject::connect(w->FolderTree()->model(), &QAbstractItemModel::rowsInserted, w, [&] {
        if (clicked)
            return;
        // Set before the click, because answering the question may let further rows arrive and
        // enter this handler again.
        clicked = true;
        w->findChild<QPushButton*>(QStringLiteral("StopButton"))->click();
    });
    w->StartQuickScan(0);
    // The end message may come in an event after the end display.
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w) && !messages.isEmpty(); }));
    EXPECT_EQ(asked, 1);
    // The scanner clears the stop flag on its way out; the end still says the scan was stopped.
    EXPECT_EQ(messages, QStringList{"Scan aborted."});
    EXPECT_FALSE(ShownSummary()) << "a stopped scan claimed to have completed";
    const auto fls = FlsListing(volume->fs.m_strDevicePath, start);
    // A strict comparison: a stop that took effect only after the last entry would give equal
    // sizes and fail.
    EXPECT_LT(ResultListing().size(), fls.size()) << "the stopped scan still listed everything";
    EXPECT_EQ(App().bStopFlag, 0) << "the next scan must not start stopped";
}

// Between the Yes and the scanner's end the page says it is stopping, whatever
// the scanner still reports.
TEST_F(ScanResultsScan, StopAnsweredYesShowsStoppingUntilTheScanEnds)
{
    ScanResults* w = OpenWindow();
    QStringList messages;
    SetModalAnswerer([&](QDialog& dialog) {
        auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("YesButton"));
        if (yes && !yes->isHidden())
            yes->click();
        else if (const auto* text = dialog.findChild<QTextEdit*>())
            messages << text->toPlainText().trimmed();
        return int(QDialog::Accepted);
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    // One reading of the stop-related texts and the button, so that two moments can be compared
    // field by field.
    struct Shown {
        QString phase, status, timeLeft, timeElapsed;
        bool stopEnabled;
    };
    const auto shown = [w] {
        return Shown{LabelText(*w, "PhaseText"), LabelText(*w, "StatusValue"), LabelText(*w, "TimeLeftValue"),
                     LabelText(*w, "TimeElapsedValue"),
                     w->findChild<QPushButton*>(QStringLiteral("StopButton"))->isEnabled()};
    };
    // Takes two readings: one right after the stop was answered and one after the late reports.
    // The first proves the page changed at once, the second that the reports did not change it
    // back.
    std::vector<Shown> seen;
    bool clicked = false;
    QObject::connect(w->FolderTree()->model(), &QAbstractItemModel::rowsInserted, w, [&] {
        if (clicked)
            return;
        clicked = true;
        w->findChild<QPushButton*>(QStringLiteral("StopButton"))->click();
        seen.push_back(shown());
        // What a scanner sends before it reaches its next poll of the stop flag.
        App().m_ScanClock.start();
        // These calls run directly on this thread, so their effect is complete before the second
        // reading. Without the stop, 250 of 1000 and the cluster text would replace what the page
        // shows.
        QMetaObject::invokeMethod(w, "SetMaxProgress_NTFS", Q_ARG(unsigned long, 1000));
        QMetaObject::invokeMethod(w, "ResetProgress");
        QMetaObject::invokeMethod(w, "SetSearchFoldersProgress_NTFS", Q_ARG(unsigned long, 250));
        QMetaObject::invokeMethod(w, "ProcessInfo", Q_ARG(QString, QStringLiteral("Reading Cluster 349088 of 1572096")));
        QMetaObject::invokeMethod(w, "OnPhaseMsgEnd");
        QMetaObject::invokeMethod(w, "StopProcessNTFS", Q_ARG(int, 1));
        seen.push_back(shown());
    });
    w->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w) && !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{"Scan aborted."});
    // Two readings mean the handler ran to its end exactly once. This must hold before seen[1] is
    // read below.
    ASSERT_EQ(seen.size(), 2u);
    for (const Shown& s : seen) {
        EXPECT_EQ(s.phase, QStringLiteral("Stopping the scan..."));
        EXPECT_EQ(s.status, QStringLiteral("Stopping the scan, please wait..."));
        EXPECT_EQ(s.timeLeft, QStringLiteral("Stopping..."));
        EXPECT_FALSE(s.stopEnabled) << "a second stop would ask again what is already under way";
    }
    // The clock was restarted between the readings, so an elapsed time computed again could not be
    // relied on to match by chance; the text has to stay untouched.
    EXPECT_EQ(seen[1].timeElapsed, seen[0].timeElapsed) << "the clock went on counting after the stop";
}

// Leaves the question unanswered while the scan goes on. The window itself must close it at the
// end, and the scan must then count as completed, with a summary and a full listing.
TEST_F(ScanResultsScan, StopQuestionOpenWhenTheScanEndsIsTakenAway)
{
    ScanResults* w = OpenWindow();
    bool questionClosed = false;
    int questions = 0;
    SetModalAnswerer([&](QDialog& dialog) {
        auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("YesButton"));
        if (!yes || yes->isHidden())
            return int(QDialog::Accepted);   // the summary
        // The user leaves the question open until the scan has ended.
        ++questions;
        // The answerer stands in for the modal loop: it shows the dialog and runs events until it
        // disappears, so the scan can finish meanwhile. If the limit runs out first,
        // questionClosed stays false and the test fails below.
        dialog.show();
        RunUntil([&] { return !dialog.isVisible(); }, 60000);
        questionClosed = !dialog.isVisible();
        // Hands back whatever result the closing of the dialog left, not a made-up Yes, so the
        // caller sees an unanswered question.
        return dialog.result();
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    bool clicked = false;
    QObject::connect(w->FolderTree()->model(), &QAbstractItemModel::rowsInserted, w, [&] {
        if (clicked)
            return;
        clicked = true;
        // From the event loop, as a user's click comes: not inside the scanner's call for this item.
        QTimer::singleShot(0, w, [w] { w->findChild<QPushButton*>(QStringLiteral("StopButton"))->click(); });
    });
    w->StartQuickScan(0);
    // Requiring one question keeps the test from passing on a scan that ended before the question
    // was asked.
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w) && questions == 1; }));
    EXPECT_TRUE(questionClosed) << "the stop question stayed on screen after the scan";
    EXPECT_TRUE(ShownSummary()) << "a scan nobody stopped ends with its summary";
    EXPECT_EQ(ResultListing(), FlsListing(volume->fs.m_strDevicePath, start));
    EXPECT_EQ(App().bStopFlag, 0);
}

TEST_F(ScanResultsScan, FolderTreeListsFoldersInTheVolumesOrder)
{
    ScanResults* w = OpenWindow();
    w->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
    // The catalog keeps a folder's entries by name; the right pane sorts by name too.
    int compared = 0;
    // Compares siblings only, under each parent in turn; the order of the top-level items is not
    // checked.
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it) {
        QStringList names;
        for (int i = 0; i < (*it)->childCount(); ++i)
            names << (*it)->child(i)->text(0);
        QStringList sorted = names;
        // Ignores case, as the catalog order does here: "apple" comes before "Banana", while a
        // plain comparison would put the capital first.
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(names, sorted) << "under " << (*it)->text(0).toStdString();
        // The comparison adds 1 for a folder with two or more subfolders and 0 otherwise, since
        // shorter lists are sorted by nature. The check after the loop then rejects a run that
        // compared nothing.
        compared += names.size() > 1;
    }
    EXPECT_GT(compared, 0) << "no folder with two subfolders to compare";
}

// After a real scan, Find opens the folder of a file the independent reader
// lists two levels down and selects the file's row.
TEST_F(ScanResultsScan, FindShowsAFileOfASubfolder)
{
    ScanResults* w = OpenWindow();
    // The find needs the program's results pointer to name this window; the guard limits that to
    // this test.
    ScopedValue<ScanResults*> program(App().m_pScanResults, w);
    w->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    CloseAllScanSummaries();
    const auto fls = FlsListing(volume->fs.m_strDevicePath, start);
    QString path;
    // Takes the first entry with at least two slashes in its path and a type that starts with r,
    // the letter fls gives regular files.
    for (auto it = fls.cbegin(); it != fls.cend() && path.isEmpty(); ++it)
        if (it.key().count(QLatin1Char('/')) >= 2 && it.value().startsWith(QLatin1Char('r')))
            path = it.key();
    ASSERT_FALSE(path.isEmpty()) << "the image has no file two folders down";
    // For "a/b/c.txt", section -1 is "c.txt" and section -2 is "b", the folder the tree must
    // select.
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString folder = path.section(QLatin1Char('/'), -2, -2);
    // The found row is read from the details list, so that view is switched on; the old value
    // returns at the end of the test.
    const QScopedValueRollback<quint8> details(App().bDetailsView, 1);
    // Typed in capitals, so the file is found only if the search ignores case.
    w->SearchBox()->LineEdit()->setText(name.toUpper());
    QTest::keyClick(w->SearchBox()->LineEdit(), Qt::Key_Return);
    // The folder tree follows the find once the event loop has run.
    RunUntil([&] { return w->FolderTree()->currentItem() && w->FolderTree()->currentItem()->text(0) == folder; });
    ASSERT_TRUE(w->FolderTree()->currentItem());
    EXPECT_EQ(w->FolderTree()->currentItem()->text(0), folder);
    const auto rows = w->DetailsList()->selectedItems();
    // Exactly one row may be selected; this also protects the call to first() below.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->text(0), name);
    SetModalAnswerer({});
}

TEST_F(ScanResultsScan, NewWindowScansWhileTheOldOneIsDeleted)
{
    QPointer<ScanResults> first = OpenWindow();
    // Kept as a plain address because the QPointer turns null on deletion. It is only compared,
    // never followed.
    const ScanResults* const firstAddress = first;
    ScanResults* second = nullptr;
    bool busyWhenReplaced = false;
    // Replace the window while its scan thread waits on this thread for a
    // folder item: the hardest moment to delete it.
    QObject::connect(first->FolderTree()->model(), &QAbstractItemModel::rowsInserted, first, [&] {
        // The old tree can still insert rows after the replacement, so second keeps this from
        // happening twice. Waiting for three items makes sure the scan is well under way.
        if (second || TreeItemCount(*first) < 3)
            return;
        busyWhenReplaced = first->WorkersBusy();
        second = OpenWindow();
        second->StartQuickScan(0);
    });
    first->StartQuickScan(0);
    // The wait ends only when the old window is really gone and the new scan has finished, in
    // whichever order the two happen.
    ASSERT_TRUE(RunUntil([&] { return first.isNull() && second && ScanEnded(second); }))
        << "old window " << (first ? "still alive" : "deleted");
    EXPECT_TRUE(busyWhenReplaced);
    // Both windows scanned the same volume through shared state, so entries left from the first
    // scan would show up as a difference here.
    EXPECT_EQ(ResultListing(), FlsListing(volume->fs.m_strDevicePath, start))
        << "the second scan's results mix with the first's";
    EXPECT_EQ(App().m_pScanWindow, second);
    EXPECT_NE(App().m_pScanResults, firstAddress) << "the program still points at the deleted window";
}

// Unlike the replacement test, nothing waits for the event loop to delete the window: its
// destructor meets a running scan thread and has to see it through.
TEST_F(ScanResultsScan, DeletingABusyWindowServesItsWorkerUntilItEnds)
{
    ScanResults* w = OpenWindow();
    bool deleting = false;
    QObject::connect(w->FolderTree()->model(), &QAbstractItemModel::rowsInserted, w, [&] {
        if (deleting || TreeItemCount(*w) < 3)
            return;
        // Set before the timer is armed, so rows that arrive until it fires do not schedule a
        // second delete of the same window.
        deleting = true;
        // Deleted outright (not through deleteLater) while the scan runs.
        QTimer::singleShot(0, [&] {
            // Runs from the event loop, after the insertion signal has returned; deleting the
            // window inside its own tree's signal would pull the model away from under the caller.
            EXPECT_TRUE(w->WorkersBusy());
            delete w;
        });
    });
    w->StartQuickScan(0);
    // Waits on the member window, which turns null with the deletion; w still holds the old
    // address and must not be used from here on.
    ASSERT_TRUE(RunUntil([&] { return window.isNull(); })) << "the window was not deleted";
    EXPECT_EQ(App().bBusy, 0) << "the scan thread did not end";
    EXPECT_EQ(volume->fs.ResultStoreSet(), nullptr) << "the scanner still points at the deleted window";
}

TEST_F(ScanResultsScan, DeepScanFromTheResultsScansTheSourceAgain)
{
    ScanResults* w = OpenWindow();
    w->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
    ASSERT_TRUE(w->DeepScanButton->isVisibleTo(w));
    // The next two checks run before any event is processed, so the click itself has to switch the
    // page and set the deep-scan flag.
    w->DeepScanButton->click();
    EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("StopButton"))->isVisibleTo(w)) << "back on the scan page";
    EXPECT_EQ(App().bDeepScan, 1);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
    EXPECT_FALSE(w->DeepScanButton->isVisibleTo(w)) << "a deep scan offers no further deep scan";
}

// A deep scan started while the slides or the icons show: neither stays over
// the scan page nor under the details list once the deep scan has ended.
TEST_F(ScanResultsScan, DeepScanFromASlideOrIconViewClearsThatView)
{
    // Pairs a view with the member function that selects it, so both run through the same steps.
    struct Case {
        const char* view;
        void (ScanResults::*choose)();
    } cases[] = {
        {"cover flow", &ScanResults::OnCoverFlowViewClicked},
        {"icons", &ScanResults::OnThumbViewClicked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ScanResults* w = OpenWindow();
        w->StartQuickScan(0);
        ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
        // Unlike most tests here, this one really shows the window at a fixed size, so the views
        // are laid out and filled as on screen.
        w->resize(1000, 640);
        w->show();
        (w->*c.choose)();
        QCoreApplication::processEvents();
        // Remembers which view this case brought up, because the click below hides it and the
        // screenshot's name still needs it.
        const bool flow = w->CoverFlow()->isVisibleTo(w);
        ASSERT_TRUE(flow || w->IconList()->isVisibleTo(w)) << "the view is on show";
        ASSERT_TRUE(flow ? w->CoverFlow()->slideCount() > 0 : w->IconList()->count() > 0) << "and shows entries";
        w->DeepScanButton->click();
        // Checked right after the click, with no events processed in between. The caption is a
        // widget of its own, so it could stay behind even when the slides are hidden.
        for (QWidget* view : {static_cast<QWidget*>(w->CoverFlow()), static_cast<QWidget*>(w->IconList()),
                              static_cast<QWidget*>(w->CoverFlowCaption())})
            EXPECT_FALSE(view->isVisibleTo(w)) << "a quick scan's view over the scan page";
        EXPECT_EQ(w->CoverFlow()->slideCount(), 0);
        EXPECT_EQ(w->IconList()->count(), 0);
        const GlobalApp& app = App();
        // The four view flags are added up, so a zero sum means no view counts as chosen while the
        // scan page shows.
        EXPECT_EQ(app.bCoverFlowView + app.bThumbView + app.bColumnView + app.bDetailsView, 0);
        const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
        w->grab().save(shots.filePath(QStringLiteral("deep-from-%1.png").arg(flow ? "flow" : "icons")));
        ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
        EXPECT_FALSE(w->CoverFlow()->isVisibleTo(w));
        EXPECT_FALSE(w->IconList()->isVisibleTo(w));
        EXPECT_TRUE(w->DetailsList()->isVisibleTo(w)) << "the deep scan's results in the details list";
        // The details view becomes the chosen one again at the end of the deep scan, whichever
        // view was on before it.
        EXPECT_EQ(app.bDetailsView, 1);
        w->hide();
    }
}

TEST_F(ScanResultsScan, PreviewSettingChoosesTheScanPageLayout)
{
    // An invalid QVariant stands for a setting never stored, which must act like false: large
    // graph, preview off, 14-point progress title. With true the small graph takes over and the
    // title shrinks to 13.
    struct Case {
        QVariant setting;
        const char* switchText;
        bool largeGraph;
        int progressTitlePoints;
    } cases[] = {
        {QVariant(), "Turn On Preview", true, 14},
        {QVariant(false), "Turn On Preview", true, 14},
        {QVariant(true), "Turn Off Preview", false, 13},
    };
    for (const Case& c : cases) {
        QSettings info(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        // Removing the key matters as much as setting it, since a value left by an earlier run
        // would hide the default.
        if (c.setting.isValid())
            info.setValue(QStringLiteral("ShowPreviewDuringScanning"), c.setting);
        else
            info.remove(QStringLiteral("ShowPreviewDuringScanning"));
        // The setting has to be stored before OpenWindow, because the new window takes its layout
        // from it.
        info.sync();
        ScanResults* w = OpenWindow();
        auto* large = w->findChild<QScanningGraph*>();
        auto* small = w->findChild<QScanningSmallGraph*>();
        EXPECT_EQ(LabelText(*w, "PreviewSwitchText"), QLatin1String(c.switchText));
        // Looks at the parent widgets, since the layouts show or hide the panel around a graph.
        // One of the two must be on show and the other not.
        EXPECT_EQ(large->parentWidget()->isVisibleTo(w), c.largeGraph);
        EXPECT_EQ(small->parentWidget()->isVisibleTo(w), !c.largeGraph);
        EXPECT_EQ(w->FolderTree()->isVisibleTo(w), !c.largeGraph) << "the tree grows beside the preview";
        EXPECT_EQ(App().bPreviewSwitch, c.largeGraph ? 0 : 1);
        // The layouts size the progress caption; the big title and the switch caption keep theirs.
        const auto points = [w](const char* name) { return w->findChild<QLabel*>(QLatin1String(name))->font().pointSize(); };
        EXPECT_EQ(points("ScanProgressTitle"), c.progressTitlePoints);
        EXPECT_EQ(points("ScanningTitle"), 32);
        EXPECT_EQ(points("PreviewSwitchText"), 13);
    }
}

TEST_F(ScanResultsScan, LongStatusTextIsCutWithTheWholeTextAsToolTip)
{
    ScanResults* w = OpenWindow();
    auto* status = w->findChild<QLabel*>(QStringLiteral("StatusValue"));
    const QString shortText = QStringLiteral("Reading");
    const QString longText = QStringLiteral("Reading the catalog of a volume whose name is much longer than the label");
    // The short text comes first to show that a fitting text gets no tool tip; the long one then
    // has to be cut and keep its full wording in the tip.
    QMetaObject::invokeMethod(w, "ProcessInfo", Q_ARG(QString, shortText));
    EXPECT_EQ(status->text(), shortText);
    EXPECT_TRUE(status->toolTip().isEmpty());
    QMetaObject::invokeMethod(w, "ProcessInfo", Q_ARG(QString, longText));
    EXPECT_NE(status->text(), longText);
    // 0x2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(status->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(status->toolTip(), longText);
}

// No quick scan of an HFS volume finds deleted files: the deleted list points
// to the deep scan, unless the results come from a saved scan.
TEST_F(ScanResultsScan, EmptyDeletedListOfAQuickScanOffersTheDeepScan)
{
    ScanResults* w = OpenWindow();
    w->StartQuickScan(0);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); }));
    auto* deleted = w->findChild<QPushButton*>(QStringLiteral("DeletedListButton"));
    auto* classic = w->findChild<QPushButton*>(QStringLiteral("ClassicListButton"));
    const auto* text = w->findChild<QLabel*>(QStringLiteral("NoDataText"));
    const auto* run = w->findChild<QLabel*>(QStringLiteral("RunLabel"));
    const auto* deepScan = w->findChild<QPushButton*>(QStringLiteral("NoDataDeepScanButton"));
    // Clicks the deleted list and waits until the mode has changed, the workers are idle and the
    // message is up. Waiting for the mode alone could read the tree while the filter still works
    // on it.
    const auto runFilter = [&] {
        deleted->click();
        return RunUntil([&] { return App().bListMode == 3 && !w->WorkersBusy() && text->isVisibleTo(w); });
    };
    ASSERT_TRUE(runFilter()) << "the filter did not show the empty-list message";
    EXPECT_EQ(TreeItemCount(*w), 0);
    EXPECT_EQ(text->text(), QStringLiteral("This functionality is available only in 'Deep Scan'."));
    EXPECT_TRUE(run->isVisibleTo(w));
    EXPECT_TRUE(deepScan->isVisibleTo(w));

    classic->click();
    // Needed for the second runFilter too: were the message still visible, its wait could end on
    // the old text.
    EXPECT_FALSE(text->isVisibleTo(w));
    EXPECT_GT(TreeItemCount(*w), 1) << "the classic list is back";
    // Set by hand to act as a loaded scan without a file. It is put back at the end because App()
    // outlives this test.
    App().bLoadedFromScanFile = 1;
    ASSERT_TRUE(runFilter());
    EXPECT_EQ(text->text(), QStringLiteral("No deleted data found..."));
    EXPECT_FALSE(run->isVisibleTo(w));
    EXPECT_FALSE(deepScan->isVisibleTo(w));
    App().bLoadedFromScanFile = 0;
}

// The remaining time follows from the pace so far: elapsed * (maximum - value) / value. For 90
// seconds at 250 of 1000 that is 90 * 750 / 250 = 270 seconds, or 4 minutes 30 seconds.
TEST(ScanResultsTime, TextsOfElapsedAndRemainingTime)
{
    // Units that are zero are left out and a count of one is singular. With no elapsed time or no
    // progress both texts are empty; at or past the maximum only the remaining time is. In the
    // last row, 30 * 4294967596 / 100 gives 1288490278 whole seconds, or 357913 hours 57 minutes
    // 58 seconds; a maximum cut to 32 bits would be 400 and give 90 seconds.
    struct Case {
        qint64 elapsed;
        quint64 maximum;
        quint64 value;
        const char* elapsedText;
        const char* leftText;
    } cases[] = {
        {90, 1000, 250, "1 minute 30 seconds elapsed", "4 minutes 30 seconds left"},
        {3600, 100, 50, "1 hour elapsed", "1 hour left"},
        {3661, 200, 100, "1 hour 1 minute 1 second elapsed", "1 hour 1 minute 1 second left"},
        {0, 100, 50, "", ""},
        {10, 100, 100, "10 seconds elapsed", ""},
        {10, 100, 150, "10 seconds elapsed", ""},
        {10, 100, 0, "", ""},
        // Sector counts past 2^32.
        {10, quint64(1) << 33, quint64(1) << 32, "10 seconds elapsed", "10 seconds left"},
        {30, (quint64(1) << 32) + 400, 100, "30 seconds elapsed", "357913 hours 57 minutes 58 seconds left"},
    };
    for (const Case& c : cases) {
        // Fresh strings for each case, so a text from the case before cannot pass for a result.
        QString elapsed, left;
        ScanResults::ProgressTimeTexts(c.elapsed, c.maximum, c.value, &elapsed, &left);
        EXPECT_EQ(elapsed, QLatin1String(c.elapsedText)) << c.elapsed << " " << c.value;
        EXPECT_EQ(left, QLatin1String(c.leftText)) << c.elapsed << " " << c.value;
    }
}

}  // namespace
