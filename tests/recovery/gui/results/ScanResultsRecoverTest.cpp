#include "recovery/engine/fs/ResultListing.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "FailingSource.h"
#include "HfsScanFixture.h"
#include "RunUntil.h"

#include "common/SourceIdentity.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "ui/PathText.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/gui/save/SavingQuestions.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/save/SavingWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <algorithm>

#include <sys/mount.h>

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
        // Unreadable sectors: go on with zeros, for every file, unless the test says otherwise.
        if (auto* info = qobject_cast<QInfoDlg*>(&d)) {
            ++readErrorQuestions;
            if (!shot.isEmpty() || readErrorQuestions == 1) {
                d.show();
                QCoreApplication::processEvents();
                const QString folder = shot.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES"));
                d.grab().save(QDir(folder).filePath(QStringLiteral("read-error-question.png")));
                d.hide();
            }
            info->ui.CheckForAll->setChecked(readErrorForAll);
            (readErrorIgnore ? info->ui.IgnoreBtn : info->ui.ContinueBtn)->click();
            return d.result();
        }
        if (auto* text = d.findChild<QTextEdit*>()) {
            messages << WithoutPathMarks(text->toPlainText()).simplified();
            if (!shot.isEmpty()) {
                // As the user sees it: shown, laid out, scrolled where it opens.
                d.show();
                QCoreApplication::processEvents();
                scrolledTo = text->verticalScrollBar()->value();
                d.grab().save(QDir(QString::fromLocal8Bit(qgetenv("SALVORA_FIXTURES"))).filePath(shot));
                d.hide();
            }
        }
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

    // Starts a save of what is marked and waits for its closing summary.
    void SaveAndWait()
    {
        window->OnRecover();
        ASSERT_TRUE(RunUntil([&] {
            return window->SavingFilesThread().isFinished() && !App().bBusy
                   && dialogs.count(QStringLiteral("ExtendedMediumMessageDlg")) > 0;
        }));
    }

    // How the files of the scan came out: saved whole (or, for `inPart`,
    // written in part) and unmarked, or still marked; a file that breaks
    // that pairing is named in wrong.
    struct Outcome {
        quint32 unmarked = 0;
        quint32 marked = 0;
        QStringList wrong;
    };
    Outcome FilesAgainstMarks(const QString& root, const std::function<bool(const tagNTDIR&, bool whole)>& markedOk,
                              const tagNTDIR* inPart = nullptr)
    {
        Outcome out;
        const QMap<QString, QString> listing = FlsListing(image, start);
        for (const tagNTDIR* e = App().m_pEntryList->pNext; e; e = e->pNext) {
            if (e->bAttributes & 0x10)
                continue;
            const QString path = ResultPath(e);
            const QFileInfo f(root + QLatin1Char('/') + path);
            const bool whole = f.isFile() && QStringLiteral("r %1").arg(f.size()) == listing.value(path);
            const bool unmarked = e->bCheckState == 1;
            (unmarked ? out.unmarked : out.marked)++;
            const bool written = e == inPart ? f.isFile() : whole;
            if (unmarked ? !written : !markedOk(*e, whole))
                out.wrong << path;
        }
        return out;
    }

    QPointer<ScanResults> window;
    QString destination;
    QStringList dialogs;
    QStringList messages;
    int readErrorQuestions = 0;
    bool readErrorForAll = true;
    bool readErrorIgnore = false;
    QString shot;          // the name a message's picture is saved under, when set
    int scrolledTo = -1;   // where the last pictured message's text stood
};

// A small file system mounted for a test's life; needs root.
class SmallTmpfs
{
public:
    SmallTmpfs(const QString& folder, const char* options) : m_folder(folder.toUtf8())
    {
        QDir().mkpath(folder);
        m_error = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options) == 0 ? 0 : errno;
    }
    ~SmallTmpfs()
    {
        if (!m_error)
            ::umount(m_folder.constData());
    }
    QString error() const
    {
        return m_error ? QStringLiteral("mounting a small tmpfs needs root: ") + QString::fromLocal8Bit(std::strerror(m_error))
                       : QString();
    }

private:
    QByteArray m_folder;
    int m_error = 0;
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
    ASSERT_TRUE(RunUntil([&] {
        return window->SavingFilesThread().isFinished() && !App().bBusy
               && dialogs.count(QStringLiteral("ExtendedMediumMessageDlg")) > 0;
    }));
    RunUntil([&] { return window->SavingProgressWindow() && !window->SavingProgressWindow()->isVisible(); });
    EXPECT_EQ(dialogs.join('|').toStdString(), "QSavingMainWindow|ExtendedMediumMessageDlg")
        << messages.join('|').toStdString();
    EXPECT_EQ(messages.value(0), QStringLiteral("Files are saved successfully. Saved: %1").arg(App().dwFileCount));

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
    ASSERT_TRUE(RunUntil([&] { return window->SavingFilesThread().isFinished() && !App().bBusy && !messages.isEmpty(); }));
    EXPECT_EQ(dialogs.join('|').toStdString(), "QSavingMainWindow|ExtendedMediumMessageDlg")
        << messages.join('|').toStdString();
    EXPECT_GT(window->SavingFilesThread().SavedFiles(), 0u);
    App().bDetailsView = 0;
}

// The bytes of the marked files fit the destination, the blocks of that many
// small files do not: every file either comes out whole and unmarked, or
// stays marked, and the summary counts them.
TEST_F(ScanResultsRecover, AFullDestinationIsReportedAndKeepsTheUnsavedFilesMarked)
{
    Scan();
    ASSERT_EQ(App().bListMode, 1);
    TempDir dir;
    const QString small = dir.file(QStringLiteral("small"));
    SmallTmpfs mount(small, "size=5200k");
    ASSERT_TRUE(mount.error().isEmpty()) << mount.error().toStdString();
    destination = small;
    shot = QStringLiteral("full-destination-summary.png");
    SaveAndWait();
    EXPECT_EQ(scrolledTo, 0) << "the summary opens at its counts";

    const Outcome out = FilesAgainstMarks(small + QStringLiteral("/#Root"), [](const tagNTDIR& e, bool) {
        return e.bCheckState == 2;
    });
    EXPECT_TRUE(out.wrong.isEmpty()) << out.wrong.mid(0, 5).join(' ').toStdString();
    EXPECT_GT(out.unmarked, 0u);
    EXPECT_GT(out.marked, 0u);
    EXPECT_EQ(out.unmarked + out.marked, App().dwFileCount);
    const QString summary = messages.value(0);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Not all files could be saved."))) << summary.toStdString();
    for (const QString& line :
         {QStringLiteral("Saved: %1 ").arg(out.unmarked), QStringLiteral("Failed: %1 ").arg(out.marked),
          QStringLiteral("Saved incomplete (zeros for unreadable sectors): 0 "),
          QStringLiteral("Skipped (name exists, .DS_Store or no saver): 0 "), QStringLiteral("No space left on device"),
          QStringLiteral("The files that were not saved stay marked.")})
        EXPECT_TRUE(summary.contains(line)) << line.toStdString() << " in " << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("successfully")));
    EXPECT_EQ(window->LiveMarkedCounters(1).files, out.marked);
}

// The source ends inside large.bin: what lies past the end is written as
// zeros and the file, written, is unmarked; the files wholly past the end fail
// for that reason, are not written and stay marked. The end of a cut source is
// no read error to ask about.
TEST_F(ScanResultsRecover, UnreadableSectorsAreReportedAndKeepTheUnwrittenFilesMarked)
{
    TempDir dir;
    const QString original = image;
    const QString copy = dir.file(QStringLiteral("source.iso"));
    ASSERT_TRUE(QFile::copy(original, copy));
    CloseHfs();
    ASSERT_TRUE(OpenHfsImage(copy, 1));
    Scan();
    ASSERT_EQ(App().bListMode, 1);
    const tagNTDIR* large = nullptr;
    for (const tagNTDIR* e = App().m_pEntryList->pNext; e && !large; e = e->pNext)
        large = ResultPath(e) == QStringLiteral("large.bin") ? e : nullptr;
    ASSERT_TRUE(large);
    const quint64 keptSectors = 1000;
    const quint64 cut = (volume->fs.BlockToSector(EntryExtentStart(*large, false, 0)) + keptSectors) * 512;
    ASSERT_TRUE(QFile::resize(copy, qint64(cut)));

    TempDir dest;
    destination = dest.path();
    shot = QStringLiteral("read-error-summary.png");
    SaveAndWait();

    const QString root = dest.file(QStringLiteral("#Root"));
    const Outcome out = FilesAgainstMarks(
        root,
        [&](const tagNTDIR& e, bool) {
            return e.bCheckState == 2 && &e != large && !QFileInfo::exists(root + QLatin1Char('/') + ResultPath(&e));
        },
        large);
    EXPECT_TRUE(out.wrong.isEmpty()) << out.wrong.mid(0, 5).join(' ').toStdString();
    EXPECT_GT(out.marked, 1u);
    EXPECT_EQ(out.unmarked + out.marked, App().dwFileCount);
    EXPECT_EQ(large->bCheckState, 1);
    EXPECT_EQ(readErrorQuestions, 0);
    // The file as The Sleuth Kit reads it from the whole image.
    const QString offset = QString::number(start);
    QString inode;
    for (const QString& line : QString::fromUtf8(HostToolBytes(QStringLiteral("fls"), {QStringLiteral("-o"), offset, original}))
                                   .split(QLatin1Char('\n')))
        if (line.endsWith(QStringLiteral("\tlarge.bin")))
            inode = line.section(QLatin1Char(' '), 1).section(QLatin1Char(':'), 0, 0);
    ASSERT_FALSE(inode.isEmpty());
    const QByteArray want = HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-o"), offset, original, inode});
    const QByteArray saved = FileContents(dest.file(QStringLiteral("#Root/large.bin")));
    ASSERT_EQ(saved.size(), want.size());
    EXPECT_TRUE(saved.left(int(keptSectors * 512)) == want.left(int(keptSectors * 512)));
    EXPECT_TRUE(saved.mid(int(keptSectors * 512)) == QByteArray(want.size() - int(keptSectors * 512), '\0'));

    const QString summary = messages.value(0);
    for (const QString& line :
         {QStringLiteral("Saved: %1 ").arg(out.unmarked - 1), QStringLiteral("Failed: %1 ").arg(out.marked),
          QStringLiteral("Saved incomplete (zeros for unreadable sectors): 1 "),
          QStringLiteral("Skipped (name exists, .DS_Store or no saver): 0 "), QStringLiteral(" Not saved: "),
          QStringLiteral("Its data lies past the end of the source."), QStringLiteral(" Saved incomplete: #Root/large.bin: "),
          QStringLiteral("The files that were not saved stay marked.")})
        EXPECT_TRUE(summary.contains(line)) << line.toStdString() << " in " << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("successfully")));
}

// Two files with a sector that cannot be read: the answer holds for the second
// file only when "Do this for all files" was ticked, else it is asked again.
TEST_F(ScanResultsRecover, TheReadErrorAnswerHoldsForLaterFilesOnlyWhenTicked)
{
    // The bad sectors: the second sector of the two largest files.
    Scan();
    std::vector<const tagNTDIR*> files;
    for (const tagNTDIR* e = App().m_pEntryList->pNext; e; e = e->pNext)
        if (!(e->bAttributes & 0x10) && e->llSize > 1024)
            files.push_back(e);
    ASSERT_GE(files.size(), 2u);
    std::sort(files.begin(), files.end(), [](const tagNTDIR* a, const tagNTDIR* b) { return a->llSize > b->llSize; });
    std::set<quint64> bad;
    QStringList damaged;
    for (int i = 0; i < 2; ++i) {
        bad.insert(volume->fs.BlockToSector(EntryExtentStart(*files[i], false, 0)) + 1);
        damaged << ResultPath(files[i]);
    }
    delete window;
    const QString original = image;
    CloseHfs();
    FailingSource source(original, [&bad](quint64 s) { return bad.count(s) != 0; });
    ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();

    struct Case {
        bool forAll, ignore;
        int questions;
        bool kept;   // the damaged files are written, zeros in place of the bad sector
    } const cases[] = {
        {true, true, 1, false}, {false, true, 2, false}, {true, false, 1, true}, {false, false, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forAll ? "ticked " : "not ticked ") + (c.ignore ? "Ignore" : "Continue"));
        ASSERT_TRUE(OpenHfsImage(source.path(), 1));
        Scan();
        readErrorQuestions = 0;
        readErrorForAll = c.forAll;
        readErrorIgnore = c.ignore;
        TempDir dest;
        destination = dest.path();
        SaveAndWait();
        EXPECT_EQ(readErrorQuestions, c.questions);
        const QMap<QString, QString> listing = FlsListing(original, start);
        for (const QString& path : damaged) {
            const QFileInfo saved(dest.file(QStringLiteral("#Root/") + path));
            if (c.kept) {
                EXPECT_EQ(QStringLiteral("r %1").arg(saved.size()), listing.value(path)) << path.toStdString();
            } else {
                EXPECT_FALSE(saved.exists()) << "nothing of a skipped file is written: " << path.toStdString();
            }
        }
        // With zeros, or skipped, neither file is claimed saved.
        const QString counts = c.kept ? QStringLiteral("Failed: 0 Saved incomplete (zeros for unreadable sectors): 2 ")
                                      : QStringLiteral("Failed: 2 Saved incomplete (zeros for unreadable sectors): 0 ");
        EXPECT_TRUE(messages.value(0).contains(counts)) << messages.value(0).toStdString();
        delete window;
        CloseHfs();
    }
    ASSERT_TRUE(OpenHfsImage(original, 1));
}

// A source that cannot be opened any more cannot be told apart from the
// destination: the save is refused with a message, nothing is written.
TEST_F(ScanResultsRecover, ASourceThatCannotBeOpenedRefusesTheSave)
{
    Scan();
    TempDir dir;
    const QString gone = dir.file(QStringLiteral("gone.iso"));
    ASSERT_TRUE(QFile::copy(image, gone));
    volume->drive->dwDevicePathBytes = SetUtf16Field(volume->drive->DevicePath, sizeof volume->drive->DevicePath, gone);
    ASSERT_TRUE(QFile::remove(gone));
    TempDir dest;
    destination = dest.path();
    window->OnRecover();
    EXPECT_EQ(dialogs.join('|').toStdString(), "QSavingMainWindow|ExtendedMediumMessageDlg");
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("The destination cannot be checked.")))
        << messages.value(0).toStdString();
    EXPECT_FALSE(window->SavingFilesThread().isRunning() || window->SavingFilesThread().isFinished());
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}

// The scanned disk went (its name now names nothing): a save, or a deep scan
// from the results, is refused before anything is opened, with the reason;
// nothing is written and no scan starts.
TEST_F(ScanResultsRecover, ASourceThatLeftItsDiskNameIsNotRead)
{
    Scan();
    LoopDeviceLock loopLock;
    auto loop = std::make_unique<AttachedLoop>(image, false, true);
    ASSERT_TRUE(loop->error().isEmpty()) << loop->error().toStdString();
    QString device;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == loop->node())
            device = QStringLiteral("/dev/r") + m.bsdName;
    ASSERT_FALSE(device.isEmpty());
    volume->drive->dwDevicePathBytes =
        SetUtf16Field(volume->drive->DevicePath, sizeof volume->drive->DevicePath, device);
    StampSourceIdentity(volume->drive.get());
    ASSERT_TRUE(HasSourceIdentity(*volume->drive));
    const QString refusal = QStringLiteral("The disk this scan was made of is no longer attached (nothing is at %1). "
                                           "Connect it again or scan again.")
                                .arg(loop->node());
    loop.reset();
    TempDir dest;
    destination = dest.path();
    window->OnRecover();
    EXPECT_EQ(dialogs.join('|').toStdString(), "QSavingMainWindow|ExtendedMediumMessageDlg");
    EXPECT_TRUE(messages.value(0).endsWith(refusal)) << messages.value(0).toStdString();
    EXPECT_FALSE(window->SavingFilesThread().isRunning() || window->SavingFilesThread().isFinished());
    EXPECT_TRUE(QDir(dest.path()).isEmpty());

    messages.clear();
    dialogs.clear();
    const quint32 files = App().dwFileCount;
    window->DeepScanButton->click();
    EXPECT_EQ(dialogs.join('|').toStdString(), "ExtendedMediumMessageDlg");
    EXPECT_TRUE(messages.value(0).endsWith(refusal)) << messages.value(0).toStdString();
    EXPECT_FALSE(window->WorkersBusy());
    EXPECT_EQ(App().dwFileCount, files) << "the results stay as they were";

    // A file opened for its preview: nothing is read, and the user is told why.
    const tagNTDIR* file = nullptr;
    for (const tagNTDIR* e = App().m_pEntryList; e && !file; e = e->pNext)
        if (!IsFolder(*e) && e->llSize > 0)
            file = e;
    ASSERT_NE(file, nullptr);
    messages.clear();
    dialogs.clear();
    EXPECT_TRUE(window->OpenEntry(file->dwId, 0x20, file->bFileSystemCode).isEmpty());
    EXPECT_EQ(dialogs.size(), 1) << dialogs.join('|').toStdString();
    EXPECT_TRUE(messages.value(0).endsWith(refusal)) << messages.value(0).toStdString();
}
