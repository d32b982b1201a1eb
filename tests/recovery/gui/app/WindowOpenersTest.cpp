#include "common/DriveList.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/RecoveryProduct.h"
#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/image/ImageCheck.h"
#include "recovery/gui/app/MainWindow.h"
#include "recovery/gui/app/SlideSwitch.h"
#include "recovery/gui/drives/DriveListWindow.h"
#include "recovery/gui/image/CreateImage.h"
#include "recovery/gui/image/ImageCreated.h"
#include "recovery/gui/image/LoadImageWindow.h"
#include "recovery/gui/lostvolume/SearchLostVolume.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/scanfile/LoadScanWindow.h"
#include "update/UpdateProtocol.h"

#include "DriveLoadWait.h"
#include "GuiTestSupport.h"
#include "ScopeGuards.h"
#include "../scanfile/SavedScanBytes.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Every window that opens the saved-scan, image and imaging windows, made as
// the program makes them: the home window's start-up windows and a page of
// each kind that is made per visit.
class WindowOpeners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(OpenVersionStore(RecoveryProduct())->fileName());
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).clear();
        // A drive-list reload may say that no drive of this machine can be read: the machine's affair.
        SetModalAnswerer([](QDialog& dialog) {
            const auto* text = dialog.findChild<QTextEdit*>();
            EXPECT_TRUE(text && text->toPlainText().contains("No drive can be read")) << dialog.metaObject()->className();
            return int(QDialog::Accepted);
        });
        home = std::make_unique<MainWindow>();
        openers = {{"home window", home.get()},
                   {"drive list", App().m_pDriveListWindow},
                   {"imaging window", App().m_pCreateImage},
                   {"lost-volume window", App().m_pSearchLostVolume},
                   {"saved-scan window", new LoadScanWindow(nullptr)},
                   {"results window", App().m_pScanResults},
                   {"image list", new LoadImageWindow(nullptr)},
                   {"image volumes window", new ImageCreated(nullptr)}};
        scan = files.file("scan");
        ASSERT_TRUE(WriteSavedScan(scan, {false, 512, QStringLiteral("2026-12-1 Tue 10:00:00"), "Drive"}));
        StoreList(QStringLiteral("SaveScanInformation"), {scan});
        image = files.file("volume.dmg");
        StoredDrive source{};
        source.dwKind = 1;
        source.dwParentId = 1;
        source.dwSectorSize = 512;
        const ImageTrailer t = BuildImageTrailer(source, 100, QDateTime(QDate(2026, 3, 9), QTime(14, 7, 31)));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100 * 512, '\0') + QByteArray(reinterpret_cast<const char*>(&t), sizeof t));
    }
    void TearDown() override
    {
        SetModalAnswerer({});
        for (const auto& [name, window] : openers)
            if (window != home.get() && !IsStartUpWindow(window))
                delete window;
        home.reset();
        ReleaseStartUpObjects();
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).clear();
        QMutexLocker lock(&DriveListLock());
        App().m_pCurrentDrive = nullptr;
        App().bDeepScan = 0;
        bImageCreatedShown = 0;
        FreeDriveList();
    }

    static bool IsStartUpWindow(const QWidget* w)
    {
        const GlobalApp& app = App();
        return w == app.m_pDriveListWindow || w == app.m_pCreateImage || w == app.m_pSearchLostVolume
               || w == app.m_pScanResults;
    }
    static void StoreList(const QString& array, const QStringList& paths)
    {
        QSettings store(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        store.beginWriteArray(array, int(paths.size()));
        for (int i = 0; i < paths.size(); ++i) {
            store.setArrayIndex(i);
            store.setValue(array, paths[i]);
        }
        store.endArray();
    }

    // Runs the opener's menu slot and waits for a window of kind T other than
    // the opener to show (some openers reload the drive list first: it shows
    // once that load has ended).
    template <class T>
    T* Open(QMainWindow* from, const char* slot)
    {
        from->show();
        EXPECT_TRUE(QMetaObject::invokeMethod(from, slot)) << slot;
        T* opened = nullptr;
        const bool shown = WaitThroughDriveLoads([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t != from && t->isVisible())
                    opened = t;
            return opened != nullptr;
        });
        EXPECT_TRUE(shown) << slot;
        EXPECT_FALSE(from->isVisible());
        return opened;
    }

    Bundle bundle{{{QStringLiteral("DeepScanSlider"), true}}};
    TempDir files;
    QString scan, image;
    std::unique_ptr<MainWindow> home;
    QList<QPair<const char*, QMainWindow*>> openers;
};

TEST_F(WindowOpeners, LoadScanListsTheSavedScansFromEveryWindow)
{
    for (const auto& [name, from] : openers) {
        SCOPED_TRACE(name);
        LoadScanWindow* opened = Open<LoadScanWindow>(from, "OnLoadScanWindow");
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(opened->ScanList()->topLevelItemCount(), 1);
        EXPECT_EQ(opened->ScanList()->topLevelItem(0)->text(LoadScanWindow::PathColumn), scan);
        // Back there leads to the opener, except from the results window, which the next scan replaces.
        if (from != App().m_pScanResults) {
            emit opened->OnGoBack();
            EXPECT_TRUE(from->isVisible());
        }
        delete opened;
        from->hide();
    }
}

// With the switch configured, every opener shows the image list with the deep
// scan off: over an empty list its panel is hidden, and a listed volume image
// is selected with the switch off beside it.
TEST_F(WindowOpeners, LoadImageStartsWithTheDeepScanOffFromEveryWindow)
{
    for (const bool listed : {false, true}) {
        StoreList(QStringLiteral("Imaging"), listed ? QStringList{image} : QStringList{});
        for (const auto& [name, from] : openers) {
            SCOPED_TRACE(std::string(name) + (listed ? ", one image stored" : ", none stored"));
            App().bDeepScan = 1;
            LoadImageWindow* opened = Open<LoadImageWindow>(from, "OnLoadImageWindow");
            ASSERT_NE(opened, nullptr);
            ASSERT_NE(opened->DeepScanPanel(), nullptr);
            // The stored image is chosen once the drive list stands (a load may run).
            EXPECT_TRUE(QTest::qWaitFor([opened] { return !opened->PressesPending(); }, 300000));
            EXPECT_EQ(App().bDeepScan, 0);
            EXPECT_EQ(opened->DeepScanPanel()->Switch()->value(), 0);
            EXPECT_EQ(opened->ImageTree()->topLevelItemCount(), listed ? 1 : 0);
            EXPECT_EQ(opened->DeepScanPanel()->isHidden(), !listed);
            if (from != App().m_pScanResults) {
                emit opened->OnGoBack();
                EXPECT_TRUE(from->isVisible());
            }
            delete opened;
            from->hide();
        }
    }
}

TEST_F(WindowOpeners, CreateImageForgetsTheSourceFromEveryWindow)
{
    Drive chosen{};
    for (const auto& [name, from] : openers) {
        if (from == App().m_pCreateImage)
            continue;
        SCOPED_TRACE(name);
        ScopedValue<Drive*> current(App().m_pCurrentDrive, &chosen);
        App().nSourceFirstSector = 5;
        CreateImage* opened = Open<CreateImage>(from, "OnCreateImageWindow");
        ASSERT_EQ(opened, App().m_pCreateImage);
        EXPECT_EQ(App().m_pCurrentDrive, nullptr);
        EXPECT_EQ(App().nSourceFirstSector, 0u);
        EXPECT_FALSE(opened->NextButton()->isEnabled());
        opened->hide();
        from->hide();
    }
}

// A disc scan leaves the disc flag set; a scan handed over from the image and
// lost-volume windows scans their volume, not the disc. The volume has no
// scanner, so nothing is read.
TEST(ScanOpeners, EveryHandOverToAScanClearsTheDiscFlag)
{
    Drive volume{};
    volume.dwId = 7;
    volume.dwParentId = 1;
    volume.bFileSystem = 0xEE;
    const ScopedValue<Drive*> current(App().m_pCurrentDrive, &volume);
    const AtExit freeResults([] {
        delete App().m_pScanResults;
        App().m_pScanResults = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    ImageCreated created;
    SearchLostVolume lost;
    LoadImageWindow list;
    auto* row = new QTreeWidgetItem(list.ImageTree());
    row->setText(LoadImageWindow::KindColumn, QString::number(LoadImageWindow::VolumeOfImageRow));
    row->setSelected(true);
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"image volumes window", [&] { created.show(); created.OnRecover(); }},
        {"lost-volume window", [&] { lost.show(); lost.OnStartScan(); }},
        {"image list", [&] { list.show(); list.OnScan(); }},
    };
    for (const auto& [name, scan] : openers) {
        SCOPED_TRACE(name);
        App().bOpticalSource = 1;
        ScanResults* before = App().m_pScanResults;
        scan();
        EXPECT_EQ(App().bOpticalSource, 0);
        ASSERT_NE(App().m_pScanResults, before);
        EXPECT_TRUE(App().m_pScanResults->isVisible());
        EXPECT_FALSE(App().m_pScanResults->WorkersBusy());
    }
}

} // namespace
