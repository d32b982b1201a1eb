#pragma once
#include <QString>
#include <QStringList>

// The folder of disk images made by tests/fixtures before the tests run.
QString FixturePath(const QString& name);

// The bytes of a file; empty when it cannot be read.
QByteArray FileContents(const QString& path);

// The bytes of a file that must exist: one that cannot be read fails the test.
QByteArray ExistingFileContents(const QString& path);

// Puts a program named `name` into dir that runs the shell script body with
// the tool's arguments; it also appends each call's arguments to dir/<name>.calls.
void WriteScriptTool(const QString& dir, const QString& name, const QByteArray& body);

// Runs a host tool (an independent reader such as fls or fsstat) and returns its
// standard output; fails the test when the tool is missing or fails.
QString HostToolOutput(const QString& program, const QStringList& args);

// Runs a host program with no shell; ok is true when it ran and exited 0.
// Returns its standard output, trimmed.
QString RunHost(const QString& program, const QStringList& args, bool* ok);

// Makes an image file of sizeMiB MiB partitioned by an sfdisk script; an
// empty result means success, else it says what is missing or failed.
QString MakePartitionedImage(const QString& path, int sizeMiB, const QByteArray& sfdiskScript);

// An image attached as a loop device with its partitions (loopNp1 ...), or
// without a partition map when `partitioned` is false, detached however the
// test ends. Hold a LoopDeviceLock for its whole life.
class AttachedLoop
{
public:
    explicit AttachedLoop(const QString& image, bool partitioned = true, bool readOnly = false);
    // At that loop device (/dev/loopN), which must be free: a disk swapped in
    // where another was.
    AttachedLoop(const QString& image, const QString& node, bool readOnly);
    ~AttachedLoop();
    AttachedLoop(const AttachedLoop&) = delete;
    AttachedLoop& operator=(const AttachedLoop&) = delete;

    QString node() const { return m_node; }     // /dev/loopN; empty when attaching failed
    QString error() const { return m_error; }   // why it failed

private:
    QString m_node;
    QString m_error;
};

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

// After every test of the program: a test that asked the application to quit (as a
// window's Close does) would make every later event-loop wait of the process return
// at once, so the request is cleared before the next test. Call once, from main.
void ClearQuitRequestsAfterEachTest();
