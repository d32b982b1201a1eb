/*
 * Runs whole repair passes over small HFS+ images while scripted diskutil and fsck_hfs tools
 * decide what the system checks say. A test picks an image and the tools' answers, lets RunPass
 * run the thread, and then compares the signal order, the tool calls, the engine's global state
 * and the work folder with what it expects. Several tests also check that the volume's bytes did
 * not change. The tool folder must be in force before a pass starts, and a pass must have ended
 * before its results are read. The last test runs no pass and checks the command line echoed for a
 * loop device.
 */
#include "../../common/PartitionTestSupport.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "repair/engine/PassWorkFiles.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/VolumeTools.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// These constants are arms of the shell case that Diskutil builds, each closed with ";;" so that
// they can be joined in any combination. The arms exit with status 0, so the printed text alone
// tells one answer from another.
const QByteArray kRepairWants = "repairVolume) echo 'File system check exit code is 8.' ;;\n";
const QByteArray kRepairFixes = "repairVolume) echo 'The volume was repaired successfully.' ;;\n";
const QByteArray kMountedNo = "info) echo '   Mounted:                   No' ;;\n";
const QByteArray kMountedYes = "info) echo '   Mounted:                   Yes' ;;\n";
// Not mounted when first asked, mounted from then on.
const QByteArray kMountedLater =
    "info) if [ -e \"$0.asked\" ]; then echo '   Mounted: Yes'; else : > \"$0.asked\"; echo '   Mounted: No'; fi ;;\n";
// The four verify answers are a clean volume, a failed check, output without a verdict, and a
// wrong block count, one for each way the pass can go on.
const QByteArray kVerifyOk = "verifyVolume) echo 'The volume REPAIR appears to be OK.' ;;\n";
const QByteArray kVerifyWants = "verifyVolume) echo 'File system check exit code is 8.' ;;\n";
const QByteArray kVerifySays = "verifyVolume) echo 'Checking the volume.' ;;\n";
const QByteArray kVerifyBlocks = "verifyVolume) echo 'Invalid number of allocation blocks' ;;\n";
// Not a case arm but a complete fsck_hfs script, since that tool is not asked through verbs.
const QByteArray kQuickDirty = "echo '** QUICKCHECK ONLY; FILESYSTEM DIRTY'\n";

// Adds a mount that succeeds silently and a refusal for all other verbs. A verb whose arm a test
// leaves out thus fails visibly, with status 1.
QByteArray Diskutil(const QByteArray& cases)
{
    return "case \"$1\" in\n" + cases + "mount) ;;\n*) echo \"diskutil: $1 refused\" >&2; exit 1 ;;\nesac\n";
}

// One intact volume and a copy with both headers zeroed, so a test can compare the two paths on
// otherwise equal data. The folder is declared first and so outlives the paths into it. When
// xorriso fails, intact is empty, which each test checks before going on.
struct Volumes {
    TempDir dir;
    QString intact;
    QString headerless;
    Volumes()
    {
        intact = MakeXorrisoVolume(dir, QStringLiteral("intact.img"), 2048);
        headerless = dir.file(QStringLiteral("headerless.img"));
        WriteBytes(headerless, FileContents(intact));
        // Both headers have to go: with the alternate left, the volume would still have a usable
        // header.
        ZeroHeaders(headerless, true);
    }
};

} // namespace

// Checks the exact signal list for each combination of image, CoreStorage flag and tool answers.
TEST(RebuildThread, EachOutcomeSendsItsSignals)
{
    Volumes v;
    ASSERT_FALSE(v.intact.isEmpty());
    // The rows follow the pass's decisions. A successful repair ends it before any verify, so
    // verifyAsked is false there. A volume with a header then asks for a rebuild, while one
    // without goes through the quick check and the journal step. Where the repair check is
    // repeated, SetPgrogessBar appears a second time.
    const struct {
        const char* name;
        bool headerless;
        bool coreStorage;
        QByteArray diskutil;   // the tool's cases; empty: a tool that prints nothing and fails
        QByteArray fsck;       // empty: the stand-in's own answer
        QStringList signalNames;
        bool verifyAsked;
    } cases[] = {
        {"the system repair mends it", false, false, kRepairFixes + kMountedYes, {},
         {"SetPgrogessBar", "VolumeAppearsToBeOK"}, false},
        {"the system verify calls it fine", false, false, kRepairWants + kMountedNo + kVerifyOk, {},
         {"SetPgrogessBar", "VolumeAppearsToBeOK"}, true},
        {"both checks ask for a rebuild (the catalog scan reads one batch)", false, false,
         kRepairWants + kMountedNo + kVerifyWants, {}, {"SetPgrogessBar", "stopButtonClick", "ColorChangeY"}, true},
        {"no check can run", false, false, {}, {}, {"SetPgrogessBar", "NoVerdict", "stopButtonClick", "ColorChangeY"},
         true},
        {"a CoreStorage volume mounted before its repair", false, true, kRepairFixes + kMountedYes, {},
         {"SetPgrogessBar", "VolumeAppearsToBeOK"}, false},
        {"a CoreStorage volume without a header", true, true, kRepairWants + kMountedYes + kVerifyWants, {},
         {"SetPgrogessBar", "stopButtonClick", "NotVerifyOk", "NotRepaired"}, true},
        {"the repeated repair after the journal step succeeds", true, false,
         kRepairWants + kMountedLater + kVerifySays, kQuickDirty,
         {"SetPgrogessBar", "stopButtonClick", "ColorChangeG1", "SetPgrogessBar", "VolumeAppearsOK",
          "MainInitialSetting"},
         true},
        {"the verify reports a wrong block count", true, false, kRepairWants + kMountedNo + kVerifyBlocks, kQuickDirty,
         {"SetPgrogessBar", "stopButtonClick", "ColorChangeG1", "NotVerifyOk", "SetPgrogessBar", "NotRepaired"}, true},
        {"the quick check does not know the volume", true, false, kRepairWants + kMountedNo + kVerifyWants,
         "echo 'fsck_hfs: cannot read the volume' >&2; exit 1\n",
         {"SetPgrogessBar", "stopButtonClick", "SetPgrogessBar", "NotRepaired"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tool folder for each row: the call log and the ".asked" marker of kMountedLater
        // are kept beside the tool, and leftovers would change the next row's answers.
        TempDir tools;
        WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                        c.diskutil.isEmpty() ? QByteArray("echo 'refused' >&2; exit 1\n") : Diskutil(c.diskutil));
        if (!c.fsck.isEmpty())
            WriteScriptTool(tools.path(), QStringLiteral("fsck_hfs"), c.fsck);
        // Declared after the folder, so it is destroyed first and the override ends before the
        // folder is removed.
        ToolsDirOverride use(tools.path());
        const QString image = c.headerless ? v.headerless : v.intact;
        // The images are shared by all rows, so a write by one pass would also spoil the rows
        // after it.
        const QByteArray before = Sha256(image);
        Drive drive = ImageDrive(image, 512);
        drive.bCoreStorage = c.coreStorage ? 1 : 0;
        RebuildThread thread;
        TempDir work;
        // The whole list is compared, so an extra, missing or reordered signal fails the row.
        EXPECT_EQ(RunPass(thread, drive, work.path()), c.signalNames);
        // The log line is matched in full, verb and image path, so a verify of some other device
        // would not count.
        EXPECT_EQ(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).contains(QStringLiteral("verifyVolume ") + image),
                  c.verifyAsked);
        EXPECT_TRUE(bProcessStarted);
        EXPECT_EQ(Sha256(image), before) << "nothing is written to the volume";
    }
}

// Uses one thread object and one work folder for both passes, because the state that could leak is
// held in the engine's globals and in the object.
TEST(RebuildThread, ASecondPassStartsFromNothing)
{
    Volumes v;
    ASSERT_FALSE(v.intact.isEmpty());
    TempDir tools;
    ToolsDirOverride use(tools.path());
    RebuildThread thread;
    TempDir work;
    // The volume without a header comes first, since it sets bNotRepairable; the intact one must
    // then clear it.
    const QStringList first = RunPass(thread, ImageDrive(v.headerless, 512), work.path());
    EXPECT_TRUE(first.contains(QStringLiteral("NotRepaired")));
    EXPECT_TRUE(bNotRepairable);
    const QStringList second = RunPass(thread, ImageDrive(v.intact, 512), work.path());
    EXPECT_FALSE(second.contains(QStringLiteral("NotRepaired")));
    EXPECT_FALSE(bNotRepairable);
    // Inode 4 is the HFS+ catalog file. Extents appended to those of an earlier pass would make
    // this list too long.
    EXPECT_EQ(First_Catalog_extent.size(), IstatRuns(v.intact, 4).size());
    // The block size the intact volume was made with, so the header in memory is the second
    // volume's.
    EXPECT_EQ(vib.blockSize, 2048u);
}

// Raises the stop flag from inside a chosen signal and checks how far the pass still goes.
TEST(RebuildThread, AStopEndsThePassWithoutFurtherSignals)
{
    Volumes v;
    ASSERT_FALSE(v.intact.isEmpty());
    const struct {
        const char* stopAt;
        QStringList signalNames;
    } cases[] = {
        {"stopButtonClick", {"SetPgrogessBar", "stopButtonClick"}},
        // The journal scan ends at once; the repeated repair check still runs.
        {"ColorChangeG1", {"SetPgrogessBar", "stopButtonClick", "ColorChangeG1", "SetPgrogessBar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        TempDir tools;
        WriteScriptTool(tools.path(), QStringLiteral("diskutil"), Diskutil(kRepairWants + kMountedNo + kVerifyWants));
        WriteScriptTool(tools.path(), QStringLiteral("fsck_hfs"), kQuickDirty);
        ToolsDirOverride use(tools.path());
        RebuildThread thread;
        TempDir work;
        const QString stopAt = QLatin1String(c.stopAt);
        // The callback runs on the pass's thread during the emit, so the flag is set before the
        // pass takes its next step. That makes the point of the stop exact and the expected list
        // fixed.
        EXPECT_EQ(RunPass(thread, ImageDrive(v.headerless, 512), work.path(),
                          [&](const QString& name) {
                              if (name == stopAt)
                                  bStopFlag = true;
                          }),
                  c.signalNames);
        // The one call is the verify made before stopButtonClick, which both rows reach.
        EXPECT_EQ(FakeToolCalls(tools.path(), QStringLiteral("diskutil")).filter(QStringLiteral("verifyVolume")).size(), 1)
            << "the journal step's verify does not run after a stop";
    }
}

// Holds the first pass inside its repair call, so the second start is certain to meet a running
// pass.
TEST(RebuildThread, AStartDuringAPassIsRefused)
{
    Volumes v;
    ASSERT_FALSE(v.intact.isEmpty());
    TempDir tools;
    // The repair waits for the test's word.
    WriteScriptTool(tools.path(), QStringLiteral("diskutil"),
                    Diskutil("repairVolume) while [ ! -e \"$0.go\" ]; do sleep 0.05; done; echo done ;;\n" + kMountedYes));
    ToolsDirOverride use(tools.path());
    RebuildThread thread;
    QSignalSpy checking(&thread, &RebuildThread::SetPgrogessBar);
    QSignalSpy finished(&thread, &QThread::finished);
    TempDir work;
    ASSERT_TRUE(thread.SetDestinationPathSettings(ImageDrive(v.intact, 512), work.path()));
    // This signal shows that the pass is under way, not merely that the thread was asked to start.
    ASSERT_TRUE(!checking.isEmpty() || checking.wait(60000));
    EXPECT_FALSE(thread.SetDestinationPathSettings(ImageDrive(v.headerless, 512), work.path()));
    // The script tests only that the file exists, so it can be empty.
    WriteBytes(tools.file(QStringLiteral("diskutil.go")), QByteArray());
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000));
    // QThread sends finished shortly before the thread has really ended; without this join the
    // start below could still be refused.
    thread.wait();
    EXPECT_EQ(checking.size(), 1) << "only the first pass ran";
    // The ".go" file is still there, so this pass does not block in its repair.
    EXPECT_TRUE(thread.SetDestinationPathSettings(ImageDrive(v.intact, 512), work.path())) << "an ended pass frees the start";
    // Destroying a QThread that is still running aborts the program.
    thread.wait();
}

// A pass starts by deleting what an earlier one left in the work folder, trees
// and record included, and asks for the replace page only when it leaves both
// trees and their record for this very volume.
TEST(RebuildThread, OnlyACompletePassAsksForTheReplacePage)
{
    Volumes v;
    ASSERT_FALSE(v.intact.isEmpty());
    const QString builder = MakeBuilderVolume(v.dir, QStringLiteral("builder.img"), HfsVolumeOptions());
    ASSERT_FALSE(builder.isEmpty());
    // Each of these is filled with a marker before the pass, so a file that the pass neither
    // deletes nor rewrites is recognised by its content.
    const QStringList workFiles{".TreeSource", "VIBInfo", ".CatalogBTree", ".CatalogRebuild", ".CatalogHeaderInfo",
                                ".ExtentRebuild", ".ExtentBTree"};
    // The two block sizes show that positions are computed from the volume's own header. An empty
    // signal list marks a pass that must not leave complete trees.
    const struct {
        const char* name;
        QString image;
        quint32 blockSize;
        QStringList endSignals;     // of those below, in order
    } cases[] = {
        {"no volume header: not repairable", v.headerless, 2048, {}},
        {"xorriso, 2048-byte blocks", v.intact, 2048,
         {"SetValue1", "SetValue2", "ColorChangeG4", "ShowDetails", "ReplacePageDlg"}},
        {"builder, 4096-byte blocks", builder, 4096,
         {"SetValue1", "SetValue2", "ColorChangeG4", "ShowDetails", "ReplacePageDlg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tools;   // the stand-ins: no system check gives a verdict
        ToolsDirOverride use(tools.path());
        TempDir work;
        // The fake record and trees also show that an incomplete pass does not leave old trees
        // that pass for its own.
        for (const QString& f : workFiles)
            WriteBytes(work.file(f), "left by an earlier pass");
        RebuildThread thread;
        // Written on the pass's thread without a lock. That works because RunPass joins the thread
        // before the list is read.
        QStringList ends;
        const auto direct = Qt::DirectConnection;
        auto record = [&ends](const char* name) { return [&ends, name] { ends << QLatin1String(name); }; };
        // RunPass does not listen to these closing signals, so they are recorded here, directly,
        // to keep their order.
        QObject::connect(&thread, &RebuildThread::CatalogTreeNotWritten, &thread, record("CatalogTreeNotWritten"), direct);
        QObject::connect(&thread, &RebuildThread::SetValue1, &thread, record("SetValue1"), direct);
        QObject::connect(&thread, &RebuildThread::SetValue2, &thread, record("SetValue2"), direct);
        QObject::connect(&thread, &RebuildThread::ColorChangeG4, &thread, record("ColorChangeG4"), direct);
        QObject::connect(&thread, &RebuildThread::ShowDetails, &thread, record("ShowDetails"), direct);
        QObject::connect(&thread, &RebuildThread::ReplacePageDlg, &thread, record("ReplacePageDlg"), direct);
        const QByteArray before = Sha256(c.image);
        RunPass(thread, ImageDrive(c.image, 512), work.path());
        EXPECT_EQ(ends, c.endSignals);
        EXPECT_EQ(Sha256(c.image), before);
        for (const QString& f : workFiles)
            EXPECT_NE(FileContents(work.file(f)), "left by an earlier pass") << f.toStdString();
        const bool complete = !c.endSignals.isEmpty();
        // Asking for the replace page and having complete trees must go together, so one flag
        // decides both checks.
        EXPECT_EQ(CompleteTreesFor(work.path(), VolumePlaceOf(ImageDrive(c.image, 512))), complete);
        if (!complete)
            continue;
        const QByteArray header = FileContents(work.file(".CatalogHeaderInfo"));
        // The node size is read from bytes 32 and 33 below, so a short file has to end the test
        // here.
        ASSERT_GE(header.size(), 512);
        EXPECT_EQ(header.size(), qFromBigEndian<quint16>(header.constData() + 32)) << "one whole node";
        // The catalog's first extent begins with its header node: start block times block size is
        // its byte position in the image. A catalog starting at block 100 with 2048-byte blocks
        // would be at byte 204800.
        EXPECT_EQ(header, FileContents(c.image).mid(qint64(IstatRuns(c.image, 4).at(0).startBlock) * c.blockSize,
                                                    header.size()))
            << "the existing catalog's header node is kept for the comparison";
        // The builder's row is checked against the xorriso volume and the other way round, so the
        // trees are tested against a real but different volume.
        EXPECT_FALSE(CompleteTreesFor(work.path(), VolumePlaceOf(ImageDrive(c.image == builder ? v.intact : builder, 512))))
            << "another volume";
    }
}

// The trees count as complete only while they and the volume's header are as the pass left them.
TEST(RebuildThread, ATreeOrHeaderChangedAfterThePassIsNoCompleteTree)
{
    TempDir dir;
    const QString image = MakeBuilderVolume(dir, QStringLiteral("v.img"), HfsVolumeOptions());
    ASSERT_FALSE(image.isEmpty());
    // The first row replaces the whole tree file with a single byte. The last one writes 7 bytes
    // at byte 1124, inside the primary header at 1024 to 1535; its file object closes when the
    // lambda returns, so the change is on disk before the check.
    const struct {
        const char* name;
        std::function<void(const QString& work)> change;
    } cases[] = {
        {"a byte of the catalog tree", [](const QString& work) { WriteBytes(work + "/.CatalogBTree", "x"); }},
        {"the extents tree gone", [](const QString& work) { QFile::remove(work + "/.ExtentBTree"); }},
        {"the record gone", [](const QString& work) { QFile::remove(work + "/.TreeSource"); }},
        {"the volume header", [&image](const QString&) {
             QFile f(image);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(1024 + 100));
             f.write("changed");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept because the last row changes the image itself; writing it back gives each row the
        // same start.
        const QByteArray intact = FileContents(image);
        TempDir tools;
        ToolsDirOverride use(tools.path());
        TempDir work;
        RebuildThread thread;
        RunPass(thread, ImageDrive(image, 512), work.path());
        const VolumePlace place = VolumePlaceOf(ImageDrive(image, 512));
        // The trees must count as complete first, or the refusal below would prove nothing about
        // the change.
        ASSERT_TRUE(CompleteTreesFor(work.path(), place));
        c.change(work.path());
        EXPECT_FALSE(CompleteTreesFor(work.path(), place));
        WriteBytes(image, intact);
    }
}

// A work file that cannot be written ends the pass with its name and why.
TEST(RebuildThread, AWorkFileThatCannotBeWrittenIsNamed)
{
    TempDir dir;
    const QString image = MakeBuilderVolume(dir, QStringLiteral("builder.img"), HfsVolumeOptions());
    ASSERT_FALSE(image.isEmpty());
    TempDir tools;
    ToolsDirOverride use(tools.path());
    TempDir work;
    // A folder where the new allocation file goes: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(work.file(QLatin1String(kAllocationFile))));
    RebuildThread thread;
    // Counted on the pass's thread and read after RunPass has joined it, so no lock is needed.
    int notWritten = 0;
    QObject::connect(&thread, &RebuildThread::CatalogTreeNotWritten, &thread, [&] { ++notWritten; },
                     Qt::DirectConnection);
    RunPass(thread, ImageDrive(image, 512), work.path());
    EXPECT_EQ(notWritten, 1);
    const QString error = thread.CatalogBuild().error;
    // The full path must be in the message, so that the user can find what stands in the way.
    EXPECT_TRUE(error.contains(work.file(QLatin1String(kAllocationFile)))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("could not be written: "))) << error.toStdString();
    // A failed write must not be reported with the words for a failed read.
    EXPECT_FALSE(error.contains(QLatin1String("read whole"))) << error.toStdString();
}

// The command line a check prints on the terminal names the device as this
// system does, never by the program's own name for it.
TEST(RebuildThread, TheEchoedCommandNamesTheSystemsDevice)
{
    TempDir dir;
    const QString image = dir.file(QStringLiteral("echo.img"));
    // 32 KiB of zeros are enough, since the image only has to be attached and is not read as a
    // volume.
    WriteBytes(image, QByteArray(64 * 512, '\0'));
    // Taken before the loop device is attached and, being declared first, released after it is
    // gone.
    LoopDeviceLock hold;
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    const QString bsdName = BsdNameOfNode(loop.node());
    ASSERT_FALSE(bsdName.isEmpty());

    const QString out = dir.file(QStringLiteral("stdout"));
    // Text still buffered from earlier output would otherwise be written into the file and spoil
    // the comparison.
    std::fflush(stdout);
    // Keeps the real standard output, so it can be put back below.
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The last check that may leave the test early. From the redirect to the restore there must be
    // none, or the rest of the run would print into the file.
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("info"), QStringLiteral("/dev/") + bsdName});
    // The echo may still be in the buffer; flushed after the restore, it would go to the terminal
    // and the file would lack it.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The command was given the BSD name under /dev, but the line must show the loop node, with
    // the verb and the order unchanged.
    EXPECT_EQ(FileContents(out), "diskutil info " + loop.node().toUtf8() + "\n");
}
