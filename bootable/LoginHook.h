#pragma once
#include <QString>

// The running system's login hook while a build needs its own there: the
// user's hook (or its absence) is read first and kept here, off the target,
// and put back by Restore at whatever end the build takes.
class LoginHook
{
public:
    // Saves the present hook, then sets `hook`; false (with `error`) when the
    // present one cannot be read or the new one not set.
    bool Replace(const QString& hook, QString* error);
    // Puts the user's hook back, or removes the key when there was none; does
    // nothing when Replace has not changed it. False when that failed.
    bool Restore();

private:
    bool m_replaced = false;
    bool m_hadHook = false;
    QString m_saved;
};
