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
