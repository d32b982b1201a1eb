#include "RecordingTools.h"

#include "recovery/engine/app/GlobalApp.h"
#include "ui/ExitActions.h"
#include "ui/HostProgram.h"

#include <gtest/gtest.h>

namespace {

// The flags of App() that decide the exit actions, put back however the test ends.
class ExitFlags : public ::testing::Test
{
protected:
    void TearDown() override
    {
        GlobalApp& app = App();
        app.bOwnBootMedia = ownBootMedia;
        app.bKeswoldForLauncher = launcherFlag;
        app.strKeswoldLauncherName = launcher;
    }

    const quint8 ownBootMedia = App().bOwnBootMedia;
    const quint8 launcherFlag = App().bKeswoldForLauncher;
    const QString launcher = App().strKeswoldLauncherName;
};

// The window tests' host is the program's: the shared parts read App() at each call.
TEST_F(ExitFlags, TheSharedPartsSeeTheProgramsExitState)
{
    const struct {
        quint8 ownBootMedia, launcherFlag;
        const char* launcher;
        bool hostBootMedia;
        const char* hostLauncher;
    } cases[] = {
        {0, 0, "/L.app", false, ""},
        {0, 1, "/L.app", false, "/L.app"},
        {1, 0, "", true, ""},
        {1, 1, "/L.app", true, "/L.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.launcher) + " " + std::to_string(c.ownBootMedia) + std::to_string(c.launcherFlag));
        GlobalApp& app = App();
        app.bOwnBootMedia = c.ownBootMedia;
        app.bKeswoldForLauncher = c.launcherFlag;
        app.strKeswoldLauncherName = QString::fromLatin1(c.launcher);
        EXPECT_EQ(Host().OwnBootMedia(), c.hostBootMedia);
        EXPECT_EQ(Host().LauncherToReopen(), QString::fromLatin1(c.hostLauncher));
    }
}

// A GlobalApp that ends runs no exit action; the program's exit path runs them
// once. The launcher reopened there marks the end: a tool the GlobalApp had
// started would have logged before it.
TEST_F(ExitFlags, OnlyTheProgramsExitPathRunsThem)
{
    RecordingTools tools({"open", "osascript", "shutdown", "halt", "killall"});
    {
        GlobalApp ending;
        ending.bOwnBootMedia = 1;
        ending.bKeswoldForLauncher = 1;
        ending.strKeswoldLauncherName = QStringLiteral("Ending");
    }
    App().bOwnBootMedia = 0;
    App().bKeswoldForLauncher = 1;
    App().strKeswoldLauncherName = QStringLiteral("Marker");
    RunExitActions();
    EXPECT_EQ(tools.Calls(1), QStringList{"open [-a] [Marker]"});
}

} // namespace
