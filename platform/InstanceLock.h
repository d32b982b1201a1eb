#pragma once
#include <QString>

// Keeps a program to one running instance per user: an exclusive lock on a
// file in the user's private run folder (owned by the user, mode 0700). The
// kernel drops the lock when the process ends, however it ends, so a killed
// instance leaves nothing behind that blocks the next start.
class InstanceLock
{
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another process holds the lock. A lock that cannot be taken
    // for any other reason (no private run folder) lets the program run.
    bool OtherInstanceRuns() const { return m_otherRuns; }

private:
    int m_fd = -1;
    bool m_otherRuns = false;
};

// The user's private run folder: the desktop session's one, or one the toolkit
// makes in the temp folder. Empty when the folder is not the user's alone.
QString PrivateRunDir();
