#pragma once
#include "bootable/BootStep.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

class RunningCommands;

// A property list the build writes on the target: its path under the target
// root, one key and its text.
struct BootMarker {
    QString path;
    QString key;
    QString text;
};

// Runs the steps of one bootable build for one request: fills in the templates,
// keeps every write under the target (or the private stage), never copies a
// host secret, checks each tool's exit status and the stop flag.
class BootExecutor
{
    Q_DECLARE_TR_FUNCTIONS(BootExecutor)

public:
    struct Reports {
        std::function<void(const QString&)> status;
        std::function<void(uint)> progress;
        std::function<void(const QString&)> skipped; // an item the build passed over, and why
    };

    BootExecutor(const BootRequest& request, RunningCommands* running, Reports reports);

    const BootRequest& Request() const { return m_request; }
    bool Stopped() const;
    // Keeps the first reason; always false, so a caller can return it.
    bool Fail(const QString& reason);
    const QString& Failure() const { return m_failure; }

    // The erased volume's mount point; steps that address {target} need it.
    void SetTarget(const QString& root) { m_target = root; }
    const QString& Target() const { return m_target; }

    // Runs one step; false when the build must end (stopped, or Failure() says why).
    bool Run(const BootStep& step);
    bool RunAll(const QList<BootStep>& steps);

    // Folders under the target (with their parents).
    bool MakeFolders(const QStringList& paths);
    // The home folders of `userName` (a sanitised name) on the target, or root's desktop.
    bool MakeHome(const QString& userName);
    bool WriteMarkers(const QList<BootMarker>& markers);

private:
    bool Expand(const BootStep& step, QStringList* args);
    QString Placed(const QString& arg) const;
    bool Contained(const QString& path) const;
    bool FolderModes(const QStringList& args);

    BootRequest m_request;
    RunningCommands* m_running;
    Reports m_reports;
    QString m_target;
    QString m_failure;
};
