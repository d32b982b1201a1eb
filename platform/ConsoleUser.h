#pragma once
#include <QString>

#include <functional>

#include <sys/types.h>

// The user logged in at the console: the one whose desktop shows our windows
// and who should own anything the program opens for them.
struct ConsoleUser {
    QString name;
    QString home;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The process's own user, unless it runs as root for a desktop user: then the
// active seat's user, or the user who elevated us. Root when there is none.
ConsoleUser FindConsoleUser();

// True when links can open in the process's own session.
bool IsProcessUser(const ConsoleUser& user);

// Hands a URL to the desktop opener under the user's identity, never as root. Does not wait; false when the opener could not be
// started. `failed` runs later, on the calling thread, when the opener ends
// without having opened the URL (no program on the system takes it).
bool OpenUrlAsUser(const ConsoleUser& user, const QString& url, const std::function<void()>& failed);

// The same in the process's own session, as the process's own user.
bool OpenUrlInOwnSession(const QString& url, const std::function<void()>& failed);
