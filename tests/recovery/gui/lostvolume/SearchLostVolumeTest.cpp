// The lost-volume window run as a user would: a disk whose partition table was
// wiped is listed, searched, and its volumes appear under it with the starts
// and file systems mmls and fsstat gave before the wipe.
#include "ScopeGuards.h"
#include "../image/RefreshDisks.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"

#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/fat/FatTestVolume.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/save/SavingWindows.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/engine/scanfile/ThreadForSavingScanInfo.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "common/PartitionTestSupport.h"
#include "common/DriveRows.h"
#include "common/SizeString.h"
#include "recovery/engine/lostvolume/LostVolumeTestSupport.h"
#include "../app/GuiTestSupport.h"
#include "recovery/engine/fs/ResultListing.h"
#include "../results/RunUntil.h"
#include "../results/ScanSummary.h"
#include "ui/PathText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QDir>
#include <QDirIterator>
#include <QDialog>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QFileInfo>
#include <QLabel>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// Answers every modal dialog: questions with the named button (none: closed
// without one), messages with OK, the file chooser with `saveAs` (none:
// cancelled); keeps the texts shown.
class Answers
{
public:
    explicit Answers(const char* questionButton, const QString& saveAs = QString())
    {
        SetModalAnswerer([this, questionButton, saveAs](QDialog& dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
                proposed = chooser->selectedFiles().value(0);
                if (saveAs.isEmpty())
                    return int(QDialog::Rejected);
                chooser->selectFile(saveAs);
                return int(QDialog::Accepted);
            }
            if (auto* text = dialog.findChild<QTextEdit*>())
                shown << WithoutPathMarks(text->toPlainText()).simplified();
            if (!picture.isEmpty()) {
                dialog.show();
                QCoreApplication::processEvents();
                dialog.grab().save(picture);
                dialog.hide();
            }
            const bool question = dialog.findChild<QAbstractButton*>(QStringLiteral("YesButton")) != nullptr;
            const char* name = question ? questionButton : "OkButton";
            if (!name)
                return int(QDialog::Rejected);
            if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name)))
                button->click();
            return dialog.result();
        });
    }
    ~Answers() { SetModalAnswerer({}); }

    QStringList shown;
    QString proposed;
    QString picture;   // where a picture of each dialog is saved, when set
};

struct Expected {
    QString kind;
    quint64 start;
    quint64 areaOffset;   // classic HFS: its allocation-block area, where the found volume starts
    quint64 total;        // the volume's sectors as fsstat gives them (0 where it gives none)
};

std::vector<Expected> ReadExpectations(const QString& disk)
{
    std::vector<Expected> out;
    QFile f(FixturePath(QStringLiteral("lostvolume-%1.expect").arg(disk)));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        if (w.size() == 6)
            out.push_back({QString::fromLatin1(w[0]), w[1].toULongLong(), w[4].toULongLong(), w[5].toULongLong()});
    }
    return out;
}

Drive* AddRecord(quint32 parent, const QString& name, const QString& devicePath, quint32 kind)
{
    auto* d = new Drive();
    d->dwParentId = parent;
    d->dwKind = kind;
    d->dwSectorSize = 512;
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
    d->dwDevicePathBytes = SetUtf16Field(d->DevicePath, sizeof d->DevicePath, devicePath);
    d->llTotalBytes = quint64(QFileInfo(devicePath).size());
    QMutexLocker lock(&DriveListLock());
    d->dwId = dwGlobalId++;
    AppendToDriveList(d);
    return d;
}

// A record as the search would have left it, found on `source`.
Drive* AddFound(const Drive& source, quint64 start)
{
    Drive* d = AddRecord(source.dwId, QStringLiteral("Lost Volume"),
                         GetUtf16Field(source.DevicePath, sizeof source.DevicePath, source.dwDevicePathBytes), 1);
    d->dwFoundBySearch = 1;
    d->llStartSector = start;
    d->pLostData = new quint32[4]();   // freed with the record
    return d;
}

bool IsListed(quint32 id)
{
    QMutexLocker lock(&DriveListLock());
    return FindDrive(id) != nullptr;
}

QList<QTreeWidgetItem*> RowsWithId(QTreeWidget* tree, quint32 id)
{
    return tree->findItems(QString::number(id), Qt::MatchExactly | Qt::MatchRecursive, SearchLostVolume::IdColumn);
}

class SearchLostVolumeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pWindow = std::make_unique<SearchLostVolume>();
    }

    void TearDown() override
    {
        m_pWindow.reset();
        GlobalApp& app = App();
        app.m_pCurrentDrive = nullptr;
        app.bStopFlag = 0;
        app.bImageVolumeSource = 0;
        app.dwSearchedSourceId = 0;
        FreeDrivesAndLostData();
    }

    // Lists the disk, clicks its row: the window's current source.
    QTreeWidgetItem* ChooseDisk(const Drive* disk)
    {
        m_pWindow->ShowDiskVolumeList();
        QTreeWidgetItem* row = RowsWithId(m_pWindow->VolumeTree(), disk->dwId).value(0);
        if (row)
            m_pWindow->OnDriveSelection(row, 0);
        return row;
    }

    // Lets the search end and its queued reports reach the window.
    void FinishSearch()
    {
        m_pWindow->SearchThread().wait();
        const QDeadlineTimer deadline(180000);
        while (!m_pWindow->StopButton()->isHidden() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    SmallDisksShown m_SmallDisks;
    std::unique_ptr<SearchLostVolume> m_pWindow;
};

TEST_F(SearchLostVolumeWindow, SearchListsTheWipedDisksVolumesUnderIt)
{
    const std::vector<Expected> expected = ReadExpectations(QStringLiteral("mbr"));
    ASSERT_FALSE(expected.empty()) << "lostvolume-mbr.expect missing: run the fixtures";
    const Drive* disk = AddRecord(0, QStringLiteral("Wiped Disk"), FixturePath(QStringLiteral("lostvolume-mbr.img")), 1);
    QTreeWidgetItem* row = ChooseDisk(disk);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(SearchLostVolume::TypeColumn), QStringLiteral("1"));
    EXPECT_EQ(row->childCount(), 0);
    EXPECT_EQ(App().m_pCurrentDrive, disk);
    EXPECT_TRUE(m_pWindow->SearchButton()->isEnabled());
    EXPECT_TRUE(m_pWindow->ForwardButton()->isEnabled());

    Answers answers(nullptr);
    m_pWindow->OnNext();   // Forward acts as Search
    EXPECT_EQ(m_pWindow->HeadingLabel()->text(), QStringLiteral("Searching Lost Volume"));
    EXPECT_FALSE(m_pWindow->StopButton()->isHidden());
    EXPECT_TRUE(m_pWindow->SearchButton()->isHidden());
    EXPECT_FALSE(m_pWindow->BackButton()->isEnabled());
    FinishSearch();

    EXPECT_EQ(m_pWindow->HeadingLabel()->text(), QStringLiteral("Select Lost Volume to Recover Data"));
    ASSERT_EQ(row->childCount(), int(expected.size()));
    QList<long long> starts;
    for (size_t i = 0; i < expected.size(); ++i) {
        const QTreeWidgetItem* found = row->child(int(i));
        SCOPED_TRACE(expected[i].kind.toStdString());
        EXPECT_EQ(found->text(SearchLostVolume::TypeColumn), QStringLiteral("3"));
        EXPECT_EQ(found->text(SearchLostVolume::KindColumn), QStringLiteral("Lost Volume"));
        EXPECT_EQ(found->text(SearchLostVolume::StartColumn), QString::number(expected[i].start) + QLatin1Char(' '));
        // The tag names the FAT type as the boot sector gives it, as fsstat does.
        const QString tag = found->text(SearchLostVolume::FileSystemColumn).toLower();
        EXPECT_FALSE(tag.isEmpty());
        EXPECT_TRUE(expected[i].kind.startsWith(tag)) << tag.toStdString();
        starts << qint64(expected[i].start);
    }
    EXPECT_EQ(m_pWindow->FoundVolumeStarts(), starts);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0], QStringLiteral("Process Completed. Selected Disk: Wiped Disk "
                                               "Total Lost/Deleted Volumes Found: %1")
                                    .arg(expected.size()));
    // Back to choosing: Scan waits for a row, Forward ends enabled after a completed search.
    EXPECT_TRUE(m_pWindow->SearchButton()->isHidden());
    EXPECT_TRUE(m_pWindow->StopButton()->isHidden());
    EXPECT_FALSE(m_pWindow->ScanButton()->isHidden());
    EXPECT_FALSE(m_pWindow->ScanButton()->isEnabled());
    EXPECT_TRUE(m_pWindow->ForwardButton()->isEnabled());
    EXPECT_TRUE(m_pWindow->BackButton()->isEnabled());
    EXPECT_TRUE(m_pWindow->SectorText()->text().isEmpty());
    EXPECT_TRUE(m_pWindow->FoundText()->isHidden());

    // A found row selects its record for a scan.
    m_pWindow->OnDriveSelection(row->child(0), 0);
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pCurrentDrive->llStartSector, expected[0].start);
    EXPECT_TRUE(m_pWindow->ScanButton()->isEnabled());
    EXPECT_FALSE(m_pWindow->SearchButton()->isVisible());
}

// Three small FAT volumes from sector 2048 on: each is listed at its start
// with the size of its own sector count, as fsstat counts it.
TEST_F(SearchLostVolumeWindow, SmallVolumesAreListedWithTheirOwnSizes)
{
    const std::vector<Expected> expected = ReadExpectations(QStringLiteral("small"));
    ASSERT_EQ(expected.size(), 3u) << "lostvolume-small.expect missing: run the fixtures";
    const Drive* disk = AddRecord(0, QStringLiteral("Small Disk"), FixturePath(QStringLiteral("lostvolume-small.img")), 1);
    QTreeWidgetItem* row = ChooseDisk(disk);
    ASSERT_NE(row, nullptr);
    Answers answers(nullptr);
    m_pWindow->OnSearchLostVolume();
    FinishSearch();
    ASSERT_EQ(row->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[size_t(i)].start);
        const QTreeWidgetItem* found = row->child(i);
        EXPECT_EQ(found->text(SearchLostVolume::StartColumn), QString::number(expected[size_t(i)].start) + QLatin1Char(' '));
        unsigned char text[32] = {};
        GetSizeString(qint64(expected[size_t(i)].total), text, 512);
        EXPECT_EQ(found->text(SearchLostVolume::SizeColumn), QString::fromLatin1(reinterpret_cast<char*>(text)) + QLatin1Char(' '));
    }
    m_pWindow->show();
    QCoreApplication::processEvents();
    m_pWindow->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/lost-volume-small.png"));
}

// The four volumes of the wiped disk are all under 512 MB: with the size
// option on none is listed, and the end text counts them and says how to list
// them instead of claiming nothing was recognised.
TEST_F(SearchLostVolumeWindow, VolumesHiddenBySizeAreCountedInTheEndText)
{
    const std::vector<Expected> expected = ReadExpectations(QStringLiteral("mbr"));
    ASSERT_EQ(expected.size(), 4u) << "lostvolume-mbr.expect missing: run the fixtures";
    struct Case {
        bool hide;
        int listed;
        QString hiddenLine;   // empty: none
    } const cases[] = {
        {true, 0, QStringLiteral("Recognised but not listed, as 512 MB or smaller: 4")},
        {false, 4, QString()},
    };
    GlobalApp& app = App();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hide ? "hidden" : "shown");
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).setValue(QStringLiteral("HideSmallDisk"), c.hide);
        app.dwSmallDiskThreshold = c.hide ? 1048576 : 0;
        const Drive* disk =
            AddRecord(0, QStringLiteral("Wiped Disk"), FixturePath(QStringLiteral("lostvolume-mbr.img")), 1);
        QTreeWidgetItem* row = ChooseDisk(disk);
        ASSERT_NE(row, nullptr);
        Answers answers(nullptr);
        if (c.hide)
            answers.picture = QCoreApplication::applicationDirPath() + QStringLiteral("/lost-volume-hidden-count.png");
        m_pWindow->OnSearchLostVolume();
        FinishSearch();
        EXPECT_EQ(row->childCount(), c.listed);
        ASSERT_EQ(answers.shown.size(), 1);
        const QString& text = answers.shown[0];
        EXPECT_TRUE(text.contains(QStringLiteral("Total Lost/Deleted Volumes Found: %1").arg(c.listed)))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("No volume of a file system"))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Hide partitions with size less than or equals to")), c.hide)
            << text.toStdString();
        if (!c.hiddenLine.isEmpty()) {
            EXPECT_TRUE(text.contains(c.hiddenLine)) << text.toStdString();
        }
        TearDown();
        SetUp();
    }
    app.dwSmallDiskThreshold = 0;
    QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).setValue(QStringLiteral("HideSmallDisk"), false);
}

// Whole disks made by Debian's formatters: each found volume is named by what
// its recogniser read, and a disk where nothing is recognised is told so.
TEST_F(SearchLostVolumeWindow, FoundVolumesAreNamedByTheirRecogniser)
{
    TempDir dir;
    struct Case {
        const char* what;
        QStringList format;     // formatter and arguments; the disk file is appended
        bool zeroSectorZero;    // the boot sector wiped, its backup kept
        QStringList tags;       // the found rows' file systems
    } cases[] = {
        {"ext4", {"mkfs.ext4", "-q", "-F"}, false, {}},
        {"FAT32 without its boot sector", {"mkfs.fat", "-F", "32", "-n", "WALKFAT"}, true, {"FAT32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString image = dir.file(QString::fromLatin1(c.what).replace(' ', '-'));
        QFile disk(image);
        ASSERT_TRUE(disk.open(QIODevice::WriteOnly) && disk.resize(64 << 20));
        disk.close();
        bool ok = false;
        RunHost(c.format.first(), c.format.mid(1) << image, &ok);
        ASSERT_TRUE(ok) << c.format.first().toStdString() << " is missing or failed";
        if (c.zeroSectorZero) {
            ASSERT_TRUE(disk.open(QIODevice::ReadWrite));
            disk.write(QByteArray(512, '\0'));
            disk.close();
        }
        const Drive* record = AddRecord(0, QStringLiteral("Disk"), image, 1);
        QTreeWidgetItem* row = ChooseDisk(record);
        ASSERT_NE(row, nullptr);
        Answers answers(nullptr);
        m_pWindow->OnSearchLostVolume();
        FinishSearch();
        QStringList tags;
        for (int i = 0; i < row->childCount(); ++i)
            tags << row->child(i)->text(SearchLostVolume::FileSystemColumn);
        EXPECT_EQ(tags, c.tags);
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].contains("No volume of a file system this program knows was recognised on it."),
                  c.tags.isEmpty())
            << answers.shown[0].toStdString();
        TearDown();
        SetUp();
    }
}

// The fresh-search question when the disk already has finds: Fresh Search drops
// this disk's finds only, Cancel starts nothing, a box closed otherwise searches
// and keeps them.
TEST_F(SearchLostVolumeWindow, FreshSearchQuestion)
{
    struct Case {
        const char* button;
        bool searches, keepsOwn;
    };
    for (const Case& c : {Case{"ProceedButton", true, false}, Case{"CancelButton", false, true},
                          Case{nullptr, true, true}}) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        const QString image = FixturePath(QStringLiteral("lostvolume-hfs.img"));
        Drive* disk = AddRecord(0, QStringLiteral("Disk"), image, 1);
        Drive* other = AddRecord(0, QStringLiteral("Other"), image + QStringLiteral(".other"), 1);
        const quint32 othersFind = AddFound(*other, 100)->dwId;
        const quint32 ownFind = AddFound(*disk, 999999)->dwId;   // the list's last record
        ChooseDisk(disk);
        ASSERT_EQ(RowsWithId(m_pWindow->VolumeTree(), ownFind).size(), 1);
        EXPECT_TRUE(m_pWindow->HasFoundVolumes());

        Answers answers(c.button);
        m_pWindow->OnSearchLostVolume();
        EXPECT_EQ(m_pWindow->SearchThread().isRunning() || !m_pWindow->StopButton()->isHidden(), c.searches);
        FinishSearch();
        EXPECT_TRUE(IsListed(othersFind));
        EXPECT_EQ(IsListed(ownFind), c.keepsOwn);
        EXPECT_EQ(RowsWithId(m_pWindow->VolumeTree(), ownFind).size(), c.keepsOwn ? 1 : 0);
        EXPECT_EQ(answers.shown.value(0).startsWith(QStringLiteral("'Disk' already contains")), true);
        EXPECT_EQ(answers.shown.size(), c.searches ? 2 : 1);
        if (c.searches) {   // the image's volume, found after the list's old last record
            EXPECT_TRUE(answers.shown.value(1).endsWith(QStringLiteral("Found: 1")));
            const QList<QTreeWidgetItem*> rows = m_pWindow->VolumeTree()->findItems(
                QStringLiteral("3"), Qt::MatchExactly | Qt::MatchRecursive, SearchLostVolume::TypeColumn);
            ASSERT_EQ(rows.size(), 1);
            const std::vector<Expected> hfs = ReadExpectations(QStringLiteral("hfs"));
            ASSERT_EQ(hfs.size(), 1u);
            EXPECT_EQ(rows[0]->text(SearchLostVolume::StartColumn),
                      QString::number(hfs[0].start + hfs[0].areaOffset) + QLatin1Char(' '));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SearchLostVolumeWindow, StopAsksAndOnlyYesAborts)
{
    const Drive* disk = AddRecord(0, QStringLiteral("Wiped Disk"), FixturePath(QStringLiteral("lostvolume-mbr.img")), 1);
    ChooseDisk(disk);
    {
        Answers no("NoButton");
        m_pWindow->OnStop();
        EXPECT_EQ(App().bStopFlag, 0);
        ASSERT_EQ(no.shown.size(), 1);
        EXPECT_EQ(no.shown[0], QStringLiteral("Scanning process cannot be resumed from the current stage. "
                                              "Do you wish to abort the scanning process?"));
    }
    Answers yes("YesButton");
    m_pWindow->OnSearchLostVolume();
    m_pWindow->OnStop();
    FinishSearch();
    ASSERT_EQ(yes.shown.size(), 2);
    EXPECT_TRUE(yes.shown[1].startsWith(QStringLiteral("Process Aborted. Selected Disk: Wiped Disk")));
    EXPECT_FALSE(m_pWindow->ForwardButton()->isEnabled());
    EXPECT_FALSE(m_pWindow->ScanButton()->isHidden());
    EXPECT_EQ(App().bStopFlag, 0);
}

// An image that cannot be opened, and one whose trailer counts more sectors
// than the file holds: refused with a message, the page left as it was.
TEST_F(SearchLostVolumeWindow, ImageThatCannotBeOpenedLeavesThePage)
{
    TempDir dir;
    const QString cut = dir.file(QStringLiteral("cut.dmg"));
    ImageTrailer claim{};
    std::memcpy(claim.Signature, kImageSignature, sizeof kImageSignature - 1);
    claim.dwImageKind = kImageExternalDisk;
    claim.dwSectorSize = 512;
    claim.qwSectorCount = quint64(1) << 44;
    claim.bByteOrder = 1;
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1 << 20, '\0') + QByteArray(reinterpret_cast<const char*>(&claim), sizeof claim));
    f.close();
    struct Case {
        QString path;
        QString message;
    } cases[] = {
        {dir.file(QStringLiteral("gone.img")), QStringLiteral("Unable to open Image File.")},
        {cut, QStringLiteral("The image file \"%1\" is damaged: its trailer counts more sectors than the file holds.")
                  .arg(cut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Drive* image = AddRecord(0, QFileInfo(c.path).fileName(), c.path, 5);
        App().bImageVolumeSource = 1;
        Answers answers(nullptr);
        m_pWindow->SearchSource(*image);
        EXPECT_FALSE(m_pWindow->SearchThread().isRunning());
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0], c.message);
        EXPECT_EQ(m_pWindow->HeadingLabel()->text(), QStringLiteral("Select Disk to Search Lost Volume"));
        EXPECT_TRUE(m_pWindow->StopButton()->isHidden());
        EXPECT_TRUE(m_pWindow->SearchProgress()->isHidden());
    }
}

// Rows that arm nothing, and a row whose record has gone.
TEST_F(SearchLostVolumeWindow, SelectionArmsOnlyWhatTheRowAllows)
{
    Drive* disk = AddRecord(0, QStringLiteral("Disk"), QStringLiteral("/dev/rdisk9"), 1);
    ChooseDisk(disk);
    ASSERT_EQ(App().m_pCurrentDrive, disk);
    for (const char* kind : {"4", "5"}) {
        QTreeWidgetItem row;
        row.setText(SearchLostVolume::IdColumn, QString::number(disk->dwId));
        row.setText(SearchLostVolume::TypeColumn, QString::fromLatin1(kind));
        m_pWindow->OnDriveSelection(&row, 0);
        EXPECT_EQ(App().m_pCurrentDrive, disk) << kind;
        EXPECT_FALSE(m_pWindow->SearchButton()->isEnabled()) << kind;
        EXPECT_TRUE(m_pWindow->ScanButton()->isHidden()) << kind;
        EXPECT_FALSE(m_pWindow->ForwardButton()->isEnabled()) << kind;
    }
    QTreeWidgetItem gone;
    gone.setText(SearchLostVolume::IdColumn, QStringLiteral("4000"));
    gone.setText(SearchLostVolume::TypeColumn, QStringLiteral("3"));
    m_pWindow->OnDriveSelection(&gone, 0);
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_FALSE(m_pWindow->ScanButton()->isEnabled());
    EXPECT_FALSE(m_pWindow->ForwardButton()->isEnabled());
    m_pWindow->OnNext();   // neither Search nor Scan: nothing starts
    EXPECT_FALSE(m_pWindow->SearchThread().isRunning());
}

// Removing a source's finds: the selected found record is never left dangling,
// and a found head hands the list to the next record.
TEST_F(SearchLostVolumeWindow, RemovingFindsClearsTheSelectionAndKeepsTheList)
{
    Drive* disk = AddRecord(0, QStringLiteral("Disk"), QStringLiteral("/dev/rdisk9"), 1);
    Drive* head = AddFound(*disk, 10);
    {
        // Move the find to the head of the list.
        QMutexLocker lock(&DriveListLock());
        disk->pNext = nullptr;
        head->pNext = disk;
        pDriveListStart = head;
    }
    Drive* tail = AddFound(*disk, 20);
    const quint32 headId = head->dwId, tailId = tail->dwId;
    m_pWindow->ShowDiskVolumeList();
    m_pWindow->OnDriveSelection(RowsWithId(m_pWindow->VolumeTree(), tailId).value(0), 0);
    ASSERT_EQ(App().m_pCurrentDrive, tail);
    ASSERT_TRUE(m_pWindow->ScanButton()->isEnabled());

    // The chosen find stands for its disk; it is freed, so nothing stays chosen.
    m_pWindow->RemoveSourceFoundVolumes();
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_FALSE(m_pWindow->ScanButton()->isEnabled());
    EXPECT_FALSE(m_pWindow->ForwardButton()->isEnabled());
    EXPECT_FALSE(IsListed(headId));
    EXPECT_FALSE(IsListed(tailId));
    EXPECT_EQ(pDriveListStart, disk);
    EXPECT_EQ(disk->pNext, nullptr);
    App().m_pCurrentDrive = disk;
    m_pWindow->RemoveSourceFoundVolumes();   // nothing left: nothing changes
    EXPECT_EQ(pDriveListStart, disk);
    // The list still takes new records at its end.
    const Drive* next = AddFound(*disk, 30);
    EXPECT_EQ(disk->pNext, next);
}

// Back and closing, with and without unsaved finds: whether the save question
// comes, what each answer keeps, and whether the window is left.
TEST_F(SearchLostVolumeWindow, LeavingAsksToSaveUnsavedFinds)
{
    enum Way { Back, Close };
    struct Case {
        const char* what;
        Way way;
        bool finds;
        const char* button;   // null: the box is closed without a button
        bool chooseFile;
        const char* asked;    // the question's first words; "" for none
        bool leaves, findKept, written;
    };
    const char* save = "Save Scan Information for Lost Volumes?";
    const char* close = "Do you want to close";
    const Case cases[] = {
        {"back, nothing found", Back, false, "YesButton", true, "", true, false, false},
        {"back, yes", Back, true, "YesButton", true, save, true, false, true},
        {"back, yes, no file chosen", Back, true, "YesButton", false, save, false, true, false},
        {"back, no", Back, true, "NoButton", true, save, true, false, false},
        {"back, cancel", Back, true, "CancelButton", true, save, false, true, false},
        {"back, closed", Back, true, nullptr, true, save, false, true, false},
        {"close, nothing found, yes", Close, false, "YesButton", true, close, true, false, false},
        {"close, nothing found, no", Close, false, "NoButton", true, close, false, false, false},
        {"close, nothing found, closed", Close, false, nullptr, true, close, false, false, false},
        {"close, yes", Close, true, "YesButton", true, save, true, false, true},
        {"close, yes, no file chosen", Close, true, "YesButton", false, save, false, true, false},
        {"close, no", Close, true, "NoButton", true, save, true, true, false},
        {"close, cancel", Close, true, "CancelButton", true, save, false, true, false},
        {"close, closed", Close, true, nullptr, true, save, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString image = dir.file(QStringLiteral("disk.img"));
        ASSERT_TRUE(QFile(image).open(QIODevice::WriteOnly));
        Drive* disk = AddRecord(0, QStringLiteral("Disk"), image, 1);
        const quint32 findId = AddFound(*disk, 2048)->dwId;
        ChooseDisk(disk);
        if (c.finds)
            m_pWindow->ShowSearchVolumeList(1);
        ASSERT_EQ(m_pWindow->FoundVolumeStarts().isEmpty(), !c.finds);
        QSignalSpy goBack(m_pWindow.get(), &SearchLostVolume::OnGoBack);
        const QString target = dir.file(QStringLiteral("lost.scan"));

        Answers answers(c.button, c.chooseFile ? target : QString());
        bool left;
        if (c.way == Back) {
            m_pWindow->OnBack();
            left = goBack.size() == 1;
        } else {
            left = m_pWindow->close();
        }
        EXPECT_EQ(left, c.leaves);
        if (*c.asked) {
            EXPECT_TRUE(answers.shown.value(0).startsWith(QLatin1String(c.asked))) << answers.shown.value(0).toStdString();
        } else {
            EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.join(QLatin1Char('|')).toStdString();
        }
        if (c.finds) {
            EXPECT_EQ(IsListed(findId), c.findKept);
        }
        EXPECT_EQ(QFileInfo::exists(target), c.written);
        if (c.written) {
            EXPECT_EQ(answers.shown.value(1), QStringLiteral("Lost Volumes Scan Information is saved successfully."));
            EXPECT_TRUE(m_pWindow->LostVolumeScanSaved());
            EXPECT_FALSE(answers.proposed.contains(QLatin1Char(':')));
            EXPECT_TRUE(QFileInfo(answers.proposed).fileName().startsWith(QStringLiteral("Lost Volumes Scan Information (")));
        } else {
            EXPECT_FALSE(m_pWindow->LostVolumeScanSaved()) << "nothing was written, yet the finds count as saved";
        }
        TearDown();
        SetUp();
    }
}

// Once a scan was saved from the window, later finds are not asked about.
TEST_F(SearchLostVolumeWindow, AfterASaveLeavingAsksNothing)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("disk.img"));
    ASSERT_TRUE(QFile(image).open(QIODevice::WriteOnly));
    Drive* disk = AddRecord(0, QStringLiteral("Disk"), image, 1);
    AddFound(*disk, 2048);
    ChooseDisk(disk);
    m_pWindow->ShowSearchVolumeList(1);
    {
        Answers answers("YesButton", dir.file(QStringLiteral("first.scan")));
        m_pWindow->OnSaveScanWindow();
        ASSERT_TRUE(m_pWindow->LostVolumeScanSaved());
    }
    const quint32 later = AddFound(*disk, 4096)->dwId;
    m_pWindow->ShowSearchVolumeList(1);
    ASSERT_FALSE(m_pWindow->FoundVolumeStarts().isEmpty());
    Answers answers("NoButton");
    QSignalSpy goBack(m_pWindow.get(), &SearchLostVolume::OnGoBack);
    m_pWindow->OnBack();
    EXPECT_EQ(goBack.size(), 1);
    EXPECT_TRUE(answers.shown.isEmpty());
    EXPECT_TRUE(IsListed(later));
    // Closing asks only whether to close.
    EXPECT_FALSE(m_pWindow->close());
    EXPECT_TRUE(answers.shown.value(0).startsWith(QStringLiteral("Do you want to close")));
}

// A scan file is never written onto the disk that was searched: here a loop
// disk whose ext4 volume is mounted where the user chose to save.
TEST_F(SearchLostVolumeWindow, SavingOntoTheSearchedDiskIsRefused)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString backing = dir.file(QStringLiteral("disk.img"));
    const QString made = MakePartitionedImage(backing, 16, "label: dos\nstart=2048, type=83\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    AttachedLoop loop(backing);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    bool ok = false;
    RunHost(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), loop.node() + QStringLiteral("p1")},
            &ok);
    ASSERT_TRUE(ok) << "mkfs.ext4 is missing or failed";
    const QString mountPoint = dir.file(QStringLiteral("mnt"));
    QDir().mkpath(mountPoint);
    ASSERT_EQ(::mount((loop.node() + QStringLiteral("p1")).toUtf8().constData(), mountPoint.toUtf8().constData(),
                      "ext4", 0, nullptr),
              0)
        << "mounting the test volume needs root and ext4: " << std::strerror(errno);

    Drive* disk = AddRecord(0, QStringLiteral("Loop Disk"), loop.node(), 1);
    const quint32 findId = AddFound(*disk, 2048)->dwId;
    ChooseDisk(disk);
    m_pWindow->ShowSearchVolumeList(1);
    const QString target = mountPoint + QStringLiteral("/lost.scan");
    {
        Answers answers("YesButton", target);
        QSignalSpy goBack(m_pWindow.get(), &SearchLostVolume::OnGoBack);
        m_pWindow->OnBack();
        EXPECT_EQ(goBack.size(), 0);
        EXPECT_EQ(answers.shown.value(1), QStringLiteral("Source and destination volume are same. This will lead to "
                                                         "data loss. Please select another location as destination."));
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(IsListed(findId));
    EXPECT_FALSE(m_pWindow->LostVolumeScanSaved());
    ::umount(mountPoint.toUtf8().constData());
}

// Closing refuses while the search thread or a reload runs, without a question.
TEST_F(SearchLostVolumeWindow, ClosingWhileBusyIsRefused)
{
    Answers answers("YesButton");
    App().bBusy = 1;
    EXPECT_FALSE(m_pWindow->close());
    App().bBusy = 0;
    App().bDriveListLoading = 1;
    EXPECT_FALSE(m_pWindow->close());
    App().bDriveListLoading = 0;
    EXPECT_TRUE(answers.shown.isEmpty());
}

// A search saved from the tasks menu reads back into a fresh window: the disk and
// its finds at the starts mmls gave before the wipe, nothing to save again.
TEST_F(SearchLostVolumeWindow, SavedSearchReloadsIntoAFreshWindow)
{
    const std::vector<Expected> expected = ReadExpectations(QStringLiteral("mbr"));
    ASSERT_FALSE(expected.empty()) << "lostvolume-mbr.expect missing: run the fixtures";
    const Drive* disk = AddRecord(0, QStringLiteral("Wiped Disk"), FixturePath(QStringLiteral("lostvolume-mbr.img")), 1);
    ChooseDisk(disk);
    QAction* saveScan = m_pWindow->TasksAction(0);
    EXPECT_FALSE(saveScan->isEnabled());
    TempDir dir;
    const QString target = dir.file(QStringLiteral("wiped.scan"));
    {
        Answers answers("YesButton", target);
        m_pWindow->OnSearchLostVolume();
        FinishSearch();
        ASSERT_EQ(int(m_pWindow->FoundVolumeStarts().size()), int(expected.size()));
        ASSERT_TRUE(saveScan->isEnabled());
        saveScan->trigger();
        EXPECT_EQ(answers.shown.value(1), QStringLiteral("Lost Volumes Scan Information is saved successfully."));
    }
    EXPECT_FALSE(saveScan->isEnabled());
    EXPECT_TRUE(m_pWindow->FoundVolumeStarts().isEmpty());
    EXPECT_TRUE(m_pWindow->VolumeTree()->findItems(QStringLiteral("3"), Qt::MatchExactly | Qt::MatchRecursive,
                                                   SearchLostVolume::TypeColumn).isEmpty());
    QSettings recent(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
    QStringList recentPaths;
    const int entries = recent.beginReadArray(QStringLiteral("LostVolumeSaveScan"));
    for (int i = 0; i < entries; ++i) {
        recent.setArrayIndex(i);
        recentPaths << recent.value(QStringLiteral("LostVolumeSaveScan")).toString();
    }
    recent.endArray();
    EXPECT_TRUE(recentPaths.contains(target));

    // A new window, as the saved-scan window makes it.
    m_pWindow = std::make_unique<SearchLostVolume>();
    m_pWindow->ReadLostVolumeHistory(target);
    EXPECT_EQ(m_pWindow->HeadingLabel()->text(), QStringLiteral("Searched Lost Partition History"));
    QTreeWidget* tree = m_pWindow->VolumeTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* source = tree->topLevelItem(0);
    EXPECT_EQ(source->text(SearchLostVolume::NameColumn), QStringLiteral("Wiped Disk"));
    EXPECT_EQ(source->text(SearchLostVolume::TypeColumn), QStringLiteral("4"));
    EXPECT_EQ(source->text(SearchLostVolume::KindColumn), QStringLiteral("Physical Drive"));
    ASSERT_EQ(source->childCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(source->child(int(i))->text(SearchLostVolume::TypeColumn), QStringLiteral("2"));
        EXPECT_EQ(source->child(int(i))->text(SearchLostVolume::StartColumn),
                  QString::number(expected[i].start) + QLatin1Char(' '));
    }
    EXPECT_FALSE(m_pWindow->TasksAction(0)->isEnabled());
    EXPECT_TRUE(m_pWindow->BackButton()->isEnabled());
    EXPECT_TRUE(m_pWindow->SearchButton()->isHidden());
    EXPECT_FALSE(m_pWindow->ScanButton()->isEnabled());
    m_pWindow->OnDriveSelection(source->child(0), 0);
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pCurrentDrive->llStartSector, expected[0].start);
    EXPECT_TRUE(m_pWindow->ScanButton()->isEnabled());

    // Nothing of a loaded history is asked about on leaving.
    Answers none("NoButton");
    QSignalSpy goBack(m_pWindow.get(), &SearchLostVolume::OnGoBack);
    m_pWindow->OnBack();
    EXPECT_EQ(goBack.size(), 1);
    EXPECT_TRUE(none.shown.isEmpty());
}

// A volume the search found is scanned straight into a new results window, whose
// listing is what fls reads from the volume.
TEST_F(SearchLostVolumeWindow, ScanOfAFoundHfsPlusVolumeListsWhatFlsLists)
{
    const QString image = FixturePath(QStringLiteral("lostvolume-gpt.img"));
    quint64 hfsStart = 0;
    for (const Expected& e : ReadExpectations(QStringLiteral("gpt")))
        if (e.kind == QStringLiteral("hfsplus"))
            hfsStart = e.start;
    ASSERT_NE(hfsStart, 0u) << "lostvolume-gpt.expect names no HFS+ volume: run the fixtures";
    const QMap<QString, QString> fls = FlsListing(image, hfsStart);
    ASSERT_FALSE(fls.isEmpty()) << "fls (sleuthkit) read nothing from the HFS+ volume";

    GlobalApp& app = App();
    MacFileSys scanner(nullptr);
    const ScopedValue<MacFileSys*> hfsScanner(app.m_pMacFileSys, &scanner);
    app.bAllCategories = 1;
    app.bRecoverEverything = 1;
    const Drive* disk = AddRecord(0, QStringLiteral("Wiped Disk"), image, 1);
    QTreeWidgetItem* diskRow = ChooseDisk(disk);
    {
        Answers answers(nullptr);
        m_pWindow->OnSearchLostVolume();
        FinishSearch();
    }
    QTreeWidgetItem* hfsRow = nullptr;
    for (int i = 0; i < diskRow->childCount(); ++i)
        if (diskRow->child(i)->text(SearchLostVolume::StartColumn) == QString::number(hfsStart) + QLatin1Char(' '))
            hfsRow = diskRow->child(i);
    ASSERT_NE(hfsRow, nullptr);
    m_pWindow->OnDriveSelection(hfsRow, 0);
    ASSERT_TRUE(m_pWindow->ScanButton()->isEnabled());

    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    ScanResults* const before = app.m_pScanResults;
    m_pWindow->ScanButton()->click();
    QPointer<ScanResults> results = app.m_pScanResults;
    AtExit closeResults([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MsgInfoDlg*>(top))
                top->close();
        if (results != before)
            delete results.data();
        app.m_pScanResults = nullptr;
        app.m_mapMac.clear();
        app.bQuickScan = app.bDeepScan = 0;
        app.bAllCategories = 0;
        app.bRecoverEverything = 0;
        app.BuildExtensionList();
        ResultStore().ClearResultLists();
    });
    ASSERT_TRUE(results && results != before);
    EXPECT_TRUE(m_pWindow->isHidden());
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(results); })) << "the scan did not reach its end display";
    EXPECT_EQ(ResultListing(), fls);
    EXPECT_GT(results->FolderTree()->topLevelItemCount(), 0);

    // Back from the results brings the lost-volume window again.
    emit results->OnGoBack();
    EXPECT_FALSE(m_pWindow->isHidden());
}

// The deep-scan switch exists only with "DeepScanSlider": it shows for a volume,
// starts off on every selection and sets the deep-scan flag the scan start reads.
TEST_F(SearchLostVolumeWindow, DeepScanSwitchFollowsTheSelection)
{
    const QString oldPlist = App().strPlistPath;
    Drive* disk = AddRecord(0, QStringLiteral("Disk"), QStringLiteral("/dev/rdisk9"), 1);
    const Drive* volume = AddRecord(disk->dwId, QStringLiteral("Volume"), QStringLiteral("/dev/rdisk9"), 1);
    {
        Bundle bundle({{QStringLiteral("DeepScanSlider"), true}});
        m_pWindow = std::make_unique<SearchLostVolume>();
    }
    App().strPlistPath = oldPlist;
    ASSERT_NE(m_pWindow->DeepScanFrame(), nullptr);
    EXPECT_TRUE(m_pWindow->DeepScanFrame()->isHidden());
    QTreeWidgetItem* diskRow = ChooseDisk(disk);
    EXPECT_TRUE(m_pWindow->DeepScanFrame()->isHidden());
    QTreeWidgetItem* volumeRow = RowsWithId(m_pWindow->VolumeTree(), volume->dwId).value(0);
    ASSERT_NE(volumeRow, nullptr);
    m_pWindow->OnDriveSelection(volumeRow, 0);
    EXPECT_FALSE(m_pWindow->DeepScanFrame()->isHidden());
    EXPECT_EQ(m_pWindow->DeepScanSwitchWidget()->value(), 0);
    EXPECT_EQ(App().bDeepScan, 0);
    // Released past the middle it snaps on; another row turns it off again.
    m_pWindow->DeepScanSwitchWidget()->setValue(60);
    m_pWindow->OnSetSliderImage();
    EXPECT_EQ(m_pWindow->DeepScanSwitchWidget()->value(), 100);
    EXPECT_EQ(App().bDeepScan, 1);
    m_pWindow->OnDriveSelection(diskRow, 0);
    EXPECT_EQ(App().bDeepScan, 0);
    EXPECT_TRUE(m_pWindow->DeepScanFrame()->isHidden());

    // Without the key there is no switch and the flag stays as it stands.
    m_pWindow = std::make_unique<SearchLostVolume>();
    EXPECT_EQ(m_pWindow->DeepScanFrame(), nullptr);
    App().bDeepScan = 1;
    m_pWindow->ShowDiskVolumeList();
    m_pWindow->OnDriveSelection(RowsWithId(m_pWindow->VolumeTree(), volume->dwId).value(0), 0);
    EXPECT_EQ(App().bDeepScan, 1);
    App().bDeepScan = 0;
}

TEST_F(SearchLostVolumeWindow, ImageListShowsTheDiskImages)
{
    // Image records carry their size in bytes, not as a size text.
    AddRecord(0, QStringLiteral("/images/one.dmg"), QStringLiteral("/images/one.dmg"), 5)->llTotalBytes = 3ull << 29;
    AddRecord(0, QStringLiteral("Disk"), QStringLiteral("/dev/rdisk9"), 1);
    AddRecord(0, QStringLiteral("/ext/two.dmg"), QStringLiteral("/ext/two.dmg"), 8)->llTotalBytes = 12ull << 20;
    m_pWindow->ShowImageVolumeList();
    QTreeWidget* tree = m_pWindow->VolumeTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    const struct {
        const char* name;
        const char* kind;
        const char* size;
    } rows[] = {{"one.dmg\n(/images)", "Physical Drive Image", "1.5 GB "},
                {"two.dmg\n(/ext)", "External Drive Image", "12 MB "}};
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        EXPECT_EQ(row->text(SearchLostVolume::NameColumn), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(row->text(SearchLostVolume::KindColumn), QString::fromLatin1(rows[i].kind));
        EXPECT_EQ(row->text(SearchLostVolume::SizeColumn), QString::fromLatin1(rows[i].size));
        EXPECT_EQ(row->text(SearchLostVolume::TypeColumn), QStringLiteral("5"));
        EXPECT_EQ(row->childCount(), 0);
    }
}

// "Load Image" with unsaved finds: the save question first; only No (or a save)
// drops the finds and opens the image window, whose Back comes here again.
TEST_F(SearchLostVolumeWindow, LoadImageAsksAboutUnsavedFinds)
{
    struct Case {
        const char* button;
        bool finds, opens, findKept;
    };
    for (const Case& c : {Case{"CancelButton", true, false, true}, Case{nullptr, true, false, true},
                          Case{"NoButton", true, true, false}, Case{"NoButton", false, true, true}}) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        Drive* disk = AddRecord(0, QStringLiteral("Disk"), QStringLiteral("/dev/rdisk9"), 1);
        const quint32 findId = AddFound(*disk, 2048)->dwId;
        ChooseDisk(disk);
        if (c.finds)
            m_pWindow->ShowSearchVolumeList(1);
        m_pWindow->show();
        Answers answers(c.button);
        const int before = QApplication::topLevelWidgets().size();
        m_pWindow->TasksAction(3)->trigger();
        LoadImageWindow* opened = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<LoadImageWindow*>(top); w && w->isVisible())
                opened = w;
        EXPECT_EQ(opened != nullptr, c.opens);
        EXPECT_EQ(m_pWindow->isHidden(), c.opens);
        EXPECT_EQ(answers.shown.size(), c.finds ? 1 : 0);
        EXPECT_EQ(IsListed(findId), c.findKept);
        if (opened) {
            emit opened->OnGoBack();
            EXPECT_FALSE(m_pWindow->isHidden());
            delete opened;
        }
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
        TearDown();
        SetUp();
    }
}

TEST(SearchLostVolumeSizeText, ComputedForImagesStoredForOthers)
{
    struct Case {
        quint32 kind, parent;
        quint64 bytes;
        const char* text;
    };
    for (const Case& c : {Case{5, 0, 1073741823ull, "1024 MB"}, Case{5, 0, 1ull << 30, "1 GB"},
                          Case{8, 0, 512, "0.5 KB"}, Case{5, 0, 3ull << 29, "1.5 GB"},
                          Case{5, 0, quint64(931.513 * 1073741824.0), "931.51 GB"}, Case{5, 0, 12ull << 20, "12 MB"},
                          Case{1, 0, 1ull << 30, "stored"}, Case{5, 3, 1ull << 30, "stored"}}) {
        Drive d;
        d.dwKind = c.kind;
        d.dwParentId = c.parent;
        d.llTotalBytes = c.bytes;
        SetTextField(d.SizeText, sizeof d.SizeText, 31, "stored");
        EXPECT_EQ(SearchLostVolume::GetDriveSizeText(d), QString::fromLatin1(c.text)) << c.bytes;
    }
}

} // namespace

// A FAT16 volume on a loop disk that has no partition table: found by the
// search, scanned, its scan saved; after a reload of the drive list (which
// holds no found volume any more) the saved scan opens again from the
// saved-scan window with the volume found at its start on its disk, and its
// files save as icat reads them.
TEST_F(SearchLostVolumeWindow, AScanOfAFoundVolumeReopensAndSavesAsIcatReadsIt)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    bool ok = false;
    const QString volume = dir.file(QStringLiteral("volume.img"));
    {
        QFile f(volume);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(32 << 20));
    }
    RunHost(QStringLiteral("mkfs.fat"), {"-F", "16", "-n", "LOSTFAT", volume}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    const QString sample = dir.file(QStringLiteral("sample.bin"));
    {
        QFile f(sample);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 3000; ++i)
            f.write(QByteArray::number(i * 7919) + '\n');
    }
    RunHost(QStringLiteral("mmd"), {"-i", volume, "::/KEEP"}, &ok);
    ASSERT_TRUE(ok) << "mtools is needed";
    for (const char* to : {"::/KEEP/SAMPLE.BIN", "::/NOTES.TXT"}) {
        RunHost(QStringLiteral("mcopy"), {"-i", volume, sample, QLatin1String(to)}, &ok);
        ASSERT_TRUE(ok);
    }
    const QMap<QString, QByteArray> icat = LiveFilesByIcat(volume);
    ASSERT_EQ(icat.size(), 2);
    // The disk: nothing in its first sectors, the volume at sector 2048.
    const QString disk = dir.file(QStringLiteral("disk.img"));
    {
        QFile in(volume), out(disk);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) && out.resize(48 << 20));
        ASSERT_TRUE(out.seek(2048 * 512));
        ASSERT_EQ(out.write(in.readAll()), 32 << 20);
    }
    AttachedLoop loop(disk, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

    GlobalApp& app = App();
    CDosPartition scanner;
    const ScopedValue<CDosPartition*> fatScanner(app.m_pDosPartition, &scanner);
    app.bAllCategories = 1;
    app.bRecoverEverything = 1;
    ReloadDriveList();
    // The disk the test attached, by its device node: another 48 MiB disk may be there too.
    const QString name = BsdNameOfNode(loop.node());
    ASSERT_FALSE(name.isEmpty()) << "the program lists " << loop.node().toStdString();
    const Drive* record = nullptr;
    {
        QMutexLocker lock(&DriveListLock());
        for (const Drive* d = pDriveListStart; d && !record; d = d->pNext)
            if (d->dwParentId == 0 && d->dwKind == 1 && RecordDevicePath(*d) == QStringLiteral("/dev/r") + name)
                record = d;
    }
    ASSERT_NE(record, nullptr) << "the loop disk is not in the drive list";
    QTreeWidgetItem* diskRow = ChooseDisk(record);
    ASSERT_NE(diskRow, nullptr);
    {
        Answers answers(nullptr);
        m_pWindow->OnSearchLostVolume();
        FinishSearch();
    }
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < diskRow->childCount(); ++i)
        if (diskRow->child(i)->text(SearchLostVolume::StartColumn) == QStringLiteral("2048 "))
            found = diskRow->child(i);
    ASSERT_NE(found, nullptr) << "the volume at sector 2048 was not found";
    m_pWindow->OnDriveSelection(found, 0);

    // The modal dialogs of the rest: the scan file's name, the destination, messages.
    const QString scanFile = dir.file(QStringLiteral("lost volume scan"));
    TempDir destination;
    QStringList messages;
    SetModalAnswerer([&](QDialog& d) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&d)) {
            chooser->selectFile(scanFile);
            return int(QDialog::Accepted);
        }
        if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
            saving->ui.DestinationLineEdit->setText(destination.path());
            saving->ui.StartRecoveryButton->setEnabled(true);
            saving->ui.StartRecoveryButton->click();
            return d.result();
        }
        if (auto* text = d.findChild<QTextEdit*>())
            messages << WithoutPathMarks(text->toPlainText()).simplified();
        return int(QDialog::Accepted);
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    m_pWindow->ScanButton()->click();
    QPointer<ScanResults> first = app.m_pScanResults;
    QPointer<ScanResults> second;
    AtExit closeResults([&] {
        CloseAllScanSummaries();
        delete second.data();
        delete first.data();
        app.m_pScanResults = nullptr;
        app.bQuickScan = app.bDeepScan = app.bSavedScanFlag = app.bLoadedFromScanFile = 0;
        app.bAllCategories = 0;
        app.bRecoverEverything = 0;
        app.BuildExtensionList();
        ResultStore().ClearResultLists();
        ReloadDriveList();
    });
    ASSERT_TRUE(first);
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(first); })) << "the scan did not reach its end display";
    first->OnSaveScanWindow();
    ASSERT_TRUE(RunUntil([&] { return !first->ScanInfoThread()->isRunning() && QFileInfo::exists(scanFile); }))
        << messages.join(" | ").toStdString();

    // Later: the drive list is the machine's again, the found volume is no record of it.
    ReloadDriveList();
    LoadScanWindow w;
    w.show();
    w.InitPage();
    messages.clear();
    w.RecoverButton()->click();
    ASSERT_TRUE(RunUntil([&] { return !w.Reloading() && (app.m_pScanResults != first || !messages.isEmpty()); }));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    second = app.m_pScanResults;
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(second); })) << "the load did not end";
    App().bListMode = 1;
    second->OnRecover();
    ASSERT_TRUE(RunUntil([&] { return second->SavingFilesThread().isFinished() && !app.bBusy && !messages.isEmpty(); }));
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Files are saved successfully."))) << messages.last().toStdString();
    QMap<QString, QByteArray> saved;
    const QString root = destination.file(QStringLiteral("#Root"));
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        saved.insert(path.mid(root.size() + 1).toLower(), FileContents(path));
    }
    EXPECT_EQ(saved, icat);
}

namespace {

// The file-system names the drive list gives a disk's volumes, and those the
// window's rows under that disk show.
struct DiskTags {
    QStringList records;
    QStringList rows;
};

} // namespace

// A disk whose first sector was wiped is listed without a file system's name
// (none was checked), while an HFS+ volume behind its Apple map keeps "HFS+".
TEST_F(SearchLostVolumeWindow, ADiskWithSectorZeroWipedIsNotTaggedHfsPlus)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    bool ok = false;
    const QString wiped = dir.file(QStringLiteral("wiped.img"));
    const QString made = MakePartitionedImage(wiped, 16, "label: dos\nstart=2048, type=6\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    RunHost(QStringLiteral("mkfs.fat"), {"-F", "16", "--offset", "2048", wiped, "15360"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    {
        QFile f(wiped);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.write(QByteArray(512, '\0')) == 512);
    }
    const QString tree = dir.file(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree));
    const QString hfs = dir.file(QStringLiteral("hfs.iso"));
    const QString out = RunHost(QStringLiteral("xorriso"), {"-as", "mkisofs", "-quiet", "-hfsplus", "-V", "KEEPTAG",
                                                           "-o", hfs, tree},
                                &ok);
    ASSERT_TRUE(ok) << "xorriso failed (scripts/setup-deps.sh installs it): " << out.toStdString();

    const struct { const char* what; QString image; bool hfsPlus; } cases[] = {
        {"sector 0 wiped", wiped, false},
        {"HFS+ behind an Apple map", hfs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AttachedLoop loop(c.image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        ReloadDriveList();
        const QString path = QStringLiteral("/dev/r") + BsdNameOfNode(loop.node());
        const Drive* record = nullptr;
        DiskTags tags;
        {
            QMutexLocker lock(&DriveListLock());
            for (const Drive* d = pDriveListStart; d; d = d->pNext) {
                if (RecordDevicePath(*d) != path)
                    continue;
                if (d->dwParentId == 0 && d->dwKind == 1)
                    record = d;
                else if (d->dwParentId != 0)
                    tags.records << QString::fromLatin1(GetTextField(d->FileSystemName, sizeof d->FileSystemName));
            }
        }
        ASSERT_NE(record, nullptr) << "the loop disk is not in the drive list";
        QTreeWidgetItem* row = ChooseDisk(record);
        ASSERT_NE(row, nullptr);
        for (int i = 0; i < row->childCount(); ++i)
            tags.rows << row->child(i)->text(SearchLostVolume::FileSystemColumn);
        ASSERT_FALSE(tags.records.isEmpty());
        for (const QStringList& list : {tags.records, tags.rows}) {
            SCOPED_TRACE(list.join(QLatin1Char(',')).toStdString());
            EXPECT_EQ(list.contains(QStringLiteral("HFS+")), c.hfsPlus);
            if (!c.hfsPlus) {
                EXPECT_EQ(list.join(QString()), QString());   // listed, but named by no file system
            }
        }
    }
    ReloadDriveList();
}

namespace {

// The lost-volume window over loop disks that come and go: PLUGA, a 16 MiB disk
// with one FAT16 partition, and FOREIGN, a 4 MiB unpartitioned FAT disk at a
// lower loop device than PLUGA's, attached and detached while PLUGA is chosen.
class RefreshedLostVolume : public SearchLostVolumeWindow
{
protected:
    void SetUp() override
    {
        SearchLostVolumeWindow::SetUp();
        ASSERT_TRUE(foreign.error().isEmpty()) << foreign.error().toStdString();
        ASSERT_TRUE(chosen.error().isEmpty()) << chosen.error().toStdString();
        foreignNode = foreign.Node();
        foreign.Detach();
        ReloadDriveList();
        m_pWindow->show();
        diskPath = chosen.DevicePath();
    }

    QTreeWidgetItem* DiskRow() const { return RowOn(m_pWindow->VolumeTree(), SearchLostVolume::IdColumn, diskPath, 0); }
    void ExpectDiskChosen() const
    {
        QTreeWidget* tree = m_pWindow->VolumeTree();
        ASSERT_NE(DiskRow(), nullptr);
        EXPECT_EQ(tree->currentItem(), DiskRow());
        EXPECT_TRUE(DiskRow()->isSelected());
        EXPECT_TRUE(m_pWindow->SearchButton()->isEnabled());
        EXPECT_FALSE(m_pWindow->SearchButton()->isHidden());
    }
    // The volumes found under PLUGA's row by the search now running, by their start.
    QStringList FoundUnderDisk()
    {
        FinishSearch();
        QStringList found;
        QTreeWidgetItem* row = DiskRow();
        for (int i = 0; row && i < row->childCount(); ++i)
            if (row->child(i)->text(SearchLostVolume::TypeColumn) == QLatin1String("3"))
                found << row->child(i)->text(SearchLostVolume::StartColumn).trimmed();
        return found;
    }

    LoopDeviceLock lock;
    TempDir dir;
    const QString label = UniqueLabel("PLUGA");
    RefreshDisk foreign{dir, "FOREIGN", 4, false};
    RefreshDisk chosen{dir, label, 16, true};
    QString foreignNode;
    QString diskPath;
    ScopedValue<DriveListWindow*> noListWindow{App().m_pDriveListWindow, nullptr};
};

} // namespace

// PLUGA chosen by a click or by the keyboard stays chosen through refreshes
// that bring FOREIGN and take it away again; Search, pressed during a refresh,
// then searches PLUGA: its FAT volume is found under its row.
TEST_F(RefreshedLostVolume, ARefreshKeepsTheChosenDiskAndSearchRunsOnIt)
{
    QTreeWidget* tree = m_pWindow->VolumeTree();
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard" : "click");
        m_pWindow->ShowDiskVolumeList();
        ASSERT_NE(DiskRow(), nullptr);
        ASSERT_EQ(DiskRow()->childCount(), 1);
        if (keyboard) {
            tree->setFocus();
            tree->setCurrentItem(DiskRow()->child(0));
            QTest::keyClick(tree, Qt::Key_Up);
        } else {
            ClickRow(tree, DiskRow());
        }
        AnsweredPresses(m_pWindow.get());
        ExpectDiskChosen();
        foreign.Attach(foreignNode);
        ASSERT_TRUE(foreign.error().isEmpty()) << foreign.error().toStdString();
        RefreshDrives(m_pWindow.get());
        ExpectDiskChosen();
        foreign.Detach();
        RefreshDrives(m_pWindow.get());
        ExpectDiskChosen();
    }

    // Search pressed during a refresh starts once the list stands.
    Answers answers(nullptr);
    m_pWindow->OnWidgetDisable();
    m_pWindow->SearchButton()->click();
    EXPECT_TRUE(m_pWindow->StopButton()->isHidden()) << "started before the list stands";
    ReloadDriveList();
    m_pWindow->OnLoadingDrive();
    AnsweredPresses(m_pWindow.get());
    EXPECT_FALSE(m_pWindow->StopButton()->isHidden()) << "the search did not start";
    EXPECT_EQ(FoundUnderDisk(), QStringList{"2048"});
}

// Nothing chosen yet, PLUGA's volume typed by name and then its disk by the
// Up arrow while the list is being rebuilt: Search is at hand under the
// refreshing notice, and pressed then it searches PLUGA once the list stands.
TEST_F(RefreshedLostVolume, SearchPressedAfterADiskChosenDuringARefreshSearchesIt)
{
    QTreeWidget* tree = m_pWindow->VolumeTree();
    m_pWindow->ShowDiskVolumeList();
    ASSERT_NE(DiskRow(), nullptr);
    m_pWindow->OnWidgetDisable();
    tree->setFocus();
    QTest::keyClicks(tree, label);
    EXPECT_TRUE(m_pWindow->ScanButton()->isEnabled() && !m_pWindow->ScanButton()->isHidden())
        << "Scan, for the volume typed, is not at hand";
    QTest::keyClick(tree, Qt::Key_Up);
    ASSERT_FALSE(m_pWindow->SearchButton()->isHidden());
    EXPECT_TRUE(m_pWindow->SearchButton()->isEnabled()) << "Search, which will answer, looks greyed";
    Answers answers(nullptr);
    m_pWindow->SearchButton()->click();
    EXPECT_TRUE(m_pWindow->StopButton()->isHidden()) << "started before the list stands";
    ReloadDriveList();
    m_pWindow->OnLoadingDrive();
    AnsweredPresses(m_pWindow.get());
    EXPECT_FALSE(m_pWindow->StopButton()->isHidden()) << "the search did not start";
    EXPECT_EQ(FoundUnderDisk(), QStringList{"2048"});
    EXPECT_EQ(tree->currentItem(), DiskRow());
}

// Scrolled away from the chosen disk in a list longer than the page shows,
// the user sees the same rows in the same places through a refresh that
// brings a disk and one that takes it away, and the disk stays chosen.
TEST_F(RefreshedLostVolume, ARefreshLeavesTheListWhereTheUserScrolledIt)
{
    QTreeWidget* tree = m_pWindow->VolumeTree();
    std::vector<std::unique_ptr<RefreshDisk>> fillers;
    ASSERT_TRUE(ScrollAwayFrom(tree, [this] { return DiskRow(); }, [this] { m_pWindow->ShowDiskVolumeList(); }, dir,
                               fillers))
        << "the list does not scroll past PLUGA";
    ClickRow(tree, DiskRow());
    AnsweredPresses(m_pWindow.get());
    ExpectDiskChosen();
    ASSERT_TRUE(ScrollAwayFrom(tree, [this] { return DiskRow(); }, [] {}, dir, fillers));
    const ListView seen = ListView::Of(tree);
    ASSERT_FALSE(seen.atMiddle.isEmpty());
    for (const bool attach : {true, false}) {
        SCOPED_TRACE(attach ? "a disk attached" : "the disk detached");
        if (attach) {
            foreign.Attach(foreignNode);
            ASSERT_TRUE(foreign.error().isEmpty()) << foreign.error().toStdString();
        } else {
            foreign.Detach();
        }
        RefreshDrives(m_pWindow.get());
        EXPECT_EQ(ListView::Of(tree), seen);
        ExpectDiskChosen();
    }
}

// FOREIGN chosen first by a click on its size, then, while the list is being
// rebuilt, PLUGA's volume typed by name and its disk chosen by the Up arrow:
// the name is found though the click was not on a name, the disk is chosen
// once the list stands and Search, pressed meanwhile, searches it.
TEST_F(RefreshedLostVolume, ARowTypedDuringARefreshReplacesTheOneChosenBefore)
{
    QTreeWidget* tree = m_pWindow->VolumeTree();
    foreign.Attach(foreignNode);
    ASSERT_TRUE(foreign.error().isEmpty()) << foreign.error().toStdString();
    ReloadDriveList();
    m_pWindow->ShowDiskVolumeList();
    QTreeWidgetItem* before = RowOn(tree, SearchLostVolume::IdColumn, foreign.DevicePath(), 0);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(DiskRow(), nullptr);
    tree->scrollToItem(before);
    const QPoint onSize(tree->header()->sectionViewportPosition(SearchLostVolume::SizeColumn) + 10,
                        tree->visualItemRect(before).center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onSize);
    AnsweredPresses(m_pWindow.get());
    ASSERT_TRUE(m_pWindow->Choice().IsSet());
    const QString chosenBefore = m_pWindow->Choice().Key();

    m_pWindow->OnWidgetDisable();
    tree->setFocus();
    QTest::keyClicks(tree, label);
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(Shown(tree->currentItem()).toStdString(), Shown(DiskRow()).toStdString());
    ASSERT_FALSE(m_pWindow->SearchButton()->isHidden());
    EXPECT_TRUE(m_pWindow->SearchButton()->isEnabled()) << "Search, which will answer, looks greyed";
    Answers answers(nullptr);
    m_pWindow->SearchButton()->click();
    ReloadDriveList();
    m_pWindow->OnLoadingDrive();
    AnsweredPresses(m_pWindow.get());
    EXPECT_EQ(tree->currentItem(), DiskRow());
    ASSERT_TRUE(m_pWindow->Choice().IsSet());
    EXPECT_NE(m_pWindow->Choice().Key(), chosenBefore) << "the choice made before the refresh stayed";
    EXPECT_FALSE(m_pWindow->StopButton()->isHidden()) << "the search did not start";
    EXPECT_EQ(FoundUnderDisk(), QStringList{"2048"});
}

// During a refresh the tasks menu is at hand, and each window it offers opens
// once the list stands: Load Scan and Create Image after the list is read
// afresh, Load Image at once then.
TEST_F(RefreshedLostVolume, TheTasksMenuOpensItsWindowsOnceTheListStands)
{
    CreateImage imaging;
    const ScopedValue<CreateImage*> imagingWindow(App().m_pCreateImage, &imaging);
    {
        SCOPED_TRACE("Load Scan");
        const std::unique_ptr<LoadScanWindow> opened(TaskChosenDuringARefresh<LoadScanWindow>(m_pWindow.get(), 1));
        EXPECT_NE(opened, nullptr);
    }
    {
        SCOPED_TRACE("Create Image");
        EXPECT_EQ(TaskChosenDuringARefresh<CreateImage>(m_pWindow.get(), 2), &imaging);
        imaging.hide();
    }
    {
        SCOPED_TRACE("Load Image");
        const std::unique_ptr<LoadImageWindow> opened(TaskChosenDuringARefresh<LoadImageWindow>(m_pWindow.get(), 3));
        EXPECT_NE(opened, nullptr);
    }
}

TEST_F(RefreshedLostVolume, TheCloseOfTheTitleBarIsAskedAboutOnceTheListStands)
{
    Answers answers("NoButton");
    CloseDuringARefresh(m_pWindow.get(), answers.shown);
}
