#pragma once
#include "bootable/BootStep.h"

#include <QCoreApplication>
#include <QString>
#include <QPair>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;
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
    ~BootExecutor();

    const BootRequest& Request() const { return m_request; }
    bool Stopped() const;
    // Keeps the first reason; always false, so a caller can return it.
    bool Fail(const QString& reason);
    const QString& Failure() const { return m_failure; }

    // Before anything is written: the request names a device, a plain new name and a
    // bundle, and every one of `tools` (with the erase's diskutil) resolves to one
    // that can act here; false names what does not.
    bool Preflight(const QStringList& tools);
    static QStringList ToolsOf(const QList<BootStep>& steps);

    // Sends `status`, erases the volume under its new name and checks the result:
    // the device's volume must now be mounted at the volumes root's folder of that
    // name, which then becomes the target. Anything else ends the build before a write.
    bool EraseTarget(const QString& status, bool echo);
    const QString& Target() const { return m_target; }

    // A private copy (mode 0700, off the target and the bundle) of the request's
    // reserved items, for the steps that address {stage}: those may change modes
    // and owners without touching the bundle. Also the empty private work folder
    // (mode 0700) of the steps that address {work}. Both go with the executor.
    bool PrepareStage();
    // False, naming it, when the request's reserved items lack the folder `release`.
    bool HasReserved(const QString& release);
    // False, naming them, when the reserved items folder or any reserved item the
    // steps copy is missing: checked before the erase.
    bool HasReservedSources(const QList<BootStep>& steps);

    // Runs one step; false when the build must end (stopped, or Failure() says why).
    bool Run(const BootStep& step);
    bool RunAll(const QList<BootStep>& steps);

    // Folders under the target (with their parents).
    bool MakeFolders(const QStringList& paths);
    // The home folders of the console user `userName` on the target, or root's
    // desktop; a name that is empty or that the name sanitiser would change makes
    // no folder and is named as passed over.
    bool MakeHome(const QString& userName);
    bool WriteMarkers(const QList<BootMarker>& markers);
    // A file of `size` zero bytes at `path` under the target.
    bool WriteSizedFile(const QString& path, qint64 size);

private:
    bool Expand(const BootStep& step, QStringList* args);
    bool KeepSource(const QString& arg, const QString& placed);
    static int SourceCount(const BootStep& step);
    QString CopyDestination(const BootStep& step, const QString& source, int sources) const;
    // The system folders of the step that hold host secrets, each copied by rsync without them.
    bool CopyWithoutSecrets(const BootStep& step, int sources);
    QString Placed(const QString& arg) const;
    bool Contained(const QString& path) const;
    bool FolderModes(const QStringList& args);
    bool EmptyFiles(const QStringList& files);
    void Echo(const QString& tool, const QStringList& args) const;
    void Skip(const QString& item, const QString& why);
    static QStringList ShippedPlaces(const QList<BootStep>& steps);

    BootRequest m_request;
    RunningCommands* m_running;
    Reports m_reports;
    QString m_target;
    std::unique_ptr<QTemporaryDir> m_stage;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_failure;
    QList<QPair<QString, QString>> m_secretless;   // placed folder, its path from the system root
    QStringList m_shippedPlaces;   // what the running steps fill from the reserved items, from the target root
};
