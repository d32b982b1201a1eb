#include "platform/RawDevice.h"
#include "FakeSysfs.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether MediaRefuseReading() reports a refusal for lack of rights in a child
// process run as "nobody"; -1 when the child could not be made.
int AnswerAsNobody()
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const MediaRefusal refusal = MediaRefuseReading();
        _exit(!refusal.node.isEmpty() && refusal.forRights && refusal.error == EACCES ? 1 : 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// A refusal is reported only when every medium refuses, not when one can be read.
TEST(RawDeviceRights, RefusalOnlyWhenNoMediumCanBeRead)
{
    ASSERT_EQ(geteuid(), 0u) << "this test drops from root to nobody";
    ASSERT_TRUE(QFile::exists("/dev/loop0") && QFile::exists("/dev/null"));
    struct Case {
        bool withNull;  // /dev/null stands for a medium everyone may read
        int nobody;
    } const cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        FakeSysfs sys;
        sys.Write(sys.Block("loop0/size"), "640");
        sys.Write(sys.Block("loop0/loop/backing_file"), "/tmp/x.img");
        if (c.withNull)
            sys.Disk("null", "8", "pci0000:00/ata1/host0/target0");
        QFile::setPermissions(sys.File(""), QFile::permissions(sys.File("")) | QFile::ReadOther | QFile::ExeOther);
        EXPECT_EQ(AnswerAsNobody(), c.nobody) << "with /dev/null: " << c.withNull;
        EXPECT_TRUE(MediaRefuseReading().node.isEmpty()) << "root reads every medium";
    }
}
