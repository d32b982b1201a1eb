#include "BootableFakes.h"
#include "repair/app/BootableSuccess.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/QCreateBootable.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/WarningDialog.h"

#include "TestFiles.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "common/DiskToolText.h"
#include "platform/ToolRunner.h"
#include "repair/app/BootableQueries.h"
#include "repair/engine/RebuildGlobals.h"
#include "ui/ModalQuestion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <signal.h>

namespace {

using namespace mendora;
using Start = ThreadBootableTool::StartMethod;

constexpr qint64 kGiB = 1LL << 30;

using Record = BootableRecord;

// The panel over a synthetic drive list, with a spy in place of the thread's start
// methods and an answerer for the erase warning.
class BootablePanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_panel.emplace();
        m_panel->SetDevicesLoad([this] { return ListedOf(m_records); });
        m_panel->SetBuildSources(m_bundle.path(), QStringLiteral(SALVORA_SOURCE_DIR "/resources/.proddb.bundle"));
        m_panel->SetStarter([this](Start start, const BootRequest& request) {
            m_started.append(start);
            m_request = request;
            return true;
        });
        SetModalAnswerer([this](QDialog& dialog) {
            auto* warning = qobject_cast<WarningDialog*>(&dialog);
            if (!warning)
                return int(QDialog::Rejected);
            ++m_warnings;
            QPushButton* answer = m_answerYes ? warning->ContinueButton : warning->CancelButton;
            answer->click();
            return warning->result();
        });
        m_fakes.SetSwVers("ProductName:\tMac OS X\nProductVersion:\t10.13.6\nBuildVersion:\t17G65\n");
    }
    void TearDown() override
    {
        SetModalAnswerer({});
        m_panel.reset();
    }

    // Loads the list as the repair page's opening does, and waits for the panel to show it.
    void Load(const QList<Record>& records)
    {
        m_records = records;
        QSignalSpy shown(&*m_panel, &QCreateBootable::IntimateToRefreshDrives);
        m_panel->OnDriveInit();
        ASSERT_TRUE(shown.wait(30000));
    }
    QStringList Entries() const
    {
        QStringList entries;
        for (int i = 0; i < m_panel->comboBox->count(); ++i)
            entries << m_panel->comboBox->itemText(i);
        return entries;
    }
    // Start pressed; true when a start method was called.
    bool PressStart()
    {
        const int before = m_started.size();
        m_panel->StartButton->click();
        if (m_warnings == 0 || !m_answerYes)
            return false;
        return QTest::qWaitFor([&] { return m_started.size() > before || m_panel->InfoDialog()->isVisible(); }, 30000)
            && m_started.size() > before;
    }
    // One mounted 16 GB stick, selected at once.
    void LoadOneStick(qint64 bytes = 16 * kGiB)
    {
        m_fakes.SetVolume(QStringLiteral("disk2s1"), QStringLiteral("/Volumes/My Stick"), bytes);
        Load({{0, "disk2", "Stick disk", "16 GB", bytes}, {1, "disk2s1", "My Stick", "16 GB", bytes}});
    }

    FakeSystem m_fakes;
    TempDir m_bundle;
    QList<Record> m_records;
    std::optional<QCreateBootable> m_panel;
    QList<Start> m_started;
    BootRequest m_request;
    int m_warnings = 0;
    bool m_answerYes = true;
};

// Only volumes of external drives are offered, in list order, "name, size text".
TEST_F(BootablePanel, ListsTheVolumesOfExternalDrives)
{
    Load({{0, "disk2", "Whole disk", "32 GB", 32 * kGiB},
          {1, "disk2s1", "Internal", "20 GB", 20 * kGiB, false},
          {1, "disk2s2", "FreeSpace0", "1 GB", kGiB, true, true},
          {1, "disk2s3", "Recovery HD", "650 MB", 650 << 20},
          {1, "disk2s4", "Recovery HD 2", "650 MB", 650 << 20},
          {1, "disk2s5", "My Stick", "16 GB", 16 * kGiB},
          {1, "disk2s6", "Untitled", "", 16 * kGiB}});
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("Recovery HD 2, 650 MB"), QStringLiteral("My Stick, 16 GB"),
                                      QStringLiteral("Untitled, ")}));
    EXPECT_TRUE(m_panel->comboBox->isVisibleTo(&*m_panel));
    EXPECT_TRUE(m_panel->StartButton->isVisibleTo(&*m_panel));
    EXPECT_FALSE(m_panel->RetrieveBtn->isVisibleTo(&*m_panel));
}

TEST_F(BootablePanel, NoQualifyingVolumeOffersRetry)
{
    QSignalSpy noUsb(&*m_panel, &QCreateBootable::NoUSBFound);
    Load({{0, "disk2", "Whole disk", "32 GB", 32 * kGiB}, {1, "disk2s3", "Recovery HD", "650 MB", 650 << 20}});
    EXPECT_EQ(noUsb.count(), 1);
    EXPECT_FALSE(m_panel->comboBox->isVisibleTo(&*m_panel));
    EXPECT_FALSE(m_panel->StartButton->isVisibleTo(&*m_panel));
    EXPECT_TRUE(m_panel->RetrieveBtn->isVisibleTo(&*m_panel));
    EXPECT_TRUE(m_panel->DriveInfoLabel->text().contains(QStringLiteral("No USB flash drive found")));
    EXPECT_FALSE(bProcessStarted);
}

// Start is enabled only while a volume with a mount point is chosen; with two
// volumes none is chosen until the user activates one, the shown one too.
TEST_F(BootablePanel, StartFollowsTheSelection)
{
    m_fakes.SetVolume(QStringLiteral("disk2s1"), QStringLiteral("/Volumes/One"), 16 * kGiB);
    m_fakes.SetVolume(QStringLiteral("disk3s1"), QStringLiteral("/Volumes/Two"), 16 * kGiB);
    const QList<Record> two{{1, "disk2s1", "One", "16 GB", 16 * kGiB}, {1, "disk3s1", "Two", "16 GB", 16 * kGiB},
                            {1, "disk4s1", "Unmounted", "16 GB", 16 * kGiB}};
    Load(two);
    EXPECT_TRUE(m_panel->StartButton->isVisibleTo(&*m_panel));
    EXPECT_FALSE(m_panel->StartButton->isEnabled());
    struct Pick {
        int index;
        bool enabled;
    };
    for (const Pick p : {Pick{0, true}, Pick{2, false}, Pick{1, true}}) {
        emit m_panel->comboBox->activated(p.index);
        EXPECT_EQ(m_panel->StartButton->isEnabled(), p.enabled) << p.index;
    }
    // A reload keeps Start disabled until the next choice.
    Load(two);
    EXPECT_FALSE(m_panel->StartButton->isEnabled());

    Load({two[0]});
    EXPECT_TRUE(m_panel->StartButton->isEnabled());
    Load({two[2]});
    EXPECT_FALSE(m_panel->StartButton->isEnabled());
}

// One sector under 12 GiB is refused with the limit named; 12 GiB reaches the warning.
TEST_F(BootablePanel, SizeLimitIsTwelveGiB)
{
    struct Case {
        qint64 bytes;
        bool warned;
    };
    m_answerYes = false;
    for (const Case c : {Case{12884901376LL, false}, Case{12884901888LL, true}}) {
        SCOPED_TRACE(c.bytes);
        m_warnings = 0;
        m_panel->InfoDialog()->hide();
        LoadOneStick(c.bytes);
        EXPECT_FALSE(PressStart());
        EXPECT_EQ(m_warnings, c.warned ? 1 : 0);
        EXPECT_EQ(m_panel->InfoDialog()->isVisible(), !c.warned);
        if (!c.warned) {
            EXPECT_TRUE(m_panel->InfoDialog()->Info_lbl->text().contains(QStringLiteral("12 GiB")));
            EXPECT_FALSE(m_panel->InfoDialog()->YesButton->isVisibleTo(m_panel->InfoDialog()));
        }
    }
    EXPECT_TRUE(m_started.isEmpty());
}

// The running release picks the one procedure that builds it; any other text is
// refused before the erase warning, never built as 10.13.
TEST_F(BootablePanel, ReleaseTable)
{
    using T = ThreadBootableTool;
    struct Case {
        const char* swVers;
        Start start; // null: refused
    };
    const Case cases[] = {
        {"ProductVersion:\t10.4.11\n", &T::ItemCopyInBootableImageForTiger},
        {"ProductVersion:\t10.5.8\n", &T::ItemCopyInBootableImageForLeopard},
        {"ProductVersion:\t10.6.8\n", &T::ItemCopyInBootableImageForSnowLeopard},
        {"ProductVersion:\t10.7.5\n", &T::ItemCopyInBootableImageForLion},
        {"ProductVersion:\t10.8.5\n", &T::ItemCopyInBootableImageForMountainLion},
        {"ProductVersion:\t10.9.5\n", &T::ItemCopyInBootableImageForMaverick},
        {"ProductVersion:\t10.10.5\n", &T::ItemCopyInBootableImageForYoseMite},
        {"ProductVersion:\t10.10\n", &T::ItemCopyInBootableImageForYoseMite},
        {"ProductVersion:\t10.10.1\n", &T::ItemCopyInBootableImageForYoseMite},
        {"ProductVersion:\t10.11.6\n", &T::ItemCopyInBootableImageForEICaption},
        {"ProductVersion:\t10.12.6\n", &T::ItemCopyInBootableImageForSieera},
        {"ProductName:\tMac OS X\nProductVersion:\t10.13.6\nBuildVersion:\t17G65\n",
         &T::ItemCopyInBootableImageForHighSierra},
        {"ProductVersion:\t10.14\n", nullptr},
        {"ProductVersion:\t11.2\n", nullptr},
        {"ProductVersion:\t12\n", nullptr},
        {"ProductVersion:\t\n", nullptr},
        {"", nullptr},
        {"ProductVersion 10.13.6\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swVers);
        m_started.clear();
        m_warnings = 0;
        m_panel->InfoDialog()->hide();
        m_fakes.SetSwVers(c.swVers);
        LoadOneStick();
        const bool started = PressStart();
        if (c.start) {
            EXPECT_TRUE(started) << m_panel->InfoDialog()->Info_lbl->text().toStdString();
            EXPECT_EQ(m_started, QList<Start>{c.start});
            EXPECT_EQ(m_warnings, 1);
            EXPECT_EQ(m_request.deviceIdentifier, QStringLiteral("disk2s1"));
            EXPECT_EQ(m_request.volume, QStringLiteral("/Volumes/My Stick"));
        } else {
            EXPECT_FALSE(started);
            EXPECT_TRUE(m_started.isEmpty());
            EXPECT_EQ(m_warnings, 0);
            EXPECT_TRUE(m_panel->InfoDialog()->isVisible());
            EXPECT_TRUE(m_panel->InfoDialog()->Info_lbl->text().contains(QStringLiteral("Nothing was erased")));
        }
    }
}

// At "Yes" the chosen volume is asked about again: a stick swapped or
// remounted since the list was made is not built on.
TEST_F(BootablePanel, DeviceCheckedAgainAtYes)
{
    struct Case {
        const char* name;
        QString mountPoint;
        qint64 bytes;
        bool started;
    };
    const Case cases[] = {
        {"unchanged", QStringLiteral("/Volumes/My Stick"), 16 * kGiB, true},
        {"other size", QStringLiteral("/Volumes/My Stick"), 32 * kGiB, false},
        {"remounted", QStringLiteral("/Volumes/Other"), 16 * kGiB, false},
        {"gone", QString(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_started.clear();
        m_panel->InfoDialog()->hide();
        LoadOneStick();
        if (c.mountPoint.isEmpty())
            QFile::remove(m_fakes.Folder() + QStringLiteral("/info-disk2s1"));
        else
            m_fakes.SetVolume(QStringLiteral("disk2s1"), c.mountPoint, c.bytes);
        EXPECT_EQ(PressStart(), c.started);
        EXPECT_EQ(m_panel->InfoDialog()->isVisible(), !c.started);
    }
}

// The build's reports, from a thread that only emits them.
TEST_F(BootablePanel, BuildReports)
{
    LoadOneStick();
    ThreadBootableTool& thread = m_panel->BuildThread();
    QSignalSpy disabled(&*m_panel, &QCreateBootable::DisabledButton);
    QSignalSpy enabled(&*m_panel, &QCreateBootable::EnabledButton);
    QWidget* panel = &*m_panel;

    emit thread.DataCopyStart();
    EXPECT_EQ(disabled.count(), 1);
    EXPECT_FALSE(m_panel->comboBox->isVisibleTo(panel));
    EXPECT_EQ(m_panel->comboBox->count(), 0);
    EXPECT_FALSE(m_panel->StartButton->isVisibleTo(panel));
    EXPECT_FALSE(m_panel->RetrieveBtn->isVisibleTo(panel));
    EXPECT_TRUE(m_panel->StopButton->isVisibleTo(panel));
    EXPECT_TRUE(m_panel->StopButton->isEnabled());
    EXPECT_TRUE(m_panel->progressBar->isVisibleTo(panel));
    EXPECT_TRUE(bBootProcessRunning);

    emit thread.SetMaxProgress(252);
    emit thread.SetProgressValue(9);
    EXPECT_EQ(m_panel->progressBar->maximum(), 252);
    EXPECT_EQ(m_panel->progressBar->value(), 9);
    emit thread.CopyInfo(QStringLiteral("Copying item from /System/Library/Fonts"));
    EXPECT_EQ(m_panel->DriveInfoLabel->text(), QStringLiteral("Copying item from /System/Library/Fonts"));

    // Stopped: the last text stays, no success.
    emit thread.DataCopyAbort();
    EXPECT_EQ(m_panel->DriveInfoLabel->text(), QStringLiteral("Copying item from /System/Library/Fonts"));
    EXPECT_FALSE(m_panel->StopButton->isVisibleTo(panel));
    EXPECT_FALSE(m_panel->progressBar->isVisibleTo(panel));
    EXPECT_FALSE(m_panel->SuccessDialog()->isVisible());
    EXPECT_FALSE(bBootProcessRunning);

    // Failed: the reason, and no success.
    emit thread.DataCopyStart();
    emit thread.DataCopyFailed(QStringLiteral("ditto: /System/Library/Fonts: No space left on device"));
    EXPECT_FALSE(m_panel->SuccessDialog()->isVisible());
    EXPECT_TRUE(m_panel->InfoDialog()->isVisible());
    EXPECT_TRUE(m_panel->InfoDialog()->Info_lbl->text().contains(QStringLiteral("No space left on device")));
    EXPECT_TRUE(m_panel->DriveInfoLabel->text().contains(QStringLiteral("not created")));
    EXPECT_FALSE(m_panel->StopButton->isVisibleTo(panel));
    m_panel->InfoDialog()->hide();

    // Finished: the success dialog, the same object each time.
    for (int round = 0; round < 2; ++round) {
        emit thread.DataCopyStart();
        emit thread.DataCopyFinish();
        EXPECT_TRUE(m_panel->SuccessDialog()->isVisible());
        EXPECT_FALSE(m_panel->DriveInfoLabel->isVisibleTo(panel));
        EXPECT_FALSE(m_panel->StopButton->isVisibleTo(panel));
        EXPECT_FALSE(m_panel->StartButton->isVisibleTo(panel));
        EXPECT_FALSE(bBootProcessRunning);
        m_panel->SuccessDialog()->okbutton->click();
        EXPECT_FALSE(m_panel->SuccessDialog()->isVisible());
    }
    // Finished with items left out: never the plain success, but the list and why.
    emit thread.DataCopyStart();
    emit thread.ItemSkipped(QStringLiteral("/private/var/log/system.log: a host secret is never copied"));
    emit thread.ItemSkipped(QStringLiteral("/Library/Fonts: missing"));
    emit thread.DataCopyFinish();
    EXPECT_FALSE(m_panel->SuccessDialog()->isVisible());
    ASSERT_TRUE(m_panel->InfoDialog()->isVisible());
    const QString list = QString(m_panel->InfoDialog()->Info_lbl->text()).remove(QChar(0x2060)).remove(QChar(0x200B));
    EXPECT_TRUE(list.contains(QStringLiteral("without 2 item(s)"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("/private/var/log/system.log: a host secret is never copied")));
    EXPECT_TRUE(list.contains(QStringLiteral("/Library/Fonts: missing")));
    m_panel->InfoDialog()->hide();
    // Accounts the shipped ones replaced are told apart from items left out.
    const QString replaced = QStringLiteral("/private/var/db/dslocal/nodes/Default/users/root.plist: replaced by the "
                                            "shipped accounts");
    for (const bool leftOut : {true, false}) {
        SCOPED_TRACE(leftOut ? "one item left out" : "none left out");
        emit thread.DataCopyStart();
        emit thread.ItemSkipped(replaced);
        if (leftOut)
            emit thread.ItemSkipped(QStringLiteral("/Library/Fonts: missing"));
        emit thread.DataCopyFinish();
        ASSERT_TRUE(m_panel->InfoDialog()->isVisible());
        const QString text = QString(m_panel->InfoDialog()->Info_lbl->text()).remove(QChar(0x2060)).remove(QChar(0x200B));
        const qsizetype group = text.indexOf(QStringLiteral("1 item(s) of this system replaced by the shipped accounts:"));
        ASSERT_GE(group, 0) << text.toStdString();
        EXPECT_GT(text.indexOf(replaced), group) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("without 1 item(s)")), leftOut) << text.toStdString();
        EXPECT_EQ(text.startsWith(QStringLiteral("The bootable USB was created.")), !leftOut) << text.toStdString();
        if (leftOut) {
            EXPECT_LT(text.indexOf(QStringLiteral("/Library/Fonts: missing")), group) << text.toStdString();
        }
        m_panel->InfoDialog()->hide();
    }
    // The next build starts its own list.
    emit thread.DataCopyStart();
    emit thread.DataCopyFinish();
    EXPECT_TRUE(m_panel->SuccessDialog()->isVisible());
    m_panel->SuccessDialog()->okbutton->click();
    EXPECT_EQ(disabled.count(), 8);
    EXPECT_EQ(enabled.count(), 8);
}

// A real build stopped in its erase: the stop ends the command the build started
// and the build reports the stop; the last text stays and no success is shown.
TEST_F(BootablePanel, StopEndsTheBuildsOwnCommand)
{
    m_panel->SetStarter({});
    m_fakes.SetSwVers("ProductVersion:\t10.10.5\n");
    LoadOneStick();
    ThreadBootableTool& thread = m_panel->BuildThread();
    QSignalSpy aborted(&thread, &ThreadBootableTool::DataCopyAbort);
    QSignalSpy failed(&thread, &ThreadBootableTool::DataCopyFailed);
    m_panel->StartButton->click();
    ASSERT_EQ(m_warnings, 1);
    // The erase's text comes before the erase runs, and the commands before it are short:
    // a command running after the text is the erase.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return m_panel->DriveInfoLabel->text() == QStringLiteral("Erasing volume...")
                && !thread.RunningCommands().isEmpty();
        },
        60000))
        << m_panel->InfoDialog()->Info_lbl->text().toStdString();
    const qint64 erase = thread.RunningCommands().first();
    m_panel->StopBuild();
    ASSERT_TRUE(aborted.wait(60000));
    EXPECT_TRUE(thread.wait(60000));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(::kill(pid_t(erase), 0), -1);
    EXPECT_EQ(m_panel->DriveInfoLabel->text(), QStringLiteral("Erasing volume..."));
    EXPECT_FALSE(m_panel->SuccessDialog()->isVisible());
    EXPECT_FALSE(m_panel->StopButton->isVisibleTo(&*m_panel));
    EXPECT_FALSE(bBootProcessRunning);
}

TEST_F(BootablePanel, EscapeGoesToTheParentAndReturnPressesNothing)
{
    LoadOneStick();
    ASSERT_TRUE(m_panel->StartButton->isEnabled());
    int clicks = 0;
    QObject::connect(m_panel->StartButton, &QPushButton::clicked, [&clicks] { ++clicks; });
    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&*m_panel, &press);
        EXPECT_EQ(press.isAccepted(), key != Qt::Key_Escape) << key;
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(m_warnings, 0);
}

// Through the real stand-ins: an ext4 stick on a loop device, mounted at a path
// with a blank. Its mount point is the one findmnt reports; on a system that
// only pretends to be 10.10.5 the build is refused before the warning, naming
// the tools it lacks, and the volume is left as it was.
TEST(BootablePanelStandIn, MountPointAndPreflightOnALoopVolume)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("stick.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 32, QStringLiteral("/usr/sbin/mkfs.ext4"),
                                   {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), QStringLiteral("STICK")}));
    LoopDeviceLock lock;
    AttachedLoop loop(image, false);
    ASSERT_FALSE(loop.node().isEmpty()) << loop.error().toStdString();
    const QString mountPoint = dir.file(QStringLiteral("My Stick"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    bool ok = false;
    RunHost(QStringLiteral("/usr/bin/mount"), {loop.node(), mountPoint}, &ok);
    ASSERT_TRUE(ok);
    {
        QFile marker(mountPoint + QStringLiteral("/keep.txt"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("the user's file\n");
    }
    const QStringList before = FolderListing(mountPoint);
    const QString bsd = FirstValue(ToolOutputLines(QStringLiteral("diskutil"), {QStringLiteral("info"), mountPoint}),
                                   QStringLiteral("Device Identifier:"), QStringLiteral("Device Identifier:"));
    const QString expected =
        HostToolOutput(QStringLiteral("findmnt"), {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("TARGET"),
                                                  loop.node()})
            .trimmed();
    EXPECT_FALSE(bsd.isEmpty());
    EXPECT_EQ(GetExactVolumeName(bsd), expected);
    EXPECT_EQ(expected, mountPoint);

    FakeSystem fakes(FakeSystem::kSwVers);
    fakes.SetSwVers("ProductVersion:\t10.10.5\n");
    const QByteArray bsdName = bsd.toLatin1();
    TempDir bundle;
    int warnings = 0;
    SetModalAnswerer([&warnings](QDialog&) {
        ++warnings;
        return int(QDialog::Rejected);
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    {
        QCreateBootable panel;
        panel.SetDevicesLoad([&bsdName] { return ListedOf({{1, bsdName.constData(), "STICK", "13 GB", 13 * kGiB}}); });
        panel.SetBuildSources(bundle.path(), QStringLiteral(SALVORA_SOURCE_DIR "/resources/.proddb.bundle"));
        int starts = 0;
        panel.SetStarter([&starts](Start, const BootRequest&) { return ++starts > 0; });
        QSignalSpy shown(&panel, &QCreateBootable::IntimateToRefreshDrives);
        panel.OnDriveInit();
        ASSERT_TRUE(shown.wait(30000));
        ASSERT_TRUE(panel.StartButton->isEnabled());
        panel.StartButton->click();
        EXPECT_EQ(warnings, 0);
        EXPECT_EQ(starts, 0);
        ASSERT_TRUE(panel.InfoDialog()->isVisible());
        const QString refusal = panel.InfoDialog()->Info_lbl->text();
        for (const char* tool : {"diskutil", "ditto", "bless", "kextcache"})
            EXPECT_TRUE(refusal.contains(QLatin1String(tool))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("Nothing was erased")));
    }
    EXPECT_EQ(FolderListing(mountPoint), before);
    RunHost(QStringLiteral("/usr/bin/umount"), {mountPoint}, &ok);
    EXPECT_TRUE(ok);
}

} // namespace
