/*
 * Exercises the bootable USB build against a fake system: first the pure helpers, then whole
 * builds on the worker thread, then the window with its dialogs. FakeSystem lays out a source tree
 * in a temporary folder and points the tool lookup at scripts that log their calls, so a build is
 * judged by the resulting files, the log and the signals RunBuild collects. The window tests fill
 * the global drive list through AddVolume and answer dialogs through DialogScript. App(),
 * strNewVolumeName, the environment and the drive list are process-wide, so these tests must not
 * run side by side in one process.
 */
#include "common/BundleLayout.h"
#include "bootable/BootableProgress.h"
#include "recovery/gui/bootable/QCreateBootable.h"
#include "recovery/gui/bootable/WarningDialog.h"

#include "../app/GuiTestSupport.h"
#include "TestFiles.h"
#include "common/DriveList.h"
#include "platform/ToolRunner.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>

namespace {

void WriteFile(const QString& path, const QByteArray& data = "x", QFile::Permissions extra = {})
{
    WriteBytesMakingFolders(path, data);
    if (extra)
        QFile::setPermissions(path, QFile::permissions(path) | extra);
}

// A system tree, a USB volume mounted under its /Volumes, the support files and the
// product bundle, and recording stand-ins for the system's tools (rsync is the real one).
class FakeSystem
{
public:
    FakeSystem()
    {
        root = dir.file("system");
        // The list mixes files a build must carry over with ones it must leave behind, such as
        // /etc/shadow, the ssh host keys, /Users and a stray top-level folder. Host keys lie under
        // both /etc and /private/etc, so both trees are covered.
        for (const char* f : {"/etc/hostname", "/etc/shadow", "/etc/ssh/ssh_host_rsa_key", "/etc/ssh/ssh_config",
                              "/private/etc/ssh/ssh_host_ed25519_key", "/private/etc/master.passwd",
                              "/private/etc/hosts", "/usr/bin/tool", "/Users/someone/secret.txt",
                              "/Library/Caches/cache.db", "/Library/Preferences/kept.plist",
                              "/System/Library/CoreServices/boot.efi", "/Stray/top-level.txt",
                              "/private/var/root/Library/Preferences/com.apple.loginwindow.plist",
                              "/Volumes/USB/old-data.txt"})
            WriteFile(root + QLatin1String(f));
        WriteFile(dir.file("support/preinstall"), "#!/bin/sh\n");
        WriteFile(dir.file("bundle/Salvora.app/Contents/Info.plist"), "<plist/>");
        tools = dir.file("tools");
        log = dir.file("tools.log");
        // The erase gives the volume its new name and empties it, as the real one does;
        // info then reports where the device's volume is mounted.
        const QByteArray mounted = dir.file("mounted").toUtf8();
        Tool("diskutil", "if [ \"$1\" = eraseVolume ]; then rm -rf \"$4\"; mkdir -p \"" + root.toUtf8()
                             + "/Volumes/$3\"; printf '%s' \"" + root.toUtf8() + "/Volumes/$3\" > '" + mounted
                             + "'; fi\nif [ \"$1\" = info ] && [ -f '" + mounted
                             + "' ]; then printf '   Mount Point:              %s\\n' \"$(cat '" + mounted + "')\"; fi\n");
        Tool("ditto", "if [ -d \"$1\" ]; then mkdir -p \"$2\" && cp -R \"$1/.\" \"$2/\"; else cp \"$1\" \"$2\"; fi\n");
        // The login hook's state lives in a file, as the preferences keep it.
        hook = dir.file("loginhook");
        // A read or delete with no stored hook exits with 1, so the build also meets a system that
        // has no login hook. In a write the arguments after the verb are domain, key and value,
        // which makes the value $4.
        Tool("defaults", "case \"$1\" in\n"
                         "read) if [ -f '" + hook.toUtf8() + "' ]; then cat '" + hook.toUtf8() + "'; else echo \"The domain/default pair of ($2, $3) does not exist\" >&2; exit 1; fi;;\n"
                         "write) printf '%s\\n' \"$4\" > '" + hook.toUtf8() + "';;\n"
                         "delete) if [ -f '" + hook.toUtf8() + "' ]; then rm '" + hook.toUtf8() + "'; else exit 1; fi;;\n"
                         "esac\n");
        for (const char* name : {"vsdbutil", "launchctl", "bless", "update_dyld_shared_cache"})
            Tool(name, "");
        EXPECT_TRUE(QFileInfo::exists("/usr/bin/rsync")) << "the build tests need rsync (scripts/setup-deps.sh)";
        QFile::link(QStringLiteral("/usr/bin/rsync"), tools + QStringLiteral("/rsync"));
        qputenv("SALVORA_TOOLS_DIR", tools.toUtf8());
        GlobalApp& app = App();
        app.strSystemRoot = root;
        app.strBootSupportPath = dir.file("support");
        app.strBundlePath = dir.file("bundle/Salvora.app");
        app.bStopFlag = 0;
        // A fixed name replaces the time-stamped one, so Target() and the expected command lines
        // are known in advance.
        strNewVolumeName = QStringLiteral("QVRLTBootableUSB-Test");
    }
    // The body runs before the members are destroyed, so the environment no longer names the tools
    // folder by the time dir goes away.
    ~FakeSystem()
    {
        qunsetenv("SALVORA_TOOLS_DIR");
        App().strSystemRoot = QStringLiteral("/");
        App().bStopFlag = 0;
    }

    // A stand-in that records its name and arguments, then runs `body`.
    void Tool(const char* name, const QByteArray& body)
    {
        WriteFile(tools + QLatin1Char('/') + QLatin1String(name),
                  "#!/bin/sh\necho \"" + QByteArray(name) + " $*\" >> '" + log.toUtf8() + "'\n" + body,
                  QFile::ExeOwner);
    }

    QString Target() const { return root + QStringLiteral("/Volumes/") + strNewVolumeName; }
    QStringList Calls() const { return FileLines(log); }

    TempDir dir;
    QString root, tools, log, hook;
};

// The device the tests' USB volume lives on.
const QString kUsbDevice = QStringLiteral("disk9s1");

struct Outcome {
    int finished = 0, aborted = 0;
    QStringList failures;
};

// Runs one build to its end and returns how it ended. The spies are created before StartThread, so
// an early signal is not missed, and are read after the wait, when the worker no longer emits. The
// two-minute limit turns a hung build into a failed expectation.
Outcome RunBuild(ThreadBootableTool& thread, const QString& volume)
{
    QSignalSpy finish(&thread, &ThreadBootableTool::DataCopyFinish);
    QSignalSpy abort(&thread, &ThreadBootableTool::DataCopyAbort);
    QSignalSpy failed(&thread, &ThreadBootableTool::DataCopyFailed);
    thread.StartThread(volume, kUsbDevice);
    EXPECT_TRUE(thread.wait(120000));
    Outcome o{int(finish.count()), int(abort.count()), {}};
    for (const auto& args : failed)
        o.failures << args.value(0).toString();
    return o;
}

} // namespace

TEST(BootableProgressTest, PercentAndTimeLeft)
{
    const qint64 GiB = 1073741824;
    // 10 GiB counts as the whole build, so 5 GiB is 50 percent and 1 GiB is 10. One percent is
    // 107374182.4 bytes, which puts 107374182 just below 1.0.
    EXPECT_DOUBLE_EQ(BuildPercent(5 * GiB), 50.0);
    EXPECT_DOUBLE_EQ(BuildPercent(GiB), 10.0);
    EXPECT_LT(BuildPercent(107374182), 1.0);
    // The estimate scales the elapsed seconds by what is left over what is done: 90 s at 10 of 100
    // gives 90 * 90 / 10 = 810 s, which is 13 minutes 30 seconds.
    const struct { qint64 elapsed; uint done; const char* text; } cases[] = {
        {600, 50, "Time left : 10 minutes left"},
        {90, 10, "Time left : 13 minutes 30 seconds left"},
        {3723, 50, "Time left : 1 hours 2 minutes 3 seconds left"},
        {0, 50, ""},    // under a second: the label keeps its text
        {600, 0, ""},   // nothing done yet
        {600, 100, ""}, // done
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeLeftText(c.elapsed, 100, c.done), QString::fromLatin1(c.text)) << c.elapsed << " " << c.done;
}

TEST(BootableProgressTest, VolumeNameAndReleaseGate)
{
    EXPECT_EQ(NewVolumeName(QDateTime(QDate(2019, 5, 14), QTime(10, 5, 33))),
              "QVRLTBootableUSB-Tue-May-14-2019-10-05-33");
    // The gate accepts 10.13 and 10.14, with or without a third part. The second part has to match
    // as a whole: 10.130 is refused although its text starts with 10.13.
    const struct { const char* release; bool ok; } cases[] = {
        {"10.13.6", true}, {"10.14.2", true}, {"10.13", true}, {"10.12.6", false}, {"10.15", false},
        {"10.130", false}, {"11.13", false}, {"12", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSupportedRelease(QString::fromLatin1(c.release)), c.ok) << c.release;
}

TEST(BootableBuildTest, BuildsTheVolumeWithoutHostSecretsAndLeavesNoLoginHook)
{
    FakeSystem sys;
    ThreadBootableTool thread;
    const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
    ASSERT_EQ(o.finished, 1) << o.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(o.aborted, 0);
    const QDir target(sys.Target());
    // Some of these are not in the source tree: preinstall comes from the support folder, the
    // application from the bundle, and private/var/log and var/root/Desktop are made by the build.
    for (const char* kept : {"etc/hostname", "etc/ssh/ssh_config", "private/etc/hosts", "usr/bin/tool",
                             "Library/Preferences/kept.plist", "System/Library/CoreServices/boot.efi", "preinstall",
                             "Applications/Salvora.app/Contents/Info.plist",
                             "private/var/root/Library/Preferences/com.apple.loginwindow.plist",
                             "private/var/log", "var/root/Desktop"})
        EXPECT_TRUE(target.exists(QLatin1String(kept))) << kept;
    // The volume's former content must be gone, hence old-data.txt. The source's /Volumes must
    // stay out as well, since the target itself lies below it and would be copied into itself.
    for (const char* left : {"etc/shadow", "etc/ssh/ssh_host_rsa_key", "private/etc/ssh/ssh_host_ed25519_key",
                             "private/etc/master.passwd", "Users", "Library/Caches/cache.db", "Stray",
                             "Volumes/USB", "old-data.txt"})
        EXPECT_FALSE(target.exists(QLatin1String(left))) << left;
    EXPECT_EQ(QFileInfo(target.filePath(".CorvanebootFile")).size(), 1024);
    // The start-up check recognises the volume as the program's own media.
    EXPECT_TRUE(IsOwnBootMedia(sys.Target()));

    const QStringList calls = sys.Calls();
    const int hookSet = calls.indexOf("defaults write com.apple.loginwindow LoginHook /preinstall");
    const int prefsCopied = calls.indexOf(QRegularExpression("^ditto .*/private/var/root/Library/Preferences .*"));
    const int hookRemoved = calls.indexOf("defaults delete com.apple.loginwindow LoginHook");
    // indexOf gives -1 for a missing call, so hookSet is tested against 0; the rising order then
    // proves that the other two were found. The preferences have to be copied between write and
    // delete, or the volume would lack the hook.
    EXPECT_TRUE(hookSet >= 0 && hookSet < prefsCopied && prefsCopied < hookRemoved) << calls.join('\n').toStdString();
    EXPECT_EQ(calls.filter(QRegularExpression("^bless --folder ")).size(), 2);
    EXPECT_EQ(calls.filter("update_dyld_shared_cache -root " + sys.Target()).size(), 1);
    // The copied preferences carry the hook: nothing is loaded into this system's service manager.
    EXPECT_TRUE(calls.filter(QRegularExpression("^(launchctl|louch) ")).isEmpty()) << calls.join('\n').toStdString();
    EXPECT_EQ(App().bStopFlag, 0);
    EXPECT_EQ(App().bBusy, 0);
}

TEST(BootableBuildTest, AFailedEraseEndsTheBuildBeforeAnythingIsWritten)
{
    // The derived constructor body runs after FakeSystem's, so its Tool call replaces the working
    // diskutil script.
    struct FailingErase : FakeSystem {
        FailingErase() { Tool("diskutil", "echo 'Could not unmount disk' >&2; exit 1\n"); }
    } sys;
    ThreadBootableTool thread;
    const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
    EXPECT_EQ(o.finished, 0);
    EXPECT_EQ(o.aborted, 0);
    ASSERT_EQ(o.failures.size(), 1);
    EXPECT_TRUE(o.failures[0].contains("Could not unmount disk")) << o.failures[0].toStdString();
    EXPECT_EQ(sys.Calls(), QStringList{"diskutil eraseVolume JHFS+ QVRLTBootableUSB-Test " + sys.root + "/Volumes/USB"});
    EXPECT_FALSE(QFileInfo::exists(sys.Target()));
    EXPECT_TRUE(QFileInfo::exists(sys.root + "/Volumes/USB/old-data.txt"));
}

// An exit status of 0 is not enough for the build: it goes on to ask diskutil info where the
// device is mounted, and an answer without a mount point ends it as a failure.
TEST(BootableBuildTest, AnEraseThatLeavesNoMountedVolumeStopsBeforeAnyCopy)
{
    FakeSystem sys;
    sys.Tool("diskutil", "exit 0\n"); // claims success, mounts nothing
    ThreadBootableTool thread;
    const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
    EXPECT_EQ(o.finished, 0);
    ASSERT_EQ(o.failures.size(), 1);
    // Only the question where the volume is mounted follows the erase.
    EXPECT_EQ(sys.Calls(), (QStringList{"diskutil eraseVolume JHFS+ QVRLTBootableUSB-Test " + sys.root + "/Volumes/USB",
                                        "diskutil info " + kUsbDevice}));
}

TEST(BootableBuildTest, AStopAlreadyRequestedRunsNoStep)
{
    FakeSystem sys;
    // Set after FakeSystem is built, because its constructor clears the flag. The thread has to
    // honour the request, report an abort and leave the flag cleared at its end.
    App().bStopFlag = 1;
    ThreadBootableTool thread;
    const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
    EXPECT_EQ(o.aborted, 1);
    EXPECT_EQ(o.finished, 0);
    EXPECT_TRUE(sys.Calls().isEmpty());
    EXPECT_EQ(App().bStopFlag, 0);
}

TEST(BootableBuildTest, HostSecretsStayOffTheVolume)
{
    FakeSystem sys;
    // The secrets are looked for by content and not by path, so a copy under another name would be
    // caught as well.
    const QByteArray mark = "HOST-SECRET-MARK";
    for (const char* secret : {"/Library/Keychains/System.keychain", "/private/var/db/SystemKey",
                               "/private/var/root/Library/Keychains/login.keychain", "/private/var/log/authd.log",
                               "/var/log/auth.log", "/etc/ssh/ssh_host_ed25519_key", "/private/etc/master.passwd"})
        WriteFile(sys.root + QLatin1String(secret), mark);
    // Shows that the Keychains folder is still copied and that System.keychain alone is held back
    // from it.
    WriteFile(sys.root + "/Library/Keychains/kept.keychain", "not a secret");
    ThreadBootableTool thread;
    const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
    ASSERT_EQ(o.finished, 1) << o.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(sys.Target() + "/Library/Keychains/kept.keychain"));
    // Hidden and system entries are asked for, since the iterator would otherwise pass over dot
    // files. A file that cannot be opened fails the expectation below too, so it does not go
    // unsearched.
    QDirIterator all(sys.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && !f.readAll().contains(mark)) << file.toStdString();
    }
}

TEST(BootableBuildTest, AMissingStartUpScriptEndsTheBuild)
{
    FakeSystem sys;
    QFile::remove(sys.dir.file("support/preinstall"));
    ThreadBootableTool thread;
    const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
    EXPECT_EQ(o.finished, 0);
    ASSERT_EQ(o.failures.size(), 1);
    EXPECT_TRUE(o.failures[0].contains(sys.dir.file("support/preinstall"))) << o.failures[0].toStdString();
    EXPECT_TRUE(sys.Calls().filter(QRegularExpression("^(launchctl|bless) ")).isEmpty());
}

TEST(BootableBuildTest, TheUsersLoginHookIsPutBackAtEveryEnd)
{
    enum class End { Finished, Stopped, Failed };
    // Two starting states, with and without a user's hook, times three ends make six builds. Each
    // gets a new FakeSystem, so the log and the stored hook start afresh.
    for (const char* hook : {"/Users/someone/hook.sh", ""}) {
        for (End end : {End::Finished, End::Stopped, End::Failed}) {
            FakeSystem sys;
            if (*hook)
                WriteFile(sys.hook, QByteArray(hook) + "\n");
            // The copy of the root preferences, while the build's own hook is set.
            if (end == End::Failed)
                sys.Tool("ditto", "exit 1\n");
            ThreadBootableTool thread;
            if (end == End::Stopped) {
                // The build thread emits this while the test's thread is blocked in wait, so a
                // queued call would arrive after the build. The direct connection sets the flag as
                // soon as the text is reported.
                QObject::connect(&thread, &ThreadBootableTool::CopyInfo, &thread, [](QString text) {
                    if (text == "Copying items. Please wait...")
                        App().bStopFlag = 1;
                }, Qt::DirectConnection);
            }
            const Outcome o = RunBuild(thread, sys.root + QStringLiteral("/Volumes/USB"));
            EXPECT_EQ(o.finished, end == End::Finished ? 1 : 0) << hook << int(end);
            EXPECT_EQ(o.aborted, end == End::Stopped ? 1 : 0) << hook << int(end);
            EXPECT_EQ(o.failures.size(), end == End::Failed ? 1 : 0) << hook << int(end);
            EXPECT_EQ(sys.Calls().filter("defaults write com.apple.loginwindow LoginHook /preinstall").size(), 1)
                << hook << int(end);
            // Compares the stored state and not the commands: the former hook has to be back, or
            // no hook left where there was none.
            EXPECT_EQ(FileLines(sys.hook), *hook ? QStringList{hook} : QStringList()) << hook << int(end);
        }
    }
}

TEST(BootableBuildTest, AStartDuringABuildIsRefused)
{
    FakeSystem sys;
    const QString held = sys.dir.file("held");
    sys.Tool("vsdbutil", "touch '" + held.toUtf8() + "'; while [ ! -e '" + sys.dir.file("go").toUtf8()
                             + "' ]; do sleep 0.02; done\n");
    ThreadBootableTool thread;
    QSignalSpy finish(&thread, &ThreadBootableTool::DataCopyFinish);
    ASSERT_TRUE(thread.StartThread(sys.root + QStringLiteral("/Volumes/USB"), kUsbDevice));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(held); }, 60000));
    // An expectation and not an assertion, because an early return here would leave the script
    // polling for a file that nobody writes.
    EXPECT_FALSE(thread.StartThread(sys.root + QStringLiteral("/Volumes/USB"), kUsbDevice));
    EXPECT_EQ(App().bStopFlag, 0) << "the running build is left alone";
    WriteFile(sys.dir.file("go"), "");
    ASSERT_TRUE(thread.wait(120000));
    EXPECT_EQ(finish.count(), 1);
}

namespace {

// Builds a drive record and hands it to the global list, so the returned pointer is good until the
// list is freed. Callers hold DriveListLock while adding and while setting further flags through
// the pointer. The byte counts from SetUtf16Field are stored beside the texts for those who read
// them back. Parent 0 marks a whole disk.
Drive* AddVolume(const QString& name, const QString& mount, qint64 bytes, quint8 external = 1, quint32 parent = 1)
{
    auto* d = new Drive();
    d->dwParentId = parent;
    d->dwKind = 1;
    d->bExternal = external;
    d->dwNameBytes = SetUtf16Field(d->DisplayName, sizeof d->DisplayName, name);
    d->dwMountPointBytes = SetUtf16Field(d->MountPoint, sizeof d->MountPoint, mount);
    SetTextField(d->SizeText, sizeof d->SizeText, 31, QByteArray::number(bytes / 1073741824.0, 'f', 1) + " GB");
    // The division drops the remainder: 7516192767 bytes become 14680063 sectors, one fewer than
    // 7516192768 bytes give. One missing byte is therefore enough to fall below the size gate.
    d->llSectorCount = quint64(bytes) / 512;
    SetTextField(d->BsdName, sizeof d->BsdName, 23, kUsbDevice.toLatin1());
    AppendToDriveList(d);
    d->dwId = dwGlobalId++;
    return d;
}

// Takes the lock itself, so it is called outside the blocks that hold the lock for AddVolume.
void ClearDrives()
{
    QMutexLocker lock(&DriveListLock());
    FreeDriveList();
}

QStringList Entries(const QCreateBootable& w)
{
    QStringList out;
    for (int i = 0; i < w.comboBox->count(); ++i)
        out << w.comboBox->itemText(i);
    return out;
}

// Answers each modal dialog with the button the test names for its class, and keeps
// the classes asked in order.
class DialogScript
{
public:
    // Registers itself as the process-wide answerer and keeps a pointer to itself in the callback,
    // so it must outlive the dialogs it answers. A dialog class without an entry gets its
    // YesButton. Scripts must not overlap, because the destructor of one removes whatever answerer
    // is installed; tests with several give each its own block.
    explicit DialogScript(QMap<QString, QString> answers)
    {
        SetModalAnswerer([this, answers](QDialog& d) {
            const QString cls = QString::fromLatin1(d.metaObject()->className());
            asked << cls;
            const QString button = answers.value(cls, QStringLiteral("YesButton"));
            if (button == QLatin1String("Escape"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else if (auto* b = d.findChild<QAbstractButton*>(button))
                b->click();
            return d.result();
        });
    }
    ~DialogScript() { SetModalAnswerer({}); }
    QStringList asked;
};

} // namespace

TEST(BootableWindowTest, ListsOnlyExternalUserVolumes)
{
    App().strRunTogetherName = QStringLiteral("Salvora");
    const qint64 size = 16000000000LL;
    {
        QMutexLocker lock(&DriveListLock());
        FreeDriveList();
        // The records other than My Stick and Unmounted each break one rule: whole disk, internal,
        // named like the program in other letter case, system, hidden.
        AddVolume("Whole", "", size, 1, 0);
        AddVolume("My Stick", "/media/stick", 15999999488LL);
        AddVolume("Internal", "/", size, 0);
        AddVolume("sALVORA", "/media/own", size);
        AddVolume("System", "/private/var/vm", size)->bFreeOrSystem = 1;
        AddVolume("Hidden", "", size)->bHidden = 1;
        AddVolume("Unmounted", "", size);
    }
    QCreateBootable w;
    w.OnLoadingDrive();
    EXPECT_EQ(Entries(w), (QStringList{"My Stick, 14.9 GB", "Unmounted, 14.9 GB"}));
    EXPECT_FALSE(w.StartButton->isEnabled()); // two entries: none chosen
    // Changing the index from code does not emit activated, which stands for a user's choice, so
    // the signal is sent by hand. Row 1 is Unmounted, row 0 is My Stick.
    emit w.comboBox->activated(1);
    EXPECT_FALSE(w.StartButton->isEnabled()); // no mount point: never startable
    emit w.comboBox->activated(0);
    EXPECT_TRUE(w.StartButton->isEnabled());

    ClearDrives();
    {
        QMutexLocker lock(&DriveListLock());
        AddVolume("Only", "/media/only", size);
    }
    w.OnLoadingDrive();
    EXPECT_TRUE(w.StartButton->isEnabled()); // one entry: chosen at once

    ClearDrives();
    w.OnLoadingDrive();
    EXPECT_TRUE(w.comboBox->isHidden());
    EXPECT_TRUE(w.StartButton->isHidden());
    EXPECT_EQ(w.DriveInfoLabel->text(), "No USB drive found, insert USB drive to create Bootable Media...");
}

TEST(BootableWindowTest, WarningAnswers)
{
    const struct { const char* answer; bool confirmed; } cases[] = {
        {"ContinueButton", true}, {"CancelButton", false}, {"Escape", false}};
    for (const auto& c : cases) {
        DialogScript script({{"WarningDialog", c.answer}});
        WarningDialog warning(nullptr);
        EXPECT_EQ(warning.Confirmed(RunModal(warning)), c.confirmed) << c.answer;
    }
}

TEST(BootableWindowTest, GatesRunInOrderAndNothingStartsUnlessAllPass)
{
    FakeSystem sys;
    struct Case { qint64 bytes; const char* release; const char* warning; QStringList asked; bool builds; };
    // 7516192768 bytes is 7 GiB, the smallest size accepted. The asked list holds the dialogs in
    // order, so a case that fails the size or release gate must not reach WarningDialog.
    const QList<Case> cases = {
        {7516192767LL, "10.13.6", "ContinueButton", {"ExtendedMediumMessageDlg"}, false}, // one byte short
        {7516192768LL, "12", "ContinueButton", {"ExtendedMediumMessageDlg"}, false},     // refused before the warning
        {7516192768LL, "10.14.2", "CancelButton", {"WarningDialog"}, false},
        {7516192768LL, "10.14.2", "Escape", {"WarningDialog"}, false},
        {7516192768LL, "10.13.6", "ContinueButton", {"WarningDialog"}, true},
    };
    for (const Case& c : cases) {
        sys.Tool("sw_vers", QByteArray("printf 'ProductName:\\tX\\nProductVersion:\\t") + c.release + "\\n'\n");
        QFile::remove(sys.log);
        WriteFile(sys.root + "/Volumes/USB/old-data.txt");
        ClearDrives();
        {
            QMutexLocker lock(&DriveListLock());
            AddVolume("USB", sys.root + "/Volumes/USB", c.bytes);
        }
        QCreateBootable w;
        w.OnLoadingDrive();
        DialogScript script({{"WarningDialog", c.warning}});
        // A single volume is chosen on loading, so the button can be clicked at once. The gate
        // dialogs are answered within the click, so script.asked is complete when it returns.
        w.StartButton->click();
        EXPECT_EQ(script.asked, c.asked) << c.bytes << " " << c.release << " " << c.warning;
        if (c.builds) {
            // Keep a single building case: the loop does not reset bBootableCreated, so a flag
            // still set by an earlier build would end this wait at once.
            ASSERT_TRUE(QTest::qWaitFor([] { return App().bBootableCreated == 1; }, 120000));
        }
        const bool erased = sys.Calls().filter("diskutil eraseVolume").size() == 1;
        EXPECT_EQ(erased, c.builds) << c.release << " " << c.warning;
        if (c.builds) {
            EXPECT_TRUE(w.CompletionInfoLabel->text().startsWith("Bootable USB media created successfully!"));
            // The window is not shown in this test, so isVisible would be false; isVisibleTo tells
            // whether the button would appear along with it.
            EXPECT_TRUE(w.StartupHintButton->isVisibleTo(&w));
            EXPECT_TRUE(w.StopButton->isHidden());
        }
    }
    ClearDrives();
}

TEST(BootableWindowTest, StopEndsTheBuildsOwnCommandOnly)
{
    FakeSystem sys;
    sys.Tool("sw_vers", "printf 'ProductVersion:\\t10.13.6\\n'\n");
    // The step that hangs records its id, so the test can see it end.
    sys.Tool("vsdbutil", "echo $$ > '" + sys.dir.file("vsdbutil.pid").toUtf8() + "'; exec sleep 60\n");
    ClearDrives();
    {
        QMutexLocker lock(&DriveListLock());
        AddVolume("USB", sys.root + "/Volumes/USB", 16000000000LL);
    }
    QProcess bystander; // a user's own command of the same kind
    bystander.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(bystander.waitForStarted());

    QCreateBootable w;
    w.OnLoadingDrive();
    {
        DialogScript script({{"WarningDialog", "ContinueButton"}});
        w.StartButton->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(sys.dir.file("vsdbutil.pid")); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.StopButton->isVisibleTo(&w); }, 10000));
    {
        DialogScript script({{"ExtendedMessageDlg", "NoButton"}});
        w.StopButton->click();
    }
    EXPECT_TRUE(w.StopButton->isEnabled()); // "No" changes nothing
    {
        DialogScript script({{"ExtendedMessageDlg", "YesButton"}});
        w.StopButton->click();
    }
    // Waiting with qWaitFor keeps the event loop turning, which the window needs to receive queued
    // signals from the build thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ProgressLabel->text() == "Process Aborted"; }, 30000));
    // The script replaced itself with sleep through exec, which keeps the process id, so the
    // recorded number is that of the hanging command. An unreadable id becomes 0, and kill with 0
    // would address the test's own process group, hence the check for a positive number.
    const pid_t step = FileLines(sys.dir.file("vsdbutil.pid")).value(0).toInt();
    EXPECT_GT(step, 0);
    // Signal 0 delivers nothing and just tests for the process. A child that has ended but was not
    // waited for would still be found, so this also shows that it was reaped.
    EXPECT_NE(::kill(step, 0), 0); // the build's command is gone
    EXPECT_EQ(bystander.state(), QProcess::Running);
    EXPECT_TRUE(sys.Calls().filter("rsync").isEmpty());
    EXPECT_EQ(App().bStopFlag, 0);
    bystander.kill();
    bystander.waitForFinished();
    ClearDrives();
}
