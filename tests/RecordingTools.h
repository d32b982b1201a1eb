#pragma once
#include "TestSupport.h"

#include <QStringList>

// Fake system tools in a private folder that SALVORA_TOOLS_DIR puts first while
// the object lives; each call logs one line: the tool's name and its arguments,
// each in brackets.
class RecordingTools
{
public:
    explicit RecordingTools(const QStringList& tools);
    ~RecordingTools();
    RecordingTools(const RecordingTools&) = delete;
    RecordingTools& operator=(const RecordingTools&) = delete;

    // The whole lines logged, once there are at least `atLeast` (a tool may be
    // started detached); what there is after three minutes otherwise.
    QStringList Calls(int atLeast) const;

private:
    TempDir m_dir;
};

// A fake disk tool for unlocking, first while the object lives: keeps each call's
// arguments (one a line) and its standard input, prints `output`, ends with `status`.
class FakeUnlockTool
{
public:
    FakeUnlockTool(const QByteArray& output, int status);
    ~FakeUnlockTool();
    FakeUnlockTool(const FakeUnlockTool&) = delete;
    FakeUnlockTool& operator=(const FakeUnlockTool&) = delete;

    QByteArray Arguments() const;   // empty when the tool never ran
    QByteArray Input() const;

private:
    TempDir m_dir;
};
