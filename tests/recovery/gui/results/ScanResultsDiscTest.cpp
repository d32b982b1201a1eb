#include "ScopeGuards.h"
#include "TestSupport.h"
#include "RunUntil.h"
#include "ScanSummary.h"

#include "platform/OpticalDevice.h"
#include "platform/RawDevice.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/CustomSearchWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "ui/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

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
        OpenDisc(FixturePath(QStringLiteral("optical/plain.iso")));
    }
    void OpenDisc(const QString& image)
    {
        GlobalApp& app = App();
        if (app.hOpticalDevice > 0)
            ::close(app.hOpticalDevice);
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

// A disc whose files are in ISO 9660, Joliet, Rock Ridge and UDF: each Return
// on the find box goes on to the next copy, through every tree, until none is left.
TEST_F(ScanResultsDisc, FindGoesThroughTheCopiesOfEveryTree)
{
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/docs")));
    for (const char* name : {"docs/findme-report.txt", "other.txt"}) {
        QFile f(tree + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x'));
    }
    const QString image = dir.file(QStringLiteral("bridge.iso"));
    bool ok = false;
    RunHost(QStringLiteral("genisoimage"),
            {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"), QStringLiteral("-udf"),
             QStringLiteral("-V"), QStringLiteral("BRIDGE"), QStringLiteral("-o"), image, tree},
            &ok);
    ASSERT_TRUE(ok) << "genisoimage is missing or failed";
    OpenDisc(image);
    App().bRecoverEverything = 1;   // every kind of file, whatever an earlier test chose
    App().BuildExtensionList();
    AtExit chosenKinds([] {
        App().bRecoverEverything = 0;
        App().BuildExtensionList();
    });
    window = new ScanResults(nullptr);
    ScopedValue<ScanResults*> program(App().m_pScanResults, window);
    window->InitScanPage();
    window->StartQuickScan(0);
    // The end display, not only the thread's end: the window's own handling of
    // the scan's end would otherwise come in the middle of the first Find.
    ASSERT_TRUE(RunUntil([&] { return App().m_pCDFilesys && ScanEnded(window); }, 60000));
    CloseAllScanSummaries();
    QStringList trees;
    for (QTreeWidgetItemIterator it(window->FolderTree()); *it; ++it)
        if ((*it)->text(0).contains(QLatin1Char('(')))
            trees << (*it)->text(0);
    const QStringList names = {"BRIDGE (ISO 9660)", "BRIDGE (Rock Ridge)", "BRIDGE (Joliet)", "BRIDGE (UDF)"};
    ASSERT_EQ(QSet<QString>(trees.begin(), trees.end()), QSet<QString>(names.begin(), names.end()));
    QStringList messages;
    SetModalAnswerer([&](QDialog& d) {
        if (auto* text = d.findChild<QTextEdit*>())
            messages << WithoutPathMarks(text->toPlainText()).simplified();
        return int(QDialog::Accepted);
    });
    AtExit noAnswerer([] { SetModalAnswerer({}); });
    GlobalApp& app = App();
    app.bListMode = 1;
    app.bDetailsView = 1;
    app.bThumbView = app.bColumnView = app.bCoverFlowView = 0;
    AtExit findState([&app] {
        app.dwFindValue = app.dwFindCount = 0;
        app.bDetailsView = 0;
    });
    CustomSearchWidget* box = window->SearchBox();
    ASSERT_TRUE(box);
    box->LineEdit()->setText(QStringLiteral("findme"));
    QStringList shown;
    for (int i = 0; i < 8 && messages.isEmpty(); ++i) {
        QTest::keyClick(box->LineEdit(), Qt::Key_Return);
        if (!messages.isEmpty())
            break;
        QString where;
        for (QTreeWidgetItem* row : window->DetailsList()->selectedItems())
            where = row->text(0);
        for (QTreeWidgetItem* up : window->FolderTree()->selectedItems())
            for (QTreeWidgetItem* p = up; p; p = p->parent())
                if (p->text(0).contains(QLatin1Char('(')))
                    where += QStringLiteral(" in ") + p->text(0);
        shown << where;
    }
    // One hit a Return, each copy once: the file's row selected, its folder in that tree.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()),
              QSet<QString>({"findme-report.txt in BRIDGE (Joliet)", "FINDME_R.TXT in BRIDGE (ISO 9660)",
                             "findme-report.txt in BRIDGE (UDF)", "findme-report.txt in BRIDGE (Rock Ridge)"}))
        << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown.size(), 4);
    window->resize(1000, 640);
    window->show();
    QCoreApplication::processEvents();
    window->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/find-in-disc.png"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("No more matching entries found.")});
    EXPECT_TRUE(box->LineEdit()->text().isEmpty());
}
