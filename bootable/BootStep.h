#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class BootExecutor;

// Placeholders that may begin an argument of a step; the executor puts the
// request's folders in their place.
inline constexpr char kTargetRoot[] = "{target}"; // the erased volume's mount point
inline constexpr char kSystemRoot[] = "{system}"; // the running system's root
inline constexpr char kStage[] = "{stage}";       // private copy of the reserved items
inline constexpr char kBundle[] = "{bundle}";     // the product bundle
inline constexpr char kWork[] = "{work}";         // the build's private work folder (mode 0700)

// One step of a bootable build: a tool run with an argument template, with the
// status text before it, its stop checks, progress values and echo.
struct BootStep {
    enum class Kind {
        Tool,        // runs `tool` with the arguments
        FolderModes, // arguments: mode (octal) and a folder; every folder under it gets the mode, files keep theirs
        InProcess,   // runs `action` inside the build; false ends the build
        EmptyFiles,  // arguments: files on the target, each made (or left) empty; links are not followed
    };
    Kind kind = Kind::Tool;
    QString tool;
    QStringList arguments;
    QString status;               // sent before the step; empty: none
    bool stopAfterStatus = false;
    bool stopAfterCommand = true;
    int progressBefore = -1;      // -1: none
    int progressAfter = -1;
    bool echo = false;            // the command is written to standard output first
    bool required = true;         // false: a failure is named and the build goes on
    std::function<bool(BootExecutor&)> action;
};

// A step that runs `tool` with `arguments`, with or without a stop check after it.
inline BootStep ToolStep(const QString& tool, const QStringList& arguments, bool stopAfterCommand = true)
{
    BootStep step;
    step.tool = tool;
    step.arguments = arguments;
    step.stopAfterCommand = stopAfterCommand;
    return step;
}

// A step done inside the build (a folder, a file, the login hook), with or
// without a stop check after it.
inline BootStep InProcessStep(std::function<bool(BootExecutor&)> action, bool stopAfterCommand = true)
{
    BootStep step;
    step.kind = BootStep::Kind::InProcess;
    step.action = std::move(action);
    step.stopAfterCommand = stopAfterCommand;
    return step;
}

// What a build needs from the program that asks for it.
struct BootRequest {
    QString systemRoot = QStringLiteral("/");
    QString bundlePath;        // the product bundle, copied onto the target
    QString supportPath;       // the reserved items the build takes files from
    QString deviceIdentifier;  // the target volume's device ("disk2s1")
    QString volume;            // the target as the window names it, for the erase
    QString newVolumeName;     // the name the erase gives the target
    std::atomic<quint8>* stopFlag = nullptr;
    std::function<void(const QByteArray&)> echo; // where echoed commands go; unset: standard output
};
