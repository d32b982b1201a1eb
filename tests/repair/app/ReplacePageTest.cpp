/*
 * Checks the comparison page and the result dialogs at two levels: tables of small cases feed the
 * row rules, the page's labels and the dialog texts directly, while whole repairs run on volume
 * images built for the test. A scene builds an image, damages a copy, lets the rebuild thread fill
 * the work folder and waits until the page shows; the test then clicks through the page and looks
 * at the dialogs, the backup folder and the copy's bytes. Page and threads meet through program
 * globals, so these are saved before a test sets them and restored at its end. Signals from the
 * threads need a running event loop, which is why the tests wait with qWaitFor and not with a
 * plain sleep.
 */
#include "../engine/RebuildTestSupport.h"
#include "TestFiles.h"
#include "repair/app/DirectoryComparison.h"
#include "repair/app/ReplacePage.h"
#include "repair/app/ShellGlobals.h"
#include "repair/engine/PermissionsThread.h"
#include "repair/engine/RebuildThread.h"
#include "ui/HostProgram.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QMap>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace mendora;

namespace {

// Upper limit in milliseconds, four minutes, for one wait on a thread or dialog. The waits return
// as soon as their condition holds, so a large value costs time in a failing run and not in a
// passing one.
constexpr int kWaitMs = 240000;

// Index into the rows of CompareDirectoryData and into the page's label lists, so the order must
// match both. The first three rows come from the volume, and the tree rows start at 3, which is
// what mid(3) and 3 + i rely on. The order is not that of TreeHeaderFields, where the leaf records
// stand before the node size.
enum Row { Folders, Files, BlockSize, Depth, NodeSize, LeafRecords, MaxKey, FreeNodes };

// Compared for equality with the label's palette colour, so a slightly different shade in the
// page's style fails the test.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// The globals the page reads, put back as they were when the test ends.
struct PageGlobals {
    // The member initialisers take the copies at construction, so an object of this type has to be
    // declared before the test assigns any of these globals.
    QString destination = strDestinationPath;
    HFSPlusVolumeHeader header = vib;
    RebuildThread* rebuild = m_RebuildThread;
    PermissionsThread* permissions = m_PermissionsThread;
    // Runs on an early return from a failed ASSERT too, so no later test finds a global pointing
    // at a thread object that lived in this one.
    ~PageGlobals()
    {
        strDestinationPath = destination;
        vib = header;
        m_RebuildThread = rebuild;
        m_PermissionsThread = permissions;
    }
};

// Builds the start of a B-tree file as HFS Plus lays it out: a 14-byte node descriptor, then the
// header record with big-endian fields. `bytes` cuts the result to imitate a short file. With 34,
// offsets 0 to 33 remain, so the node size at 32 is whole while the key length at 34 and the free
// nodes at 40 are gone.
QByteArray TreeHeader(quint16 depth, quint32 leafRecords, quint16 nodeSize, quint16 maxKey, quint32 freeNodes,
                      int bytes = 512)
{
    QByteArray h(512, '\0');
    auto* b = reinterpret_cast<uchar*>(h.data());
    // The argument's type decides how many bytes are written: two for a quint16, four for a
    // quint32. Changing a parameter's type would overwrite the neighbouring field or leave part of
    // this one zero.
    qToBigEndian(depth, b + 14);
    qToBigEndian(leafRecords, b + 20);
    qToBigEndian(nodeSize, b + 32);
    qToBigEndian(maxKey, b + 34);
    qToBigEndian(freeNodes, b + 40);
    return h.left(bytes);
}

// As the shown dialog draws it, its style sheets applied.
QColor TextColour(QLabel* label)
{
    // A style sheet reaches the palette when the widget is polished, which otherwise happens at
    // its first show. Without this call a label that was not shown yet could report the default
    // colour.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText);
}

QStringList Texts(const QList<QLabel*>& labels)
{
    // Keeps the order of the labels, so a position in the result is still a Row.
    QStringList t;
    for (const QLabel* l : labels)
        t << l->text();
    return t;
}

// The names looked for in the work folder. The page's own values come from two of them,
// .CatalogHeaderInfo for the existing tree and .CatalogBTree for the rebuilt one.
const QStringList kWorkFiles{".TreeSource", "VIBInfo", ".CatalogBTree", ".CatalogRebuild", ".CatalogHeaderInfo",
                             ".ExtentRebuild", ".ExtentBTree"};

QStringList WorkFilesIn(const QString& folder)
{
    // Collects the names that exist, in the order of kWorkFiles, so a failed comparison with an
    // empty list prints which files stayed behind. A file under a name outside that list goes
    // unnoticed.
    QStringList left;
    for (const QString& f : kWorkFiles)
        if (QFile::exists(folder + QLatin1Char('/') + f))
            left << f;
    return left;
}

} // namespace

// Green means the rebuilt value may stand; each rule on both sides of its edge.
TEST(DirectoryComparison, EachRowHasItsRule)
{
    // The tree every case compares against: depth 3, 500 leaf records, node size 4096, longest key
    // 516, 100 free nodes. A tree case changes one of these in its rebuilt copy, so the row it
    // names is the one that can turn.
    const TreeHeaderFields existing{3, 500, 4096, 516, 100};
    // The rules the cases pin down: folders, files, node size, leaf records and key length must be
    // equal; the depth may shrink but not grow; the free nodes may grow but not shrink. A block
    // size passes as a power of two from 512 up, so 3000 fails for its value and 256 for being too
    // small.
    const struct {
        const char* name;
        // The tree cases leave this empty. That is harmless because a case looks at its own row
        // and not at the verdicts of the others.
        VolumeCounts volume;
        quint32 folders, files;
        TreeHeaderFields rebuilt;
        Row row;
        bool ok;
    } cases[] = {
        {"folders equal", {10, 20, 4096}, 10, 20, existing, Folders, true},
        {"one folder less", {10, 20, 4096}, 9, 20, existing, Folders, false},
        {"one file more", {10, 20, 4096}, 10, 21, existing, Files, false},
        {"block size 4096", {10, 20, 4096}, 10, 20, existing, BlockSize, true},
        {"block size 512", {10, 20, 512}, 10, 20, existing, BlockSize, true},
        {"block size 2048", {10, 20, 2048}, 10, 20, existing, BlockSize, true},
        {"block size 8192", {10, 20, 8192}, 10, 20, existing, BlockSize, true},
        {"block size 0", {10, 20, 0}, 10, 20, existing, BlockSize, false},
        {"block size 3000", {10, 20, 3000}, 10, 20, existing, BlockSize, false},
        {"block size 256", {10, 20, 256}, 10, 20, existing, BlockSize, false},
        {"depth 3 after 3", {}, 0, 0, {3, 500, 4096, 516, 100}, Depth, true},
        {"depth 2 after 3", {}, 0, 0, {2, 500, 4096, 516, 100}, Depth, true},
        {"depth 4 after 3", {}, 0, 0, {4, 500, 4096, 516, 100}, Depth, false},
        {"node size other", {}, 0, 0, {3, 500, 8192, 516, 100}, NodeSize, false},
        {"leaf records one more", {}, 0, 0, {3, 501, 4096, 516, 100}, LeafRecords, false},
        {"key length other", {}, 0, 0, {3, 500, 4096, 10, 100}, MaxKey, false},
        {"free nodes 100 after 100", {}, 0, 0, {3, 500, 4096, 516, 100}, FreeNodes, true},
        {"free nodes 101 after 100", {}, 0, 0, {3, 500, 4096, 516, 101}, FreeNodes, true},
        {"free nodes 99 after 100", {}, 0, 0, {3, 500, 4096, 516, 99}, FreeNodes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The existing tree goes in before the rebuilt one. Swapping them would turn the one-sided
        // rules round: depth 2 after 3 would be judged as 3 after 2 and fail.
        const auto rows = CompareDirectoryData(c.volume, c.folders, c.files, existing, c.rebuilt);
        EXPECT_EQ(rows[c.row].ok, c.ok);
        // The rebuild yields no block size of its own, so this row judges the value itself and not
        // a difference between the columns.
        if (c.row == BlockSize) {
            EXPECT_EQ(rows[c.row].original, rows[c.row].rebuilt) << "both columns show the volume's own";
        }
    }
}

// The page reads its values from the work files as they are: missing, short or whole.
TEST(ReplacePage, ShowsTheWorkFilesValuesInTheirColours)
{
    PageGlobals keep;
    // With no rebuild thread the page has no counts to take, which is why the rebuilt folders and
    // files are expected to read 0 below.
    m_RebuildThread = nullptr;
    m_PermissionsThread = nullptr;
    const struct {
        const char* name;
        QByteArray existing;   // null: no file
        QByteArray rebuilt;
        QStringList originalTree, rebuiltTree;    // depth, node size, leaf records, max key, free nodes
        // Expected colours in row order. A missing file reads as zeros and goes through the same
        // rules: with both missing, 0 against 0 is green throughout. With just the rebuilt one
        // missing, depth 0 after 3 is still green, as it is not deeper, while node size, leaf
        // records, key length and free nodes turn red.
        QList<bool> greenTree;
    } cases[] = {
        {"both files missing", {}, {}, {"0", "0", "0", "0", "0"}, {"0", "0", "0", "0", "0"},
         {true, true, true, true, true}},
        {"rebuilt missing, existing header kept", TreeHeader(3, 500, 4096, 516, 100), {},
         {"3", "4096", "500", "516", "100"}, {"0", "0", "0", "0", "0"}, {true, false, false, false, false}},
        {"a short rebuilt file: what it lacks reads 0", TreeHeader(3, 500, 4096, 516, 100),
         TreeHeader(2, 500, 4096, 516, 101, 34), {"3", "4096", "500", "516", "100"}, {"2", "4096", "500", "0", "0"},
         {true, true, true, false, false}},
        {"both whole", TreeHeader(3, 500, 4096, 516, 100), TreeHeader(2, 500, 4096, 516, 101),
         {"3", "4096", "500", "516", "100"}, {"2", "4096", "500", "516", "101"}, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a file written by one case cannot stand in for one that
        // the next case wants absent.
        TempDir work;
        strDestinationPath = work.path();
        // Tests for null and not for empty: a null array means that no file is written at all,
        // while an empty one would create a file of no bytes.
        if (!c.existing.isNull())
            WriteBytes(work.file(".CatalogHeaderInfo"), c.existing);
        if (!c.rebuilt.isNull())
            WriteBytes(work.file(".CatalogBTree"), c.rebuilt);
        // Cleared first so that the fields not set here hold nothing from an earlier case. The
        // values go in with the machine's own byte order: a folder count of 5 is expected to read
        // "5" on the page.
        vib = HFSPlusVolumeHeader();
        vib.folderCount = 5;
        vib.fileCount = 7;
        vib.blockSize = 4096;
        // Built after the work folder path and the header are set, as both are globals that the
        // page reads.
        ReplacePage page;
        EXPECT_EQ(page.windowTitle(), Host().WindowTitle()) << "the form's placeholder title";
        page.ShowDetail();
        EXPECT_EQ(Texts(page.OriginalValues()).mid(3), c.originalTree);
        EXPECT_EQ(Texts(page.RebuiltValues()).mid(3), c.rebuiltTree);
        // i counts the tree rows, so 3 + i is the row on the page: i = 0 is the depth and i = 4
        // the free nodes.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(TextColour(page.RebuiltValues()[3 + i]), c.greenTree[i] ? kGreen : kRed) << i;
        EXPECT_EQ(Texts(page.OriginalValues()).mid(0, 3), (QStringList{"5", "7", "4096"}));
        EXPECT_EQ(Texts(page.RebuiltValues()).mid(0, 3), (QStringList{"0", "0", "4096"})) << "no record: no counts";
        // 0 rebuilt folders against the volume's 5 breaks the rule of equal counts.
        EXPECT_EQ(TextColour(page.RebuiltValues()[Folders]), kRed);
        EXPECT_EQ(TextColour(page.RebuiltValues()[BlockSize]), kGreen);
        // Holds for the last case too, where all five tree rows are green: its .CatalogBTree is a
        // bare 512-byte header without any nodes behind it. Green rows alone therefore do not
        // enable the button.
        EXPECT_FALSE(page.btn_Replace->isEnabled()) << "no complete tree: nothing to replace with";
        // QAbstractButton::click() does nothing on a disabled button, so the question must stay
        // hidden.
        page.btn_Replace->click();
        EXPECT_FALSE(page.ReplaceQuestion()->isVisible());
    }
}

TEST(ReplacePage, WriteBackFailuresNameTheirReasonAndTheBackup)
{
    const struct {
        const char* name;
        // In order: the outcome, the refusal, the backup folder and a detail. The refusal says why
        // when the outcome is Refused and is None otherwise; the detail is filled for the tree
        // that does not read back and must then appear in the text.
        WriteBackResult result;
        const char* says;
    } cases[] = {
        {"still mounted", {WriteBackOutcome::Refused, WriteBackRefusal::StillMounted, "/b/disk9-1", {}, {}},
         "could not be unmounted"},
        {"no tree", {WriteBackOutcome::Refused, WriteBackRefusal::NoTree, {}, {}, {}}, "No complete rebuilt directory"},
        {"no room", {WriteBackOutcome::Refused, WriteBackRefusal::NoRoomForBackup, {}, {}, {}}, "not enough free space"},
        {"restored", {WriteBackOutcome::FailedRestored, WriteBackRefusal::None, "/b/disk9-2", {}, {}},
         "restored from the backup"},
        {"not restored", {WriteBackOutcome::FailedNotRestored, WriteBackRefusal::None, "/b/disk9-3", {}, {}},
         "could not be restored"},
        {"read-only", {WriteBackOutcome::Refused, WriteBackRefusal::ReadOnly, {}, {}, {}}, "read-only device"},
        {"not read back",
         {WriteBackOutcome::NotReadBack, WriteBackRefusal::None, "/b/disk9-4", "the catalog file is not what was written", {}},
         "does not read back as written: the catalog file is not what was written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = WriteBackFailureText(c.result);
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
        // Compares two truth values, so it checks both directions: the line must be there when a
        // backup folder is known and must be absent when there is none.
        EXPECT_EQ(text.contains(QStringLiteral("Backup folder: ")), !c.result.backupFolder.isEmpty());
        if (!c.result.backupFolder.isEmpty()) {
            EXPECT_TRUE(text.contains(c.result.backupFolder));
        }
        // The text may claim this for a refusal alone. After a failed write, restored or not, and
        // after a tree that does not read back, the volume has been written to.
        EXPECT_EQ(text.contains(QStringLiteral("nothing was written")), c.result.outcome == WriteBackOutcome::Refused);
    }
}

// Each click on OK hides the dialog first, then asks for the page's ready state once.
TEST(RebuildResultDialogs, OkHidesThenEmitsOnce)
{
    RebuildComplete complete;
    RebuildFailed failed;
    // The casts give both pointers the base type, since a braced list in a range loop needs a
    // single element type.
    for (RebuildResultDialog* d : {static_cast<RebuildResultDialog*>(&complete), static_cast<RebuildResultDialog*>(&failed)}) {
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("OkButton"));
        // Stops the test here, as a null button would be dereferenced by the clicks below.
        ASSERT_TRUE(ok);
        bool hiddenFirst = false;
        int emitted = 0;
        // Signal and receiver share a thread, so the lambda runs inside the emit itself and sees
        // the dialog's visibility at that very moment. With a queued call the dialog would be
        // hidden by then whatever the order had been.
        QObject::connect(d, &RebuildResultDialog::InitialSetting, d, [&] {
            ++emitted;
            hiddenFirst = !d->isVisible();
        });
        // The second round shows that the dialog can be used again. `emitted` is not reset between
        // the rounds, so equality with the round number means one signal for each click.
        for (int round = 1; round <= 2; ++round) {
            d->show();
            // QDialog closes on Escape by default. Here that would hide the dialog without
            // InitialSetting, and the page would not be told to return to its ready state.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(d, &escape);
            EXPECT_TRUE(d->isVisible()) << "Escape leaves it open";
            ok->click();
            EXPECT_FALSE(d->isVisible());
            EXPECT_TRUE(hiddenFirst);
            EXPECT_EQ(emitted, round);
        }
    }
}

// Any item that lost data takes the plain success text away: the dialog
// counts them, names the first five with what came of each, counts those
// that left no trace, points to the list in the backup folder and to the
// deep scan.
TEST(RebuildResultDialogs, ItemsThatLostDataAreCountedAndNamed)
{
    TempDir backup;
    QList<ItemLoss> losses;
    // Twelve items by name, numbers 0 to 11. The first has another kind than the rest, so the text
    // has to take its reason from the item.
    for (int i = 0; i < 12; ++i)
        losses.append({QStringLiteral("dir07/file number %1.txt").arg(i), i == 0 ? LossKind::Emptied : LossKind::NotPutBack});
    RepairCounts counts;
    counts.losses = losses;
    // Items without a trace have no name, so they come as a number and take one closing line in
    // the list.
    counts.noTrace = 3;
    counts.foldersMade = 3;
    const QStringList list = LossList(counts);
    // The last argument chooses the file's name: true gives the one checked below, false gives
    // "Items moved or renamed.txt". The call returns the full path, which the dialog then shows.
    const QString file = WriteLossList(backup.path(), list, counts.DataLost());
    ASSERT_EQ(file, backup.file(QStringLiteral("Items that lost data.txt")));
    // One item to a line in UTF-8, with a line break after the last one as well.
    EXPECT_EQ(FileContents(file), list.join('\n').toUtf8() + '\n');
    EXPECT_TRUE(list.contains(QStringLiteral("dir07/file number 11.txt (not put back)")));
    EXPECT_EQ(list.last(), QStringLiteral("3 more item(s) left no trace"));

    RebuildComplete complete;
    // 15 is the 12 named items and the 3 without a trace. This form of SetDetails takes the
    // numbers directly, while the other tests hand it the counts.
    complete.SetDetails(LossLines(list, counts, file) + RepairCountsLines(counts), 0, 15);
    // The zero-width space and the word joiner cannot be seen but steer where a line may break.
    // One of them inside a path or name would make contains() miss it, so they are taken out
    // first.
    const QString shown = QString(complete.label->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_FALSE(shown.contains(QStringLiteral("Volume repaired successfully!")));
    // toImage() gives images that compare by their pixels, so the two pixmaps need not be the same
    // object.
    EXPECT_EQ(complete.label_2->pixmap().toImage(), QPixmap(QStringLiteral(":/images/img_InformationIcon.png")).toImage())
        << "no check mark over lost data";
    EXPECT_TRUE(shown.contains(QStringLiteral("15 item(s) lost data"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("dir07/file number 0.txt (emptied)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("dir07/file number 4.txt")));
    EXPECT_FALSE(shown.contains(QStringLiteral("dir07/file number 5.txt"))) << "the dialog shows the first five";
    // Counts the named items left over, 12 - 5 = 7. The 3 without a trace are told in a line of
    // their own.
    EXPECT_TRUE(shown.contains(QStringLiteral("and 7 more")));
    EXPECT_TRUE(shown.contains(QStringLiteral("3 more item(s) left no trace")));
    EXPECT_TRUE(shown.contains(file));
    EXPECT_TRUE(shown.contains(QStringLiteral("deep scan of Salvora")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Folders made anew from their threads: 3")));
    // The dialog has not been shown at this point, so the label must already have the height its
    // wrapped text needs; a shorter one would cut off the last lines.
    EXPECT_GE(complete.label->height(), complete.label->heightForWidth(complete.label->width()));
    // With nothing lost there must be no lines at all, so a clean repair gets no heading or hint
    // about losses.
    EXPECT_TRUE(LossLines({}, RepairCounts(), QString()).isEmpty());
}

// Where the volume's counts split evenly on an item, the result says it
// may be missing and where, never plain success.
TEST(RebuildResultDialogs, AnItemTheCountsSplitOnMayBeMissing)
{
    TempDir backup;
    RepairCounts counts;
    // One item with two possible places: the number counts items and not folders. The place
    // without a path is written as "the root folder".
    counts.mayBeMissing = 1;
    counts.mayBeMissingIn = QStringList{QStringLiteral("Folder 1"), QString()};
    const QStringList list = LossList(counts);
    EXPECT_EQ(list, QStringList{QStringLiteral("1 item(s) may be missing from Folder 1 and the root folder: the "
                                               "volume's counts disagree")});
    const QString file = WriteLossList(backup.path(), list, counts.DataLost());
    EXPECT_EQ(file, backup.file(QStringLiteral("Items that lost data.txt")));
    RebuildComplete complete;
    complete.SetDetails(LossLines(list, counts, file), counts);
    // Turning the HTML into plain text drops tags and escapes, so the whole message can be
    // compared line by line and an extra or missing line fails too.
    QTextDocument doc;
    doc.setHtml(complete.label->text());
    EXPECT_EQ(doc.toPlainText().remove(QChar(0x200B)).remove(QChar(0x2060)).toStdString(),
              QStringList({QStringLiteral("The volume was repaired, but 1 item(s) may be missing."), list.first(),
                           QStringLiteral("The whole list: %1").arg(file),
                           QStringLiteral("Their data may still be on the volume: the deep scan of Salvora may "
                                          "find it.")})
                  .join('\n')
                  .toStdString());
}

// An item kept where its record puts it, its thread saying otherwise, is
// named with both readings and takes the plain success text away, but lost
// no data.
TEST(RebuildResultDialogs, AnItemKeptAgainstItsThreadIsNamedWithBothReadings)
{
    RepairCounts counts;
    // The fields are the path as kept, the kind, and the path the thread gives. The line in the
    // list shows the kept name without its folder but the thread's reading with its full path.
    counts.losses = {{QStringLiteral("Folder 0/File12.txu"), LossKind::KeptAs, QStringLiteral("Folder 0/File12.txt")}};
    const QStringList list = LossList(counts);
    EXPECT_EQ(list, QStringList{QStringLiteral("Folder 0/File12.txu (kept as File12.txu, its thread says Folder 0/File12.txt)")});
    RebuildComplete complete;
    // The bare list goes in here, without the lines LossLines adds around it. The headline about
    // kept items therefore comes from the counts.
    complete.SetDetails(list, counts);
    const QString shown = QString(complete.label->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>The volume was repaired, but 1 item(s) were kept where their records "
                                              "put them, though their threads say otherwise.</b>")))
        << shown.toStdString();
    EXPECT_EQ(complete.label_2->pixmap().toImage(), QPixmap(QStringLiteral(":/images/img_InformationIcon.png")).toImage());
    EXPECT_TRUE(shown.contains(QStringLiteral("Folder 0/File12.txu (kept as File12.txu, its thread says Folder 0/File12.txt)")));
    EXPECT_FALSE(shown.contains(QStringLiteral("deep scan"))) << shown.toStdString();
}

namespace {

// A damaged builder volume, a whole pass over it through the program's
// threads, and the page as the rebuild leaves it.
struct RepairScene {
    // The first member, so it saves the globals before anything else in the scene exists and
    // restores them last, after the page and both threads are destroyed.
    PageGlobals keep;
    Damaged d;
    HfsVolumeLayout layout;
    RebuildThread rebuild;
    PermissionsThread permissions;
    // A pointer because the page must be built in Make, after the globals are set. Declared after
    // the threads, it is destroyed before them.
    std::unique_ptr<ReplacePage> page;
    QString intactListing;

    // `damage` gets the damaged copy before the pass reads it.
    bool Make(const std::function<void(const QString& target)>& damage = {})
    {
        HfsVolumeOptions o;
        o.blockSize = 4096;
        // An empty std::function tests as false, so a scene without extra damage keeps the
        // builder's default tree shape.
        if (damage) {
            // Leaves of files alone, and room for a tree that grows.
            o.maxRecordsPerLeaf = 6;
            o.extraCatalogNodes = 4;
        }
        // Forty files in one folder, 3000 to 3039 bytes long. The fill letter repeats after 26
        // files, but the lengths differ: file 0 and file 26 both hold 'a', with 3000 and 3026
        // bytes, so mixed-up contents still show.
        HfsVolumeBuilder builder(o);
        const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
        for (int i = 0; i < 40; ++i)
            builder.AddFile(docs, QStringLiteral("file %1.txt").arg(i), QByteArray(3000 + i, char('a' + i % 26)), 2);
        const QString image = d.dir.file(QStringLiteral("intact.img"));
        layout = builder.Write(image);
        EXPECT_TRUE(layout.error.isEmpty()) << layout.error.toStdString();
        // ASSERT macros return without a value and cannot be used in a function that returns bool.
        // The failure is recorded and false returned, and the caller's ASSERT_TRUE ends the test.
        if (!layout.error.isEmpty() || !d.Make(image, Extents(layout.catalogFile), Extents(layout.extentsFile)))
            return false;
        intactListing = Listing(d.intact);
        // Placed between d.Make, which produces the copy, and the start of the pass. By now
        // `layout` and d.intact are filled too, and the damage functions of the tests read both
        // through their captured scene.
        if (damage)
            damage(d.target);
        // From here to the page's construction the order matters: the page reads these globals, so
        // a page built earlier would see the values of whatever ran before.
        strDestinationPath = d.work;
        m_RebuildThread = &rebuild;
        m_PermissionsThread = &permissions;
        // Set long before the write-back starts, so no running thread can be reading the folder
        // while it changes.
        permissions.SetBackupFolder(d.backups);
        page = std::make_unique<ReplacePage>();
        page->SetVolume(ImageDrive(d.target, 512));
        // A signal emitted on a worker thread reaches the page through the event loop of this
        // thread, so the page appears while qWaitFor below runs that loop.
        QObject::connect(&rebuild, &RebuildThread::ReplacePageDlg, page.get(), &QWidget::show);
        // Made before the pass starts; a spy created afterwards could miss the end of a quick one.
        QSignalSpy finished(&rebuild, &QThread::finished);
        EXPECT_TRUE(rebuild.SetDestinationPathSettings(ImageDrive(d.target, 512), d.work));
        // The second condition ends the wait when the pass stops without showing the page, so a
        // failed pass does not use up the whole time limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->isVisible() || !finished.isEmpty(); }, kWaitMs));
        // The page can show while the thread is still on its last steps. Waiting here means the
        // tests read the work files and counts of a finished pass.
        rebuild.wait();
        // If the finished signal arrived first, the page's show may still be queued. Handling the
        // events once more keeps the result from being a false negative.
        QCoreApplication::processEvents();
        return page->isVisible();
    }

    // Replace, then Yes; true once the job has ended and its answer arrived.
    bool Replace()
    {
        // Listens before the click, as the job may end before a later line could connect.
        QSignalSpy finished(&permissions, &QThread::finished);
        // The click has to return with the question open. If the question ran an event loop of its
        // own, the lines that press Yes would not be reached.
        page->btn_Replace->click();
        EXPECT_TRUE(page->ReplaceQuestion()->isVisible());
        page->ReplaceQuestion()->YesButton->click();
        // The page goes away as soon as Yes is pressed, before the job has ended.
        EXPECT_FALSE(page->isVisible());
        const bool ended = QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitMs);
        permissions.wait();
        // The end of the thread and the dialog are separate events, so the dialog gets its own
        // wait. Either dialog satisfies it: true means that an answer came, and the test must
        // check which one.
        return ended && QTest::qWaitFor(
                            [&] { return page->CompleteDialog()->isVisible() || page->FailedDialog()->isVisible(); },
                            kWaitMs);
    }
};

} // namespace

// The repair as the page drives it: the pass leaves the comparison, Replace
// and Yes write the rebuilt trees, the success dialog follows and the
// volume reads as the intact one again.
TEST(ReplacePage, ReplaceAndYesRepairTheVolume)
{
    // Declared before the scene and so destroyed after it: the fake tool is still in place while
    // the scene's threads can run.
    UnmountingDiskutil fakes;
    RepairScene s;
    ASSERT_TRUE(s.Make());
    // A precondition for the last listing check: if the damaged copy read like the intact volume,
    // equality after the repair would prove nothing.
    ASSERT_NE(Listing(s.d.target), s.intactListing) << "the damage did not show";
    const QByteArray before = Sha256(s.d.target);
    EXPECT_TRUE(s.page->btn_Replace->isEnabled());
    EXPECT_EQ(s.page->RebuiltValues()[Files]->text(), QString::number(s.layout.fileCount));
    EXPECT_EQ(s.page->RebuiltValues()[Folders]->text(), QString::number(s.layout.folderCount))
        << "no lost-items folder: nothing went into it";

    // No in the question starts nothing and leaves the page.
    s.page->btn_Replace->click();
    s.page->ReplaceQuestion()->NoButton->click();
    EXPECT_FALSE(s.page->ReplaceQuestion()->isVisible());
    EXPECT_TRUE(s.page->isVisible());
    EXPECT_FALSE(s.permissions.isRunning());
    EXPECT_EQ(Sha256(s.d.target), before);

    // The spies are made after the round with No, so the counts of 1 below belong to Replace and
    // Yes alone.
    QSignalSpy initial(s.page.get(), &ReplacePage::InitialSetting);
    QSignalSpy stopDisabled(s.page.get(), &ReplacePage::StopButtonDisabled);
    ASSERT_TRUE(s.Replace());
    EXPECT_TRUE(s.page->CompleteDialog()->isVisible());
    EXPECT_FALSE(s.page->FailedDialog()->isVisible());
    EXPECT_EQ(initial.size(), 1);
    EXPECT_EQ(stopDisabled.size(), 1);
    EXPECT_EQ(s.permissions.WriteBack().outcome, WriteBackOutcome::Written);
    const QLabel* said = s.page->CompleteDialog()->label;
    const QString shown = QString(said->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_TRUE(shown.contains(QStringLiteral("Volume repaired successfully!")));
    // The number comes from the rebuild thread, so this ties the dialog's text to the pass that
    // ran and not to a constant.
    EXPECT_TRUE(shown.contains(QStringLiteral("Items placed back in their folders: %1")
                                   .arg(s.rebuild.Counts().placedBack))) << shown.toStdString();
    // The label holds rich text, so a path appears in it with its special characters escaped.
    EXPECT_TRUE(shown.contains(s.permissions.WriteBack().backupFolder.toHtmlEscaped())) << shown.toStdString();
    EXPECT_GE(said->height(), said->heightForWidth(said->width())) << "the whole path shows";
    EXPECT_EQ(Listing(s.d.target), s.intactListing);
    EXPECT_EQ(WorkFilesIn(s.d.work), QStringList()) << "the work files are deleted after the write-back";
}

// A leaf of the intact catalog that holds file records only, zeroed on the
// damaged copy; the names of the files it held. The files' threads lie
// elsewhere and still name them.
QStringList ZeroFileLeaf(const QString& intact, const QString& image, const ExtentInfoList& catalog)
{
    QByteArray bytes = ExistingFileContents(image);
    // The volume header begins at byte 1024 and holds the block size at offset 40.
    const quint32 blockSize = Be32(bytes, 1024 + 40);
    // The nodes are read from the intact image, since the copy's own may already be broken, and
    // the change is made in the copy. Both share one layout, so the same extents fit both.
    const QByteArray file = ExtentBytes(ExistingFileContents(intact), catalog, blockSize);
    // Node 0 is the header node: a 14-byte descriptor and then the header record, which puts the
    // node size at offset 32.
    const int nodeSize = qFromBigEndian<quint16>(file.constData() + 32);
    // Starts behind the header node and stops before a node that would run past the end of the
    // file.
    for (int n = 1; (n + 1) * nodeSize <= file.size(); ++n) {
        const QByteArray node = file.mid(n * nodeSize, nodeSize);
        const int records = qFromBigEndian<quint16>(node.constData() + 10);
        // Byte 8 is the node's kind, -1 for a leaf. The cast is needed where char is signed, as
        // the byte would otherwise compare as -1 and not as 0xFF.
        if (quint8(node.at(8)) != 0xFF || records == 0)
            continue;
        QStringList names;
        for (int i = 0; i < records; ++i) {
            // The record offsets stand at the end of the node and run backwards, two bytes each:
            // in a node of 8192 bytes, record 0 has its offset at 8190 and record 1 at 8188.
            const int at = qFromBigEndian<quint16>(node.constData() + nodeSize - 2 * (i + 1));
            // A record is a two-byte key length, the key and the body, whose first two bytes are
            // the type; 2 is a file. For a name of 10 characters the key is 6 + 20 = 26 bytes, so
            // the type is at + 28.
            if (qFromBigEndian<quint16>(node.constData() + at + 2 + qFromBigEndian<quint16>(node.constData() + at)) != 2)
                break;
            QString name;
            // In the key the parent's ID is at + 2, the name's length in UTF-16 units at + 6 and
            // the name itself from at + 8.
            for (int u = 0; u < qFromBigEndian<quint16>(node.constData() + at + 6); ++u)
                name += QChar(qFromBigEndian<quint16>(node.constData() + at + 8 + 2 * u));
            names << name;
        }
        // The loop above stops at the first record that is no file, so fewer names than records
        // means a mixed leaf. Zeroing one of those would also take folders or threads that the
        // test counts on.
        if (names.size() != records)
            continue;
        // Goes through ImageByte in steps of 512 because a node can span blocks that do not lie
        // next to each other in the image.
        for (int piece = 0; piece < nodeSize; piece += 512)
            bytes.replace(ImageByte(catalog, blockSize, qint64(n) * nodeSize + piece), 512, QByteArray(512, '\0'));
        WriteBytes(image, bytes);
        return names;
    }
    // Records the failure but cannot stop the test from here; the empty list makes the caller's
    // ASSERT do that.
    ADD_FAILURE() << "no leaf holds files only";
    return {};
}

// Files whose records are lost take the success text away: the dialog says
// how many lost data and names them, and the list lies in the backup folder.
TEST(ReplacePage, ARepairThatLostFilesSaysSoAndNamesThem)
{
    UnmountingDiskutil fakes;
    RepairScene s;
    QStringList lost;
    // The lambda runs inside Make and captures by reference, so it reads the layout that Make has
    // just filled and hands the names out through `lost`.
    ASSERT_TRUE(s.Make([&](const QString& target) { lost = ZeroFileLeaf(s.d.intact, target, Extents(s.layout.catalogFile)); }));
    ASSERT_FALSE(lost.isEmpty());
    ASSERT_TRUE(s.Replace());
    ASSERT_TRUE(s.page->CompleteDialog()->isVisible());
    const QString shown = QString(s.page->CompleteDialog()->label->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_FALSE(shown.contains(QStringLiteral("Volume repaired successfully!"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 item(s) lost data").arg(lost.size()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("docs/%1 (not put back)").arg(lost.first()))) << shown.toStdString();
    const QString list = s.permissions.WriteBack().backupFolder + QStringLiteral("/Items that lost data.txt");
    EXPECT_TRUE(shown.contains(list.toHtmlEscaped())) << shown.toStdString();
    // The dialog shows no more than a few names, so the complete set is checked in the file.
    for (const QString& name : lost)
        EXPECT_TRUE(FileContents(list).contains(QStringLiteral("docs/%1 (not put back)").arg(name).toUtf8())) << name.toStdString();
}

// On the damaged copy of `intact`: the root folder's record zeroed, its thread intact,
// and the key of the first file of docs that follows another of docs in its
// leaf made to name the root, out of the leaf's order. The file's name.
QString RootRecordZeroedAndFileKeyToRoot(const QString& intact, const QString& image, const ExtentInfoList& catalog)
{
    QByteArray bytes = ExistingFileContents(image);
    const quint32 blockSize = Be32(bytes, 1024 + 40);
    const QByteArray file = ExtentBytes(ExistingFileContents(intact), catalog, blockSize);
    const int nodeSize = qFromBigEndian<quint16>(file.constData() + 32);
    QString moved;
    bool rootZeroed = false;
    for (int n = 1; (n + 1) * nodeSize <= file.size(); ++n) {
        // A copy of the node as it is in the intact catalog. The edits below change this copy, and
        // it goes into the image after the last record has been looked at.
        QByteArray node = file.mid(n * nodeSize, nodeSize);
        auto* b = reinterpret_cast<uchar*>(node.data());
        if (quint8(node.at(8)) != 0xFF)
            continue;
        for (int i = 0; i < qFromBigEndian<quint16>(b + 10); ++i) {
            const int at = qFromBigEndian<quint16>(b + nodeSize - 2 * (i + 1));
            const int body = at + 2 + qFromBigEndian<quint16>(b + at);
            const quint16 type = qFromBigEndian<quint16>(b + body);
            // Offset i - 1 stands two bytes above offset i, at nodeSize - 2 * i. The first record
            // has no neighbour and gets its own offset, which the i > 0 test below keeps from
            // being used.
            const int previous = i > 0 ? qFromBigEndian<quint16>(b + nodeSize - 2 * i) : at;
            // Type 1 is a folder and its ID lies 8 bytes into the body; the root folder has ID 2.
            if (type == 1 && qFromBigEndian<quint32>(b + body + 8) == 2) {
                // Clears key and body together, a folder's body being 88 bytes long. The length
                // stays the same, so the other records and `b` keep their places, and the node
                // still counts this record and points to it.
                node.replace(at, body + 88 - at, QByteArray(body + 88 - at, '\0'));
                rootZeroed = true;
            } else if (type == 2 && i > 0 && moved.isEmpty() && qFromBigEndian<quint32>(b + at + 2) != 2
                       && qFromBigEndian<quint32>(b + previous + 2) == qFromBigEndian<quint32>(b + at + 2)) {
                // The name is taken before the key is changed. A name found also ends the search,
                // as the condition asks for `moved` to be empty, so one file at most is altered.
                for (int u = 0; u < qFromBigEndian<quint16>(b + at + 6); ++u)
                    moved += QChar(qFromBigEndian<quint16>(b + at + 8 + 2 * u));
                // The neighbour before it keeps the larger ID of docs, so a parent of 2 now sorts
                // below it and breaks the leaf's ascending order. That broken order is what lets
                // the rebuild tell a garbled key from a real one.
                qToBigEndian<quint32>(2, b + at + 2);
            }
        }
        // Every leaf is written, edited or not. The copy's leaves thus become those of the intact
        // catalog with just these two edits, whatever the earlier damage had done to them.
        for (int piece = 0; piece < nodeSize; piece += 512)
            bytes.replace(ImageByte(catalog, blockSize, qint64(n) * nodeSize + piece), 512, node.mid(piece, 512));
    }
    WriteBytes(image, bytes);
    EXPECT_TRUE(rootZeroed) << "no root folder record";
    EXPECT_FALSE(moved.isEmpty()) << "no file follows another in its leaf";
    return moved;
}

// A file whose key was garbled to name the root, out of its leaf's order,
// while the root's record is gone: the file's thread, borne out by the leaf's
// order, puts it back in its folder, and the root that came back from its
// thread is counted with the folders made from their threads. Nothing is
// listed, so the result is plain success. The dialog's text, whole.
TEST(ReplacePage, AFileKeyGarbledToTheRootAndARootFromItsThreadAreToldAsTheyAre)
{
    UnmountingDiskutil fakes;
    RepairScene s;
    QString moved;
    ASSERT_TRUE(s.Make([&](const QString& target) {
        moved = RootRecordZeroedAndFileKeyToRoot(s.d.intact, target, Extents(s.layout.catalogFile));
    }));
    ASSERT_FALSE(moved.isEmpty());
    ASSERT_TRUE(s.Replace());
    ASSERT_TRUE(s.page->CompleteDialog()->isVisible());
    const QString backup = s.permissions.WriteBack().backupFolder;
    // Neither name of the list file may exist, since a repair with nothing to list writes no list.
    EXPECT_FALSE(QFile::exists(backup + QStringLiteral("/Items moved or renamed.txt")));
    EXPECT_FALSE(QFile::exists(backup + QStringLiteral("/Items that lost data.txt")));
    // The 40 files and docs.
    const quint32 placedBack = 41;
    QTextDocument doc;
    doc.setHtml(s.page->CompleteDialog()->label->text());
    const QString shown = doc.toPlainText().remove(QChar(0x200B)).remove(QChar(0x2060));
    // This line is taken from the shown text itself, so the comparison fixes its place but not its
    // wording.
    const QString volume = shown.section('\n', 1, 1);
    const QStringList expected{
        QStringLiteral("Volume repaired successfully!"),
        volume,
        QStringLiteral("Items placed back in their folders: %1").arg(placedBack),
        QStringLiteral("Items moved to the lost-items folder: 0"),
        QStringLiteral("Folders made anew from their threads: 1"),
        QStringLiteral("Items kept under an ID of their own: 0"),
        QStringLiteral("Threads made anew: 0"),
        QStringLiteral("Forks cut to their sound extents: 0"),
        QStringLiteral("Extent block counts taken from their fork's total: 0"),
        QStringLiteral("Overflow extent records cut or dropped: 0"),
        QStringLiteral("Dropped: 0 threads without their item, 0 older copies, 0 records left in free nodes, 0 broken records"),
        QStringLiteral("Backup folder: %1").arg(backup),
    };
    // Compared as a whole, so a line added, dropped or moved in the summary fails here, as does
    // any count that should be 0.
    EXPECT_EQ(shown.toStdString(), expected.join('\n').toStdString());
}

// A file put back whole in another folder: the result says where it is now,
// names its list by what it holds and sends no one to look for data that was
// not lost. The dialog's text, whole.
TEST(RebuildResultDialogs, AFilePlacedElsewhereIsToldAsItIs)
{
    TempDir backup;
    RepairCounts counts;
    counts.losses = {{QStringLiteral("docs/file 0.txt"), LossKind::PlacedElsewhere, QStringLiteral("file 0.txt")}};
    const QStringList list = LossList(counts);
    const QString line = QStringLiteral("docs/file 0.txt (placed elsewhere: file 0.txt)");
    EXPECT_EQ(list, QStringList{line});
    // Nothing in these counts lost data, so DataLost() picks the file name about moved items. The
    // dialog's text then ends with the path, without the hint at the deep scan.
    const QString file = WriteLossList(backup.path(), list, counts.DataLost());
    EXPECT_EQ(file, backup.file(QStringLiteral("Items moved or renamed.txt")));
    RebuildComplete complete;
    complete.SetDetails(LossLines(list, counts, file), counts);
    QTextDocument doc;
    doc.setHtml(complete.label->text());
    EXPECT_EQ(doc.toPlainText().remove(QChar(0x200B)).remove(QChar(0x2060)).toStdString(),
              QStringList({QStringLiteral("The volume was repaired, but 1 item(s) were put back under another name or "
                                          "folder."),
                           line, QStringLiteral("The whole list: %1").arg(file)})
                  .join('\n')
                  .toStdString());
}

namespace {

// A volume's items by ID (fls -r -p -l, icat): type, path, size and md5 of files.
struct ListedItem {
    QString type, path, data;
};
QMap<QString, ListedItem> ItemsById(const QString& image)
{
    const QString listing = UserItems(QString::fromUtf8(HostToolBytes("fls", {"-r", "-p", "-l", "-f", "hfs", image})));
    QMap<QString, QString> sums;
    // The ID is what stands between the first space and the first colon, the sum is the last word:
    // a line that starts "r/r 25:" gives the key "25".
    for (const QString& line : Md5s(image, listing))
        sums.insert(line.section(':', 0, 0).section(' ', 1), line.section(' ', -1));
    QMap<QString, ListedItem> out;
    for (const QString& line : listing.split('\n')) {
        const QStringList f = line.split('\t');
        // Skips the empty piece after the last line break, and keeps f[6], the size in the long
        // listing, within bounds.
        if (f.size() < 7)
            continue;
        // The first column reads like "r/r 25:". What follows the space is "25:", and chopping one
        // character leaves the ID in the form that `sums` uses.
        const QString id = f[0].section(' ', 1).chopped(1);
        const QString type = f[0].section(' ', 0, 0);
        // Folders get no data, so two folders compare equal here by their type alone.
        out.insert(id, {type, f[1], type == QLatin1String("r/r") ? f[6] + ' ' + sums.value(id) : QString()});
    }
    return out;
}

// The intact volume with only the leaf that holds the root folder's record
// zeroed, written over the damaged copy.
void ZeroRootLeaf(const QString& intact, const QString& image, const ExtentInfoList& catalog)
{
    // Reads the intact image and later writes it over the target, so damage done to the copy
    // before this call is gone and the zeroed leaf is all that is left.
    QByteArray bytes = ExistingFileContents(intact);
    const quint32 blockSize = Be32(bytes, 1024 + 40);
    const QByteArray file = ExtentBytes(bytes, catalog, blockSize);
    const int nodeSize = qFromBigEndian<quint16>(file.constData() + 32);
    for (int n = 1; (n + 1) * nodeSize <= file.size(); ++n) {
        const uchar* node = reinterpret_cast<const uchar*>(file.constData()) + n * nodeSize;
        if (node[8] != 0xFF)
            continue;
        for (int i = 0; i < qFromBigEndian<quint16>(node + 10); ++i) {
            const int at = qFromBigEndian<quint16>(node + nodeSize - 2 * (i + 1));
            // Parent ID 1 stands above the root and occurs in the key of the root folder's own
            // record, so no look at the record type is needed.
            if (qFromBigEndian<quint32>(node + at + 2) != 1)
                continue;
            for (int piece = 0; piece < nodeSize; piece += 512)
                bytes.replace(ImageByte(catalog, blockSize, qint64(n) * nodeSize + piece), 512, QByteArray(512, '\0'));
            WriteBytes(image, bytes);
            // Leaves both loops at once, as there is a single such leaf.
            return;
        }
    }
    ADD_FAILURE() << "no leaf holds the root folder's record";
}

} // namespace

// The root's leaf lost: the head counts the items moved whole to the
// lost-items folder apart from those that lost data, as fls and icat of the
// repaired volume against the intact one count them.
TEST(ReplacePage, TheHeadCountsItemsMovedWholeApartFromItemsThatLostData)
{
    UnmountingDiskutil fakes;
    RepairScene s;
    ASSERT_TRUE(s.Make([&](const QString& target) { ZeroRootLeaf(s.d.intact, target, Extents(s.layout.catalogFile)); }));
    // Items are matched by ID, which stays the same when an item is moved, while its path does
    // not.
    const QMap<QString, ListedItem> before = ItemsById(s.d.intact);
    ASSERT_TRUE(s.Replace());
    ASSERT_TRUE(s.page->CompleteDialog()->isVisible());
    const QMap<QString, ListedItem> after = ItemsById(s.d.target);
    // Moved whole: the same ID and data in the lost-items folder, its folder
    // not moved with it; lost data: gone, or holding other data.
    int moved = 0, lost = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const ListedItem was = it.value();
        // value() returns an empty item for an ID that is gone. Its type then differs from the old
        // one, so the item counts as lost without a separate check.
        const ListedItem is = after.value(it.key());
        if (is.type != was.type || is.data != was.data) {
            ++lost;
            continue;
        }
        // The path without its last part: "docs/file 3.txt" gives "docs", and an item at the top
        // gives an empty path that matches no listed folder.
        const QString folder = was.path.section('/', 0, -2);
        const auto parent = std::find_if(before.cbegin(), before.cend(), [&](const ListedItem& i) { return i.path == folder; });
        // The items inside a moved folder change their paths along with it but were not moved
        // themselves. If docs ends up under the lost-items folder with its files, that counts as
        // one moved item. The end check comes first because parent must not be dereferenced when
        // no folder was found.
        const bool folderMoved = parent != before.cend() && after.value(parent.key()).path != folder
                              && after.value(parent.key()).type == parent->type;
        if (is.path != was.path && is.path.startsWith(QLatin1String("LostData-")) && !folderMoved)
            ++moved;
    }
    SCOPED_TRACE(testing::Message() << moved << " moved whole, " << lost << " lost data");
    // Both numbers must be above zero, or the sentence that names the two together would not be
    // tested.
    ASSERT_GT(moved, 0) << "the damage moves items whole";
    ASSERT_GT(lost, 0) << "the damage loses items";
    const QString shown = QString(s.page->CompleteDialog()->label->text()).remove(QChar(0x200B));
    EXPECT_TRUE(shown.contains(QStringLiteral("The volume was repaired, but %1 item(s) were moved to the lost-items "
                                              "folder and %2 item(s) lost data.").arg(moved).arg(lost)))
        << shown.toStdString();
}

// A write-back that cannot go ahead ends in the failure dialog with the
// reason and the backup folder; the volume keeps its bytes.
TEST(ReplacePage, ARefusedWriteBackShowsTheFailureDialog)
{
    TempDir tools;
    // The unmount command succeeds, yet the volume is still reported as mounted. The write-back
    // has to believe the state and not the command's success.
    FakeDiskutil(tools, kDiskutilUnmounts, "echo '   Mounted:                   Yes'");
    // Stays in scope to the end of the test, since the tool is called from the permissions thread
    // during Replace().
    ToolsDirOverride use(tools.path());
    RepairScene s;
    ASSERT_TRUE(s.Make());
    const QByteArray before = Sha256(s.d.target);
    // True here means that a dialog came up, not that the repair succeeded.
    ASSERT_TRUE(s.Replace());
    EXPECT_TRUE(s.page->FailedDialog()->isVisible());
    EXPECT_FALSE(s.page->CompleteDialog()->isVisible());
    const WriteBackResult r = s.permissions.WriteBack();
    EXPECT_EQ(r.refusal, WriteBackRefusal::StillMounted);
    // Needed before the text is searched for the folder: contains() is true for an empty string,
    // so the check below would pass with no folder at all.
    ASSERT_FALSE(r.backupFolder.isEmpty());
    const QLabel* label = s.page->FailedDialog()->label;
    const QString shown = QString(label->text()).remove(QChar(0x200B)).remove(QChar(0x2060));
    EXPECT_TRUE(shown.contains(QStringLiteral("could not be unmounted"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(r.backupFolder.toHtmlEscaped())) << shown.toStdString();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the whole path shows";
    // bottom() is the label's last row of pixels, so it must lie above the button's top edge.
    // Together with the height check this shows that a long path neither is cut off nor runs under
    // the button.
    EXPECT_LE(label->geometry().bottom(), s.page->FailedDialog()->OkButton->y());
    EXPECT_EQ(Sha256(s.d.target), before);
}

// Cancel asks first; Yes discards the rebuild: nothing written, the work files gone.
TEST(ReplacePage, CancelAndYesWriteNothing)
{
    UnmountingDiskutil fakes;
    RepairScene s;
    ASSERT_TRUE(s.Make());
    const QByteArray before = Sha256(s.d.target);
    // Sent straight to the page, so it is handled before the next line. A plain QDialog would
    // close on it and leave the rebuild without an answer.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(s.page.get(), &escape);
    EXPECT_TRUE(s.page->isVisible()) << "Escape changes nothing";

    s.page->btn_Close->click();
    EXPECT_TRUE(s.page->StopQuestion()->isVisible());
    s.page->StopQuestion()->NoButton->click();
    EXPECT_TRUE(s.page->isVisible());
    // The work files must still be there after No; otherwise finding none after Yes would not show
    // that Yes deleted them.
    EXPECT_FALSE(WorkFilesIn(s.d.work).isEmpty());

    // Created after the round with No, so exactly one signal of each kind has to come from Yes.
    QSignalSpy initial(s.page.get(), &ReplacePage::InitialSetting);
    QSignalSpy aborted(s.page.get(), &ReplacePage::WatingAborted);
    s.page->btn_Close->click();
    s.page->StopQuestion()->YesButton->click();
    EXPECT_FALSE(s.page->isVisible());
    EXPECT_EQ(initial.size(), 1);
    EXPECT_EQ(aborted.size(), 1);
    EXPECT_FALSE(s.permissions.isRunning());
    EXPECT_EQ(WorkFilesIn(s.d.work), QStringList());
    EXPECT_EQ(Sha256(s.d.target), before);
    // A stray end signal of some other job shows no dialog.
    emit s.permissions.ProcessSuccess();
    // Gives a queued signal the chance to arrive; without it the dialog could be absent just
    // because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.page->CompleteDialog()->isVisible());
}
