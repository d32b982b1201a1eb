/*
 * Scans an HFS Plus image, writes the result to a scan file and loads it back, expecting the same
 * listing, folder tree and recovered files. The helpers mark and recover a small selection of
 * entries, so the run before the reload and the run after it can be compared path by path. Further
 * tests damage the saved bytes and expect a refusal, or a partial load that reports an error.
 * State passes through the App() global, so entries are read while the scan or load object that
 * made them is alive.
 */
#include "ScanFileFuzzInput.h"
#include "ScanFileTestSupport.h"
#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ResultListing.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/save/SaveTestSupport.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

namespace {

const QString kTree = QStringLiteral("hfsplus-tree.iso");

// Does no bounds check: the caller must know that the array holds at least at + 4 bytes.
quint32 U32At(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 U64At(const QByteArray& b, qint64 at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// Every folder-tree item as "parent text/item text".
std::multiset<QString> TreeItems(const FakeTreeView& view)
{
    // A multiset keeps duplicates, so two items with the same parent and text must both come back.
    // A top-level item is stored as "/text".
    std::multiset<QString> items;
    for (const auto& item : view.items) {
        const QString parent = item.parent ? FakeTreeView::Of(item.parent)->desc.text : QString();
        items.insert(parent + QLatin1Char('/') + item.desc.text);
    }
    return items;
}

// Marks the entries under the given paths (and nothing else); returns the files marked.
quint32 MarkUnder(const QStringList& prefixes)
{
    quint32 files = 0;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        // Resets marks left by an earlier call. Only bCheckState is raised afterwards: for the
        // prefix "a/b", the folder "a" gets 3, while "a/b" and "a/b/c" get 2.
        e->bCheckState = e->bCheckStateFileList = e->bCheckStateFiltered = 1;
        const QString path = ScannedVolume::EntryPath(e);
        for (const QString& p : prefixes) {
            // The added slash makes the match end at a whole path component, so "dir03" does not
            // take in "dir030".
            if (path == p || path.startsWith(p + QLatin1Char('/'))) {
                e->bCheckState = 2;
                // Counts once per matching prefix, so the prefixes must not lie inside one
                // another.
                files += IsFolder(*e) ? 0 : 1;
            } else if (p.startsWith(path + QLatin1Char('/')) && IsFolder(*e) && e->bCheckState != 2) {
                e->bCheckState = 3;
            }
        }
    }
    return files;
}

// What a save of a few folders and files writes under the destination: a
// fragmented file, a folder of many files and names in several scripts.
QMap<QString, QByteArray> SaveSome(const QString& destination)
{
    QDir().mkpath(destination);
    GlobalApp& app = App();
    app.bAllCategories = 1;
    app.bRecoverEverything = 1;
    app.BuildExtensionList();
    app.bListMode = 1;
    QSavingFilesThread saver;
    // HFS Plus keeps names in decomposed form and the path comparison is by code unit, so the
    // composed literal would match no entry.
    const QString unicode = QStringLiteral("Spécial ünïcödé").normalized(QString::NormalizationForm_D);
    RunSave(saver, destination, MarkUnder({QStringLiteral("dir03"), QStringLiteral("large.bin"), unicode}));
    // Puts the flags back and rebuilds the list to match them; bAllCategories stays at 1.
    app.bRecoverEverything = 0;
    app.BuildExtensionList();
    app.bListMode = 0;
    return FilesUnder(destination);
}

// The tree image scanned (the image file as source) and saved to `file`.
bool SaveTreeScan(const QString& file)
{
    ScannedVolume v(kTree, true, false);
    v.volume->drive->dwKind = 5;
    ThreadForSavingScanInfo saver;
    return RunJob(saver, file, true).completed;
}

} // namespace

TEST(HfsScanFile, ASavedAndReloadedScanGivesTheSameTreeAndTheSameSavedFiles)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("tree.scan"));
    QMap<QString, QString> listing;
    std::multiset<QString> items;
    QMap<QString, QByteArray> saved;
    QByteArray drive;
    quint64 start = 0;
    quint32 entries = 0;
    {
        // Lives only in this block, so the load further down cannot lean on the first scan's
        // objects. Everything compared later is copied to the variables outside.
        ScannedVolume v(kTree, true, false);
        v.volume->drive->dwKind = 5;   // the image file is the source
        listing = ResultListing();
        items = TreeItems(v.view);
        entries = App().dwFileCount + App().dwScanCountB;
        // This constructor copies the bytes, so they outlast the drive object.
        drive = QByteArray(reinterpret_cast<const char*>(static_cast<StoredDrive*>(v.volume->drive.get())), 2678);
        start = v.start;
        ThreadForSavingScanInfo saver;
        const JobEnd end = RunJob(saver, file, true);
        EXPECT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
        EXPECT_EQ(App().bSavedScanFlag, 1);
        // Comes after the scan file is written, because selecting files changes the entries'
        // marks.
        saved = SaveSome(dir.file(QStringLiteral("before")));
    }
    // Two empty results would also compare equal, so the sizes are checked first.
    ASSERT_GT(listing.size(), 100);
    ASSERT_EQ(saved.size(), 103);

    // The frame at its fixed offsets (512-byte sectors).
    const QByteArray bytes = FileContents(file);
    ASSERT_GT(bytes.size(), 6262);
    // The 46 bytes are 45 characters and the closing zero, which falls at byte 329.
    EXPECT_EQ(bytes.mid(284, 46), QByteArray("Corvane Bramkin - Best Data Recovery Software", 46));
    EXPECT_EQ(bytes.mid(412, 37), QByteArray("(C) Corvane Information Sysytems Ltd", 37));
    EXPECT_EQ(bytes.at(84), 0);
    EXPECT_EQ(bytes.at(85), 1);
    EXPECT_EQ(U32At(bytes, 36), entries);
    EXPECT_EQ(U64At(bytes, 142), start);
    // The end is exclusive: a start of 40 and an end of 100 store a length of 60.
    EXPECT_EQ(U64At(bytes, 150), U64At(bytes, 158) - U64At(bytes, 142));
    EXPECT_EQ(U32At(bytes, 264) + U32At(bytes, 268) + U32At(bytes, 272) + U32At(bytes, 20), 0u) << "a quick scan";
    QByteArray storedDrive = drive;
    // The last four bytes of the 2678-byte drive record are expected as zeros in the file,
    // whatever they hold in memory.
    std::memset(storedDrive.data() + 2674, 0, 4);
    EXPECT_EQ(bytes.mid(2560, 2678), storedDrive);
    EXPECT_EQ(quint8(bytes.at(5238 + 584)), 11);
    // The first entry record follows the extents table: the root folder.
    const qint64 first = 6262 + 12 * qint64(U32At(bytes, 260));
    // The extra 1 skips the name-length byte in front of the record's fixed fields.
    EXPECT_EQ(quint8(bytes.at(first + 1 + 89)) & 0x10, 0x10);
    EXPECT_EQ(U32At(bytes, first + 1 + 0), 0u) << "pointer slots are written as zeros";

    LoadedScan loaded(file);
    EXPECT_TRUE(loaded.end.shown);
    EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
    EXPECT_EQ(ResultListing(), listing);
    EXPECT_EQ(TreeItems(loaded.view), items);
    EXPECT_EQ(App().bSavedScanFlag, 1);
    const auto again = SaveSome(dir.file(QStringLiteral("after")));
    EXPECT_EQ(QStringList(again.keys()), QStringList(saved.keys()));
    // Walks the first run's files only; the key comparison above is what catches extra ones.
    // Comparing inside EXPECT_TRUE keeps whole file contents out of a failure message.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_TRUE(again.value(it.key()) == it.value()) << it.key().toStdString();
}

TEST(HfsScanFile, DamagedFilesAreRefusedWithAMessage)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("tree.scan"));
    ASSERT_TRUE(SaveTreeScan(file));
    const QByteArray good = FileContents(file);
    const qint64 entriesAt = 6262 + 12 * qint64(U32At(good, 260));
    // Works on a copy and replaces as many bytes as it inserts, so later offsets stay put and the
    // cases do not affect each other.
    auto patched = [&good](qint64 at, QByteArray with) { QByteArray b = good; b.replace(at, with.size(), with); return b; };
    // Little-endian 0x7FFFFFFF, the largest signed 32-bit count.
    const QByteArray huge("\xff\xff\xff\x7f", 4);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool headerPasses;
        // Whether entries read before the damage stay listed although the load reports an error.
        // Not looked at when the header is refused.
        bool anyEntries;
    } cases[] = {
        {"one letter of the identification text", patched(290, "x"), false, false},
        {"the zero after the identification text", patched(329, "x"), false, false},
        {"a source record that is no scan file", patched(5238 + 584, QByteArray(1, 12)), false, false},
        {"cut inside the header", good.left(2000), false, false},
        {"a table count beyond the file", patched(268, huge), true, false},
        {"an extents count beyond the file", patched(260, huge), true, false},
        {"cut inside the entry records", good.left(entriesAt + 3 * 331 + 17), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file, c.bytes);
        ThreadForSavingScanInfo check;
        EXPECT_EQ(check.CheckScanFileHeader(file), c.headerPasses);
        if (!c.headerPasses)
            continue;
        LoadedScan loaded(file);
        EXPECT_FALSE(loaded.end.status.isEmpty());
        EXPECT_FALSE(loaded.thread.LoadError().isEmpty());
        EXPECT_EQ(App().m_pEntryList != nullptr, c.anyEntries);
    }
    ThreadForSavingScanInfo check;
    EXPECT_FALSE(check.CheckScanFileHeader(dir.file(QStringLiteral("missing.scan"))));
}

TEST(HfsScanFile, ASaveThatCannotCreateItsFileEndsAborted)
{
    ScannedVolume v(kTree, true, false);
    // Cleared first, so the check below shows that the failed save did not set it.
    App().bSavedScanFlag = 0;
    ThreadForSavingScanInfo saver;
    const JobEnd end = RunJob(saver, QStringLiteral("/nonexistent-folder/x.scan"), true);
    EXPECT_TRUE(end.aborted);
    EXPECT_FALSE(end.completed);
    EXPECT_EQ(end.status, QStringLiteral("Invalid Handle"));
    EXPECT_EQ(App().bSavedScanFlag, 0);
    EXPECT_EQ(App().bBusy, 0);
    EXPECT_EQ(App().bStopFlag, 0);
}

// Real scan files with bytes changed at random (a fixed seed), read by every
// file system's loader: each is loaded or refused, never a crash or a read
// outside a buffer.
TEST(ScanFileLoader, MutatedScanFilesAreLoadedOrRefusedWithoutCrashing)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("tree.scan"));
    ASSERT_TRUE(SaveTreeScan(file));
    const QByteArray seed = FileContents(file);
    std::mt19937 random(39);
    for (int round = 0; round < 60; ++round) {
        QByteArray bytes = seed;
        // Cycles the file-system code, giving each of the six values ten of the 60 rounds; a
        // random change below may still overwrite it.
        bytes[84] = "\x00\x01\x03\x06\x07\x02"[round % 6];
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // Most changes hit the header and the tables, where the counts are.
            const qint64 span = random() % 2 ? qMin<qint64>(bytes.size(), 7000) : bytes.size();
            // The span never exceeds the array's size, so the index stays valid.
            bytes[qsizetype(random() % span)] = char(random());
        }
        // Cuts 12 of the 60 rounds, to anything from empty to one byte short. As 5 and 6 share no
        // factor, the cuts reach every code in turn.
        if (round % 5 == 0)
            bytes.truncate(qsizetype(random() % bytes.size()));
        LoadScanFileBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
    EXPECT_EQ(App().m_pEntryList, nullptr);
}
