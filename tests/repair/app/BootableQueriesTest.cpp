/*
 * Checks the helpers that turn tool output and byte counts into answers: a mount point, a system
 * release, the copy procedure for a release, the used space of a folder and a progress value. The
 * text tests run tables of input and expected answer, where an empty string or a null method
 * pointer stands for no match. The used-space test mounts a real file system and so needs root.
 * The others only pass constants to the functions.
 */
#include "repair/app/BootableQueries.h"

#include "TestSupport.h"
#include "bootable/BootableProgress.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

TEST(BootableQueries, MountPointLines)
{
    struct Case {
        const char* info;
        const char* mountPoint;
    };
    // The label is matched with its capitals, so "mount point:" finds nothing. Blanks inside the
    // path survive, while those around it are cut: "/Volumes/Ends in blank  " loses its last two.
    const Case cases[] = {
        {"   Device Identifier:         disk2s1\n   Mount Point:               /Volumes/USBDISK\n", "/Volumes/USBDISK"},
        {"   Mount Point:               /Volumes/My Disk\n", "/Volumes/My Disk"},
        {"   Mount Point:   /Volumes/Ends in blank  \n", "/Volumes/Ends in blank"},
        {"   mount point:               /Volumes/Lower\n", ""},
        {"   Device Identifier:         disk2s1\n   Mounted:                   No\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MountPointOf(QString::fromUtf8(c.info)), QString::fromUtf8(c.mountPoint)) << c.info;
}

TEST(BootableQueries, ReleaseLines)
{
    struct Case {
        const char* output;
        const char* release;
    };
    // The colon after ProductVersion is required, and tabs or blanks around the number are
    // dropped. A label with nothing after it gives the same empty answer as no label at all.
    const Case cases[] = {
        {"ProductName:\tMac OS X\nProductVersion:\t10.13.6\nBuildVersion:\t17G65\n", "10.13.6"},
        {"ProductVersion:\t10.9.5\n", "10.9.5"},
        {"ProductVersion:   12  \n", "12"},
        {"ProductVersion 10.13.6\n", ""},
        {"ProductVersion:\n", ""},
        {"ProductName:\tMac OS X\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReleaseOf(QString::fromUtf8(c.output)), QString::fromUtf8(c.release)) << c.output;
}

TEST(BootableQueries, ReleaseNumbersPickTheirProcedure)
{
    using T = ThreadBootableTool;
    struct Case {
        const char* release;
        T::StartMethod start;
    };
    // Two or three numeric parts pick a procedure by the first two, so 10.10.9 goes with 10.10. A
    // fourth part, a letter, a leading blank or a lone "10" gives null, and 10.1 must not match as
    // the beginning of 10.10 or 10.13.
    const Case cases[] = {
        {"10.4", &T::ItemCopyInBootableImageForTiger},
        {"10.10.9", &T::ItemCopyInBootableImageForYoseMite},
        {"10.13", &T::ItemCopyInBootableImageForHighSierra},
        {"10.3.9", nullptr},
        {"10.14.6", nullptr},
        {"10.13.6.1", nullptr},
        {"10.13.x", nullptr},
        {" 10.13.6", nullptr},
        {"10.1", nullptr},
        {"9.13", nullptr},
        {"10", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProcedureFor(QString::fromLatin1(c.release)), c.start) << c.release;
}

// The space in use is what df counts, in bytes: on a private tmpfs no other
// writer moves the count between the two readings.
TEST(BootableQueries, UsedSpaceIsWhatDfCounts)
{
    TempDir dir;
    bool mounted = false;
    RunHost(QStringLiteral("/usr/bin/mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=8m"),
             QStringLiteral("tmpfs"), dir.path()},
            &mounted);
    ASSERT_TRUE(mounted) << "needs root";
    QFile file(dir.file(QStringLiteral("data")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3 << 20 is 3145728 bytes, which fits in the 8 MiB file system and gives the lower bound
    // checked at the end.
    file.write(QByteArray(3 << 20, 'x'));
    file.close();
    // With one output column df prints a header line and one value, hence the two lines expected
    // below and the number at index 1.
    const QStringList df = HostToolOutput(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=used"),
                                                                 dir.path()})
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qint64 used = GetUsedSize(dir.path());
    bool unmounted = false;
    RunHost(QStringLiteral("/usr/bin/umount"), {dir.path()}, &unmounted);
    EXPECT_TRUE(unmounted);
    // Checked only after the unmount, because a failed ASSERT leaves the test at once and would
    // leave the tmpfs mounted.
    ASSERT_EQ(df.size(), 2);
    EXPECT_EQ(used, df.at(1).trimmed().toLongLong());
    EXPECT_GE(used, 3 << 20);
    EXPECT_EQ(GetUsedSize(dir.file(QStringLiteral("missing/folder"))), 0);
}

TEST(BootableQueries, MeasuredProgressOfASystemCopy)
{
    struct Case {
        qint64 used;
        int value;
    };
    // 10200547328 bytes (9.5 GiB) count as 100. The value is cut, not rounded: 5476083302 is about
    // 53.7 percent and gives 53, and one byte short of the full amount still gives 99.
    for (const Case c : {Case{5476083302LL, 53}, Case{10200547328LL, 100}, Case{10200547327LL, 99}, Case{0, 0}})
        EXPECT_EQ(MeasuredProgress(c.used), c.value) << c.used;
}

} // namespace
