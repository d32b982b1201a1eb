#include "bootable/BootExecutor.h"
#include "platform/PrivateTemp.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A system tree, a USB volume that the fake erase mounts under its new name, and
// a recording tool "step" that fails when its first argument is "fail".
class ExecutorFixture
{
public:
    ExecutorFixture()
    {
        root = dir.file("system");
        for (const char* item : {"/etc/hosts", "/etc/ssh_host_key", "/System/Library/CoreServices/boot.efi", "/bin/ls"})
            WriteBytesMakingFolders(root + QLatin1String(item), "x");
        QDir().mkpath(root + "/Volumes");
        log = dir.file("log");
        const QByteArray mounted = dir.file("mounted").toUtf8(), vols = (root + "/Volumes").toUtf8();
        Tool("diskutil", "case \"$1\" in eraseVolume) mkdir -p '" + vols + "'/\"$3\"; printf '%s' '" + vols
                             + "'/\"$3\" > '" + mounted + "';; info) printf '   Mount Point:   %s\\n' \"$(cat '" + mounted
                             + "')\";; esac\n");
        for (const char* name : {"ditto", "cp", "bless"})
            Tool(name, "[ \"$1\" = fail ] && { echo \"$1 went wrong\" >&2; exit 2; }\nexit 0\n");
        qputenv("SALVORA_TOOLS_DIR", dir.file("tools").toUtf8());
    }
    ~ExecutorFixture() { qunsetenv("SALVORA_TOOLS_DIR"); }

    void Tool(const char* name, const QByteArray& body)
    {
        const QString path = dir.file("tools/") + QLatin1String(name);
        WriteBytesMakingFolders(path, "#!/bin/sh\necho \"" + QByteArray(name) + " $*\" >> '" + log.toUtf8() + "'\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    BootRequest Request()
    {
        BootRequest r;
        r.systemRoot = root;
        r.bundlePath = root + "/bin";
        r.deviceIdentifier = QStringLiteral("disk7s1");
        r.volume = QStringLiteral("Old");
        r.newVolumeName = QStringLiteral("New");
        r.stopFlag = &stop;
        return r;
    }

    TempDir dir;
    QString root, log;
    std::atomic<quint8> stop{0};
};

BootStep Step(const char* tool, const QStringList& args, bool required = true)
{
    BootStep step = ToolStep(QLatin1String(tool), args);
    step.required = required;
    return step;
}

} // namespace

TEST(BootExecutorTest, StepOutcomes)
{
    const QString s = QLatin1String(kSystemRoot), t = QLatin1String(kTargetRoot);
    struct Case {
        const char* name;
        BootStep step;
        bool goesOn;
        const char* call;     // the recorded call after the erase's two ("" when none); T is the target, S the system
        const char* failure;  // a part of the failure ("" when none)
        const char* skipped;  // a part of the skipped item ("" when none)
    };
    const Case cases[] = {
        {"best effort fails", Step("ditto", {"fail", t + "/a"}, false), true, "ditto fail T/a", "", "fail went wrong"},
        {"required fails", Step("ditto", {"fail", t + "/a"}), false, "ditto fail T/a", "fail went wrong", ""},
        {"one source missing", Step("cp", {"-R", s + "/etc/hosts", s + "/etc/none", t + "/etc"}), true,
         "cp -R S/etc/hosts T/etc", "", "/etc/none: missing"},
        {"every source missing", Step("ditto", {"-rsrc", s + "/none", t + "/none"}), true, "", "", "/none: missing"},
        {"a secret", Step("cp", {"-R", s + "/etc/ssh_host_key", t + "/etc"}), true, "", "", "/etc/ssh_host_key: a host secret"},
        // Copied less the secret by rsync, which the fakes do not record.
        {"a folder with a secret", Step("ditto", {"-rsrc", s + "/etc", t + "/etc"}), true, "", "",
         "/etc/ssh_host_key: a host secret is never copied"},
        {"boot files", Step("bless", {"--folder", t + "/System", "--bootefi", t + "/boot.efi", "--bootinfo", t + "/bootx"}), true,
         "bless --folder T/System --bootefi T/boot.efi", "", ""},
        {"outside the target", Step("ditto", {"-rsrc", s + "/bin", t + "/../escape"}), false, "", "outside the USB volume", ""},
    };
    for (const Case& c : cases) {
        ExecutorFixture fx;
        QStringList skipped;
        BootExecutor build(fx.Request(), nullptr, {{}, {}, [&skipped](const QString& item) { skipped << item; }});
        ASSERT_TRUE(build.EraseTarget(QStringLiteral("Erasing"), false)) << c.name << build.Failure().toStdString();
        WriteBytesMakingFolders(build.Target() + "/boot.efi", "efi");
        EXPECT_EQ(build.Run(c.step), c.goesOn) << c.name;
        const QStringList calls = FileLines(fx.log).mid(2);
        // Only a word's leading T/ or S/ is a placeholder: a temporary folder's name may end in T or S.
        const QString expected = QString::fromLatin1(c.call)
                                     .replace(QRegularExpression(QStringLiteral("(^| )T/")), "\\1" + build.Target() + "/")
                                     .replace(QRegularExpression(QStringLiteral("(^| )S/")), "\\1" + fx.root + "/");
        EXPECT_EQ(calls, *c.call ? QStringList{expected} : QStringList()) << c.name;
        EXPECT_TRUE(build.Failure().contains(QLatin1String(c.failure))) << c.name << build.Failure().toStdString();
        EXPECT_EQ(build.Failure().isEmpty(), !*c.failure) << c.name;
        EXPECT_EQ(skipped.join('\n').contains(QLatin1String(c.skipped)), true) << c.name << skipped.join('\n').toStdString();
        EXPECT_EQ(skipped.isEmpty(), !*c.skipped) << c.name;
    }
}

// A stop check after each of the user's three folders: a stop ends it after the first.
TEST(BootExecutorTest, AStopEndsTheHomeFoldersAfterTheFirst)
{
    ExecutorFixture fx;
    BootExecutor build(fx.Request(), nullptr, {});
    ASSERT_TRUE(build.EraseTarget(QStringLiteral("Erasing"), false)) << build.Failure().toStdString();
    fx.stop = 1;
    EXPECT_FALSE(build.MakeHome(QStringLiteral("alice")));
    EXPECT_TRUE(QFileInfo(build.Target() + "/Users/alice").isDir());
    EXPECT_FALSE(QFileInfo::exists(build.Target() + "/Users/alice/Desktop"));
}

// A folder that holds a host secret comes over whole but for the secret.
TEST(BootExecutorTest, AFolderWithASecretIsCopiedWithoutIt)
{
    ExecutorFixture fx;
    BootExecutor build(fx.Request(), nullptr, {});
    ASSERT_TRUE(build.EraseTarget(QStringLiteral("Erasing"), false)) << build.Failure().toStdString();
    ASSERT_TRUE(build.Run(Step("ditto", {"-rsrc", QLatin1String(kSystemRoot) + "/etc", QLatin1String(kTargetRoot) + "/etc"})))
        << build.Failure().toStdString();
    EXPECT_TRUE(QFileInfo::exists(build.Target() + "/etc/hosts"));
    EXPECT_FALSE(QFileInfo::exists(build.Target() + "/etc/ssh_host_key"));
}

TEST(BootExecutorTest, HomeFoldersOfTheConsoleUser)
{
    const struct { const char* user; QStringList made; } cases[] = {
        {"root", {"var", "var/root", "var/root/Desktop"}},
        {"alice", {"Users", "Users/alice", "Users/alice/Desktop", "Users/alice/Library"}},
        {"", {}},
        {"../x", {}},
        {"a/b", {}},
    };
    for (const auto& c : cases) {
        ExecutorFixture fx;
        QStringList skipped;
        BootExecutor build(fx.Request(), nullptr, {{}, {}, [&skipped](const QString& item) { skipped << item; }});
        ASSERT_TRUE(build.EraseTarget(QStringLiteral("Erasing"), false)) << c.user;
        EXPECT_TRUE(build.MakeHome(QString::fromUtf8(c.user))) << c.user;
        QStringList made;
        QDirIterator it(build.Target(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            made << QDir(build.Target()).relativeFilePath(it.next());
        made.sort();
        EXPECT_EQ(made, c.made) << c.user;
        EXPECT_EQ(skipped.size(), c.made.isEmpty() ? 1 : 0) << c.user;
    }
}

TEST(BootExecutorTest, EchoesGoToTheRequestsStreamAndEmptyFilesStayOnTheTarget)
{
    ExecutorFixture fx;
    QByteArray echoed;
    BootRequest request = fx.Request();
    request.echo = [&echoed](const QByteArray& text) { echoed += text; };
    BootExecutor build(request, nullptr, {});
    ASSERT_TRUE(build.EraseTarget(QStringLiteral("Erasing"), true)) << build.Failure().toStdString();
    const QString t = QLatin1String(kTargetRoot), target = build.Target();
    QDir().mkpath(target + "/System/Lib");
    WriteBytesMakingFolders(target + "/log/full.log", "old lines\n");

    BootStep copy = ToolStep(QStringLiteral("ditto"), {"-rsrc", QLatin1String(kSystemRoot) + "/bin", t + "/bin"});
    copy.echo = true;
    BootStep modes;
    modes.kind = BootStep::Kind::FolderModes;
    modes.arguments = {"755", t + "/System"};
    modes.echo = true;
    BootStep empty;
    empty.kind = BootStep::Kind::EmptyFiles;
    empty.arguments = {t + "/log/full.log", t + "/log/new.log"};
    ASSERT_TRUE(build.RunAll({copy, modes, empty})) << build.Failure().toStdString();
    EXPECT_EQ(QString::fromUtf8(echoed), "diskutil eraseVolume JHFS+ New Old" "ditto -rsrc " + fx.root + "/bin " + target + "/bin"
                                             "chmod -R 755 " + target + "/System");
    for (const char* file : {"/log/full.log", "/log/new.log"}) {
        EXPECT_TRUE(QFileInfo(target + file).isFile()) << file;
        EXPECT_EQ(QFileInfo(target + file).size(), 0) << file;
    }

    // A link on the target is not followed, neither out of the volume nor inside it.
    const QString outside = fx.dir.file("outside.log");
    WriteBytesMakingFolders(outside, "theirs\n");
    for (const QString& to : {outside, target + "/log/new.log"}) {
        QFile::remove(target + "/log/link.log");
        ASSERT_TRUE(QFile::link(to, target + "/log/link.log"));
        BootStep link;
        link.kind = BootStep::Kind::EmptyFiles;
        link.arguments = {t + "/log/link.log"};
        EXPECT_FALSE(build.Run(link)) << to.toStdString();
        EXPECT_FALSE(build.Failure().isEmpty());
    }
    EXPECT_EQ(FileContents(outside), "theirs\n");
}

TEST(BootExecutorTest, TheWorkFolderIsPrivateKeepsWritesInsideAndGoesWithTheBuild)
{
    ExecutorFixture fx;
    BootRequest request = fx.Request();
    request.supportPath = fx.dir.file("support");
    QDir().mkpath(request.supportPath);
    QString work;
    {
        BootExecutor build(request, nullptr, {});
        ASSERT_TRUE(build.PrepareStage()) << build.Failure().toStdString();
        ASSERT_TRUE(build.EraseTarget(QStringLiteral("Erasing"), false)) << build.Failure().toStdString();
        const QString w = QLatin1String(kWork), s = QLatin1String(kSystemRoot);
        EXPECT_TRUE(build.Run(ToolStep(QStringLiteral("ditto"), {"-rsrc", s + "/bin", w + "/archive"})));
        const QStringList calls = FileLines(fx.log);
        ASSERT_FALSE(calls.isEmpty());
        work = QFileInfo(calls.last().section(' ', -1)).path();
        EXPECT_TRUE(work.startsWith(PrivateWorkDir() + "/")) << work.toStdString();
        EXPECT_EQ(QFileInfo(work).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
        EXPECT_FALSE(build.Run(ToolStep(QStringLiteral("ditto"), {"-rsrc", s + "/bin", w + "/../escape"})));
        EXPECT_TRUE(build.Failure().contains("outside the USB volume")) << build.Failure().toStdString();
        EXPECT_EQ(FileLines(fx.log), calls) << "the refused step ran nothing";
    }
    EXPECT_FALSE(QFileInfo::exists(work)) << "the work folder goes with the build";
}
