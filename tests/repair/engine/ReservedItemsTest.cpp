#include "bootable/BootableCopyRules.h"

#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString kShipped = QStringLiteral(MENDORA_RESERVED_ITEMS);

} // namespace

TEST(ReservedItemsTest, TheShippedFoldersHoldEveryReservedSourceTheProceduresName)
{
    const struct { const char* release; std::vector<const char*> items; } cases[] = {
        {"10.4", {"CorvaneLauncher.app", "Util/Startup Disk.app", "10.4/Library/Preferences/SystemConfiguration/com.apple.Boot.plist",
                  "10.4/private/etc/rc.cdrom", "10.4/private/etc/rc.launchapp", "10.4/private/etc/rc.cdrom.postWS",
                  "10.4/private/etc/mach_init.d/translated.plist", "10.4/private/etc/mach_init.d/securityd-installCD.plist",
                  "10.4/private/var/db/netinfo/local.nidb/Store.64", "10.4/private/var/db/netinfo/local.nidb/Index",
                  "10.4/System/Installation", "10.4/System/Library/Caches", "10.4/System/Library/Components/KeyboardViewer.component",
                  "10.4/usr/share/icu/icudt32l.dat",
                  "10.4/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c5a",
                  "10.4/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c56",
                  "10.4/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c57",
                  "10.4/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c58",
                  "10.4/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c59",
                  "10.4/System/Library/Displays/Overrides/DisplayVendorID-610/DisplayProductID-9c60"}},
        {"10.5", {"Util/Startup Disk.app", "10.5/Library/Preferences/SystemConfiguration/autodiskmount.plist", "10.5/private/etc",
                  "10.5/private/var/run", "10.5/private/etc/rc.cdrom", "10.5/private/etc/rc.cdrom.local", "10.5/private/etc/rc.install",
                  "10.5/System/Installation", "10.5/System/Library/Caches", "10.5/System/Library/LaunchDaemons",
                  "10.5/System/Library/StartupItems"}},
        {"10.6", {"Util/Startup Disk.app", "10.6/private/etc", "10.6/Library/Preferences/SystemConfiguration/autodiskmount.plist",
                  "10.6/private/etc/rc.cdrom", "10.6/private/etc/rc.cdrom.local", "10.6/private/etc/rc.install",
                  "10.6/private/var/db/BootCache.playlist32", "10.6/System/Installation", "10.6/System/Library/LaunchDaemons"}},
        {"10.8", {"Util/Startup Disk.app", "10.9/private/etc", "10.9/System/Library", "10.9/10.8",
                  "10.9/10.8/Managed Preferences", "10.9/10.8/LaunchDaemons",
                  "10.9/Library/Preferences/SystemConfiguration/autodiskmount.plist", "10.9/private/etc/rc.cdrom",
                  "10.9/private/etc/rc.cdrom.local", "10.9/private/etc/rc.install", "10.9/System/Installation"}},
    };
    for (const auto& c : cases) {
        for (const char* item : c.items)
            EXPECT_TRUE(QFileInfo::exists(kShipped + "/" + QLatin1String(item))) << c.release << ": " << item;
    }
}

TEST(ReservedItemsTest, TheShippedFoldersHoldNoKeyNoPasswordAndNoKeychain)
{
    // Crypt-style password hashes, private keys, and the password field of a
    // passwd file's line or an account record that is not "*" (no password) or empty.
    const QRegularExpression hash(QStringLiteral("\\$(1|2a|2b|2y|5|6|y|7)\\$"));
    const QRegularExpression passwdLine(QStringLiteral("^[^#:\\s][^:]*:([^:]*):"), QRegularExpression::MultilineOption);
    const QRegularExpression recordPassword(QStringLiteral("passwd=([^;\\n]*)"));
    const QRegularExpression plistPassword(QStringLiteral("<key>passwd</key>\\s*<array>\\s*<string>([^<]*)</string>"));
    QDirIterator it(kShipped, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QFileInfo(file).fileName();
        const QByteArray bytes = FileContents(file);
        const QString text = QString::fromUtf8(bytes);
        EXPECT_FALSE(name.endsWith(".keychain") || name.startsWith("ssh_host_") || name == "SystemKey") << file.toStdString();
        EXPECT_FALSE(bytes.contains("PRIVATE KEY")) << file.toStdString();
        EXPECT_FALSE(hash.match(text).hasMatch()) << file.toStdString();
        for (auto m = passwdLine.globalMatch(text); name.endsWith("passwd") && m.hasNext();) {
            const QString password = m.next().captured(1);
            EXPECT_TRUE(password == "*" || password.isEmpty()) << file.toStdString() << ": " << password.toStdString();
        }
        for (auto m = recordPassword.globalMatch(text); m.hasNext();)
            EXPECT_EQ(m.next().captured(1), "*") << file.toStdString();
        // An account record of a property list: its password is "*".
        for (auto m = plistPassword.globalMatch(text); m.hasNext();)
            EXPECT_EQ(m.next().captured(1), "*") << file.toStdString();
        // An account database may ship only when it was checked above; any other host secret may not.
        const QString fromRelease = file.mid(kShipped.size()).section('/', 2);
        if (IsHostSecret(QLatin1Char('/') + fromRelease)) {
            EXPECT_TRUE(name == "master.passwd" || fromRelease.startsWith("private/var/db/netinfo/")
                        || fromRelease.startsWith("private/var/db/dslocal/"))
                << file.toStdString();
            EXPECT_FALSE(text.trimmed().isEmpty()) << file.toStdString();
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
