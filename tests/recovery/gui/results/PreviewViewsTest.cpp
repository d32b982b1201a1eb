/*
 * Runs the previews of scanned files from a volume image to the picture, text or viewer the user
 * gets. Two tests need no window: one converts pictures, the other loads them through the FAT
 * scanner. The rest share PreviewViews, which scans an HFS Plus image into a real ScanResults
 * window and answers its modal dialogs from code. Previews are made on a worker thread, so a test
 * waits until HasWork is false and then processes events before it looks at a picture. The
 * scanners hang on the global App(), so what set-up changes there has to be undone afterwards.
 */
#include "ScopeGuards.h"
#include "recovery/engine/fs/fat/FatTestVolume.h"
#include "recovery/engine/fs/hfs/HfsTestVolume.h"
#include "TestSupport.h"
#include "HfsScanFixture.h"
#include "RunUntil.h"
#include "SavedViews.h"
#include "ScanSummary.h"

#include "platform/PreviewViewer.h"
#include "recovery/engine/app/GlobalApp.h"
#include "ui/ModalQuestion.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/gui/results/ImageItem.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/MyListWidget.h"
#include "recovery/gui/results/PictureFlow.h"
#include "recovery/engine/results/PreviewExtract.h"
#include "recovery/gui/results/QPreviewThread.h"
#include "recovery/gui/results/QPreviewWindow.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "ui/PathText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <signal.h>
#include <functional>
#include <memory>

namespace {

const QByteArray kNotes = "Recovered notes: line one.\n";   // what make-preview.sh wrote

TEST(PreviewConversion, PicturesBecomeJpegAndTheInputGoes)
{
    TempDir dir;
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    const struct {
        const char* name;
        QByteArray bytes;   // empty: the red picture as PNG
        bool converts;
    } cases[] = {
        {"picture.png", QByteArray(), true},
        {"broken.png", QByteArray(3000, 'z'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = dir.file(QString::fromLatin1(c.name));
        if (c.bytes.isEmpty()) {
            ASSERT_TRUE(red.save(path, "PNG"));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // A stale output of an earlier conversion never stands in for this one.
        QFile stale(dir.file(QStringLiteral("Converted.jpeg")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        // The conversion writes its result back into path, the new file's name or an empty string
        // on failure, so the input's name has to be kept here for the check that the input is
        // gone.
        const QString input = path;
        const QString result = ConvertImageWithSips(path);
        EXPECT_EQ(result, path);
        EXPECT_FALSE(QFileInfo::exists(input));
        if (c.converts) {
            EXPECT_EQ(result, dir.file(QStringLiteral("Converted.jpeg")));
            const QImage back(result, "JPEG");
            ASSERT_EQ(back.size(), QSize(120, 80));
            // JPEG is lossy, so the red is checked against a limit and not for equality.
            EXPECT_GT(qRed(back.pixel(60, 40)), 240);
        } else {
            EXPECT_TRUE(result.isEmpty());
            // The stale file must be gone after a failure too, or a later reader would take it for
            // the result.
            EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Converted.jpeg"))));
        }
    }
}

// Takes the scan's calls about deep scan mode and does nothing, so a scan can run without a
// results window.
class SilentLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override {}
    void ShowSwitchToDeepScanModeClose() override {}
};

// FAT pictures reach the preview through the FAT saver: the live picture of the
// intact volume and the same picture after mdel, each as the script wrote it.
TEST(PreviewOfFat, LiveAndDeletedPicturesLoad)
{
    const QImage expected(FixturePath(QStringLiteral("fat-lost-sample.png")));
    ASSERT_EQ(expected.size(), QSize(80, 60));
    GlobalApp& app = App();
    for (const char* image : {"fat-lost16-intact.img", "fat-lost16.img"}) {
        SCOPED_TRACE(image);
        CDosPartition fs;
        SilentLink link;
        ResultStore store;
        // Declared after fs, so the guard ends before fs is destroyed.
        const ScopedValue<CDosPartition*> scanner(app.m_pDosPartition, &fs);
        app.bAllCategories = 1;
        app.bQuickScan = 1;
        // The result state is reset before the scan as well as after it, so entries of the
        // previous image cannot be found by the search below.
        store.ResetScanState();
        fs.SetResultStore(&store);
        fs.SetResultsLink(&link);
        {
            // The volume lives in this inner block, so it is closed before the clean-up that
            // follows. The entries are used inside the block, before that clean-up clears them.
            FatTestVolume volume(FixturePath(QLatin1String(image)));
            volume.Initialize(&fs);
            fs.StartScan();
            // A deleted short name has lost its first letter.
            tagNTDIR* picture = nullptr;
            // Empty slots and entries without a name are skipped. The comparison is in lower case
            // because FAT short names are stored in capitals, and it leaves out the first letter
            // so that SAMPLE.PNG matches both live and deleted.
            for (tagNTDIR* e : app.m_hashEntryById)
                if (e && e->pName && QString::fromUtf16(e->pName).toLower().endsWith(QLatin1String("ample.png")))
                    picture = e;
            ASSERT_TRUE(picture);
            const QImage shown = PreviewImageOf(picture, QStringLiteral("sample.png"), false);
            // PNG keeps every pixel, so the recovered picture must be equal. Both sides get the
            // same format first, because QImage treats different formats as unequal.
            EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
            // The extraction leaves no file behind, hidden ones included.
            EXPECT_TRUE(QDir(PreviewScratchFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        app.bQuickScan = 0;
    }
}

// A results window after a quick scan of preview.iso; modal dialogs are
// answered by the test and noted.
class PreviewViews : public HfsScanFixture
{
protected:
    // The saved values are taken before the first assertion, because googletest runs TearDown even
    // when SetUp stops early. The answerer is set before the window exists, so a modal dialog that
    // opens during the scan cannot block the run.
    void SetUp() override
    {
        savedViews.Take();
        savedHelper = App().strHelperAppPath;
        ASSERT_TRUE(OpenHfs(QStringLiteral("preview.iso"), 1));
        SetModalAnswerer([this](QDialog& d) { return Answer(d); });
        window = new ScanResults(nullptr);
        window->InitScanPage();
        window->show();
        window->StartQuickScan(0);
        ASSERT_TRUE(RunUntil([&] { return !window->WorkersBusy() && window->RecoverButton->isVisibleTo(window); }));
        // The message comes when the fill of the results has ended.
        bool closed = false;
        // closed keeps its value once true, so the summary is not looked for again after it has
        // been closed.
        ASSERT_TRUE(RunUntil([&] { return closed = closed || CloseScanSummary(); }));
        // Dialogs noted during set-up are dropped, so each test sees its own.
        dialogs.clear();
    }
    void TearDown() override
    {
        // window is null when set-up failed before creating it. Otherwise the preview worker has
        // to finish first, because it reads from the volume that CloseHfs frees; for the same
        // reason the window is deleted before CloseHfs.
        if (window)
            RunUntil([&] { return !window->PreviewThread().HasWork(); });
        SetModalAnswerer({});
        delete window;
        CloseHfs();
        savedViews.Restore();
        GlobalApp& app = App();
        // App() is shared by the tests that follow, so the sizes, the viewer path and the list
        // mode must not stay as this test left them.
        app.nThumbWidth = app.nThumbHeight = 0;
        app.strHelperAppPath = savedHelper;
        app.bListMode = 0;
    }
    int Answer(QDialog& d)
    {
        // The class name is noted before the answer is given, so a test can check which dialogs
        // appeared and in what order. With no answer set, the dialog is rejected.
        dialogs << QString::fromLatin1(d.metaObject()->className());
        if (answer)
            return answer(d);
        return int(QDialog::Rejected);
    }
    // Searches the whole volume and not just the folder on show, so nested files are found as
    // well. The name must match exactly; null means there is no such entry.
    static tagNTDIR* Entry(const QString& name)
    {
        for (tagNTDIR* e : App().m_hashEntryById)
            if (e && e->pName && QString::fromUtf16(e->pName) == name)
                return e;
        return nullptr;
    }
    QTreeWidgetItem* Folder(const QString& name) const
    {
        const tagNTDIR* e = Entry(name);
        return e ? window->FolderTree()->FindItemById(e->dwId) : nullptr;
    }
    // The text is trimmed because the view may pad the name. The returned item belongs to the list
    // and must be looked up again after the list has been refilled.
    QTreeWidgetItem* Row(const QString& name) const
    {
        QTreeWidget* rows = window->DetailsList();
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            if (rows->topLevelItem(i)->text(0).trimmed() == name)
                return rows->topLevelItem(i);
        return nullptr;
    }
    ImageItem* IconItem(const QString& name) const
    {
        MyListWidget* list = window->IconList();
        for (int i = 0; i < list->count(); ++i)
            if (auto* item = dynamic_cast<ImageItem*>(list->item(i)); item && item->strName == name)
                return item;
        return nullptr;
    }
    QStringList IconNames() const
    {
        QStringList names;
        for (int i = 0; i < window->IconList()->count(); ++i)
            names << dynamic_cast<ImageItem*>(window->IconList()->item(i))->strName;
        // Sorting makes the result independent of the view's order. It is case-sensitive, so My
        // Photo.jpg comes before broken.png.
        names.sort();
        return names;
    }
    // The selection is cleared first, so exactly this folder is selected at the end. A failed
    // assertion leaves this helper but not the test that called it.
    void ShowFolder(const QString& name)
    {
        QTreeWidgetItem* folder = Folder(name);
        ASSERT_TRUE(folder) << name.toStdString();
        window->FolderTree()->clearSelection();
        window->FolderTree()->setCurrentItem(folder);
        folder->setSelected(true);
    }
    void ShowRoot()
    {
        QTreeWidget* tree = window->FolderTree();
        ASSERT_GT(tree->topLevelItemCount(), 0);
        tree->clearSelection();
        tree->setCurrentItem(tree->topLevelItem(0));
        tree->topLevelItem(0)->setSelected(true);
    }
    // The route of the opened files, recording each path and its bytes.
    void RecordOpenedFiles()
    {
        // The bytes are read during the call, so the checks do not depend on the file still being
        // there later.
        window->SetPreviewRoute([this](const QString& path) { opened << qMakePair(path, FileContents(path)); });
    }
    static QRgb IconCentre(const QListWidgetItem* item)
    {
        // (31, 31) is the middle of the 62 by 62 picture, away from any border.
        return item->icon().pixmap(62, 62).toImage().pixel(31, 31);
    }

    // A QPointer turns null if the window is destroyed elsewhere, so the delete in TearDown cannot
    // hit it twice.
    QPointer<ScanResults> window;
    SavedViews savedViews;
    QString savedHelper;
    QStringList dialogs;
    // Decides the result of each modal dialog; a test that needs more than a rejection sets it.
    std::function<int(QDialog&)> answer;
    QList<QPair<QString, QByteArray>> opened;
};

} // namespace

// The results page is one window: no view or pane opens a window of its own.
TEST_F(PreviewViews, EveryViewStaysInsideTheResultsWindow)
{
    // With the setting on, the icon view also starts thumbnail work, so a window opened along that
    // path would be caught too.
    QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).setValue(QStringLiteral("ShowThumbPreview"), true);
    const std::pair<const char*, void (ScanResults::*)()> views[] = {
        {"icon", &ScanResults::OnThumbViewClicked},
        {"list", &ScanResults::OnColumnViewClicked},
        {"cover flow", &ScanResults::OnCoverFlowViewClicked},
        {"details", &ScanResults::OnDetailsViewClicked},
    };
    ShowFolder(QStringLiteral("Pictures"));
    for (const auto& [name, open] : views) {
        SCOPED_TRACE(name);
        (window->*open)();
        // The condition is never true, so this just keeps events running for a while and gives the
        // view time to ask for its thumbnails. Without it the next wait could end before any work
        // was queued.
        RunUntil([&] { return false; }, 200);
        ASSERT_TRUE(RunUntil([&] { return !window->PreviewThread().HasWork(); }));
        QStringList others;
        // Each stray window is listed with class, name and size, so a failure tells which widget
        // lost its parent.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != window && w->isVisible())
                others << QStringLiteral("%1 %2 %3x%4")
                              .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                              .arg(w->width())
                              .arg(w->height());
        EXPECT_TRUE(others.isEmpty()) << others.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(PreviewViews, IconViewMakesThumbnailsOfTheRowsInSightOnly)
{
    QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo")).setValue(QStringLiteral("ShowThumbPreview"), true);
    MyListWidget* list = window->IconList();
    // Room for about one row of icons: the rest lies out of sight.
    list->setFixedSize(130, 110);
    ShowFolder(QStringLiteral("Pictures"));
    window->OnThumbViewClicked();
    ASSERT_EQ(IconNames(), QStringList({QStringLiteral("Album"), QStringLiteral("My Photo.jpg"),
                                        QStringLiteral("broken.png"), QStringLiteral("red.png")}));
    // The pass the fill asked for, and one more once the layout has settled.
    RunUntil([&] { return false; }, 200);
    window->OnVerticalSliderChanged();
    ASSERT_TRUE(RunUntil([&] { return !window->PreviewThread().HasWork(); }));
    // The worker's pictures reach the GUI thread as events, so the items may still lack them when
    // the worker is already idle.
    QCoreApplication::processEvents();

    const QList<QListWidgetItem*> inSight = window->VisibleIconItems();
    ASSERT_FALSE(inSight.isEmpty());
    ASSERT_LT(inSight.size(), list->count()) << "the test needs rows out of sight";
    int made = 0;
    for (int i = 0; i < list->count(); ++i) {
        auto* item = dynamic_cast<ImageItem*>(list->item(i));
        // The expected flag follows from two facts: Album is true wherever it lies, while a
        // picture such as red.png is true if it is in sight and false if it is not.
        const bool picture = item->strName != QLatin1String("Album");
        SCOPED_TRACE(item->strName.toStdString());
        // A folder counts as made from the start.
        EXPECT_EQ(item->bIconMade != 0, !picture || inSight.contains(item));
        made += picture ? item->bIconMade : 0;
    }
    // Guards against the case where the one row in sight holds the folder, in which the loop above
    // would pass without a single thumbnail.
    EXPECT_GT(made, 0);

    // Scrolled to the end, the rows now in sight get theirs.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    RunUntil([&] { return false; }, 200);
    ASSERT_TRUE(RunUntil([&] { return !window->PreviewThread().HasWork(); }));
    QCoreApplication::processEvents();
    for (QListWidgetItem* shown : window->VisibleIconItems()) {
        auto* item = dynamic_cast<ImageItem*>(shown);
        if (item->strName != QLatin1String("Album")) {
            EXPECT_TRUE(item->bIconMade) << item->strName.toStdString();
        }
    }
    // Made from the data where it is a picture; a file that is none keeps its icon.
    list->setFixedSize(600, 400);
    window->OnVerticalSliderChanged();
    ASSERT_TRUE(RunUntil([&] { return !window->PreviewThread().HasWork(); }));
    QCoreApplication::processEvents();
    const QRgb red = IconCentre(IconItem(QStringLiteral("red.png")));
    const QRgb blue = IconCentre(IconItem(QStringLiteral("My Photo.jpg")));
    EXPECT_TRUE(qRed(red) > 240 && qGreen(red) < 20 && qBlue(red) < 20) << std::hex << red;
    // The limits are looser than for the red PNG because this picture has been through JPEG.
    EXPECT_TRUE(qBlue(blue) > 220 && qRed(blue) < 40) << std::hex << blue;
    ImageItem* broken = IconItem(QStringLiteral("broken.png"));
    // The flag says that the item has been dealt with, not that a picture came out of it:
    // broken.png has it set and still shows its type icon.
    EXPECT_TRUE(broken->bIconMade);
    EXPECT_NE(IconCentre(broken), red);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(' ').toStdString();
}

TEST_F(PreviewViews, CoverFlowSlidesAreMadeFromTheDataOffTheGuiThread)
{
    ShowFolder(QStringLiteral("Pictures"));
    window->OnCoverFlowViewClicked();
    PictureFlow* flow = window->CoverFlow();
    ASSERT_EQ(flow->slideCount(), 4);
    // Finds a slide by its entry's id, since the order of the slides is not assumed. An unknown
    // name records a failure and returns 0, a valid index, so the test can go on.
    auto slideOf = [&](const QString& name) {
        const tagNTDIR* e = Entry(name);
        for (int n = 0; e && n < flow->slideCount(); ++n)
            if (flow->slideId(n) == e->dwId)
                return n;
        ADD_FAILURE() << name.toStdString();
        return 0;
    };
    auto centre = [&](const QString& name) {
        const QImage picture = flow->slide(slideOf(name));
        // A null picture counts as colour 0, which isRed turns down.
        return picture.isNull() ? QRgb(0) : picture.pixel(picture.width() / 2, picture.height() / 2);
    };
    auto isRed = [](QRgb c) { return qRed(c) > 240 && qGreen(c) < 20 && qBlue(c) < 20; };
    // Before the worker's pictures arrive the slides hold type pictures: the
    // fill read no file data on the GUI thread.
    EXPECT_FALSE(isRed(centre(QStringLiteral("red.png"))));
    const QImage brokenIcon = flow->slide(slideOf(QStringLiteral("broken.png")));
    EXPECT_FALSE(brokenIcon.isNull());
    ASSERT_TRUE(RunUntil([&] { return !window->PreviewThread().HasWork(); }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(isRed(centre(QStringLiteral("red.png")))) << std::hex << centre(QStringLiteral("red.png"));
    const QRgb blue = centre(QStringLiteral("My Photo.jpg"));
    EXPECT_TRUE(qBlue(blue) > 220 && qRed(blue) < 40) << std::hex << blue;
    EXPECT_EQ(flow->slide(slideOf(QStringLiteral("broken.png"))), brokenIcon) << "no picture: the type picture stays";
    // The expected folder picture is converted to the slide's own format, as images of different
    // formats never compare equal.
    EXPECT_EQ(flow->slide(slideOf(QStringLiteral("Album"))),
              QImage(QStringLiteral(":/images/Resources/img_ThumbFolder.png")).convertToFormat(
                  flow->slide(slideOf(QStringLiteral("Album"))).format()));
    EXPECT_TRUE(QDir(PreviewScratchFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Over the openers' 25 MiB the flow does not read the file.
    tagNTDIR* red = Entry(QStringLiteral("red.png"));
    const quint64 size = red->llSize;
    // One byte over 25 * 1024 * 1024 = 26214400. The size is faked in the live entry and put back
    // right after the call, because the window works with the same entry.
    red->llSize = 26214401;
    const QImage over = window->MakeCoverFlowThumbnail(red->dwId, red->bFileSystemCode);
    red->llSize = size;
    // No request was queued, so the picture returned is the type picture and no later one will
    // replace it.
    EXPECT_FALSE(window->PreviewThread().HasWork());
    EXPECT_FALSE(over.isNull());
    EXPECT_FALSE(isRed(over.pixel(over.width() / 2, over.height() / 2)));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(' ').toStdString();
}

TEST_F(PreviewViews, WithoutTheSettingTheIconViewAsksForNoThumbnail)
{
    ShowFolder(QStringLiteral("Pictures"));
    window->OnThumbViewClicked();
    // Gives a request time to show up; checking at once would pass even if one came a moment
    // later.
    RunUntil([&] { return false; }, 200);
    EXPECT_FALSE(window->PreviewThread().HasWork());
    for (int i = 0; i < window->IconList()->count(); ++i) {
        auto* item = dynamic_cast<ImageItem*>(window->IconList()->item(i));
        EXPECT_EQ(item->bIconMade != 0, item->strName == QLatin1String("Album")) << item->strName.toStdString();
    }
}

TEST_F(PreviewViews, OpenersKeepTheSizeLimits)
{
    tagNTDIR* notes = Entry(QStringLiteral("notes.txt"));
    ASSERT_TRUE(notes);
    const quint64 size = notes->llSize;
    // Exactly 25 MiB (26214400) opens without a question. One byte more brings up FullVersionDlg,
    // and rejecting it extracts nothing, unless the do-not-ask setting is on, in which case the
    // file opens directly. At 100 MiB (104857600) the setting no longer helps and a message is
    // shown, while one byte less still gets the question.
    const struct {
        quint64 bytes;
        bool doNotAsk;
        const char* dialog;   // the one dialog shown, or ""
        bool extracted;
    } cases[] = {
        {26214400, false, "", true},
        {26214401, false, "FullVersionDlg", false},
        {26214401, true, "", true},
        {104857599, false, "FullVersionDlg", false},
        {104857600, true, "ExtendedSmallMessageDlg", false},
    };
    QString message;
    answer = [&](QDialog& d) {
        // A later dialog with a text overwrites an earlier one, so after the loop message holds
        // the text of the last case. Line breaks and repeated spaces are folded into single spaces
        // for the comparison.
        if (auto* text = d.findChild<QTextEdit*>())
            message = WithoutPathMarks(text->toPlainText()).simplified();
        return int(QDialog::Rejected);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        QSettings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"))
            .setValue(QStringLiteral("FullDonotAskAgain"), c.doNotAsk);
        dialogs.clear();
        notes->llSize = c.bytes;
        const QString path = window->OpenEntry(notes->dwId, 0x20, notes->bFileSystemCode);
        // Put back before the checks, so that no failure can leave the faked size in the entry.
        notes->llSize = size;
        EXPECT_EQ(dialogs.join(' '), QString::fromLatin1(c.dialog));
        EXPECT_EQ(!path.isEmpty(), c.extracted);
        if (c.extracted) {
            // The start is compared and not the whole, because the entry claimed far more bytes
            // than the notes have.
            EXPECT_TRUE(FileContents(path).startsWith(kNotes));
        }
    }
    EXPECT_EQ(message, QStringLiteral("No preview available for files having size greater than 100 MB."));
    notes->llSize = size;
    EXPECT_TRUE(window->OpenEntry(notes->dwId, 0x10, notes->bFileSystemCode).isEmpty()) << "a file is no folder";
}

TEST_F(PreviewViews, FoldersAndFilesOpenFromEveryView)
{
    RecordOpenedFiles();
    const QString shown[] = {QStringLiteral("details"), QStringLiteral("icon"), QStringLiteral("list"),
                             QStringLiteral("cover flow")};
    for (const QString& view : shown) {
        SCOPED_TRACE(view.toStdString());
        opened.clear();
        // The previous round ended inside Pictures, so each view starts again from the root.
        ShowRoot();
        // Another view first: a switch to the view on show fills nothing.
        if (view == QLatin1String("details"))
            window->OnThumbViewClicked();
        else
            window->OnDetailsViewClicked();
        if (view == QLatin1String("details"))
            window->OnDetailsViewClicked();
        else if (view == QLatin1String("icon"))
            window->OnThumbViewClicked();
        else if (view == QLatin1String("list"))
            window->OnColumnViewClicked();
        else
            window->OnCoverFlowViewClicked();
        // The cover flow shows its files in the same row list as the details view, while icon and
        // list view share the icon list. This decides which widget is searched and which signal is
        // sent.
        const bool rows = view == QLatin1String("details") || view == QLatin1String("cover flow");
        if (rows) {
            QTreeWidgetItem* file = Row(QStringLiteral("notes.txt"));
            ASSERT_TRUE(file);
            // The signal is sent directly, which spares the test from working out the row's
            // position on screen.
            emit window->DetailsList()->itemDoubleClicked(file, 0);
        } else {
            ImageItem* file = IconItem(QStringLiteral("notes.txt"));
            ASSERT_TRUE(file);
            emit window->IconList()->itemDoubleClicked(file);
        }
        // An assertion, because the next lines index opened.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QFileInfo(opened[0].first).fileName(), QStringLiteral("notes.txt"));
        EXPECT_EQ(opened[0].second, kNotes);

        if (rows) {
            QTreeWidgetItem* folder = Row(QStringLiteral("Pictures"));
            ASSERT_TRUE(folder);
            emit window->DetailsList()->itemDoubleClicked(folder, 0);
        } else {
            ImageItem* folder = IconItem(QStringLiteral("Pictures"));
            ASSERT_TRUE(folder);
            emit window->IconList()->itemDoubleClicked(folder);
        }
        // A folder is opened by making it current in the tree, and the view on show is refilled
        // from there. Items found before this point are stale, so the next ones are looked up
        // afresh.
        EXPECT_EQ(window->FolderTree()->currentItem(), Folder(QStringLiteral("Pictures")));
        if (rows) {
            EXPECT_TRUE(Row(QStringLiteral("red.png")));
        } else {
            EXPECT_TRUE(IconItem(QStringLiteral("red.png")));
        }
        if (view == QLatin1String("cover flow")) {
            EXPECT_EQ(window->CoverFlow()->slideCount(), 4);
        }
        // A picture opened from the folder just opened.
        if (rows)
            emit window->DetailsList()->itemDoubleClicked(Row(QStringLiteral("My Photo.jpg")), 0);
        else
            emit window->IconList()->itemDoubleClicked(IconItem(QStringLiteral("My Photo.jpg")));
        ASSERT_EQ(opened.size(), 2);
        // The space in the entry's name becomes a dash in the name of the extracted file.
        EXPECT_EQ(QFileInfo(opened[1].first).fileName(), QStringLiteral("My-Photo.jpg"));
        // Decoding the recorded bytes shows that the data arrived whole and not just the name.
        EXPECT_EQ(QImage::fromData(opened[1].second).size(), QSize(64, 48));
    }
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(' ').toStdString();
}

TEST_F(PreviewViews, ThePreviewWindowShowsAPictureATextOrNoPreview)
{
    // Filled while the dialog is open, because its widgets can be read only then; the checks
    // follow after ShowPreview has returned.
    struct Seen {
        bool picture = false, text = false, none = false;
        QSize pictureSize;
        QString plain, title;
    } seen;
    answer = [&](QDialog& d) {
        auto* w = qobject_cast<QPreviewWindow*>(&d);
        if (!w)
            return int(QDialog::Rejected);
        // Visibility is asked relative to the dialog, so the answer does not depend on the dialog
        // itself being on screen.
        seen.picture = w->PreviewLabel->isVisibleTo(w);
        seen.text = w->textEdit->isVisibleTo(w);
        seen.none = w->NoPreviewLabel->isVisibleTo(w);
        seen.pictureSize = w->PreviewLabel->pixmap().size();
        seen.plain = w->textEdit->toPlainText();
        seen.title = w->FileNameLabel->text();
        // Closes the window through its own button, so the result is the one a user's click would
        // give.
        w->CloseButton()->click();
        return d.result();
    };
    const struct {
        const char* name;
        bool picture, text, none;
    } cases[] = {
        {"red.png", true, false, false},
        {"notes.txt", false, true, false},
        {"data.bin", false, false, true},
        {"broken.png", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from nothing, so a preview window that never opens cannot pass with the values of
        // the case before.
        seen = Seen();
        tagNTDIR* e = Entry(QString::fromLatin1(c.name));
        ASSERT_TRUE(e);
        const QString path = window->OpenEntry(e->dwId, 0x20, e->bFileSystemCode);
        ASSERT_FALSE(path.isEmpty());
        window->ShowPreview(path);
        EXPECT_EQ(seen.picture, c.picture);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.none, c.none);
        EXPECT_EQ(seen.title, QString::fromLatin1(c.name));
        if (c.picture) {
            // The picture is shown at its own size of 120 by 80 and not scaled.
            EXPECT_EQ(seen.pictureSize, QSize(120, 80));
        }
        if (c.text) {
            EXPECT_EQ(seen.plain, QString::fromLatin1(kNotes));
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "the shown file is deleted";
    }
}

TEST_F(PreviewViews, TheRunningPreviewTakesTheLatestRequest)
{
    QList<QImage> images;
    // With the window as context the lambda runs on the GUI thread, so images needs no lock.
    QObject::connect(&window->PreviewThread(), &QPreviewThread::SetPixmap, window,
                     [&](const QImage& image) { images << image; });
    tagNTDIR* red = Entry(QStringLiteral("red.png"));
    tagNTDIR* green = Entry(QStringLiteral("green.png"));
    ASSERT_TRUE(red && green);
    {
        // The worker waits for the folder while both requests come in.
        PreviewExtraction busy;
        // The guard above holds the extraction back for the whole block, so green is requested
        // before red can have been finished.
        window->PreviewThread().RequestPreview(red, 5, QStringLiteral("red.png"));
        window->PreviewThread().RequestPreview(green, 5, QStringLiteral("green.png"));
    }
    ASSERT_TRUE(RunUntil([&] { return !window->PreviewThread().HasWork(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(images.isEmpty());
    // The worker may already have taken red before green came in, so one or two pictures are fine.
    // The last must be green's, told apart by its size: 30 by 30 against red's 120 by 80.
    EXPECT_LE(images.size(), 2);
    EXPECT_EQ(images.last().size(), QSize(30, 30)) << "the latest request is done, not dropped";
}

TEST_F(PreviewViews, AViewerGetsThePathOnlyAndEndsWithTheWindow)
{
    TempDir dir;
    const QString record = dir.file(QStringLiteral("args"));
    const QString viewer = dir.file(QStringLiteral("viewer.sh"));
    {
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes the number of its arguments and then each one on a line of its own.
        // exec replaces the shell by sleep, so the process id stays the same and the viewer is
        // still running when the window closes.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.toUtf8() + "'\nexec sleep 60\n");
    }
    // The block above has closed the script, so it is complete on disk before it is made
    // executable and started.
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    App().strHelperAppPath = viewer;
    ShowRoot();
    // Goes through another view because a switch to the view already on show would not fill the
    // rows.
    window->OnThumbViewClicked();
    window->OnDetailsViewClicked();
    QTreeWidgetItem* data = Row(QStringLiteral("data.bin"));
    ASSERT_TRUE(data);
    emit window->DetailsList()->itemDoubleClicked(data, 0);
    // The file exists from the moment the shell opens it, so the wait also asks for both lines:
    // the count and the path.
    ASSERT_TRUE(RunUntil([&] { return QFileInfo::exists(record) && FileContents(record).count('\n') >= 2; }));
    const QList<QByteArray> args = FileContents(record).split('\n');
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[0], "1");
    const QString path = QString::fromUtf8(args[1]);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("data.bin"));
    EXPECT_EQ(FileContents(path), QByteArray(5000, char(0xAA)));
    // Has to be read before the window closes, since the viewer reports 0 afterwards.
    const qint64 pid = window->Viewer()->ProcessId();
    ASSERT_GT(pid, 0);

    // The results are not saved: the save offer comes first, and No leaves the program.
    answer = [](QDialog& d) {
        if (auto* no = d.findChild<QAbstractButton*>(QStringLiteral("NoButton")))
            no->click();
        return d.result();
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(window->close());
    // The script would sleep for 60 seconds, so a close that waited for it would go far over this
    // limit.
    EXPECT_LT(clock.elapsed(), 3000) << "closing never waits on the viewer";
    EXPECT_EQ(window->Viewer()->ProcessId(), 0);
    // Signal 0 is not delivered; the call just tells whether the process exists. A process that
    // has ended but has not been waited for still counts, so this also needs the viewer to have
    // been reaped.
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the viewer we started is gone";
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("ExtendedMessageDlg")}) << dialogs.join(' ').toStdString();
}
