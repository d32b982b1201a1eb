#include "ScopeGuards.h"
#include "recovery/engine/fs/hfs/HfsTestVolume.h"
#include "TestSupport.h"
#include "RunUntil.h"
#include "ScanSummary.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the user does in each dialog the window runs; what was asked is kept.
struct Answers {
    const char* button = "NoButton"; // in a question: the button clicked
    QStringList asked;               // heading, then the buttons shown
};

QString Asked(ExtendedMessageDlg& question)
{
    QStringList parts;
    for (const QString& line : question.ui.textEdit->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) {
            parts << line.trimmed();
            break;
        }
    for (QPushButton* b : {question.ui.ProceedButton, question.ui.YesButton, question.ui.NoButton, question.ui.CancelButton})
        if (!b->isHidden())
            parts << b->objectName();
    if (question.ui.YesButton->styleSheet().contains(QStringLiteral("img_ActiveSmall")))
        parts << QStringLiteral("active");
    return parts.join(QLatin1Char(' '));
}

void InstallAnswerer(Answers* answers)
{
    SetModalAnswerer([answers](QDialog& dialog) {
        if (auto* question = qobject_cast<ExtendedMessageDlg*>(&dialog)) {
            answers->asked << Asked(*question);
            if (auto* b = question->findChild<QPushButton*>(QString::fromLatin1(answers->button)))
                b->click();
            return question->result();
        }
        if (qobject_cast<QFileDialog*>(&dialog)) {
            answers->asked << QStringLiteral("file dialog");
            return int(QDialog::Rejected); // the user cancels the file choice
        }
        answers->asked << QString::fromLatin1(dialog.metaObject()->className());
        return int(QDialog::Accepted);
    });
}

const QString kLost = QStringLiteral("Scan result will be lost if you move away from this page.");
const QString kSave = QStringLiteral("Save Scan Information?");
const QString kClose = QStringLiteral("Do you want to close Corvane Bramkin Mac Data Recovery ?");

// State before leaving: which of the flags the decision reads are set.
struct LeaveCase {
    const char* what;
    quint8 GlobalApp::*flag; // null: none
    bool results;
    const char* button;
    QStringList asked;
    bool left;               // closed, or gone back
    qint32 saveState = 0;    // the close-after-save state afterwards
};

quint8 GlobalApp::*const kNoFlag = nullptr;

// A results window holding one found entry unless told otherwise.
class ScanResultsLeave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloseAllScanSummaries(); // one an earlier test left open is not this scan's
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        window = std::make_unique<ScanResults>();
        window->InitScanPage();
        window->show();
        answers = Answers{};
        InstallAnswerer(&answers);
    }
    void TearDown() override
    {
        SetModalAnswerer({});
        GlobalApp& app = App();
        app.bFillingRightPane = app.bResizingThumbs = app.bMarkingFolder = 0;
        app.bBusy = 0;
        app.bOpticalSource = app.bLoadedFromScanFile = app.bSavedScanFlag = 0;
        app.dwSaveScanState = 0;
        window->ClearResultLists();
        window.reset();
        app.bScanWindowBusy = 0;
    }

    // An entry the way a scanner files it: in the list, under its id and its parent.
    void AddResult(quint32 id, int indexedTimes)
    {
        tagNTDIR record{};
        record.dwId = id;
        record.dwParentId = 1;
        tagNTDIR* node = window->AppendNode(record);
        QMutexLocker lock(&ResultLock());
        for (int i = 0; i < indexedTimes; ++i) {
            App().m_hashEntryById.insert(id, node);
            App().m_hashChildrenByParent.insert(1, node);
        }
    }

    // A fresh window in the case's state, its answer ready.
    void Prepare(const LeaveCase& c)
    {
        TearDown();
        SetUp();
        if (c.results)
            AddResult(7, 1);
        if (c.flag)
            App().*c.flag = 1;
        answers.button = c.button;
    }

    TempDir settingsDir;
    std::unique_ptr<ScanResults> window;
    Answers answers;
};

} // namespace

TEST_F(ScanResultsLeave, CloseFollowsTheDecisionTable)
{
    const QString save = kSave + QStringLiteral(" YesButton NoButton CancelButton");
    const QString close = kClose + QStringLiteral(" YesButton NoButton");
    const LeaveCase cases[] = {
        {"right pane being filled", &GlobalApp::bFillingRightPane, true, "YesButton", {}, false},
        {"thumbnails remade", &GlobalApp::bResizingThumbs, true, "YesButton", {}, false},
        {"folder marks carried", &GlobalApp::bMarkingFolder, true, "YesButton", {}, false},
        {"optical, Yes", &GlobalApp::bOpticalSource, true, "YesButton",
         {kLost + QStringLiteral(" YesButton NoButton active")}, true},
        {"optical, No", &GlobalApp::bOpticalSource, true, "NoButton",
         {kLost + QStringLiteral(" YesButton NoButton active")}, false},
        {"unsaved results, Yes then no file", kNoFlag, true, "YesButton", {save, QStringLiteral("file dialog")}, false, 1},
        {"unsaved results, No", kNoFlag, true, "NoButton", {save}, true},
        {"unsaved results, Cancel", kNoFlag, true, "CancelButton", {save}, false},
        {"loaded from a scan file, Yes", &GlobalApp::bLoadedFromScanFile, true, "YesButton", {close}, true},
        {"already saved, No", &GlobalApp::bSavedScanFlag, true, "NoButton", {close}, false},
        {"no results, Yes", kNoFlag, false, "YesButton", {close}, true},
        {"no results, Escape (no button)", kNoFlag, false, "none", {close}, false},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(c);
        const bool closed = window->close();
        EXPECT_EQ(closed, c.left);
        EXPECT_EQ(answers.asked, c.asked);
        EXPECT_EQ(App().dwSaveScanState, c.saveState);
        if (c.left) {
            EXPECT_EQ(App().m_pEntryList, nullptr) << "the results are freed before the program ends";
        }
    }
}

TEST_F(ScanResultsLeave, WhileWorkRunsCloseExplainsAndAfterTheSaveEndsPassesAtOnce)
{
    AddResult(7, 1);
    App().bBusy = 1;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(answers.asked, QStringList{QStringLiteral("ExtendedMediumMessageDlg")});
    // Back does nothing at all meanwhile.
    QSignalSpy back(window.get(), &ScanResults::OnGoBack);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "OnBack"));
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(answers.asked.size(), 1);
    App().bBusy = 0;

    // The save asked for by a close has ended: no more questions.
    answers.asked.clear();
    App().dwSaveScanState = 2;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(answers.asked.isEmpty());
}

TEST_F(ScanResultsLeave, BackFollowsTheDecisionTable)
{
    const QString save = kSave + QStringLiteral(" YesButton NoButton CancelButton");
    const LeaveCase cases[] = {
        {"right pane being filled", &GlobalApp::bFillingRightPane, true, "NoButton", {}, false},
        {"optical, Yes", &GlobalApp::bOpticalSource, true, "YesButton",
         {kLost + QStringLiteral(" YesButton NoButton")}, true},
        {"optical, No", &GlobalApp::bOpticalSource, true, "NoButton", {kLost + QStringLiteral(" YesButton NoButton")}, false},
        {"loaded from a scan file", &GlobalApp::bLoadedFromScanFile, true, "NoButton", {}, true},
        {"already saved", &GlobalApp::bSavedScanFlag, true, "NoButton", {}, true},
        {"no results", kNoFlag, false, "NoButton", {}, true},
        {"unsaved results, Yes then no file", kNoFlag, true, "YesButton", {save, QStringLiteral("file dialog")}, false},
        {"unsaved results, No", kNoFlag, true, "NoButton", {save}, true},
        {"unsaved results, Cancel", kNoFlag, true, "CancelButton", {save}, false},
    };
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(c);
        QSignalSpy back(window.get(), &ScanResults::OnGoBack);
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "OnBack"));
        EXPECT_EQ(back.count(), c.left ? 1 : 0);
        EXPECT_EQ(answers.asked, c.asked);
        EXPECT_EQ(window->isVisible(), !c.left);
        if (c.left) {
            EXPECT_EQ(App().m_pEntryList, nullptr);
            EXPECT_EQ(App().bScanWindowBusy, 0) << "hot-plug reloads may run again";
        }
    }
}

// 100 entries and no HFS folder records: progress at 0 and 50 during the walk,
// then one step per scanner clean-up, 101 to 104, under a maximum of 106. Half
// of the entries are filed twice, a quarter never: each is freed exactly once
// (the sanitizer build reports a double free or a leak).
TEST_F(ScanResultsLeave, FreeingReportsTheProgressAndFreesEveryEntryOnce)
{
    for (quint32 id = 10; id < 110; ++id)
        AddResult(id, id < 60 ? 2 : id < 85 ? 1 : 0);
    QList<ulong> started, progress;
    int finished = 0;
    QObject receiver; // the recorders go with the test, before TearDown clears again
    QObject::connect(window.get(), &ScanResults::CleanListStarted, &receiver, [&](ulong total) { started << total; });
    QObject::connect(window.get(), &ScanResults::CleanListProgress, &receiver, [&](ulong done) { progress << done; });
    QObject::connect(window.get(), &ScanResults::CleanListFinished, &receiver, [&] { ++finished; });
    window->ClearResultLists();
    EXPECT_EQ(started, QList<ulong>{106});
    EXPECT_EQ(progress, (QList<ulong>{0, 50, 101, 102, 103, 104}));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(App().m_pEntryList, nullptr);
    EXPECT_TRUE(App().m_hashEntryById.isEmpty());
    EXPECT_TRUE(App().m_hashChildrenByParent.isEmpty());
    const ProgressDlg* shown = nullptr;
    for (const ProgressDlg* dialog : window->findChildren<ProgressDlg*>())
        if (dialog->TitleLabel()->text() == QStringLiteral("Cleaning List"))
            shown = dialog;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ui.progressBar->maximum(), 106);
    EXPECT_FALSE(shown->isVisible());
}

// After a real scan of an HFS+ volume, Back (declining the save) frees the
// whole result set and empties the views that showed it.
TEST_F(ScanResultsLeave, BackAfterAScanFreesEveryEntry)
{
    quint64 start = 0, length = 0;
    const QString image = FixturePath(QStringLiteral("hfsplus-tree.iso"));
    ASSERT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length));
    HfsTestVolume volume(image, start, length, 512, false);
    GlobalApp& app = App();
    const ScopedValue<MacFileSys*> scanner(app.m_pMacFileSys, &volume.fs);
    app.bAllCategories = 1;
    window->StartQuickScan(0);
    // The scan has ended once its summary is up: Back before that would stop the fill.
    RunUntil([&] { return !window->WorkersBusy() && !app.bBusy && ShownSummary(); }, 120000);
    ASSERT_NE(ShownSummary(), nullptr) << "the scan's summary";
    ShownSummary()->close();
    ASSERT_FALSE(window->WorkersBusy());
    ASSERT_NE(app.m_pEntryList, nullptr);
    ASSERT_GT(window->FolderTree()->topLevelItemCount(), 0);

    answers.button = "NoButton";
    QSignalSpy back(window.get(), &ScanResults::OnGoBack);
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "OnBack"));
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(answers.asked, QStringList{kSave + QStringLiteral(" YesButton NoButton CancelButton")});
    EXPECT_EQ(app.m_pEntryList, nullptr);
    EXPECT_TRUE(app.m_hashEntryById.isEmpty());
    EXPECT_TRUE(app.m_hashChildrenByParent.isEmpty());
    EXPECT_EQ(window->FolderTree()->topLevelItemCount(), 0);
    EXPECT_EQ(window->DetailsList()->topLevelItemCount(), 0);
    app.m_mapMac.clear();
    app.bQuickScan = app.bDeepScan = 0;
}
