/*
 * Tests what a GlobalApp does when it is destroyed, and the values it starts with. The exit tests
 * set flags on an object in an inner scope, and its closing brace sets off the actions. Fake tools
 * found through SALVORA_TOOLS_DIR log their calls to calls.log, which Calls then reads back.
 */
#include "recovery/app/GlobalApp.h"
#include "platform/PrivateTemp.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Fake system tools that log each call as one line of bracketed arguments.
class ExitActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"open", "osascript", "shutdown", "halt", "killall"}) {
            QFile f(dir.file(tool));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // A call becomes one line such as "shutdown [-s] [now]". The brackets show where each
            // argument begins and ends.
            f.write("#!/bin/sh\n{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;"
                    " echo; } >> \"$(dirname \"$0\")/calls.log\"\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("SALVORA_TOOLS_DIR", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("SALVORA_TOOLS_DIR"); }

    // The tools may still be running when the destructor has returned, so this polls the log until
    // it has the wanted number of lines. After 180 seconds it returns what there is, and the
    // caller's comparison fails. It can return more lines than asked for.
    QStringList Calls(int atLeast)
    {
        QElapsedTimer t;
        t.start();
        QStringList lines;
        do {
            QFile log(dir.file("calls.log"));
            // A tool writes its line in pieces: only whole lines count.
            if (log.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(log.readAll());
                // "halt\nkill" yields only "halt". Without any newline, lastIndexOf gives -1 and
                // the text becomes empty.
                lines = text.left(text.lastIndexOf('\n') + 1).split('\n', Qt::SkipEmptyParts);
            }
            if (lines.size() >= atLeast)
                break;
            QThread::msleep(20);
        } while (t.elapsed() < 180000);
        return lines;
    }

    TempDir dir;
};

TEST_F(ExitActions, ReopensTheLauncherWithItsPathAsOneArgument)
{
    {
        GlobalApp app;
        app.bKeswoldForLauncher = 1;
        app.strKeswoldLauncherName = "/Applications/My \"Launcher\" App.app";
    }
    EXPECT_EQ(Calls(1), QStringList{"open [-a] [/Applications/My \"Launcher\" App.app]"});
}

TEST_F(ExitActions, OwnBootMediaShutsDownInsteadOfReopening)
{
    const QString script = QDir(PrivateWorkDir()).filePath("slpScpt");
    QFile old(script);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old script is longer than the new one, so leftover bytes would show if the file were not
    // truncated.
    old.write(QByteArray(500, 'z'));
    old.close();
    {
        GlobalApp app;
        app.bOwnBootMedia = 1;
        // Both flags are set, and the list below has no "open" call: shutting down takes
        // precedence over the launcher.
        app.bKeswoldForLauncher = 1;
    }
    EXPECT_EQ(Calls(4), (QStringList{"osascript [-e] [tell app \"System Events\" to shut down]",
                                     "shutdown [-s] [now]", "halt", "killall [Safari]"}));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "#!/bin/bash\nosascript << EOT\ntell application \"Finder\"\nshut down\nend\nEOT");
    EXPECT_EQ(QFileInfo(PrivateWorkDir()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
}

TEST_F(ExitActions, NothingRunsWhenNeitherFlagIsSet)
{
    {
        GlobalApp app;
    }
    // A launcher reopened after it marks the end: a tool the first had started would log before it.
    {
        GlobalApp app;
        app.bKeswoldForLauncher = 1;
        app.strKeswoldLauncherName = "Marker";
    }
    // A stray call would come first in the log and break the equality, even though one line is
    // enough to end the wait.
    EXPECT_EQ(Calls(1), QStringList{"open [-a] [Marker]"});
}

TEST(GlobalAppState, InitialValues)
{
    // No fake tools are installed here, so the exit flags must keep their initial values.
    GlobalApp app;
    EXPECT_EQ(app.bAllCategories, 1);
    EXPECT_EQ(app.titleTextColor[0], 115);
    EXPECT_EQ(app.titleTextColor[1], 115);
    EXPECT_EQ(app.titleTextColor[2], 141);
    EXPECT_EQ(app.dwScanWindowC, -1);
    EXPECT_EQ(app.dwScanWindowD, -1);
    EXPECT_EQ(app.dwTreeIndex, -1);
    EXPECT_EQ(app.dwScanWindowIndex, -1);
    EXPECT_EQ(app.bStopFlag.load(), 0);
    EXPECT_EQ(app.m_pCurrentDrive, nullptr);
    EXPECT_TRUE(app.strScrollBarStyle.contains(":/images/Resources/ScrollBar/"));
    EXPECT_EQ(app.parent(), nullptr);
    EXPECT_TRUE(app.objectName().isEmpty());
}

} // namespace
