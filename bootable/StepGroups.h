#pragma once
#include "bootable/StepForms.h"

// Step forms of the releases whose tables have groups under one text, several
// folders in one step, progress milestones or a private work folder.
namespace bootforms {

// A path in the build's private work folder.
inline QString Work(const QString& path)
{
    return QLatin1String(kWork) + QLatin1Char('/') + path;
}

// The item of the reserved items root (not of a release folder) at `path`.
inline QString ReservedRoot(const QString& path)
{
    return QLatin1String(kStage) + QLatin1Char('/') + path;
}

// A reserved item of `release` copied to `to` on the target.
inline BootStep ReservedCopy(const char* release, const QString& item, const QString& to, bool check = true)
{
    return Tool("ditto", {QStringLiteral("-rsrc"), Reserved(release, item), Target(to)}, check);
}

// Folders on the target in one step, each with its parents.
inline BootStep Folders(const QStringList& paths, bool check = true)
{
    QStringList args{QStringLiteral("-p")};
    for (const QString& path : paths)
        args << Target(path);
    return Tool("mkdir", args, check);
}

// The step with the progress values sent before and after it (-1: none).
inline BootStep Milestones(BootStep step, int before, int after)
{
    step.progressBefore = before;
    step.progressAfter = after;
    return step;
}

// Files on the target left empty; no stop check after them.
inline BootStep EmptyFiles(const QStringList& paths)
{
    BootStep step;
    step.kind = BootStep::Kind::EmptyFiles;
    for (const QString& path : paths)
        step.arguments << Target(path);
    step.stopAfterCommand = kNoCheck;
    return step;
}

// Appends a group: `text` is sent before its first step, with a stop check
// after it when `checkAfterText`.
inline void AddGroup(QList<BootStep>& steps, const QString& text, bool checkAfterText, QList<BootStep> group)
{
    group.first().status = text;
    group.first().stopAfterStatus = checkAfterText;
    steps += group;
}

} // namespace bootforms
