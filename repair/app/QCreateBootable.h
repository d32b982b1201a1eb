#pragma once
#include "bootable/RunningCommands.h"

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace mendora {

// The repair page's bootable-volume panel, reduced to the widgets and signals the
// page and the main window name; the builder itself fills it.
class QCreateBootable : public QDialog
{
    Q_OBJECT

public:
    explicit QCreateBootable(QWidget* parent = nullptr);

    QPushButton* StopButton;
    QPushButton* RetrieveBtn;
    QLabel* DriveInfoLabel;
    QProgressBar* progressBar;
    QPushButton* StartButton;

    // The commands the builder runs now, by the ids it recorded: what its stop ends.
    QList<qint64> RunningCommands() const { return m_Running.Ids(); }
    // What the builder hands RunTool to record each command's id.
    std::function<void(qint64)> RunningRecorder() { return m_Running.Recorder(); }

signals:
    void NoUSBFound();
    void DisabledButton();
    void EnabledButton();

private:
    ::RunningCommands m_Running;
};

} // namespace mendora
