#pragma once
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/engine/app/QThreadDevicesLoad.h"
#include "ui_WaitDlg.h"

#include <QDialog>

class QMovie;
class QTimer;

// The start-up splash. It fades in, starts the hot-plug thread and the first
// device load, tells the windows to reload their drive lists, fades out and,
// the first time, opens the home window. It lives until the program ends and
// runs every later hot-plug reload the same way, hidden.
class QWaitClass : public QDialog
{
    Q_OBJECT

public:
    explicit QWaitClass(QWidget* parent = nullptr);
    ~QWaitClass() override;

    QThreadDevicesLoad& DevicesLoad() { return m_devicesLoad; }

signals:
    void WidgetDisable();
    void IntimateToRefreshDrives();

public slots:
    void GetDriveRefresh();

private slots:
    void OnInitialize();
    void OnTimerSlot();
    void OnTimerLoadSlot();
    void OnLoadFinished();
    void OnMediaWithoutSize(const QStringList& registryNames);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartLoad();
    void CreateHomeWindow();

    Ui_WaitDlg ui;
    QThreadDevicesLoad m_devicesLoad;
    QMovie* m_pMovie = nullptr;
    QAutoRefreshDriveThread m_autoRefresh;
    QPoint m_dragOffset;
    QTimer* m_pFadeOutTimer = nullptr;
    QTimer* m_pLoadTimer = nullptr;
    float m_fadeOut = 0.0f;
    float m_fadeIn = 0.0f;
};
