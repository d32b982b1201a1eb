// Whole disks that hold a disc's file system (ISO 9660 by xorriso, UDF by
// mkudffs) on loop devices, found by this machine's own drive discovery and
// chosen in the drive list as a user does: the row names the disc's file
// system, never "HFS+", and its scan is the disc scan.
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/gui/drives/TileScan.h"
#include "recovery/gui/results/RunUntil.h"
#include "recovery/gui/results/ScanFixture.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "common/DriveList.h"
#include "common/FileSystemCodes.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/filesystems/FileSystemTable.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/save/SavingWindows.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QFile>
#include <QMutexLocker>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Gives a test its own MacFileSys and an accept-all answer for dialogs, and puts shared
// application state back afterwards. App() holds bare pointers to hfs, the results window and the
// current drive, so these must be cleared or restored before the objects die.
class DiscDisk : public ScanFixture
{
protected:
    void SetUp() override
    {
        UseScanSettings();
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        GlobalApp& app = App();
        savedScanner = app.m_pMacFileSys;
        app.m_pMacFileSys = &hfs;
    }
    // Runs also when an assertion ends the test early, which is why it repeats the cleanup at the
    // end of the test's loop. The order matters: the results window goes before the drive list is
    // freed, and the saved scanner is back in App() before hfs gives up its data.
    void TearDown() override
    {
        CloseAllScanSummaries();
        // Objects released with deleteLater wait for an event loop, so they are destroyed here by
        // explicit delivery. It is repeated after the results window is deleted, for deletions
        // posted by its destructor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalApp& app = App();
        delete app.m_pScanResults;
        app.m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            QMutexLocker lock(&DriveListLock());
            FreeDriveList();
        }
        SetModalAnswerer({});
        app.m_pCurrentDrive = nullptr;
        app.m_pMacFileSys = savedScanner;
        hfs.FreeScanData();
        if (app.hOpticalDevice > 0)
            ::close(app.hOpticalDevice);
        app.hOpticalDevice = 0;
        app.bOpticalSource = 0;
        app.m_mapMac.clear();
        ResetScanFlags();
        ResultStore().ClearResultLists();
    }

    MacFileSys hfs;
    MacFileSys* savedScanner = nullptr;
};

// The volume record discovery made for the loop disk; caller holds the lock.
const Drive* VolumeOf(const QString& node)
{
    // The block media give the system name for the node, say disk9; the list entry with parent 0
    // and path /dev/rdisk9 is then the whole disk, and the first later entry whose parent is that
    // disk is the volume. This relies on volumes following their disk in the list. An unknown node
    // leaves bsd empty and the result null. The pointer is good while the caller's lock is held.
    QString bsd;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            bsd = m.bsdName;
    const Drive* disk = nullptr;
    for (const Drive* d = pDriveListStart; d && !bsd.isEmpty(); d = d->pNext) {
        const QString path = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        if (d->dwParentId == 0 && path == QLatin1String("/dev/r") + bsd)
            disk = d;
        else if (disk && d->dwParentId == disk->dwId)
            return d;
    }
    return nullptr;
}

// The files a save wrote anywhere under the folder, by name.
QMap<QString, QByteArray> WrittenByName(const QString& folder)
{
    // Keys are paths relative to the folder with a leading slash, such as /sub/b.bin. A file that
    // cannot be opened is left out.
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.filePath().mid(folder.size()), f.readAll());
    }
    return files;
}

QString MakeUdf(const TempDir& dir, const QString& name, const QStringList& options)
{
    // mkudffs is run on an existing file, so one of 16 MiB (16 << 20 bytes) is made first and
    // closed before the tool writes to it. An empty result tells the caller that a step failed.
    const QString udf = dir.file(name);
    QFile f(udf);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(16 << 20))
        return {};
    f.close();
    bool ok = false;
    RunHost(QStringLiteral("mkudffs"), QStringList{QStringLiteral("--media-type=hd")} << options << udf, &ok);
    return ok ? udf : QString();
}

// The row names the disc's file system and its scan is the disc scan; a UDF
// of 512-byte blocks, which the disc readers (2,048-byte sectors) cannot take,
// keeps the name the system gives it and is searched as a disk of no file
// system a scanner here reads. The ISO's
// save writes each of its files as icat reads them, in each of its trees.
TEST_F(DiscDisk, DiscFileSystemOnAWholeDiskIsNamedSoAndScannedAsADisc)
{
    TempDir dir;
    const QString content = dir.file(QStringLiteral("content"));
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/sub")));
    {
        // The enclosing block closes both files, and so flushes their data, before xorriso reads
        // the folder.
        QFile a(content + QStringLiteral("/a.txt"));
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        a.write("hello\n");
        QFile b(content + QStringLiteral("/sub/b.bin"));
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        // 5000 bytes fill two 2,048-byte sectors and 904 bytes of a third, so a save that rounds
        // to whole sectors or loses the tail is noticed.
        for (int i = 0; i < 5000; ++i)
            b.putChar(char(i * 7));
    }
    const QString iso = dir.file(QStringLiteral("disc.iso"));
    bool ok = false;
    RunHost(QStringLiteral("xorriso"),
            {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"), QStringLiteral("-R"),
             QStringLiteral("-V"), QStringLiteral("DISCVOL"), QStringLiteral("-o"), iso, content},
            &ok);
    ASSERT_TRUE(ok) << "xorriso is missing or failed";
    const QString udf = MakeUdf(dir, QStringLiteral("disc.udf"), {"--blocksize=2048", "--label=UDFVOL"});
    const QString udf512 = MakeUdf(dir, QStringLiteral("disc512.udf"), {"--blocksize=512", "--label=UDF512"});
    ASSERT_FALSE(udf.isEmpty() || udf512.isEmpty()) << "mkudffs (udftools) is missing or failed";
    QMap<QString, QByteArray> live;   // by name in lower case, as icat reads them
    const auto byPath = IcatLiveFiles(iso);
    // Keyed by the last path part in lower case, so the same file met in several trees of the disc
    // folds into one entry.
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it)
        live.insert(it.key().section(QLatin1Char('/'), -1).toLower(), it.value());
    ASSERT_EQ(live.keys(), (QStringList{"a.txt", "b.bin"}));

    struct Disc { QString image; const char* tag; bool disc; const char* volume; };
    const Disc discs[] = {
        {iso, "ISO 9660", true, "DISCVOL (Rock Ridge)"}, {udf, "UDF", true, "UDFVOL"}, {udf512, "UDF", false, nullptr}};
    LoopDeviceLock loopLock;
    for (const Disc& c : discs) {
        SCOPED_TRACE(c.image.toStdString());
        AttachedLoop loop(c.image, false);
        ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
        ReloadDriveList();
        QString volumeName;
        {
            // The record may be used under the lock alone, so its name is copied out for the scan
            // that follows.
            QMutexLocker lock(&DriveListLock());
            const Drive* volume = VolumeOf(loop.node());
            ASSERT_NE(volume, nullptr) << "the disk is not offered";
            volumeName = GetUtf16Field(volume->DisplayName, sizeof volume->DisplayName, volume->dwNameBytes);
            EXPECT_EQ(GetTextField(volume->FileSystemName, sizeof volume->FileSystemName).toStdString(), c.tag);
            EXPECT_EQ(volume->bFileSystem, kDriveUnnamed) << "no volume scanner reads it";
        }
        ScanResults* w = ScanChosenTile([&](const QString& text) { return text == volumeName; }, volumeName);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(App().bOpticalSource, c.disc ? 1 : 0) << "the disc scan read it";
        const QMap<QString, QString> listing = ResultListing();
        if (c.disc) {
            const QString base = QStringLiteral("Session 1/Track 1/") + QLatin1String(c.volume);
            EXPECT_EQ(listing.value(base), QStringLiteral("d")) << listing.keys().join(", ").toStdString();
        }
        if (c.image == iso) {
            EXPECT_EQ(listing.value("Session 1/Track 1/DISCVOL (Rock Ridge)/a.txt"), "r 6");
            EXPECT_EQ(listing.value("Session 1/Track 1/DISCVOL (Rock Ridge)/sub/b.bin"), "r 5000");
            CloseAllScanSummaries();
            TempDir dest;
            QStringList ends;
            // Plays the user: enters the destination, presses start and collects the text of the
            // closing message. It refers to dest and ends, which die with this block, so a plain
            // answerer replaces it before the block closes.
            SetModalAnswerer([&](QDialog& d) {
                if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
                    saving->ui.DestinationLineEdit->setText(dest.path());
                    saving->ui.StartRecoveryButton->setEnabled(true);
                    saving->ui.StartRecoveryButton->click();
                } else if (auto* end = qobject_cast<ExtendedMediumMessageDlg*>(&d)) {
                    ends << end->ui.textEdit->toPlainText();
                }
                return int(QDialog::Accepted);
            });
            w->OnRecover();
            // The save runs on its own thread, so events are processed until the thread has
            // finished, the busy flag is clear and the closing message has come.
            ASSERT_TRUE(RunUntil([&] { return w->SavingFilesThread().isFinished() && !App().bBusy && !ends.isEmpty(); }));
            const auto written = WrittenByName(dest.path());
            QSet<QString> names;
            for (auto it = written.cbegin(); it != written.cend(); ++it) {
                const QString name = it.key().section(QLatin1Char('/'), -1).toLower();
                // Has to stop the test before live[name] below: on a missing key operator[] would
                // add an empty entry and change live.size().
                ASSERT_TRUE(live.contains(name)) << qPrintable(it.key()) << " is no file of the disc";
                EXPECT_EQ(it.value(), live[name]) << qPrintable(it.key());
                names << name;
            }
            // A file can be written once per tree, so distinct names are compared with live, while
            // the save's own counter is compared with all files written.
            EXPECT_EQ(names.size(), live.size());
            EXPECT_EQ(w->SavingFilesThread().SavedFiles(), quint32(written.size()));
            EXPECT_TRUE(ends.value(0).contains(QStringLiteral("saved successfully"))) << ends.value(0).toStdString();
            SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        }
        // The cleanup of TearDown is needed between discs too, so that the next scan does not meet
        // this one's window, descriptor or results.
        CloseAllScanSummaries();
        delete App().m_pScanResults;
        App().m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (App().hOpticalDevice > 0)
            ::close(App().hOpticalDevice);
        App().hOpticalDevice = 0;
        App().bOpticalSource = 0;
        ResultStore().ClearResultLists();
        // Held to the end of the pass and released before the next ReloadDriveList.
        // m_pCurrentDrive is cleared under the same lock, as it could still point at a freed
        // record.
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        App().m_pCurrentDrive = nullptr;
    }
}

} // namespace
