// The bootable USB window and the thread that runs its build.
#pragma once
#include "ui/FramelessWindow.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/bootable/ThreadBootableTool.h"
#include "ui_CreateBootableWidget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

class QTimer;

// Prepares a USB drive from which the machine boots into the recovery program:
// lists the external volumes that qualify, checks size and system release, asks
// before erasing, runs the build and shows its progress, outcome and Stop.
class QCreateBootable : public Frameless<QDialog>, public Ui_CreateBootableWidget
{
    Q_OBJECT

public:
    explicit QCreateBootable(QWidget* parent = nullptr);
    ~QCreateBootable() override;

    // What the home window's command does: list the volumes (reloading the
    // drive list first after a build) and show the window.
    void Open();
    void RefreshDriveList();

public slots:
    void OnLoadingDrive();

private slots:
    void GetProgress();
    void OnStartUpHint();
    void OnSetMaxProgress(uint maximum);
    void OnFinishProgress();
    void OnCreateBootableDVD();
    void OnCopyInfo(QString text);
    void OnDataCopyFinish();
    void OnDataCopyStart();
    void OnStop();
    void OnDataCopyAbort();
    void OnDataCopyFailed(QString reason);
    void OnSelectVolume(int index);
    void OnWidgetDisable();

private:
    bool StartIfSupportedRelease();
    void StartBuildThread();
    void GetRunningProcessList();
    void ShowUsedSize(qint64 used);
    void ShowEnded();

    ThreadBootableTool m_BootableThread;
    QThreadLoad m_DriveLoadThread;
    QString m_strSelectedMountPath;
    QHash<unsigned int, QString> m_MountPathByIndex;
    QHash<unsigned int, QString> m_DeviceByIndex;
    QString m_strSelectedDevice;
    QHash<unsigned int, qint64> m_VolumeSizeByIndex;
    qint64 m_llSelectedSize = 0;
    unsigned int m_uMaxProgress = 0;
    QElapsedTimer m_StartTime;
    QTimer* m_pProgressTimer = nullptr;
    QThread* m_pMeasure = nullptr;
    QList<qint64> listProcessID;
};
