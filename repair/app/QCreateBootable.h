#pragma once
#include <QDialog>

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

signals:
    void NoUSBFound();
    void DisabledButton();
    void EnabledButton();
};

} // namespace mendora
