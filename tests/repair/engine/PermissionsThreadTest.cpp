#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/PermissionsThread.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// One job on the drive: the names of the signals it sent, in order, SetValue2 counted apart.
QStringList RunJob(PermissionsThread& thread, const Drive& drive, quint32 job, const QString& work, int* units)
{
    QMutex lock;
    QStringList names;
    QList<QMetaObject::Connection> connections;
    auto record = [&](const char* name) {
        return [&, name] {
            QMutexLocker hold(&lock);
            names << QLatin1String(name);
        };
    };
    const auto direct = Qt::DirectConnection;
    connections << QObject::connect(&thread, &PermissionsThread::buttonVerify, &thread, record("buttonVerify"), direct)
                << QObject::connect(&thread, &PermissionsThread::buttonRepair, &thread, record("buttonRepair"), direct)
                << QObject::connect(&thread, &PermissionsThread::InitialSetting, &thread, record("InitialSetting"), direct)
                << QObject::connect(&thread, &PermissionsThread::ColorChangeG5, &thread, record("ColorChangeG5"), direct)
                << QObject::connect(&thread, &PermissionsThread::ReplaceScanGIF, &thread, record("ReplaceScanGIF"), direct)
                << QObject::connect(&thread, &PermissionsThread::ProcessSuccess, &thread, record("ProcessSuccess"), direct)
                << QObject::connect(&thread, &PermissionsThread::ProcessFailed, &thread, record("ProcessFailed"), direct)
                << QObject::connect(&thread, &PermissionsThread::DisplayDetails, &thread, record("DisplayDetails"), direct)
                << QObject::connect(&thread, &PermissionsThread::SetFinal, &thread, record("SetFinal"), direct)
                << QObject::connect(&thread, &PermissionsThread::SetValue2, &thread, [&] {
                       QMutexLocker hold(&lock);
                       ++*units;
                   }, direct);
    QSignalSpy finished(&thread, &QThread::finished);
    EXPECT_TRUE(thread.SetDestinationPathSettings(drive, job, work));
    EXPECT_TRUE(!finished.isEmpty() || finished.wait(240000)) << "the job did not end";
    thread.wait();
    for (const auto& c : connections)
        QObject::disconnect(c);
    return names;
}

} // namespace

// This system has no permission or journaling tools: each job ends with the
// stand-in's refusal kept for the page; other numbers do nothing.
TEST(PermissionsThread, JobsTheSystemCannotDoKeepTheirRefusal)
{
    TempDir tools;
    ToolsDirOverride standIns(tools.path());
    TempDir dir;
    const QString image = MakeXorrisoVolume(dir, QStringLiteral("volume.img"), 2048);
    ASSERT_FALSE(image.isEmpty());
    const QByteArray before = Sha256(image);
    const struct {
        quint32 job;
        QStringList signalNames;
        const char* verb;   // null: no command
    } cases[] = {
        {3, {"buttonRepair", "InitialSetting"}, "repairPermissions"},
        {4, {"buttonVerify", "InitialSetting"}, "verifyPermissions"},
        {5, {"DisplayDetails", "InitialSetting"}, "enablejournal"},
        {6, {"DisplayDetails", "InitialSetting"}, "disablejournal"},
        {8, {"InitialSetting"}, nullptr},
        {0, {"InitialSetting"}, nullptr},
    };
    PermissionsThread thread;
    thread.SetBackupFolder(dir.file(QStringLiteral("backups")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        int units = 0;
        EXPECT_EQ(RunJob(thread, ImageDrive(image, 512), c.job, dir.path(), &units), c.signalNames);
        EXPECT_EQ(thread.Backup().asked, c.job == 3 || c.job == 5 || c.job == 6);
        const ToolResult out = thread.JobOutput();
        if (c.verb) {
            EXPECT_TRUE(out.started);
            EXPECT_NE(out.exitCode, 0);
            EXPECT_TRUE(out.err.contains("is not available on this system")) << out.err.toStdString();
            EXPECT_TRUE(out.err.contains(c.verb)) << out.err.toStdString();
        } else {
            EXPECT_FALSE(out.started) << "no command runs";
        }
    }
    EXPECT_EQ(Sha256(image), before);
}

// Repairing permissions and turning journaling on or off may change the
// headers: both header sectors and the journal info block are in the backup
// before the command starts, or the command does not start at all.
TEST(PermissionsThread, JobsThatChangeTheVolumeBackUpItsHeadersBeforeTheirCommand)
{
    TempDir tools;
    ToolsDirOverride fakes(tools.path());
    TempDir dir;
    const QString backups = dir.file(QStringLiteral("backups"));
    // The fake copies what the backup holds at the moment it starts.
    WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                    "for f in \"" + backups.toUtf8() + "\"/*/*; do cp \"$f\" \"" + dir.path().toUtf8()
                        + "/seen-$(basename \"$f\")\"; done\necho done\n");
    HfsVolumeOptions options;
    options.blockSize = 4096;
    HfsJournalOptions journal;
    journal.transactions = {{{{0, 4096, {}, {}}}, {}, {}, {}}};
    options.journal = journal;
    HfsVolumeLayout layout;
    const QString image = MakeBuilderVolume(dir, QStringLiteral("journaled.img"), options, &layout);
    ASSERT_FALSE(image.isEmpty());
    const QByteArray bytes = ExistingFileContents(image);
    const QByteArray before = Sha256(image);
    const struct {
        const char* file;
        quint64 byte;
    } expected[] = {
        {"header-primary", 1024},
        {"header-alternate", layout.volumeBytes - 1024},
        {"journal-info-block", layout.journal.infoBlockOffset},
    };
    PermissionsThread thread;
    thread.SetBackupFolder(backups);
    for (const quint32 job : {3u, 5u, 6u}) {
        SCOPED_TRACE(job);
        for (const auto& e : expected)
            QFile::remove(dir.file(QStringLiteral("seen-") + e.file));
        int units = 0;
        RunJob(thread, ImageDrive(image, 512), job, dir.path(), &units);
        const PermissionsThread::JobBackup backup = thread.Backup();
        EXPECT_TRUE(backup.asked);
        EXPECT_EQ(backup.error, BackupError::None);
        EXPECT_TRUE(backup.folder.startsWith(backups + QLatin1Char('/'))) << backup.folder.toStdString();
        EXPECT_TRUE(thread.JobOutput().ok());
        for (const auto& e : expected) {
            SCOPED_TRACE(e.file);
            EXPECT_EQ(ExistingFileContents(dir.file(QStringLiteral("seen-") + e.file)), bytes.mid(qint64(e.byte), 512))
                << "the backup was not complete when the command started";
        }
        EXPECT_EQ(QFile(backup.folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
    EXPECT_EQ(thread.RunningCommand(), 0);
    EXPECT_EQ(Sha256(image), before);

    // A backup that cannot be made (the folder's place is a file) leaves the command unrun.
    WriteBytes(dir.file(QStringLiteral("not-a-folder")), "x");
    thread.SetBackupFolder(dir.file(QStringLiteral("not-a-folder")));
    int units = 0;
    RunJob(thread, ImageDrive(image, 512), 5, dir.path(), &units);
    EXPECT_NE(thread.Backup().error, BackupError::None);
    EXPECT_FALSE(thread.JobOutput().started);
    EXPECT_EQ(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).size(), 3);
}

TEST(PermissionsThread, TheWriteBackSaysRepairedOnlyWhenTheTreesAreWritten)
{
    TempDir tools;
    ToolsDirOverride fakes(tools.path());
    WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                    "case \"$1\" in\nunmount) echo unmounted ;;\ninfo) echo '   Mounted:                   No' ;;\n"
                    "*) echo \"diskutil: $1 refused\" >&2; exit 1 ;;\nesac\n");
    TempDir dir;
    const QString intact = MakeXorrisoVolume(dir, QStringLiteral("intact.img"), 2048);
    ASSERT_FALSE(intact.isEmpty());
    const QString target = dir.file(QStringLiteral("target.img"));
    WriteBytes(target, ExistingFileContents(intact));
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    const ExtentInfoList catalog = IstatRuns(intact, 4);
    ASSERT_EQ(catalog.size(), 1u);
    const QByteArray image = ExistingFileContents(intact);
    WriteBytes(work + QLatin1Char('/') + kCatalogTreeFile,
               image.mid(qint64(catalog[0].startBlock) * 2048, qint64(catalog[0].blockCount) * 2048));
    TreeSource s;
    s.devicePath = target;
    s.sectorSize = 512;
    s.sectorCount = quint64(image.size()) / 512;
    s.blockSize = 2048;
    s.catalogExtents = catalog;

    PermissionsThread thread;
    thread.SetBackupFolder(dir.file(QStringLiteral("backups")));
    int units = 0;
    EXPECT_EQ(RunJob(thread, ImageDrive(target, 512), 7, work, &units),
              (QStringList{"ColorChangeG5", "ReplaceScanGIF", "ProcessFailed"}))
        << "no complete pass recorded its trees";
    EXPECT_EQ(thread.WriteBack().refusal, WriteBackRefusal::NoTree);
    EXPECT_EQ(units, 0);

    WriteBytes(work + QLatin1Char('/') + kVolumeHeaderCopyFile, image.mid(1024, 512));
    ASSERT_TRUE(RecordTreeSource(work, s));
    EXPECT_EQ(RunJob(thread, ImageDrive(target, 512), 7, work, &units),
              (QStringList{"ColorChangeG5", "ReplaceScanGIF", "SetFinal", "ProcessSuccess"}));
    EXPECT_EQ(units, int(catalog[0].blockCount));
    EXPECT_EQ(thread.WriteBack().outcome, WriteBackOutcome::Written);
    EXPECT_EQ(thread.ReCheckState(), PermissionsThread::ReCheck::NotChecked) << "this system has no repair tool";
}
