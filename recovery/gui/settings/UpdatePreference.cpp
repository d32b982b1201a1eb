#include "recovery/gui/settings/UpdatePreference.h"

#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/QCheckUpdate.h"
#include "update/UpdateSchedule.h"

#include <QSettings>

UpdatePreference::UpdatePreference(QWidget* parent)
    : Frameless<QDialog>(parent), m_today([] { return QDate::currentDate(); })
{
    setupUi(this);
    connect(CheckUpdateButton, &QPushButton::clicked, this, &UpdatePreference::CheckUpdate);
    connect(CheckForUpdateCheckBox, &QCheckBox::stateChanged, this, &UpdatePreference::OnCheckUpdateChange);
    connect(CloseButton, &QPushButton::clicked, this, &UpdatePreference::SetFinalUpdateSettings);
    WriteDefaultSettings();
    OnInit();
    SetUpFramelessDialog(this, m_pTitleLabel, m_pBackgroundFrame, tr("Update"));
    const QString buttonText = QStringLiteral("QPushButton{color: rgb(255, 255, 255);}"
                                              "QPushButton:disabled{color: rgb(106, 104, 100);}");
    CloseButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveSmall.png")) + buttonText);
    CheckUpdateButton->setStyleSheet(ButtonStyle(QStringLiteral("img_NotActiveMedium.png")) + buttonText);
    CheckForUpdateCheckBox->setStyleSheet(CheckBoxStyle() + QStringLiteral("QCheckBox{color: rgb(255, 255, 255);}"
                                                                           "QCheckBox:disabled{color: rgb(69, 69, 69);}"));
    UpdateDescLabel->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
}

void UpdatePreference::WriteDefaultSettings()
{
    ::WriteDefaultSettings(*OpenScheduleStore(), m_today());
}

void UpdatePreference::OnInit()
{
    comboBoxUpdates->addItems({tr("Daily"), tr("Weekly"), tr("Monthly")});
    const UpdateSchedule schedule = ReadUpdateSchedule(*OpenScheduleStore());
    comboBoxUpdates->setCurrentIndex(schedule.interval);
    CheckForUpdateCheckBox->setChecked(schedule.on);
    comboBoxUpdates->setEnabled(schedule.on);
}

void UpdatePreference::OnCheckUpdateInitially()
{
    OnPeriodicallyCheckUpdate();
}

void UpdatePreference::OnPeriodicallyCheckUpdate()
{
    if (!IsUpdateCheckDue(ReadUpdateSchedule(*OpenScheduleStore()), m_today()))
        return;
    auto* check = new QCheckUpdate(this, false, RecoveryProduct());
    check->hide();
}

void UpdatePreference::CheckUpdate()
{
    m_pCheckUpdate = new QCheckUpdate(this, true, RecoveryProduct());
    connect(m_pCheckUpdate, &QCheckUpdate::NoUpdates, this, &UpdatePreference::OnNoUpdateAvailable);
    m_pCheckUpdate->hide();
}

void UpdatePreference::OnNoUpdateAvailable()
{
    auto* check = qobject_cast<QCheckUpdate*>(sender());
    const QString error = check ? check->Error() : QString();
    // A check that could not ask the server must not claim that nothing is newer.
    App().ShowMessage(2, error.isEmpty() ? tr("Your Software has all latest updates installed.")
                                         : tr("Could not check for updates. ") + error, 1);
}

void UpdatePreference::SetFinalUpdateSettings()
{
    StoreUpdateSchedule(*OpenScheduleStore(), CheckForUpdateCheckBox->isChecked(), comboBoxUpdates->currentIndex(),
                        m_today());
    close();
}

void UpdatePreference::OnCheckUpdateChange(int state)
{
    comboBoxUpdates->setEnabled(state != 0);
}
