#pragma once
#include "repair/app/QThreadDevicesLoad.h"
#include "common/DeviceLoadGate.h"
#include "ui/FramelessWindow.h"
#include "common/HotPlugWatcher.h"
#include "ui_WaitDlg.h"

#include <QDialog>

#include <functional>
#include <memory>

class QMovie;

namespace mendora {

// The start-up splash: runs the first device load, then makes the main window
// once and hides. It lives on, hidden, as the hub of every hot-plug reload.
class QWaitClass : public Frameless<QDialog>
{
    Q_OBJECT

public:
    using MakeWindow = std::function<QWidget*()>;

    // `load`, `makeMainWindow` and `settleMs` stand in for the program's own in tests.
    explicit QWaitClass(QWidget* parent = nullptr, QThreadDevicesLoad::Load load = {},
                        MakeWindow makeMainWindow = {}, int settleMs = 2000);
    ~QWaitClass() override;

    // Starts following disks being attached and removed.
    void WatchHotPlug();
    // A job or a bootable build has ended: a reload held back for it runs now.
    void OnJobEnded();

    QThreadDevicesLoad& Loader() { return m_loader; }
    QWidget* MainWindow() const { return m_pMainWindow; }
    // A load runs or is about to be started again.
    bool IsLoading() const { return m_gate.IsLoading(); }

signals:
    void IntimateToRefreshDrives();
    void WidgetDisable();
    void LoadStarted();

public slots:
    void OnLoadStarted();
    void OnInitialize();
    void GetDriveRefresh();
    // One notice per medium whose properties could not be read.
    void OnMediaWithoutProperties(const QStringList& registryNames);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartLoad();
    void OnLoadFinished();

    Ui_WaitDlg ui;
    DeviceLoadGate m_gate;
    QThreadDevicesLoad m_loader;
    QMovie* m_pMovie = nullptr;
    MakeWindow m_makeMainWindow;
    QWidget* m_pMainWindow = nullptr;
    bool m_refreshHeld = false;
    std::unique_ptr<HotPlugWatcher> m_autoRefresh;
};

} // namespace mendora
