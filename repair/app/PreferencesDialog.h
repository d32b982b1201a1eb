#pragma once
#include "repair/app/MessageDialogs.h"
#include "ui/FramelessWindow.h"
#include "ui_PreferencesDlg.h"

#include <QDate>

#include <functional>
#include <memory>

class QCheckUpdate;

namespace mendora {

// The repair program's preferences: whether and how often it looks for a newer
// version at start-up, and a check on request.
class PreferencesDialog : public Frameless<QDialog>, public Ui_PreferencesDlg
{
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget* parent = nullptr);

    void OnInit();
    void ByDefaultSettings();
    // Once per program start: a silent check when the schedule says so.
    void OnCheckUpdateInitially();
    void OnPeriodicallyCheckUpdate();

    // The date the schedule works with; the tests set their own.
    void SetClock(std::function<QDate()> today) { m_today = std::move(today); }
    QCheckUpdate* LastCheck() const { return m_pCheckUpdate; }
    InformationClass& Notice() const { return *m_pNotice; }

public slots:
    void CheckUpdate();
    void OnCancelButton();
    void OnCheckUpdateChange(int state);
    void OnNoUpdateAvailable();

private:
    void StartCheck(bool userAsked);

    std::function<QDate()> m_today;
    std::unique_ptr<InformationClass> m_pNotice; // a window of its own
    QCheckUpdate* m_pCheckUpdate = nullptr; // the check started last; a child of the dialog
};

} // namespace mendora
