/*
 * Keeps the schedule for update checks in the stored settings and starts the checks themselves,
 * either silently when the schedule says one is due or at the user's request. The settings fill
 * the check box and the interval list once, at construction; the Cancel button writes them back
 * and hides the dialog. Both kinds of check go through StartCheck, which creates a QCheckUpdate as
 * a child of the dialog. Dates come from `m_today`, so the schedule can run on a date set from
 * outside.
 */
#include "repair/app/PreferencesDialog.h"

#include "repair/app/CaptionDrag.h"
#include "repair/app/DialogParts.h"
#include "repair/app/TextFit.h"
#include "repair/app/ShellGlobals.h"
#include "update/QCheckUpdate.h"
#include "update/UpdateSchedule.h"

#include <QSettings>

namespace mendora {

namespace {

// Each read or write opens its own QSettings. The callers use it as a temporary, so it is
// destroyed at the end of their statement, and that destruction writes any pending change out.
std::unique_ptr<QSettings> OpenPreferences()
{
    return std::make_unique<QSettings>(QStringLiteral("corvane"), QStringLiteral("MendoraPreferences"));
}

const QString kComboStyle = QStringLiteral(
    "QComboBox {border-radius: 5px;;background: white;selection-background-color: rgb(12, 105, 218);font: 14pt;}"
    "QComboBox::drop-down {subcontrol-origin: padding;subcontrol-position: top right;width: 30px;"
    "border-left-width: 1px;border-left-color: #0C69DA;border-left-style: solid;border-top-right-radius: 3px;"
    "border-bottom-right-radius: 3px;background: #0C69DA;}"
    "QComboBox::down-arrow {image: url(:/images/downArrow.png);width: 50px; height 50px;}"
    "QComboBox QAbstractItemView { background: white; selection-background-color: lightgray; }");

} // namespace

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : Frameless<QDialog>(parent, CaptionStrip(38)), m_today([] { return QDate::currentDate(); })
{
    setupUi(this);
    setModal(true);
    setWindowFlags(Qt::FramelessWindowHint);
    CentreOverOwnerWhenShown(this);
    m_pNotice = std::make_unique<InformationClass>();
    OnInit();
    // Must follow OnInit: the interval list needs its entries before an index can be selected in
    // it.
    ByDefaultSettings();
}

void PreferencesDialog::OnInit()
{
    AddCaptionTitle(label, tr("Update"), QSize(484, 38));
    CancelButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Cont_Saving_normal.png")));
    CheckUpdateButton->setStyleSheet(PictureButtonStyle(QStringLiteral("Cont_Saving_normal.png")));
    comboBoxUpdates->setStyleSheet(kComboStyle);
    connect(CancelButton, &QPushButton::clicked, this, &PreferencesDialog::OnCancelButton);
    connect(CheckUpdateButton, &QPushButton::clicked, this, &PreferencesDialog::CheckUpdate);
    connect(CheckForUpdateCheckBox, &QCheckBox::stateChanged, this, &PreferencesDialog::OnCheckUpdateChange);
    // The order matters, because the row number itself is stored as the interval: 0 is Daily, 1
    // Weekly, 2 Monthly. Reordering the entries would change the meaning of schedules already
    // saved.
    comboBoxUpdates->addItems({tr("Daily"), tr("Weekly"), tr("Monthly")});
    comboBoxUpdates->setEnabled(false);
    FitAllTexts(this);
}

void PreferencesDialog::ByDefaultSettings()
{
    const UpdateSchedule schedule = ReadUpdateSchedule(*OpenPreferences());
    CheckForUpdateCheckBox->setChecked(schedule.on);
    comboBoxUpdates->setEnabled(schedule.on);
    if (schedule.on)
        comboBoxUpdates->setCurrentIndex(schedule.interval);
}

void PreferencesDialog::OnCheckUpdateChange(int state)
{
    // The state is a Qt::CheckState, in which 0 is unchecked, so the list can be used just while
    // the box is ticked.
    comboBoxUpdates->setEnabled(state != 0);
}

void PreferencesDialog::OnCancelButton()
{
    // Nothing is stored while the user changes the widgets; this press is where the choice is
    // saved, together with today's date.
    StoreUpdateSchedule(*OpenPreferences(), CheckForUpdateCheckBox->isChecked(), comboBoxUpdates->currentIndex(),
                        m_today());
    hide();
}

void PreferencesDialog::StartCheck(bool userAsked)
{
    // The pointer follows the check started last. An earlier one that still exists stays a child
    // of the dialog and is deleted with it at the latest.
    m_pCheckUpdate = new QCheckUpdate(this, userAsked, RepairProduct(strPlistPath));
    m_pCheckUpdate->hide();
}

void PreferencesDialog::CheckUpdate()
{
    // The dialog stays open under the check's message: the user goes on from it.
    StartCheck(true);
    // Connected for a requested check alone, so a scheduled one that finds nothing newer shows no
    // message from here.
    connect(m_pCheckUpdate, &QCheckUpdate::NoUpdates, this, &PreferencesDialog::OnNoUpdateAvailable);
}

void PreferencesDialog::OnNoUpdateAvailable()
{
    // Asks the check that sent the signal, not `m_pCheckUpdate`, which may already point to a
    // later one. Without a sender the error stays empty and the notice reads as "no updates".
    auto* check = qobject_cast<QCheckUpdate*>(sender());
    const QString error = check ? check->Error() : QString();
    // A check that could not ask the server must not claim that nothing is newer.
    m_pNotice->ShowNotice(error.isEmpty()
                              ? tr("No updates available. Your software has latest updates installed.")
                              : tr("Could not check for updates. ") + error);
    CheckUpdateButton->setEnabled(true);
}

void PreferencesDialog::OnCheckUpdateInitially()
{
    OnPeriodicallyCheckUpdate();
}

void PreferencesDialog::OnPeriodicallyCheckUpdate()
{
    CheckUpdateButton->setEnabled(true);
    if (IsUpdateCheckDue(ReadUpdateSchedule(*OpenPreferences()), m_today()))
        StartCheck(false);
}

} // namespace mendora
