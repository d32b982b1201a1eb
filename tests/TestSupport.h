#pragma once
#include <QString>
#include <QStringList>

// The folder of disk images made by tests/fixtures before the tests run.
QString FixturePath(const QString& name);

// Runs a host tool (an independent reader such as fls or fsstat) and returns its
// standard output; fails the test when the tool is missing or fails.
QString HostToolOutput(const QString& program, const QStringList& args);

// Held while a test attaches loop devices: device names follow the attached
// loops, so tests that attach them must not overlap.
class LoopDeviceLock
{
public:
    LoopDeviceLock();
    ~LoopDeviceLock();

private:
    int m_fd = -1;
};

// A private temp folder that lives as long as the test.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};
