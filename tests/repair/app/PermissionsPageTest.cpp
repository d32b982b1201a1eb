#include "../../common/PartitionTestSupport.h"
#include "FakeSplash.h"
#include "ScopeGuards.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "repair/app/DetailButtonClass.h"
#include "repair/app/EFSPasswordDlg.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/PermissionsPage.h"
#include "repair/app/QWaitClass.h"
#include "repair/app/MainWindowWidgt.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/VellicorMainPage.h"
#include "repair/app/ViewDetails.h"
#include "repair/app/VolumeListPanel.h"
#include "repair/engine/PermissionsThread.h"
#include "support/hfs/HfsToolImages.h"
#include "support/hfs/HfsVolumeBuilder.h"

#include "common/DriveList.h"
#include "ui/ModalQuestion.h"
#include "platform/BlockDevices.h"

#include <QApplication>

#include <cstring>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

constexpr int kWaitMs = 60000;

// A fake `diskutil`: "info" prints the file <tool>.info; any other verb first
// copies the backup folders' files to <seen>, records its process id in
// <tool>.pid.<device name>, waits while <tool>.hold exists (five minutes at
// most), then fails with the text of <tool>.fail if that exists.
QByteArray FakeDiskutil(const QString& backups, const QString& seen)
{
    return "case \"$1\" in\n"
           "info) cat \"$0.info\" 2>/dev/null ;;\n"
           "*) for f in \"" + backups.toUtf8() + "\"/*/*; do [ -f \"$f\" ] && cp \"$f\" \"" + seen.toUtf8()
        + "/$(basename \"$f\")\"; done\n"
           "   echo $$ > \"$0.pid.$(basename \"$2\")\"\n"
           "   i=0; while [ -e \"$0.hold\" ] && [ $i -lt 6000 ]; do sleep 0.05; i=$((i+1)); done\n"
           "   if [ -e \"$0.fail\" ]; then cat \"$0.fail\" >&2; exit 1; fi\n"
           "   echo \"$1 $2 finished\" ;;\n"
           "esac\n";
}

void WriteScript(const QString& path, const QByteArray& body)
{
    WriteBytes(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.calls\"\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Appends an HFS+ volume of disk 1 on `device` to the list.
void AddVolume(quint32 id, const QString& device, const QByteArray& bsdName, quint64 bytes, bool startup)
{
    QMutexLocker lock(&DriveListLock());
    auto* volume = new Drive();
    volume->dwId = id;
    volume->dwParentId = 1;
    volume->dwNameBytes = SetUtf16Field(volume->DisplayName, sizeof volume->DisplayName, QStringLiteral("Volume"));
    volume->dwDevicePathBytes = SetUtf16Field(volume->DevicePath, sizeof volume->DevicePath, device);
    SetTextField(volume->FileSystemName, sizeof volume->FileSystemName, sizeof volume->FileSystemName, "HFS+");
    SetTextField(volume->BsdName, sizeof volume->BsdName, sizeof volume->BsdName, bsdName);
    volume->dwSectorSize = 512;
    volume->llSectorCount = bytes / 512;
    volume->bStartupVolume = startup ? 1 : 0;
    AppendToDriveList(volume);
}

// The list holds one disk and one HFS+ volume on `device`.
void ListVolume(const QString& device, const QByteArray& bsdName, quint64 bytes, bool startup)
{
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        auto* disk = new Drive();
        disk->dwId = 1;
        AppendToDriveList(disk);
    }
    AddVolume(2, device, bsdName, bytes, startup);
}

bool Shown(const QWidget* w)
{
    return !w->isHidden();
}

// One page on one listed volume, with the maintenance worker the shell would own.
class PermissionsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(seen());
        m_PermissionsThread = &thread;
        thread.SetBackupFolder(backups());
    }
    void TearDown() override
    {
        QFile::remove(tool(".hold"));
        thread.wait();
        m_PermissionsThread = nullptr;
        bJournalButton = false;
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
    }

    QString tool(const char* suffix = "") const { return tools.file(QStringLiteral("diskutil") + suffix); }
    QString backups() const { return dir.file(QStringLiteral("backups")); }
    QString seen() const { return dir.file(QStringLiteral("seen")); }

    // An HFS+ volume made by xorriso, with the fake tool in front of the stand-ins.
    void UseFakeTool(const QByteArray& info)
    {
        WriteScript(tool(), FakeDiskutil(backups(), seen()));
        WriteBytes(tool(".info"), info);
        if (!fake)
            fake = std::make_unique<ToolsDirOverride>(tools.path());
    }
    QString XorrisoImage()
    {
        QDir().mkpath(dir.file(QStringLiteral("tree")));
        WriteBytes(dir.file(QStringLiteral("tree/hello.txt")), "hello\n");
        const QString image = dir.file(QStringLiteral("volume.img"));
        return MakeXorrisoHfsPlus(dir.file(QStringLiteral("tree")), 2048, image) ? image : QString();
    }
    void OpenPage(const QString& image, bool startup, bool journaling)
    {
        ListVolume(image, "disk0s2", quint64(QFileInfo(image).size()), startup);
        bJournalButton = journaling;
        page = std::make_unique<PermissionsPage>();
        journaling ? page->JournaledButtonEnable() : page->PermissionsButtonEnable();
        page->show();
    }
    // The list's one volume disk0s2 an encrypted logical volume still locked.
    void ListLockedVolume()
    {
        ListVolume(QStringLiteral("/nonexistent"), "disk0s2", 1 << 20, false);
        QMutexLocker lock(&DriveListLock());
        Drive* locked = FindDrive(2);
        locked->repair.bEncrypted = 1;
        std::memcpy(locked->CoreStorageInfo, "5A1D3E7C-0000-4000-8000-00000000AB12", 36);
    }
    // The page open on the locked volume, clicked, its passphrase `typed` and Unlock.
    void UnlockWith(const QString& typed)
    {
        page = std::make_unique<PermissionsPage>();
        page->PermissionsButtonEnable();
        page->show();
        SetModalAnswerer([typed](QDialog& dialog) {
            auto* d = qobject_cast<EFSPasswordDlg*>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            d->PasswordLineEdit->setText(typed);
            d->UnlockButton->click();
            return d->result();
        });
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(0), 0);
        SetModalAnswerer({});
    }
    // Clicks the volume of this row and waits until its details have been read.
    void Select(int row = 0)
    {
        QSignalSpy read(page.get(), &PermissionsPage::VolumeRead);
        QTreeWidgetItem* item = page->treeWidget->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        emit page->treeWidget->itemClicked(item, 0);
        ASSERT_TRUE(read.wait(kWaitMs)) << "the volume's details never came";
    }
    QPushButton* InfoButton(int row) const
    {
        return page->m_pVolumeList->DetailButton(page->treeWidget->topLevelItem(row));
    }
    // Presses the row's info button and waits until the card's details have been read.
    void OpenCard(int row)
    {
        QSignalSpy read(page.get(), &PermissionsPage::VolumeRead);
        InfoButton(row)->click();
        ASSERT_TRUE(read.wait(kWaitMs)) << "the card's details never came";
    }
    // The startup volume disk0s2 and the volume disk0s3, the first one selected
    // and its card shown.
    void OpenCardOfTwoVolumes()
    {
        ListVolume(QStringLiteral("/nonexistent"), "disk0s2", 1 << 20, true);
        AddVolume(3, QStringLiteral("/nonexistent"), "disk0s3", 1 << 20, false);
        page = std::make_unique<PermissionsPage>();
        page->PermissionsButtonEnable();
        page->show();
        Select(0);
        OpenCard(0);
    }
    // Presses a job's button and waits for the job's end on the page.
    void RunJob(QPushButton* button, const std::function<void()>& whileRunning = {})
    {
        QSignalSpy ended(page.get(), &PermissionsPage::EnabledButton);
        button->click();
        ASSERT_TRUE(page->JobRunning()) << "the job was not handed over";
        if (whileRunning)
            whileRunning();
        ASSERT_TRUE(ended.wait(kWaitMs)) << "the job did not end";
    }
    qint64 WaitForPid(const QString& device) const
    {
        const QString file = tool(".pid.") + device;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file) && QFileInfo(file).size() > 0, kWaitMs); }();
        return FileContents(file).trimmed().toLongLong();
    }

    TempDir tools;
    TempDir dir;
    std::unique_ptr<ToolsDirOverride> fake;
    PermissionsThread thread;
    std::unique_ptr<PermissionsPage> page;
};

TEST_F(PermissionsPageTest, FormStatesAfterConstruction)
{
    ListVolume(QStringLiteral("/nonexistent"), "disk0s2", 1 << 20, false);
    PermissionsPage p;
    EXPECT_FALSE(p.VerifyPermissionButton->isEnabled());
    EXPECT_FALSE(p.RepairPermissionButton->isEnabled());
    for (QPushButton* b : {p.EnableJournalButton, p.DisableJournalButton}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(b->toolTip().contains("Select a volume")) << b->toolTip().toStdString();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{p.StopButton, p.StopButton_2, p.LoadingLabel, p.ProgressLabel,
                                                      p.topExpand_label, p.topExpand_label_2, p.m_pViewDetails})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_TRUE(p.treeWidget->isHeaderHidden());
    for (QPushButton* b : {p.VerifyPermissionButton, p.RepairPermissionButton, p.EnableJournalButton,
                           p.DisableJournalButton, p.StopButton, p.StopButton_2}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->minimumSize(), QSize(113, 35));
        EXPECT_EQ(b->maximumSize(), QSize(113, 35));
    }
    for (QPushButton* b : {p.VerifyPermissionButton, p.RepairPermissionButton, p.EnableJournalButton,
                           p.DisableJournalButton})
        EXPECT_TRUE(b->styleSheet().contains(QLatin1String("QPushButton:disabled { border-image: url(:/images/Verify.png);}")));
    for (QPushButton* b : {p.StopButton, p.StopButton_2})
        EXPECT_TRUE(b->styleSheet().contains(QLatin1String("QPushButton:disabled { border-image: url(:/images/Stop.png);}")));
    EXPECT_EQ(p.minimumSize(), QSize(889, 575));
    EXPECT_EQ(p.treeWidget->topLevelItemCount(), 1);

    // Escape goes to the parent; the page neither closes nor hides.
    p.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&p, &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_TRUE(p.isVisible());
}

// The startup volume is asked about as "/" and may have its permissions
// checked; any other volume by its device name, and may not.
TEST_F(PermissionsPageTest, DetailsOfTheSelectedVolume)
{
    UseFakeTool("   Volume Name:               \n   Mounted:                   Yes\n"
                "   Protocol:                  SATA\n   File System:               Journaled HFS+\n"
                "   Total Size:                499.8 Gi (536870912000 Bytes) (exactly 1048576000 512-Byte-Units)\n");
    const struct {
        bool startup;
        const char* asked;
    } cases[] = {{true, "info /"}, {false, "info disk0s2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startup);
        QFile::remove(tool(".calls"));
        OpenPage(QStringLiteral("/nonexistent"), c.startup, false);
        Select();
        EXPECT_EQ(FakeToolCalls(tools.path(), QStringLiteral("diskutil")), QStringList{QLatin1String(c.asked)});
        EXPECT_EQ(page->m_bStartupVolume, c.startup);
        EXPECT_EQ(page->VerifyPermissionButton->isEnabled(), c.startup);
        EXPECT_EQ(page->RepairPermissionButton->isEnabled(), c.startup);
        // The selection's prompt, or why the greyed buttons are not offered.
        EXPECT_TRUE(page->label_20->text().contains(QLatin1String(c.startup ? "appropriate " : "start-up volume")))
            << page->label_20->text().toStdString();

        // The info button reads again and shows the summary on the card, its
        // rows in the report's order; the card's own button opens the report.
        OpenCard(0);
        EXPECT_TRUE(page->m_pDetailButton->isVisible());
        EXPECT_FALSE(page->m_pViewDetails->isVisible());
        QLabel* card = page->m_pDetailButton->DiskDetailsLabel;
        // The volume's name as its row shows it, whatever the report says.
        EXPECT_EQ(card->text(), QStringLiteral("       Volume Details     \n\n Volume Name : Volume"
                                               "\n Status : Mounted\n Protocol : SATA"
                                               "\n File System : Journaled HFS+\n Capacity : 499.8 GB"));
        // The form's label size at least; with a card grown to its text, the card's inside.
        EXPECT_GE(card->width(), qMin(220, page->m_pDetailButton->width() - 2));
        EXPECT_GE(card->height(), qMin(120, page->m_pDetailButton->height() - 2));
        EXPECT_EQ(card->font().pixelSize(), 12);
        page->m_pDetailButton->DetailsButton->click();
        EXPECT_FALSE(page->m_pDetailButton->isVisible());
        EXPECT_TRUE(page->m_pViewDetails->isVisible());
        const QString shown = page->m_pViewDetails->textBrowser->toPlainText();
        EXPECT_TRUE(shown.contains(QLatin1String("Total Size:                499.8 Gi (536870912000 Bytes)")))
            << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1String("Volume Details"))) << "the pane holds the report alone";
        page->m_pViewDetails->btn_Close->click();
        EXPECT_FALSE(page->m_pViewDetails->isVisible());
    }
}

// The card opens right of the list, 35 pixels below the top of the pressed
// button's row, whichever row that is (rows are 45 pixels high), unless it
// would cover the page's instruction: then it lies clear of it, 4 pixels
// below it when there is room.
TEST_F(PermissionsPageTest, TheCardSitsBesideTheRowOfItsButton)
{
    UseFakeTool("   Volume Name:               Data\n");
    OpenCardOfTwoVolumes();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        if (row == 1) {
            Select(1);
            OpenCard(1);
        }
        const QRect instruction(page->label_20->mapTo(page.get(), QPoint(0, 0)), page->label_20->size());
        // At least the form's size: it grows where its text needs more.
        const QRect card = page->m_pDetailButton->geometry();
        EXPECT_GE(card.width(), 211);
        EXPECT_GE(card.height(), 111);
        const QRect beside(QPoint(241, 35 + 45 * row), card.size());
        if (beside.intersects(instruction))
            EXPECT_EQ(card.topLeft(), QPoint(241, instruction.bottom() + 5));
        else
            EXPECT_EQ(card.topLeft(), beside.topLeft());
    }
    // The row's name, whatever the report says.
    EXPECT_TRUE(page->m_pDetailButton->DiskDetailsLabel->text().contains(QLatin1String(" Volume Name : Volume")));
}

TEST(DetailsCard, PlacedBesideItsRowAndClearOfTheInstruction)
{
    const struct {
        const char* what;
        int rowTop;
        QRect instruction;
        int cardTop;
    } cases[] = {
        {"no instruction shown", 90, QRect(), 125},
        {"instruction elsewhere", 0, QRect(300, 200, 400, 60), 35},
        {"touching is not covering", 0, QRect(300, 146, 400, 60), 35},
        {"covering: below, nearer", 60, QRect(300, 120, 400, 60), 184},
        {"covering: above, nearer", 120, QRect(300, 240, 400, 60), 125},
        {"below does not fit: above", 400, QRect(300, 420, 400, 100), 305},
        {"above does not fit: below", 0, QRect(300, 20, 400, 60), 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetailButtonClass::PlaceBeside(c.rowTop, c.instruction, 575), QRect(241, c.cardTop, 211, 111));
    }
    // The bottom line at 500: the card ends 4 pixels above it, and then keeps
    // clear of the instruction too, above it where below has no room.
    const struct {
        const char* what;
        int rowTop;
        QRect instruction;
        int cardTop;
    } low[] = {
        {"ends above the bottom line", 400, QRect(), 385},
        {"just fits", 350 - 35, QRect(), 385 - 35},
        {"up and then above the instruction", 450, QRect(300, 360, 400, 60), 245},
        {"below is nearer but has no room", 285, QRect(300, 330, 400, 60), 215},
    };
    for (const auto& c : low) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetailButtonClass::PlaceBeside(c.rowTop, c.instruction, 500), QRect(241, c.cardTop, 211, 111));
    }
}

// What hides the card again: its info button (without asking the tool), a
// click on a row, its own button, a drive refresh, a job.
TEST_F(PermissionsPageTest, TheCardHidesAgain)
{
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"its info button again",
         [&] {
             const int calls = FakeToolCalls(tools.path(), QStringLiteral("diskutil")).size();
             InfoButton(0)->click();
             EXPECT_EQ(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).size(), calls);
         }},
        {"another row", [&] { Select(1); }},
        {"the same row", [&] { Select(0); }},
        {"the card's button", [&] { page->m_pDetailButton->DetailsButton->click(); }},
        {"a drive refresh", [&] { page->OnWidgetDisable(); }},
        {"a job", [&] { RunJob(page->VerifyPermissionButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tool(".calls"));
        UseFakeTool("   Volume Name:               Data\n");
        OpenCardOfTwoVolumes();
        ASSERT_TRUE(page->m_pDetailButton->isVisible());
        c.act();
        EXPECT_FALSE(page->m_pDetailButton->isVisible());
    }
}

// A click on a row whose volume has left the drive list selects nothing: the
// job buttons that the earlier selection (the startup volume) enabled must not
// act on that volume in place of the clicked one.
TEST_F(PermissionsPageTest, AClickOnAVolumeNoLongerListedSelectsNothing)
{
    UseFakeTool("   Volume Name:               Data\n");
    OpenCardOfTwoVolumes();
    ASSERT_TRUE(page->VerifyPermissionButton->isEnabled());
    ListVolume(QStringLiteral("/nonexistent"), "disk0s2", 1 << 20, true);
    emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(1), 0);
    EXPECT_FALSE(page->HasSelection());
    EXPECT_FALSE(page->m_pDetailButton->isVisible());
    QFile::remove(tool(".calls"));
    page->OnVerifyPermissionsButton();
    EXPECT_FALSE(page->JobRunning());
    EXPECT_TRUE(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).isEmpty());
}

// What the report names decides the journaling button; a report without a
// file-system line leaves the buttons and the instruction as the selection
// set them: both hidden, and the prompt to press the appropriate button.
TEST_F(PermissionsPageTest, JournalingChoice)
{
    const struct {
        const char* info;
        bool enable, disable;
        const char* instruction;   // in label_20
    } cases[] = {
        {"   File System Personality:  Journaled HFS+\n", false, true, "'Disable' "},
        {"   File System Personality:  HFS+\n", true, false, "'Enable' "},
        {"   File System Personality:  MS-DOS FAT32\n", true, false, "'Enable' "},
        {"", false, false, "appropriate "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        UseFakeTool(c.info);
        OpenPage(QStringLiteral("/nonexistent"), false, true);
        page->label_20->setText(QStringLiteral("before"));
        page->EnableJournalButton->show();
        page->DisableJournalButton->show();
        Select();
        EXPECT_EQ(Shown(page->EnableJournalButton), c.enable);
        EXPECT_EQ(Shown(page->DisableJournalButton), c.disable);
        EXPECT_TRUE(page->label_20->text().contains(QLatin1String(c.instruction))) << page->label_20->text().toStdString();
    }
}

// Stop ends this job's own command and no other process of the same name.
TEST_F(PermissionsPageTest, StopYesEndsOnlyTheJobsOwnCommand)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("");
    OpenPage(image, true, false);
    Select();
    WriteBytes(tool(".hold"), "");
    // Another program's verify, under the same name.
    QProcess other;
    other.start(tool(), {QStringLiteral("verifyPermissions"), QStringLiteral("/dev/other")});
    ASSERT_TRUE(other.waitForStarted());
    const qint64 otherPid = WaitForPid(QStringLiteral("other"));

    RunJob(page->VerifyPermissionButton, [&] {
        const qint64 ours = WaitForPid(QStringLiteral("disk0s2"));
        EXPECT_EQ(thread.RunningCommand(), ours);
        EXPECT_TRUE(Shown(page->StopButton_2));
        EXPECT_FALSE(Shown(page->VerifyPermissionButton));
        page->StopButton_2->click();
        EXPECT_TRUE(page->m_pCancelDialog->isVisible());
        EXPECT_TRUE(page->m_pCancelDialog->YesButton->isVisible());
        EXPECT_EQ(page->m_pCancelDialog->Info_lbl->text(),
                  QStringLiteral("\nAbort current process.\n\nDo you want to stop current process?"));
        page->m_pCancelDialog->YesButton->click();
        EXPECT_FALSE(Shown(page->StopButton_2));
        EXPECT_FALSE(page->VerifyPermissionButton->isEnabled()) << "no job is offered before this one ended";
    });
    EXPECT_TRUE(page->label_20->text().contains(QLatin1String("Process Aborted")));
    EXPECT_FALSE(page->label_20->text().contains(QLatin1String("Completed")));
    EXPECT_TRUE(page->VerifyPermissionButton->isEnabled());
    EXPECT_TRUE(page->RepairPermissionButton->isEnabled());
    EXPECT_TRUE(Shown(page->VerifyPermissionButton));
    EXPECT_TRUE(page->treeWidget->isEnabled());
    EXPECT_EQ(thread.RunningCommand(), 0);
    EXPECT_EQ(other.state(), QProcess::Running) << "another program's command was killed";
    EXPECT_EQ(other.processId(), otherPid);
    QFile::remove(tool(".hold"));
    EXPECT_TRUE(other.waitForFinished(kWaitMs));
    EXPECT_EQ(other.exitCode(), 0);
}

// "No" leaves the job running to its own end; a failing command shows its text.
TEST_F(PermissionsPageTest, PermissionJobResultsFollowTheCommand)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("");
    const struct {
        const char* name;
        bool repair;
        bool stopNo;
        const char* failText;   // null: the command succeeds
        const char* shown;
    } cases[] = {
        {"verify, stop, no", false, true, nullptr, "Process Completed"},
        {"verify fails", false, false, "Permissions differ on /usr/bin/true", "Process Failed"},
        {"repair", true, false, nullptr, "Process Completed"},
        {"repair fails", true, false, "repair refused", "Process Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPage(image, true, false);
        Select();
        QFile::remove(tool(".fail"));
        if (c.failText)
            WriteBytes(tool(".fail"), c.failText);
        if (c.stopNo)
            WriteBytes(tool(".hold"), "");
        RunJob(c.repair ? page->RepairPermissionButton : page->VerifyPermissionButton, [&] {
            if (!c.stopNo)
                return;
            WaitForPid(QStringLiteral("disk0s2"));
            page->StopButton_2->click();
            ASSERT_TRUE(page->m_pCancelDialog->isVisible());
            page->m_pCancelDialog->NoButton->click();
            EXPECT_FALSE(page->m_pCancelDialog->isVisible());
            QFile::remove(tool(".hold"));
        });
        const QString text = page->label_20->text();
        EXPECT_TRUE(text.contains(QLatin1String(c.shown))) << text.toStdString();
        if (c.failText) {
            EXPECT_TRUE(text.contains(QLatin1String(c.failText))) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("Completed")));
        }
        if (c.repair && c.failText) {   // repair changes the volume: a failure names its backup
            EXPECT_FALSE(thread.Backup().folder.isEmpty());
            EXPECT_TRUE(text.contains(thread.Backup().folder)) << text.toStdString();
        }
        EXPECT_TRUE(Shown(page->VerifyPermissionButton) && Shown(page->RepairPermissionButton));
        EXPECT_FALSE(Shown(page->StopButton) || Shown(page->StopButton_2));
    }
}

// A reload while a job runs that takes the chosen volume away: at the job's
// end Verify and Repair come back greyed, saying why, and a press answers
// instead of doing nothing.
TEST_F(PermissionsPageTest, AJobsEndAfterAReloadOffersNothingWithoutAChoice)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("");
    OpenPage(image, true, false);
    Select();
    ASSERT_TRUE(page->VerifyPermissionButton->isEnabled());
    WriteBytes(tool(".hold"), "");
    RunJob(page->VerifyPermissionButton, [&] {
        WaitForPid(QStringLiteral("disk0s2"));
        page->OnWidgetDisable();
        ListVolume(image, "disk0s3", quint64(QFileInfo(image).size()), true);
        page->OnLoadingDrive();
        QFile::remove(tool(".hold"));
    });
    EXPECT_FALSE(page->HasSelection());
    for (QPushButton* b : {page->VerifyPermissionButton, page->RepairPermissionButton}) {
        EXPECT_TRUE(Shown(b));
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->toolTip().isEmpty());
    }
    page->OnVerifyPermissionsButton();
    EXPECT_FALSE(page->JobRunning());
    EXPECT_TRUE(page->m_pCancelDialog->isVisible()) << "the press was answered";
    EXPECT_TRUE(page->m_pCancelDialog->Info_lbl->text().contains("The volume you chose, "))
        << page->m_pCancelDialog->Info_lbl->text().toStdString();
}

// The journaling result is what the command did, shown after it ran; the
// headers were in the backup before the command started.
TEST_F(PermissionsPageTest, JournalingJobsShowTheirOutcomeAfterTheCommand)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    const QByteArray volume = ExistingFileContents(image);
    const struct {
        const char* name;
        const char* info;
        bool enable;
        const char* failText;
        const char* shown;
        bool enableAfter;
    } cases[] = {
        {"enable", "   File System Personality:  HFS+\n", true, nullptr, "enabled", false},
        {"enable fails", "   File System Personality:  HFS+\n", true, "Journaling could not be started", "could not be enabled", true},
        {"disable", "   File System Personality:  Journaled HFS+\n", false, nullptr, "disabled", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseFakeTool(c.info);
        QFile::remove(tool(".fail"));
        if (c.failText)
            WriteBytes(tool(".fail"), c.failText);
        for (const char* f : {"header-primary", "header-alternate"})
            QFile::remove(seen() + QLatin1Char('/') + f);
        OpenPage(image, false, true);
        Select();
        QPushButton* button = c.enable ? page->EnableJournalButton : page->DisableJournalButton;
        ASSERT_TRUE(Shown(button));
        WriteBytes(tool(".hold"), "");
        RunJob(button, [&] {
            WaitForPid(QStringLiteral("disk0s2"));
            EXPECT_FALSE(page->label_20->text().contains(QLatin1String(c.enable ? "enabled" : "disabled")))
                << "the result was shown before the command ended";
            EXPECT_FALSE(Shown(page->EnableJournalButton) || Shown(page->DisableJournalButton))
                << "a job was offered while one runs";
            QFile::remove(tool(".hold"));
        });
        const QString text = page->label_20->text();
        EXPECT_TRUE(text.contains(QLatin1String(c.shown))) << text.toStdString();
        EXPECT_EQ(Shown(page->EnableJournalButton), c.enableAfter);
        EXPECT_EQ(Shown(page->DisableJournalButton), !c.enableAfter);
        EXPECT_EQ(FileContents(seen() + QStringLiteral("/header-primary")), volume.mid(1024, 512));
        EXPECT_EQ(FileContents(seen() + QStringLiteral("/header-alternate")), volume.mid(volume.size() - 1024, 512));
        if (c.failText) {
            EXPECT_TRUE(text.contains(QLatin1String(c.failText))) << text.toStdString();
            EXPECT_TRUE(text.contains(thread.Backup().folder)) << text.toStdString();
        }
        EXPECT_TRUE(page->treeWidget->isEnabled());
    }
}

// A drive-list reload keeps the list's rows and its choice, and the jobs
// offered for it stay usable (a press waits for the list's end).
TEST_F(PermissionsPageTest, ADriveRefreshKeepsTheListAndTheJobsOffered)
{
    UseFakeTool("");
    OpenPage(QStringLiteral("/nonexistent"), true, false);
    Select();
    ASSERT_TRUE(page->VerifyPermissionButton->isEnabled());
    page->OnWidgetDisable();
    EXPECT_EQ(page->treeWidget->topLevelItemCount(), 1);
    EXPECT_TRUE(page->VerifyPermissionButton->isEnabled());
    EXPECT_TRUE(page->RepairPermissionButton->isEnabled());
    EXPECT_TRUE(Shown(page->LoadingLabel) && Shown(page->ProgressLabel));
    EXPECT_EQ(page->LoadingLabel->text(), QStringLiteral("Refreshing Drive List.."));
    EXPECT_FALSE(page->JobRunning());
    page->OnLoadingDrive();
    EXPECT_FALSE(Shown(page->LoadingLabel) || Shown(page->ProgressLabel));
    // The fill itself showed what it does.
    EXPECT_EQ(page->LoadingLabel->text(), QStringLiteral("Gathering Drive Information.."));
    EXPECT_TRUE(page->LoadingLabel->font().italic());
    EXPECT_EQ(page->treeWidget->topLevelItemCount(), 1);
}

// A row clicked while the list reloads, and Verify pressed meanwhile: the
// button answers (it is not greyed); once the list stands the job runs on the
// start-up volume clicked, and is refused, saying why, for another volume.
TEST_F(PermissionsPageTest, VerifyPressedForARowClickedDuringAReloadIsAnsweredOnceTheListStands)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("");
    const quint64 bytes = quint64(QFileInfo(image).size());
    FakeStart start;
    ASSERT_TRUE(start.FinishLoads(1));
    const AtExit noPage([&] { page.reset(); });
    const struct {
        int row;
        bool startup;
    } cases[] = {{0, true}, {1, false}};
    int loads = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startup ? "the start-up volume" : "another volume");
        ListVolume(image, "disk0s2", bytes, true);
        AddVolume(3, image, "disk0s3", bytes, false);
        page = std::make_unique<PermissionsPage>();
        page->PermissionsButtonEnable();
        page->show();
        HotPlug();
        ASSERT_TRUE(start.LoadRunning(++loads));
        emit page->treeWidget->itemClicked(page->treeWidget->topLevelItem(c.row), 0);
        ASSERT_TRUE(page->VerifyPermissionButton->isEnabled()) << "Verify greyed for a row clicked during the reload";
        QSignalSpy ended(page.get(), &PermissionsPage::EnabledButton);
        page->VerifyPermissionButton->click();
        EXPECT_FALSE(page->JobRunning());
        ASSERT_TRUE(start.FinishLoads(loads));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->JobRunning() || page->m_pCancelDialog->isVisible(); }, kWaitMs))
            << "the press was dropped";
        EXPECT_EQ(page->SelectedId(), quint32(c.row + 2));
        if (c.startup) {
            EXPECT_TRUE(page->JobRunning());
            EXPECT_GT(WaitForPid(QStringLiteral("disk0s2")), 0);
            ASSERT_TRUE(!ended.isEmpty() || ended.wait(kWaitMs)) << "the job did not end";
        } else {
            EXPECT_FALSE(page->JobRunning());
            const QString notice =
                QString(page->m_pCancelDialog->Info_lbl->text()).remove(QChar(0x2060)).remove(QChar(0x200B));
            EXPECT_TRUE(notice.contains("only on the start-up volume")) << notice.toStdString();
            EXPECT_FALSE(page->VerifyPermissionButton->isEnabled());
        }
    }
}

// A locked volume asks for its passphrase here as on the repair page; a wrong
// one is said in this page's words, the volume is mounted all the same, and no
// details are read.
TEST_F(PermissionsPageTest, AWrongPassphraseSaysSoAndTheVolumeIsMounted)
{
    UseFakeTool("");
    ListLockedVolume();
    UnlockWith(QStringLiteral("wrong"));
    // Details would come later, from the reader.
    QSignalSpy read(page.get(), &PermissionsPage::VolumeRead);
    EXPECT_TRUE(page->m_pCancelDialog->isVisible());
    EXPECT_EQ(page->m_pCancelDialog->Info_lbl->text(),
              QStringLiteral("\nThe password entered might be wrong. Logical Volume failed to unlock.."));
    EXPECT_EQ(page->m_pCancelDialog->NoButton->text(), QStringLiteral("OK"));
    EXPECT_FALSE(page->m_pCancelDialog->YesButton->isVisible());
    page->m_pCancelDialog->NoButton->click();
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).contains("mount /dev/disk0s2"),
                                 kWaitMs);
    }();
    const QStringList calls = FakeToolCalls(tools.path(), QStringLiteral("diskutil"));
    EXPECT_TRUE(calls.contains("corestorage unlockVolume 5A1D3E7C-0000-4000-8000-00000000AB12 -stdinpassphrase"))
        << calls.join('\n').toStdString();
    EXPECT_TRUE(page->treeWidget->isEnabled());
    EXPECT_EQ(read.size(), 0) << "a locked volume's details were read";
    EXPECT_FALSE(page->VerifyPermissionButton->isEnabled());
}

// While a reload holds the drive list, opening the page does not wait for it:
// the list stays empty until the reload's end fills it.
TEST_F(PermissionsPageTest, AReloadInProgressIsNotWaitedFor)
{
    UseFakeTool("");
    ListVolume(QStringLiteral("/nonexistent"), "disk0s2", 1 << 20, false);
    QSemaphore gate;
    std::atomic<bool> holding{false};
    // A buggy page would wait here until the gate gives up, then list the volume.
    QWaitClass splash(nullptr,
                      [&] {
                          QMutexLocker lock(&DriveListLock());
                          holding = true;
                          gate.tryAcquire(1, 20000);
                      },
                      [] { return new QWidget(); }, 0);
    pWaitClass = &splash;
    splash.show();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(holding, kWaitMs); }();
    page = std::make_unique<PermissionsPage>();
    page->ShowVolume();
    EXPECT_EQ(page->treeWidget->topLevelItemCount(), 0);
    gate.release();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!splash.IsLoading(), kWaitMs); }();
    page->OnLoadingDrive();
    EXPECT_EQ(page->treeWidget->topLevelItemCount(), 1);
    page.reset();
    pWaitClass = nullptr;
}

// The shell's two tasks open the page in their mode; in journaling mode Next
// starts the journaling job the page offers.
TEST_F(PermissionsPageTest, TheShellsTasksOpenThePage)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("   File System Personality:  HFS+\n");
    ListVolume(image, "disk0s2", quint64(QFileInfo(image).size()), true);
    VellicorMainPage window;
    window.show();
    PermissionsPage* p = window.m_pPermissionsPage;
    const struct {
        const char* name;
        QPushButton* task;
        bool journaling;
        const char* prompt;
    } cases[] = {
        {"permissions", window.m_pMainWidget->m_pPermissionsButton, false, "wish to repair or permission"},
        {"journaling", window.m_pMainWidget->m_pJournalingButton, true, "wish to change file system Journaling"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.task->click();
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(bJournalButton, c.journaling);
        EXPECT_TRUE(p->label_20->text().contains(QLatin1String(c.prompt))) << p->label_20->text().toStdString();
        EXPECT_FALSE(p->Bottom_label->text().isEmpty());
        EXPECT_EQ(p->VerifyPermissionButton->isVisible(), !c.journaling);
        EXPECT_EQ(p->RepairPermissionButton->isVisible(), !c.journaling);
        EXPECT_FALSE(p->EnableJournalButton->isVisible() || p->DisableJournalButton->isVisible());
        EXPECT_EQ(p->treeWidget->topLevelItemCount(), 1);
        window.m_pBackButton->click();
        EXPECT_FALSE(p->isVisible());
    }
    window.m_pMainWidget->m_pJournalingButton->click();
    QSignalSpy read(p, &PermissionsPage::VolumeRead);
    emit p->treeWidget->itemClicked(p->treeWidget->topLevelItem(0), 0);
    ASSERT_TRUE(read.wait(kWaitMs));
    ASSERT_TRUE(p->EnableJournalButton->isVisible());
    QSignalSpy ended(p, &PermissionsPage::EnabledButton);
    window.OpenNextButtonClicked();
    EXPECT_TRUE(p->JobRunning());
    window.m_pBackButton->click();
    EXPECT_TRUE(p->isVisible()) << "Back left the page while its job runs";
    ASSERT_TRUE(ended.wait(kWaitMs));
    EXPECT_TRUE(p->label_20->text().contains(QLatin1String("enabled"))) << p->label_20->text().toStdString();
    EXPECT_TRUE(p->DisableJournalButton->isVisible());
    EXPECT_EQ(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).last(),
              QStringLiteral("enablejournal /dev/disk0s2"));
}

// This system has none of these tools: every permissions job ends with the
// stand-in's refusal, and nothing says it succeeded; the journaling jobs are
// not offered, and say why.
TEST_F(PermissionsPageTest, TheStandInsRefuseEveryJob)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    const QByteArray before = ExistingFileContents(image);
    OpenPage(image, true, false);
    Select();
    for (const auto& [verb, button] : {std::pair{"verifyPermissions", page->VerifyPermissionButton},
                                       std::pair{"repairPermissions", page->RepairPermissionButton}}) {
        SCOPED_TRACE(verb);
        RunJob(button);
        const QString text = page->label_20->text();
        EXPECT_TRUE(text.contains(QLatin1String("is not available on this system"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(verb))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("Completed"))) << text.toStdString();
    }
    OpenPage(image, true, true);
    Select();
    for (QPushButton* b : {page->EnableJournalButton, page->DisableJournalButton}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(b->toolTip().contains("cannot be turned on or off here")) << b->toolTip().toStdString();
        b->click();
        EXPECT_FALSE(page->JobRunning());
    }
    EXPECT_EQ(ExistingFileContents(image), before);
}

// Through the stand-in on real devices: the volume header's journaled bit
// decides which journaling job is offered.
TEST_F(PermissionsPageTest, LoopVolumesOfferTheirJournalingJob)
{
    HfsVolumeOptions options;
    options.blockSize = 4096;
    HfsJournalOptions journal;
    journal.transactions = {{{{0, 4096, {}, {}}}, {}, {}, {}}};
    options.journal = journal;
    HfsVolumeBuilder builder(options);
    builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("hello.txt"), "hello\n");
    const QString journaled = dir.file(QStringLiteral("journaled.img"));
    const HfsVolumeLayout written = builder.Write(journaled);
    ASSERT_TRUE(written.error.isEmpty()) << written.error.toStdString();
    const QString plain = XorrisoImage();
    ASSERT_FALSE(plain.isEmpty());

    const struct {
        QString image;
        bool journaled;
    } cases[] = {{journaled, true}, {plain, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        LoopDeviceLock hold;
        AttachedLoop loop(c.image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        QByteArray bsdName;
        for (const BlockMedium& m : ListWholeMedia())
            if (m.node == loop.node())
                bsdName = m.bsdName.toLatin1();
        ASSERT_FALSE(bsdName.isEmpty());
        ListVolume(loop.node(), bsdName, quint64(QFileInfo(c.image).size()), false);
        bJournalButton = true;
        page = std::make_unique<PermissionsPage>();
        page->JournaledButtonEnable();
        page->show();
        Select();
        EXPECT_EQ(Shown(page->DisableJournalButton), c.journaled);
        EXPECT_EQ(Shown(page->EnableJournalButton), !c.journaled);
        page.reset();
    }
}

} // namespace

namespace {

// A greyed Verify or Repair says why in its tool tip, and once a volume is
// chosen the page's line says it too.
TEST_F(PermissionsPageTest, GreyedPermissionButtonsSayWhy)
{
    OpenCardOfTwoVolumes();
    page->OfferPermissions(PermissionsPage::PermissionsOffer::NoVolume);
    for (QPushButton* b : {page->VerifyPermissionButton, page->RepairPermissionButton}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(b->toolTip().contains("Select a volume")) << b->toolTip().toStdString();
    }
    const struct {
        int row;
        bool offered;
    } cases[] = {{1, false}, {0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Select(c.row);
        for (QPushButton* b : {page->VerifyPermissionButton, page->RepairPermissionButton}) {
            EXPECT_EQ(b->isEnabled(), c.offered);
            EXPECT_EQ(b->toolTip().contains("start-up volume"), !c.offered) << b->toolTip().toStdString();
        }
        EXPECT_EQ(page->label_20->text().contains("start-up volume"), !c.offered)
            << page->label_20->text().toStdString();
    }
}

// A locked volume the tool finds unlocked already: the list is refilled under
// "Gathering Drive Information.." and the animation, then shown again.
TEST_F(PermissionsPageTest, AnAlreadyUnlockedVolumeReloadsTheListVisibly)
{
    // The unlock tool says nothing: the volume was unlocked already.
    WriteScript(tool(), "exit 0\n");
    fake = std::make_unique<ToolsDirOverride>(tools.path());
    ListLockedVolume();
    UnlockWith(QStringLiteral("secret"));
    EXPECT_EQ(page->m_pCancelDialog->Info_lbl->text(), QStringLiteral("\nLogical Volume already unlocked."));
    page->m_pCancelDialog->NoButton->click();
    EXPECT_TRUE(page->LoadingLabel->isVisible());
    EXPECT_EQ(page->LoadingLabel->text(), QStringLiteral("Gathering Drive Information.."));
    ASSERT_TRUE(page->ProgressLabel->isVisible() && page->ProgressLabel->movie());
    EXPECT_EQ(page->ProgressLabel->movie()->state(), QMovie::Running);
    EXPECT_EQ(page->treeWidget->topLevelItemCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->treeWidget->topLevelItemCount() == 1 && !page->LoadingLabel->isVisible(); }, kWaitMs));
    EXPECT_FALSE(page->ProgressLabel->isVisible());
}

} // namespace

namespace {

// The stand-in's name of the whole medium on `node` (/dev/loop3 -> disk5).
QByteArray StandInName(const QString& node)
{
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            return m.bsdName.toLatin1();
    return QByteArray();
}

// Enable and Disable are greyed whenever they cannot act, their tool tips say
// why, and a reload that takes the chosen volume away says so on the page.
TEST_F(PermissionsPageTest, JournalingButtonsSayWhyTheyCannotAct)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("   File System Personality:  HFS+\n");
    const struct {
        const char* what;
        bool readOnly;
        const char* why;   // nullptr: offered
    } cases[] = {{"writable", false, nullptr}, {"read-only device", true, "read-only device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopDeviceLock hold;
        AttachedLoop loop(image, false, c.readOnly);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        const QByteArray bsdName = StandInName(loop.node());
        ASSERT_FALSE(bsdName.isEmpty());
        ListVolume(loop.node(), bsdName, quint64(QFileInfo(image).size()), false);
        bJournalButton = true;
        page = std::make_unique<PermissionsPage>();
        page->JournaledButtonEnable();
        page->show();
        EXPECT_FALSE(page->EnableJournalButton->isEnabled()) << "offered with nothing chosen";
        EXPECT_TRUE(page->EnableJournalButton->toolTip().contains("Select a volume"));
        Select();
        ASSERT_TRUE(Shown(page->EnableJournalButton));
        EXPECT_EQ(page->EnableJournalButton->isEnabled(), c.why == nullptr);
        EXPECT_EQ(page->EnableJournalButton->toolTip(), c.why ? page->JournalingRefusal() : QString());
        if (c.why) {
            EXPECT_TRUE(page->EnableJournalButton->toolTip().contains(c.why));
            EXPECT_TRUE(page->label_20->text().contains(c.why)) << page->label_20->text().toStdString();
        }

        page->OnWidgetDisable();
        ListVolume(loop.node(), bsdName, quint64(QFileInfo(image).size()) / 2, false);
        page->OnLoadingDrive();
        for (QPushButton* b : {page->EnableJournalButton, page->DisableJournalButton}) {
            EXPECT_FALSE(b->isEnabled()) << "offered after a reload with nothing chosen";
            EXPECT_TRUE(b->toolTip().contains("Select a volume")) << b->toolTip().toStdString();
        }
        EXPECT_TRUE(page->label_20->text().contains("The volume you chose, "))
            << page->label_20->text().toStdString();
        page.reset();
    }
}

// On a loop device the journaling failure and the backup folder name the
// device as this system does, never by the stand-in's diskN.
TEST_F(PermissionsPageTest, AJournalingFailureNamesTheSystemsDevice)
{
    const QString image = XorrisoImage();
    ASSERT_FALSE(image.isEmpty());
    UseFakeTool("   File System Personality:  HFS+\n");
    LoopDeviceLock hold;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QByteArray bsdName = StandInName(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());
    WriteBytes(tool(".fail"), "Journaling could not be started on /dev/" + bsdName + " (whole disk " + bsdName + ")");
    ListVolume(loop.node(), bsdName, quint64(QFileInfo(image).size()), false);
    bJournalButton = true;
    page = std::make_unique<PermissionsPage>();
    page->JournaledButtonEnable();
    page->show();
    Select();
    ASSERT_TRUE(page->EnableJournalButton->isEnabled()) << page->EnableJournalButton->toolTip().toStdString();
    RunJob(page->EnableJournalButton);
    const QString text = page->label_20->text();
    EXPECT_TRUE(text.contains("could not be enabled")) << text.toStdString();
    EXPECT_TRUE(text.contains("started on " + loop.node() + " (whole disk " + QFileInfo(loop.node()).fileName()))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("\\bdisk\\d"))) << text.toStdString();
    const QString folder = QFileInfo(thread.Backup().folder).fileName();
    EXPECT_TRUE(folder.startsWith(QFileInfo(loop.node()).fileName() + "-")) << folder.toStdString();
    page.reset();
}

} // namespace
