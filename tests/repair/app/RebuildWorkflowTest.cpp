#include "../../common/PartitionTestSupport.h"
#include "../DetailsToolFakes.h"
#include "../engine/RebuildTestSupport.h"
#include "FakeSplash.h"
#include "SyntheticDrives.h"
#include "TestFiles.h"
#include "ScopeGuards.h"
#include "common/DriveList.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeDetailsReader.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSemaphore>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace mendora;

const QColor kGrey(192, 192, 192);
const QColor kAmber(255, 183, 27);
const QColor kGreen(41, 205, 65);
const QColor kRed(255, 68, 57);

// A page over two volumes with the first selected, wired to the program's
// two workers, which the tests drive by emitting their signals.
class RepairWorkflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start.FinishLoads(1));
        ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB}, {7, QStringLiteral("Second"), 0, "HFSX", kGiB}});
        strDestinationPath = work.path();
        m_RebuildThread = &rebuild;
        m_PermissionsThread = &permissions;
        page = std::make_unique<RebuildPage>();
        page->m_pCreateBootable->SetDevicesLoad([] { return QList<BootableVolume>(); });
        page->show();
        ChooseFirst();
    }
    // Repair is offered once the chosen volume's details have been read.
    void ChooseFirst() const
    {
        FakeDetailsTools tools;
        tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
        tools.Answer(QStringLiteral("info-disk0s2"), Report({"Volume Name: First", "Mounted: No", "Protocol: SATA"}));
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
        ASSERT_EQ(page->SelectedId(), 2u);
        ASSERT_TRUE(RepairOffered());
    }
    // The page opens the bootable builder, whose USB list (empty) has loaded.
    void OpenBuilder() const
    {
        QSignalSpy loaded(page->m_pCreateBootable, &QCreateBootable::NoUSBFound);
        page->OnCreateBootableDVD();
        ASSERT_TRUE(loaded.wait(kWaitMs));
    }
    bool RepairOffered() const
    {
        return QTest::qWaitFor([&] { return page->RebuildButton->isEnabled(); }, kWaitMs);
    }
    void TearDown() override
    {
        page.reset();
        rebuild.wait();
        permissions.wait();
        m_RebuildThread = nullptr;
        m_PermissionsThread = nullptr;
        strDestinationPath = keptDestination;
        bStopFlag = false;
        bProcessStarted = false;
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    QList<QLabel*> Rows() const
    {
        return {page->MainErrors, page->MainErrors_2, page->MainErrors_3, page->MainErrors_5};
    }
    QStringList RowTexts() const
    {
        QStringList t;
        for (const QLabel* l : Rows())
            t << l->text();
        return t;
    }
    static QColor Colour(const QLabel* l) { return l->palette().color(QPalette::WindowText); }
    OnCancleClass& Dialog() const { return *page->m_pCancelDlg; }
    // The page as a repair's start leaves it, each row marked "untouched".
    void Started() const
    {
        page->label_11->hide();
        page->Rebuild_frame->show();
        page->RebuildButton->setEnabled(false);
        page->treeWidget->setEnabled(false);
        for (QLabel* row : Rows())
            row->setText(QStringLiteral("untouched"));
    }
    bool Ready() const
    {
        return page->label_11->isVisible() && !page->Rebuild_frame->isVisible() && page->RebuildButton->isVisible()
            && page->RebuildButton->isEnabled() && page->treeWidget->isEnabled() && !page->ReadyPending();
    }

    FakeStart start;
    QString keptDestination = strDestinationPath;
    TempDir work;
    RebuildThread rebuild;
    PermissionsThread permissions;
    std::unique_ptr<RebuildPage> page;
};

// The engine's signals by name, sent from the test as the workers would.
std::map<QString, std::function<void(RebuildThread&, PermissionsThread&)>> Senders()
{
    return {
        {"SetPgrogessBar", [](RebuildThread& r, PermissionsThread&) { emit r.SetPgrogessBar(); }},
        {"NoVerdict", [](RebuildThread& r, PermissionsThread&) { emit r.NoVerdict(); }},
        {"stopButtonClick", [](RebuildThread& r, PermissionsThread&) { emit r.stopButtonClick(); }},
        {"ColorChangeG1", [](RebuildThread& r, PermissionsThread&) { emit r.ColorChangeG1(); }},
        {"SetValue", [](RebuildThread& r, PermissionsThread&) { emit r.SetValue(); }},
        {"ColorChangeG2", [](RebuildThread& r, PermissionsThread&) { emit r.ColorChangeG2(); }},
        {"ColorChangeY", [](RebuildThread& r, PermissionsThread&) { emit r.ColorChangeY(); }},
        {"SetValue0", [](RebuildThread& r, PermissionsThread&) { emit r.SetValue0(50.0); }},
        {"ShowIDLabel", [](RebuildThread& r, PermissionsThread&) { emit r.ShowIDLabel(); }},
        {"ScanFileID", [](RebuildThread& r, PermissionsThread&) { emit r.ScanFileID(4711); }},
        {"HideIDLabel", [](RebuildThread& r, PermissionsThread&) { emit r.HideIDLabel(); }},
        {"ColorChangeG3", [](RebuildThread& r, PermissionsThread&) { emit r.ColorChangeG3(); }},
        {"SetValue1", [](RebuildThread& r, PermissionsThread&) { emit r.SetValue1(); }},
        {"SetValue2", [](RebuildThread& r, PermissionsThread&) { emit r.SetValue2(); }},
        {"ColorChangeG4", [](RebuildThread& r, PermissionsThread&) { emit r.ColorChangeG4(); }},
        {"ShowDetails", [](RebuildThread& r, PermissionsThread&) { emit r.ShowDetails(); }},
        {"ReplacePageDlg", [](RebuildThread& r, PermissionsThread&) { emit r.ReplacePageDlg(); }},
        {"NotRepaired", [](RebuildThread& r, PermissionsThread&) { emit r.NotRepaired(true); }},
        {"NotVerifyOk", [](RebuildThread& r, PermissionsThread&) { emit r.NotVerifyOk(); }},
        {"VolumeAppearsToBeOK", [](RebuildThread& r, PermissionsThread&) { emit r.VolumeAppearsToBeOK(); }},
        {"VolumeAppearsOK", [](RebuildThread& r, PermissionsThread&) { emit r.VolumeAppearsOK(); }},
        {"MainInitialSetting", [](RebuildThread& r, PermissionsThread&) { emit r.MainInitialSetting(); }},
        {"CatalogTreeNotWritten", [](RebuildThread& r, PermissionsThread&) { emit r.CatalogTreeNotWritten(); }},
        {"ColorChangeG5", [](RebuildThread&, PermissionsThread& p) { emit p.ColorChangeG5(); }},
        {"ReplaceScanGIF", [](RebuildThread&, PermissionsThread& p) { emit p.ReplaceScanGIF(); }},
        {"SetFinal", [](RebuildThread&, PermissionsThread& p) { emit p.SetFinal(); }},
    };
}

} // namespace

// Each outcome's signals, in the order the workers send them, and what the
// page then shows: its rows, its notice, its state.
TEST_F(RepairWorkflow, EachOutcomesSignalsShowTheirRowsAndNotices)
{
    const QString noVerdict = RebuildPage::NoVerdictText();
    const struct {
        const char* name;
        QStringList signalNames;
        QStringList rows;
        QList<QColor> colours;       // of the rows that have a text
        const char* notice;          // nullptr: no notice
        bool ready;
        const char* idLine = nullptr;   // the catalog ID the line shows; nullptr: the line is hidden
    } cases[] = {
        {"a rebuild no system check could judge",
         {"SetPgrogessBar", "NoVerdict", "stopButtonClick", "SetValue", "ColorChangeG2", "ColorChangeY", "SetValue0",
          "ShowIDLabel", "ScanFileID", "ShowIDLabel", "ScanFileID", "HideIDLabel", "ColorChangeG3", "SetValue1",
          "SetValue2", "ColorChangeG4", "ShowDetails", "ReplacePageDlg"},
         {"Not checked", "Success", "Success", "untouched"}, {kAmber, kGreen, kGreen}, nullptr, false},
        {"the catalog's leaves are being written",
         {"SetPgrogessBar", "NoVerdict", "stopButtonClick", "SetValue", "ColorChangeG2", "ColorChangeY", "SetValue0",
          "ShowIDLabel", "ScanFileID"},
         {"Not checked", "Processing", "untouched", "untouched"}, {kAmber, kAmber}, nullptr, false, "4711"},
        {"the checks ask for a rebuild, the scan runs",
         {"SetPgrogessBar", "stopButtonClick", "SetValue", "ColorChangeG2", "ColorChangeY"},
         {"Fail", "Processing", "untouched", "untouched"}, {kRed, kAmber}, nullptr, false},
        {"not repairable", {"SetPgrogessBar", "stopButtonClick", "ColorChangeG1", "NotRepaired"},
         {"Fail", "", "", ""}, {kRed}, "is severely damaged.", true},
        {"the verify stops", {"SetPgrogessBar", "stopButtonClick", "NotVerifyOk"}, {" Fail", "", "", ""}, {kRed},
         "Volume Information checking is stopped.", true},
        {"the system repair mended it after the journal step",
         {"SetPgrogessBar", "stopButtonClick", "ColorChangeG1", "SetPgrogessBar", "VolumeAppearsOK",
          "MainInitialSetting"},
         {"Success", "", "", ""}, {kGreen}, "Minor errors have been repaired.", true},
        {"good condition", {"SetPgrogessBar", "VolumeAppearsToBeOK"}, {"Processing", "untouched", "untouched", "untouched"}, {kAmber},
         "in good condition", false},
        {"no tree was written",
         {"SetPgrogessBar", "NoVerdict", "stopButtonClick", "SetValue", "ShowIDLabel", "ScanFileID", "HideIDLabel",
          "ColorChangeG3", "CatalogTreeNotWritten"},
         {"Success", "", "Fail", ""}, {kGreen, kGreen, kRed}, "could not be rebuilt", true},
    };
    const auto senders = Senders();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page = std::make_unique<RebuildPage>();
        page->show();
        ChooseFirst();
        Started();
        for (const QString& s : c.signalNames)
            senders.at(s)(rebuild, permissions);
        EXPECT_EQ(RowTexts(), c.rows);
        for (int i = 0; i < c.colours.size(); ++i) {
            if (!Rows()[i]->text().isEmpty()) {
                EXPECT_EQ(Colour(Rows()[i]), c.colours[i]) << i;
            }
        }
        EXPECT_EQ(Dialog().isVisible(), c.notice != nullptr);
        if (c.notice) {
            EXPECT_TRUE(Dialog().Info_lbl->text().contains(QLatin1String(c.notice)))
                << Dialog().Info_lbl->text().toStdString();
            EXPECT_FALSE(Dialog().YesButton->isVisible());
        }
        EXPECT_EQ(Ready(), c.ready);
        EXPECT_EQ(page->label->isVisible(), c.idLine != nullptr);
        EXPECT_EQ(page->label_4->isVisible(), c.idLine != nullptr);
        if (c.idLine) {
            EXPECT_EQ(page->label_4->text(), QLatin1String(c.idLine));
        }
        if (c.signalNames.contains(QStringLiteral("NoVerdict")) && !c.ready) {
            EXPECT_TRUE(page->lbl_Desc->text().contains(noVerdict)) << "the page says why nothing was checked";
        }
        for (const QLabel* l : page->findChildren<QLabel*>())
            EXPECT_FALSE(l->text().contains(QLatin1Char('%'))) << "no percentage: " << l->objectName().toStdString();
    }
}

// OK on the "good condition" notice resets the page; OK on any other notice only closes it.
TEST_F(RepairWorkflow, OnlyTheGoodConditionNoticeResetsThePage)
{
    const auto senders = Senders();
    Started();
    senders.at("SetPgrogessBar")(rebuild, permissions);
    senders.at("VolumeAppearsToBeOK")(rebuild, permissions);
    EXPECT_FALSE(Ready());
    Dialog().NoButton->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_TRUE(Ready());
    EXPECT_EQ(RowTexts(), (QStringList{"Success", "", "", ""}));

    senders.at("SetPgrogessBar")(rebuild, permissions);
    senders.at("NotRepaired")(rebuild, permissions);
    page->Rebuild_frame->show();
    Dialog().NoButton->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(page->MainErrors->text(), QStringLiteral("Fail")) << "the row stays as the result left it";
    EXPECT_TRUE(page->Rebuild_frame->isVisible());
}

// The write-back's rows: "Processing" while it runs, then what the result dialog said.
TEST_F(RepairWorkflow, TheWriteBackRowFollowsTheResultDialog)
{
    const auto senders = Senders();
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        senders.at("ColorChangeG5")(rebuild, permissions);
        EXPECT_EQ(page->MainErrors_5->text(), QStringLiteral("Processing")) << "no success before the result";
        senders.at("SetFinal")(rebuild, permissions);
        EXPECT_EQ(page->phase_label->text(), QStringLiteral("<font color='white'>Finalizing </font>"));
        RebuildResultDialog* d = success ? static_cast<RebuildResultDialog*>(page->m_pReplacePage->CompleteDialog())
                                         : page->m_pReplacePage->FailedDialog();
        d->show();
        d->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
        EXPECT_EQ(page->MainErrors_5->text(), success ? QStringLiteral("Success") : QStringLiteral("Fail"));
        EXPECT_EQ(Colour(page->MainErrors_5), success ? kGreen : kRed);
    }
}

// No on the stop question leaves the job and the page as they were.
TEST_F(RepairWorkflow, NoOnTheStopQuestionChangesNothing)
{
    const auto senders = Senders();
    Started();
    senders.at("SetPgrogessBar")(rebuild, permissions);
    senders.at("stopButtonClick")(rebuild, permissions);
    ASSERT_TRUE(page->stopButton->isVisible());
    const QStringList rows = RowTexts();
    page->stopButton->click();
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_TRUE(Dialog().YesButton->isVisible());
    Dialog().NoButton->click();
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_FALSE(bStopFlag);
    EXPECT_EQ(RowTexts(), rows);
    EXPECT_TRUE(page->stopButton->isVisible());
    EXPECT_TRUE(page->Rebuild_frame->isVisible());
}

// A builder question declined, then the repair's own question answered Yes:
// the repair is stopped, the builder left alone.
TEST_F(RepairWorkflow, ADeclinedBuilderStopLeavesTheNextYesToTheRepair)
{
    ASSERT_NO_FATAL_FAILURE(OpenBuilder());
    ASSERT_TRUE(page->m_pCreateBootable->isVisible());
    page->m_pCreateBootable->StopButton->click();
    ASSERT_TRUE(Dialog().isVisible());
    Dialog().NoButton->click();
    EXPECT_FALSE(page->m_bBootableBtnClicked);

    Senders().at("stopButtonClick")(rebuild, permissions);
    page->stopButton->click();
    Dialog().YesButton->click();
    EXPECT_TRUE(bStopFlag);
    EXPECT_TRUE(page->label_11->text().contains(QStringLiteral("'Repair'"))) << page->label_11->text().toStdString();
    EXPECT_TRUE(page->m_pCreateBootable->isVisible()) << "the builder's path closes the builder";
}

// The builder's stop ends the commands the builder recorded and nothing else,
// though another program runs the same command.
TEST_F(RepairWorkflow, TheBuilderStopEndsOnlyItsOwnCommands)
{
    TempDir tools;
    WriteScriptTool(tools.path(), QStringLiteral("cp"), "exec sleep 600\n");
    ToolsDirOverride use(tools.path());
    qint64 foreign = 0;
    ASSERT_TRUE(QProcess::startDetached(tools.file("cp"), {"-R", "/a", "/b"}, QString(), &foreign));
    std::function<void(qint64)> record = page->m_pCreateBootable->BuildThread().RunningRecorder();
    std::future<ToolResult> own = std::async(std::launch::async, [record] {
        return RunTool(QStringLiteral("cp"), {QStringLiteral("-R"), QStringLiteral("/src"), QStringLiteral("/dst")},
                       -1, QByteArray(), record);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->m_pCreateBootable->BuildThread().RunningCommands().isEmpty(); }, kWaitMs));

    ASSERT_NO_FATAL_FAILURE(OpenBuilder());
    page->m_pCreateBootable->StopButton->click();
    Dialog().YesButton->click();
    EXPECT_EQ(own.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the builder's own cp ended";
    EXPECT_EQ(::kill(pid_t(foreign), 0), 0) << "another program's cp -R is left alone";
    EXPECT_FALSE(page->m_pCreateBootable->isVisible());
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    EXPECT_TRUE(page->label_11->text().contains(QStringLiteral("volume ")));
    ::kill(pid_t(foreign), SIGKILL);
}

// A stop is asked of a pass that is still in its system check: the page goes
// back to its ready state only once the pass has ended, and refuses a new
// repair until then without waiting for it.
TEST_F(RepairWorkflow, AfterAStopThePageIsReadyOnlyOnceThePassHasEnded)
{
    TempDir tools;
    WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                    "case \"$1\" in\nrepairVolume) while [ ! -e \"$0.go\" ]; do sleep 0.05; done ;;\n"
                    "*) exit 1 ;;\nesac\n");
    ToolsDirOverride use(tools.path());
    QSignalSpy checking(&rebuild, &RebuildThread::SetPgrogessBar);
    QSignalSpy enabled(page.get(), &RebuildPage::EnabledButton);
    page->RebuildButton->click();
    EXPECT_EQ(RowTexts(), (QStringList{"Waiting.", "Waiting", "Waiting", "Waiting"}));
    for (const QLabel* row : Rows())
        EXPECT_EQ(Colour(row), kGrey);
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checking.isEmpty(); }, kWaitMs));
    ASSERT_TRUE(rebuild.isRunning());

    page->OnStop();
    Dialog().YesButton->click();
    EXPECT_TRUE(bStopFlag);
    EXPECT_FALSE(page->Rebuild_frame->isVisible());
    EXPECT_TRUE(page->ReadyPending());
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    EXPECT_TRUE(bProcessStarted);
    EXPECT_TRUE(enabled.isEmpty());
    page->OnRebuild();
    EXPECT_EQ(checking.size(), 1) << "a repair before the end is refused";

    WriteBytes(tools.file("diskutil.go"), QByteArray());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ready(); }, kWaitMs));
    EXPECT_FALSE(Dialog().isVisible()) << "what the stopped pass still sent is no result";
    EXPECT_FALSE(page->stopButton->isVisible());
    EXPECT_FALSE(bProcessStarted);
    EXPECT_EQ(enabled.size(), 1);
    EXPECT_EQ(checking.size(), 1);
}

namespace {

// A test-builder HFS+ volume on a loop device, damaged (catalog header and
// index nodes and the headers' counts zeroed; nameless: its root folder's
// records too) or intact, listed as volume 9 of the page under the programs'
// device name, with a diskutil that answers as for a SATA disk that is not
// mounted and refuses every check, as the stand-in does.
struct LoopVolume {
    LoopDeviceLock lock;
    Damaged d;
    TempDir tools;
    std::unique_ptr<ToolsDirOverride> use;
    std::unique_ptr<AttachedLoop> loop;
    QString intactListing;
    quint64 rootThreadBlock = 0;   // the 4 KiB that hold the root's thread, which names the volume

    bool Make(bool damaged, bool nameless = false)
    {
        HfsVolumeOptions o;
        o.blockSize = 4096;
        HfsVolumeBuilder builder(o);
        const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
        for (int i = 0; i < 40; ++i)
            builder.AddFile(docs, QStringLiteral("file %1.txt").arg(i), QByteArray(3000 + i, char('a' + i % 26)), 2);
        const QString image = d.dir.file(QStringLiteral("intact.img"));
        const HfsVolumeLayout layout = builder.Write(image);
        EXPECT_TRUE(layout.error.isEmpty()) << layout.error.toStdString();
        if (!layout.error.isEmpty() || !d.Make(image, Extents(layout.catalogFile), Extents(layout.extentsFile)))
            return false;
        if (!damaged)
            WriteBytes(d.target, FileContents(image));
        for (const HfsCatalogPlace& r : layout.catalogRecords) {
            if (r.cnid == HfsVolumeBuilder::kRootFolder && r.recordType == 3)
                rootThreadBlock = r.offset & ~quint64(4095);
            const int nameBytes = 2 * int(o.volumeName.size());
            if (nameless && r.cnid == HfsVolumeBuilder::kRootFolder && (r.recordType == 1 || r.recordType == 3))
                PutBytes(d.target, qint64(r.offset), QByteArray(8 + (r.recordType == 1 ? nameBytes + 88 : 10 + nameBytes), '\0'));
        }
        intactListing = Listing(image);
        WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                        "case \"$1\" in\n"
                        "unmount) echo \"Volume on $2 unmounted\" ;;\n"
                        "info) echo '   Protocol:                  SATA'; echo '   Mounted:                   No' ;;\n"
                        "*) echo \"diskutil: \\\"$*\\\" is not available on this system.\" >&2; exit 1 ;;\n"
                        "esac\n");
        use = std::make_unique<ToolsDirOverride>(tools.path());
        loop = std::make_unique<AttachedLoop>(d.target, false);
        EXPECT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
        return loop->error().isEmpty();
    }

    // The page's list: the loop device's volume, then the `others`.
    void List(const QList<VolumeSpec>& others = {}) const
    {
        ResetDriveList(QList<VolumeSpec>{{9, QStringLiteral("Damaged"), 0, "HFS+", kGiB}} + others);
        QMutexLocker hold(&DriveListLock());
        Drive* v = FindDrive(9);
        // Named as the device load names it, so that the choice is checked as a listed one is.
        const QString bsdName = BsdNameOfNode(loop->node());
        v->dwDevicePathBytes = SetUtf16Field(v->DevicePath, sizeof v->DevicePath, "/dev/r" + bsdName);
        SetTextField(v->BsdName, sizeof v->BsdName, sizeof v->BsdName, bsdName.toLatin1());
        v->dwSectorSize = 512;
        v->llStartSector = 0;
        v->llSectorCount = quint64(QFileInfo(d.target).size()) / 512;
    }
};

} // namespace

class RepairOnALoopDevice : public RepairWorkflow
{
protected:
    // Lists the volume, selects it and presses Repair.
    void StartRepair()
    {
        volume->List();
        page->ShowVolume();
        ASSERT_EQ(page->treeWidget->topLevelItemCount(), 1);
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
        ASSERT_EQ(page->SelectedId(), 9u);
        ASSERT_TRUE(RepairOffered());
        permissions.SetBackupFolder(volume->d.backups);
        before = Sha256(volume->d.target);
        page->RebuildButton->click();
    }
    bool ReplacePageShown()
    {
        return QTest::qWaitFor([&] { return page->m_pReplacePage->isVisible() || Dialog().isVisible(); }, 240000)
            && page->m_pReplacePage->isVisible();
    }
    QStringList WorkFiles() const
    {
        return QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    }

    std::unique_ptr<LoopVolume> volume = std::make_unique<LoopVolume>();
    QByteArray before;
};

// The user's path on this system: no check can run, the page says so and
// rebuilds from a raw scan; Replace and Yes write the rebuilt directory and the
// volume reads as the intact one.
TEST_F(RepairOnALoopDevice, ReplaceAndYesEndInTheSuccessDialog)
{
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "healthy");
        volume.reset();   // its loop device and lock first
        volume = std::make_unique<LoopVolume>();
        ASSERT_TRUE(volume->Make(damaged));
        EXPECT_EQ(Listing(volume->d.target) == volume->intactListing, !damaged);
        StartRepair();
        ASSERT_TRUE(ReplacePageShown());
        EXPECT_EQ(RowTexts().mid(0, 3), (QStringList{"Not checked", "Success", "Success"}));
        EXPECT_TRUE(page->lbl_Desc->text().contains(RebuildPage::NoVerdictText()));
        EXPECT_EQ(page->phase_label->text(), QStringLiteral("<font color='white'>Phase 4 of 4  </font>"));
        EXPECT_EQ(Sha256(volume->d.target), before) << "nothing is written before Replace and Yes";
        ASSERT_TRUE(page->m_pReplacePage->btn_Replace->isEnabled());

        page->m_pReplacePage->btn_Replace->click();
        page->m_pReplacePage->ReplaceQuestion()->YesButton->click();
        EXPECT_FALSE(page->stopButton->isEnabled()) << "the write-back cannot be stopped";
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->m_pReplacePage->CompleteDialog()->isVisible()
                                                 || page->m_pReplacePage->FailedDialog()->isVisible(); },
                                    240000));
        ASSERT_TRUE(page->m_pReplacePage->CompleteDialog()->isVisible())
            << page->m_pReplacePage->FailedDialog()->label->text().toStdString();
        page->m_pReplacePage->CompleteDialog()->OkButton->click();
        EXPECT_EQ(page->MainErrors_5->text(), QStringLiteral("Success"));
        // The check's own words, the device in them as this system names it.
        EXPECT_TRUE(page->lbl_Desc->text().contains("could not run: diskutil: &quot;repairVolume " + volume->loop->node()
                                                    + "&quot; is not available on this system."))
            << page->lbl_Desc->text().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Ready(); }, kWaitMs));
        EXPECT_EQ(Listing(volume->loop->node()), volume->intactListing);
        EXPECT_EQ(WorkFiles(), QStringList());
    }
}

// While the new catalog's leaves are written the page shows the ID being
// placed, in the thread's order, and hides the line once they are written.
// The volume has fewer items than the thread tells at once, so it tells the
// first (the root's) and the last: the largest ID fls lists.
TEST_F(RepairOnALoopDevice, TheNodeIdLineShowsTheIdsBeingPlacedThenGoes)
{
    ASSERT_TRUE(volume->Make(true));
    quint32 largest = 0;
    const QRegularExpression entry(QStringLiteral("^[-a-z]/[-a-z] (\\d+):\t([^$].*)$"),
                                   QRegularExpression::MultilineOption);
    for (auto m = entry.globalMatch(volume->intactListing); m.hasNext();)
        largest = std::max(largest, m.next().captured(1).toUInt());
    ASSERT_GT(largest, 16u) << volume->intactListing.toStdString();

    // The thread's own order, as it sends them.
    std::mutex lock;
    QStringList sent;
    const auto record = [&](const char* name) {
        return [&, name] {
            std::lock_guard<std::mutex> hold(lock);
            sent << QLatin1String(name);
        };
    };
    for (auto [signal, name] : {std::pair{&RebuildThread::ShowIDLabel, "ShowIDLabel"},
                                {&RebuildThread::HideIDLabel, "HideIDLabel"},
                                {&RebuildThread::ColorChangeG3, "ColorChangeG3"},
                                {&RebuildThread::SetValue1, "SetValue1"}})
        QObject::connect(&rebuild, signal, &rebuild, record(name), Qt::DirectConnection);
    QObject::connect(&rebuild, &RebuildThread::ScanFileID, &rebuild, record("ScanFileID"), Qt::DirectConnection);
    // What the page shows as each of the line's signals reaches it, right after its own slot.
    QList<ulong> ids;
    QStringList shown;
    QObject::connect(&rebuild, &RebuildThread::ScanFileID, page.get(), [&](ulong id) {
        ids << id;
        shown << (page->label->isVisible() && page->label_4->isVisible() ? page->label_4->text() : "hidden");
    });
    QObject::connect(&rebuild, &RebuildThread::HideIDLabel, page.get(), [&] {
        shown << (page->label->isVisible() || page->label_4->isVisible() ? "shown" : "hidden");
    });

    StartRepair();
    ASSERT_TRUE(ReplacePageShown());
    EXPECT_EQ(ids, (QList<ulong>{2, largest}));
    EXPECT_EQ(shown, (QStringList{"2", QString::number(largest), "hidden"}));
    EXPECT_FALSE(page->label->isVisible());
    EXPECT_TRUE(page->label->text().contains(QLatin1String(">Scanning iNode<"))) << page->label->text().toStdString();
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(sent, (QStringList{"ShowIDLabel", "ScanFileID", "ShowIDLabel", "ScanFileID", "HideIDLabel",
                                 "ColorChangeG3", "SetValue1"}));
}

// Stopped while it scans the catalog: the pass ends, the page is ready
// again, the replace page never shows and the volume keeps its bytes.
TEST_F(RepairOnALoopDevice, AStopDuringTheCatalogScanWritesNothing)
{
    ASSERT_TRUE(volume->Make(true));
    std::atomic<bool> scanning{false};
    QSemaphore stopped;
    QObject::connect(&rebuild, &RebuildThread::ScanCatalogFile, &rebuild, [&] {
        if (!scanning.exchange(true))
            stopped.acquire();
    }, Qt::DirectConnection);
    StartRepair();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanning.load() && page->stopButton->isVisible(); }, 240000));
    page->stopButton->click();
    Dialog().YesButton->click();
    stopped.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ready(); }, 240000));
    EXPECT_FALSE(page->m_pReplacePage->isVisible());
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Sha256(volume->d.target), before);
    EXPECT_FALSE(WorkFiles().contains(QStringLiteral(".TreeSource")));
}

// Cancel and Yes on the replace page: nothing written, the pass's work files gone.
TEST_F(RepairOnALoopDevice, CancelOnTheReplacePageWritesNothing)
{
    ASSERT_TRUE(volume->Make(true));
    StartRepair();
    ASSERT_TRUE(ReplacePageShown());
    EXPECT_TRUE(WorkFiles().contains(QStringLiteral(".CatalogBTree")));
    page->m_pReplacePage->btn_Close->click();
    page->m_pReplacePage->StopQuestion()->YesButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ready(); }, kWaitMs));
    EXPECT_FALSE(permissions.isRunning());
    EXPECT_EQ(Sha256(volume->d.target), before);
    EXPECT_EQ(WorkFiles(), QStringList());
}

// The page's Stop under the comparison ends the pass: the comparison and its
// questions close, no Yes left of them writes, the work files go and the
// device keeps its bytes. Repair stays greyed while a comparison is open.
TEST_F(RepairOnALoopDevice, AStopUnderTheComparisonLeavesNothingThatWrites)
{
    ASSERT_TRUE(volume->Make(true));
    StartRepair();
    ASSERT_TRUE(ReplacePageShown());
    ReplacePage& comparison = *page->m_pReplacePage;
    const QString copy = volume->d.dir.file(QStringLiteral("device-before.img"));
    WriteBytes(copy, ExistingFileContents(volume->loop->node()));
    // Whatever returns the page to its ready state offers no second pass beside it.
    EXPECT_FALSE(page->RepairOffered()) << "Repair beside the comparison";
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    comparison.btn_Replace->click();
    ASSERT_TRUE(comparison.ReplaceQuestion()->isVisible());
    ASSERT_TRUE(page->stopButton->isVisible() && page->stopButton->isEnabled());

    QSignalSpy jobs(&permissions, &QThread::started);
    page->stopButton->click();
    Dialog().YesButton->click();
    EXPECT_FALSE(comparison.isVisible());
    EXPECT_FALSE(comparison.ReplaceQuestion()->isVisible());
    EXPECT_FALSE(comparison.StopQuestion()->isVisible());
    // Whatever of the pass is pressed now reaches no write-back.
    comparison.ReplaceQuestion()->YesButton->click();
    comparison.btn_Replace->click();
    comparison.ReplaceQuestion()->YesButton->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobs.isEmpty()) << "a stopped pass started the write-back";
    EXPECT_FALSE(comparison.CompleteDialog()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !permissions.isRunning(); }, 240000));
    bool same = false;
    RunHost(QStringLiteral("cmp"), {copy, volume->loop->node()}, &same);
    EXPECT_TRUE(same) << "the device changed after the stop";
    EXPECT_EQ(WorkFiles(), QStringList());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Ready(); }, kWaitMs));

    // A stop question still open when Replace and Yes start the write-back
    // closes: its Yes would reset the page under the write.
    page->RebuildButton->click();
    ASSERT_TRUE(ReplacePageShown());
    page->stopButton->click();
    ASSERT_TRUE(Dialog().isVisible());
    comparison.btn_Replace->click();
    comparison.ReplaceQuestion()->YesButton->click();
    EXPECT_FALSE(Dialog().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return comparison.CompleteDialog()->isVisible()
                                             || comparison.FailedDialog()->isVisible(); },
                                240000));
    EXPECT_TRUE(comparison.CompleteDialog()->isVisible()) << comparison.FailedDialog()->label->text().toStdString();
    comparison.CompleteDialog()->OkButton->click();
}

// A read-only device is refused as read-only before a pass starts.
TEST_F(RepairOnALoopDevice, AReadOnlyDeviceIsRefusedBeforeThePass)
{
    ASSERT_TRUE(volume->Make(true));
    volume->List();
    page->ShowVolume();
    ASSERT_EQ(page->treeWidget->topLevelItemCount(), 1);
    emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
    ASSERT_EQ(page->SelectedId(), 9u);
    // Made read-only after its details offered Repair.
    ASSERT_TRUE(RepairOffered());
    before = Sha256(volume->d.target);
    bool ok = false;
    RunHost(QStringLiteral("blockdev"), {QStringLiteral("--setro"), volume->loop->node()}, &ok);
    ASSERT_TRUE(ok) << "blockdev --setro failed";
    QSignalSpy started(&rebuild, &QThread::started);
    page->OnRebuild();
    RunHost(QStringLiteral("blockdev"), {QStringLiteral("--setrw"), volume->loop->node()}, &ok);
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_TRUE(Dialog().Info_lbl->text().contains(QStringLiteral("read-only device")))
        << Dialog().Info_lbl->text().toStdString();
    EXPECT_FALSE(Dialog().Info_lbl->text().contains(QStringLiteral("unmounted")));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(Sha256(volume->d.target), before);
}

// Another volume put at the chosen one's place while the comparison is shown:
// Replace and Yes write nothing and say what was seen there.
TEST_F(RepairOnALoopDevice, AVolumeReplacedBeforeReplaceIsRefusedWithItsCause)
{
    ASSERT_TRUE(volume->Make(true));
    StartRepair();
    ASSERT_TRUE(ReplacePageShown());
    QByteArray header = ExistingFileContents(volume->loop->node()).mid(1024, 512);
    header[19] = char(header[19] ^ 0x5A);
    PutBytes(volume->loop->node(), 1024, header);
    const QByteArray replaced = Sha256(volume->d.target);
    page->m_pReplacePage->btn_Replace->click();
    page->m_pReplacePage->ReplaceQuestion()->YesButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->m_pReplacePage->CompleteDialog()->isVisible()
                                             || page->m_pReplacePage->FailedDialog()->isVisible(); },
                                240000));
    ASSERT_TRUE(page->m_pReplacePage->FailedDialog()->isVisible());
    const QString text = page->m_pReplacePage->FailedDialog()->label->text().remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_TRUE(text.contains("The volume at " + volume->loop->node() + " is not the one you chose"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("added or removed")) << text.toStdString();
    EXPECT_EQ(Sha256(volume->d.target), replaced) << "nothing was written";
    page->m_pReplacePage->FailedDialog()->OkButton->click();
    // The refusal asks to choose the volume again: the page has let go of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->ReadyPending() && page->treeWidget->isEnabled(); }, kWaitMs));
    EXPECT_FALSE(page->HasSelection());
    EXPECT_TRUE(page->treeWidget->selectedItems().isEmpty());
    EXPECT_TRUE(page->RebuildButton->isVisible());
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    EXPECT_TRUE(page->label_11->text().contains("Select a ")) << page->label_11->text().toStdString();
}

// An outside write to the volume's header while the comparison is shown:
// Replace and Yes write nothing, and the refusal names the device and what
// was seen there against what was scanned.
TEST_F(RepairOnALoopDevice, AnOutsideChangeUnderTheComparisonIsNamed)
{
    ASSERT_TRUE(volume->Make(true));
    StartRepair();
    ASSERT_TRUE(ReplacePageShown());
    QByteArray header = ExistingFileContents(volume->loop->node()).mid(1024, 512);
    const quint32 scanned = qFromBigEndian<quint32>(header.constData() + 68);
    qToBigEndian<quint32>(scanned + 3, header.data() + 68);
    PutBytes(volume->loop->node(), 1024, header);
    const QByteArray changed = Sha256(volume->d.target);
    page->m_pReplacePage->btn_Replace->click();
    page->m_pReplacePage->ReplaceQuestion()->YesButton->click();
    RebuildFailed* failed = page->m_pReplacePage->FailedDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->m_pReplacePage->CompleteDialog()->isVisible() || failed->isVisible(); },
                                240000));
    ASSERT_TRUE(failed->isVisible());
    const QString text = failed->label->text().remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_TRUE(text.contains(QString("The volume on %1 changed since it was scanned: write count %2 now, %3 when scanned.")
                                  .arg(volume->loop->node())
                                  .arg(scanned + 3)
                                  .arg(scanned)))
        << text.toStdString();
    EXPECT_TRUE(text.contains("nothing was written to the volume")) << text.toStdString();
    EXPECT_EQ(Sha256(volume->d.target), changed) << "nothing was written";
    failed->OkButton->click();
}

// A volume whose catalog cannot be found is no repair: the notice names the
// volume and its device, and says that nothing was written.
TEST_F(RepairOnALoopDevice, ASeverelyDamagedVolumeIsNamedAndLeftAlone)
{
    ASSERT_TRUE(volume->Make(true));
    const qint64 bytes = QFileInfo(volume->d.target).size();
    // The catalog file's extents in both volume headers.
    for (const qint64 header : {qint64(1024), bytes - 1024})
        PutBytes(volume->d.target, header + 272 + 16, QByteArray(64, '\0'));
    StartRepair();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog().isVisible() || page->m_pReplacePage->isVisible(); }, 240000));
    ASSERT_TRUE(Dialog().isVisible()) << "the pass offered a write-back";
    const QString notice = QString(Dialog().Info_lbl->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_TRUE(notice.contains("severely damaged")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("\"Damaged\" on " + volume->loop->node())) << notice.toStdString();
    EXPECT_TRUE(notice.contains("Nothing was written to the volume.")) << notice.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuild.isRunning(); }, 240000));
    EXPECT_EQ(Sha256(volume->d.target), before);
}

// A Repair of a volume whose write-back did not end first offers to put it
// back; Yes puts it back byte for byte, clears the mark, and the pass runs.
TEST_F(RepairOnALoopDevice, ARepairOffersToPutBackAnUnfinishedWriteBackFirst)
{
    // Undamaged, so that its name reads: the repair still runs, from a raw scan.
    ASSERT_TRUE(volume->Make(false));
    const QByteArray original = Sha256(volume->d.target);
    const auto label = [&] {
        bool ok = false;
        return RunHost("blkid", {"-p", "-o", "value", "-s", "LABEL", volume->d.target}, &ok).trimmed();
    };
    const QString originalLabel = label();
    // The half-write lands on the root's thread: the volume chosen now is named
    // otherwise than the one the restore puts back.
    ASSERT_NE(volume->rootThreadBlock, 0u);
    const WriteBackMark mark = MakeCutShortWriteBack(volume->loop->node(), quint64(QFileInfo(volume->d.target).size()) / 512,
                                                     volume->d.backups, volume->rootThreadBlock);
    ASSERT_FALSE(mark.folder.isEmpty());
    ASSERT_NE(Sha256(volume->d.target), original);
    ASSERT_NE(label(), originalLabel) << "the half-write must change what the volume is known by";
    // As a write-back marks it: the volume's name, its node under the programs' name.
    WriteBackMark named = mark;
    named.devicePath = QStringLiteral("/dev/r") + BsdNameOfNode(volume->loop->node());
    named.deviceNode = QStringLiteral("/dev/") + BsdNameOfNode(volume->loop->node());
    named.volumeName = QStringLiteral("Builder");
    ASSERT_TRUE(SetWriteBackMark(named));
    QStringList asked;
    SetModalAnswerer([&](QDialog& dialog) {
        if (auto* q = qobject_cast<OnReplaceClass*>(&dialog)) {
            asked << QString(q->Info_lbl->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
            q->YesButton->click();
        } else if (auto* n = qobject_cast<InformationClass*>(&dialog)) {
            n->NoButton->click();
        }
        return dialog.result();
    });
    StartRepair();
    SetModalAnswerer({});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(mark.folder)) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("\"Builder\" on ") + volume->loop->node())) << asked[0].toStdString();
    EXPECT_FALSE(asked[0].contains(QStringLiteral("/dev/disk"))) << "a name the system does not have";
    EXPECT_EQ(Sha256(volume->d.target), original);
    EXPECT_TRUE(FindWriteBackMarks(volume->d.backups).isEmpty());
    ASSERT_TRUE(ReplacePageShown()) << "the pass runs after the volume was put back";
    page->m_pReplacePage->btn_Close->click();
    page->m_pReplacePage->StopQuestion()->YesButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ready(); }, kWaitMs));
}

namespace {

QString FsstatVolumeName(const QString& image)
{
    bool ok = false;
    const QString out = RunHost("fsstat", {"-f", "hfs", image}, &ok);
    EXPECT_TRUE(ok) << "fsstat (sleuthkit) failed on " << image.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("^Volume Name: (.*)$", QRegularExpression::MultilineOption).match(out);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

// A volume whose name is lost with its root folder's records comes back under a
// name that no listed volume has; what the repair shows and the backup folder
// name the loop device as this system does.
TEST_F(RepairOnALoopDevice, ANamelessVolumeGetsAFreeNameAndTheTextsNameTheSystemsDevice)
{
    ASSERT_TRUE(volume->Make(true, true));
    volume->List({{10, QStringLiteral("Untitled 1"), 0, "HFS+", kGiB}});
    page->ShowVolume();
    ASSERT_EQ(page->treeWidget->topLevelItemCount(), 2);
    emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
    ASSERT_EQ(page->SelectedId(), 9u);
    ASSERT_TRUE(RepairOffered());
    permissions.SetBackupFolder(volume->d.backups);
    page->RebuildButton->click();
    ASSERT_TRUE(ReplacePageShown()) << Dialog().Info_lbl->text().toStdString();
    page->m_pReplacePage->btn_Replace->click();
    page->m_pReplacePage->ReplaceQuestion()->YesButton->click();
    RebuildComplete* done = page->m_pReplacePage->CompleteDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done->isVisible() || page->m_pReplacePage->FailedDialog()->isVisible(); },
                                240000));
    ASSERT_TRUE(done->isVisible()) << page->m_pReplacePage->FailedDialog()->label->text().toStdString();
    const QString result = done->label->text();
    done->OkButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ready(); }, kWaitMs));

    EXPECT_EQ(FsstatVolumeName(volume->loop->node()), "Untitled 2");
    // The result names the volume as the list did and says that the rebuild gave it its new name.
    EXPECT_TRUE(result.contains("Volume: Damaged; a new name was given: Untitled 2")) << result.toStdString();
    const QRegularExpression standIn("\\bdisk\\d");
    for (const QString& text : {result, page->lbl_Desc->text()}) {
        EXPECT_FALSE(text.contains(standIn)) << text.toStdString();
    }
    EXPECT_TRUE(page->lbl_Desc->text().contains(volume->loop->node())) << page->lbl_Desc->text().toStdString();
    const QStringList folders = QDir(volume->d.backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(folders[0].startsWith(QFileInfo(volume->loop->node()).fileName() + "-")) << folders[0].toStdString();
}

// A reload that took the chosen volume away says so, naming it, on the page
// and on the greyed Repair; one that had nothing to forget says nothing of it.
TEST_F(RepairWorkflow, AReloadThatDropsTheChoiceSaysSo)
{
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "a volume chosen" : "nothing chosen");
        ResetDriveList({{9, QStringLiteral("Damaged"), 0, "HFS+", kGiB}});
        page = std::make_unique<RebuildPage>();
        page->ShowVolume();
        ASSERT_EQ(page->treeWidget->topLevelItemCount(), 1);
        if (chosen)
            emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
        ASSERT_EQ(page->HasSelection(), chosen);
        page->OnWidgetDisable();
        ResetDriveList({{10, QStringLiteral("Other"), 0, "HFS+", kGiB}});
        page->OnLoadingDrive();
        EXPECT_FALSE(page->HasSelection());
        EXPECT_FALSE(page->RebuildButton->isEnabled());
        const QString gone = "The volume you chose, &quot;Damaged&quot; on /dev/disk0s9";
        EXPECT_EQ(page->lbl_Desc->text().contains(gone), chosen) << page->lbl_Desc->text().toStdString();
        EXPECT_EQ(page->RebuildButton->toolTip().contains("The volume you chose, \"Damaged\""), chosen);
    }
}

// A reload between the write-back's end and the page's return to its ready
// state that takes the chosen volume away: after the result's OK the page asks
// for a new choice with Repair greyed, and a Repair asked for anyway says why
// instead of doing nothing.
TEST_F(RepairOnALoopDevice, AReloadAtTheEndOfAPassLeavesRepairGreyed)
{
    ASSERT_TRUE(volume->Make(true));
    StartRepair();
    ASSERT_TRUE(ReplacePageShown());
    // Queued behind the result, ahead of the worker's end (held until the
    // reload has been shown): the reload's two notices as the splash sends them.
    QSemaphore reloaded;
    const auto reload = [&] {
        emit start.splash.WidgetDisable();
        ResetDriveList({{10, QStringLiteral("Other"), 0, "HFS+", kGiB}});
        emit start.splash.IntimateToRefreshDrives();
        reloaded.release();
    };
    const auto hold = [&] { EXPECT_TRUE(reloaded.tryAcquire(1, kWaitMs)); };
    for (auto end : {&PermissionsThread::ProcessFailed, &PermissionsThread::ProcessSuccess}) {
        QObject::connect(&permissions, end, page.get(), reload);
        QObject::connect(&permissions, end, &permissions, hold, Qt::DirectConnection);
    }
    page->m_pReplacePage->btn_Replace->click();
    page->m_pReplacePage->ReplaceQuestion()->YesButton->click();
    RebuildComplete* done = page->m_pReplacePage->CompleteDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done->isVisible() || page->m_pReplacePage->FailedDialog()->isVisible(); },
                                240000));
    ASSERT_TRUE(done->isVisible()) << page->m_pReplacePage->FailedDialog()->label->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !permissions.isRunning() && !page->ReadyPending(); }, kWaitMs));
    done->OkButton->click();

    EXPECT_FALSE(page->HasSelection());
    EXPECT_TRUE(page->treeWidget->selectedItems().isEmpty());
    EXPECT_TRUE(page->RebuildButton->isVisible());
    EXPECT_FALSE(page->RebuildButton->isEnabled());
    EXPECT_TRUE(page->treeWidget->isEnabled());
    EXPECT_TRUE(page->label_11->text().contains("Select a ")) << page->label_11->text().toStdString();
    // The bottom line tells of the check after the write-back; the greyed button says why it is greyed.
    EXPECT_TRUE(page->RebuildButton->toolTip().contains("The volume you chose, \"Damaged\""))
        << page->RebuildButton->toolTip().toStdString();

    Dialog().hide();
    page->OnRebuild();
    EXPECT_TRUE(Dialog().isVisible()) << "a Repair asked for without a volume says why";
    EXPECT_TRUE(Dialog().Info_lbl->text().contains("The volume you chose, \"Damaged\""))
        << Dialog().Info_lbl->text().toStdString();
    EXPECT_FALSE(rebuild.isRunning());
}

// Repair asked for while the list is being reloaded is taken once the list
// stands, on the choice as it stands then: the reload took the volume away,
// so the page says so rather than starting a pass or doing nothing.
TEST_F(RepairWorkflow, ARepairAskedForDuringAReloadIsAnsweredWhenTheListStands)
{
    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    page->RebuildButton->click();
    ResetDriveList({{7, QStringLiteral("Second"), 0, "HFSX", kGiB}});
    EXPECT_FALSE(Dialog().isVisible()) << "answered before the list stands";
    ASSERT_TRUE(start.FinishLoads(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog().isVisible(); }, kWaitMs));
    EXPECT_TRUE(Dialog().Info_lbl->text().contains("The volume you chose, \"First\""))
        << Dialog().Info_lbl->text().toStdString();
    EXPECT_FALSE(rebuild.isRunning());
    EXPECT_FALSE(page->RebuildButton->isEnabled());
}

// A row clicked during a reload that takes its volume away, and Repair pressed
// meanwhile: the press says which volume went; nothing is repaired.
TEST_F(RepairWorkflow, ARepairPressedForARowClickedDuringAReloadThatRemovesItSaysWhichWent)
{
    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
    page->RebuildButton->click();
    ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB}});
    ASSERT_TRUE(start.FinishLoads(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog().isVisible(); }, kWaitMs)) << "the press was dropped";
    EXPECT_TRUE(Dialog().Info_lbl->text().contains("The volume you chose, \"Second\", is no longer there"))
        << Dialog().Info_lbl->text().toStdString();
    EXPECT_FALSE(bProcessStarted);
    EXPECT_FALSE(page->HasSelection());
    EXPECT_TRUE(page->treeWidget->selectedItems().isEmpty());
}

// A reload that begins while the chosen volume's details are still being read
// leaves Repair usable; a press meanwhile is answered by those details once
// the list stands.
TEST_F(RepairWorkflow, ARepairPressedWhileTheChoiceIsReadAcrossAReloadIsAnsweredByItsDetails)
{
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
    tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume Name: Second", "Mounted: No", "Protocol: Disk Image"}));
    emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
    HotPlug();
    ASSERT_TRUE(page->RebuildButton->isEnabled()) << "Repair greyed while the choice's details were read";
    ASSERT_TRUE(start.LoadRunning(2));
    page->RebuildButton->click();
    ASSERT_TRUE(start.FinishLoads(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog().isVisible() || bProcessStarted; }, kWaitMs));
    EXPECT_TRUE(Dialog().Info_lbl->text().contains("disk image")) << Dialog().Info_lbl->text().toStdString();
    EXPECT_FALSE(bProcessStarted);
    EXPECT_EQ(page->SelectedId(), 7u);
}

// Repair pressed for a row clicked during a reload (while more disks are
// reported) waits for that volume's details: a volume that is not repaired is
// refused, saying why, and no pass runs.
TEST_F(RepairWorkflow, ARepairPressedForARowClickedDuringAReloadWaitsForItsDetails)
{
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
    tools.Answer(QStringLiteral("info-disk0s7"), Report({"Volume Name: Second", "Mounted: No", "Protocol: Disk Image"}));
    HotPlug();
    ASSERT_TRUE(start.LoadRunning(2));
    emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
    ASSERT_TRUE(page->RebuildButton->isEnabled()) << "Repair greyed for a row clicked during the reload";
    // Another disk reported meanwhile: one more reload after this one.
    HotPlug();
    ASSERT_TRUE(page->RebuildButton->isEnabled()) << "Repair greyed by a second report";
    page->RebuildButton->click();
    ASSERT_TRUE(start.FinishLoads(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog().isVisible() || bProcessStarted; }, kWaitMs));
    EXPECT_TRUE(Dialog().isVisible()) << "a pass started on a disk image's volume";
    EXPECT_TRUE(Dialog().Info_lbl->text().contains("disk image")) << Dialog().Info_lbl->text().toStdString();
    EXPECT_FALSE(bProcessStarted);
    EXPECT_EQ(page->SelectedId(), 7u);
    EXPECT_FALSE(page->RebuildButton->isEnabled());
}
