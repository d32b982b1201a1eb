#include "platform/ConsoleUser.h"

#include <QtGlobal>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    EnvGuard(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(ConsoleUser, IsTheProcessUserUnlessRootRunsForSomeoneElse)
{
    if (getuid() != 0) {
        const ConsoleUser user = FindConsoleUser();
        EXPECT_EQ(user.uid, getuid());
        EXPECT_TRUE(IsProcessUser(user));
        return;
    }
    EnvGuard pkexec("PKEXEC_UID", QByteArray());
    {
        // Root started by nobody's sudo opens links as nobody (when no seat says otherwise).
        EnvGuard sudo("SUDO_UID", "65534");
        const ConsoleUser user = FindConsoleUser();
        if (user.uid == 65534) {
            EXPECT_FALSE(IsProcessUser(user));
            EXPECT_FALSE(user.home.isEmpty());
        }
        EXPECT_FALSE(user.name.isEmpty());
    }
    EnvGuard sudo("SUDO_UID", "not a number");
    EXPECT_FALSE(FindConsoleUser().name.isEmpty());
}

TEST(ConsoleUser, NeverOpensAsRoot)
{
    ConsoleUser root;
    root.name = QStringLiteral("root");
    EXPECT_FALSE(OpenUrlAsUser(root, QStringLiteral("https://example.org/"), {}));
}
