#include "platform/MountInfo.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const char kUsage[] =
    "usage: nestmount [ outer_mount_point inner_mount_point ]\n"
    "       nestmount -I   also in guest or locked mode, and makes the outermost level read-write\n";

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A system root on a loop device whose image lies on a disk that no system has:
// one enclosing level. With inner, that disk is itself a loop device on another.
void EnclosedRoot(const QString& root, bool inner)
{
    QDir(root).mkpath("Volumes");
    Write(root + "/proc/self/mountinfo",
          "22 1 7:240 / / ro - hfsplus /dev/loop240 ro\n"
          "30 22 7:241 / /run/inner ro - hfsplus /dev/loop241 ro\n"
          "31 22 259:240 / /run/outer rw - hfsplus /dev/nestmount-test-outer rw\n");
    Write(root + "/sys/dev/block/7:240/loop/backing_file",
          inner ? "/run/inner/BaseSystem.dmg\n" : "/run/outer/BaseSystem.dmg\n");
    Write(root + "/sys/dev/block/7:241/loop/backing_file", "/run/outer/Install.dmg\n");
    Write(root + "/sys/dev/block/7:241/uevent", "DEVNAME=nestmount-test-inner\n");
    Write(root + "/sys/dev/block/259:240/uevent", "DEVNAME=nestmount-test-outer\n");
}

bool KernelHasHfsPlus()
{
    for (const QByteArray& line : FileContents("/proc/filesystems").split('\n'))
        if (line.split('\t').last().trimmed() == "hfsplus")
            return true;
    return false;
}

} // namespace

// The real program, as the system starts it: its exit status keeps the low
// eight bits of the result code.
TEST(NestMountProcess, ExitStatusOutputAndWhatIsLeft)
{
    const QString failed = "failed to mount enclosing file systems, error code: %1 reason: %2\n";
    const struct {
        const char* name;
        QStringList args;
        int setup;   // 0 no root, 1 one level with the real stand-ins, 2 two levels with a mount_hfs that refuses level 1
        int status;
        QString errStart;
        QString errEnd;
        QStringList folders;
    } cases[] = {
        {"bad command line", {"x"}, 0, 249, kUsage, kUsage, {}},
        {"kernel without HFS+", {}, 1, 252,
         KernelHasHfsPlus() ? "mount_hfs: /dev/nestmount-test-outer on "
                            : "mount_hfs: HFS+ is not supported by this system's kernel.\n",
         failed.arg(-4).arg("* Failed to mount enclosing file sytem"), {}},
        {"level 1 refused", {}, 2, 250, "refused /dev/nestmount-test-inner\n",
         failed.arg(-6).arg("* Failed to mount outer dmg filesystem"), {"Image Volume"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root, tools;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("SALVORA_TOOLS_DIR");
        if (c.setup > 0) {
            EnclosedRoot(root.path(), c.setup == 2);
            env.insert("SALVORA_NESTMOUNT_ROOT", root.path());
        }
        if (c.setup == 2) {
            Write(tools.file("mount_hfs"), "#!/bin/sh\n[ \"$3\" = /dev/nestmount-test-inner ] || exit 0\n"
                                           "echo \"refused $3\" >&2\nexit 1\n");
            QFile::setPermissions(tools.file("mount_hfs"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            env.insert("SALVORA_TOOLS_DIR", tools.path());
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/nestmount", c.args);
        ASSERT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
        EXPECT_TRUE(err.startsWith(c.errStart)) << err.toStdString();
        EXPECT_TRUE(err.endsWith(c.errEnd)) << err.toStdString();
        if (c.setup > 0) {
            EXPECT_EQ(QDir(root.file("Volumes")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join('\n').toStdString(),
                      c.folders.join('\n').toStdString());
        }
        for (const MountEntry& m : ReadMountInfo())
            EXPECT_FALSE(m.mountPoint.startsWith(root.path())) << m.mountPoint.toStdString();
    }
}
