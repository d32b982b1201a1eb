#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/image/ImageCreated.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/results/ScanResults.h"
#include "TestSupport.h"
#include "ui/PathText.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records every message the windows show and closes it.
class Messages
{
public:
    Messages()
    {
        SetModalAnswerer([this](QDialog& dialog) {
            if (auto* text = dialog.findChild<QTextEdit*>())
                shown << WithoutPathMarks(text->toPlainText()).simplified();
            if (auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("OkButton")))
                ok->click();
            return dialog.result();
        });
    }
    ~Messages() { SetModalAnswerer({}); }
    QStringList shown;
};

void Append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

QByteArray TrailerBytes(quint32 kind, bool volume)
{
    StoredDrive source{};
    source.dwKind = kind == kImageOpticalDisc ? 2 : 1;
    source.bExternal = 1;
    source.dwParentId = volume ? 1 : 0;
    source.dwSectorSize = 512;
    source.bFileSystem = 2;
    const ImageTrailer t = BuildImageTrailer(source, 100, QDateTime(QDate(2026, 3, 9), QTime(14, 7, 31)));
    return QByteArray(reinterpret_cast<const char*>(&t), sizeof t);
}

// The first partition start mmls reports for a DOS table.
quint64 MmlsFirstStart(const QString& raw)
{
    const QRegularExpression row(QStringLiteral("^\\d+:\\s+000:000\\s+(\\d+)"));
    for (const QString& l : HostToolOutput(QStringLiteral("mmls"), {raw}).split(QLatin1Char('\n')))
        if (const auto m = row.match(l.trimmed()); m.hasMatch())
            return m.captured(1).toULongLong();
    return 0;
}

class ImageWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk = dir.file(QStringLiteral("disk.dmg"));
        ASSERT_EQ(MakePartitionedImage(disk, 8, "label: dos\n2048,,c\n"), QString());
        diskStart = MmlsFirstStart(disk);
        bool ok = false;
        RunHost(QStringLiteral("mkfs.fat"), {"--offset", QString::number(diskStart), disk,
                                             QString::number((8 * 2048 - diskStart) / 2)}, &ok);
        ASSERT_TRUE(ok) << "mkfs.fat is missing (scripts/setup-deps.sh installs dosfstools)";
        Append(disk, TrailerBytes(kImageExternalDisk, false));
        volume = dir.file(QStringLiteral("volume.dmg"));
        // Each file holds the sectors its trailer counts: 100 of 512 bytes, a disc's 2048-byte ones four each.
        Append(volume, QByteArray(100 * 512, '\0') + TrailerBytes(kImageVolume, true));
        optical = dir.file(QStringLiteral("disc.dmg"));
        Append(optical, QByteArray(400 * 512, '\0') + TrailerBytes(kImageOpticalDisc, false));
        upper = dir.file(QStringLiteral("upper.DMG"));
        Append(upper, TrailerBytes(kImageVolume, true));
        text = dir.file(QStringLiteral("notes.txt"));
        Append(text, "hello");
    }
    void TearDown() override
    {
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).clear();
        QMutexLocker lock(&DriveListLock());
        App().m_pCurrentDrive = nullptr;
        FreeDriveList();
    }

    static void Store(const QStringList& paths)
    {
        QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        store.beginWriteArray(QStringLiteral("Imaging"), int(paths.size()));
        for (int i = 0; i < paths.size(); ++i) {
            store.setArrayIndex(i);
            store.setValue(QStringLiteral("Imaging"), paths[i]);
        }
        store.endArray();
    }

    static QStringList TopPaths(const QTreeWidget* tree)
    {
        QStringList paths;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            paths << tree->topLevelItem(i)->text(LoadImageWindow::PathColumn);
        return paths;
    }

    TempDir dir;
    QString disk, volume, optical, upper, text;
    quint64 diskStart = 0;
};

// Scan, Search, Remove and Forward after each kind of selection.
struct ButtonState {
    bool remove, scanShown, scanEnabled, searchShown, forward;
};

void ExpectButtons(const LoadImageWindow& w, const ButtonState& s)
{
    EXPECT_EQ(w.RemoveButton()->isEnabled(), s.remove);
    EXPECT_EQ(!w.ScanButton()->isHidden(), s.scanShown);
    EXPECT_EQ(w.ScanButton()->isEnabled(), s.scanEnabled);
    EXPECT_EQ(!w.SearchButton()->isHidden(), s.searchShown);
    if (w.ForwardButton()) {
        EXPECT_EQ(w.ForwardButton()->isEnabled(), s.forward);
    }
    EXPECT_TRUE(w.AddButton()->isEnabled());
    EXPECT_TRUE(w.ResetButton()->isEnabled());
}

TEST_F(ImageWindows, TheListShowsStoredImagesOnceWithTheirVolumes)
{
    Store({disk, volume, disk, dir.file(QStringLiteral("gone.dmg")), upper, optical});
    LoadImageWindow w;
    w.InitPage();
    QTreeWidget* tree = w.ImageTree();
    EXPECT_EQ(TopPaths(tree), QStringList({disk, volume}));
    QTreeWidgetItem* diskRow = tree->topLevelItem(0);
    EXPECT_EQ(diskRow->text(LoadImageWindow::KindColumn), QStringLiteral("9"));
    EXPECT_EQ(diskRow->text(LoadImageWindow::DateColumn), ImageDateText(QDateTime(QDate(2026, 3, 9), QTime(14, 7, 31))));
    // 8 MiB and the 516-byte trailer: 8.0004921 MB, cut after two places.
    EXPECT_EQ(diskRow->text(LoadImageWindow::SizeColumn), QStringLiteral("8.00 MB "));
    EXPECT_EQ(tree->topLevelItem(1)->text(LoadImageWindow::KindColumn), QStringLiteral("8"));
    ASSERT_EQ(diskRow->childCount(), 1);
    EXPECT_TRUE(diskRow->isExpanded());
    const QTreeWidgetItem* vol = diskRow->child(0);
    EXPECT_EQ(vol->text(LoadImageWindow::StartColumn), QString::number(diskStart));
    EXPECT_EQ(vol->text(LoadImageWindow::KindColumn), QStringLiteral("10"));
    // mkfs.fat makes FAT12 of 8 MiB: named by its boot sector, as fsstat names it.
    EXPECT_EQ(vol->text(LoadImageWindow::FileSystemColumn), QStringLiteral("FAT12"));
    // The first listed image is selected and current: a disk image offers Search.
    EXPECT_TRUE(diskRow->isSelected());
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pCurrentDrive->dwKind, kImageExternalDisk);
    ExpectButtons(w, {true, false, false, true, true});
}

TEST_F(ImageWindows, SelectingRowsSetsTheSourceAndTheButtons)
{
    Store({disk, volume});
    LoadImageWindow w;
    w.InitPage();
    QTreeWidget* tree = w.ImageTree();
    QTreeWidgetItem* volumeRow = tree->topLevelItem(0)->child(0);
    tree->setCurrentItem(volumeRow);
    w.OnImageClicked(volumeRow, 0);
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pCurrentDrive->llStartSector, diskStart);
    EXPECT_NE(App().m_pCurrentDrive->dwParentId, 0u);
    ExpectButtons(w, {false, true, true, false, true});

    tree->setCurrentItem(tree->topLevelItem(1));
    w.OnImageClicked(tree->topLevelItem(1), 0);
    ASSERT_NE(App().m_pCurrentDrive, nullptr);
    EXPECT_EQ(App().m_pCurrentDrive->dwKind, kImageVolume);
    ExpectButtons(w, {true, true, true, false, true});

    // A start sector that no volume has leaves no source.
    volumeRow->setText(LoadImageWindow::StartColumn, QStringLiteral("7"));
    tree->setCurrentItem(volumeRow);
    w.OnImageClicked(volumeRow, 0);
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    ExpectButtons(w, {true, true, false, false, false});   // Remove as the last selection left it

    // An image that no longer passes the check leaves no source behind.
    QFile::resize(volume, 100);
    Messages messages;
    tree->setCurrentItem(tree->topLevelItem(1));
    w.OnImageClicked(tree->topLevelItem(1), 0);
    EXPECT_EQ(App().m_pCurrentDrive, nullptr);
    EXPECT_FALSE(w.ScanButton()->isEnabled());
}

TEST_F(ImageWindows, AddRemoveAndReset)
{
    Store({volume});
    LoadImageWindow w;
    w.InitPage();
    QTreeWidget* tree = w.ImageTree();
    Messages messages;
    const QString tooLong = dir.file(QString(kMaxImagePathUnits - dir.path().size(), QLatin1Char('l')) + ".dmg");
    Append(tooLong, QByteArray(100 * 512, '\0') + TrailerBytes(kImageVolume, true));
    struct Case {
        QString path;
        const char* message;
    } refused[] = {
        {text, "It is not a valid image file."},
        {upper, "It is not a valid image file."},
        {tooLong, "Exceeded limit of file name or file location."},   // a record could not hold its path
        {optical, nullptr},
        {volume, nullptr},   // shown already
    };
    for (const Case& c : refused) {
        messages.shown.clear();
        w.AddImage(c.path);
        EXPECT_EQ(TopPaths(tree), QStringList({volume})) << qPrintable(c.path);
        if (c.message) {
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_TRUE(messages.shown[0].contains(QLatin1String(c.message))) << qPrintable(messages.shown[0]);
        } else {
            EXPECT_TRUE(messages.shown.isEmpty());
        }
    }
    // Add asks for the file through the program's one modal path.
    SetModalAnswerer([&](QDialog& dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(&dialog))
            chooser->selectFile(disk);
        dialog.accept();
        return int(QDialog::Accepted);
    });
    w.OnAdd();
    SetModalAnswerer({});
    EXPECT_EQ(TopPaths(tree), QStringList({volume, disk}));
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
    ExpectButtons(w, {true, false, false, true, true});

    // Remove takes the selected image with its volume rows; the stored list stays.
    w.OnRemove();
    EXPECT_EQ(TopPaths(tree), QStringList({volume}));
    // The tree moves its selection to the row that remains, which becomes the source.
    ASSERT_TRUE(tree->topLevelItem(0)->isSelected());
    ExpectButtons(w, {true, true, true, false, true});
    w.OnRemove();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    ExpectButtons(w, {true, true, false, false, false});

    w.AddImage(disk);
    w.OnDefault();
    EXPECT_EQ(TopPaths(tree), QStringList({volume}));
    EXPECT_EQ(QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).value("Imaging/size").toInt(), 1);
}

TEST_F(ImageWindows, AnEmptyListOffersNothingToScan)
{
    LoadImageWindow w;
    w.InitPage();
    EXPECT_EQ(w.ImageTree()->topLevelItemCount(), 0);
    ExpectButtons(w, {false, true, true, false, w.ForwardButton() && w.ForwardButton()->isEnabled()});
    ScanResults* before = App().m_pScanResults;
    w.OnScan();
    EXPECT_EQ(App().m_pScanResults, before);
}

// Two imaging jobs in a row: the second window lists the second image, not the first.
TEST_F(ImageWindows, TheVolumesWindowShowsTheImageJustMade)
{
    const QString second = dir.file(QStringLiteral("second.dmg"));
    ASSERT_TRUE(QFile::copy(disk, second));
    ImageCreated first;
    ASSERT_TRUE(first.OpenImageFile(volume));
    first.FillImageTree();
    ImageCreated w;
    ASSERT_TRUE(w.OpenImageFile(second));
    w.FillImageTree();
    QTreeWidget* tree = w.VolumeTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_TRUE(top->text(ImageCreated::NameColumn).startsWith(QStringLiteral("second.dmg\n(")));
    EXPECT_EQ(top->text(ImageCreated::FileSystemColumn), QStringLiteral("--"));
    ASSERT_EQ(top->childCount(), 1);
    // The first volume is selected and current, and offers Scan.
    const Drive* current = App().m_pCurrentDrive;
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->llStartSector, diskStart);
    EXPECT_EQ(ImagePathOf(*current), second);
    EXPECT_FALSE(w.ScanButton()->isHidden());
    EXPECT_TRUE(w.SearchButton()->isHidden());

    w.OnDriveSelection(top, 0);
    EXPECT_EQ(App().m_pCurrentDrive->dwKind, kImageExternalDisk);
    EXPECT_EQ(App().bImageSource, 1);
    EXPECT_TRUE(w.ScanButton()->isHidden());
    EXPECT_FALSE(w.SearchButton()->isHidden());
    App().bImageSource = 0;
}

TEST(ImageCreatedSizes, DriveSizeText)
{
    ImageCreated w;
    struct Case {
        quint64 bytes;
        const char* text;
    } cases[] = {{500107862016ULL, "465.76 GB"}, {250059350016ULL, "232.88 GB"}, {1073741824, "1 GB"},
                 {2147483647, "2 GB"},         {512, "0.5 KB"},               {0, "0 KB"}};
    for (const Case& c : cases) {
        Drive d{};
        d.dwKind = kImageExternalDisk;
        d.llTotalBytes = c.bytes;
        EXPECT_EQ(w.GetDriveSizeText(d), QString::fromLatin1(c.text));
    }
}

} // namespace
