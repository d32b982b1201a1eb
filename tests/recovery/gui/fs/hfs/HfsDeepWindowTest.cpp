/*
 * Scans one HFS Plus image twice through the same results window and checks what each pass lists.
 * The quick scan has to show everything but the deleted file; the click on Deep Scan then has to
 * bring that file back and add carved raw data. The window works with the settings, scanner and
 * flags held by App(), and the results are read from a shared store, so an exit guard resets both.
 * The test pumps events itself, since no exec() loop runs.
 */
#include "recovery/engine/fs/hfs/HfsDeepImage.h"
#include "recovery/engine/fs/hfs/HfsTestVolume.h"
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "ScopeGuards.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// A quick scan of an HFS Plus volume with a deleted file through the results
// window, then "Deep Scan" from its results, as a user goes on when the file
// is not there.
TEST(HfsDeepWindow, DeepScanFromTheResultsShowsTheRecoveredTreeAndRawData)
{
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    DeletedHfsImage deleted;
    const QString image = deleted.Make(dir, false);
    ASSERT_FALSE(image.isEmpty());
    GlobalApp& app = App();
    const SelectedFileTypesPtr savedTypes = std::atomic_load(&app.m_SelectedFileTypes);
    std::atomic_store(&app.m_SelectedFileTypes, FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)));
    app.bAllCategories = 1;
    app.bRecoverEverything = 1;
    auto volume = std::make_unique<HfsTestVolume>(image, deleted.start, deleted.sectors, 512, false);
    volume->drive->dwKind = 1;
    volume->drive->dwNameBytes =
        SetUtf16Field(volume->drive->DisplayName, sizeof volume->drive->DisplayName, QStringLiteral("DEEP"));
    const ScopedValue<MacFileSys*> scanner(app.m_pMacFileSys, &volume->fs);
    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    QPointer<ScanResults> w;
    // Declared after everything the window uses, this guard runs first on leaving, even when an
    // ASSERT returns early, so the window dies while the volume and the scanner pointer still
    // exist.
    const AtExit cleanUp([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MsgInfoDlg*>(top))
                top->close();
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetModalAnswerer({});
        std::atomic_store(&app.m_SelectedFileTypes, savedTypes);
        app.m_mapMac.clear();
        app.bQuickScan = app.bDeepScan = app.bStopFlag = 0;
        app.bRecoverEverything = 0;
        app.BuildExtensionList();
        ResultStore().ClearResultLists();
    });

    w = new ScanResults(nullptr);
    w->InitScanPage();
    w->show();
    const auto* stop = w->findChild<QPushButton*>(QStringLiteral("StopButton"));
    // The workers must be idle and the buttons changed as well. Without a StopButton this stays
    // false, so the wait times out instead of reading a null pointer.
    auto ended = [&] { return !w->WorkersBusy() && stop && stop->isHidden() && w->RecoverButton->isVisibleTo(w); };
    auto runUntilEnded = [&] {
        QElapsedTimer clock;
        clock.start();
        while (!ended() && clock.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // processEvents() does not carry out deleteLater() when no exec() loop is running, so
            // those deletions are flushed by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return ended();
    };

    w->StartQuickScan(0);
    ASSERT_TRUE(runUntilEnded()) << "the quick scan did not reach its end display";
    QMap<QString, QString> live = deleted.original;
    live.remove(QStringLiteral("zfiller.bin"));
    // Whole listings are compared, so an extra entry fails the check just as a missing one does.
    EXPECT_EQ(Text(ResultListing()), Text(live));

    ASSERT_TRUE(w->DeepScanButton->isEnabled());
    w->DeepScanButton->click();
    ASSERT_TRUE(runUntilEnded()) << "the deep scan did not reach its end display";
    const auto ours = ResultListing();
    EXPECT_EQ(ours.value(QStringLiteral("zfiller.bin")), QStringLiteral("r 3000000"));
    EXPECT_EQ(ours.value(QStringLiteral("Docs/Old/note.txt")), deleted.original.value(QStringLiteral("Docs/Old/note.txt")));
    // A carved file is named by its picture size and sector: with pngSector at 5000 the key is Raw
    // Data/PNG/64x48-5000.PNG, and the value holds its byte count.
    EXPECT_EQ(ours.value(QStringLiteral("Raw Data/PNG/64x48-%1.PNG").arg(deleted.pngSector)),
              QStringLiteral("r %1").arg(deleted.png.size()));
    QStringList tops;
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        tops << (*it)->text(0);
    EXPECT_TRUE(tops.contains(QStringLiteral("Raw Data"))) << tops.join(QLatin1Char(',')).toStdString();
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    w->grab().save(shots.filePath(QStringLiteral("hfs-deep-window.png")));
}

} // namespace
