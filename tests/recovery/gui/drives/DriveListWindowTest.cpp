// The drive list window over a synthetic drive list, and over this machine's
// own list with a FAT32 loop device attached.
#include "ScopeGuards.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/CustomSlidesWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/app/MainChrome.h"

#include "TestSupport.h"
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanSummary.h"
#include "recovery/gui/app/GuiTestSupport.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/drives/DriveInformationDlg.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "recovery/gui/settings/QPreferencesMainWindow.h"
#include "ui/PathText.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QMap>
#include <QMutexLocker>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

// One record of a synthetic list. The tests fill it by position, so the order of the fields
// matters. The parent is the 1-based place of another entry, or 0 for a whole disk. Without a path
// the window cannot follow a chosen volume from one list to the next.
struct DriveDesc {
    quint32 parent;
    const char* name;
    quint8 noVolume = 0;
    quint8 hidden = 0;
    quint8 encrypted = 0;
    quint8 unlocked = 0;
    quint8 external = 0;
    const char* path = nullptr;   // the device path; an image's, as no such medium exists
};

// Replaces the global list; ids count from 1 in the given order.
void SetDriveList(const QList<DriveDesc>& descs)
{
    // The lock is held from the freeing to the last append, so no other holder of it sees an empty
    // or half-filled list. Every Drive pointer taken before this call is dead after it,
    // App().m_pCurrentDrive included.
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
    for (const DriveDesc& desc : descs) {
        auto* d = new Drive();
        d->dwParentId = desc.parent;
        d->dwKind = 1;
        d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, QString::fromUtf8(desc.name));
        d->bFreeOrSystem = desc.noVolume;
        d->bHidden = desc.hidden;
        d->bCoreStorage = desc.encrypted;
        d->bCoreStorageUnlocked = desc.unlocked;
        d->bExternal = desc.external;
        if (desc.path)
            d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, QString::fromUtf8(desc.path));
        // Each record gets the same identifier, encrypted or not. The passphrase test expects
        // exactly this text among the arguments of the unlock command.
        SetTextField(reinterpret_cast<char*>(d->CoreStorageInfo), sizeof d->CoreStorageInfo, 63,
                     "4C1A2F1E-0000-4000-8000-00000000CAFE");
        AppendToDriveList(d);
        // The whole disk comes first in the lists and so gets id 1, which is why the volumes name
        // 1 as their parent. A record inserted ahead of others shifts their ids, so an id does not
        // identify a volume across two lists.
        d->dwId = dwGlobalId++;
    }
}

QStringList TileNames(const DriveListWindow& w)
{
    QStringList names;
    for (const CustomDriveWidget* tile : w.Tiles())
        names << tile->m_pNameEdit->text();
    return names;
}

// Both parts have to match, because an optical drive's number can equal a volume's id. A volume's
// tile has an empty key; a disc's key is its size in bytes as text, such as "734003200".
CustomDriveWidget* TileById(const DriveListWindow& w, const QString& id, const QString& key = QString())
{
    for (CustomDriveWidget* tile : w.Tiles())
        if (tile->DriveId() == id && tile->DriveKey() == key)
            return tile;
    return nullptr;
}

// Returns the first tile with this name, so it suits lists whose names differ. It returns null
// when there is none, and tests use that to check that a device has gone.
CustomDriveWidget* TileNamed(const DriveListWindow& w, const QString& name)
{
    for (CustomDriveWidget* tile : w.Tiles())
        if (tile->m_pNameEdit->text() == name)
            return tile;
    return nullptr;
}

// Collects the texts of the modal dialogs and answers the password dialog.
class DialogRecorder
{
public:
    // Installs itself as the process-wide answerer of modal dialogs. The default presses Cancel in
    // the password dialog; with "UnlockButton" and a passphrase it plays a user who unlocks.
    explicit DialogRecorder(const char* passwordButton = "CancelButton", const QString& passphrase = QString())
    {
        // The lambda keeps the recorder's own address and the button name's pointer, so the
        // recorder must stay where it is while installed and the name must be a literal or outlive
        // it.
        SetModalAnswerer([=](QDialog& dialog) {
            // Each entry starts with the dialog's object name and a colon, so a test can filter
            // for "DriveInformationDialog:" and leave out notices that depend on the machine.
            // White space is collapsed, so expected texts are written on one line.
            QString text = dialog.objectName() + ':';
            for (const QTextEdit* edit : dialog.findChildren<QTextEdit*>())
                text += WithoutPathMarks(edit->toPlainText()).simplified();
            seen << text;
            // The passphrase goes in before the button is pressed, since the press is what makes
            // the dialog use it. Dialogs without such a field or button are merely recorded and
            // accepted.
            if (auto* field = dialog.findChild<QLineEdit*>("PasswordLineEdit"))
                field->setText(passphrase);
            if (auto* button = dialog.findChild<QPushButton*>(passwordButton))
                button->click();
            return int(QDialog::Accepted);
        });
    }
    // Clears the answerer instead of restoring an earlier one. Recorders therefore follow each
    // other in separate scopes: after an inner one ends, an outer one would no longer be called.
    ~DialogRecorder() { SetModalAnswerer({}); }

    QStringList seen;
};

// Undoes the global state that the tests leave in App(). The windows are locals of the test
// bodies, so they are already destroyed when TearDown frees the records their tiles stand for.
class DriveListWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        delete App().m_pOpticalContext;
        App().m_pOpticalContext = nullptr;
        // The current drive points into the list just freed, so it has to be cleared before the
        // next test builds a window or compares it with null.
        App().m_pCurrentDrive = nullptr;
        App().bOpticalSource = 0;
    }
};

} // namespace

TEST_F(DriveListWindowTest, OffersOnlyScannableVolumesThenTheLostVolumeTile)
{
    App().strRunTogetherName = "Salvora";
    // Left out are the parentless disk, the entry without a volume, the hidden one and "sALVORA",
    // which equals strRunTogetherName apart from case. "Salvora Backup" stays, as the whole name
    // must match. "Locked" is offered although it has no volume yet, because it is encrypted and
    // still closed; "Open Again" has the same flags but is unlocked, and is dropped.
    SetDriveList({{0, "Whole Disk"},
                  {1, "Data"},
                  {1, "FreeSpace1", 1},
                  {1, "Hidden", 0, 1},
                  {1, "Locked", 1, 0, 1, 0},
                  {1, "Open Again", 1, 0, 1, 1},
                  {1, "sALVORA"},
                  {1, "Salvora Backup", 0, 0, 0, 0, 1}});
    DriveListWindow w;
    EXPECT_EQ(TileNames(w), (QStringList{"Data", "Locked", "Salvora Backup", "Can't Find Volume"}));
    // "10000" is the fixed id of the lost-volume tile, which names no record of the list. It comes
    // last when the window is first built; tiles added by a later refresh go after it.
    EXPECT_EQ(w.Tiles().last()->DriveId(), "10000");
    EXPECT_TRUE(w.Tiles()[2]->m_pDriveButton->styleSheet().contains("img_ExternalDriveSelected.png"));
    EXPECT_TRUE(w.Tiles()[0]->m_pDriveButton->styleSheet().contains("DriveWindow/img_DriveHover.png"));
}

TEST_F(DriveListWindowTest, PagesOfThreeWithArrowsOnlyWhereThereIsMore)
{
    struct Case {
        int volumes;
        int pages;
    };
    // The lost-volume tile takes a place too, so the page count is (volumes + 1) / 3 rounded up: 2
    // volumes make 3 tiles and one page, 3 volumes make 4 tiles and already need a second.
    for (const Case c : {Case{0, 1}, Case{2, 1}, Case{3, 2}, Case{8, 3}}) {
        SCOPED_TRACE(c.volumes);
        QList<DriveDesc> list{{0, "Disk"}};
        for (int i = 0; i < c.volumes; ++i)
            list << DriveDesc{1, "Volume"};
        SetDriveList(list);
        DriveListWindow w;
        w.show();
        EXPECT_EQ(w.SlidesWidget()->count(), c.pages);
        EXPECT_EQ(w.SlidesWidget()->currentIndex(), 0);
        EXPECT_FALSE(w.PrevPageButton()->isVisible());
        EXPECT_EQ(w.NextPageButton()->isVisible(), c.pages > 1);
        // tiles sit in columns 1, 3 and 5 of their page
        for (int i = 0; i < w.Tiles().size(); ++i) {
            // Tile i is on page i / 3, in grid column 1 + 2 * (i % 3). Tile 4, for example, is on
            // page 1 in column 3.
            QWidget* page = w.SlidesWidget()->widget(i / 3);
            auto* grid = static_cast<QGridLayout*>(page->layout());
            int row, column, rows, columns;
            grid->getItemPosition(grid->indexOf(w.Tiles()[i]), &row, &column, &rows, &columns);
            EXPECT_EQ(column, 1 + 2 * (i % 3));
        }
    }
}

TEST_F(DriveListWindowTest, SelectionSetsTheSourceAndTheDeepScanPanel)
{
    SetDriveList({{0, "Disk"}, {1, "Data"}});
    DriveListWindow w;
    w.show();
    CustomDriveWidget* volume = TileNamed(w, "Data");
    CustomDriveWidget* lost = TileById(w, "10000");
    ASSERT_TRUE(volume && lost);

    volume->m_pDriveButton->click();
    EXPECT_EQ(w.SelectedId(), volume->DriveId());
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    // The whole disk has id 1 and "Data" id 2. The current drive is the list's record itself, so
    // the choice lasts no longer than the list does.
    EXPECT_EQ(App().m_pCurrentDrive->dwId, 2u);
    EXPECT_TRUE(volume->m_pDriveButton->isChecked());
    EXPECT_TRUE(volume->m_pInfoButton->isVisible());
    EXPECT_TRUE(volume->m_pNameEdit->styleSheet().contains("rgb(0, 168, 255)"));
    EXPECT_EQ(App().bImageSource, 0);

    volume->m_pDriveButton->click();   // again: still selected
    EXPECT_TRUE(volume->m_pDriveButton->isChecked());

    lost->m_pDriveButton->click();
    EXPECT_EQ(w.SelectedId(), "10000");
    EXPECT_FALSE(volume->m_pDriveButton->isChecked());
    EXPECT_FALSE(volume->m_pInfoButton->isVisible());
    EXPECT_FALSE(lost->m_pInfoButton->isVisible());

    // A reload forgets a choice it cannot follow to a device.
    volume->m_pDriveButton->click();
    // These records have no device path, so the rebuild has nothing by which to find "Data" again.
    // It has to clear the current drive along with the selection, or a scan could start from a
    // choice no longer shown.
    w.RebuildLayout();
    EXPECT_EQ(w.SelectedId(), "");
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    // Created only now, so that the dialog counted below is the one Scan brings up with nothing
    // chosen.
    DialogRecorder dialogs;
    w.ScanButton()->click();
    ASSERT_EQ(dialogs.seen.size(), 1);
    EXPECT_TRUE(dialogs.seen[0].contains("Select location you want to check"));
}

TEST_F(DriveListWindowTest, DiscTileWithAVolumesIdSelectsTheDisc)
{
    SetDriveList({{0, "Disk"}, {1, "Data"}});
    {
        // The optical context is shared like the drive list and is replaced under the same lock.
        // App() holds the new one from here on, and TearDown deletes it.
        QMutexLocker lock(&DriveListLock());
        auto* context = new OpticalDriveContext;
        auto* disc = new OpticalDeviceRecord;
        disc->bDriveNumber = 2;   // the same number as the volume's id
        disc->nMediaPresent = 1;
        // 700 * 1,048,576 bytes, hence "700 MB" on the tile. The same number as text is the key
        // that tells this disc from the volume with id 2.
        disc->qwDiscSize = 734003200;
        disc->pDiscInfo = new OpticalDiscInfo;
        qstrcpy(disc->pDiscInfo->FileSystemName, "ISO 9660");
        // The spaces around the name must not reach the tile, which shows "PHOTOS".
        qstrcpy(disc->VolumeName, "  PHOTOS  ");
        context->pFirstDrive = disc;
        context->bDriveCount = 1;
        delete App().m_pOpticalContext;
        App().m_pOpticalContext = context;
    }
    DriveListWindow w;
    w.show();
    CustomDriveWidget* disc = TileById(w, "2", "734003200");
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->m_pNameEdit->text(), "PHOTOS\n700 MB ISO 9660");
    EXPECT_TRUE(disc->m_pDriveButton->styleSheet().contains("img_CDDrive"));

    disc->m_pDriveButton->click();
    // The two kinds of source exclude each other: choosing a disc sets bOpticalSource and the
    // selected optical record, and leaves no current drive. "Data" also has id 2, so a selection
    // by id alone would check its tile as well.
    EXPECT_EQ(App().bOpticalSource, 1);
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pOpticalContext->pSelectedDrive, App().m_pOpticalContext->pFirstDrive);
    EXPECT_FALSE(TileNamed(w, "Data")->m_pDriveButton->isChecked());

    // There is no device behind it: the scan says so and does not start.
    DialogRecorder dialogs;
    // A started scan puts a new window into m_pScanResults. The tests compare this pointer before
    // and after a press to see whether one began.
    ScanResults* before = App().m_pScanResults;
    w.ScanButton()->click();
    ASSERT_EQ(dialogs.seen.size(), 1);
    EXPECT_TRUE(dialogs.seen[0].contains("could not be opened"));
    EXPECT_EQ(App().m_pScanResults, before);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(DriveListWindowTest, ScanOfAVolumeHandsOverToANewResultsWindow)
{
    SetDriveList({{0, "Disk"}, {1, "Data"}});
    DriveListWindow w;
    w.show();
    TileNamed(w, "Data")->m_pDriveButton->click();
    ScanResults* before = App().m_pScanResults;
    w.ScanButton()->click();
    EXPECT_NE(App().m_pScanResults, before);
    EXPECT_TRUE(App().m_pScanResults->isVisible());
    EXPECT_FALSE(w.isVisible());
    // The results window outlives the drive list window and the fixture does not free it, so the
    // test deletes it and clears the pointer itself.
    delete App().m_pScanResults;
    App().m_pScanResults = nullptr;
}

TEST_F(DriveListWindowTest, LockedVolumeAsksForThePassphraseAndNeverSelects)
{
    SetDriveList({{0, "Disk"}, {1, "Locked", 0, 0, 1, 0}});
    TempDir tools;
    const QString log = tools.file("calls");
    // A stand-in that prints nothing: that is a failure, not "already unlocked".
    QFile script(tools.file("diskutil"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The arguments overwrite the log as its first line, then standard input is appended from the
    // second line on. Both go into the file, so the caller reads nothing from the script's output.
    script.write(QString("#!/bin/sh\necho \"$@\" > '%1'\ncat >> '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    qputenv("SALVORA_TOOLS_DIR", tools.path().toUtf8());

    DriveListWindow w;
    w.show();
    CustomDriveWidget* locked = TileNamed(w, "Locked");
    {
        // Cancelling must leave no trace: no second dialog, no selection, no current drive, and
        // the button, which a click would normally check, unchecked again.
        DialogRecorder cancel("CancelButton");
        locked->m_pDriveButton->click();
        EXPECT_EQ(cancel.seen.size(), 1);
    }
    EXPECT_EQ(w.SelectedId(), "");
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_FALSE(locked->m_pDriveButton->isChecked());
    {
        DialogRecorder unlock("UnlockButton", "s3cret pass");
        locked->m_pDriveButton->click();
        // The first entry is the password dialog, the second the notice that unlocking failed. The
        // locked volume must remain unselected after that too.
        ASSERT_EQ(unlock.seen.size(), 2);
        EXPECT_TRUE(unlock.seen[1].contains("failed to unlock")) << unlock.seen[1].toStdString();
    }
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = calls.readAll().split('\n');
    // Command-line arguments can be read by other processes of the machine, so the passphrase may
    // appear in the second line, which came through standard input, but not in the first.
    EXPECT_EQ(lines.value(0), "corestorage unlockVolume 4C1A2F1E-0000-4000-8000-00000000CAFE -stdinpassphrase");
    EXPECT_EQ(lines.value(1), "s3cret pass");   // on standard input only
    EXPECT_FALSE(lines.value(0).contains("s3cret"));
    EXPECT_EQ(w.SelectedId(), "");
    qunsetenv("SALVORA_TOOLS_DIR");
}

TEST_F(DriveListWindowTest, DeepScanPanelOnlyForADriveAndAlwaysOffAfterASelection)
{
    // The bundle value is set before the window is built, and the panel is then expected to exist.
    // The other tests that use the switch begin the same way.
    Bundle bundle(Values{{"DeepScanSlider", true}});
    SetDriveList({{0, "Disk"}, {1, "Data"}, {1, "Other"}});
    DriveListWindow w;
    w.show();
    ASSERT_NE(w.DeepScanPanel(), nullptr);
    TileNamed(w, "Data")->m_pDriveButton->click();
    EXPECT_TRUE(w.DeepScanPanel()->isVisible());

    // Setting the slider's value does not by itself count as the user's choice here; the test
    // calls OnSetSliderImage afterwards, as a handler would be, and that carries the value over to
    // App().bDeepScanSwitch.
    w.DeepScanSwitchWidget()->setValue(100);
    w.OnSetSliderImage();
    EXPECT_EQ(App().bDeepScanSwitch, 1);
    // Choosing another volume turns the switch off in both places, the global flag and the slider,
    // while the panel stays. A deep scan asked for one volume must not carry over to the next.
    TileNamed(w, "Other")->m_pDriveButton->click();
    EXPECT_EQ(App().bDeepScanSwitch, 0);
    EXPECT_EQ(w.DeepScanSwitchWidget()->value(), 0);
    EXPECT_TRUE(w.DeepScanPanel()->isVisible());

    TileById(w, "10000")->m_pDriveButton->click();
    EXPECT_FALSE(w.DeepScanPanel()->isVisible());
}

// A click while the list is being rebuilt chooses nothing yet (the records
// are being freed); once the list stands, the clicked device is chosen.
TEST_F(DriveListWindowTest, DuringAReloadAClickIsTakenOnceTheListStands)
{
    const QList<DriveDesc> before = {{0, "Disk", 0, 0, 0, 0, 0, "/img/disk.dmg"},
                                     {1, "Data", 0, 0, 0, 0, 0, "/img/data.dmg"},
                                     {1, "Other", 0, 0, 0, 0, 0, "/img/other.dmg"}};
    SetDriveList(before);
    DialogRecorder notices; // whether no drive of this machine can be read is the machine's
    DriveListWindow w;
    w.show();
    TileNamed(w, "Other")->m_pDriveButton->click();
    ASSERT_NE(App().m_pCurrentDrive, nullptr);

    // A refresh has two halves: OnWidgetDisable raises bImagingFlag before the records go, and
    // OnLoadingDrive lowers it once the new list stands. Clicks in between may change what the
    // tiles show but must not touch a record.
    w.OnWidgetDisable();
    EXPECT_EQ(App().bImagingFlag, 1);
    EXPECT_TRUE(w.ScanButton()->isEnabled()) << "a press is taken once the list stands";
    // Cleared by hand so that the check after the click can tell "nothing was chosen" from "the
    // earlier choice is still there".
    App().m_pCurrentDrive = nullptr;
    TileNamed(w, "Data")->m_pDriveButton->click();
    EXPECT_EQ(App().m_pCurrentDrive, nullptr) << "no record is chosen while the list is rebuilt";
    EXPECT_TRUE(TileNamed(w, "Data")->m_pDriveButton->isChecked());
    EXPECT_FALSE(TileNamed(w, "Other")->m_pDriveButton->isChecked());
    // Its "i" is there to press, and the press is answered once the list stands.
    ASSERT_TRUE(TileNamed(w, "Data")->m_pInfoButton->isVisibleTo(&w));
    TileNamed(w, "Data")->m_pInfoButton->click();
    EXPECT_TRUE(notices.seen.filter("DriveInformationDialog:").isEmpty());

    // "New" is put ahead of the old volumes, so "Data" moves from id 2 to id 3. The pending click
    // can be honoured only by following the device path; by id it would end up on "New".
    SetDriveList(QList<DriveDesc>{before[0], {1, "New", 0, 0, 0, 0, 0, "/img/new.dmg"}} + before.mid(1));
    w.OnLoadingDrive();
    // Runs what the window left on the event queue, so the checks below see the finished refresh.
    QCoreApplication::processEvents();
    EXPECT_EQ(App().bImagingFlag, 0);
    EXPECT_TRUE(w.ScanButton()->isEnabled());
    // The list itself now reads New, Data, Other. The tiles keep their old order, the lost-volume
    // tile included, and the new device is appended.
    EXPECT_EQ(TileNames(w), (QStringList{"Data", "Other", "Can't Find Volume", "New"})) << "new tiles come after";
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(GetUtf16Field(App().m_pCurrentDrive->DisplayName, sizeof App().m_pCurrentDrive->DisplayName,
                            App().m_pCurrentDrive->dwNameBytes),
              QStringLiteral("Data"));
    EXPECT_EQ(w.SelectedId(), TileNamed(w, "Data")->DriveId());
    const QStringList described = notices.seen.filter("DriveInformationDialog:");
    ASSERT_EQ(described.size(), 1) << notices.seen.join(" | ").toStdString();
    EXPECT_TRUE(described[0].contains("Volume Name : Data")) << described[0].toStdString();
}

// A device comes or goes while the user looks at the list: the page shown
// stays with its tiles in their places (a gone one's place left empty, new
// ones after them), and so does the chosen tile while its device is there,
// with the deep-scan switch the user turned on; nothing else is chosen in its place.
TEST_F(DriveListWindowTest, ARefreshKeepsThePageAndTheChosenDevice)
{
    Bundle bundle(Values{{"DeepScanSlider", true}});
    // Four volumes and the lost-volume tile make two pages: A, B and C on the first, D and the
    // lost-volume tile on the second. Each case starts from this list with a new window.
    const QList<DriveDesc> before = {{0, "Disk", 0, 0, 0, 0, 0, "/img/disk.dmg"},
                                     {1, "A", 0, 0, 0, 0, 0, "/img/a.dmg"},
                                     {1, "B", 0, 0, 0, 0, 0, "/img/b.dmg"},
                                     {1, "C", 0, 0, 0, 0, 0, "/img/c.dmg"},
                                     {1, "D", 0, 0, 0, 0, 0, "/img/d.dmg"}};
    const DriveDesc added{1, "New", 0, 0, 0, 0, 0, "/img/new.dmg"};
    struct Case {
        const char* what;
        const char* chosen;          // tile name clicked; null: none
        int page;                    // page shown before the refresh
        QList<DriveDesc> after;
        const char* stillChosen;     // null: nothing chosen after it
        int pageAfter;
    } cases[] = {
        {"a new device ahead of the chosen one", "D", 1, QList<DriveDesc>{before[0], added} + before.mid(1), "D", 1},
        {"a new device at the end", "D", 1, before + QList<DriveDesc>{added}, "D", 1},
        {"a new device, nothing chosen", nullptr, 1, before + QList<DriveDesc>{added}, nullptr, 1},
        {"a new device, the lost-volume tile chosen", "Can't Find Volume", 1, before + QList<DriveDesc>{added},
         "Can't Find Volume", 1},
        {"the chosen device gone", "D", 1, before.mid(0, 4), nullptr, 1},
        {"a new device ahead of the chosen one on the first page", "C", 0,
         QList<DriveDesc>{before[0], added} + before.mid(1), "C", 0},
        {"a device gone ahead of the page looked at, nothing chosen", nullptr, 1,
         QList<DriveDesc>{before[0]} + before.mid(2), nullptr, 1},
        {"a device gone on the page looked at, another ahead of it new", "D", 1,
         QList<DriveDesc>{before[0], added} + before.mid(1, 2) + before.mid(4), "D", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDriveList(before);
        DialogRecorder notices;
        DriveListWindow w;
        w.show();
        w.SlidesWidget()->setCurrentIndex(c.page);
        for (CustomDriveWidget* tile : w.Tiles())
            if (c.chosen && tile->m_pNameEdit->text() == QLatin1String(c.chosen))
                tile->m_pDriveButton->click();
        // The tiles of the page in view, by place (0, 1, 2), as the user saw them.
        QMap<int, QPointer<CustomDriveWidget>> seen;
        for (int i = 0; i < w.Tiles().size(); ++i)
            if (i / 3 == c.page)
                seen.insert(i % 3, w.Tiles()[i]);
        // The lost-volume tile has no deep-scan panel, so the switch is turned on only where a
        // real volume is chosen.
        const bool volume = c.chosen && QLatin1String(c.chosen) != QLatin1String("Can't Find Volume");
        if (volume) {
            w.DeepScanSwitchWidget()->setValue(100);
            w.OnSetSliderImage();
            ASSERT_EQ(App().bDeepScanSwitch, 1);
        }
        SetDriveList(c.after);
        w.OnLoadingDrive();
        QCoreApplication::processEvents();
        // The switch must survive only together with its volume. With D gone, the flag, the slider
        // and the panel all have to go back to off; with D kept under a new id, all three stay on.
        const bool keptVolume = c.stillChosen && volume;
        EXPECT_EQ(App().bDeepScanSwitch, keptVolume ? 1 : 0);
        EXPECT_EQ(w.DeepScanSwitchWidget()->value() == 100, keptVolume);
        EXPECT_EQ(w.DeepScanPanel()->isVisible(), keptVolume);
        EXPECT_EQ(w.SlidesWidget()->currentIndex(), c.pageAfter);
        EXPECT_EQ(w.PrevPageButton()->isVisible(), c.pageAfter > 0);
        if (c.pageAfter == c.page) {
            // Looks up each remembered place in the grid of the page now shown: places 0, 1 and 2
            // are columns 1, 3 and 5 of row 0. A tile that is still in the window must be at its
            // old place, and a gone one's cell must be empty, for which itemAtPosition gives null.
            const auto* grid = static_cast<QGridLayout*>(w.SlidesWidget()->currentWidget()->layout());
            for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
                SCOPED_TRACE(it.key());
                QLayoutItem* item = grid->itemAtPosition(0, 1 + 2 * it.key());
                QWidget* now = item ? item->widget() : nullptr;
                const bool stays = it.value() && w.Tiles().contains(it.value().data());
                EXPECT_EQ(now, stays ? it.value().data() : nullptr) << "a tile moved, or another took a gone one's place";
            }
        }
        QStringList checked;
        for (const CustomDriveWidget* tile : w.Tiles())
            if (tile->m_pDriveButton->isChecked())
                checked << tile->m_pNameEdit->text();
        EXPECT_EQ(checked, c.stillChosen ? QStringList{c.stillChosen} : QStringList{});
        if (c.stillChosen && QLatin1String(c.stillChosen) != QLatin1String("Can't Find Volume")) {
            ASSERT_NE(App().m_pCurrentDrive, nullptr);
            EXPECT_EQ(GetUtf16Field(App().m_pCurrentDrive->DisplayName, sizeof App().m_pCurrentDrive->DisplayName,
                                    App().m_pCurrentDrive->dwNameBytes),
                      QLatin1String(c.stillChosen));
            // The name alone could still be read from an old record. Looking the id up in the list
            // and getting the same address shows that the choice was moved to the record that
            // replaced it.
            EXPECT_EQ(FindDrive(App().m_pCurrentDrive->dwId), App().m_pCurrentDrive) << "a record of the new list";
            EXPECT_EQ(w.SelectedId(), TileNamed(w, c.stillChosen)->DriveId());
        } else if (!c.stillChosen) {
            EXPECT_EQ(App().m_pCurrentDrive, nullptr);
            EXPECT_EQ(w.SelectedId(), "");
        }
    }
}

TEST_F(DriveListWindowTest, CaptionIsTheTopStripOfTheWindow)
{
    DriveListWindow w;
    // The strip is 920 by 67 pixels, counted from 0: 919 and 66 are its last column and row, while
    // 920 and 67 lie outside.
    EXPECT_TRUE(w.IsPointInCaption({919, 66}));
    EXPECT_FALSE(w.IsPointInCaption({920, 10}));
    EXPECT_FALSE(w.IsPointInCaption({10, 67}));
}

TEST_F(DriveListWindowTest, ComingBackReloadsWhenDrivesChangedMeanwhile)
{
    SetDriveList({{0, "Whole Disk"}, {1, "Data"}});
    DriveListWindow w;
    QSignalSpy reloads(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh);
    // As the results window leaves it on going back.
    GlobalApp& app = App();
    app.bScanWindowBusy = app.bBusy = app.bImageListShown = app.bOpticalScanRunning = 0;
    // The order 0, 1 matters because the spy counts over both rounds: nothing is emitted in the
    // first, and the one signal of the second makes the count 1. The pending flag is used up each
    // time, so a later return does not reload again.
    for (quint8 pending : {0, 1}) {
        App().bRefreshPending = pending;
        w.OnThisPage();
        EXPECT_EQ(reloads.count(), pending) << "pending " << int(pending);
        EXPECT_EQ(App().bRefreshPending.load(), 0);
        w.hide();
    }
}

TEST_F(DriveListWindowTest, SizeTextsOfDiscs)
{
    // Two decimals are cut, not rounded, and trailing zeros go: 1023 bytes are 0.999 KB and read
    // "0.99 KB", while 1,610,612,736 bytes are exactly 1.5 GB. Less than a kilobyte is still given
    // in KB.
    const std::pair<quint64, const char*> cases[] = {
        {1023, "0.99 KB"}, {1048576, "1 MB"}, {4700000000ULL, "4.37 GB"}, {1610612736, "1.5 GB"}, {734003200, "700 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(DriveListWindow::FormatSizeText(c.first), c.second);
}

// This machine's own list, with a FAT32 volume on a loop device: the tile is
// there, and a picture of the window is left in the build folder to look at.
TEST_F(DriveListWindowTest, MachineListShowsALoopFat32Volume)
{
    // Declared first and so released last: the loop device is detached and the temporary folder
    // removed while the lock is still held. AttachedLoop likewise comes after TempDir, so the
    // device goes before its image file.
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString image = dir.file("fat32.img");
    // The helper returns an error text, so an empty string means success. The single partition
    // starts at sector 2048 and takes the rest of the image.
    const QString made = MakePartitionedImage(image, 64, "label: dos\nstart=2048, type=c\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    AttachedLoop loop(image);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    bool ok = false;
    RunHost("mkfs.fat", {"-F", "32", "-n", "LOOPFAT", loop.node() + "p1"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat failed (scripts/setup-deps.sh installs dosfstools)";

    ReloadDriveList();
    DriveListWindow w;
    w.resize(960, 650);
    w.show();
    QTest::qWait(50);   // nested layouts settle on posted events
    EXPECT_TRUE(TileNames(w).contains("LOOPFAT")) << TileNames(w).join(", ").toStdString();

    // Its information comes from the disk tool's report on the same device.
    DriveInformationDlg info;
    {
        // The lock covers the search and the filling of the dialog, since the record found belongs
        // to the list and would be freed by a reload in between.
        QMutexLocker lock(&DriveListLock());
        const Drive* volume = pDriveListStart;
        while (volume && GetUtf16Field(volume->DisplayName, sizeof volume->DisplayName, volume->dwNameBytes) != "LOOPFAT")
            volume = volume->pNext;
        ASSERT_NE(volume, nullptr);
        info.ShowDriveInformation(volume);
    }
    const QString details = info.ui.textEdit1->toPlainText();
    EXPECT_TRUE(details.contains("Device Identifier : disk")) << details.toStdString();
    // Named as this system names it, where the user finds it.
    const QString other = WithoutPathMarks(info.ui.textEdit2->toPlainText());
    EXPECT_TRUE(other.contains("Device Node : " + loop.node() + "p1\n")) << other.toStdString();
    EXPECT_TRUE(details.contains("Volume Name : LOOPFAT")) << details.toStdString();
    EXPECT_TRUE(details.contains("Drive Capacity : ")) << details.toStdString();
    const QString shot = QCoreApplication::applicationDirPath() + "/drive-list-window.png";
    EXPECT_TRUE(w.grab().save(shot));
}

namespace {

// A loop disk of FAT32 partitions labelled as given, 16 MiB each.
std::unique_ptr<AttachedLoop> AttachFatDisk(const TempDir& dir, const QString& name, const QStringList& labels)
{
    const QString image = dir.file(name);
    QByteArray script = "label: dos\n";
    // Each partition has 32768 sectors of 512 bytes, which is 16 MiB, and follows the one before:
    // the first starts at sector 2048, the second at 34816. The image is 2 MiB larger than their
    // sum, which leaves room for the 1 MiB ahead of the first.
    for (int i = 0; i < labels.size(); ++i)
        script += QByteArray("start=") + QByteArray::number(2048 + i * 32768) + ", size=32768, type=c\n";
    const QString made = MakePartitionedImage(image, 16 * int(labels.size()) + 2, script);
    if (!made.isEmpty()) {
        // ASSERT macros need a function returning void, so a failure is added by hand and null
        // returned. The caller has to assert on the pointer. Returning early after the attach
        // destroys the loop object and so detaches the device.
        ADD_FAILURE() << made.toStdString();
        return nullptr;
    }
    auto loop = std::make_unique<AttachedLoop>(image);
    if (!loop->error().isEmpty()) {
        ADD_FAILURE() << loop->error().toStdString();
        return nullptr;
    }
    for (int i = 0; i < labels.size(); ++i) {
        bool ok = false;
        // The FAT type is given explicitly, since mkfs.fat would choose a smaller one for 16 MiB.
        // Partition numbers start at 1, hence i + 1.
        RunHost("mkfs.fat", {"-F", "32", "-n", labels[i], loop->node() + "p" + QString::number(i + 1)}, &ok);
        if (!ok) {
            ADD_FAILURE() << "mkfs.fat failed (scripts/setup-deps.sh installs dosfstools)";
            return nullptr;
        }
    }
    return loop;
}

// Gives an empty string when nothing is chosen. It reads the record through the current pointer,
// so it has to be called after a refresh has renewed or cleared that pointer, not while the list
// is half replaced.
QString CurrentName()
{
    const Drive* d = App().m_pCurrentDrive;
    return d ? GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes) : QString();
}

} // namespace

// Disks of this machine come and go while the user has chosen a volume: the
// refresh keeps the choice, the page the user moved to and the deep-scan
// switch; a click made while it runs is taken once the new list stands. The
// imaging window keeps its chosen source the same way.
TEST_F(DriveListWindowTest, ADeviceAttachedAndDetachedDuringARefreshKeepsTheChoice)
{
    LoopDeviceLock loopLock;
    Bundle bundle(Values{{"DeepScanSlider", true}});
    TempDir dir;
    DialogRecorder notices;
    // These four volumes, LEAVING and the lost-volume tile make at least six tiles, whatever else
    // the machine has, so there are at least two pages to move between.
    auto kept = AttachFatDisk(dir, "kept.img", {"KEEP1", "KEEP2", "KEEP3", "KEEP4"});
    ASSERT_TRUE(kept);
    auto leaving = AttachFatDisk(dir, "leaving.img", {"LEAVING"});
    ASSERT_TRUE(leaving);
    ReloadDriveList();

    DriveListWindow w;
    w.resize(960, 650);
    w.show();
    ASSERT_TRUE(TileNamed(w, "KEEP2") && TileNamed(w, "LEAVING")) << TileNames(w).join(", ").toStdString();
    TileNamed(w, "KEEP2")->m_pDriveButton->click();
    w.DeepScanSwitchWidget()->setValue(100);
    w.OnSetSliderImage();
    ASSERT_GE(w.SlidesWidget()->count(), 2);
    const int page = w.SlidesWidget()->count() - 1;
    w.SlidesWidget()->setCurrentIndex(page);

    CreateImage imaging;
    imaging.show();
    QTreeWidgetItem* row = nullptr;
    for (QTreeWidgetItemIterator it(imaging.DriveTree()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("KEEP2"))
            row = *it;
    ASSERT_TRUE(row);
    imaging.OnDriveSelection(row, 0);
    ASSERT_EQ(CurrentName(), QStringLiteral("KEEP2"));
    // The range is narrowed from its end. A refresh that merely chose KEEP2 again from scratch
    // would reset the end sector, which the check after the refresh would notice.
    const quint64 first = App().nImageFirstSector;
    App().nImageEndSector = first + 100;   // a range the user narrowed

    // One disk goes, another comes, while both windows show the refresh.
    const auto refresh = [&](const std::function<void()>& during) {
        w.OnWidgetDisable();
        imaging.OnWidgetDisable();
        during();
        ReloadDriveList();
        w.OnLoadingDrive();
        imaging.OnLoadingDrive();
        QCoreApplication::processEvents();
    };
    std::unique_ptr<AttachedLoop> arrived;
    refresh([&] {
        leaving.reset();
        arrived = AttachFatDisk(dir, "arrived.img", {"ARRIVED"});
    });
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(TileNamed(w, "ARRIVED") && !TileNamed(w, "LEAVING")) << TileNames(w).join(", ").toStdString();
    // The imaging window's choice, with its range; the drive list's choice was made last by the imaging click.
    ASSERT_EQ(imaging.DriveTree()->selectedItems().size(), 1);
    EXPECT_EQ(imaging.DriveTree()->selectedItems()[0]->text(0), QStringLiteral("KEEP2"));
    EXPECT_TRUE(imaging.NextButton()->isEnabled());
    EXPECT_EQ(CurrentName(), QStringLiteral("KEEP2"));
    EXPECT_EQ(App().nImageFirstSector, first);
    EXPECT_EQ(App().nImageEndSector, first + 100);
    // The number of pages may have shrunk, for other disks of the machine can go as well. The page
    // is then the last one there is.
    EXPECT_EQ(w.SlidesWidget()->currentIndex(), std::min(page, w.SlidesWidget()->count() - 1));
    EXPECT_TRUE(TileNamed(w, "KEEP2")->m_pDriveButton->isChecked());
    EXPECT_EQ(App().bDeepScanSwitch, 1);
    EXPECT_EQ(w.DeepScanSwitchWidget()->value(), 100);

    // A click in each window while the list is rebuilt.
    refresh([&] {
        // The two windows get different choices on purpose: each must keep its own in its view,
        // while the shared current drive ends up as KEEP4.
        TileNamed(w, "KEEP3")->m_pDriveButton->click();
        for (QTreeWidgetItemIterator it(imaging.DriveTree()); *it; ++it)
            if ((*it)->text(0) == QStringLiteral("KEEP4"))
                imaging.OnDriveSelection(*it, 0);
        arrived.reset();
    });
    EXPECT_TRUE(TileNamed(w, "KEEP3")->m_pDriveButton->isChecked());
    EXPECT_EQ(w.SelectedId().isEmpty(), false);
    EXPECT_EQ(App().bDeepScanSwitch, 0) << "a new choice starts with the switch off";
    ASSERT_EQ(imaging.DriveTree()->selectedItems().size(), 1);
    EXPECT_EQ(imaging.DriveTree()->selectedItems()[0]->text(0), QStringLiteral("KEEP4"));
    EXPECT_EQ(CurrentName(), QStringLiteral("KEEP4")) << "the imaging window's refill came last";
    EXPECT_TRUE(imaging.NextButton()->isEnabled());
    QTest::qWait(50);   // the old pages go on posted events
    const QString shot = QCoreApplication::applicationDirPath() + "/drive-list-after-refresh.png";
    EXPECT_TRUE(w.grab().save(shot));
    EXPECT_TRUE(imaging.grab().save(QCoreApplication::applicationDirPath() + "/create-image-after-refresh.png"));
    // The disk is detached and the list read again, so the global list does not keep records of a
    // device that no longer exists.
    kept.reset();
    ReloadDriveList();
}

// Scan or "i" pressed while the list is rebuilt is taken once it stands, for
// the volume chosen then; when that volume went, the user is told and nothing starts.
TEST_F(DriveListWindowTest, ScanAndInfoDuringARefreshAreTakenOnceTheListStands)
{
    const QList<DriveDesc> before = {{0, "Disk", 0, 0, 0, 0, 0, "/img/disk.dmg"},
                                     {1, "Data", 0, 0, 0, 0, 0, "/img/data.dmg"},
                                     {1, "Other", 0, 0, 0, 0, 0, "/img/other.dmg"}};
    const struct {
        const char* what;
        QList<DriveDesc> after;
        bool stays;
    } cases[] = {
        {"the chosen volume stays", QList<DriveDesc>{before[0], {1, "New", 0, 0, 0, 0, 0, "/img/new.dmg"}} + before.mid(1),
         true},
        {"the chosen volume went", QList<DriveDesc>{before[0], before[2]}, false},
    };
    // Runs both presses against both outcomes. One of the four combinations starts a scan: Scan
    // pressed and the volume still there. It is also the one in which the drive list window
    // disappears.
    for (const bool info : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(info ? "i, " : "Scan, ") + c.what);
            SetDriveList(before);
            DialogRecorder dialogs;
            DriveListWindow w;
            w.show();
            TileNamed(w, "Data")->m_pDriveButton->click();
            ScanResults* old = App().m_pScanResults;
            w.OnWidgetDisable();
            if (info)
                TileNamed(w, "Data")->m_pInfoButton->click();
            else
                w.ScanButton()->click();
            EXPECT_EQ(App().m_pScanResults, old) << "nothing starts while the list is rebuilt";
            EXPECT_TRUE(dialogs.seen.filter("DriveInformationDialog:").isEmpty()) << "nothing is described meanwhile";
            // When the volume stays, another is put ahead of it, so its id has changed by the time
            // the press is answered.
            SetDriveList(c.after);
            w.OnLoadingDrive();
            QCoreApplication::processEvents();
            EXPECT_EQ(App().m_pScanResults != old, c.stays && !info);
            EXPECT_EQ(w.isVisible(), info || !c.stays);
            // A press for a volume that went must be answered with its name, once. It must neither
            // be dropped silently nor applied to the volume that has taken over its id.
            if (!c.stays) {
                // (whether no drive of this machine can be read is the machine's)
                EXPECT_TRUE(dialogs.seen.filter("\"Data\" is no longer attached").size() == 1)
                    << dialogs.seen.join(" | ").toStdString();
            } else if (info) {
                const QStringList described = dialogs.seen.filter("DriveInformationDialog:");
                ASSERT_EQ(described.size(), 1) << dialogs.seen.join(" | ").toStdString();
                EXPECT_TRUE(described[0].contains("Volume Name : Data")) << described[0].toStdString();
            } else {
                EXPECT_EQ(CurrentName(), QStringLiteral("Data"));
                delete App().m_pScanResults;
                App().m_pScanResults = nullptr;
            }
        }
    }
}

namespace {

// The label fsstat reads in a FAT volume's boot sector.
QString FsstatLabel(const QString& node, quint64 startSector)
{
    // A 16 MiB FAT32 has fewer clusters than fsstat's guess of the type allows.
    const QString out = HostToolOutput("fsstat", {"-f", "fat32", "-o", QString::number(startSector), node});
    for (const QString& line : out.split('\n'))
        if (line.startsWith("Volume Label (Boot Sector): "))
            return line.mid(28).trimmed();
    return QString();
}

} // namespace

// Disks come and go while the list is open, and the tiles were built from the
// list before: each tile still chooses and describes its own volume, a tile
// whose volume went says so, and after the refresh the tile clicked is the
// volume scanned.
TEST_F(DriveListWindowTest, EachTileStandsForItsOwnVolumeAsDisksComeAndGo)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    // Attached before the second disk, so that taking it away and attaching a third can renumber
    // the records of the second while the tiles still carry the old ids.
    auto first = AttachFatDisk(dir, "first.img", {"FIRSTA"});
    ASSERT_TRUE(first);
    auto second = AttachFatDisk(dir, "second.img", {"SECONDA", "SECONDB"});
    ASSERT_TRUE(second);
    ReloadDriveList();
    DriveListWindow w;
    w.resize(960, 650);
    w.show();
    ASSERT_TRUE(TileNamed(w, "FIRSTA") && TileNamed(w, "SECONDB")) << TileNames(w).join(", ").toStdString();

    // The records are renumbered under the tiles.
    first.reset();
    auto third = AttachFatDisk(dir, "third.img", {"THIRDA"});
    ASSERT_TRUE(third);
    // The list is read again but the window is not told, so its tiles still come from the earlier
    // list. Clicks in this state must find the volume by its device.
    ReloadDriveList();
    for (const char* name : {"SECONDA", "SECONDB"}) {
        SCOPED_TRACE(name);
        DialogRecorder dialogs;
        TileNamed(w, name)->m_pDriveButton->click();
        EXPECT_EQ(CurrentName(), QLatin1String(name));
        TileNamed(w, name)->m_pInfoButton->click();
        ASSERT_EQ(dialogs.seen.size(), 1);
        // AttachFatDisk's partitions: 32768 sectors each from sector 2048.
        const quint64 start = QLatin1String(name) == QLatin1String("SECONDA") ? 2048 : 2048 + 32768;
        const QString label = FsstatLabel(second->node(), start);
        ASSERT_FALSE(label.isEmpty()) << "fsstat read no label at sector " << start;
        EXPECT_TRUE(dialogs.seen[0].contains("Volume Name : " + label)) << dialogs.seen[0].toStdString();
    }
    {
        DialogRecorder dialogs;
        // The tile is still drawn, but its device is gone. The click has to end with no choice at
        // all, and without the one left from SECONDB in the loop above.
        TileNamed(w, "FIRSTA")->m_pDriveButton->click();
        EXPECT_EQ(App().m_pCurrentDrive, nullptr);
        EXPECT_EQ(w.SelectedId(), "");
        ASSERT_EQ(dialogs.seen.size(), 1);
        EXPECT_TRUE(dialogs.seen[0].contains("\"FIRSTA\" is no longer attached")) << dialogs.seen[0].toStdString();
    }

    w.OnLoadingDrive();
    QCoreApplication::processEvents();
    EXPECT_FALSE(TileNamed(w, "FIRSTA"));
    ASSERT_TRUE(TileNamed(w, "THIRDA")) << TileNames(w).join(", ").toStdString();
    TileNamed(w, "THIRDA")->m_pDriveButton->click();
    DialogRecorder scanDialogs;   // the empty volume's "No Data Found !"
    ScanResults* old = App().m_pScanResults;
    w.ScanButton()->click();
    EXPECT_NE(App().m_pScanResults, old);
    EXPECT_EQ(CurrentName(), QStringLiteral("THIRDA"));
    // The window may be deleted only after its scan has ended. The loop devices are detached after
    // that, so the scan does not lose its disk while reading.
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(App().m_pScanResults); }));
    delete App().m_pScanResults;
    App().m_pScanResults = nullptr;
    second.reset();
    third.reset();
    ReloadDriveList();
}

// A hybrid disc image whose Apple map counts 2048-byte blocks, on a disk of
// 512-byte sectors: its HFS+ volume is offered and scanned like any other.
TEST_F(DriveListWindowTest, AHybridDiscsHfsPlusVolumeIsListedAndScanned)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString source = dir.file("content");
    ASSERT_TRUE(QDir().mkpath(source + "/folder"));
    for (const char* name : {"one.txt", "two.txt", "folder/three.txt"}) {
        QFile f(source + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file is filled with the second character of its path, n, w and o, so the contents
        // differ. At 3000 bytes, each is longer than one 2048-byte block.
        f.write(QByteArray(3000, name[1]));
    }
    const QString image = dir.file("hybrid.iso");
    bool ok = false;
    const QString out = RunHost("xorriso", {"-as", "mkisofs", "-quiet", "-hfsplus", "-apm-block-size", "2048", "-V",
                                            "HYBRID", "-o", image, source},
                                &ok);
    ASSERT_TRUE(ok) << "xorriso failed (scripts/setup-deps.sh installs it): " << out.toStdString();
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    ReloadDriveList();

    BlockMedium whole;
    // The records name the disk by its bsdName and not by the loop node, so the medium is looked
    // up first to translate one into the other.
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop.node())
            whole = m;
    ASSERT_FALSE(whole.bsdName.isEmpty()) << "the loop disk is not among the media";
    QString name;
    quint64 start = 0;
    {
        QMutexLocker lock(&DriveListLock());
        // Takes a volume, not the disk itself, on this very device and with an HFS+ file system.
        // The hybrid may show other volumes as well, and the machine may have HFS+ disks of its
        // own.
        for (const Drive* d = pDriveListStart; d; d = d->pNext)
            if (d->dwParentId != 0 && GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes)
                    == "/dev/r" + whole.bsdName
                && QByteArray(reinterpret_cast<const char*>(d->FileSystemName)).startsWith("HFS+")) {
                name = GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes);
                start = d->llStartSector;
            }
    }
    ASSERT_FALSE(name.isEmpty()) << "no HFS+ volume of the hybrid is listed";
    // mmls -b 2048 -t mac: the Apple_HFS partition starts at block 32.
    EXPECT_EQ(start, 32u * 4);

    MacFileSys scanner(nullptr);
    // The scanner is a local object, so the global pointer to it must not outlive the test; the
    // guard is declared after it and so puts the old value back first.
    const ScopedValue<MacFileSys*> hfs(App().m_pMacFileSys, &scanner);
    App().bAllCategories = 1;
    DialogRecorder dialogs;
    DriveListWindow w;
    w.show();
    ASSERT_TRUE(TileNamed(w, name)) << TileNames(w).join(", ").toStdString();
    TileNamed(w, name)->m_pDriveButton->click();
    w.ScanButton()->click();
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(App().m_pScanResults); }));
    // The files found by the scan are compared with those fls lists from the same start sector, so
    // a wrong offset would fail here even if the scan ended normally.
    EXPECT_EQ(ResultListing(), FlsListing(loop.node(), start));
    CloseAllScanSummaries();
    // The window goes before the map and the result lists are emptied, so it is never left showing
    // entries that were removed. These are global, and later tests expect them empty.
    delete App().m_pScanResults;
    App().m_pScanResults = nullptr;
    App().m_mapMac.clear();
    App().bAllCategories = 0;
    ResultStore().ClearResultLists();
    ReloadDriveList();
}

TEST(DriveListNotice, RootRightsOnlyWhenTheyWouldHelp)
{
    const QString root = QStringLiteral("No drive can be read: on this system reading drives needs root rights. "
                                        "Quit and start the program again as root, for example with sudo.");
    // The error number alone does not decide: EACCES without forRights reports the plain system
    // error, with forRights it gives the advice to run as root. Someone who is root already gets
    // the system error even then, as the advice would not help. An empty refusal gives no notice.
    const struct {
        const char* node;
        int error;
        bool forRights;
        bool asRoot;
        QString notice;
    } cases[] = {
        {"", 0, false, false, QString()},
        {"/dev/sda", EACCES, true, false, root},
        {"/dev/sda", EPERM, true, false, root},
        {"/dev/sda", EPERM, true, true, "No drive can be read: the system did not open /dev/sda (Operation not permitted)."},
        {"/dev/sdb", ENXIO, false, false, "No drive can be read: the system did not open /dev/sdb (No such device or address)."},
        {"/dev/sdb", EACCES, false, false, "No drive can be read: the system did not open /dev/sdb (Permission denied)."},
    };
    for (const auto& c : cases) {
        MediaRefusal refusal;
        refusal.node = QLatin1String(c.node);
        refusal.error = c.error;
        refusal.forRights = c.forRights;
        EXPECT_EQ(DriveListWindow::ReadRefusalNotice(refusal, c.asRoot), c.notice) << c.node << " " << c.error;
    }
}

// A refresh while the information dialog is open replaces the tiles under it:
// the old ones leave the screen at once, not when the dialog closes, so no tile
// shows a selection or an "i" that is not the chosen one's.
TEST_F(DriveListWindowTest, ARefreshBehindTheInformationDialogLeavesNoOldTileOnScreen)
{
    const QList<DriveDesc> drives = {{0, "Disk", 0, 0, 0, 0, 0, "/img/disk.dmg"},
                                     {1, "A", 0, 0, 0, 0, 0, "/img/a.dmg"},
                                     {1, "B", 0, 0, 0, 0, 0, "/img/b.dmg"}};
    SetDriveList(drives);
    DriveListWindow w;
    w.show();
    TileNamed(w, "A")->m_pDriveButton->click();
    QStringList strays;
    int dialogs = 0;
    // Runs in place of the user while the information dialog is open, so the whole refresh takes
    // place inside the handling of the click on "i". The tiles may be replaced there, but the one
    // whose button was pressed is still in use further up the call stack.
    SetModalAnswerer([&](QDialog& dialog) {
        // The window's own notice of a machine disk it cannot read is not the dialog under test.
        if (dialog.objectName() != QLatin1String("DriveInformationDialog"))
            return int(dialog.result());
        ++dialogs;
        SetDriveList(drives);
        w.OnLoadingDrive();
        QCoreApplication::processEvents();
        // findChildren also returns old tiles that wait for their deletion. They may still exist
        // at this point, but must not be visible.
        const QList<CustomDriveWidget*> current = w.Tiles();
        for (const CustomDriveWidget* tile : w.findChildren<CustomDriveWidget*>())
            if (tile->isVisible() && !current.contains(tile))
                strays << tile->m_pNameEdit->text();
        return int(dialog.result());
    });
    QTest::mouseClick(TileNamed(w, "A")->m_pInfoButton, Qt::LeftButton);
    // The answerer refers to local variables of this test and has to be removed before they go.
    SetModalAnswerer({});
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(strays, QStringList{}) << "tiles of the old list still drawn";
    QStringList shownInfo;
    for (const CustomDriveWidget* tile : w.Tiles())
        if (tile->m_pInfoButton->isVisible())
            shownInfo << tile->m_pNameEdit->text();
    EXPECT_EQ(shownInfo, QStringList{"A"});
}

namespace {

// The record named `name` in the current list. Caller holds the drive-list lock.
Drive* RecordNamed(const QString& name)
{
    for (Drive* d = pDriveListStart; d; d = d->pNext)
        if (d->dwParentId != 0 && GetUtf16Field(d->DisplayName, sizeof d->DisplayName, d->dwNameBytes) == name)
            return d;
    return nullptr;
}

QStringList CheckedTiles(const DriveListWindow& w)
{
    QStringList checked;
    for (const CustomDriveWidget* tile : w.Tiles())
        if (tile->m_pDriveButton->isChecked())
            checked << tile->m_pNameEdit->text();
    return checked;
}

// The window's tile under `point` (window coordinates), if any.
CustomDriveWidget* TileAt(DriveListWindow& w, const QPoint& point)
{
    // childAt gives the innermost widget, usually a button inside the tile, so the tile is found
    // as its ancestor. An empty place yields null, which the tests read as "no tile here".
    QWidget* at = w.childAt(point);
    for (CustomDriveWidget* tile : w.Tiles())
        if (at && (tile == at || tile->isAncestorOf(at)))
            return tile;
    return nullptr;
}

// Where the user sees the middle of each tile of the page in view.
QMap<QString, QPoint> TilesInView(DriveListWindow& w)
{
    // The layout is brought up to date first, as positions would otherwise be those from before
    // the last change. Tiles on other pages are left out, since their coordinates are not where
    // the user sees anything.
    w.centralWidget()->layout()->activate();
    QMap<QString, QPoint> seen;
    for (CustomDriveWidget* tile : w.Tiles())
        if (tile->isVisibleTo(&w) && w.SlidesWidget()->currentWidget()->isAncestorOf(tile))
            seen.insert(tile->m_pNameEdit->text(),
                        tile->m_pDriveButton->mapTo(&w, tile->m_pDriveButton->rect().center()));
    return seen;
}

} // namespace

// While another window is in use, the hidden drive list's rebuild leaves the
// current drive as that window set it, whether or not the list has a choice.
TEST_F(DriveListWindowTest, AHiddenListLeavesTheCurrentDriveAlone)
{
    const QList<DriveDesc> drives = {{0, "Disk", 0, 0, 0, 0, 0, "/img/disk.dmg"},
                                     {1, "A", 0, 0, 0, 0, 0, "/img/a.dmg"},
                                     {1, "B", 0, 0, 0, 0, 0, "/img/b.dmg"}};
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "A chosen in the list" : "nothing chosen in the list");
        SetDriveList(drives);
        DialogRecorder notices;
        DriveListWindow w;
        w.show();
        if (chosen)
            TileNamed(w, "A")->m_pDriveButton->click();
        w.hide();
        // The new list makes the earlier current pointer invalid, so the test at once sets it to a
        // record of the new list, as the window in use would. From then on the hidden list must
        // leave it alone.
        SetDriveList(drives);   // a load: every record is new
        {
            QMutexLocker lock(&DriveListLock());
            App().m_pCurrentDrive = RecordNamed("B");   // the window in use took its choice again
        }
        // Goes through both ways of rebuilding, the two halves of a refresh and a direct
        // RebuildLayout. The tile A stays checked in the window, though the current drive is B.
        w.OnWidgetDisable();
        w.OnLoadingDrive();
        w.RebuildLayout();   // as the imaging and lost-volume windows ask after their own reloads
        EXPECT_EQ(CurrentName(), QStringLiteral("B"));
        EXPECT_EQ(CheckedTiles(w), chosen ? QStringList{"A"} : QStringList{}) << "the list keeps its own choice";
    }
}

// Settings, Load Scan and "<" pressed while the list is rebuilt: none is lost.
TEST_F(DriveListWindowTest, PressesDuringARefreshAreAnswered)
{
    const QList<DriveDesc> drives = {{0, "Disk", 0, 0, 0, 0, 0, "/img/disk.dmg"},
                                     {1, "A", 0, 0, 0, 0, 0, "/img/a.dmg"}};
    const auto actionNamed = [](const QWidget& w, const QString& text) -> QAction* {
        for (QAction* action : w.findChildren<QAction*>())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    const auto loadScanWindow = []() -> LoadScanWindow* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<LoadScanWindow*>(top); window && window->isVisible())
                return window;
        return nullptr;
    };
    // The settings window writes the small-volume setting, and the size others read.
    const ScopedSetting hideSmall(QStringLiteral("HideSmallDisk"));
    const ScopedSetting smallSize(QStringLiteral("SmallDiskSize"));
    // Sets the threshold to its own present value, which changes nothing now but makes the guard
    // restore it at the end.
    const ScopedValue<qint32> threshold(App().dwSmallDiskThreshold, App().dwSmallDiskThreshold);
    QPreferencesMainWindow preferences;
    // The local settings window is put into App() and taken out again before it is destroyed,
    // because the guard is declared after it.
    const ScopedValue<QPreferencesMainWindow*> settingsWindow(App().m_pPreferences, &preferences);
    for (const char* press : {"<", "Load Scan", "Settings"}) {
        SCOPED_TRACE(press);
        SetDriveList(drives);
        DialogRecorder notices;
        DriveListWindow w;
        w.show();
        // Counting the signal shows when the press is answered: none while the list is rebuilt,
        // exactly one afterwards, so the press is neither lost nor repeated.
        QSignalSpy back(&w, &DriveListWindow::OnGoBack);
        w.OnWidgetDisable();
        const QString what = QLatin1String(press);
        if (what == "<") {
            ASSERT_TRUE(w.BackButton()->isEnabled());
            w.BackButton()->click();
            EXPECT_EQ(back.count(), 0) << "nothing leaves the list while it is rebuilt";
        } else if (what == "Load Scan") {
            ASSERT_NE(actionNamed(w, "Load Scan"), nullptr);
            actionNamed(w, "Load Scan")->trigger();
            EXPECT_EQ(loadScanWindow(), nullptr) << "nothing leaves the list while it is rebuilt";
        } else {
            // The menu of Settings opens at once: the list is not read for it.
            ASSERT_TRUE(w.SettingsButton()->isEnabled());
            ASSERT_NE(actionNamed(w, "Settings..."), nullptr);
            actionNamed(w, "Settings...")->trigger();
            EXPECT_TRUE(preferences.isVisible());
        }
        SetDriveList(drives);
        w.OnLoadingDrive();
        QCoreApplication::processEvents();
        if (what == "<") {
            EXPECT_EQ(back.count(), 1);
            EXPECT_FALSE(w.isVisible());
        } else if (what == "Load Scan") {
            LoadScanWindow* opened = loadScanWindow();
            EXPECT_NE(opened, nullptr);
            EXPECT_FALSE(w.isVisible());
            // The press opened a window of its own that nothing here owns. It is deleted so the
            // next round does not find it; deleting null is harmless if the check above failed.
            delete opened;
        } else {
            EXPECT_TRUE(preferences.isVisible());
            EXPECT_TRUE(w.isVisible());
            preferences.hide();
        }
    }
}

// Disks of this machine come and go while the user looks at a page: the
// tiles of that page stay where the user saw them, a gone disk's place stays
// empty, the new disk comes after them; the choice made by keyboard keeps
// its tile and focus, a click at a place seen before takes the tile seen
// there, and Scan scans what was chosen.
TEST_F(DriveListWindowTest, TilesStayWhereTheUserSawThemAsDisksComeAndGo)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    DialogRecorder notices;
    // Attached ahead of the other disk, so that its going would move the KEEP tiles forward by one
    // place if the window simply filled up from the list again.
    auto leaving = AttachFatDisk(dir, "leaving.img", {"LEAVING"});
    ASSERT_TRUE(leaving);
    auto kept = AttachFatDisk(dir, "kept.img", {"KEEP1", "KEEP2", "KEEP3", "KEEP4"});
    ASSERT_TRUE(kept);
    ReloadDriveList();
    DriveListWindow w;
    w.resize(960, 650);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(TileNamed(w, "KEEP2") && TileNamed(w, "LEAVING")) << TileNames(w).join(", ").toStdString();
    // Shows the page that holds KEEP2, wherever the machine's own disks have pushed it, since only
    // tiles in view have places to remember.
    w.SlidesWidget()->setCurrentIndex(int(w.Tiles().indexOf(TileNamed(w, "KEEP2")) / 3));
    CustomDriveButton* keyboard = TileNamed(w, "KEEP2")->m_pDriveButton;
    keyboard->setFocus();
    QTest::keyClick(keyboard, Qt::Key_Space);
    ASSERT_EQ(CurrentName(), QStringLiteral("KEEP2"));
    // Names and positions are written down before the disks change. The later clicks use these
    // positions, as a user would who aims at what was on the screen a moment ago.
    const QMap<QString, QPoint> seen = TilesInView(w);
    ASSERT_TRUE(seen.contains("KEEP2"));

    w.OnWidgetDisable();
    leaving.reset();
    auto arrived = AttachFatDisk(dir, "arrived.img", {"ARRIVED"});
    ASSERT_TRUE(arrived);
    ReloadDriveList();
    w.OnLoadingDrive();
    QCoreApplication::processEvents();
    w.centralWidget()->layout()->activate();

    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        CustomDriveWidget* now = TileAt(w, it.value());
        if (it.key() == QLatin1String("LEAVING")) {
            EXPECT_EQ(now, nullptr) << "another tile took the gone disk's place";
        } else if (TileNamed(w, it.key())) {   // (a disk of someone else's may have gone meanwhile)
            EXPECT_EQ(now, TileNamed(w, it.key())) << "the tile moved";
        }
    }
    ASSERT_FALSE(TileNamed(w, "LEAVING"));
    ASSERT_TRUE(TileNamed(w, "ARRIVED")) << TileNames(w).join(", ").toStdString();
    for (const QString& name : seen.keys())
        if (TileNamed(w, name)) {
            // A new tile must come after the ones that were in view, even when its device stands
            // ahead of theirs in the list.
            EXPECT_LT(w.Tiles().indexOf(TileNamed(w, name)), w.Tiles().indexOf(TileNamed(w, "ARRIVED")));
        }
    EXPECT_EQ(CheckedTiles(w), QStringList{"KEEP2"});
    EXPECT_EQ(CurrentName(), QStringLiteral("KEEP2"));
    // Compares with the button remembered before the refresh, so a new tile for the same volume
    // would not do: the tile itself has to live on for the focus to stay.
    EXPECT_EQ(QApplication::focusWidget(), keyboard) << "the keyboard's tile lost its focus";

    // The user clicks where KEEP3 (or the tile next to KEEP2) was seen.
    const QString other = seen.contains("KEEP3") ? QStringLiteral("KEEP3") : QStringLiteral("KEEP1");
    ASSERT_TRUE(seen.contains(other));
    ASSERT_NE(w.childAt(seen[other]), nullptr);
    QTest::mouseClick(w.childAt(seen[other]), Qt::LeftButton);
    EXPECT_EQ(CurrentName(), other);
    // The same button still works from the keyboard after the mouse has chosen another tile, and
    // takes the choice back to KEEP2 for the scan below.
    QTest::keyClick(keyboard, Qt::Key_Space);
    EXPECT_EQ(CurrentName(), QStringLiteral("KEEP2"));

    ScanResults* old = App().m_pScanResults;
    w.ScanButton()->click();
    ASSERT_NE(App().m_pScanResults, old);
    EXPECT_EQ(CurrentName(), QStringLiteral("KEEP2"));
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(App().m_pScanResults); }));
    delete App().m_pScanResults;
    App().m_pScanResults = nullptr;
    kept.reset();
    arrived.reset();
    ReloadDriveList();
}

// The chosen disk is detached: before the list knows, Scan refuses it by its
// name; once the list is refreshed, the choice is gone and the page says so.
TEST_F(DriveListWindowTest, AChosenDiskThatGoesIsNamedAndNeverReplaced)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    auto first = AttachFatDisk(dir, "first.img", {"GONEFIRST"});
    ASSERT_TRUE(first);
    ReloadDriveList();
    DialogRecorder dialogs;
    DriveListWindow w;
    w.resize(960, 650);
    w.show();
    ASSERT_TRUE(TileNamed(w, "GONEFIRST")) << TileNames(w).join(", ").toStdString();
    TileNamed(w, "GONEFIRST")->m_pDriveButton->click();
    ASSERT_EQ(CurrentName(), QStringLiteral("GONEFIRST"));
    ScanResults* old = App().m_pScanResults;

    // The disk goes without a reload, so the list and the tile still show it. Scan therefore has
    // to look at the device itself before it starts.
    first.reset();
    dialogs.seen.clear();
    w.ScanButton()->click();
    EXPECT_EQ(App().m_pScanResults, old) << "a scan started";
    EXPECT_EQ(dialogs.seen.filter("\"GONEFIRST\" is no longer attached").size(), 1) << dialogs.seen.join(" | ").toStdString();
    EXPECT_EQ(CheckedTiles(w), QStringList{});
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);

    auto second = AttachFatDisk(dir, "second.img", {"GONESECOND"});
    ASSERT_TRUE(second);
    ReloadDriveList();
    w.OnLoadingDrive();
    ASSERT_TRUE(TileNamed(w, "GONESECOND")) << TileNames(w).join(", ").toStdString();
    TileNamed(w, "GONESECOND")->m_pDriveButton->click();
    dialogs.seen.clear();
    // In the second half the disk goes during a refresh, and nothing is pressed. The notice must
    // come from the refresh alone, since a choice would otherwise vanish without a word.
    w.OnWidgetDisable();
    second.reset();
    ReloadDriveList();
    w.OnLoadingDrive();
    EXPECT_EQ(dialogs.seen.filter("\"GONESECOND\" is no longer attached").size(), 1) << dialogs.seen.join(" | ").toStdString();
    EXPECT_EQ(CheckedTiles(w), QStringList{});
    EXPECT_EQ(w.SelectedId(), "");
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    dialogs.seen.clear();
    // With the choice cleared, Scan asks for a location again. It must not name the lost disk a
    // second time or go on to another volume.
    w.ScanButton()->click();
    EXPECT_EQ(App().m_pScanResults, old);
    ASSERT_EQ(dialogs.seen.size(), 1);
    EXPECT_TRUE(dialogs.seen[0].contains("Select location you want to check")) << dialogs.seen[0].toStdString();
    ReloadDriveList();
}
