#include "RecordingTools.h"
#include "TestHost.h"

#include "platform/PrivateTemp.h"
#include "ui/ExitActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Recording tools in place of the system's; the test host as each test left it is put back.
class ExitActions : public ::testing::Test
{
protected:
    void SetUp() override { saved = TheTestHost(); }
    void TearDown() override
    {
        TheTestHost() = saved;
        SetHostProgram(&TheTestHost());
    }

    QStringList Calls(int atLeast) const { return tools.Calls(atLeast); }

    RecordingTools tools{{"open", "osascript", "shutdown", "halt", "killall"}};
    TestHost saved;
};

TEST_F(ExitActions, ReopensTheLauncherWithItsPathAsOneArgument)
{
    TheTestHost().launcher = "/Applications/My \"Launcher\" App.app";
    RunExitActions();
    EXPECT_EQ(Calls(1), QStringList{"open [-a] [/Applications/My \"Launcher\" App.app]"});
}

TEST_F(ExitActions, OwnBootMediaShutsDownInsteadOfReopening)
{
    const QString script = QDir(PrivateWorkDir()).filePath("slpScpt");
    QFile old(script);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(500, 'z'));
    old.close();
    TheTestHost().ownBootMedia = true;
    TheTestHost().launcher = "Launcher";
    RunExitActions();
    EXPECT_EQ(Calls(4), (QStringList{"osascript [-e] [tell app \"System Events\" to shut down]",
                                     "shutdown [-s] [now]", "halt", "killall [Safari]"}));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "#!/bin/bash\nosascript << EOT\ntell application \"Finder\"\nshut down\nend\nEOT");
    EXPECT_EQ(QFileInfo(PrivateWorkDir()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
}

// Neither own boot media nor a launcher, and the shared parts alone (no host
// installed): nothing runs. A launcher reopened after them marks the end: a tool
// they had started would log before it.
TEST_F(ExitActions, NothingRunsWithoutBootMediaOrLauncher)
{
    RunExitActions();
    SetHostProgram(nullptr);
    RunExitActions();
    SetHostProgram(&TheTestHost());
    TheTestHost().launcher = "Marker";
    RunExitActions();
    EXPECT_EQ(Calls(1), QStringList{"open [-a] [Marker]"});
}

} // namespace
