#include "platform/ConsoleUser.h"

#include "platform/ToolRunner.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {

const char kSeatFile[] = "/run/systemd/seats/seat0";

bool LookUp(uid_t uid, ConsoleUser* user)
{
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return false;
    user->name = QString::fromLocal8Bit(pw.pw_name);
    user->home = QString::fromLocal8Bit(pw.pw_dir);
    user->uid = pw.pw_uid;
    user->gid = pw.pw_gid;
    return true;
}

// The user of the active session on the first seat, from logind's state file.
bool ActiveSeatUid(uid_t* uid)
{
    QFile seat(QString::fromLatin1(kSeatFile));
    if (!seat.open(QIODevice::ReadOnly))
        return false;
    while (!seat.atEnd()) {
        const QByteArray line = seat.readLine().trimmed();
        if (line.startsWith("ACTIVE_UID=")) {
            bool ok = false;
            const uint value = line.mid(11).toUInt(&ok);
            if (ok && value != 0)
                *uid = value;
            return ok && value != 0;
        }
    }
    return false;
}

// The user that sudo or pkexec elevated: the one sitting at the desktop.
bool ElevatingUid(uid_t* uid)
{
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        bool ok = false;
        const uint value = qEnvironmentVariable(name).toUInt(&ok);
        if (ok && value != 0) {
            *uid = value;
            return true;
        }
    }
    return false;
}

} // namespace

ConsoleUser FindConsoleUser()
{
    ConsoleUser user;
    uid_t uid = getuid();
    if (uid == 0 && !ActiveSeatUid(&uid))
        ElevatingUid(&uid);
    if (!LookUp(uid, &user) && uid != 0)
        LookUp(0, &user);
    if (user.name.isEmpty())
        user.name = QStringLiteral("root");
    return user;
}

bool IsProcessUser(const ConsoleUser& user)
{
    return user.uid == geteuid();
}

namespace {

// Runs the desktop's opener on url; `failed` hears of an opener that ended
// without opening it.
bool StartOpener(QProcess* opener, const QString& url, const std::function<void()>& failed)
{
    const QString program = ResolveTool(QStringLiteral("xdg-open"));
    // The opener's messages would only reach the program's own terminal.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if ((status != QProcess::NormalExit || code != 0) && failed)
            failed();
    });
    if (!program.isEmpty()) {
        opener->start(program, {url});
        if (opener->waitForStarted(5000))
            return true;
    }
    opener->disconnect();
    opener->deleteLater();
    return false;
}

} // namespace

bool OpenUrlAsUser(const ConsoleUser& user, const QString& url, const std::function<void()>& failed)
{
    if (user.uid == 0)
        return false;
    auto* opener = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = QStringLiteral("/run/user/%1").arg(user.uid);
    env.insert(QStringLiteral("HOME"), user.home);
    env.insert(QStringLiteral("USER"), user.name);
    env.insert(QStringLiteral("LOGNAME"), user.name);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/bus").arg(runtime));
    opener->setProcessEnvironment(env);
    opener->setWorkingDirectory(user.home);
    const QByteArray name = user.name.toLocal8Bit();
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    // The child gives up root before the opener runs; if it cannot, it ends
    // rather than start a browser as root.
    opener->setChildProcessModifier([name, uid, gid]() {
        if (initgroups(name.constData(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(127);
    });
    return StartOpener(opener, url, failed);
}

bool OpenUrlInOwnSession(const QString& url, const std::function<void()>& failed)
{
    return StartOpener(new QProcess, url, failed);
}
