#pragma once
#include "platform/ToolRunner.h"

#include <QByteArray>

class QString;

// Hands `passphrase` to the unlock tool for the encrypted volume `identifier` on
// standard input only (never on a command line, never logged), then wipes it.
ToolResult RunUnlockTool(const QString& identifier, QByteArray& passphrase);

// What the unlock tool printed: its non-empty lines, and those that report the
// volume unlocked or attached (a real unlock prints both).
struct UnlockOutput {
    int lines = 0;
    int unlocked = 0;
};
UnlockOutput ReadUnlockOutput(const QByteArray& out);

enum class UnlockOutcome {
    Unlocked,         // both lines of a real unlock
    AlreadyUnlocked,  // the tool ended well and printed nothing
    Failed,           // anything else, and a tool that did not run, timed out or ended with an error
};
UnlockOutcome ReadUnlockResult(const ToolResult& result);
