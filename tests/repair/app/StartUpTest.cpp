/*
 * Checks the steps taken at program start: the licence question, the paths derived from the
 * executable's folder, the boot markers, the single-instance lock and the offer to undo an
 * unfinished write-back. Most tests call the start-up functions in this process, while the
 * instance test launches the built program as a child with its own run and settings folders.
 * Settings, environment variables and the system root are shared by the whole process, so the
 * tests reset them after use.
 */
#include "ScopeGuards.h"
#include "../engine/RebuildTestSupport.h"
#include "TestSupport.h"
#include "repair/app/MessageDialogs.h"
#include "platform/InstanceLock.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// Opens the store anew for each use. The temporary object writes its changes out when it is
// destroyed at the end of the statement, so the next opening sees them.
QSettings AgreementStore()
{
    return QSettings(QStringLiteral("corvane"), QStringLiteral("KGZPreferences"));
}

// Only "Agree" exactly skips the question; agreeing writes it, declining leaves the store alone.
TEST(RepairStartUp, AgreementAskedUnlessExactlyAgreed)
{
    struct Case {
        const char* stored; // null: no entry
        bool userAgrees;
        Agreement expected;
        const char* after; // null: no entry
    };
    // Near misses must still ask: a small first letter or a trailing space is not agreement. With
    // "Agree " stored and a user who declines, the question comes once, the result is Declined and
    // the entry keeps its space.
    const Case cases[] = {
        {"agree", false, Agreement::Declined, "agree"},
        {"Agree ", false, Agreement::Declined, "Agree "},
        {nullptr, false, Agreement::Declined, nullptr},
        {"agree", true, Agreement::AgreedNow, "Agree"},
        {nullptr, true, Agreement::AgreedNow, "Agree"},
        {"Agree", false, Agreement::AgreedBefore, "Agree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + (c.userAgrees ? " / agrees" : " / declines"));
        // Clears what the previous case stored, so that the cases with a null entry really start
        // without one.
        AgreementStore().remove(QStringLiteral("LicenseAgreement"));
        if (c.stored)
            AgreementStore().setValue(QStringLiteral("LicenseAgreement"), QString::fromLatin1(c.stored));
        int asked = 0;
        EXPECT_EQ(FirstRunAgreement([&] { ++asked; return c.userAgrees; }), c.expected);
        EXPECT_EQ(asked, c.expected == Agreement::AgreedBefore ? 0 : 1);
        // Read through a fresh store object, so this sees what was saved. An invalid QVariant
        // means that there is no entry, which an empty string would not show.
        const QVariant after = AgreementStore().value(QStringLiteral("LicenseAgreement"));
        if (c.after)
            EXPECT_EQ(after.toString(), QString::fromLatin1(c.after));
        else
            EXPECT_FALSE(after.isValid());
    }
    AgreementStore().remove(QStringLiteral("LicenseAgreement"));
}

TEST(RepairStartUp, PathsFromTheExecutablesFolder)
{
    const QString exe = QStringLiteral("/B/Keswold.app/Contents/Library/Products/Repair/Current/"
                                       "KeswoldRepair.app/Contents/Resources/Mendora.app/Contents/MacOS");
    // Dropping Mendora.app/Contents/MacOS from the folder gives the product folder, which holds
    // the help and the plist. The launcher is the outermost bundle, /B/Keswold.app, and the
    // translations lie in the program's own Contents/Resources.
    StoreStartUpPaths(exe);
    const QString product = QStringLiteral("/B/Keswold.app/Contents/Library/Products/Repair/Current/"
                                           "KeswoldRepair.app/Contents/Resources");
    EXPECT_EQ(strKeswoldLauncherName, QStringLiteral("/B/Keswold.app"));
    EXPECT_EQ(HelpFilePath, product);
    EXPECT_EQ(strPlistPath, product + QStringLiteral("/Mendora.plist"));
    EXPECT_EQ(TranslationFolderOf(exe), product + QStringLiteral("/Mendora.app/Contents/Resources/Translation"));
}

// Each marker alone means installer or own bootable media; an unreadable rc file does not.
TEST(RepairStartUp, BootMarkersUnderTheSystemRoot)
{
    struct Case {
        const char* marker;
        bool readable;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, true, false},
        {"etc/rc.launchapp", true, true},
        {"etc/rc.install", true, true},
        {".CorvanebootFile", true, true},
        {"etc/rc.install", false, false},
    };
    // Taken from the effective user, since that is the one whose rights decide whether a file can
    // be read.
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "(none)");
        if (!c.readable && root) {
            // The super-user reads any file: the unreadable case cannot be made.
            continue;
        }
        TempDir system;
        if (c.marker) {
            // Two of the markers lie in etc, which a new temporary folder lacks; for the marker at
            // the top this makes nothing new.
            QDir().mkpath(QFileInfo(system.file(QLatin1String(c.marker))).path());
            QFile file(system.file(QLatin1String(c.marker)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Nothing is written to the file, so its presence and its read permission alone decide
            // the result.
            file.setPermissions(c.readable ? QFile::ReadOwner | QFile::WriteOwner : QFile::WriteOwner);
        }
        // Put back at the end of each round, before the temporary folder is removed, because it is
        // declared after that folder.
        const ScopedValue<QString> systemRoot(strSystemRoot, system.path());
        EXPECT_EQ(CheckForBootFromDVD(), c.expected);
    }
}

// True while some process holds the lock file's lock.
bool LockHeld(const QString& path)
{
    // Opened without O_CREAT, so the probe never makes the file: a lock file that does not exist
    // yet counts as not held.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock locks belong to the open file, not to the process, so this fresh descriptor also
    // conflicts with a lock held by this same process. LOCK_NB makes the call return at once, and
    // if the probe gets the lock, the close below gives it up.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Runs the built program as a child for as long as the object lives. Objects given the same run
// folder compete for one lock. The destructor kills a child that still runs, so a failed ASSERT
// leaves no process behind.
class Instance
{
public:
    Instance(const TempDir& run, const TempDir& config)
    {
        // A copy of the environment: the overrides reach the child only, not this test process.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // In an AddressSanitizer build, a leak report at exit would add output and change the exit
        // code, and both are checked for the second start.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(MENDORA_BINARY), {});
    }
    ~Instance()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    QProcess process;
};

// A second start while one runs ends at once with 1 and makes no window; after the
// running one is killed, the next start takes the lock.
TEST(RepairStartUp, OneInstanceAndAKilledOneBlocksNothing)
{
    TempDir run;
    // Access for the owner only, as is required of XDG_RUNTIME_DIR.
    QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TempDir config;
    QDir().mkpath(config.file(QStringLiteral("corvane")));
    // Agreement is stored in advance, so the children do not stop at the licence question. The
    // temporary QSettings writes the file when the statement ends, before the first child starts.
    QSettings(config.file(QStringLiteral("corvane/KGZPreferences.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("LicenseAgreement"), QStringLiteral("Agree"));
    const QString lock = run.file(QStringLiteral("Mendora.lock"));

    // Held by pointer so that it can be ended in the middle of the test.
    auto first = std::make_unique<Instance>(run, config);
    // The second start must wait until the first holds the lock; otherwise it could win the lock
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LockHeld(lock); }, 60000)) << first->process.readAll().toStdString();

    Instance second(run, config);
    ASSERT_TRUE(second.process.waitForFinished(60000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 1);
    EXPECT_EQ(second.process.readAll(), QByteArray());

    // kill() leaves the program no chance to clean up, so the kernel must release the lock. A lock
    // file left behind must not block the third start.
    first->process.kill();
    ASSERT_TRUE(first->process.waitForFinished(30000));
    first.reset();
    EXPECT_FALSE(LockHeld(lock));
    Instance third(run, config);
    EXPECT_TRUE(QTest::qWaitFor([&] { return LockHeld(lock); }, 60000)) << third.process.readAll().toStdString();
}

// The lock lives in the private run folder; a second holder there is told, and the
// lock goes with its holder.
TEST(RepairStartUp, LockInThePrivateRunFolder)
{
    TempDir run;
    QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run.path()));
    EXPECT_EQ(PrivateRunDir(), run.path());
    {
        const InstanceLock lock(QStringLiteral("Probe"));
        EXPECT_FALSE(lock.OtherInstanceRuns());
        EXPECT_TRUE(LockHeld(run.file(QStringLiteral("Probe.lock"))));
        // A second holder in the same process is enough to show the conflict. Both go at the end
        // of this scope, after which the probe finds the lock free.
        const InstanceLock again(QStringLiteral("Probe"));
        EXPECT_TRUE(again.OtherInstanceRuns());
    }
    EXPECT_FALSE(LockHeld(run.file(QStringLiteral("Probe.lock"))));
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace

// A write-back that did not end is offered at start: No leaves the volume and
// the mark for the next start; Yes puts the volume back, byte for byte, and
// clears the mark.
TEST(RepairStartUp, AnUnfinishedWriteBackIsOfferedAtStart)
{
    TempDir dir;
    HfsVolumeLayout layout;
    const QString image = MakeBuilderVolume(dir, QStringLiteral("v.img"), HfsVolumeOptions(), &layout);
    ASSERT_FALSE(image.isEmpty());
    const QByteArray before = Sha256(image);
    const QString root = dir.file(QStringLiteral("backups"));
    const WriteBackMark mark = MakeCutShortWriteBack(image, quint64(QFileInfo(image).size()) / 512, root);
    ASSERT_FALSE(mark.folder.isEmpty());
    const QByteArray halfWritten = Sha256(image);
    // If the volume were unchanged, the rounds below could not tell a restored volume from an
    // untouched one.
    ASSERT_NE(halfWritten, before);

    // No comes first, because it must leave volume and mark as they are for the second round. Yes
    // clears the mark, so nothing would be left to offer after it.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        QStringList asked;
        QStringList told;
        SetModalAnswerer([&](QDialog& dialog) {
            if (auto* q = qobject_cast<OnReplaceClass*>(&dialog)) {
                // Takes out zero-width spaces and word joiners, which would otherwise split the
                // paths searched for below.
                asked << QString(q->Info_lbl->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
                (yes ? q->YesButton : q->NoButton)->click();
            } else if (auto* n = qobject_cast<InformationClass*>(&dialog)) {
                told << QString(n->Info_lbl->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
                n->NoButton->click();
            }
            return dialog.result();
        });
        OfferUnfinishedRestores(root);
        // The answerer holds references to this round's lists, so it is removed before they go out
        // of scope.
        SetModalAnswerer({});
        // An ASSERT, since the lines below read the first entry.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains(mark.folder)) << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains(image)) << asked[0].toStdString();
        EXPECT_EQ(Sha256(image), yes ? before : halfWritten);
        EXPECT_EQ(FindWriteBackMarks(root).size(), yes ? 0 : 1);
        // Only Yes is followed by a notice.
        EXPECT_EQ(told.size(), yes ? 1 : 0);
    }
}
