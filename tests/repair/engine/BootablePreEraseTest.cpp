// Every release's table against one running system that holds its logs and
// its local accounts: what can end a build ends it before the erase, and what a
// build leaves out it names.
#include "BootFakes.h"

#include <QDir>
#include <QRegularExpression>

namespace {

using Thread = mendora::ThreadBootableTool;

const struct {
    const char* release;
    StartMethod start;
} kReleases[] = {
    {"10.4", &Thread::ItemCopyInBootableImageForTiger},
    {"10.5", &Thread::ItemCopyInBootableImageForLeopard},
    {"10.6", &Thread::ItemCopyInBootableImageForSnowLeopard},
    {"10.7", &Thread::ItemCopyInBootableImageForLion},
    {"10.8", &Thread::ItemCopyInBootableImageForMountainLion},
    {"10.9", &Thread::ItemCopyInBootableImageForMaverick},
    {"10.10", &Thread::ItemCopyInBootableImageForYoseMite},
    {"10.11", &Thread::ItemCopyInBootableImageForEICaption},
    {"10.12", &Thread::ItemCopyInBootableImageForSieera},
    {"10.13", &Thread::ItemCopyInBootableImageForHighSierra},
};

const char* const kAccounts = "/private/var/db/dslocal/nodes/Default/users/root.plist";

// The running system with its own logs and accounts, all of them host secrets.
void PlantSecrets(const FakeMac& mac)
{
    for (const char* item : {"/private/var/log/system.log", "/private/var/log/secure.log", kAccounts,
                             "/private/var/db/dslocal/nodes/Default/groups/admin.plist"})
        WriteFile(mac.S(item), kSecretMark + " " + item + "\n");
    WriteFile(mac.S("/private/var/log/install.log"), "item /private/var/log/install.log\n");
}

bool Erased(const FakeMac& mac)
{
    return !mac.Calls().filter(QRegularExpression("^diskutil eraseVolume ")).isEmpty();
}

} // namespace

TEST(BootablePreEraseTest, ASystemWithLogsAndAccountsBuildsWithoutThemAndSaysSo)
{
    for (const auto& r : kReleases) {
        SCOPED_TRACE(r.release);
        ModernMac mac;
        PlantSecrets(mac);
        const Outcome o = RunBuild(mac, r.start).outcome;
        ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
        ASSERT_TRUE(Erased(mac));
        QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString file = all.next();
            EXPECT_FALSE(FileContents(file).contains(kSecretMark)) << file.toStdString();
        }
        // Every secret a step would have copied is named, with why; the accounts
        // the shipped ones replace are told apart from what was left out.
        const bool tiger = QLatin1String(r.release) == QLatin1String("10.4");
        for (const QString& line : o.skipped) {
            if (line.contains("/private/var/log/system.log")) {
                EXPECT_TRUE(line.endsWith(": a host secret is never copied")) << line.toStdString();
            }
            if (line.contains(kAccounts)) {
                EXPECT_TRUE(line.endsWith(tiger ? ": a host secret is never copied" : ": replaced by the shipped accounts"))
                    << line.toStdString();
            }
        }
        // 10.4 ships its own NetInfo store; every later release the shipped accounts.
        if (QLatin1String(r.release) != QLatin1String("10.4")) {
            ExpectShippedAccounts(mac);
        }
    }
}

// 10.4 copies the log folder whole: it comes over less the two logs, which are named.
TEST(BootablePreEraseTest, AFolderCopiedWholeComesOverLessItsSecrets)
{
    ModernMac mac;
    PlantSecrets(mac);
    const Outcome o = RunBuild(mac, &Thread::ItemCopyInBootableImageForTiger).outcome;
    ASSERT_EQ(o.finished, 1) << o.failures.join('\n').toStdString();
    EXPECT_TRUE(SameBytes(mac.S("/private/var/log/install.log"), mac.T("/private/var/log/install.log")));
    for (const char* log : {"/private/var/log/system.log", "/private/var/log/secure.log"}) {
        EXPECT_FALSE(QFileInfo::exists(mac.T(log))) << log;
        EXPECT_TRUE(o.skipped.contains(QString::fromLatin1(log) + ": a host secret is never copied"))
            << log << "\n" << o.skipped.join('\n').toStdString();
    }
}

// Without the reserved items, or without one the table names, no release erases the volume.
TEST(BootablePreEraseTest, MissingReservedItemsEndTheBuildBeforeTheErase)
{
    for (const bool wholeFolder : {true, false}) {
        for (const auto& r : kReleases) {
            SCOPED_TRACE(std::string(r.release) + (wholeFolder ? ", no reserved folder" : ", one item missing"));
            ModernMac mac;
            // 10.4 has no shipped accounts database: one of its NetInfo files goes instead.
            const bool tiger = QLatin1String(r.release) == QLatin1String("10.4");
            const QString gone = wholeFolder ? mac.reserved
                               : tiger       ? mac.reserved + "/10.4/private/var/db/netinfo/local.nidb/Index"
                                             : mac.reserved + "/Accounts";
            ASSERT_TRUE(QFileInfo(gone).isDir() ? QDir(gone).removeRecursively() : QFile::remove(gone));
            const Outcome o = RunBuild(mac, r.start).outcome;
            EXPECT_EQ(o.finished, 0);
            ASSERT_EQ(o.failures.size(), 1);
            EXPECT_TRUE(o.failures[0].contains("reserved items")) << o.failures[0].toStdString();
            EXPECT_TRUE(o.failures[0].endsWith("Nothing was erased.") || o.failures[0].endsWith("nothing was erased."))
                << o.failures[0].toStdString();
            EXPECT_FALSE(Erased(mac));
            EXPECT_TRUE(QFileInfo::exists(mac.volumes + "/USB/old-data.txt"));
        }
    }
}
