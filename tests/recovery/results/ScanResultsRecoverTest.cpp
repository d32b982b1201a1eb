#include "../fs/ResultListing.h"
#include "TestSupport.h"
#include "HfsScanFixture.h"
#include "RunUntil.h"

#include "recovery/app/GlobalApp.h"
#include "recovery/app/ModalQuestion.h"
#include "recovery/results/MyLeftTreeWidget.h"
#include "recovery/results/ScanResults.h"
#include "recovery/save/SavingWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The recover flow of the results window after a quick scan of an HFS Plus
// volume; the modal dialogs are answered by the test.
class ScanResultsRecover : public HfsScanFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenHfs(QStringLiteral("hfsplus-tree.iso"), 1));
        SetModalAnswerer([this](QDialog& d) { return Answer(d); });
    }
    void TearDown() override
    {
        SetModalAnswerer({});
        delete window;
        CloseHfs();
        App().bListMode = 0;
    }

    // The saving window gets the destination and "Save"; messages are noted.
    int Answer(QDialog& d)
    {
        dialogs << QString::fromLatin1(d.metaObject()->className());
        if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
            saving->ui.DestinationLineEdit->setText(destination);
            saving->ui.StartRecoveryButton->setEnabled(true);
            saving->ui.StartRecoveryButton->click();
            return d.result();
        }
        // A save that meets its own earlier files skips them.
        if (auto* skipAll = d.findChild<QPushButton*>(QStringLiteral("SkipAllBtn"))) {
            skipAll->click();
            return d.result();
        }
        if (auto* text = d.findChild<QTextEdit*>())
            messages << text->toPlainText().simplified();
        return int(QDialog::Accepted);
    }

    void Scan()
    {
        window = new ScanResults(nullptr);
        window->InitScanPage();
        window->StartQuickScan(0);
        ASSERT_TRUE(RunUntil([&] { return !window->WorkersBusy() && window->RecoverButton->isVisibleTo(window); }));
        messages.clear();
        dialogs.clear();
    }

    QPointer<ScanResults> window;
    QString destination;
    QStringList dialogs;
    QStringList messages;
};

} // namespace

TEST_F(ScanResultsRecover, NothingMarkedIsSaidBeforeAnyDestinationIsAsked)
{
    window = new ScanResults(nullptr);
    App().bListMode = 1;
    window->OnRecover();
    EXPECT_EQ(dialogs.join('|').toStdString(), "ExtendedMediumMessageDlg");
    EXPECT_EQ(messages.value(0),
              QStringLiteral("No files selected. Select files/folders in the scan result, that you wish to recover."));
}

TEST_F(ScanResultsRecover, RecoverSavesEveryMarkedFileAndClearsTheMarks)
{
    Scan();
    TempDir dest;
    destination = dest.path();
    window->OnRecover();
    ASSERT_TRUE(window->SavingFilesThread().isRunning() || window->SavingFilesThread().isFinished());
    ASSERT_TRUE(RunUntil([&] { return window->SavingFilesThread().isFinished() && !App().bBusy; }));
    RunUntil([&] { return window->SavingProgressWindow() && !window->SavingProgressWindow()->isVisible(); });
    EXPECT_EQ(dialogs.join('|').toStdString(), "QSavingMainWindow") << messages.join('|').toStdString();

    // Every file the independent reader lists, with its size, under #Root.
    QMap<QString, QString> saved;
    const QString root = dest.file(QStringLiteral("#Root"));
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        saved.insert(f.filePath().mid(root.size() + 1), f.isDir() ? QStringLiteral("d")
                                                                  : QStringLiteral("r %1").arg(f.size()));
    }
    EXPECT_EQ(saved, FlsListing(image, start));
    EXPECT_EQ(window->SavingFilesThread().SavedFiles(), App().dwFileCount);
    EXPECT_FALSE(window->SavingProgressWindow()->isVisible());
    EXPECT_EQ(window->LiveMarkedCounters(1).files, 0u);

    // Nothing is marked now: a second request says so.
    window->OnRecover();
    EXPECT_EQ(dialogs.last().toStdString(), "ExtendedMediumMessageDlg");
}

// A right-click on a selected row of the details list offers "&Recover...",
// which asks for the destination and saves; a row that is not selected gets
// no menu.
TEST_F(ScanResultsRecover, RightClickOnASelectedRowOffersRecover)
{
    Scan();
    App().bDetailsView = 1;
    window->show();
    window->FillDetailsList(window->FolderTree()->topLevelItem(0));
    QTreeWidget* list = window->DetailsList();
    ASSERT_GT(list->topLevelItemCount(), 0);
    QTreeWidgetItem* row = list->topLevelItem(0);
    auto shownMenus = [&] {
        QList<QMenu*> shown;
        for (QMenu* m : window->findChildren<QMenu*>())
            if (m->isVisible())
                shown << m;
        return shown;
    };
    auto rightClick = [&] {
        const QPoint at = list->visualItemRect(row).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
    };
    list->clearSelection();
    rightClick();
    EXPECT_TRUE(shownMenus().isEmpty());

    row->setSelected(true);
    rightClick();
    const QList<QMenu*> shown = shownMenus();
    ASSERT_EQ(shown.size(), 1);
    ASSERT_EQ(shown[0]->actions().size(), 1);
    QAction* recover = shown[0]->actions()[0];
    EXPECT_EQ(recover->text(), QStringLiteral("&Recover..."));
    shown[0]->close();

    TempDir dest;
    destination = dest.path();
    recover->trigger();
    ASSERT_TRUE(RunUntil([&] { return window->SavingFilesThread().isFinished() && !App().bBusy; }));
    EXPECT_EQ(dialogs.join('|').toStdString(), "QSavingMainWindow") << messages.join('|').toStdString();
    EXPECT_GT(window->SavingFilesThread().SavedFiles(), 0u);
    App().bDetailsView = 0;
}
