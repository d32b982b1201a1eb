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
    std::atomic<quint8> stop{0};
};

struct Outcome {
    int finished = 0, aborted = 0, built = 0;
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

