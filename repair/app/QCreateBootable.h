#pragma once
#include <QStringList>
#include "repair/app/BootableDevicesLoad.h"
#include "repair/engine/ThreadBootableTool.h"
#include "ui_CreateBootableWidget.h"

#include <QDialog>
#include <QHash>

#include <atomic>
#include <functional>

class QMovie;
class QThread;
class QTimer;

namespace mendora {

class BootableSuccess;
class InformationClass;

// The repair page's panel that turns an external USB volume into a bootable
// copy of the running system: lists the volumes, refuses a volume too small or
// a system no procedure builds before it asks to erase, runs the build and
// shows its texts, progress and outcome.
class QCreateBootable : public QDialog, public Ui_CreateBootableWidget
{
    Q_OBJECT

public:
    // Starts a release procedure; tests put a spy in place of the thread's start method.
    using Starter = std::function<bool(ThreadBootableTool::StartMethod, const BootRequest&)>;

    explicit QCreateBootable(QWidget* parent = nullptr);
    ~QCreateBootable() override;

    // Starts loading the USB volume list.
    void OnDriveInit();
    // The stop the repair page asks for after its confirmation: ends the
    // build's own running commands and raises its stop flag.
    void StopBuild();

    // Where builds take the product bundle and the reserved items from;
    // by default those of the installed program.
    void SetBuildSources(const QString& bundlePath, const QString& supportPath);
    void SetStarter(Starter starter);
    // What the next USB list loads gather; by default the program's own discovery.
    void SetDevicesLoad(BootableDevicesLoad::Load load) { m_DevicesLoad.SetLoad(std::move(load)); }
    ThreadBootableTool& BuildThread() { return m_ThreadBootableTool; }
    InformationClass* InfoDialog() const { return m_pInfoDlg; }
    BootableSuccess* SuccessDialog() const { return m_pBootableSuccess; }

signals:
    void WidgetDisable();
    void IntimateToRefreshDrives();
    void NoUSBFound();
    void EnabledButton();
    void DisabledButton();

public slots:
    void OnLoadingDrive();
    void OnCreateBootableDVD();
    void GetDriveRefresh();

private slots:
    void OnSetMaxProgress(uint maximum);
    void OnSetProgressValue(uint value);
    void OnCopyInfo(QString text);
    void OnDataCopyFinish();
    void OnDataCopyStart();
    void OnDataCopyAbort();
    void OnDataCopyFailed(QString reason);
    // An item the build passed over: listed at its end in place of the success.
    void OnItemSkipped(QString item);
    void OnSelectVolume(int index);
    void OnWidgetDisable();
    void OnInitialize();
    void GetProgress();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetLayout();
    void OnInit();
    void SetInfoText(const QString& text, int pointSize);
    BootRequest Request() const;
    // The device check at "Yes", off the GUI thread; the build starts when it holds.
    void StartWhenDeviceUnchanged(ThreadBootableTool::StartMethod start);
    void BuildEnded();

    BootableSuccess* m_pBootableSuccess = nullptr;
    // Before the thread, which may still raise it while it is destroyed.
    mutable std::atomic<quint8> m_StopFlag{0}; // the build reads it through the request
    ThreadBootableTool m_ThreadBootableTool;
    BootableDevicesLoad m_DevicesLoad;
    QTimer* m_pProgressTimer = nullptr;
    QMovie* m_pLoadingMovie = nullptr;
    QString m_strSelectedVolume;
    QString m_strSelectedDevice;
    QHash<unsigned int, QString> m_hashMountPoint;
    QHash<unsigned int, QString> m_hashDevice;
    QHash<unsigned int, long long> m_hashVolumeSize;
    long long m_llSelectedVolumeSize = 0;
    InformationClass* m_pInfoDlg = nullptr;
    QStringList m_Skipped;   // what the running build left out, and why
    QString m_strBundlePath;
    QString m_strSupportPath;
    Starter m_Starter;
    QThread* m_pDeviceCheck = nullptr;
    bool m_bMeasured = false; // a system copy, whose progress the panel measures
};

} // namespace mendora
