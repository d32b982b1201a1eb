/*
 * Runs the saving thread on scanned HFS and HFS Plus volumes and checks the files it writes, its
 * counts and notes, and the check states it leaves on the entries. A usual test scans a volume,
 * marks entries, calls RunSave and reads the destination back, comparing it with what icat and
 * istat report or with the fixture's source data. Hooks answer the thread's questions from the
 * saving thread itself, and a subclass of the thread makes chosen source reads fail, wait or raise
 * the stop request. The result list, the stop flag and the answer bytes are global, so one scan's
 * state has to be cleared before the next begins.
 */
#include "SaveTestSupport.h"
#include "ScopeGuards.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "support/hfs/HfsVolumeBuilder.h"
#include "recovery/engine/results/ListedEntry.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/ThreadMacFileSys.h"
#include "recovery/engine/fs/hfs/HfsCatalogRecords.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The HFS Plus volume in this image sits behind an Apple partition map, so it is scanned with apm
// set and read by the host tools at v.start.
const QString kTree = QStringLiteral("hfsplus-tree.iso");

// Sets the answer bytes of the file-exists question as its buttons do.
void Answer(quint8 GlobalApp::*byte)
{
    GlobalApp& app = App();
    // Clearing all six first leaves exactly one byte set; an answer from an earlier question would
    // otherwise stand beside the new one.
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    app.*byte = 1;
}

// A source whose reads fail on a range of sectors, and that can raise the
// stop request or hold the walk at a chosen read.
class TestSource : public QSavingFilesThread
{
public:
    // With both left at 0 no sector is below badEnd, so no read is made to fail.
    quint64 badFirst = 0, badEnd = 0;   // failing sectors: badFirst <= s < badEnd
    int stopAtRead = -1;                // raise the stop request at this read
    QSemaphore* gate = nullptr;         // the first read waits for it
    // Atomic because the saving thread counts while a test polls the value from its own thread.
    std::atomic<int> reads{0};

protected:
    bool ReadSource(quint64 sector, void* buffer, quint32 bytes) override
    {
        // n is the count before this read, so the first read is number 0 and stopAtRead = 1 acts
        // on the second.
        const int n = reads++;
        // The count has already gone up when the thread blocks here, so a test that sees reads
        // above 0 knows the job is under way and held.
        if (gate && n == 0)
            gate->acquire();
        if (n == stopAtRead)
            App().bStopFlag = 1;
        // True when the read overlaps the bad range at all. With badFirst 3000 and badEnd 3001, a
        // 128-sector read at 2944 ends at 3072 and fails, while one at 3001 succeeds. The whole
        // read fails for one bad sector, so the saver gets the good neighbours only by reading
        // again in smaller pieces.
        if (sector < badEnd && sector + bytes / 512 > badFirst)
            return false;
        return QSavingFilesThread::ReadSource(sector, buffer, bytes);
    }
};

} // namespace

TEST(SavingThread, MarkedFoldersOfAnHfsPlusVolumeComeBackAsIcatReadsThem)
{
    ScannedVolume v(kTree, true, false);
    // HFS Plus keeps names in decomposed form, with "ü" as "u" and a combining mark. The literal
    // is brought to that form so that it matches the listed name.
    const QString unicode = QStringLiteral("Spécial ünïcödé").normalized(QString::NormalizationForm_D);
    const quint32 marked = v.Mark({QStringLiteral("dir03"), QStringLiteral("large.bin"), unicode});
    // 100 files under dir03, large.bin itself and 2 files in the folder with the accented name.
    ASSERT_EQ(marked, 100u + 1 + 2);

    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), marked);

    QMap<QString, QByteArray> expected = IcatFiles(v.volume->fs.m_strDevicePath, v.start, QStringLiteral("dir03"));
    expected.insert(IcatFiles(v.volume->fs.m_strDevicePath, v.start, QStringLiteral("large.bin")));
    expected.insert(IcatFiles(v.volume->fs.m_strDevicePath, v.start, unicode));
    ASSERT_EQ(expected.size(), 103);
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    // The joined names are compared before the contents, so a missing or extra file shows by name
    // in the failure text.
    EXPECT_EQ(QStringList(saved.keys()).join('|').toStdString(), QStringList(expected.keys()).join('|').toStdString());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(saved.value(it.key()) == it.value()) << it.key().toStdString();
    EXPECT_EQ(thread.SavedFiles(), marked);
    EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
    // Mark had set this entry to 2. The tests that save repeatedly depend on this change and mark
    // again before the next run.
    EXPECT_EQ(EntryAt(QStringLiteral("dir03/sub1/f05.txt"))->bCheckState, 1) << "a finished save unmarks";
    EXPECT_EQ(App().bBusy, 0);
}

TEST(SavingThread, NameClashesFollowTheAnswers)
{
    ScannedVolume v(kTree, true, false);
    const QString folder = QStringLiteral("dir02/sub1");
    const auto originals = IcatFiles(v.volume->fs.m_strDevicePath, v.start, folder);
    ASSERT_EQ(originals.size(), 20);
    const QString file = QStringLiteral("f07.jpg");

    struct Case {
        const char* name;
        quint8 GlobalApp::*answer;
        int saves;                 // saves after the first
        QString expectedExtra;     // a file the answers made, or empty
        quint32 savedLast;         // files the last save reported saved
    } cases[] = {
        {"rename all, twice", &GlobalApp::bRenameAll, 2, QStringLiteral("Copy2_f07.jpg"), 20},
        {"skip all", &GlobalApp::bSkipAll, 1, QString(), 0},
        {"overwrite", &GlobalApp::bOverwrite, 1, QString(), 20},
        {"rename to a typed name", &GlobalApp::bRename, 1, QStringLiteral("typed f07.jpg"), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dest;
        const QString saved = dest.path() + QStringLiteral("/#Root/") + folder;
        int questions = 0;
        SaveHooks hooks;
        hooks.fileExists = [&](QChar* newName, QChar* existing) {
            ++questions;
            Answer(c.answer);
            if (c.answer == &GlobalApp::bRename) {
                const QString typed = QStringLiteral("typed ") + QString(existing);
                // The rest of the buffer is zeroed before the typed name goes in, so no remainder
                // of a longer name can follow it.
                std::fill(newName, newName + QSavingFilesThread::kNameBufferUnits, QChar(0));
                std::copy(typed.cbegin(), typed.cend(), newName);
            }
        };
        // One thread object serves every save of a case. The counts checked below are those of the
        // last run, 20 and not 40 or 60, so they have to start afresh with each start.
        QSavingFilesThread thread;
        v.Mark({folder});
        RunSave(thread, dest.path(), 20, hooks);
        // The first save meets an empty destination, so nothing can clash yet.
        ASSERT_EQ(questions, 0);
        // Cut to 3 bytes, the earlier copy differs from the original, which lets the check below
        // tell a kept file from an overwritten one.
        QFile::resize(saved + QLatin1Char('/') + file, 3);   // a damaged earlier copy
        for (int i = 0; i < c.saves; ++i) {
            // The save before this one unmarked what it saved, so the folder is marked again.
            v.Mark({folder});
            RunSave(thread, dest.path(), 20, hooks);
        }
        const auto files = FilesUnder(saved);
        EXPECT_EQ(thread.SavedFiles(), c.savedLast);
        const bool once = c.answer == &GlobalApp::bRenameAll || c.answer == &GlobalApp::bSkipAll;
        // An answer for all files holds for the one save: renaming all in two saves asks twice,
        // while a plain overwrite asks for each of the 20 files.
        EXPECT_EQ(questions, once ? c.saves : 20 * c.saves);
        const QByteArray original = originals.value(folder + QLatin1Char('/') + file);
        // Overwriting alone restores the file under its own name; after the other answers the
        // 3-byte copy is still there.
        EXPECT_EQ(files.value(file) == original, c.answer == &GlobalApp::bOverwrite);
        if (!c.expectedExtra.isEmpty()) {
            EXPECT_TRUE(files.value(c.expectedExtra) == original) << files.keys().join(' ').toStdString();
        }
        if (c.answer == &GlobalApp::bRenameAll) {
            // 20 files from the first save, 20 named Copy1_ from the second and 20 named Copy2_
            // from the third.
            EXPECT_EQ(files.size(), 60);
            EXPECT_TRUE(files.contains(QStringLiteral("Copy1_f07.jpg")));
        } else {
            // Typed names put 20 new files beside the 20 old ones; skipping and overwriting add
            // none.
            EXPECT_EQ(files.size(), c.answer == &GlobalApp::bRename ? 40 : 20);
        }
    }
}

TEST(SavingThread, ClassicHfsFilesComeBackWithOverflowExtentsAndResourceForks)
{
    {
        // Each volume has a block of its own, so the first one's destructor clears the global
        // results before the second is scanned.
        ScannedVolume v(QStringLiteral("hfs-frag.img"), false, true);
        ASSERT_EQ(v.Mark({QStringLiteral("big.bin")}), 1u);
        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), 1);
        EXPECT_TRUE(FileContents(dest.file(QStringLiteral("#Root/big.bin"))) == FileContents(FixturePath("hfs-frag-big.bin")));
        EXPECT_EQ(thread.SavedFiles(), 1u);
    }
    {
        ScannedVolume v(QStringLiteral("save-rsrc.img"), false, true);
        ASSERT_EQ(v.Mark({QStringLiteral("Forked")}), 1u);
        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), 1);
        const QString saved = dest.file(QStringLiteral("#Root/Forked"));
        EXPECT_TRUE(FileContents(saved) == FileContents(FixturePath("save-rsrc.data")));
        EXPECT_EQ(thread.SavedFiles(), 1u);

        // Attributes where the folder takes them, else an AppleDouble file.
        const QByteArray rsrc = FileContents(FixturePath("save-rsrc.rsrc"));
        // getxattr fails when the value does not fit. The 16 spare bytes let a slightly overlong
        // fork be read and then fail the comparison, where a failed call would look like a folder
        // without attribute support.
        QByteArray fork(rsrc.size() + 16, '\0'), finder(64, '\0');
        const ssize_t forkBytes = ::getxattr(saved.toUtf8().constData(), "user.com.apple.ResourceFork", fork.data(),
                                             size_t(fork.size()));
        const ssize_t finderBytes = ::getxattr(saved.toUtf8().constData(), "user.com.apple.FinderInfo",
                                               finder.data(), size_t(finder.size()));
        // A negative result means the attribute could not be read, and the fork is then looked for
        // in the "._" file beside the saved one.
        if (forkBytes >= 0) {
            EXPECT_TRUE(fork.left(int(forkBytes)) == rsrc);
            // Finder info is 32 bytes, and its first eight are the file type and the creator, here
            // "TEXT" and "ttxt".
            ASSERT_EQ(finderBytes, 32);
            EXPECT_EQ(finder.left(8), QByteArray("TEXTttxt"));
        } else {
            const QByteArray ad = FileContents(dest.file(QStringLiteral("#Root/._Forked")));
            // An AppleDouble file opens with a 26-byte header followed by 12 bytes for each entry,
            // so two entries take 26 + 24 bytes before any data.
            ASSERT_GT(ad.size(), 26 + 24) << "neither attributes nor an AppleDouble file";
            EXPECT_EQ(ad.left(4), QByteArray::fromHex("00051607"));
            EXPECT_TRUE(ad.contains("TEXTttxt"));
            EXPECT_TRUE(ad.endsWith(rsrc));
        }
    }
}

namespace {

// The inode fls gives the file of that name on the HFS Plus volume at sector start.
QString HfsInode(const QString& image, const QString& start, const QString& name)
{
    // The name is the text after the tab. From "r/r 25:" in front of it the colon is cut off and
    // the last word, "25", is the inode. The first entry of that name wins, and an empty string
    // means none was found.
    const QString listing = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-o"), start, image});
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('\t'), 1) == name)
            return line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), -1);
    return QString();
}

// The blocks istat lists for the file's data fork, as stretches of the image
// (block size from fsstat), adjacent ones joined.
ByteRuns IstatDataForkRuns(const QString& image, quint64 start, const QString& inode)
{
    const QString offset = QString::number(start);
    const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {QStringLiteral("-o"), offset, image});
    const quint64 blockBytes =
        QRegularExpression(QStringLiteral("Allocation Block Size: (\\d+)")).match(fsstat).captured(1).toULongLong();
    const QString istat = HostToolOutput(QStringLiteral("istat"), {QStringLiteral("-o"), offset, image, inode});
    ByteRuns runs;
    const QStringList lines = istat.section(QLatin1String("Data Fork Blocks:"), 1).split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i) {
        for (const QString& range : lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const quint64 first = range.section(QLatin1Char('-'), 0, 0).toULongLong();
            // A range is written "10-13", a lone block just "20"; for the latter the first block
            // is also the last.
            const quint64 last = range.contains(QLatin1Char('-')) ? range.section(QLatin1Char('-'), 1).toULongLong() : first;
            const quint64 at = start * 512 + first * blockBytes;
            const quint64 bytes = (last - first + 1) * blockBytes;
            // With 4,096-byte blocks and start 0, "10-13" gives 16,384 bytes at 40,960. A
            // following "14" lies at 57,344, exactly where that run ends, so the run grows to
            // 20,480 bytes instead of a second one being added.
            if (!runs.empty() && runs.back().first + runs.back().second == at)
                runs.back().second += bytes;
            else
                runs.emplace_back(at, bytes);
        }
    }
    return runs;
}

QByteArray Md5(const QByteArray& bytes)
{
    // Comparing digests keeps a failure message to two short lines where the files themselves
    // would fill the log.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

} // namespace

// A catalog file's byte runs are the blocks istat lists for its data fork
// (xorriso's volume behind a partition map; built volumes with 4 KiB and
// 512-byte blocks whose fragmented file goes on in the extents overflow
// file), and the saver writes icat's bytes.
TEST(SavingThread, HfsPlusByteRunsAreTheBlocksIstatListsAndSavesGiveIcatsBytes)
{
    TempDir work;
    // 61,000 bytes take 15 blocks of 4,096 bytes or 120 blocks of 512, enough in both volumes for
    // the 12 fragments asked for below.
    const QByteArray text = YesBytes("fragmented data fork line\n", 61000);
    auto build = [&](quint32 blockSize, const QString& file) {
        HfsVolumeOptions options;
        options.blockSize = blockSize;
        HfsVolumeBuilder builder(options);
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.bin"), text.left(9000));
        // A catalog record has room for eight extents, so with 12 fragments the remaining ones
        // have to be found in the extents overflow file.
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("frag.bin"), text, 12);
        const QString path = work.file(file);
        EXPECT_TRUE(builder.Write(path).error.isEmpty());
        return path;
    };
    const QString blocks4k = build(4096, QStringLiteral("hfsplus-4k.img"));
    const QString blocks512 = build(512, QStringLiteral("hfsplus-512.img"));
    struct Case {
        QString image;
        bool apm;
        const char* name;
    } cases[] = {
        {kTree, true, "large.bin"},
        {blocks4k, false, "one.bin"},
        {blocks4k, false, "frag.bin"},
        {blocks512, false, "frag.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.image + QLatin1Char(' ') + c.name).toStdString());
        ScannedVolume v(c.image, c.apm, false);
        const QString image = FixturePath(c.image);
        const QString name = QString::fromLatin1(c.name);
        const QString inode = HfsInode(image, QString::number(v.start), name);
        ASSERT_FALSE(inode.isEmpty());
        const tagNTDIR* entry = FileNamed(name);
        ASSERT_TRUE(entry);
        ByteRuns runs;
        ASSERT_TRUE(v.volume->fs.EntryByteRuns(*entry, false, &runs));
        // The order counts as well as the places: runs listed out of file order would give a file
        // with its parts exchanged.
        EXPECT_EQ(runs, IstatDataForkRuns(image, v.start, inode));


        // Written as the preview extraction writes it, through the saver.
        TempDir dest;
        QSavingFilesThread thread;
        // Called directly on the test's thread, with nothing marked and no StartThread. The path
        // it returns is empty on failure. The cast is needed because FileNamed returns a const
        // entry.
        const QString saved = thread.ExtractEntry(const_cast<tagNTDIR*>(entry), dest.path(), name);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_EQ(Md5(FileContents(saved)),
                  Md5(HostToolBytes(QStringLiteral("icat"), {QStringLiteral("-o"), QString::number(v.start), image, inode})));
    }
}

TEST(SavingThread, NamesFromTheVolumeNeverLeaveTheDestination)
{
    ScannedVolume v(QStringLiteral("save-names.iso"), true, false);
    quint32 files = 0;
    for (tagNTDIR* e = App().m_pEntryList->pNext; e; e = e->pNext) {
        e->bCheckState = 2;
        files += (e->bAttributes & 0x10) ? 0 : 1;
    }
    ASSERT_EQ(files, 9u);
    TempDir outer;
    const QString dest = outer.file(QStringLiteral("dest"));
    // The destination lies one level inside the temporary folder, so a name that climbed out
    // through ".." would leave something beside "dest", where the check on outer finds it.
    ASSERT_TRUE(QDir().mkdir(dest));
    QSavingFilesThread thread;
    RunSave(thread, dest, files);

    // In the order of the map's sorted keys. A name that is just ".." comes out as "__", as the
    // folder of inner.txt shows, while colons stay. "x.DS_Store.txt" has to be written: just the
    // exact name .DS_Store is passed over.
    const QStringList expected = {
        QStringLiteral("..:x"), QStringLiteral(".._x"), QStringLiteral("__/inner.txt"), QStringLiteral("a_:b"),
        QStringLiteral("plain/Algorithm::Diff.3pm.gz"), QStringLiteral("plain/__"), QStringLiteral("plain/tab_name"),
        QStringLiteral("plain/x.DS_Store.txt")};
    EXPECT_EQ(QStringList(FilesUnder(dest + QStringLiteral("/#Root")).keys()).join('|').toStdString(),
              expected.join('|').toStdString());
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("dest")});
    EXPECT_EQ(thread.SavedFiles(), 8u) << ".DS_Store is passed over and not counted as saved";
}

TEST(SavingThread, UnreadableSectorsFollowTheReadErrorAnswer)
{
    ScannedVolume v(kTree, true, false);
    const QByteArray original = IcatFiles(v.volume->fs.m_strDevicePath, v.start, QStringLiteral("large.bin")).value(
        QStringLiteral("large.bin"));
    // Five bytes past 3 MiB, so the file ends inside a sector and its saved length has to be cut
    // to the byte.
    ASSERT_EQ(original.size(), 3 * 1024 * 1024 + 5);
    const tagNTDIR* large = EntryAt(QStringLiteral("large.bin"));
    ASSERT_TRUE(large);
    // One bad sector about 1.5 MiB into the file, inside a chunk read in one go.
    const quint64 firstSector = v.volume->fs.BlockToSector(EntryExtentStart(*large, false, 0));
    const quint64 badOffset = 3000;

    struct Case {
        const char* name;
        int answer;       // -1: nobody answers
        bool wholeLength;
    } cases[] = {{"continue", 10, true}, {"nobody answers", -1, true}, {"ignore", 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A continued save may have unmarked the file, so each case marks it again.
        v.Mark({QStringLiteral("large.bin")});
        TempDir dest;
        TestSource thread;
        thread.badFirst = firstSector + badOffset;
        thread.badEnd = thread.badFirst + 1;
        int asked = 0;
        SaveHooks hooks;
        // For the unanswered case the hook stays empty and RunSave connects nothing. The expected
        // result is then the same as for "continue".
        if (c.answer >= 0)
            hooks.readError = [&](int* reply, int* forAll) {
                ++asked;
                *reply = c.answer;
                *forAll = 0;
            };
        RunSave(thread, dest.path(), 1, hooks);
        const QByteArray saved = FileContents(dest.file(QStringLiteral("#Root/large.bin")));
        EXPECT_EQ(thread.SavedFiles(), 0u) << "a damaged file is never reported saved";
        // A file written with zeros in the gap counts as incomplete and one given up counts as
        // failed; neither adds to the saved files.
        EXPECT_EQ(thread.IncompleteFiles(), c.wholeLength ? 1u : 0u);
        EXPECT_EQ(thread.FailedFiles(), c.wholeLength ? 0u : 1u);
        EXPECT_EQ(asked, c.answer >= 0 ? 1 : 0);
        if (c.wholeLength) {
            QByteArray want = original;
            // 512 bytes are exchanged for 512 zeros, so the length stays and the comparison also
            // covers the good sectors on both sides of the bad one.
            want.replace(int(badOffset * 512), 512, QByteArray(512, '\0'));
            EXPECT_TRUE(saved == want) << "only the bad sector is zero";
        } else {
            EXPECT_FALSE(QFileInfo::exists(dest.file(QStringLiteral("#Root/large.bin")))) << "nothing of it is written";
        }
    }
}

TEST(SavingThread, StopAnswersFinishOrCutTheFileAndKeepTheRestMarked)
{
    ScannedVolume v(kTree, true, false);
    const QByteArray original = IcatFiles(v.volume->fs.m_strDevicePath, v.start, QStringLiteral("large.bin")).value(
        QStringLiteral("large.bin"));
    ASSERT_FALSE(original.isEmpty());
    struct Case {
        int answer;
        bool complete;
    } cases[] = {{1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const quint32 marked = v.Mark({QStringLiteral("large.bin"), QStringLiteral("dir01")});
        TempDir dest;
        TestSource thread;
        // The second read falls inside large.bin, which is too large for one read and is reached
        // before dir01. One block is therefore already written when the stop is raised.
        thread.stopAtRead = 1;
        int asked = 0;
        SaveHooks hooks;
        hooks.abort = [&](int* answer) {
            ++asked;
            *answer = c.answer;
        };
        RunSave(thread, dest.path(), marked, hooks);
        EXPECT_EQ(asked, 1);
        const QByteArray saved = FileContents(dest.file(QStringLiteral("#Root/large.bin")));
        EXPECT_EQ(saved == original, c.complete);
        EXPECT_EQ(saved.isEmpty(), false) << "what was written stays";
        EXPECT_EQ(thread.SavedFiles(), c.complete ? 1u : 0u);
        EXPECT_TRUE(thread.WasStopped());
        EXPECT_FALSE(QDir(dest.file(QStringLiteral("#Root/dir01"))).exists()) << "the walk ended";
        // A finished file goes to 1, but the cut one keeps its 2, so a later save of the same list
        // takes it again.
        EXPECT_EQ(EntryAt(QStringLiteral("large.bin"))->bCheckState, c.complete ? 1 : 2);
        EXPECT_EQ(EntryAt(QStringLiteral("dir01/sub2/f03.txt"))->bCheckState, 2) << "unsaved files stay marked";
        // The flag was raised during a read and has to be down again once the job has ended, or it
        // would carry over into the next case.
        EXPECT_EQ(App().bStopFlag, 0);
    }
}

TEST(SavingThread, ASecondStartWhileSavingIsRefusedWithoutStoppingTheJob)
{
    ScannedVolume v(kTree, true, false);
    const quint32 marked = v.Mark({QStringLiteral("dir04/sub0")});
    TempDir dest;
    TestSource thread;
    QSemaphore gate;
    // With no permit in the semaphore the first read blocks until the release below, so the job
    // cannot finish before the second start is tried.
    thread.gate = &gate;
    ASSERT_TRUE(thread.StartThread(dest.path(), 0, App().m_pEntryList, marked));
    // Waiting for the first read makes sure the second StartThread meets a running job and not one
    // that has yet to begin.
    while (thread.reads == 0)
        QThread::msleep(5);
    EXPECT_FALSE(thread.StartThread(dest.file(QStringLiteral("other")), 0, App().m_pEntryList, marked));
    // The flag is shared by the whole application, so a refused start that raised it would end the
    // job already running.
    EXPECT_EQ(App().bStopFlag, 0);
    gate.release();
    ASSERT_TRUE(thread.wait(60000));
    // After the release the first job still saves everything that was marked, which shows that the
    // refused call left its counts and destination alone.
    EXPECT_EQ(thread.SavedFiles(), marked);
    EXPECT_FALSE(thread.WasStopped());
}

TEST(SavingThread, KindsWithoutASaverAreReportedNotSaved)
{
    ScannedVolume v(kTree, true, false);
    const quint32 marked = v.Mark({QStringLiteral("dir05/sub3")});
    ASSERT_GT(marked, 0u);
    // Changed after the scan and the marking, so the list is a normal one and just the choice of
    // saver finds no match.
    v.volume->drive->bFileSystem = 9;   // no file system the program saves from
    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), marked);
    EXPECT_EQ(thread.SavedFiles(), 0u);
    EXPECT_EQ(thread.FailedFiles(), 0u);
    // Files of such a kind count as skipped, not as failed, yet AllSaved has to be false because
    // nothing was written.
    EXPECT_EQ(thread.SkippedFiles(), marked);
    EXPECT_FALSE(thread.AllSaved());
    EXPECT_TRUE(FilesUnder(dest.path()).isEmpty());
    EXPECT_EQ(EntryAt(QStringLiteral("dir05/sub3/f00.txt"))->bCheckState, 2) << "a skipped file stays marked";
}

TEST(SavingThread, MakingASavingThreadLeavesTheStopFlag)
{
    App().bStopFlag = 1;
    {
        QSavingFilesThread thread;
        // Checked while the object is alive, so the constructor alone is under test here.
        EXPECT_EQ(App().bStopFlag, 1);
    }
    // No ScannedVolume cleans up in this test, and a flag left at 1 would reach the tests that
    // follow.
    App().bStopFlag = 0;
}

// Entries whose names the sanitiser makes equal (".." becomes "__") are all
// saved, the later one under a copy name, with no question; a folder that
// cannot be made fails with its files, which stay marked.
TEST(SavingThread, NamesThatMeetOnTheDestinationAreAllSavedOrReported)
{
    struct Case {
        const char* what;
        QStringList marked;
        QMap<QString, QString> renames;        // source path -> name on the scanned volume
        QString fileBefore;                    // a file already at this destination path
        const char* tmpfsOptions;              // destination on a tmpfs mounted so, or none
        // Where two files or two folders meet on one name, either may get the plain one, so both
        // sources are allowed for each path.
        QMap<QString, QStringList> expected;   // saved path -> the source paths it may hold
        quint32 saved, failed;
        QString note;                          // start of the first failure note
    } cases[] = {
        {"a file and a folder both named ..",
         {QStringLiteral("empty.txt"), QStringLiteral("dir00/sub0")},
         {{QStringLiteral("empty.txt"), QStringLiteral("..")}, {QStringLiteral("dir00"), QStringLiteral("..")}},
         QString(), nullptr,
         {{QStringLiteral("__"), {QStringLiteral("empty.txt")}},
          {QStringLiteral("Copy1___/sub0/f19.txt"), {QStringLiteral("dir00/sub0/f19.txt")}}},
         21, 0, QString()},
        {"two files, .. and __",
         {QStringLiteral("dir01/sub0")},
         {{QStringLiteral("dir01/sub0/f00.txt"), QStringLiteral("..")},
          {QStringLiteral("dir01/sub0/f01.txt"), QStringLiteral("__")}},
         QString(), nullptr,
         {{QStringLiteral("dir01/sub0/__"), {QStringLiteral("dir01/sub0/f00.txt"), QStringLiteral("dir01/sub0/f01.txt")}},
          {QStringLiteral("dir01/sub0/Copy1___"),
           {QStringLiteral("dir01/sub0/f00.txt"), QStringLiteral("dir01/sub0/f01.txt")}}},
         20, 0, QString()},
        {"two folders, .. and __",
         {QStringLiteral("dir02/sub0"), QStringLiteral("dir03/sub0")},
         {{QStringLiteral("dir02"), QStringLiteral("..")}, {QStringLiteral("dir03"), QStringLiteral("__")}},
         QString(), nullptr,
         {{QStringLiteral("__/sub0/f05.txt"), {QStringLiteral("dir02/sub0/f05.txt"), QStringLiteral("dir03/sub0/f05.txt")}},
          {QStringLiteral("Copy1___/sub0/f05.txt"),
           {QStringLiteral("dir02/sub0/f05.txt"), QStringLiteral("dir03/sub0/f05.txt")}}},
         40, 0, QString()},
        {"a folder whose name a file holds",
         {QStringLiteral("dir04/sub0")}, {}, QStringLiteral("dir04"), nullptr,
         {{QStringLiteral("Copy1_dir04/sub0/f03.txt"), {QStringLiteral("dir04/sub0/f03.txt")}}},
         20, 0, QString()},
        {"a folder that cannot be made",
         {QStringLiteral("dir05/sub0"), QStringLiteral("dir05/sub1")}, {}, QString(), "nr_inodes=2",
         {}, 0, 40, QStringLiteral("#Root/dir05/: The folder could not be created (No space left on device); 40")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannedVolume v(kTree, true, false);
        const quint32 marked = v.Mark(c.marked);
        QMap<QString, QByteArray> originals;
        // Read from the image, whose names stay as they were; the renaming below touches the
        // scanned list alone. That is why the expected table names its sources by their old paths.
        for (const QString& m : c.marked)
            originals.insert(IcatFiles(v.volume->fs.m_strDevicePath, v.start, m));
        // The pointers are collected before the renaming, which replaces an entry's name and not
        // the entry, so they still serve for the check at the end.
        QList<tagNTDIR*> markedFiles;
        for (tagNTDIR* e = App().m_pEntryList->pNext; e; e = e->pNext)
            if (e->bCheckState == 2 && !(e->bAttributes & 0x10))
                markedFiles << e;
        for (auto it = c.renames.cbegin(); it != c.renames.cend(); ++it) {
            tagNTDIR* e = EntryAt(it.key());
            ASSERT_TRUE(e) << it.key().toStdString();
            // The entry owns its name as an array from new[], so the old one is freed with
            // delete[] and the new one is allocated the same way. The added unit and the empty
            // parentheses supply the closing zero: ".." takes three units.
            delete[] e->pName;
            e->pName = new char16_t[size_t(it.value().size()) + 1]();
            std::memcpy(e->pName, it.value().utf16(), size_t(it.value().size()) * sizeof(char16_t));
        }
        TempDir dir;
        const QString dest = dir.file(QStringLiteral("dest"));
        ASSERT_TRUE(QDir().mkdir(dest));
        // With nr_inodes=2 the mounted folder's own root uses one inode and "#Root" the other, so
        // making dir05 fails for lack of space.
        if (c.tmpfsOptions) {
            ASSERT_EQ(::mount("tmpfs", dest.toUtf8().constData(), "tmpfs", 0, c.tmpfsOptions), 0)
                << "mounting a small tmpfs needs root: " << std::strerror(errno);
        }
        // Places a file where the save wants a folder of the same name; the folder has to move to
        // a copy name and the file has to keep its bytes.
        if (!c.fileBefore.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(dest + QStringLiteral("/#Root")));
            QFile before(dest + QStringLiteral("/#Root/") + c.fileBefore);
            ASSERT_TRUE(before.open(QIODevice::WriteOnly));
            before.write("there before");
        }
        int questions = 0;
        SaveHooks hooks;
        // Counts without answering. These clashes arise from the save's own names or from a file
        // in a folder's way, and the count has to stay 0.
        hooks.fileExists = [&](QChar*, QChar*) { ++questions; };
        QSavingFilesThread thread;
        RunSave(thread, dest, marked, hooks);
        // Read before the unmount, because what a tmpfs holds is gone once it is unmounted.
        const auto saved = FilesUnder(dest + QStringLiteral("/#Root"));
        if (c.tmpfsOptions)
            ::umount(dest.toUtf8().constData());

        EXPECT_EQ(questions, 0);
        EXPECT_EQ(thread.SavedFiles(), c.saved);
        EXPECT_EQ(thread.FailedFiles(), c.failed);
        EXPECT_EQ(quint32(saved.size()), c.saved + (c.fileBefore.isEmpty() ? 0 : 1));
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << it.key().toStdString() << " in " << saved.keys().join(' ').toStdString();
            bool matches = false;
            for (const QString& from : it.value())
                matches = matches || saved.value(it.key()) == originals.value(from);
            EXPECT_TRUE(matches) << it.key().toStdString();
        }
        // Since either source is accepted for a path, one entry written under both names would
        // pass the loop above; requiring different contents rules that out.
        if (c.expected.size() == 2) {
            EXPECT_NE(saved.value(c.expected.firstKey()), saved.value(c.expected.lastKey())) << "both entries kept";
        }
        if (!c.fileBefore.isEmpty()) {
            EXPECT_EQ(saved.value(c.fileBefore), QByteArray("there before"));
        }
        const QStringList notes = thread.FailureNotes();
        // Cases without a note have an empty string here and compare zero characters; value(0) is
        // also empty when there are no notes at all.
        EXPECT_EQ(notes.value(0).left(c.note.size()), c.note) << notes.join('|').toStdString();
        // In each case either every marked file is saved or every one fails, so a single expected
        // state covers the list.
        for (const tagNTDIR* e : markedFiles)
            EXPECT_EQ(e->bCheckState, c.failed ? 2 : 1) << ScannedVolume::EntryPath(e).toStdString();
    }
}

namespace {

// Saves every entry of the results; the read-error questions asked are counted.
quint32 SaveAllCountingQuestions(QSavingFilesThread& thread, const QString& destination, int* questions)
{
    SaveHooks hooks;
    // The hook counts and leaves the reply as it finds it. Its callers expect a count of 0, as
    // damage the scan already knows of is not to be asked about.
    hooks.readError = [questions](int*, int*) { ++*questions; };
    const quint32 marked = MarkAll();
    RunSave(thread, destination, marked, hooks);
    return marked;
}

} // namespace

// An HFS Plus image cut inside the volume, scanned by the scan thread, with
// the volume as long as its partition map says and as long as the cut source
// holds (a loop device's partition cut at the device's end). Cut at the first
// block of large.bin, the file fails for its reason and is not written; cut
// 99 blocks into it, it is written whole with icat's bytes up to the cut and
// zeros after, counted incomplete and named, with no read-error question.
// Every other file comes back with its size, dir03's as icat reads them.
TEST(SavingThread, AnHfsPlusFileAcrossACutImagesEndIsWrittenWithWhatTheSourceHolds)
{
    const QString whole = FixturePath(kTree);
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(whole, 512, QStringLiteral("Apple_HFS"), &start, &length));
    // The whole recursive listing is kept, since the inodes of other files are looked up in it
    // again further down.
    const QString fls = HostToolOutput(QStringLiteral("fls"), {"-r", "-p", "-o", QString::number(start), whole});
    const QRegularExpression largeLine(QStringLiteral("(\\d+):\\tlarge\\.bin\\n"));
    const QString inode = largeLine.match(fls).captured(1);
    ASSERT_FALSE(inode.isEmpty()) << "fls lists large.bin";
    const QString istat = HostToolOutput(QStringLiteral("istat"), {"-o", QString::number(start), whole, inode});
    const QRegularExpression blocksLine(QStringLiteral("Data Fork Blocks:\\n(\\d+)-"));
    const QString firstBlock = blocksLine.match(istat).captured(1);
    ASSERT_FALSE(firstBlock.isEmpty()) << qPrintable(istat);
    const QByteArray large = HostToolBytes(QStringLiteral("icat"), {"-o", QString::number(start), whole, inode});
    ASSERT_EQ(large.size(), 3145733);
    const auto dir03 = IcatFiles(whole, start, QStringLiteral("dir03"));
    ASSERT_FALSE(dir03.isEmpty());
    // The values have the form "r " and the size, which is why the saved sizes are put together
    // the same way for the comparison.
    QMap<QString, QString> sizes;   // every file but large.bin, as fls lists it
    const QMap<QString, QString> listing = FlsListing(whole, start);
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (it.value() != QStringLiteral("d") && it.key() != QStringLiteral("large.bin"))
            sizes.insert(it.key(), it.value());

    struct Case {
        quint64 heldBlocks;   // of large.bin, before the cut
        bool heldLength;      // the volume as long as the source holds
    };
    // Holding 0 blocks puts the cut right at large.bin's first block; holding 99 leaves 202,752 of
    // its bytes in the image.
    for (const Case c : {Case{0, false}, Case{0, true}, Case{99, false}, Case{99, true}}) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 blocks held, %2").arg(c.heldBlocks).arg(c.heldLength ? "held length" : "map's length")));
        TempDir dir;
        const QString image = dir.file(QStringLiteral("cut.iso"));
        ASSERT_TRUE(QFile::copy(whole, image));
        // For example, with the partition at sector 64, first block 1000 and 99 blocks held, the
        // cut is 64 * 512 + 1099 * 2048 = 2,283,520 bytes.
        const qint64 cut = qint64(start) * 512 + (firstBlock.toLongLong() + qint64(c.heldBlocks)) * 2048;
        ASSERT_TRUE(QFile::resize(image, cut));

        // The held length counts from the partition's start: in that example 2,283,520 / 512 - 64
        // = 4,396 sectors, which is 1,099 blocks of four sectors.
        HfsTestVolume v(image, start, c.heldLength ? quint64(cut) / 512 - start : length, 512, false);
        SetScanFlags(true, false);
        SetRecoverEverything(true);
        SetSaveFlags();
        FakeTreeView view;
        ResultStore store{&view};
        // No ScannedVolume is used here, so this guard restores the global state, also when an
        // assertion leaves the test early. It is declared after the volume and the store and so
        // runs before either is destroyed.
        AtExit restore([&store] {
            store.ClearResultLists();
            App().m_mapMac.clear();
            App().bQuickScan = App().bDeepScan = 0;
            ClearScanFlags();
            SetRecoverEverything(false);
            ClearSaveFlags();
        });
        store.ResetScanState();
        v.fs.SetResultStore(&store);
        App().bQuickScan = 1;
        {
            ThreadMacFileSys thread([&v] { return &v.fs; });
            // Atomic because the lambda is connected without a receiver object and so runs on
            // whichever thread emits the signal.
            std::atomic<bool> ended{false};
            QObject::connect(&thread, &ScanThread::ShowRootChildItems, [&ended](bool) { ended = true; });
            ASSERT_TRUE(thread.StartThread(false));
            QElapsedTimer t;
            t.start();
            // Both conditions are needed, the signal and the finished thread. Events are processed
            // meanwhile so that anything queued to this thread is delivered, and after 60 seconds
            // the loop gives up.
            while (!(ended && thread.isFinished()) && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_TRUE(thread.isFinished());
            // Expected for both lengths: the volume header lies near the volume's start, survives
            // the cut and still states the full size.
            EXPECT_TRUE(thread.Notices().contains(QStringLiteral("The volume is larger than its source")))
                << qPrintable(thread.Notices().join(QLatin1Char(',')));
        }
        ScopedValue<MacFileSys*> scanner(App().m_pMacFileSys, &v.fs);
        TempDir dest;
        QSavingFilesThread saving;
        int questions = 0;
        const quint32 marked = SaveAllCountingQuestions(saving, dest.path(), &questions);
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        // Every file named as wholly past the cut is one whose data istat
        // places past it; large.bin is named as the case says.
        const quint64 cutBlock = (quint64(cut) - start * 512) / 2048;
        const QString past = QStringLiteral(": Its data lies past the end of the source.");
        QStringList wholly;
        QString largeNote;
        for (const QString& note : saving.FailureNotes()) {
            // A note reads "#Root/", the path, ": " and the reason. Taking the part before the
            // first ": " and dropping the six characters of "#Root/" leaves the path as fls writes
            // it.
            const QString path = note.section(QStringLiteral(": "), 0, 0).mid(int(strlen("#Root/")));
            if (path == QStringLiteral("large.bin")) {
                // Skips the six characters and the path, so largeNote begins with the colon, as
                // past does.
                largeNote = note.mid(path.size() + int(strlen("#Root/")));
                if (largeNote == past)
                    wholly << path;
                continue;
            }
            EXPECT_TRUE(note.endsWith(past)) << qPrintable(note);
            // Everything in the listing before the tab and this path ends in something like "r/r
            // 25:"; its last word without the colon is the inode.
            const QString id = fls.section(QLatin1Char('\t') + path + QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), -1).section(QLatin1Char(':'), 0, 0);
            const QString blocks = HostToolOutput(QStringLiteral("istat"), {"-o", QString::number(start), whole, id});
            const QRegularExpression firstBlockLine(QStringLiteral("Data Fork Blocks:\\n(\\d+)"));
            // A file named as wholly past the end has to begin at or after the cut.
            EXPECT_GE(firstBlockLine.match(blocks).captured(1).toULongLong(), cutBlock) << qPrintable(note + blocks);
            wholly << path;
        }
        if (c.heldBlocks == 0) {
            EXPECT_FALSE(saved.contains(QStringLiteral("large.bin")));
            EXPECT_EQ(largeNote.toStdString(), past.toStdString());
            EXPECT_EQ(saving.IncompleteFiles(), 0u);
        } else {
            const QByteArray bytes = saved.value(QStringLiteral("large.bin"));
            const qsizetype held = qsizetype(c.heldBlocks) * 2048;
            // The file keeps its full length although the source ends early, so every byte after
            // the held prefix has to be one of the zeros checked below.
            ASSERT_EQ(bytes.size(), large.size());
            EXPECT_TRUE(bytes.left(held) == large.left(held)) << "the prefix the source holds is icat's";
            EXPECT_TRUE(bytes.mid(held) == QByteArray(bytes.size() - held, '\0')) << "the rest is zeros";
            EXPECT_EQ(largeNote.toStdString(), ": Part of its data lies past the end of the source; zeros stand in its place.");
            EXPECT_EQ(saving.IncompleteFiles(), 1u);
        }
        // The notes stop at a maximum, so a full list might lack some failures and could not be
        // compared with the failed count.
        ASSERT_LT(wholly.size(), QSavingFilesThread::kMaxFailureNotes) << "every failure is among the notes";
        EXPECT_EQ(saving.FailedFiles(), quint32(wholly.size()));
        // The 1 takes out large.bin. When no block is held it is also in wholly, so it is added
        // back once. With 500 marked and 3 wholly past, large.bin among them, 500 - 1 - 3 + 1 =
        // 497 are saved.
        EXPECT_EQ(saving.SavedFiles(), marked - 1 - quint32(wholly.size()) + (c.heldBlocks == 0 ? 1 : 0));
        EXPECT_EQ(questions, 0) << "what the source does not hold is no read error";
        QMap<QString, QString> savedSizes, expectedSizes = sizes;
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            if (it.key() != QStringLiteral("large.bin"))
                savedSizes.insert(it.key(), QStringLiteral("r ") + QString::number(it.value().size()));
        // Files whose data lies wholly past the cut are not written, so they leave the expected
        // list; the others have to be there with the size fls gives.
        for (const QString& path : wholly)
            expectedSizes.remove(path);
        EXPECT_TRUE(savedSizes == expectedSizes) << savedSizes.size() << " files against " << expectedSizes.size();
        for (auto it = dir03.cbegin(); it != dir03.cend(); ++it)
            EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
    }
}

namespace {

void WriteBE64At(const QString& path, quint64 at, quint64 value)
{
    QFile f(path);
    // Opened for reading and writing because opening for writing alone would empty the image.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(qint64(at)));
    char bytes[8];
    // The most significant byte goes first, as HFS Plus stores numbers: 77,536 is written as 00 00
    // 00 00 00 01 2E E0.
    for (int i = 0; i < 8; ++i)
        bytes[i] = char(value >> (56 - 8 * i));
    ASSERT_EQ(f.write(bytes, 8), 8);
}

// The byte of a file record's data fork size field: after its key (a 16-bit
// length, then the key), 88 bytes into the record.
quint64 DataForkSizeField(const QString& image, const HfsCatalogPlace& record)
{
    QFile f(image);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.seek(qint64(record.offset)));
    const QByteArray key = f.read(2);
    // The key length is big-endian. The casts keep a byte of 0x80 or more from turning negative
    // before the two are joined.
    const quint64 keyLength = quint8(key[0]) << 8 | quint8(key[1]);
    // The key's length does not include its own two bytes. For "huge.txt" the key is 4 + 2 + 16 =
    // 22 bytes long, so the field lies 2 + 22 + 88 = 112 bytes past the record's place.
    return record.offset + 2 + keyLength + 88;
}

// The inode fls gives the file of that path on the HFS Plus volume at sector 0.
QString HfsInodeOfPath(const QString& image, const QString& path)
{
    // With -p fls prints full paths, so a file inside a folder is matched by its whole path; an
    // empty result means it is not listed.
    const QString listing = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"), image});
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('\t'), 1) == path)
            return line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), -1);
    return QString();
}

quint64 RunBytes(const ByteRuns& runs)
{
    quint64 bytes = 0;
    // Runs cover whole blocks, so the sum is the room a fork has and can exceed the file's size:
    // 12,288 for a file of 12,000 bytes in 4,096-byte blocks.
    for (const auto& run : runs)
        bytes += run.second;
    return bytes;
}

} // namespace

// Size fields that claim more than their forks can hold, the extents intact:
// 2^40+7 bytes (more than the volume), and 64 KiB more than the blocks of a
// record whose two extents need no overflow file. Quick and deep scans list
// both files with what their extents hold (istat's blocks) and their folder
// as read in part; the save writes those blocks, icat's bytes first, counts
// both incomplete and names them with the reason, and saves the rest as icat
// reads them.
TEST(SavingThread, SizeFieldsLargerThanTheForkHoldsAreListedAndSavedAsTheirExtentsHold)
{
    TempDir work;
    HfsVolumeOptions options;
    options.blockSize = 4096;
    HfsVolumeBuilder builder(options);
    const QByteArray text = YesBytes("a line of a file whose size field is damaged", 40000);
    const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
    // 7,800 bytes take two blocks and leave 392 bytes unused; the 12,000 bytes of the next file
    // take three blocks in two fragments and leave 288.
    builder.AddFile(docs, QStringLiteral("huge.txt"), text.left(7800));
    builder.AddFile(docs, QStringLiteral("long.txt"), text.left(12000), 2);
    builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("plain.txt"), text);
    const QString intact = work.file(QStringLiteral("intact.img"));
    const HfsVolumeLayout layout = builder.Write(intact);
    ASSERT_TRUE(layout.error.isEmpty()) << qPrintable(layout.error);
    const QString damaged = work.file(QStringLiteral("damaged.img"));
    ASSERT_TRUE(QFile::copy(intact, damaged));
    const quint64 huge = (quint64(1) << 40) + 7, longer = 12000 + 65536;
    for (const auto& [name, value] : {std::pair{"huge.txt", huge}, std::pair{"long.txt", longer}}) {
        const HfsCatalogPlace* record = layout.Record(QString::fromLatin1(name), 2);
        ASSERT_TRUE(record) << name;
        // Just the size field in the catalog record changes; the extents after it still name the
        // right blocks.
        WriteBE64At(damaged, DataForkSizeField(damaged, *record), value);
    }
    QMap<QString, QByteArray> icat;   // by path, as icat reads the intact volume
    QMap<QString, quint64> held;      // the bytes of the blocks istat lists
    for (const QString& path : {QStringLiteral("docs/huge.txt"), QStringLiteral("docs/long.txt"), QStringLiteral("plain.txt")}) {
        const QString inode = HfsInodeOfPath(intact, path);
        ASSERT_FALSE(inode.isEmpty()) << qPrintable(path);
        // Read from the intact copy, because on the damaged one icat would go by the false size.
        icat.insert(path, HostToolBytes(QStringLiteral("icat"), {intact, inode}));
        held.insert(path, RunBytes(IstatDataForkRuns(intact, 0, inode)));
    }
    ASSERT_EQ(held.value(QStringLiteral("docs/long.txt")), 3u * 4096);

    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep scan" : "quick scan");
        ScannedVolume v(damaged, false, false, 0, deep);
        QMap<QString, QString> listed;
        const tagNTDIR* docsFolder = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList ? App().m_pEntryList->pNext : nullptr; e; e = e->pNext) {
            const QString path = ScannedVolume::EntryPath(e);
            if (IsFolder(*e) && path == QStringLiteral("docs"))
                docsFolder = e;
            if (!IsFolder(*e) && held.contains(path))
                listed.insert(path, QString::number(e->llSize));
        }
        QMap<QString, QString> expected;
        // The two damaged files are listed with the room in their blocks, 8,192 and 12,288 bytes,
        // while plain.txt keeps its true 40,000 and not the 40,960 of its ten blocks.
        expected.insert(QStringLiteral("docs/huge.txt"), QString::number(held.value(QStringLiteral("docs/huge.txt"))));
        expected.insert(QStringLiteral("docs/long.txt"), QString::number(held.value(QStringLiteral("docs/long.txt"))));
        expected.insert(QStringLiteral("plain.txt"), QString::number(icat.value(QStringLiteral("plain.txt")).size()));
        EXPECT_EQ(listed, expected);
        ASSERT_TRUE(docsFolder);
        EXPECT_EQ(docsFolder->bPartlyRead, 1);
        EXPECT_EQ(App().m_pEntryList->bPartlyRead, 0) << "the root's files are whole";
        // The total stays below the volume's size, so the claimed 2^40 bytes have not gone into
        // it.
        EXPECT_LT(App().qwFoundSize, layout.volumeBytes);
        // The deep scan is checked for its listing alone; the save below runs on the quick scan's
        // results.
        if (deep)
            continue;

        TempDir dest;
        QSavingFilesThread thread;
        int questions = 0;
        const quint32 marked = SaveAllCountingQuestions(thread, dest.path(), &questions);
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        EXPECT_EQ(QStringList(saved.keys()), QStringList(icat.keys()));
        EXPECT_TRUE(saved.value(QStringLiteral("plain.txt")) == icat.value(QStringLiteral("plain.txt")));
        for (const QString& path : {QStringLiteral("docs/huge.txt"), QStringLiteral("docs/long.txt")}) {
            SCOPED_TRACE(qPrintable(path));
            const QByteArray bytes = saved.value(path);
            EXPECT_EQ(quint64(bytes.size()), held.value(path)) << "no larger than its extents hold";
            // Just the beginning is compared with icat: the saved file runs to the end of its last
            // block, so long.txt has 288 bytes after its 12,000.
            EXPECT_TRUE(bytes.left(icat.value(path).size()) == icat.value(path));
        }
        // MarkAll counted the two damaged files as well; they are written but counted as
        // incomplete.
        EXPECT_EQ(thread.SavedFiles(), marked - 2);
        EXPECT_EQ(thread.IncompleteFiles(), 2u);
        EXPECT_EQ(thread.FailedFiles(), 0u);
        EXPECT_FALSE(thread.AllSaved());
        EXPECT_EQ(questions, 0);
        QStringList notes = thread.FailureNotes();
        notes.sort();
        // In sorted order, with the folder's note last because "/" sorts before ":". The sizes
        // quoted are the false ones from the size fields, 2^40 + 7 and 12,000 + 65,536, not the
        // sizes listed.
        const QStringList expectedNotes{
            QStringLiteral("#Root/docs/huge.txt: its size field reads 1099511627783 bytes, more than the volume holds"),
            QStringLiteral("#Root/docs/long.txt: its size field reads 77536 bytes, more than its extents hold"),
            QStringLiteral("#Root/docs: The scan could read this folder only in part; files in it may be missing.")};
        EXPECT_EQ(notes, expectedNotes) << qPrintable(notes.join(QLatin1Char('\n')));
    }
}
