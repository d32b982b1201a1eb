/*
 * Tests how RunTool starts a tool, passes it arguments and input, and reports its result, and
 * which names ResolveTool accepts. The fixture points SALVORA_TOOLS_DIR at a temporary directory,
 * where WriteTool puts small shell scripts to act as tools. The allow-list test does without the
 * fixture and looks at the host's own programs.
 */
#include "platform/ToolRunner.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

void WriteTool(const TempDir& dir, const QString& name, const QByteArray& body)
{
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    // The file must be closed before it is run, or Linux refuses to execute it.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class ToolRunner : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("SALVORA_TOOLS_DIR", dir.path().toUtf8()); }
    void TearDown() override { qunsetenv("SALVORA_TOOLS_DIR"); }
    TempDir dir;
};

TEST_F(ToolRunner, ArgumentsReachTheToolUnchangedAndOutputComesBack)
{
    WriteTool(dir, "echoargs", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; cat; exit 3\n");
    // The empty argument must arrive as well, as "[]". The final "in" is the tool's standard
    // input, which cat prints after the arguments.
    const ToolResult r = RunTool("echoargs", {"a b", "$(touch x)", "\"q\";", ""}, 10000, "in");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.out, "[a b][$(touch x)][\"q\";][]in");
    EXPECT_FALSE(QFile::exists(dir.file("x"))) << "no shell ever sees the arguments";
}

TEST_F(ToolRunner, MissingToolsAndPathsAreRefused)
{
    // A path is refused even when the program exists, as /bin/sh does.
    for (const QString& name : {QString("no-such-tool"), QString("/bin/sh"), QString("../sh"), QString()}) {
        const ToolResult r = RunTool(name, {});
        EXPECT_FALSE(r.started) << name.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_TRUE(ResolveTool("sh").isEmpty()) << "the host's PATH is never searched";
}

TEST_F(ToolRunner, ATimeoutKillsTheTool)
{
    // With exec the sleep takes over the shell's process, so killing the tool leaves no child
    // behind.
    WriteTool(dir, "sleeper", "exec sleep 30\n");
    const ToolResult r = RunTool("sleeper", {}, 300);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
}

} // namespace

namespace {

// Debian's file tools a bootable build may run are found at their absolute
// paths without any fake or link; nothing else of the host is.
TEST(ToolRunnerAllowList, DebianFileToolsResolveInUsrBin)
{
    for (const char* name : {"cp", "mkdir", "mv", "rm", "chmod", "chown", "chgrp", "rsync"}) {
        const QString path = QStringLiteral("/usr/bin/") + QLatin1String(name);
        ASSERT_TRUE(QFileInfo(path).isExecutable()) << name << " is missing (scripts/setup-deps.sh)";
        EXPECT_EQ(ResolveTool(QLatin1String(name)), path) << name;
        EXPECT_FALSE(IsStandIn(ResolveTool(QLatin1String(name)))) << name;
    }
    for (const char* name : {"find", "dd", "sh", "tar"})
        EXPECT_TRUE(ResolveTool(QLatin1String(name)).isEmpty()) << name;
}

} // namespace
