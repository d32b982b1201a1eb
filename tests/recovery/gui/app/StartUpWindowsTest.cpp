#include "DriveLoadWait.h"
#include "GuiTestSupport.h"
#include "../../../platform/FakeSysfs.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "common/DeviceLoadGate.h"
#include "common/Drive.h"
#include "common/DriveList.h"
#include "recovery/engine/app/DriveInsertEjectInfo.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/gui/app/FirstRunAgreement.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MainWindow.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "recovery/gui/app/QWaitClass.h"
#include "ui/PathText.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

QSettings Preferences()
{
    return QSettings(QStringLiteral("corvane"), QStringLiteral("KGZPreferences"));
}

int HomeWindows()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w == static_cast<QWidget*>(App().m_pHomeWindow))
            ++count;
    return count;
}

// The splash on a machine without disks, with no pause before each load.
class Splash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("SALVORA_SYSFS_ROOT", sysfs.path().toUtf8());
        splash.DevicesLoad().m_settleMs = 0;
        splash.show();
    }
    void TearDown() override
    {
        qunsetenv("SALVORA_SYSFS_ROOT");
        App().bOpticalScanRunning = 0;
        delete App().m_pHomeWindow;
        App().m_pHomeWindow = nullptr;
        App().bHomeWindowCreated = 0;
        ReleaseStartUpObjects();
    }

    bool LoadsDone() const
    {
        return !DeviceLoads().IsLoading() && !const_cast<Splash*>(this)->splash.DevicesLoad().isRunning();
    }

    // A fade of the splash runs on one of its own timers.
    bool Fading() const
    {
        const auto timers = splash.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
    }

    TempDir sysfs;
    QWaitClass splash;
};

} // namespace

// The home window lives as long as the process, so one test follows the
// splash from start-up through later refreshes.
TEST_F(Splash, ClosesWithNoDisksAndOpensTheHomeWindowOnceAcrossRefreshes)
{
    int refreshes = 0;
    QObject::connect(&splash, &QWaitClass::IntimateToRefreshDrives, &splash, [&] { ++refreshes; });
    EXPECT_EQ(App().m_pWaitWin, &splash);
    QTRY_VERIFY_WITH_TIMEOUT(App().bHomeWindowCreated == 1, kDriveLoadMs);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_GE(refreshes, 1);
    EXPECT_EQ(HomeWindows(), 1);
    MainWindow* home = App().m_pHomeWindow;
    EXPECT_TRUE(home->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(LoadsDone(), kDriveLoadMs);
    // Disks that other processes attach meanwhile (the engine tests attach
    // loop devices) must not add refreshes: their reports are held, as during
    // a disc scan, while the three are counted.
    App().bOpticalScanRunning = 1;
    refreshes = 0;
    for (int i = 0; i < 3; ++i)
        emit InsertEjectInfo().OnDriveRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(LoadsDone(), kDriveLoadMs);
    QTRY_VERIFY_WITH_TIMEOUT(!Fading(), 10000); // the one-tick fade-out of a hidden splash

    // Three refreshes in a row: one load and at most one reload after it.
    EXPECT_GE(refreshes, 1);
    EXPECT_LE(refreshes, 2);
    EXPECT_EQ(App().m_pHomeWindow, home);
    EXPECT_EQ(HomeWindows(), 1);
    EXPECT_FALSE(splash.isVisible());
}

// A disk whose size cannot be read is left out of the list, and the user is
// told at every load of it: the splash's and a window's own.
TEST(SplashLoads, AMediumWithoutSizeIsToldAtEachLoad)
{
    // What the splash leaves for later tests goes, however the test ends.
    struct Cleanup {
        ~Cleanup()
        {
            SetModalAnswerer({});
            App().bOpticalScanRunning = 0;
            delete App().m_pHomeWindow;
            App().m_pHomeWindow = nullptr;
            App().bHomeWindowCreated = 0;
            ReleaseStartUpObjects();
            QMutexLocker lock(&DriveListLock());
            FreeDriveList();
        }
    } cleanup;
    FakeSysfs sys;
    sys.Disk(QStringLiteral("sda"), "8192", QStringLiteral("pci0000:00/ata1/host0/target0"), "0", "Whole Disk");
    sys.Disk(QStringLiteral("sdb"), QByteArray(), QStringLiteral("pci0000:00/ata2/host1/target1"), "0", "Unsized");
    QStringList told;
    SetModalAnswerer([&](QDialog& dialog) {
        if (auto* text = dialog.findChild<QTextEdit*>())
            told << WithoutPathMarks(text->toPlainText()).simplified();
        return 0;
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    const QString notice = QStringLiteral("Size Missing kIOMediaSizeKey property missing");
    {
        QWaitClass splash;
        splash.DevicesLoad().m_settleMs = 0;
        splash.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return App().bHomeWindowCreated == 1; }, kDriveLoadMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !DeviceLoads().IsLoading() && !splash.DevicesLoad().isRunning(); }, kDriveLoadMs));
        QCoreApplication::processEvents();
        // The splash may load more than once (a reload for what was reported meanwhile).
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.count(notice), told.size()) << qPrintable(told.join(QLatin1Char('|')));
        QStringList listed;
        {
            QMutexLocker lock(&DriveListLock());
            for (const Drive* d = pDriveListStart; d; d = d->pNext)
                if (d->dwParentId == 0)
                    listed << QString::fromLatin1(GetTextField(d->MediaName, sizeof d->MediaName));
        }
        EXPECT_EQ(listed.join(QLatin1Char('|')).toStdString(), "Whole Disk Media");

        // Disks other processes attach meanwhile bring no reloads of the splash now.
        App().bOpticalScanRunning = 1;
        const qsizetype before = told.size();
        QThreadLoad reload;
        reload.start();
        reload.wait();
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() > before; }, 10000));
        EXPECT_EQ(told.size(), before + 1);
        EXPECT_EQ(told.value(before), notice);
    }
}

TEST(FirstRun, AgreementIsAskedUntilTheUserAgreesOnce)
{
    Preferences().remove(QStringLiteral("LicenseAgreement"));
    {
        ClickAnswer declined("DisagreeButton");
        EXPECT_FALSE(FirstRunAgreement());
        EXPECT_EQ(declined.asked, 1);
    }
    EXPECT_FALSE(Preferences().contains(QStringLiteral("LicenseAgreement")));
    {
        ClickAnswer agreed("AgreeButton");
        EXPECT_TRUE(FirstRunAgreement());
        EXPECT_TRUE(FirstRunAgreement());
        EXPECT_EQ(agreed.asked, 1);
    }
    EXPECT_EQ(Preferences().value(QStringLiteral("LicenseAgreement")).toString(), QStringLiteral("Agree"));
    Preferences().remove(QStringLiteral("LicenseAgreement"));
}

TEST(Messages, OneLineTextSitsOneLineLowerThanTwoLines)
{
    QString shown;
    QString title;
    SetModalAnswerer([&](QDialog& dialog) {
        shown = dialog.findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText();
        title = dialog.metaObject()->className();
        return 0;
    });
    App().ShowMessage(2, QStringLiteral("Saved."), 1);
    EXPECT_EQ(shown, QStringLiteral("\n\nSaved."));
    EXPECT_EQ(title, QStringLiteral("ExtendedSmallMessageDlg"));
    App().ShowMessage(3, QStringLiteral("Cannot read.\nTry again."), 2);
    EXPECT_EQ(shown, QStringLiteral("\nCannot read.\nTry again."));

    App().ShowMediumMessage(2, QStringLiteral("Done"), QStringLiteral("All files saved."));
    EXPECT_EQ(shown, QStringLiteral("\nDone\n\nAll files saved."));
    EXPECT_EQ(title, QStringLiteral("ExtendedMediumMessageDlg"));
    SetModalAnswerer({});
}
