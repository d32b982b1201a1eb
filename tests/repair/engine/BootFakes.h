#pragma once
// The fake running system, tools and signal recorder of the bootable build tests.
#include "repair/engine/ThreadBootableTool.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

inline void WriteFile(const QString& path, const QByteArray& data, QFile::Permissions perms = {})
{
    WriteBytesMakingFolders(path, data);
    if (perms)
        QFile::setPermissions(path, perms);
}

// A line of the tools' log as an extended regular expression that matches it whole.
inline QString Exactly(const QString& line)
{
    QString out;
    for (const QChar c : line) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

inline bool SameBytes(const QString& a, const QString& b)
{
    return QProcess::execute(QStringLiteral("/usr/bin/cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

// Every entry under `root` with its mode, owner, group, size and modification time.
inline QStringList StatTree(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext())
        paths << it.next();
    for (const QString& p : paths) {
        struct stat st {};
        ::lstat(QFile::encodeName(p).constData(), &st);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(p)
                   .arg(st.st_mode, 0, 8)
                   .arg(st.st_uid)
                   .arg(st.st_gid)
                   .arg(st.st_size)
                   .arg(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
    }
    out.sort();
    return out;
}

inline const QByteArray kSecretMark = "HOST-SECRET-MARK";

// A running system under a temp folder with a USB volume mounted under its
// /Volumes, the product bundle with the reserved items, and recording fakes of
// the tools (cp, mkdir and chmod record and then run Debian's own).
class FakeMac
{
public:
    // `named` items hold their own path, `decoys` and `secrets` items too,
    // secrets after kSecretMark.
    FakeMac(const std::vector<const char*>& named, const std::vector<const char*>& decoys,
            const std::vector<const char*>& secrets)
        : named(named), decoys(decoys)
    {
        root = dir.file("system");
        volumes = root + QStringLiteral("/Volumes");
        for (const char* item : named)
            WriteFile(root + QString::fromUtf8(item), QByteArray("item ") + item + "\n");
        for (const char* item : decoys)
            WriteFile(root + QString::fromUtf8(item), QByteArray("decoy ") + item + "\n");
        for (const char* item : secrets)
            WriteFile(root + QString::fromUtf8(item), kSecretMark + " " + item + "\n");
        // As on the real system, these top-level names are links into /private.
        for (const char* name : {"etc", "var", "tmp"})
            QFile::link(QStringLiteral("private/") + QLatin1String(name), root + QLatin1Char('/') + QLatin1String(name));
        QDir().mkpath(root + "/private/tmp");
        WriteFile(volumes + "/USB/old-data.txt", "old\n");
        outside = dir.file("outside");
        QDir().mkpath(outside);

        bundle = dir.file("Applications/Mendora Süite.app");
        reserved = bundle + QStringLiteral("/Contents/Resources/Mendora.app/Contents/Resources/.proddb.bundle");
        QDir().mkpath(QFileInfo(reserved).path());
        EXPECT_EQ(QProcess::execute("/usr/bin/cp", {"-R", QStringLiteral(MENDORA_RESERVED_ITEMS), reserved}), 0);
        WriteFile(bundle + "/Contents/MacOS/Launcher", "launcher\n");

        tools = dir.file("tools");
        log = dir.file("tools.log");
        hook = dir.file("loginhook");
        Erase("");
        Tool("ditto", "[ \"$1\" = -rsrc ] && shift\nmkdir -p \"$(dirname \"$2\")\"\n"
                      "if [ -d \"$1\" ] && [ ! -L \"$1\" ]; then mkdir -p \"$2\" && cp -a \"$1/.\" \"$2/\"; "
                      "else cp -a \"$1\" \"$2\"; fi\n");
        for (const char* name : {"cp", "mkdir", "chmod"})
            Tool(name, QByteArray("exec /usr/bin/") + name + " \"$@\"\n");
        for (const char* name : {"chown", "chgrp", "bless", "kextcache"})
            Tool(name, "");
        Tool("defaults", "case \"$1\" in\n"
                         "read) if [ -f '" + hook.toUtf8() + "' ]; then cat '" + hook.toUtf8()
                             + "'; else echo \"The domain/default pair of ($2, $3) does not exist\" >&2; exit 1; fi;;\n"
                         "write) printf '%s\\n' \"$4\" > '" + hook.toUtf8() + "';;\n"
                         "delete) if [ -f '" + hook.toUtf8() + "' ]; then rm '" + hook.toUtf8() + "'; else exit 1; fi;;\n"
                         "esac\n");
        qputenv("SALVORA_TOOLS_DIR", tools.toUtf8());
    }
    virtual ~FakeMac() { qunsetenv("SALVORA_TOOLS_DIR"); }

    // A fake that records its call, waits while the call is the one the test
    // holds (until the test lets it go), then runs `body`.
    void Tool(const char* name, const QByteArray& body)
    {
        const QByteArray d = dir.path().toUtf8();
        WriteFile(tools + QLatin1Char('/') + QLatin1String(name),
                  "#!/bin/sh\nline=\"" + QByteArray(name) + " $*\"\nprintf '%s\\n' \"$line\" >> '" + log.toUtf8()
                      + "'\nif [ -f '" + d + "/hold' ] && printf '%s\\n' \"$line\" | grep -qxE -f '" + d
                      + "/hold'; then touch '" + d + "/held'; while [ ! -e '" + d
                      + "/go' ]; do sleep 0.02; done; fi\n" + body,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The erase: empties the volume and mounts it under its new name ("name 1" when
    // that is taken); `extra` runs on the new volume's folder ($v).
    void Erase(const QByteArray& extra)
    {
        const QByteArray mounted = dir.file("mounted").toUtf8(), vols = volumes.toUtf8();
        Tool("diskutil", "case \"$1\" in\n"
                         "eraseVolume) rm -rf \"$4\"; name=\"$3\"; [ -e '" + vols + "'/\"$name\" ] && name=\"$name 1\"\n"
                         "  v='" + vols + "'/\"$name\"; mkdir -p \"$v\"; printf '%s' \"$v\" > '" + mounted + "'\n"
                         "  " + extra + "\n;;\n"
                         "info) [ -f '" + mounted + "' ] && printf '   Mount Point:              %s\\n' \"$(cat '"
                             + mounted + "')\";;\n"
                         "esac\nexit 0\n");
    }

    // Holds the first tool call whose log line matches `pattern` (an extended regex).
    void Hold(const QString& pattern) { WriteFile(dir.file("hold"), pattern.toUtf8() + "\n"); }
    bool WaitHeld() const { return WaitFor([this] { return QFileInfo::exists(dir.file("held")); }); }
    void Release() { WriteFile(dir.file("go"), ""); }

    static bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 6000 && !done(); ++i)
            QThread::msleep(10);
        return done();
    }

    BootRequest Request()
    {
        BootRequest r;
        r.systemRoot = root;
        r.bundlePath = bundle;
        r.supportPath = reserved;
        r.deviceIdentifier = QStringLiteral("disk9s1");
        r.volume = volumes + QStringLiteral("/USB");
        r.stopFlag = &stop;
        return r;
    }

    QString Target() const { return volumes + QStringLiteral("/MendoraUSB"); }
    QString T(const char* path) const { return Target() + QString::fromUtf8(path); }
    QString S(const char* path) const { return root + QString::fromUtf8(path); }
    QStringList Calls() const { return FileLines(log); }

    TempDir dir;
    QString root, volumes, outside, bundle, reserved, tools, log, hook;
    std::vector<const char*> named, decoys;
    std::atomic<quint8> stop{0};
};

namespace yosemite {

// Items of the running system that the 10.10 procedure names, copied to the same
// place on the target.
const char* const kNamedItems[] = {
    "/bin/ls",
    "/sbin/launchd",
    "/Library/ColorSync/Profiles/Generic.icc",
    "/Library/Application Support/Apple/ParentalControls/Users/list.plist",
    "/Library/Documentation/Acknowledgements.rtf",
    "/Library/Preferences/com.apple.P2PSupervisor.plist",
    "/Library/Scripts/VoiceOver/Time Of Day.applescript",
    "/mach_kernel",
    "/private/etc/rc.netboot",
    "/private/etc/hosts",
    "/private/etc/passwd",
    "/private/etc/pam.d/sudo",
    "/private/var/at/at.deny",
    "/private/var/db/BootCache.data",
    "/private/var/log/apache2/access_log",
    "/private/var/root/Library/Preferences/.GlobalPreferences.plist",
    "/private/var/rpc/ncacn_np",
    "/System/Library/Caches/com.apple.kext.caches/Startup/kernelcache",
    "/System/Library/CoreServices/boot.efi",
    "/System/Library/CoreServices/SystemVersion.plist",
    "/System/Library/CoreServices/Installer.app/Contents/Info.plist",
    "/System/Library/CoreServices/Applications/Network Utility.app/Contents/Info.plist",
    "/System/Library/CoreServices/RemoteManagement/ARDAgent.app/Contents/MacOS/ARDAgent",
    "/System/Library/Extensions/Storage.kext/Contents/Info.plist",
    "/System/Library/Frameworks/Kit.framework/Versions/A/Kit",
    "/System/Library/Kernels/kernel",
    "/System/Library/Perl/5.18/strict.pm",
    "/System/Library/Sandbox/Profiles/system.sb",
    "/System/Library/SystemConfiguration/IPMonitor.bundle/Contents/Info.plist",
    "/usr/bin/ssh",
    "/usr/lib/libSystem.B.dylib",
    "/usr/libexec/PlistBuddy",
    "/usr/sbin/sshd",
    "/usr/share/man/man1/ssh.1",
    "/usr/share/zoneinfo/US/Pacific",
    "/usr/standalone/i386/boot.efi",
};

// Items the procedure does not name: they stay off the target.
const char* const kDecoys[] = {
    "/private/etc/decoy.conf",
    "/Library/Caches/decoy.db",
    "/System/Library/CoreServices/Finder.app/Contents/Info.plist",
    "/System/Library/QuickLook/Other.qlgenerator/Contents/Info.plist",
    "/System/Library/Sandbox/Profiles/decoy.sb",
    "/usr/share/zoneinfo/Europe/Paris",
    "/usr/share/man/man1/decoy.1",
    "/Users/someone/Documents/letter.txt",
};

// Host secrets, some where the procedure names them.
const char* const kSecrets[] = {
    "/private/etc/ssh_host_rsa_key",
    "/private/etc/ssh_host_dsa_key",
    "/private/etc/ssh_host_key",
    "/private/etc/master.passwd",
    "/private/var/db/dslocal/nodes/Default/users/root.plist",
    "/private/var/db/dslocal/nodes/Default/groups/admin.plist",
    "/Library/Keychains/System.keychain",
    "/private/var/db/SystemKey",
    "/private/var/root/Library/Keychains/login.keychain",
    "/private/var/log/authd.log",
};

} // namespace yosemite

// The running 10.10 system, with a setuid file under /System and a closed framework folder.
class YosemiteMac : public FakeMac
{
public:
    YosemiteMac()
        : FakeMac({std::begin(yosemite::kNamedItems), std::end(yosemite::kNamedItems)},
                  {std::begin(yosemite::kDecoys), std::end(yosemite::kDecoys)},
                  {std::begin(yosemite::kSecrets), std::end(yosemite::kSecrets)})
    {
        ::chmod(QFile::encodeName(root + QLatin1String(yosemite::kNamedItems[22])).constData(), 04755);
        ::chmod(QFile::encodeName(root + "/System/Library/Frameworks/Kit.framework").constData(), 0700);
    }
};

// The last tool call of the log, passing over the recorder's journal lines.
inline QString LastCommand(const QStringList& journal)
{
    const QStringList commands = journal.filter(QRegularExpression("^[^»]"));
    return commands.value(commands.size() - 1);
}

// The shipped accounts database on the target in place of the system's.
inline void ExpectShippedAccounts(const FakeMac& mac)
{
    const char* const accounts = "/private/var/db/dslocal/nodes/Default/users/root.plist";
    EXPECT_TRUE(SameBytes(mac.reserved + "/Accounts" + accounts, mac.T(accounts)));
}

// Every named item is on the target with its own bytes, no decoy is, and no file there holds a secret.
inline void ExpectOnlyTheNamedItems(const FakeMac& mac)
{
    for (const char* item : mac.named)
        EXPECT_TRUE(SameBytes(mac.S(item), mac.T(item))) << item;
    for (const char* item : mac.decoys)
        EXPECT_FALSE(QFileInfo::exists(mac.T(item))) << item;
    QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        EXPECT_FALSE(FileContents(file).contains(kSecretMark)) << file.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(mac.T("/old-data.txt")));
}

struct Outcome {
    int finished = 0, aborted = 0, built = 0, finishProgress = 0;
    QStringList failures, texts, skipped;
    QList<uint> maxima, progress;
};

// Connects to the thread's signals directly: the test has no event loop. With
// a `journal` (the fakes' log), texts and progress are written there too, in
// order with the commands, as "» text", "» max N" and "» progress N".
class Recorder
{
public:
    explicit Recorder(mendora::ThreadBootableTool& thread, const QString& journal = QString()) : m_journal(journal)
    {
        using T = mendora::ThreadBootableTool;
        QObject::connect(&thread, &T::DataCopyFinish, &thread, [this] { Add([](Outcome& o) { ++o.finished; }); }, Qt::DirectConnection);
        QObject::connect(&thread, &T::DataCopyAbort, &thread, [this] { Add([](Outcome& o) { ++o.aborted; }); }, Qt::DirectConnection);
        QObject::connect(&thread, &T::SuccessfullyBuildDMG, &thread, [this] { Add([](Outcome& o) { ++o.built; }); },
                         Qt::DirectConnection);
        QObject::connect(&thread, &T::DataCopyFailed, &thread,
                         [this](QString s) { Add([s](Outcome& o) { o.failures << s; }); }, Qt::DirectConnection);
        QObject::connect(&thread, &T::CopyInfo, &thread,
                         [this](QString s) { Add([s](Outcome& o) { o.texts << s; }, "» " + s); }, Qt::DirectConnection);
        QObject::connect(&thread, &T::SetMaxProgress, &thread,
                         [this](uint n) { Add([n](Outcome& o) { o.maxima << n; }, QStringLiteral("» max %1").arg(n)); },
                         Qt::DirectConnection);
        QObject::connect(&thread, &T::SetProgressValue, &thread,
                         [this](uint n) { Add([n](Outcome& o) { o.progress << n; }, QStringLiteral("» progress %1").arg(n)); },
                         Qt::DirectConnection);
        QObject::connect(&thread, &T::FinishProgress, &thread,
                         [this] { Add([](Outcome& o) { ++o.finishProgress; }); }, Qt::DirectConnection);
        QObject::connect(&thread, &T::ItemSkipped, &thread,
                         [this](QString s) { Add([s](Outcome& o) { o.skipped << s; }); }, Qt::DirectConnection);
    }
    Outcome Get()
    {
        QMutexLocker lock(&m_lock);
        return m_outcome;
    }

private:
    void Add(const std::function<void(Outcome&)>& f, const QString& line = QString())
    {
        QMutexLocker lock(&m_lock);
        f(m_outcome);
        QFile journal(m_journal);
        if (!line.isEmpty() && !m_journal.isEmpty() && journal.open(QIODevice::Append))
            journal.write(line.toUtf8() + "\n");
    }
    QString m_journal;
    QMutex m_lock;
    Outcome m_outcome;
};

// The reserved items of `release` at their own paths on the target, the start-up
// disk application as /Util itself, and the product bundle in /Applications.
inline void ExpectReservedItemsAndBundle(const FakeMac& mac, const char* release)
{
    const QString folder = mac.reserved + QLatin1Char('/') + QLatin1String(release) + QLatin1Char('/');
    for (const char* item : {"Library/Preferences/SystemConfiguration/autodiskmount.plist", "private/etc/rc.cdrom",
                             "private/etc/rc.cdrom.local", "private/etc/rc.install", "System/Installation/README.txt",
                             "System/Library/LaunchDaemons/com.corvane.mendora.bootable.plist"})
        EXPECT_TRUE(SameBytes(folder + QLatin1String(item), mac.T("/") + QLatin1String(item))) << release << item;
    EXPECT_TRUE(SameBytes(mac.reserved + "/Util/Startup Disk.app/Contents/Info.plist", mac.T("/Util/Contents/Info.plist")));
    EXPECT_TRUE(SameBytes(mac.bundle + "/Contents/MacOS/Launcher", mac.T("/Applications/Mendora Süite.app/Contents/MacOS/Launcher")));
}

// Starts a build by `start`, stops it while the held command runs, and waits for its end.
inline void StopWhileHeld(FakeMac& mac, mendora::ThreadBootableTool& thread, const std::function<bool()>& start, const char* name)
{
    ASSERT_TRUE(start()) << name;
    ASSERT_TRUE(mac.WaitHeld()) << name;
    mac.stop = 1;
    mac.Release();
    ASSERT_TRUE(thread.wait(300000)) << name;
}

// A build that ended by the stop, after `lastText` and a command that begins with `lastCommand`.
inline void ExpectStoppedAfter(const FakeMac& mac, const mendora::ThreadBootableTool& thread, const Outcome& o,
                               const QString& lastText, const QString& lastCommand, const char* name)
{
    EXPECT_EQ(o.aborted, 1) << name;
    EXPECT_EQ(o.finished, 0) << name;
    EXPECT_TRUE(o.failures.isEmpty()) << name << o.failures.join('\n').toStdString();
    EXPECT_EQ(o.texts.value(o.texts.size() - 1), lastText) << name;
    EXPECT_TRUE(LastCommand(mac.Calls()).startsWith(lastCommand)) << name << " " << mac.Calls().join('\n').toStdString();
    EXPECT_EQ(thread.MountedImageName(), "MendoraUSB") << name;
    // What the window measures: the mount point the build checked after the erase.
    EXPECT_EQ(thread.TargetRoot(), QFileInfo(mac.Target()).canonicalFilePath()) << name;
    EXPECT_TRUE(thread.ProcessRunning()) << name;
    EXPECT_EQ(mac.stop, 0) << name;
}

using StartMethod = bool (mendora::ThreadBootableTool::*)(const BootRequest&);

struct Built {
    Outcome outcome;
    QString mountedName;
    bool processRunning = false;
};

// Runs one build with `start` and waits for its end; with `held` (a pattern of
// the tools' log), the stop comes while the first command it matches runs.
inline Built RunBuild(FakeMac& mac, StartMethod start, const QString& held = QString())
{
    if (!held.isEmpty())
        mac.Hold(held);
    mendora::ThreadBootableTool thread;
    Recorder recorder(thread);
    EXPECT_TRUE((thread.*start)(mac.Request()));
    if (!held.isEmpty()) {
        EXPECT_TRUE(mac.WaitHeld()) << held.toStdString();
        mac.stop = 1;
        mac.Release();
    }
    EXPECT_TRUE(thread.wait(300000));
    return {recorder.Get(), thread.MountedImageName(), thread.ProcessRunning()};
}

// The bless of the target as the fakes log it (the target has no bootx.bootinfo).
inline QString BlessCall(const FakeMac& mac)
{
    return "bless --folder " + mac.T("/System/Library/CoreServices") + " --bootefi "
        + mac.T("/System/Library/CoreServices/boot.efi");
}

// A running 10.12 or 10.13 system: the fake with the items those builds name
// or prune, Debian's rsync and rm recorded like the other tools.
class ModernMac : public YosemiteMac
{
public:
    ModernMac()
    {
        for (const char* item : {"/usr/local/bin/tool", "/private/var/db/sudo/ts", "/private/etc/sudoers", "/bin/bash",
                                 "/System/Library/Sounds/Ping.aiff", "/System/Library/StartupItems/Old/Old",
                                 "/System/Library/Video/codec.bundle", "/Stray/top-level.txt", "/Applications/Other.app/x",
                                 "/System/Library/CoreServices/Dock.app/Contents/Info.plist",
                                 "/System/Library/CoreServices/Setup Assistant.app/Contents/Info.plist",
                                 "/System/Library/CoreServices/Applications/Archive Utility.app/Contents/Info.plist",
                                 "/System/Library/CoreServices/CrashReporterSupportHelper",
                                 "/System/Library/UserEventPlugins/com.apple.cts.plugin/Contents/Info.plist",
                                 "/System/Library/UserEventPlugins/com.apple.KeyStore.plugin/Contents/Info.plist",
                                 "/System/Library/UserEventPlugins/com.apple.networkd.plugin/Contents/Info.plist",
                                 "/System/Library/UserEventPlugins/SCMonitor.plugin/Contents/Info.plist",
                                 "/System/Library/UserEventPlugins/Other.plugin/Contents/Info.plist",
                                 "/System/Library/PrelinkedKernels/prelinkedkernel",
                                 "/System/Library/PrelinkedKernels/prelinkedkernel.old",
                                 "/System/Library/LaunchDaemons/com.apple.example.plist",
                                 "/private/var/root/Library/Preferences/com.apple.loginwindow.plist"})
            WriteFile(root + QLatin1String(item), QByteArray("item ") + item + "\n");
        EXPECT_TRUE(QFileInfo::exists("/usr/bin/rsync")) << "the build tests need rsync (scripts/setup-deps.sh)";
        for (const char* name : {"rsync", "rm"})
            Tool(name, QByteArray("exec /usr/bin/") + name + " \"$@\"\n");
        for (const char* name : {"vsdbutil", "update_dyld_shared_cache"})
            Tool(name, "");
    }
};
