#include "recovery/engine/fs/ntfs/NtfsScanListing.h"
#include "recovery/engine/fs/ResultListing.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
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

// A quick scan of an NTFS volume as the drive list starts it: a results window,
// its scan page, then the start; the program's NTFS scanner does the work.
TEST(NtfsWindowScan, ResultsWindowListsTheVolumeLikeFls)
{
    TempDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    GlobalApp& app = App();
    app.bRecoverEverything = 1;
    app.BuildExtensionList();
    const QString image = FixturePath(QStringLiteral("ntfs-tree.img"));
    Drive drive = NtfsImageDrive(image);
    drive.dwNameBytes = SetUtf16Field(drive.DisplayName, sizeof drive.DisplayName, QStringLiteral("TREE"));
    app.m_pCurrentDrive = &drive;
    NTFileSys scanner;
    NTFileSys* saved = app.m_pNTFileSys;
    app.m_pNTFileSys = &scanner;
    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });

    QPointer<ScanResults> w = new ScanResults(nullptr);
    w->InitScanPage();
    w->show();
    w->StartQuickScan(0);
    const auto* stop = w->findChild<QPushButton*>(QStringLiteral("StopButton"));
    QElapsedTimer clock;
    clock.start();
    auto ended = [&] { return !w->WorkersBusy() && stop && stop->isHidden() && w->RecoverButton->isVisibleTo(w); };
    while (!ended() && clock.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(ended()) << "the scan did not reach its end display";

    const auto ours = ResultListing();
    EXPECT_EQ(ours.value(QStringLiteral("docs/2024/reports/final/total.pdf")), QStringLiteral("r 70000"));
    EXPECT_EQ(ours.value(QStringLiteral("gone-folder/sub/b.bin")), QStringLiteral("r 33333"));
    int items = 0;
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        ++items;
    EXPECT_GE(items, 8);   // the root, its folders and the removed ones
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    w->grab().save(shots.filePath(QStringLiteral("ntfs-window.png")));

    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<MsgInfoDlg*>(top))
            top->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetModalAnswerer({});
    app.m_pNTFileSys = saved;
    app.m_pCurrentDrive = nullptr;
    app.bQuickScan = app.bDeepScan = app.bStopFlag = 0;
    app.bRecoverEverything = 0;
    app.BuildExtensionList();
    app.bAllCategories = 1;
    ResultStore().ClearResultLists();
}

} // namespace
