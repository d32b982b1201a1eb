#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The program built on the shared parts alone starts offscreen, shows its own
// title, has its question answered through the hook and quits with 0.
TEST(MinimalRepairProgram, StartsShowsItsTitleAndQuitsWithZero)
{
    TempDir dir;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SALVORA_MINIMAL_PROGRAM), {dir.file(QStringLiteral("window.png"))});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    ASSERT_TRUE(program.waitForFinished(180000)) << "the program did not quit";
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("title: Mendora Repair\nwindow: Mendora\nanswer: yes\n"));
    EXPECT_EQ(QImage(dir.file(QStringLiteral("window.png"))).size(), QSize(600, 400));
}

} // namespace
