// A FAT volume chosen in the drive list, scanned through the results window
// and its scan thread, offscreen.
#include "ScopeGuards.h"
#include "recovery/engine/fs/fat/FatTestVolume.h"
#include "common/PartitionTestSupport.h"
#include "TestSupport.h"
#include "FailingSource.h"
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanFixture.h"
#include "recovery/gui/results/ScanSummary.h"
#include "recovery/gui/drives/TileScan.h"

#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "ui/PathText.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/DriveInformationDlg.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/save/SavingQuestions.h"
#include "recovery/gui/save/SavingWindows.h"
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeWidgetItemIterator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

class FatResultsWindow : public ScanFixture
{
protected:
    void SetUp() override
    {
        UseScanSettings();   // every kind of file: the walk lists all it finds
        GlobalApp& app = App();
        // The old pointer is kept before it is overwritten, since TearDown has to put it back: fs
        // dies with the test object, and the global pointer would dangle after that.
        savedScanner = app.m_pDosPartition;
        app.m_pDosPartition = &fs;
        // Nobody is there to close a modal dialog, so each is accepted at once. Tests that must
        // press buttons or read texts install their own answerer over this one.
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    }
    void TearDown() override
    {
        CloseAllScanSummaries();
        // deleteLater takes effect only when its DeferredDelete event is delivered. Sending these
        // events here destroys such objects now, not in the middle of a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalApp& app = App();
        // Deleting a null pointer does nothing, so a test that stopped before it had a window
        // still tears down. The pointer is then cleared so that the next test does not meet a dead
        // window.
        delete app.m_pScanResults;
        app.m_pScanResults = nullptr;
        {
            // The records are freed only after the results window is gone, and under the lock,
            // which the inner block gives back before the rest of the teardown.
            QMutexLocker lock(&DriveListLock());
            FreeDriveList();
        }
        SetModalAnswerer({});
        // The list has just been freed, so no pointer into it may stay behind.
        app.m_pCurrentDrive = nullptr;
        app.m_pDosPartition = savedScanner;
        ResetScanFlags();
        fs.Cleanup();
        ResultStore().ClearResultLists();
    }

    // The global m_pDosPartition points here during a test. As a member it outlives the test body
    // and the results window, which TearDown deletes first.
    CDosPartition fs;
    CDosPartition* savedScanner = nullptr;
};

// Offers the volume in the drive list and starts its scan as a user would.
ScanResults* ScanFromDriveList(const Drive& record, const QString& name = QStringLiteral("FATVOL"))
{
    {
        // The lock covers only the rebuilding of the list; the closing brace releases it before a
        // tile is chosen.
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        auto* disk = new Drive();
        disk->dwKind = 1;
        // SetUtf16Field returns the byte count of the stored text, which the record keeps beside
        // the text itself.
        disk->dwNameBytes = SetUtf16Field(disk->DisplayName, sizeof disk->DisplayName, QStringLiteral("Disk"));
        AppendToDriveList(disk);
        disk->dwId = dwGlobalId++;
        // The list gets a heap copy of its own, so the caller's record may be a local variable or
        // belong to a FatTestVolume. The disk has its id by now, which the next lines need for
        // dwParentId.
        auto* fat = new Drive(record);
        fat->dwKind = 1;
        fat->dwParentId = disk->dwId;
        AppendToDriveList(fat);
        fat->dwId = dwGlobalId++;
    }
    // The tile is found by the start of its text, which also tells the volume from the tile of its
    // parent, named "Disk".
    return ScanChosenTile([&](const QString& text) { return text.startsWith(name); }, name);
}

// Whether the record's volume lies on the whole disk of that name (disk4:
// disk4 itself or disk4s1), whatever other disks carry the same names.
bool OnDisk(const Drive& d, const QString& disk)
{
    const QString device = RecordDevicePath(d);
    // The last part of the path is the device name, less the "r" of a raw device: "/dev/rdisk4s1"
    // gives "rdisk4s1" and then "disk4s1".
    const QString name = device.section(QLatin1Char('/'), -1).mid(device.contains(QLatin1String("/r")) ? 1 : 0);
    // For disk4, "disk4" and "disk4s1" match, while "disk40" does not, as an "s" must follow the
    // disk's name. An empty disk name is refused first; otherwise each name beginning with "s"
    // would match.
    return !disk.isEmpty() && (name == disk || name.startsWith(disk + QLatin1Char('s')));
}

bool RecordOnDisk(quint32 id, const QString& disk)
{
    // The lock is held until the record has been read, because the pointer from FindDrive is good
    // only as long as the list is not rebuilt. An id without a record gives false.
    QMutexLocker lock(&DriveListLock());
    const Drive* d = FindDrive(id);
    return d && OnDisk(*d, disk);
}

// A volume tile is keyed by its record's device key, file system and name.
bool TileOnDisk(const CustomDriveWidget* tile, const QString& disk)
{
    // The slash after the device key keeps a key from matching a longer one that merely begins
    // with it. The whole walk runs under the lock, since it follows pNext from record to record.
    QMutexLocker lock(&DriveListLock());
    for (const Drive* d = pDriveListStart; d; d = d->pNext)
        if (OnDisk(*d, disk) && tile->DriveId().startsWith(RecordDeviceKey(*d) + QLatin1Char('/')))
            return true;
    return false;
}

QStringList FolderTexts(ScanResults* w)
{
    // The iterator visits the items depth first, those under collapsed parents included, so a text
    // is found wherever it hangs in the tree.
    QStringList texts;
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

TEST_F(FatResultsWindow, VolumeChosenInTheDriveListIsListedInTheResultsWindow)
{
    const QString image = FixturePath(QStringLiteral("fat32.img"));
    const FatTestVolume volume(image);
    ScanResults* w = ScanFromDriveList(*volume.drive);
    ASSERT_NE(w, nullptr);

    // Both sides map a path to its kind and size, such as "r 5000" for a file of 5,000 bytes. One
    // comparison thus finds entries left out, entries too many and wrong sizes.
    EXPECT_EQ(Kinds(FatResultListing()), Kinds(FatFlsListing(image)));
    const QStringList texts = FolderTexts(w);
    // The root and the folders: Docs, Deep, Deeper, Many, Tmp and the deleted Gone and Inner.
    EXPECT_EQ(texts.size(), 8) << qPrintable(texts.join(QLatin1Char(',')));
    EXPECT_TRUE(texts.contains(QStringLiteral("Deeper")));
    // isVisibleTo asks whether the button would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(w->DeepScanButton->isVisibleTo(w));
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    // The result of save is not checked here or in the other tests: a picture that cannot be
    // written does not fail a test.
    w->grab().save(shots.filePath(QStringLiteral("fat-scan-results.png")));
}


// A volume whose boot sector is gone: the quick scan turns into the deep scan,
// which rebuilds the geometry and hangs the sub-folders of an unlinked folder
// under "Lost Folder(s)".
TEST_F(FatResultsWindow, VolumeWithoutBootSectorIsScannedDeep)
{
    QFile in(FixturePath(QStringLiteral("fat-lost16.img")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // The replacement is as long as what it replaces, so every later byte keeps its offset and the
    // sector numbers below still hold.
    bytes.replace(0, 512, QByteArray(512, '\0'));
    // /Parent's root entry becomes a deleted long-name slot and its first
    // cluster is zeroed: cluster 3, sectors 168-171, as istat gives it for the
    // intact volume (root directory at sectors 132-163).
    for (qint64 at = 132 * 512; at < 164 * 512; at += 32) {
        // Directory entries are 32 bytes long and begin with an 11-byte name, 8 and 3 padded with
        // spaces. The 32 root sectors hold 32 * 512 / 32 = 512 of them.
        if (bytes.mid(at, 11) == QByteArray("PARENT     ")) {
            bytes[at] = char(0xE5);
            // Byte 11 holds the attributes. With 0x0F there the slot reads as part of a long name,
            // so nothing in the root says any longer that a folder was here.
            bytes[at + 11] = char(0x0F);
        }
    }
    // The root ends at sector 163 and a cluster has 4 sectors, so cluster 2 is 164-167 and cluster
    // 3 is 168-171. Without this listing the sub-folders can be found only by their own clusters.
    bytes.replace(168 * 512, 4 * 512, QByteArray(4 * 512, '\0'));
    TempDir dir;
    const QString image = dir.file(QStringLiteral("lost.img"));
    QFile out(image);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the bytes to the file before the volume is opened from it.
    out.close();

    const FatTestVolume volume(image);
    ScanResults* w = ScanFromDriveList(*volume.drive);
    ASSERT_NE(w, nullptr);
    // The test never asks for a deep scan, so the flag shows that the scan went over to it by
    // itself.
    EXPECT_EQ(App().bDeepScan, 1);
    const QStringList texts = FolderTexts(w);
    EXPECT_TRUE(texts.contains(QStringLiteral("Lost Folder(s)"))) << qPrintable(texts.join(QLatin1Char(',')));
    EXPECT_TRUE(texts.contains(QStringLiteral("Folder3"))) << qPrintable(texts.join(QLatin1Char(',')));
    EXPECT_TRUE(texts.contains(QStringLiteral("Keep"))) << qPrintable(texts.join(QLatin1Char(',')));
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    w->grab().save(shots.filePath(QStringLiteral("fat-deep-scan-results.png")));
}

// An image cut short: the summary keeps the scan's word that the volume is
// larger than its source, beside the counts.
TEST_F(FatResultsWindow, VolumeLargerThanItsSourceIsSaidInTheSummary)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("cut.img"));
    // The cut is made in a copy, because other tests read the same fixture.
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("fat16.img")), image));
    // Only the tail is lost. The boot sector at the front still gives the full size, and that
    // disagreement is what the scan has to notice.
    ASSERT_TRUE(QFile::resize(image, QFileInfo(image).size() * 3 / 4));
    const FatTestVolume volume(image);
    ScanResults* w = ScanFromDriveList(*volume.drive);
    ASSERT_NE(w, nullptr);
    MsgInfoDlg* summary = ShownSummary();
    ASSERT_TRUE(summary);
    const QString text = summary->DataFoundLabel->text();
    EXPECT_TRUE(text.contains(QStringLiteral("The volume is larger than its source"))) << text.toStdString();
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    summary->grab().save(shots.filePath(QStringLiteral("fat-cut-summary.png")));
}

// One unreadable sector in the listing of /Many: the scan's end says so and
// counts it, and the folder stands out in the tree.
TEST_F(FatResultsWindow, AFolderReadOnlyInPartIsCountedAndMarked)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const auto listing = FatFlsListing(image);
    // The keys are in lower case, though the folder is called Many. The check comes first because
    // [] on an absent key of the const map gives a default value and not an error.
    ASSERT_TRUE(listing.contains(QStringLiteral("many")));
    // istat lists a file's sectors after the heading "Sectors:". The text behind the heading is
    // split at any run of blanks or line ends, which leaves one number per word.
    QStringList words = HostToolOutput(QStringLiteral("istat"), {image, QString::number(listing[QStringLiteral("many")].inode)})
                            .section(QStringLiteral("Sectors:\n"), 1)
                            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    ASSERT_GE(words.size(), 8);
    // The sixth sector is taken from at least eight, so the folder has readable sectors before and
    // after the bad one and can be listed in part.
    const quint64 bad = words[5].toULongLong();
    FailingSource source(image, [bad](quint64 s) { return s == bad; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
    // The volume is opened through the failing source's path; istat above read the image itself,
    // so it was not disturbed. The source is declared first and is thus destroyed after the
    // volume.
    const FatTestVolume volume(source.path());
    ScanResults* w = ScanFromDriveList(*volume.drive);
    ASSERT_NE(w, nullptr);
    MsgInfoDlg* summary = ShownSummary();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->ScanCompleteLabel->text().contains(QStringLiteral("Scanning Completed with Read Errors")));
    const QString text = summary->DeepScanInfoLabel->text();
    // The folder count is checked exactly, while for the failed reads only the wording is checked,
    // not their number.
    EXPECT_TRUE(text.contains(QStringLiteral("1 folder(s) could be read only in part"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("read(s) of the medium failed"))) << text.toStdString();
    QTreeWidgetItem* many = nullptr;
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("Many"))
            many = *it;
    // The pointer stays null when no item is called Many, and the tool tip must not be asked for
    // then.
    ASSERT_TRUE(many);
    EXPECT_TRUE(many->toolTip(0).startsWith(QStringLiteral("Part of this folder could not be read")));
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    summary->grab().save(shots.filePath(QStringLiteral("fat-partly-read-summary.png")));
    w->grab().save(shots.filePath(QStringLiteral("fat-partly-read-results.png")));
}

// Bytes no two runs of a test share with another seed.
QByteArray RandomBytes(int size, unsigned seed)
{
    // The standard fixes the numbers mt19937 yields for a seed, so a file has the same contents in
    // every run. Two seeds give two files that cannot be taken for each other.
    std::mt19937 next(seed);
    QByteArray bytes(size, '\0');
    // Each 32-bit number gives one byte, its lowest 8 bits.
    for (char& b : bytes)
        b = char(next());
    return bytes;
}

// The sectors of the file, in its order, as istat gives them.
QList<quint64> IstatFileSectors(const QString& image, quint32 inode)
{
    QList<quint64> sectors;
    // Entry i of the list is the sector holding the file's bytes from i * 512 on. A word that is
    // no number would become 0.
    for (const QString& word : HostToolOutput(QStringLiteral("istat"), {image, QString::number(inode)})
                                   .section(QStringLiteral("Sectors:\n"), 1)
                                   .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        sectors << word.toULongLong();
    return sectors;
}

// Three files saved from a disk with unreadable sectors: an unreadable stretch
// answered "Continue" leaves its file written with zeros there, a sector
// answered "Ignore" leaves its file unwritten. The end of the save puts each
// under its own heading, its head line fits what happened, and only the file
// not written stays marked.
TEST_F(FatResultsWindow, TheEndOfASaveOverUnreadableSectorsSaysWhatWasWritten)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("damaged.img"));
    bool ok = false;
    // -C creates the file, with 32768 blocks of 1 KiB, so 32 MiB. -s 8 makes clusters of 8
    // sectors, or 4,096 bytes.
    RunHost(QStringLiteral("mkfs.fat"), {"-C", "-F", "16", "-s", "8", "-n", "FATVOL", image, "32768"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    // 131,072 bytes are 256 sectors and 16,384 bytes are 32, both whole numbers of clusters; the
    // sector lists are held against these counts below.
    const QMap<QString, QByteArray> content{{QStringLiteral("file1.txt"), QByteArray(3000, 'a')},
                                            {QStringLiteral("file2.bin"), RandomBytes(131072, 2)},
                                            {QStringLiteral("file3.bin"), RandomBytes(16384, 3)}};
    for (auto it = content.cbegin(); it != content.cend(); ++it) {
        const QString local = dir.file(it.key());
        QFile f(local);
        // A short write fails here already, and not later as a puzzling difference between saved
        // and expected bytes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
        f.close();
        RunHost(QStringLiteral("mcopy"), {"-i", image, local, QStringLiteral("::/") + it.key()}, &ok);
        ASSERT_TRUE(ok) << "mtools is needed";
    }
    const auto listing = FatFlsListing(image);
    // value gives a default entry for a name not listed; the size checks that follow stop the test
    // in that case.
    const QList<quint64> second = IstatFileSectors(image, listing.value(QStringLiteral("file2.bin")).inode);
    const QList<quint64> third = IstatFileSectors(image, listing.value(QStringLiteral("file3.bin")).inode);
    ASSERT_EQ(second.size(), 256);
    ASSERT_EQ(third.size(), 32);
    // Bytes 36,864 to 40,960 of file2.bin, and one sector of file3.bin.
    std::set<quint64> stretch;
    // Entries 72 to 79 are one whole cluster, the tenth of the file: 72 / 8 = 9 come before it.
    // The set holds sector numbers of the image, as these are what the failing source is asked
    // about.
    for (int i = 72; i < 80; ++i)
        stretch.insert(second[i]);
    // A single bad sector is enough: "Ignore" gives up the whole file, although its other 31
    // sectors could be read.
    const quint64 thirdBad = third[4];
    const QString continued = QStringLiteral("#Root/file2.bin: Some of its sectors could not be read; zeros stand in "
                                             "their place.");
    const QString ignored = QStringLiteral("#Root/file3.bin: Sector %1 could not be read and \"Ignore\" was chosen: "
                                           "nothing of it was written.")
                                .arg(thirdBad);

    // One mix of damage with the complete text expected at the end. In each case the three files
    // are shared out among the counts: with both kinds of damage, 1 saved, 1 failed and 1
    // incomplete.
    struct Case {
        const char* mix;
        // stretchBad makes the cluster of file2.bin unreadable, thirdBadToo the one sector of
        // file3.bin.
        bool stretchBad, thirdBadToo;
        QStringList end;   // the lines of the end text
    } const cases[] = {
        {"all saved", false, false, {QStringLiteral("Files are saved successfully."), QStringLiteral("Saved: 3")}},
        {"one incomplete",
         true,
         false,
         {QStringLiteral("All files are saved, some of them incomplete."), QStringLiteral("Saved: 2"),
          QStringLiteral("Failed: 0"), QStringLiteral("Saved incomplete (zeros for unreadable sectors): 1"),
          QStringLiteral("Skipped (name exists, .DS_Store or no saver): 0"), QStringLiteral("Saved incomplete:"),
          continued}},
        {"one failed",
         false,
         true,
         {QStringLiteral("Not all files could be saved."), QStringLiteral("Saved: 2"), QStringLiteral("Failed: 1"),
          QStringLiteral("Saved incomplete (zeros for unreadable sectors): 0"),
          QStringLiteral("Skipped (name exists, .DS_Store or no saver): 0"), QStringLiteral("Not saved:"), ignored,
          QStringLiteral("The files that were not saved stay marked.")}},
        {"one incomplete and one failed",
         true,
         true,
         {QStringLiteral("Not all files could be saved."), QStringLiteral("Saved: 1"), QStringLiteral("Failed: 1"),
          QStringLiteral("Saved incomplete (zeros for unreadable sectors): 1"),
          QStringLiteral("Skipped (name exists, .DS_Store or no saver): 0"), QStringLiteral("Not saved:"), ignored,
          QStringLiteral("Saved incomplete:"), continued, QStringLiteral("The files that were not saved stay marked.")}},
    };
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        // The predicate refers to c, stretch and thirdBad, which all outlive the source. Each case
        // gets a new source and a new scan, so no damage is carried over from the case before.
        FailingSource source(image, [&](quint64 s) {
            return (c.stretchBad && stretch.count(s) != 0) || (c.thirdBadToo && s == thirdBad);
        });
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        const FatTestVolume volume(source.path());
        ScanResults* w = ScanFromDriveList(*volume.drive);
        ASSERT_NE(w, nullptr);
        CloseAllScanSummaries();
        // Checking the root item marks the files under it too, so a single click stands for
        // choosing all three.
        w->FolderTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);

        TempDir dest;
        QStringList ends;
        // The answerer plays the user for the whole save and tells the dialogs apart by type: the
        // destination window, the question about a bad sector and the closing message. It refers
        // to locals of this iteration.
        SetModalAnswerer([&](QDialog& d) {
            if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
                saving->ui.DestinationLineEdit->setText(dest.path());
                // click() does nothing on a disabled button, so the button is enabled by hand.
                saving->ui.StartRecoveryButton->setEnabled(true);
                saving->ui.StartRecoveryButton->click();
            } else if (auto* question = qobject_cast<QInfoDlg*>(&d)) {
                // file3.bin is skipped, every other file goes on with zeros.
                const bool third = question->ui.label_Msg->text().contains(QStringLiteral("sector: %1\n").arg(thirdBad));
                (third ? question->ui.IgnoreBtn : question->ui.ContinueBtn)->click();
            } else if (auto* end = qobject_cast<ExtendedMediumMessageDlg*>(&d)) {
                ends << WithoutPathMarks(end->ui.textEdit->toPlainText());
                d.show();
                // The events are processed so that the shown dialog is laid out and painted before
                // its picture is taken.
                QCoreApplication::processEvents();
                d.grab().save(shots.filePath(QStringLiteral("fat-save-end-%1.png").arg(QString::fromLatin1(c.mix).replace(' ', '-'))));
                d.hide();
            }
            // A result set by the clicks above is handed on. QDialog::Rejected is 0, so a dialog
            // with no result yet and a rejected one are both answered as accepted.
            return d.result() ? d.result() : int(QDialog::Accepted);
        });
        // Declared after dest and ends, this guard runs before they are destroyed, even when an
        // ASSERT leaves the test early. No later dialog can then reach the answerer with its dead
        // references.
        AtExit acceptAgain([] { SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); }); });
        w->OnRecover();
        // All three conditions are needed: the saving thread has ended, the program is no longer
        // busy, and the closing message has been read into ends.
        ASSERT_TRUE(RunUntil([&] { return w->SavingFilesThread().isFinished() && !App().bBusy && !ends.isEmpty(); }));
        // Lines are joined with "|" and compared as one text, so an extra line or a changed order
        // fails as well. value(0) gives an empty string if nothing was gathered.
        EXPECT_EQ(ends.value(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('|')).toStdString(),
                  c.end.join(QLatin1Char('|')).toStdString());

        // What was written: file2.bin whole but for the zeros, file3.bin only when readable.
        const QString root = dest.file(QStringLiteral("#Root/"));
        QByteArray second = content[QStringLiteral("file2.bin")];
        // Zeros replace exactly as many bytes as they cover, so the comparison also demands that
        // the saved file has its full length.
        if (c.stretchBad)
            second.replace(36864, 4096, QByteArray(4096, '\0'));
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 128 KiB of file
        // contents.
        EXPECT_TRUE(FileContents(root + QStringLiteral("file1.txt")) == content[QStringLiteral("file1.txt")]);
        EXPECT_TRUE(FileContents(root + QStringLiteral("file2.bin")) == second);
        // Even an empty file3.bin would count as existing, so after "Ignore" not so much as the
        // file itself may be left.
        EXPECT_EQ(QFileInfo::exists(root + QStringLiteral("file3.bin")), !c.thirdBadToo);
        if (!c.thirdBadToo) {
            EXPECT_TRUE(FileContents(root + QStringLiteral("file3.bin")) == content[QStringLiteral("file3.bin")]);
        }

        // The marks: every file written, whole or not, is done with; file3.bin left unwritten stays.
        QMap<QString, bool> markedEntries, checkedRows;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!(e->bAttributes & 0x10) && content.contains(ResultPath(e)))
                markedEntries[ResultPath(e)] = e->bCheckState == 2;
        QTreeWidget* rows = w->DetailsList();
        // The rows are read apart from the entry list, so that the window and the data behind it
        // must agree. A partly checked row counts as checked.
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            checkedRows[rows->topLevelItem(i)->text(0)] = rows->topLevelItem(i)->checkState(0) != Qt::Unchecked;
        const QMap<QString, bool> want{{QStringLiteral("file1.txt"), false},
                                       {QStringLiteral("file2.bin"), false},
                                       {QStringLiteral("file3.bin"), c.thirdBadToo}};
        EXPECT_EQ(markedEntries, want);
        EXPECT_EQ(checkedRows, want);
        EXPECT_EQ(w->LiveMarkedCounters(1).files, c.thirdBadToo ? 1u : 0u);
    }
}

// exFAT whose boot regions and FAT are gone: the deep scan places each file
// whose clusters the entry does not say are contiguous as one run, and the
// save's end counts those apart, never as saved, and says to check them.
TEST_F(FatResultsWindow, AnExFatSaveWithoutItsTableSaysWhichFilesWereGuessed)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("no-fat.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("exfat-4k.img")), image));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The boot sector is read before it is wiped, since it alone says where the FAT lies.
        const QByteArray boot = f.read(512);
        const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
        // In an exFAT boot sector, byte 80 holds the FAT's offset and byte 84 its length, both in
        // sectors. An offset of 128 gives byte 65,536. The value is widened before the
        // multiplication, so the product cannot overflow 32 bits.
        const qint64 fatOffset = qint64(qFromLittleEndian<quint32>(b + 80)) * 512;
        const qint64 fatBytes = qint64(qFromLittleEndian<quint32>(b + 84)) * 512;
        // The main boot region and its backup take 12 sectors each. Both must go, or the geometry
        // could still be read from the copy.
        ASSERT_TRUE(f.seek(0) && f.write(QByteArray(24 * 512, '\0')) == 24 * 512);
        ASSERT_TRUE(f.seek(fatOffset) && f.write(QByteArray(fatBytes, '\0')) == fatBytes);
    }
    // The record is filled by hand, with all other fields zero, and describes the image as one
    // volume that begins at its first byte.
    Drive record{};
    record.llSectorCount = quint64(QFileInfo(image).size()) / 512;
    record.llTotalBytes = quint64(QFileInfo(image).size());
    record.dwSectorSize = 512;
    record.bFileSystem = 3;
    record.dwDevicePathBytes = SetUtf16Field(record.DevicePath, sizeof record.DevicePath, image);
    record.dwNameBytes = SetUtf16Field(record.DisplayName, sizeof record.DisplayName, QStringLiteral("EXFATVOL"));
    CexFAT scanner;
    // The fixture replaces only the FAT scanner, so the exFAT one is replaced here. The guard is
    // declared after scanner and therefore ends before it does.
    const ScopedValue<CexFAT*> exfat(App().m_pExFAT, &scanner);

    ScanResults* w = ScanFromDriveList(record, QStringLiteral("EXFATVOL"));
    ASSERT_NE(w, nullptr);
    CloseAllScanSummaries();
    TempDir dest;
    QStringList ends;
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    // Every sector can be read here, so there is no branch for questions about bad ones; a dialog
    // of another type is simply accepted.
    SetModalAnswerer([&](QDialog& d) {
        if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
            saving->ui.DestinationLineEdit->setText(dest.path());
            saving->ui.StartRecoveryButton->setEnabled(true);
            saving->ui.StartRecoveryButton->click();
        } else if (auto* end = qobject_cast<ExtendedMediumMessageDlg*>(&d)) {
            ends << WithoutPathMarks(end->ui.textEdit->toPlainText());
            d.show();
            QCoreApplication::processEvents();
            d.grab().save(shots.filePath(QStringLiteral("exfat-guessed-save-summary.png")));
            d.hide();
        }
        return int(QDialog::Accepted);
    });
    // This runs before dest and ends go out of scope, as the answerer holds references to them.
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    w->OnRecover();
    ASSERT_TRUE(RunUntil([&] { return w->SavingFilesThread().isFinished() && !App().bBusy && !ends.isEmpty(); }));
    const quint32 guessed = w->SavingFilesThread().GuessedFiles();
    // The fixture grows Frag/first.bin and second.bin in turns; every other file is written whole.
    EXPECT_EQ(guessed, 2u) << "Frag/first.bin and second.bin lie in chains";
    const QString end = ends.value(0);
    // Guessed files are enough for this head line, although their data was written.
    EXPECT_TRUE(end.contains(QStringLiteral("Not all files could be saved."))) << end.toStdString();
    EXPECT_FALSE(end.contains(QStringLiteral("saved successfully"))) << end.toStdString();
    // The number comes from the saving thread, so the message must show the same count the thread
    // kept.
    EXPECT_TRUE(end.contains(QStringLiteral("Written where their data was guessed to lie (check them): %1").arg(guessed)))
        << end.toStdString();
    EXPECT_TRUE(end.contains(QStringLiteral("Saved: %1").arg(w->SavingFilesThread().SavedFiles()))) << end.toStdString();
}

// Disks of this machine on loop devices, as a user plugs them in: a 1.44 MB
// floppy without a partition map, a FAT32 partition of MBR type 0x0C and a
// FAT32 disk whose boot sector is gone. Each volume is offered for a scan and
// for imaging, named by its own boot sector (or the copy it is found by) in
// every list and in Drive Information; the floppy's scan lists what fls lists.
TEST_F(FatResultsWindow, FatVolumesOfLoopDisksAreListedNamedAndScanned)
{
    // Locals are destroyed in reverse order, so the lock declared first is given back only after
    // all the loop devices below are detached.
    LoopDeviceLock loopLock;
    TempDir dir;
    bool ok = false;
    const QString floppy = dir.file(QStringLiteral("floppy.img"));
    RunHost(QStringLiteral("mkfs.fat"), {"-C", "-F", "12", "-n", "FLOPPY", floppy, "1440"}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    const QString note = dir.file(QStringLiteral("note.txt"));
    {
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, which puts its 5,000 bytes on disk before
        // mcopy reads them.
        f.write(QByteArray(5000, 'f'));
    }
    RunHost(QStringLiteral("mmd"), {"-i", floppy, "::/DOCS"}, &ok);
    ASSERT_TRUE(ok) << "mtools is needed";
    RunHost(QStringLiteral("mcopy"), {"-i", floppy, note, "::/DOCS/NOTE.TXT"}, &ok);
    ASSERT_TRUE(ok);
    RunHost(QStringLiteral("mcopy"), {"-i", floppy, note, "::/README.TXT"}, &ok);
    ASSERT_TRUE(ok);

    const QString mbr = dir.file(QStringLiteral("mbr.img"));
    // The partition starts at sector 2048, 1 MiB into the image of 64 MiB, and has type 0x0C. It
    // is still empty, and is formatted below through the loop device's partition node. The
    // function returns an error text, empty on success.
    const QString made = MakePartitionedImage(mbr, 64, "label: dos\nstart=2048, type=c\n");
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    const QString backup = dir.file(QStringLiteral("backup.img"));
    {
        QFile f(backup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(64 << 20));
    }
    RunHost(QStringLiteral("mkfs.fat"), {"-F", "32", "-n", "BACKUPFAT", backup}, &ok);
    ASSERT_TRUE(ok);
    {
        QFile f(backup);
        // ReadWrite keeps the rest of the file, where WriteOnly alone would empty it. Only the
        // first sector is overwritten; the copy of the boot sector that mkfs.fat stores further in
        // survives.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(512, '\0'));
    }
    AttachedLoop floppyLoop(floppy, false);
    ASSERT_TRUE(floppyLoop.error().isEmpty()) << floppyLoop.error().toStdString();
    AttachedLoop mbrLoop(mbr);
    ASSERT_TRUE(mbrLoop.error().isEmpty()) << mbrLoop.error().toStdString();
    // The partition has a node of its own only while the image is attached. It is formatted before
    // the drive list is loaded, so that its name can be read then.
    RunHost(QStringLiteral("mkfs.fat"), {"-F", "32", "-n", "TYPECFAT", mbrLoop.node() + "p1"}, &ok);
    ASSERT_TRUE(ok);
    AttachedLoop backupLoop(backup, false);
    ASSERT_TRUE(backupLoop.error().isEmpty()) << backupLoop.error().toStdString();

    // The list is loaded once all three disks are in place; the windows created below show what it
    // holds.
    ReloadDriveList();
    const struct {
        const char* name;     // the start of the volume's name
        const char* fileSystem;
        const AttachedLoop& loop;
    } cases[] = {{"FLOPPY", "FAT12", floppyLoop}, {"TYPECFAT", "FAT32", mbrLoop}, {"BACKUPFAT", "FAT32", backupLoop}};
    DriveListWindow list;
    list.show();
    CreateImage imaging;
    imaging.FillDriveTree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program lists a loop device under a disk name of its own, and an empty name means
        // that it does not list the device.
        const QString disk = BsdNameOfNode(c.loop.node());
        ASSERT_FALSE(disk.isEmpty()) << "the program lists " << c.loop.node().toStdString();
        CustomDriveWidget* tile = nullptr;
        // The name alone would not do, as another disk of the machine may hold a volume of the
        // same name; the tile must also lie on this loop device.
        for (CustomDriveWidget* t : list.Tiles())
            if (t->m_pNameEdit->text().startsWith(QLatin1String(c.name)) && TileOnDisk(t, disk))
                tile = t;
        EXPECT_TRUE(tile) << "not offered for a scan";
        QList<QTreeWidgetItem*> rows;
        // Only rows with a parent are volumes. Column 1 holds the record's id and column 3 its
        // file system.
        for (QTreeWidgetItemIterator it(imaging.DriveTree()); *it; ++it)
            if ((*it)->parent() && (*it)->text(0).startsWith(QLatin1String(c.name))
                && RecordOnDisk((*it)->text(1).toUInt(), disk))
                rows << *it;
        // Exactly one row must match, so a volume listed twice fails too. The test stops here on a
        // mismatch because rows[0] is used next.
        ASSERT_EQ(rows.size(), 1) << "not offered for imaging";
        EXPECT_EQ(rows[0]->text(3), QLatin1String(c.fileSystem));
        DriveInformationDlg info;
        {
            // The dialog is filled under the lock because it reads a record of the list. The lock
            // is given back before events are processed.
            QMutexLocker lock(&DriveListLock());
            info.ShowDriveInformation(FindDrive(rows[0]->text(1).toUInt()));
        }
        info.show();
        QCoreApplication::processEvents();
        info.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/drive-information-%1.png")
                                                                      .arg(QString::fromLatin1(c.name).toLower()));
        const QString details = info.ui.textEdit1->toPlainText();
        EXPECT_TRUE(details.contains(QStringLiteral("File System : %1\n").arg(QLatin1String(c.fileSystem))))
            << details.toStdString();
    }

    // The floppy's scan, started from its tile.
    CustomDriveWidget* tile = nullptr;
    for (CustomDriveWidget* t : list.Tiles())
        if (TileOnDisk(t, BsdNameOfNode(floppyLoop.node())))
            tile = t;
    ASSERT_TRUE(tile);
    // The tile has to be chosen first, as the scan button works on the chosen volume.
    tile->m_pDriveButton->click();
    list.ScanButton()->click();
    ScanResults* w = App().m_pScanResults;
    ASSERT_NE(w, nullptr);
    // The scan runs in its own thread; RunUntil keeps the event loop going until the window shows
    // the end.
    ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); })) << "the scan did not reach its end display";
    EXPECT_EQ(Kinds(FatResultListing()), Kinds(FatFlsListing(floppy)));
    // Two empty listings would also be equal, so one known file is checked by itself: note.txt
    // with its 5,000 bytes.
    EXPECT_EQ(Kinds(FatResultListing()).value(QStringLiteral("docs/note.txt")), QStringLiteral("r 5000"));
    list.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/drive-list-floppy.png"));
    imaging.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/create-image-floppy.png"));
}


// A disk scanned from the drive list, detached, and another of the same size
// attached at the same loop device: Recover says another disk is at that
// place now, before the destination is looked at, and writes nothing.
TEST_F(FatResultsWindow, ASaveAfterTheDiskWasSwappedSaysAnotherDiskIsThere)
{
    LoopDeviceLock loopLock;
    TempDir dir;
    const QString scanned = dir.file(QStringLiteral("scanned.img"));
    const QString other = dir.file(QStringLiteral("other.img"));
    bool ok = false;
    for (const QString& image : {scanned, other}) {
        // Both disks are made with 1440 blocks, so their size cannot tell them apart; name and
        // contents can.
        RunHost(QStringLiteral("mkfs.fat"), {"-C", "-F", "12", "-n", image == scanned ? "SCANNED" : "OTHER", image, "1440"},
                &ok);
        ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    }
    const QString note = dir.file(QStringLiteral("note.txt"));
    {
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'n'));
    }
    RunHost(QStringLiteral("mcopy"), {"-i", scanned, note, "::/NOTE.TXT"}, &ok);
    ASSERT_TRUE(ok) << "mtools is needed";
    // Held by pointer, the disk can be detached in the middle of the test. Its node is copied
    // below, as it is needed after the object is gone.
    auto disk = std::make_unique<AttachedLoop>(scanned, false);
    ASSERT_TRUE(disk->error().isEmpty()) << disk->error().toStdString();
    const QString node = disk->node();
    ReloadDriveList();
    ScanResults* w = nullptr;
    {
        // The list window lives only in this block. The results window is held by the application
        // object, so w stays usable after it.
        DriveListWindow list;
        list.show();
        CustomDriveWidget* tile = nullptr;
        for (CustomDriveWidget* t : list.Tiles())
            if (TileOnDisk(t, BsdNameOfNode(node)))
                tile = t;
        ASSERT_TRUE(tile) << "the scanned disk is offered";
        tile->m_pDriveButton->click();
        list.ScanButton()->click();
        w = App().m_pScanResults;
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); })) << "the scan did not reach its end display";

        // The first disk is detached before the second is attached. Assignment alone would build
        // the new object while the old one still held the node.
        disk.reset();
        disk = std::make_unique<AttachedLoop>(other, node, false);
        ASSERT_TRUE(disk->error().isEmpty()) << disk->error().toStdString();
        // The hot-plug event: held while the results are shown.
        QSignalSpy refresh(&InsertEjectInfo(), &DriveInsertEjectInfo::OnDriveRefresh);
        // The event is sent by hand, after the spy was set up, so a refresh signal given during
        // this call is recorded.
        InsertEjectInfo().OnDeviceInsertEjectInfo(BsdNameOfNode(node));
        App().bRefreshPending = 0;   // no reload owed to later tests
        EXPECT_TRUE(refresh.isEmpty()) << "the drive list is not reloaded under the results";
    }
    // Every folder is checked one by one, so there is something to save wherever the file lies.
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        (*it)->setCheckState(0, Qt::Checked);
    TempDir dest;
    QStringList said;
    SetModalAnswerer([&](QDialog& d) {
        if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
            saving->ui.DestinationLineEdit->setText(dest.path());
            saving->ui.StartRecoveryButton->setEnabled(true);
            saving->ui.StartRecoveryButton->click();
            return d.result();
        }
        // Any other dialog with a text field is taken for a message. simplified() turns line
        // breaks and runs of blanks into single spaces, so the sentence can be compared in one
        // piece.
        if (auto* text = d.findChild<QTextEdit*>()) {
            said << WithoutPathMarks(text->toPlainText()).simplified();
            // As the user sees it, to be looked at.
            d.show();
            QCoreApplication::processEvents();
            d.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/swapped-disk-refusal.png"));
            d.hide();
        }
        return int(QDialog::Accepted);
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    w->OnRecover();
    // isFinished() stays false for a thread that was never started, so the wait asks that none is
    // running. If the wait runs out, the check of said.size() reports it.
    RunUntil([&] { return !said.isEmpty() && !w->SavingFilesThread().isRunning(); });
    const QString refusal = QStringLiteral("Another disk is at %1 now, not the one this scan was made of. Connect "
                                           "that disk again or scan again.")
                                .arg(node);
    // One message only: a second one, such as a complaint about the destination, would fail the
    // test.
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    // Only the end of the text is compared, so the dialog may put other words before the refusal.
    EXPECT_TRUE(said[0].endsWith(refusal)) << said[0].toStdString();
    EXPECT_TRUE(QDir(dest.path()).isEmpty()) << "nothing is written";
}

} // namespace
