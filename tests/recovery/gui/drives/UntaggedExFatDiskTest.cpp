// exFAT disks whose boot regions are gone (sectors 0-23 zeroed, with or
// without the FAT), made by mkfs.exfat and filled through exfat-fuse, on loop
// devices: discovery tags them with nothing, and the scan chosen in the drive
// list finds the volume in the heap; its save is what icat reads.
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanFixture.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "common/ByteOrder.h"
#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/drives/CustomDriveWidget.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/save/SavingWindows.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Drives a real scan and save through the program's own windows for each damaged exFAT image and
// compares the saved bytes with what icat reads from the intact one. The fixture lends its own
// scanners to the global App() and puts the former ones back afterwards. Each pass damages a copy,
// attaches it, reloads the drive list, clicks the tile and the scan button, saves, and compares
// two maps keyed by file name. App(), the drive list and the modal answerer are shared between
// passes, so each completed pass drops its results window and drive list before the next begins.
class UntaggedExFatDisk : public ScanFixture
{
protected:
    void SetUp() override
    {
        UseScanSettings();
        GlobalApp& app = App();
        savedExFat = app.m_pExFAT;
        app.m_pExFAT = &exfat;
        savedHfs = app.m_pMacFileSys;
        app.m_pMacFileSys = &hfs;
    }
    void TearDown() override
    {
        // Deferred deletes are delivered by hand, as no event loop runs here: once for what
        // closing the summaries posted, and again after the results window is gone. The window is
        // still there when an assertion left the test early; after a full pass the pointer is null
        // and the delete does nothing.
        CloseAllScanSummaries();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalApp& app = App();
        delete app.m_pScanResults;
        app.m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            QMutexLocker lock(&DriveListLock());
            FreeDriveList();
        }
        // The test's last answerer holds references to locals of the loop body, so it must not
        // stay installed.
        SetModalAnswerer({});
        app.m_pCurrentDrive = nullptr;
        // App() outlives the fixture, so it must stop pointing at these members before they are
        // destroyed.
        app.m_pExFAT = savedExFat;
        app.m_pMacFileSys = savedHfs;
        exfat.Cleanup();
        hfs.FreeScanData();
        app.m_mapMac.clear();
        ResetScanFlags();
        ResultStore().ClearResultLists();
    }

    CexFAT exfat;
    MacFileSys hfs;
    CexFAT* savedExFat = nullptr;
    MacFileSys* savedHfs = nullptr;
};

// The volume record discovery made for the loop disk; caller holds the lock.
const Drive* VolumeOf(const QString& node)
{
    // Stays empty when no medium has this node; the walk below then never starts and the result is
    // null.
    QString bsd;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            bsd = m.bsdName;
    const Drive* disk = nullptr;
    // Relies on a disk's record standing before those of its volumes: the disk is recognised first
    // (for a bsdName of disk7, parent id 0 and path /dev/rdisk7), then the first later record with
    // its id as parent is returned.
    for (const Drive* d = pDriveListStart; d && !bsd.isEmpty(); d = d->pNext) {
        const QString path = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        if (d->dwParentId == 0 && path == QLatin1String("/dev/r") + bsd)
            disk = d;
        else if (disk && d->dwParentId == disk->dwId)
            return d;
    }
    return nullptr;
}

// Every live regular file of size > 0 as fls lists and icat reads it, by name.
QMap<QString, QByteArray> LiveFilesByName(const QString& image)
{
    QMap<QString, QByteArray> files;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                               QStringLiteral("-l"), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Tab-separated fields: type and address, path, four times, then the size at index 6. From
        // "r/r 37:" the head is "r/r" and "37:", and icat is given 37; a deleted entry has a "*"
        // between them and is skipped, as are paths beginning with "$".
        const QStringList f = line.split(QLatin1Char('\t'));
        const QStringList head = f[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7 || !head[0].startsWith(QStringLiteral("r/r")) || head.contains(QStringLiteral("*"))
            || f[1].startsWith(QLatin1Char('$')) || f[6].toULongLong() == 0)
            continue;
        // Keyed by the last part of the path, so of two files with one name in different folders
        // only the later is kept; the images need distinct names.
        files.insert(f[1].section(QLatin1Char('/'), -1),
                     HostToolBytes(QStringLiteral("icat"), {image, head.last().section(QLatin1Char(':'), 0, 0)}));
    }
    return files;
}

// The files a save wrote anywhere under the folder, by name.
QMap<QString, QByteArray> WrittenByName(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files count too, so nothing the save wrote escapes the comparison. A file that cannot
    // be opened is left out and shows up as a missing name.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), f.readAll());
    }
    return files;
}

// Copies the image and zeroes its first 24 sectors, and the FAT when asked; an empty string means
// that a step failed. The intact image is left untouched for icat.
QString DamagedCopy(const TempDir& dir, const QString& intact, bool fat)
{
    const QString image = dir.file(QFileInfo(intact).fileName());
    if (!QFile::copy(intact, image))
        return QString();
    QFile f(image);
    if (!f.open(QIODevice::ReadWrite))
        return QString();
    // Read before anything is zeroed, since the boot sector is what tells where the FAT lies. Both
    // values count sectors, taken as 512 bytes: an offset of 128 gives byte 65,536.
    const QByteArray boot = f.read(512);
    const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
    const qint64 fatOffset = qint64(ReadLE32(b + 80)) * 512;
    const qint64 fatBytes = qint64(ReadLE32(b + 84)) * 512;
    if (fat && !(f.seek(fatOffset) && f.write(QByteArray(fatBytes, '\0')) == fatBytes))
        return QString();
    return f.seek(0) && f.write(QByteArray(24 * 512, '\0')) == 24 * 512 ? image : QString();
}

struct Case {
    const char* image;
    bool fat;            // the FAT zeroed too
    bool allSaved;       // every file of the volume placed
};

} // namespace

// Tagged with nothing in the drive list (no file system's signature is left
// and no tool names one), never "HFS+"; the scan chosen there finds the
// volume's geometry in its heap, lists its files under their folders, and the
// save writes each as icat reads it from the intact volume. Without its FAT a
// root over two clusters is partly read and the save says not all were saved.
TEST_F(UntaggedExFatDisk, ChosenInTheDriveListItsScanFindsTheVolumeAndSavesWhatIcatReads)
{
    const Case cases[] = {
        {"exfat-docs-8.img", false, true},   {"exfat-docs-32.img", false, true}, {"exfat-docs-32.img", true, true},
        {"exfat-docs-128.img", false, true}, {"exfat-root60.img", true, false},
    };
    LoopDeviceLock loopLock;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.fat ? ", FAT zeroed" : ""));
        const QString intact = FixturePath(QLatin1String(c.image));
        const auto live = LiveFilesByName(intact);
        ASSERT_FALSE(live.isEmpty());
        // Declared before the loop device, so the device object is destroyed before the folder
        // that holds its image.
        TempDir dir;
        const QString image = DamagedCopy(dir, intact, c.fat);
        ASSERT_FALSE(image.isEmpty());
        AttachedLoop loop(image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();

        ReloadDriveList();
        QString volumeName;
        {
            // The record belongs to the list, so it is read under the lock and only a copy of its
            // name leaves the block.
            QMutexLocker lock(&DriveListLock());
            const Drive* volume = VolumeOf(loop.node());
            ASSERT_NE(volume, nullptr) << "the disk is not offered";
            volumeName = GetUtf16Field(volume->DisplayName, sizeof volume->DisplayName, volume->dwNameBytes);
            EXPECT_EQ(GetTextField(volume->FileSystemName, sizeof volume->FileSystemName).toStdString(), "");
            EXPECT_EQ(volume->bFileSystem, kDriveUnnamed);
            const FileSystemRow* row = FileSystems::ByDrive(volume->bFileSystem);
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->name, "");
        }

        // Also replaces the answerer of the previous pass, whose captured folder and list no
        // longer exist.
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        DriveListWindow list;
        list.show();
        CustomDriveWidget* tile = nullptr;
        for (CustomDriveWidget* t : list.Tiles())
            if (t->m_pNameEdit->text() == volumeName)
                tile = t;
        ASSERT_NE(tile, nullptr) << "the volume is not offered";
        tile->m_pDriveButton->click();
        list.ScanButton()->click();
        // click() returns after its handlers have run, so the window must exist by now; the scan
        // itself may still be going on and is waited for below.
        ScanResults* w = App().m_pScanResults;
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(RunUntil([&] { return ScanEnded(w); })) << "the scan did not reach its end display";
        EXPECT_EQ(App().bDeepScan, 1) << "no boot sector: the scan goes on deep";
        EXPECT_EQ(App().m_pExFAT->m_nFatMode, c.fat ? 2 : 0) << "the geometry is found in the heap";
        CloseAllScanSummaries();

        TempDir dest;
        QStringList ends;
        // Answers both the saving window and the message that ends the save; any other dialog is
        // simply accepted.
        SetModalAnswerer([&](QDialog& d) {
            if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
                saving->ui.DestinationLineEdit->setText(dest.path());
                // Enabled by hand because click() does nothing on a disabled button.
                saving->ui.StartRecoveryButton->setEnabled(true);
                saving->ui.StartRecoveryButton->click();
            } else if (auto* end = qobject_cast<ExtendedMediumMessageDlg*>(&d)) {
                ends << end->ui.textEdit->toPlainText();
            }
            return int(QDialog::Accepted);
        });
        w->OnRecover();
        // All three are needed: the thread done, the program no longer busy, and the closing
        // message collected, as the checks below read its text.
        ASSERT_TRUE(RunUntil([&] { return w->SavingFilesThread().isFinished() && !App().bBusy && !ends.isEmpty(); }));
        const QSavingFilesThread& thread = w->SavingFilesThread();
        const auto written = WrittenByName(dest.path());
        quint32 equal = 0;
        // A file the volume never had fails at once; one with a known name but different bytes is
        // only left out of the count. With 10 files counted saved and 9 equal, the check after the
        // loop fails.
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            ASSERT_TRUE(live.contains(it.key())) << qPrintable(it.key()) << " is no file of the volume";
            equal += it.value() == live[it.key()] ? 1 : 0;
        }
        EXPECT_GE(equal, thread.SavedFiles()) << "every file counted saved is what icat reads";
        const QString end = ends.value(0);
        if (c.allSaved) {
            // QMap keys come sorted, so the order of writing does not matter. Equal names and a
            // full count of equal files together mean that every file came back byte for byte.
            EXPECT_EQ(written.keys(), live.keys());
            EXPECT_EQ(equal, quint32(live.size()));
            EXPECT_EQ(thread.SavedFiles(), quint32(live.size()));
            EXPECT_TRUE(thread.AllSaved()) << end.toStdString();
        } else {
            EXPECT_GE(thread.PartlyReadFolders(), 1u);
            EXPECT_FALSE(thread.AllSaved());
            EXPECT_FALSE(end.contains(QStringLiteral("saved successfully"))) << end.toStdString();
        }
        delete App().m_pScanResults;
        App().m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The lock is held to the end of the pass, so the current-drive pointer is cleared before
        // anyone else can take the lock on the freed list.
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        App().m_pCurrentDrive = nullptr;
    }
}
