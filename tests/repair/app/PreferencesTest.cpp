/*
 * Drives the real preferences dialog through its widgets and checks what it saves, when a start-up
 * begins an update check and what the user is told. The schedule tests save through one dialog and
 * read back through another, so state passes between them only in the QSettings store, and an
 * injected clock supplies the date. The fixture tests add a local server and a configuration file
 * named by the global strPlistPath. Store, path and version records outlive a test, so they are
 * cleared around it.
 */
#include "ScopeGuards.h"
#include "repair/app/PreferencesDialog.h"

#include "TestSupport.h"
#include "UpdateTestServer.h"

#include "common/PropertyList.h"
#include "repair/app/ShellGlobals.h"
#include "repair/app/StartUp.h"
#include "update/QCheckUpdate.h"
#include "update/UpdateProtocol.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// Opens the store anew on each call. The temporary writes its changes out when it is destroyed at
// the end of the statement, so a dialog built on the next line already sees them.
QSettings Store()
{
    return QSettings(QStringLiteral("corvane"), QStringLiteral("MendoraPreferences"));
}

// Each test starts and ends with an empty store and no configuration.
struct FreshPreferences {
    FreshPreferences()
    {
        Store().clear();
        strPlistPath.clear();
    }
    ~FreshPreferences()
    {
        Store().clear();
        strPlistPath.clear();
    }
};

// Saves a schedule through the dialog as a user would on `day`.
void SaveSchedule(const QDate& day, bool on, const QString& interval)
{
    // The dialog lives only for this call, so a later one can know the schedule only from the
    // store.
    PreferencesDialog dialog;
    dialog.SetClock([day] { return day; });
    dialog.CheckForUpdateCheckBox->setChecked(on);
    dialog.comboBoxUpdates->setCurrentText(interval);
    // CancelButton is the button that saves here: the callers find the schedule in the store after
    // this click, and the dialog hides.
    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.isHidden());
}

// Whether a start-up on `day` starts a check.
bool ChecksAtStartUp(const QDate& day)
{
    // A new dialog has no check yet, so a non-null LastCheck() can come only from the start-up
    // call. The clock has to be set before that call, which decides by the date.
    PreferencesDialog dialog;
    dialog.SetClock([day] { return day; });
    dialog.OnCheckUpdateInitially();
    return dialog.LastCheck() != nullptr;
}

TEST(RepairPreferences, AnEmptyStoreShowsDailyUntickedAndNeverChecks)
{
    FreshPreferences fresh;
    PreferencesDialog dialog;
    EXPECT_FALSE(dialog.CheckForUpdateCheckBox->isChecked());
    EXPECT_FALSE(dialog.comboBoxUpdates->isEnabled());
    EXPECT_EQ(dialog.comboBoxUpdates->currentText(), QStringLiteral("Daily"));
    // Asked before the box is ticked below, so it covers merely opening the dialog.
    EXPECT_TRUE(Store().allKeys().isEmpty()) << "nothing writes defaults";
    EXPECT_FALSE(ChecksAtStartUp(QDate(2026, 12, 18)));
    dialog.CheckForUpdateCheckBox->setChecked(true);
    EXPECT_TRUE(dialog.comboBoxUpdates->isEnabled());
}

// A schedule saved on one day, start-ups on others.
TEST(RepairPreferences, StartUpChecksFollowTheSavedSchedule)
{
    const QDate tuesday(2026, 12, 15), friday(2026, 12, 18);
    // The monthly case on the 31st shows that short months are skipped, not moved to their last
    // day: 28 February and 30 April give no check, 31 March does. Weekly goes by the weekday of
    // the save: from Tuesday the 15th, the 22nd checks and the 23rd does not.
    const struct {
        const char* what;
        QDate saved;
        const char* interval;
        bool on;
        QList<QPair<QDate, bool>> startUps;
    } cases[] = {
        {"monthly on the 31st", QDate(2026, 1, 31), "Monthly", true,
         {{QDate(2026, 2, 28), false}, {QDate(2026, 4, 30), false}, {QDate(2026, 3, 31), true}}},
        {"monthly on the 15th, no catch-up", QDate(2026, 1, 15), "Monthly", true,
         {{QDate(2026, 2, 15), true}, {QDate(2026, 2, 16), false}}},
        {"weekly on a Tuesday", tuesday, "Weekly", true,
         {{tuesday.addDays(7), true}, {tuesday.addDays(8), false}, {friday, false}}},
        {"weekly saved again on a Friday", friday, "Weekly", true,
         {{friday.addDays(7), true}, {tuesday.addDays(7), false}}},
        {"daily", tuesday, "Daily", true, {{tuesday, true}, {friday, true}, {QDate(2027, 2, 1), true}}},
        {"unticked", tuesday, "Daily", false, {{tuesday, false}, {friday, false}}},
    };
    // One store serves all the cases, so each save replaces the schedule before it. The Friday
    // case relies on this: saved after the Tuesday one, it must check on the 25th and no longer on
    // the 22nd.
    FreshPreferences fresh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveSchedule(c.saved, c.on, QString::fromLatin1(c.interval));
        EXPECT_EQ(Store().value("CheckForUpdate").toBool(), c.on);
        for (const auto& [day, checks] : c.startUps)
            EXPECT_EQ(ChecksAtStartUp(day), checks) << day.toString(Qt::ISODate).toStdString();
        PreferencesDialog reopened;
        EXPECT_EQ(reopened.CheckForUpdateCheckBox->isChecked(), c.on);
        // With the check off, the interval shown is left open.
        if (c.on) {
            EXPECT_EQ(reopened.comboBoxUpdates->currentText(), QString::fromLatin1(c.interval));
        }
    }
}

// A store written by an older version holds the interval's text; a text that names
// no interval (another language) turns the check off rather than showing it on.
TEST(RepairPreferences, StoredIntervalTextsStillRead)
{
    const struct {
        const char* stored;
        bool on;
        const char* shown;
        bool checksOnThe15th;
    } cases[] = {
        {"Monthly", true, "Monthly", true},
        {"Weekly", true, "Weekly", false}, // 2026-12-15 is a Tuesday, the anchor is 15
        {"Mensuel", false, "Daily", false},
    };
    FreshPreferences fresh;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store().setValue("UpdateInterval", QString::fromLatin1(c.stored));
        Store().setValue("CheckForUpdate", true);
        // The same anchor is read by interval: Monthly takes 15 as the day of the month, which
        // matches 15 December, while Weekly compares it with a weekday number, and Tuesday is 2.
        Store().setValue("LastUpdateCheck", QStringLiteral("15"));
        PreferencesDialog dialog;
        EXPECT_EQ(dialog.CheckForUpdateCheckBox->isChecked(), c.on);
        EXPECT_EQ(dialog.comboBoxUpdates->currentText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(ChecksAtStartUp(QDate(2026, 12, 15)), c.checksOnThe15th);
    }
}

// A fake update server whose published version is the running one.
class RepairUpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(m_server.error().isEmpty()) << m_server.error().toStdString();
        WriteConfiguration(m_dir.file("Mendora.plist"));
        strPlistPath = m_dir.file("Mendora.plist");
        OpenVersionStore(RepairProduct())->clear();
    }
    // Takes the path so that a test can place a second configuration elsewhere. It returns void
    // because ASSERT_TRUE needs that.
    void WriteConfiguration(const QString& path)
    {
        PropertyList plist(path);
        plist.SetValue(QStringLiteral("UpdateLink"), m_server.Link());
        plist.SetValue(QStringLiteral("UpdateCheckOverHttp"), true);
        ASSERT_TRUE(plist.Save());
    }
    void TearDown() override
    {
        // The version store and the version text file are separate from the preferences, so
        // FreshPreferences does not clear them.
        OpenVersionStore(RepairProduct())->clear();
        QFile::remove(VersionTxtPath(RepairProduct()));
    }

    // Declared first and so destroyed last: the preferences and strPlistPath are cleared after the
    // server and the directory are gone.
    FreshPreferences m_fresh;
    UpdateTestServer m_server{false};
    TempDir m_dir;
};

TEST_F(RepairUpdateCheck, CheckOnRequestSaysWhatItFound)
{
    const struct {
        const char* what;
        UpdateTestServer::Reply reply;
        const char* notice;
    } cases[] = {
        {"nothing newer", {200, "OK", "3.0.0.0\n"},
         "No updates available. Your software has latest updates installed."},
        {"the check failed", {404, "Not Found", {}}, "Could not check for updates. Failed: Not Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.Put(QStringLiteral("/updates/Mendora.txt"), c.reply);
        PreferencesDialog dialog;
        dialog.show();
        QTest::mouseClick(dialog.CheckUpdateButton, Qt::LeftButton);
        // The reply arrives through the event loop, which qWaitFor keeps running for up to 20
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Notice().isVisible(); }, 20000));
        EXPECT_TRUE(dialog.isVisible()) << "the preferences closed under their message";
        EXPECT_EQ(dialog.Notice().Info_lbl->text(), QString::fromLatin1(c.notice));
        // With nothing to offer, the notice has a single button: YesButton is hidden and NoButton
        // reads OK.
        EXPECT_FALSE(dialog.Notice().YesButton->isVisible());
        EXPECT_EQ(dialog.Notice().NoButton->text(), QStringLiteral("OK"));
        EXPECT_EQ(dialog.LastCheck()->Offer(), nullptr);
        QTest::mouseClick(dialog.Notice().NoButton, Qt::LeftButton);
        EXPECT_FALSE(dialog.Notice().isVisible());
        EXPECT_TRUE(dialog.isVisible());
    }
}

// The update check reads the configuration where it is installed: the enclosing
// product's resources that start-up names, not the program's own bundle.
TEST_F(RepairUpdateCheck, ReadsTheConfigurationStartUpFound)
{
    const QString product = m_dir.file("K.app/Contents/Library/Products/Repair/Current/KR.app/Contents/Resources");
    ASSERT_TRUE(QDir().mkpath(product));
    WriteConfiguration(product + QStringLiteral("/Mendora.plist"));
    // Each global is guarded with its own current value, to have it back after StoreStartUpPaths.
    // strPlistPath needs no guard, as FreshPreferences clears it.
    const ScopedValue<QString> launcher(strKeswoldLauncherName, strKeswoldLauncherName);
    const ScopedValue<QString> help(HelpFilePath, HelpFilePath);
    // The program's directory lies three levels below the product's resources, where the
    // configuration was written.
    StoreStartUpPaths(product + QStringLiteral("/Mendora.app/Contents/MacOS"));
    // Both configurations name the same server, so the one from SetUp must go: a request can then
    // come only from the product's file.
    QFile::remove(m_dir.file("Mendora.plist"));
    m_server.Put(QStringLiteral("/updates/Mendora.txt"), "3.0.0.0\n");

    PreferencesDialog dialog;
    dialog.show();
    QTest::mouseClick(dialog.CheckUpdateButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.Notice().isVisible(); }, 20000));
    EXPECT_EQ(m_server.Requests(), QList<QString>{QStringLiteral("/updates/Mendora.txt")});
    EXPECT_EQ(dialog.LastCheck()->Error(), QString());
}

TEST_F(RepairUpdateCheck, AStartUpCheckThatFindsNothingStaysSilent)
{
    m_server.Put(QStringLiteral("/updates/Mendora.txt"), "3.0.0.0\n");
    SaveSchedule(QDate(2026, 12, 18), true, QStringLiteral("Daily"));
    PreferencesDialog dialog;
    // No clock is set on this dialog, so it goes by its default one. The Daily schedule makes the
    // check due whatever the day.
    dialog.OnCheckUpdateInitially();
    QCheckUpdate* check = dialog.LastCheck();
    ASSERT_NE(check, nullptr);
    // A silent check shows no notice to wait for, so the test waits for the check itself.
    ASSERT_TRUE(QTest::qWaitFor([check] { return check->IsDone(); }, 20000));
    // The one request shows that the silence follows a check that reached the server, not one that
    // never ran.
    EXPECT_EQ(m_server.Requests(), QList<QString>{QStringLiteral("/updates/Mendora.txt")});
    EXPECT_TRUE(check->Error().isEmpty());
    EXPECT_FALSE(dialog.Notice().isVisible());
    EXPECT_EQ(check->Offer(), nullptr);
}

} // namespace
