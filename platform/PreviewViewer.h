#pragma once
#include <QObject>
#include <QString>

class QProcess;

// The desktop viewer a previewed file is handed to: a program started with the
// file's path as its only argument, never through a shell, and not waited for.
// At most one runs: showing a file ends the viewer of the one before, and only
// the process this object started is ever ended, by its own handle.
class PreviewViewer : public QObject
{
    Q_OBJECT

public:
    explicit PreviewViewer(QObject* parent = nullptr);
    ~PreviewViewer() override;

    // False when the program could not be started.
    bool Show(const QString& program, const QString& path);
    // Ends the viewer we started, if it still runs; waits a bounded moment only.
    void End();
    // The viewer's process id while it runs, else 0.
    qint64 ProcessId() const;

private:
    QProcess* m_pProcess = nullptr;
};
