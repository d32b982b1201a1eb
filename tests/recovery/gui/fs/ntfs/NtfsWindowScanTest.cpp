/*
 * Runs a quick scan of an NTFS image through the results window, then checks the listing in the
 * result store, the folder tree, and the dates in the details list. The drive record and the
 * scanner are locals lent to App() for the length of the test. Events are pumped until the window
 * shows its end state, and only then are results read. The expected dates come from sleuthkit's
 * ifind and istat run on the same image, so both tools must be installed.
 */
#include "recovery/engine/fs/ntfs/NtfsScanListing.h"
#include "recovery/engine/fs/ResultListing.h"
#include "ScopeGuards.h"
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
#include <QDateTime>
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
    // The name is kept with its length in bytes beside it, so the two have to be set together.
    drive.dwNameBytes = SetUtf16Field(drive.DisplayName, sizeof drive.DisplayName, QStringLiteral("TREE"));
    const ScopedValue<Drive*> current(app.m_pCurrentDrive, &drive);
    NTFileSys scanner;
    const ScopedValue<NTFileSys*> ntfs(app.m_pNTFileSys, &scanner);
    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    QPointer<ScanResults> w;
    // Locals are destroyed in reverse order: this deletes the window first, then the App()
    // pointers are put back, and only then do the scanner and the drive go.
    const AtExit cleanUp([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MsgInfoDlg*>(top))
                top->close();
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetModalAnswerer({});
        app.bQuickScan = app.bDeepScan = app.bStopFlag = 0;
        app.bRecoverEverything = 0;
        app.BuildExtensionList();
        app.bAllCategories = 1;
        ResultStore().ClearResultLists();
    });

    w = new ScanResults(nullptr);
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
    // Keys are full paths and values end in the size, so this one entry proves that four nested
    // folders were joined correctly and that the file has 70000 bytes.
    EXPECT_EQ(ours.value(QStringLiteral("docs/2024/reports/final/total.pdf")), QStringLiteral("r 70000"));
    EXPECT_EQ(ours.value(QStringLiteral("gone-folder/sub/b.bin")), QStringLiteral("r 33333"));
    int items = 0;
    for (QTreeWidgetItemIterator it(w->FolderTree()); *it; ++it)
        ++items;
    EXPECT_GE(items, 8);   // the root, its folders and the removed ones
    // A file's dates are its record's time stamps to the second, as istat reads them.
    const QString name = QStringLiteral("A rather long file name for the tree.txt");
    ASSERT_GT(w->FolderTree()->topLevelItemCount(), 0);
    // Listing the root fills the details list searched below. The item found there belongs to that
    // list and is valid only until the list is filled again.
    ASSERT_TRUE(w->ListFolderForFind(w->FolderTree()->topLevelItem(0)));
    const QTreeWidgetItem* file = nullptr;
    for (QTreeWidgetItemIterator it(w->DetailsList()); *it; ++it)
        if ((*it)->text(0) == name)
            file = *it;
    ASSERT_NE(file, nullptr) << "the file is listed in the root's contents";
    bool found = false;
    // ifind turns the name into the metadata address that istat needs. No offset is passed to
    // either tool, so the image has to begin with the file system itself.
    const QString inode = RunHost(QStringLiteral("ifind"), {QStringLiteral("-n"), name, image}, &found);
    ASSERT_TRUE(found) << "ifind (sleuthkit) is missing or did not find the file";
    const QString istat = HostToolOutput(QStringLiteral("istat"), {image, inode});
    struct Column {
        int key;
        const char* label;
    } columns[] = {{12, "Created:"}, {13, "File Modified:"}};
    for (const Column& c : columns) {
        SCOPED_TRACE(c.label);
        QStringList stamps;   // the standard information's and the file name's
        for (const QString& line : istat.split('\n'))
            if (line.startsWith(QLatin1String(c.label)))
                stamps << line.section('\t', 1).left(19);
        ASSERT_FALSE(stamps.isEmpty()) << istat.toStdString();
        // A cell without a date gives an invalid QDateTime, whose text is empty and matches no
        // full time stamp, so the check fails.
        const QDateTime ours = file->data(c.key, Qt::DisplayRole).toDateTime();
        EXPECT_TRUE(stamps.contains(ours.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
            << ours.toString(Qt::ISODate).toStdString() << " not in " << stamps.join(", ").toStdString();
    }
    const QDir shots(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES")));
    w->grab().save(shots.filePath(QStringLiteral("ntfs-window.png")));
}

} // namespace
