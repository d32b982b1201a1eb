#include "TestSupport.h"
#include "RunUntil.h"

#include "platform/OpticalDevice.h"
#include "platform/RawDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An ISO image standing in for the disc of the selected optical drive, opened
// as the drive list opens a disc for its scan.
class ScanResultsDisc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
        GlobalApp& app = App();
        savedContext = app.m_pOpticalContext;
        app.m_pOpticalContext = &context;
        const QString image = FixturePath(QStringLiteral("optical/plain.iso"));
        std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(image);
        ASSERT_TRUE(device);
        context.pSelectedDrive = RegisterOpticalDrive(&context, *device, "disk9", image.toUtf8().constData());
        ASSERT_NE(context.pSelectedDrive, nullptr);
        app.bOpticalSource = 1;
        app.bAllCategories = 1;
        app.hOpticalDevice = OpenRawDevice(image);
        ASSERT_GT(app.hOpticalDevice, 0);
    }
    void TearDown() override
    {
        delete window;
        GlobalApp& app = App();
        if (app.m_pCDFilesys)
            app.m_pCDFilesys->Cleanup();
        delete app.m_pCDFilesys;
        app.m_pCDFilesys = nullptr;
        app.m_pOpticalContext = savedContext;
        app.bOpticalSource = 0;
        app.bQuickScan = app.bDeepScan = app.bStopFlag = 0;
        SetModalAnswerer({});
        ResultStore().ClearResultLists();
    }

    TempDir settingsDir;
    OpticalDriveContext context;
    OpticalDriveContext* savedContext = nullptr;
    ScanResults* window = nullptr;
};

QStringList ItemPath(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (; item; item = item->childCount() ? item->child(0) : nullptr)
        texts << item->text(0);
    return texts;
}

} // namespace

TEST_F(ScanResultsDisc, QuickScanOfADiscShowsItsSessionTrackAndVolume)
{
    window = new ScanResults(nullptr);
    window->InitScanPage();
    window->StartQuickScan(0);
    RunUntil([&] { return App().m_pCDFilesys && !window->WorkersBusy(); }, 60000);
    ASSERT_FALSE(window->WorkersBusy());
    ASSERT_NE(App().m_pCDFilesys, nullptr);
    const QTreeWidget* tree = window->FolderTree();
    ASSERT_GE(tree->topLevelItemCount(), 1);
    // The disc shows its files through ISO 9660 and Rock Ridge: each tree says which.
    EXPECT_EQ(ItemPath(tree->topLevelItem(0)).mid(0, 4),
              (QStringList{"DVD-ROM Drive-PLAINVOL", "Session 1", "Track 1", "PLAINVOL (ISO 9660)"}));
    EXPECT_EQ(App().bOpticalScanRunning, 0);
    // A disc scan reads the whole disc: no deep scan is offered after it, nor told of.
    EXPECT_EQ(App().bDeepScan, 1);
    EXPECT_FALSE(window->DeepScanButton->isVisibleTo(window));
    window->resize(1000, 640);
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    EXPECT_TRUE(window->grab().save(shots.filePath("disc-scan.png")));

    // A second scan frees the first scanner and reads through a scanner of its own.
    const QPointer<CDFilesys> first = App().m_pCDFilesys;
    window->StartQuickScan(0);
    RunUntil([&] { return !first && !window->WorkersBusy(); }, 60000);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(App().m_pCDFilesys, nullptr);
}
