// The lost-volume window run as a user would: a disk whose partition table was
// wiped is listed, searched, and its volumes appear under it with the starts
// and file systems mmls and fsstat gave before the wipe.
#include "recovery/lostvolume/SearchLostVolume.h"

#include "common/DriveList.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/app/ModalQuestion.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Answers every modal dialog: questions with the named button (none: closed
// without one), messages with OK; keeps the texts shown.
class Answers
{
public:
    explicit Answers(const char* questionButton)
    {
        SetModalAnswerer([this, questionButton](QDialog& dialog) {
            if (auto* text = dialog.findChild<QTextEdit*>())
                shown << text->toPlainText().simplified();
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
};

struct Expected {
    QString kind;
    quint64 start;
    quint64 areaOffset;   // classic HFS: its allocation-block area, where the found volume starts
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
            out.push_back({QString::fromLatin1(w[0]), w[1].toULongLong(), w[4].toULongLong()});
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
        QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        m_HadHide = settings.contains(QStringLiteral("HideSmallDisk"));
        m_OldHide = settings.value(QStringLiteral("HideSmallDisk"));
        settings.setValue(QStringLiteral("HideSmallDisk"), false);
        m_pWindow = std::make_unique<SearchLostVolume>();
    }

    void TearDown() override
    {
        m_pWindow.reset();
        QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        if (m_HadHide)
            settings.setValue(QStringLiteral("HideSmallDisk"), m_OldHide);
        else
            settings.remove(QStringLiteral("HideSmallDisk"));
        GlobalApp& app = App();
        app.m_pCurrentDrive = nullptr;
        app.bStopFlag = 0;
        app.bImageVolumeSource = 0;
        app.dwSearchedSourceId = 0;
        QMutexLocker lock(&DriveListLock());
        for (Drive* d = pDriveListStart; d; d = d->pNext) {
            delete[] d->pLostData;
            d->pLostData = nullptr;
        }
        FreeDriveList();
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
        const QDeadlineTimer deadline(10000);
        while (!m_pWindow->StopButton()->isHidden() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::unique_ptr<SearchLostVolume> m_pWindow;
    bool m_HadHide = false;
    QVariant m_OldHide;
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
        // The tag names the family ("FAT" for FAT12/16), fsstat the exact type.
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

TEST_F(SearchLostVolumeWindow, ImageThatCannotBeOpenedLeavesThePage)
{
    TempDir dir;
    Drive* image = AddRecord(0, QStringLiteral("gone.img"), dir.path() + QStringLiteral("/gone.img"), 5);
    App().m_pCurrentDrive = image;
    App().bImageVolumeSource = 1;
    Answers answers(nullptr);
    m_pWindow->OnSearchLostVolume();
    EXPECT_FALSE(m_pWindow->SearchThread().isRunning());
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0], QStringLiteral("Unable to open Image File."));
    EXPECT_EQ(m_pWindow->HeadingLabel()->text(), QStringLiteral("Select Disk to Search Lost Volume"));
    EXPECT_TRUE(m_pWindow->StopButton()->isHidden());
    EXPECT_TRUE(m_pWindow->SearchProgress()->isHidden());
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
