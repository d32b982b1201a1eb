// The repair page's bootable mode: the page opens the builder panel, which
// loads its USB list through a load handed to it (the program's drive list is
// left alone), reloads it on Retry, and the main window's Next walks the route.
#include "ScopeGuards.h"
#include "../DetailsToolFakes.h"
#include "BootableFakes.h"
#include "SyntheticDrives.h"
#include "common/DriveList.h"
#include "repair/app/MainWindowWidgt.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/RebuildPage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/WarningDialog.h"
#include "repair/engine/RebuildGlobals.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeDetailsReader.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

constexpr int kLoadMs = 30000;
constexpr qint64 kStick = 16LL << 30;

// The USB volumes a load offers, and how many loads ran.
struct CountingLoad {
    QList<BootableRecord> records;
    std::atomic<int> loads{0};

    BootableDevicesLoad::Load Load()
    {
        return [this] {
            ++loads;
            return ListedOf(records);
        };
    }
};

QStringList Entries(const QCreateBootable& panel)
{
    QStringList entries;
    for (int i = 0; i < panel.comboBox->count(); ++i)
        entries << panel.comboBox->itemText(i);
    return entries;
}

// The erase warning, counted and declined.
struct WarningCounter {
    int warnings = 0;
    WarningCounter()
    {
        SetModalAnswerer([this](QDialog& dialog) {
            if (qobject_cast<WarningDialog*>(&dialog))
                ++warnings;
            return int(QDialog::Rejected);
        });
    }
    ~WarningCounter() { SetModalAnswerer({}); }
};

// A USB stick's mount point: a folder with one file of the user's in it.
struct StickFolder {
    TempDir dir;
    QString mountPoint = dir.file(QStringLiteral("My Stick"));
    StickFolder()
    {
        QDir().mkpath(mountPoint);
        QFile f(mountPoint + QStringLiteral("/keep.txt"));
        if (f.open(QIODevice::WriteOnly))
            f.write("the user's file\n");
    }
};

// A repair page over two internal volumes; its builder loads `usb`.
class BootableMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB}, {7, QStringLiteral("Second"), 0, "HFSX", kGiB}});
        page = std::make_unique<RebuildPage>();
        page->show();
        Panel()->SetDevicesLoad(usb.Load());
        Panel()->SetBuildSources(bundle.path(), QStringLiteral(SALVORA_SOURCE_DIR "/resources/.proddb.bundle"));
        loaded = std::make_unique<QSignalSpy>(Panel(), &QCreateBootable::IntimateToRefreshDrives);
    }
    void TearDown() override
    {
        loaded.reset();
        page.reset();
        bProcessStarted = false;
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }
    QCreateBootable* Panel() const { return page->m_pCreateBootable; }
    bool Loaded(int n) const { return QTest::qWaitFor([&] { return loaded->size() >= n; }, kLoadMs); }

    CountingLoad usb;
    TempDir bundle;
    std::unique_ptr<RebuildPage> page;
    std::unique_ptr<QSignalSpy> loaded;
};

// Opening the builder hides the page's own controls, locks the navigation and
// loads the USB list through the panel's load.
TEST_F(BootableMode, TheBuilderEntryLoadsTheUsbListThroughItsLoad)
{
    FakeSystem fakes(FakeSystem::kDiskutil);
    StickFolder stick;
    fakes.SetVolume(QStringLiteral("disk9s1"), stick.mountPoint, kStick);
    usb.records = {{0, "disk9", "Stick disk", "16 GB", kStick}, {1, "disk9s1", "My Stick", "16 GB", kStick}};
    QSignalSpy disabled(page.get(), &RebuildPage::DisabledButton);

    page->CreateBootableDVD->click();
    EXPECT_TRUE(page->m_bBootableRun);
    EXPECT_EQ(disabled.size(), 1);
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_TRUE(Panel()->DriveInfoLabel->isVisible());
    EXPECT_TRUE(Panel()->DriveInfoLabel->text().contains(QStringLiteral("Gathering USB drive information")));
    EXPECT_FALSE(Panel()->progressBar->isVisible());
    for (QWidget* hidden : std::initializer_list<QWidget*>{page->ButtonFrame, page->label_11, page->upLabel})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    EXPECT_FALSE(page->treeWidget->isEnabled());

    ASSERT_TRUE(Loaded(1));
    EXPECT_EQ(usb.loads, 1);
    EXPECT_EQ(Entries(*Panel()), QStringList{QStringLiteral("My Stick, 16 GB")});
    EXPECT_TRUE(Panel()->StartButton->isVisible());
    EXPECT_TRUE(Panel()->StartButton->isEnabled()) << "the one volume is chosen, at its mount point";
    EXPECT_FALSE(page->treeWidget->isEnabled()) << "the list stays locked while a USB volume is offered";
    EXPECT_FALSE(bProcessStarted);
}

// With no USB volume the page's list is usable again and Retry is offered;
// Retry loads again through the same load, with the list locked meanwhile.
TEST_F(BootableMode, RetryReloadsAfterNoUsbWasFound)
{
    FakeSystem fakes(FakeSystem::kDiskutil);
    StickFolder stick;
    fakes.SetVolume(QStringLiteral("disk9s1"), stick.mountPoint, kStick);
    page->OnCreateBootableDVD();
    ASSERT_TRUE(Loaded(1));
    EXPECT_TRUE(Panel()->DriveInfoLabel->text().contains(QStringLiteral("No USB flash drive found")));
    EXPECT_TRUE(page->treeWidget->isEnabled());
    ASSERT_TRUE(Panel()->RetrieveBtn->isVisible());

    usb.records = {{1, "disk9s1", "My Stick", "16 GB", kStick}};
    Panel()->RetrieveBtn->click();
    EXPECT_FALSE(Panel()->RetrieveBtn->isVisible());
    EXPECT_FALSE(page->treeWidget->isEnabled());
    EXPECT_TRUE(Panel()->DriveInfoLabel->text().contains(QStringLiteral("Gathering USB drive information")));
    ASSERT_TRUE(Loaded(2));
    EXPECT_EQ(usb.loads, 2);
    EXPECT_EQ(Entries(*Panel()), QStringList{QStringLiteral("My Stick, 16 GB")});
    EXPECT_TRUE(Panel()->StartButton->isEnabled());
    EXPECT_FALSE(page->treeWidget->isEnabled());
}

// A reload of the program's drive list closes the builder and waits for a
// selection: the volume list the builder had locked can be used again.
TEST_F(BootableMode, ADriveListReloadClosesTheBuilderAndFreesTheList)
{
    FakeSystem fakes(FakeSystem::kDiskutil);
    StickFolder stick;
    fakes.SetVolume(QStringLiteral("disk9s1"), stick.mountPoint, kStick);
    usb.records = {{1, "disk9s1", "My Stick", "16 GB", kStick}};
    page->OnCreateBootableDVD();
    ASSERT_TRUE(Loaded(1));
    ASSERT_FALSE(page->treeWidget->isEnabled());

    page->OnWidgetDisable();
    page->OnLoadingDrive();
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_TRUE(page->label_11->isVisible());
    EXPECT_EQ(page->treeWidget->topLevelItemCount(), 2);
    EXPECT_TRUE(page->treeWidget->isEnabled());
}

// Retry belongs to an open builder: before it opens (or once a repair has
// started, which closes it) a click loads nothing.
TEST_F(BootableMode, RetryDoesNothingWhileTheBuilderIsNotOpen)
{
    ASSERT_FALSE(page->m_bBootableRun);
    Panel()->RetrieveBtn->click();
    EXPECT_FALSE(bProcessStarted);
    EXPECT_TRUE(page->treeWidget->isEnabled());
    EXPECT_EQ(usb.loads, 0);
    EXPECT_FALSE(Panel()->DriveInfoLabel->text().contains(QStringLiteral("Gathering")));
}

// End to end with fake tools: the page opens the builder, the stick is listed
// at its mount point, and on a system answering 10.10.5 whose build tools are
// the stand-ins the build is refused before the erase warning, naming them;
// the stick is left as it was.
TEST_F(BootableMode, OnASystemWithoutTheBuildToolsNothingIsAskedOrWritten)
{
    FakeSystem fakes(FakeSystem::kSwVers | FakeSystem::kDiskutil);
    fakes.SetSwVers("ProductName:\tMac OS X\nProductVersion:\t10.10.5\nBuildVersion:\t14F27\n");
    StickFolder stick;
    const QStringList before = FolderListing(stick.mountPoint);
    fakes.SetVolume(QStringLiteral("disk9s1"), stick.mountPoint, kStick);
    usb.records = {{0, "disk9", "Stick disk", "16 GB", kStick}, {1, "disk9s1", "My Stick", "16 GB", kStick}};
    WarningCounter answers;
    QSignalSpy started(&Panel()->BuildThread(), &ThreadBootableTool::DataCopyStart);

    page->CreateBootableDVD->click();
    ASSERT_TRUE(Loaded(1));
    ASSERT_TRUE(Panel()->StartButton->isEnabled());
    Panel()->StartButton->click();

    EXPECT_EQ(answers.warnings, 0);
    ASSERT_TRUE(Panel()->InfoDialog()->isVisible());
    const QString refusal = Panel()->InfoDialog()->Info_lbl->text();
    for (const char* tool : {"ditto", "bless", "kextcache"})
        EXPECT_TRUE(refusal.contains(QLatin1String(tool))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("Nothing was erased"))) << refusal.toStdString();
    EXPECT_FALSE(Panel()->BuildThread().isRunning());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(FolderListing(stick.mountPoint), before);
}

// The release the stand-in reports, as the system itself records it.
QString SystemRelease()
{
    QFile f(QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VERSION_ID="))
            return QString::fromUtf8(line.mid(11)).remove(QLatin1Char('"')).trimmed();
    return QString();
}

// The main window's Next on the repair page: on the startup volume it opens the
// builder (not while the details pane is open); with the builder open it starts
// the build only while Start is enabled.
// Here the real stand-in answers the release, which no procedure builds, so the
// start is refused before anything is asked.
TEST(BootableModeWindow, NextOpensTheBuilderThenStartsOnlyWhenStartIsEnabled)
{
    ResetDriveList({{2, QStringLiteral("First"), 0, "HFS+", kGiB}, {7, QStringLiteral("Second"), 0, "HFSX", kGiB}});
    {
        QMutexLocker lock(&DriveListLock());
        FindDrive(7)->bStartupVolume = true;
    }
    StickFolder stick;
    const QStringList before = FolderListing(stick.mountPoint);
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
    tools.Answer(QStringLiteral("info-_"), Report({"Volume Name: Second", "Mounted: Yes", "Protocol: SATA"}));
    tools.Answer(QStringLiteral("info-disk9s1"),
                 Report({"Device Identifier: disk9s1", "Mount Point: " + stick.mountPoint, "Protocol: USB",
                         "Ejectable: Yes"}));
    CountingLoad usb;
    usb.records = {{0, "disk9", "Stick disk", "16 GB", kStick},
                   {1, "disk9s1", "My Stick", "16 GB", kStick},
                   {1, "disk9s2", "Other", "16 GB", kStick}};
    WarningCounter answers;
    {
        VellicorMainPage window;
        window.show();
        RebuildPage* page = window.m_pRebuildPage;
        QCreateBootable* panel = page->m_pCreateBootable;
        panel->SetDevicesLoad(usb.Load());
        QSignalSpy loaded(panel, &QCreateBootable::IntimateToRefreshDrives);
        window.m_pMainWidget->m_pRebuildButton->click();
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->CreateBootableDVD->isVisible(); }, kLoadMs));

        // While the volume's details pane is open, Next does nothing.
        page->OnDetails();
        ASSERT_TRUE(page->m_pViewDetails->isVisible());
        window.m_pNextButton->click();
        EXPECT_FALSE(page->m_bBootableRun);
        EXPECT_FALSE(panel->isVisible());
        page->CloseWindow();

        window.m_pNextButton->click();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(page->m_bBootableRun);
        EXPECT_FALSE(window.m_pNextButton->isEnabled()) << "navigation is locked while the list loads";
        ASSERT_TRUE(loaded.wait(kLoadMs));
        EXPECT_EQ(usb.loads, 1);
        EXPECT_EQ(Entries(*panel), (QStringList{QStringLiteral("My Stick, 16 GB"), QStringLiteral("Other, 16 GB")}));
        EXPECT_TRUE(window.m_pNextButton->isEnabled()) << "the panel's end of loading reaches the window";

        // Two volumes: none is chosen yet, Start is disabled and Next does nothing.
        ASSERT_FALSE(panel->StartButton->isEnabled());
        window.m_pNextButton->click();
        EXPECT_FALSE(panel->InfoDialog()->isVisible());
        EXPECT_FALSE(window.m_pInfoDlg->isVisible());
        EXPECT_EQ(answers.warnings, 0);

        emit panel->comboBox->activated(0);
        ASSERT_TRUE(panel->StartButton->isEnabled());
        window.m_pNextButton->click();
        ASSERT_TRUE(panel->InfoDialog()->isVisible());
        const QString refusal = panel->InfoDialog()->Info_lbl->text();
        const QString release = SystemRelease();
        ASSERT_FALSE(release.isEmpty());
        EXPECT_TRUE(refusal.contains(QLatin1Char('"') + release + QLatin1Char('"'))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("Nothing was erased"))) << refusal.toStdString();
        EXPECT_EQ(answers.warnings, 0);
        EXPECT_FALSE(panel->BuildThread().isRunning());
        EXPECT_EQ(usb.loads, 1);
    }
    EXPECT_EQ(FolderListing(stick.mountPoint), before);
    bProcessStarted = false;
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

// Next starts no repair the page does not offer: while the chosen volume's
// details are read, and for a volume that cannot be repaired, Repair is shown
// disabled and Next leaves it so.
TEST(BootableModeWindow, NextStartsNoRepairThatThePageShowsDisabled)
{
    ResetDriveList({{2, QStringLiteral("Image"), 0, "HFS+", kGiB}});
    TempDir work;
    const ScopedValue<QString> destination(strDestinationPath, work.path());
    RebuildThread rebuild;
    const ScopedValue<RebuildThread*> rebuildThread(m_RebuildThread, &rebuild);
    const AtExit stopped([&] { rebuild.wait(); });
    FakeDetailsTools tools;
    tools.Answer(QStringLiteral("quick"), {QStringLiteral("** QUICKCHECK ONLY; FILESYSTEM CLEAN")});
    tools.Answer(QStringLiteral("info-disk0s2"), Report({"Volume Name: Image", "Mounted: No", "Protocol: Disk Image"}));
    {
        VellicorMainPage window;
        window.show();
        RebuildPage* page = window.m_pRebuildPage;
        QSignalSpy read(page->m_pReader, &VolumeDetailsReader::DetailsRead);
        QSignalSpy disabled(page, &RebuildPage::DisabledButton);
        window.m_pMainWidget->m_pRebuildButton->click();
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
        const struct {
            const char* name;
            std::function<bool()> reach;
        } steps[] = {
            {"details not read yet", [] { return true; }},
            {"a disk image", [&] { return QTest::qWaitFor([&] { return read.size() == 1; }, kLoadMs); }},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            ASSERT_TRUE(step.reach());
            ASSERT_TRUE(page->RebuildButton->isVisible());
            ASSERT_FALSE(page->RebuildButton->isEnabled());
            window.m_pNextButton->click();
            EXPECT_FALSE(rebuild.isRunning());
            EXPECT_FALSE(page->Rebuild_frame->isVisible());
            EXPECT_TRUE(disabled.isEmpty());
            EXPECT_TRUE(window.m_pNextButton->isEnabled());
        }
    }
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

} // namespace
