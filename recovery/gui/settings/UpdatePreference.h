#pragma once
#include "ui/FramelessWindow.h"
#include "ui_UpdateDlg.h"

#include <QDate>

#include <functional>

class QCheckUpdate;

// The "Check for Updates" dialog: the schedule of the automatic update check,
// the check at start-up when it is due, and the check on request.
class UpdatePreference : public Frameless<QDialog>, private Ui_UpdateDlg
{
    Q_OBJECT

public:
    explicit UpdatePreference(QWidget* parent = nullptr);

    // Once per program start: runs a silent check when the schedule says so.
    void OnCheckUpdateInitially();
    void OnPeriodicallyCheckUpdate();

    // The date the schedule works with; the tests set their own.
    void SetClock(std::function<QDate()> today) { m_today = std::move(today); }
    QCheckUpdate* LastCheck() const { return m_pCheckUpdate; }

public slots:
    void SetFinalUpdateSettings();

private slots:
    void CheckUpdate();
    void OnCheckUpdateChange(int state);
    void OnNoUpdateAvailable();

private:
    void WriteDefaultSettings();
    void OnInit();

    std::function<QDate()> m_today;
    QCheckUpdate* m_pCheckUpdate = nullptr; // the check started last; a child of the dialog
};
