#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/fat/FatTestVolume.h"
#include "../fs/hfs/HfsRemnant.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Changes the stream extension (its 32 bytes) of the file named `name` and
// redoes its set checksum, as a tool that writes the set would.
bool PatchExFatStream(const QString& image, const QString& name, const std::function<void(char*)>& patch)
{
    QFile f(image);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    const QByteArray units(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    for (qsizetype at = 0; at + 32 <= bytes.size(); at += 32) {
        if (quint8(bytes[at]) != 0x85)
            continue;
        const int count = 1 + quint8(bytes[at + 1]);
        if (at + 32 * count > bytes.size() || quint8(bytes[at + 32]) != 0xC0 || quint8(bytes[at + 64]) != 0xC1
            || bytes.mid(at + 66, units.size()) != units)
            continue;
        patch(bytes.data() + at + 32);
        quint16 sum = 0;
        for (int i = 0; i < 32 * count; ++i)
            if (i != 2 && i != 3)
                sum = quint16(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + quint8(bytes[at + i]));
        bytes[at + 2] = char(sum);
        bytes[at + 3] = char(sum >> 8);
        return f.seek(at) && f.write(bytes.mid(at, 32 * count)) == 32 * count;
    }
    return false;
}

// Sets both length fields of the file's stream extension.
bool SetExFatSizeField(const QString& image, const QString& name, quint64 size)
{
    return PatchExFatStream(image, name, [size](char* stream) {
        for (int i = 0; i < 8; ++i)
            stream[8 + i] = stream[24 + i] = char(size >> (8 * i));
    });
}

// The last part of a path.
QString BaseName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

class ExFatSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        SetSaveFlags();
        savedScanner = App().m_pExFAT;
        App().m_pExFAT = &fs;
        store.ResetScanState();
        fs.SetResultStore(&store);
    }
    void TearDown() override
    {
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        App().m_pExFAT = savedScanner;
        ClearScanFlags();
        ClearSaveFlags();
    }

    // fileSystem: the drive record's code (an untagged volume's is read by the exFAT scanner too).
    void Scan(const QString& image, bool deep = false, quint8 fileSystem = kDriveExFat)
    {
        store.ClearResultLists();
        store.ResetScanState();
        drive = std::make_unique<Drive>();
        drive->llSectorCount = quint64(QFileInfo(image).size()) / 512;
        drive->dwSectorSize = 512;
        drive->dwParentId = 1;
        drive->bFileSystem = fileSystem;
        drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
        App().m_pCurrentDrive = drive.get();
        fs.Cleanup();
        fs.Reset();
        fs.Initialize(App().ScanRequestFor(0, drive->llSectorCount, image, false));
        if (deep)
            fs.DeepScan();
        else
            fs.StartScan();
    }

    ResultStore store;
    CexFAT fs;
    CexFAT* savedScanner = nullptr;
    std::unique_ptr<Drive> drive;
};

// Live files (contiguous, fragmented by growing in turns) equal icat's bytes;
// deleted ones, whose clusters stayed free, equal what the script wrote. One
// volume has 4 KiB sectors, one 32 KiB clusters.
TEST_F(ExFatSave, LiveDeletedAndFragmentedFilesComeBackWhole)
{
    const struct {
        QString path;
        int bytes;
        QByteArray text;
    } deleted[] = {
        {QStringLiteral("Deleted long name.txt"), 1800, "1800-deleted"},
        {QStringLiteral("Docs/notes.txt"), 100, "100-notes"},
        {QStringLiteral("Gone/lost file.txt"), 2500, "2500-gone"},
        {QStringLiteral("Gone/Inner/inner.txt"), 900, "900-inner"},
    };
    for (const char* name : {"exfat-4k.img", "exfat-32k.img", "exfat-4kn.img"}) {
        SCOPED_TRACE(name);
        const QString image = FixturePath(QLatin1String(name));
        Scan(image);
        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll());
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        const auto live = IcatLiveFiles(image);
        ASSERT_TRUE(live.contains(QStringLiteral("Frag/first.bin")) && live.contains(QStringLiteral("Frag/second.bin")));
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
        }
        for (const auto& d : deleted) {
            ASSERT_TRUE(saved.contains(d.path)) << qPrintable(d.path);
            EXPECT_EQ(Md5(saved[d.path]), Md5(YesBytes(d.text, d.bytes))) << qPrintable(d.path);
        }
        EXPECT_EQ(thread.FailedFiles(), 0u);
        EXPECT_EQ(thread.IncompleteFiles(), 0u);
    }
}

// An image cut at the first sector of the live file that starts last: that
// file fails for its reason and is not written, and every file wholly before
// the cut is what icat reads.
TEST_F(ExFatSave, FilesWhollyPastTheEndOfACutImageFailAndAreNotWritten)
{
    const QString whole = FixturePath(QStringLiteral("exfat-4k.img"));
    const auto live = IcatLiveFiles(whole);
    QMap<QString, QList<qint64>> sectors;
    qint64 cut = 0;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"), whole});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char('\t'), 1);
        if (!live.contains(path))
            continue;
        const quint32 inode = line.section(QLatin1Char('\t'), 0, 0).section(QLatin1Char(' '), -1).chopped(1).toUInt();
        const QList<qint64> s = IstatSectors(whole, inode);
        ASSERT_FALSE(s.isEmpty()) << qPrintable(path);
        sectors.insert(path, s);
        cut = qMax(cut, *std::min_element(s.begin(), s.end()));
    }
    TempDir dir;
    const QString image = dir.file(QStringLiteral("cut-exfat.img"));
    ASSERT_TRUE(QFile::copy(whole, image));
    ASSERT_TRUE(QFile::resize(image, cut * 512));

    Scan(image);
    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), MarkAll());
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    int past = 0;
    for (auto it = sectors.cbegin(); it != sectors.cend(); ++it) {
        if (*std::min_element(it.value().begin(), it.value().end()) >= cut) {
            ++past;
            EXPECT_FALSE(saved.contains(it.key())) << qPrintable(it.key());
        } else if (*std::max_element(it.value().begin(), it.value().end()) < cut) {
            EXPECT_EQ(Md5(saved.value(it.key())), Md5(live.value(it.key()))) << qPrintable(it.key());
        }
    }
    ASSERT_GE(past, 1);
    EXPECT_GE(thread.FailedFiles(), quint32(past));
    EXPECT_TRUE(thread.FailureNotes().join(QLatin1Char('\n')).contains(QStringLiteral("Its data lies past the end of the source.")))
        << qPrintable(thread.FailureNotes().join(QLatin1Char('\n')));
    EXPECT_FALSE(thread.AllSaved());
}

// Both boot regions zeroed: the deep scan works the geometry out of the heap,
// and the save writes every live file as icat reads it from the intact image,
// with nothing failed; also on a small volume whose root holds only files.
// Without anything that places the entries, their save fails by name instead
// of writing other bytes.
TEST_F(ExFatSave, VolumeWithoutBootRegionsIsSavedAsItWas)
{
    for (const char* name : {"exfat-4k.img", "exfat-32k.img", "exfat-small.img"}) {
        SCOPED_TRACE(name);
        const QString intact = FixturePath(QLatin1String(name));
        TempDir work;
        const QString image = ExFatDamagedCopy(work, intact, true, false);
        ASSERT_FALSE(image.isEmpty());
        Scan(image, true);
        QSavingFilesThread thread;
        TempDir dest;
        const quint32 marked = MarkAll();
        RunSave(thread, dest.path(), marked);
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        const auto live = IcatLiveFiles(intact);
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
        }
        EXPECT_EQ(thread.FailedFiles(), 0u);
        EXPECT_EQ(thread.IncompleteFiles(), 0u);
        EXPECT_TRUE(thread.AllSaved());
    }

    // The root's cluster alone, its up-case table nowhere and its folders'
    // sets marked deleted: files that nothing places.
    TempDir work;
    const QString image = work.file(QStringLiteral("no-geometry.img"));
    QByteArray bytes(2 << 20, '\0');
    const QByteArray volume = FileContents(FixturePath(QStringLiteral("exfat-4k.img")));
    const auto* boot = reinterpret_cast<const unsigned char*>(volume.constData());
    const quint64 rootSector = ReadLE32(boot + 88) + (quint64(ReadLE32(boot + 96) - 2) << boot[109]);
    QByteArray root = volume.mid(qsizetype(rootSector * 512), 4096);
    for (int at = 0; at < root.size(); at += 32)
        if (quint8(root[at]) == 0x85 && (quint8(root[at + 4]) & 0x10))
            root[at] = char(0x05);
    bytes.replace(300 * 512, root.size(), root);
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    Scan(image, true);
    QSavingFilesThread thread;
    TempDir dest;
    const quint32 marked = MarkAll();
    ASSERT_GE(marked, 1u);
    quint32 empty = 0;   // an empty file needs no place
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        empty += !IsFolder(*e) && e->llSize == 0 ? 1 : 0;
    RunSave(thread, dest.path(), marked);
    EXPECT_EQ(thread.SavedFiles(), empty);
    EXPECT_EQ(thread.FailedFiles(), marked - empty);
    EXPECT_FALSE(thread.AllSaved());
    for (const QByteArray& written : FilesUnder(dest.path()))
        EXPECT_TRUE(written.isEmpty());
}

// Boot regions and FAT zeroed: a file whose entry does not say its clusters
// follow each other is written as one run up to where another file begins,
// and counted apart, never as saved; every file counted saved is as icat
// reads it from the intact image. The folder of several clusters is partly read.
TEST_F(ExFatSave, FilesPlacedWithoutTheFatAreNeverCountedSaved)
{
    const QString intact = FixturePath(QStringLiteral("exfat-4k.img"));
    TempDir work;
    const QString image = ExFatDamagedCopy(work, intact, true, true);
    ASSERT_FALSE(image.isEmpty());
    Scan(image, true);
    ASSERT_NE(fs.m_nFatMode, 0);
    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), MarkAll());
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
    const auto live = IcatLiveFiles(intact);
    QSet<QString> noted;   // the files the end lists as written from a guess
    for (const QString& note : thread.Notes(QSavingFilesThread::NoteKind::Guessed))
        noted.insert(note.section(QLatin1String(": "), 0, 0).section(QLatin1Char('/'), 1));
    QSet<QString> guessed;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        const QString path = ScannedVolume::EntryPath(e);
        if (IsFolder(*e) || !live.contains(path))
            continue;
        ASSERT_TRUE(saved.contains(path)) << qPrintable(path);
        // Written all the same: saving it again would write the same guess.
        EXPECT_EQ(e->bCheckState, 1) << qPrintable(path);
        if (noted.contains(path))
            guessed.insert(path);
        else
            EXPECT_EQ(Md5(saved[path]), Md5(live[path])) << qPrintable(path) << " is counted saved";
    }
    for (const char* name : {"Frag/first.bin", "Frag/second.bin"}) {
        const QString path = QLatin1String(name);
        EXPECT_TRUE(guessed.contains(path)) << name;
        const QByteArray bytes = saved.value(path);
        EXPECT_EQ(bytes.left(65536), live[path].left(65536)) << name << " begins where its entry says";
    }
    EXPECT_FALSE(saved.value(QStringLiteral("Frag/first.bin")).contains("b1\nb1\n"))
        << "the run stops where second.bin begins";
    EXPECT_EQ(thread.GuessedFiles(), quint32(guessed.size()));
    EXPECT_EQ(thread.FailedFiles(), 0u);
    EXPECT_GE(thread.PartlyReadFolders(), 1u) << "Many lies in several clusters";
    EXPECT_FALSE(thread.AllSaved());
    bool reasonGiven = false;
    for (const QString& note : thread.FailureNotes()) {
        const bool guess = note.endsWith(QLatin1String(": read as one run: the table that places its clusters is lost"));
        reasonGiven = reasonGiven || guess;
        const bool partly = note.endsWith(QLatin1String(": The scan could read this folder only in part; files in it may be missing."));
        EXPECT_TRUE(guess || note.startsWith(QLatin1String("#Root/Many: ")) || partly) << qPrintable(note);
    }
    EXPECT_TRUE(reasonGiven);
}

// A root of sixty files over two clusters, its FAT zeroed (quick scan), then
// its boot regions too (deep scan): no file is listed under another's name and
// every file counted saved is what icat reads. The quick scan reads the root's
// first cluster only: the root is partly read, and the save never says all
// were saved. The deep scan finds the second cluster by the entry set that
// runs into it, and saves all sixty.
TEST_F(ExFatSave, ARootOverTwoClustersWithoutItsFatIsPartlyRead)
{
    const QString intact = FixturePath(QStringLiteral("exfat-root60.img"));
    const auto live = IcatLiveFiles(intact);
    ASSERT_EQ(live.size(), 60);
    QMap<QString, QByteArray> byName;
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        byName.insert(BaseName(it.key()), it.value());
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "boot regions and FAT zeroed, deep scan" : "FAT zeroed, quick scan");
        TempDir work;
        const QString image = ExFatDamagedCopy(work, intact, deep, true);
        ASSERT_FALSE(image.isEmpty());
        Scan(image, deep);
        QSavingFilesThread thread;
        TempDir dest;
        const quint32 marked = MarkAll();
        RunSave(thread, dest.path(), marked);
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        quint32 counted = 0;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            if (IsFolder(*e))
                continue;
            const QString name = QString::fromUtf16(e->pName);
            ASSERT_TRUE(byName.contains(name)) << qPrintable(name) << " is no file of the volume";
            if (e->bCheckState == 2)
                continue;
            ++counted;
            const QString path = ScannedVolume::EntryPath(e);
            ASSERT_TRUE(saved.contains(path)) << qPrintable(path);
            EXPECT_EQ(Md5(saved[path]), Md5(byName[name])) << qPrintable(path) << " is counted saved";
        }
        EXPECT_EQ(thread.SavedFiles(), counted);
        if (deep) {
            EXPECT_EQ(counted, 60u);
            EXPECT_EQ(saved.keys(), live.keys()) << "all in the root";
            EXPECT_TRUE(thread.AllSaved());
        } else {
            EXPECT_GE(counted, 40u);
            EXPECT_GE(thread.PartlyReadFolders(), 1u);
            EXPECT_FALSE(thread.AllSaved());
        }
    }
}

// A size field the volume cannot hold (2^40+7, and 2^32+100 on a 7,800-byte
// file): the file is listed with what its chain holds, written up to that and
// no further, counted incomplete with the field in its reason, and its folder
// is partly read; the scan's total stays within the volume.
TEST_F(ExFatSave, ASizeFieldLargerThanTheVolumeCutsTheFileToItsChain)
{
    const QString intact = FixturePath(QStringLiteral("exfat-docs-32.img"));
    const auto live = IcatLiveFiles(intact);
    ASSERT_EQ(live.value(QStringLiteral("report.txt")).size(), 7800);
    for (const quint64 field : {(1ull << 40) + 7, (1ull << 32) + 100}) {
        SCOPED_TRACE(field);
        TempDir work;
        const QString image = work.file(QStringLiteral("size.img"));
        ASSERT_TRUE(QFile::copy(intact, image));
        ASSERT_TRUE(SetExFatSizeField(image, QStringLiteral("report.txt"), field));
        Scan(image);
        const tagNTDIR* report = FileNamed(QStringLiteral("report.txt"));
        ASSERT_NE(report, nullptr) << "the file is listed";
        EXPECT_EQ(report->llSize, 8192u) << "its chain: two 4 KiB clusters";
        quint64 total = 0;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            total += IsFolder(*e) ? 0 : e->llSize;
        EXPECT_LT(total, quint64(QFileInfo(image).size()));

        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll());
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        ASSERT_EQ(saved.keys(), live.keys());
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            if (it.key() == QLatin1String("report.txt"))
                continue;
            EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
        }
        const QByteArray cut = saved.value(QStringLiteral("report.txt"));
        EXPECT_EQ(cut.size(), 8192) << "no more than its chain holds";
        EXPECT_EQ(cut.left(7800), live[QStringLiteral("report.txt")]);
        EXPECT_EQ(thread.SavedFiles(), quint32(live.size() - 1));
        EXPECT_EQ(thread.IncompleteFiles(), 1u);
        EXPECT_EQ(thread.FailedFiles(), 0u);
        EXPECT_GE(thread.PartlyReadFolders(), 1u);
        EXPECT_FALSE(thread.AllSaved());
        EXPECT_TRUE(thread.FailureNotes().contains(
            QStringLiteral("#Root/report.txt: its size field reads %1 bytes, more than the volume holds").arg(field)))
            << qPrintable(thread.FailureNotes().join(QLatin1Char('\n')));
    }
}

// One field of a live file's entry set damaged, the set checksum redone; judged
// by fls/icat of the intact volume. A contiguous file's length set to
// 10,000,000 (within the volume), and a fragmented file flagged as one run:
// each is written up to where the next listed file's data begins, counted
// incomplete with its reason, never saved; every other file is what icat reads.
TEST_F(ExFatSave, ARunReadFromItsEntryStopsWhereAnotherFileBegins)
{
    const struct Case {
        const char* fixture;
        QString file;   // by path
        std::function<bool(const QString&)> damage;
    } cases[] = {
        {"exfat-docs-32.img", QStringLiteral("report.txt"),
         [](const QString& image) { return SetExFatSizeField(image, QStringLiteral("report.txt"), 10000000); }},
        {"exfat-512.img", QStringLiteral("Frag/first.bin"),
         [](const QString& image) {
             return PatchExFatStream(image, QStringLiteral("first.bin"), [](char* stream) { stream[1] |= 0x02; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString intact = FixturePath(QLatin1String(c.fixture));
        const auto live = IcatLiveFiles(intact);
        const auto listing = FatFlsListing(intact);
        const QList<qint64> sectors = IstatSectors(intact, listing[c.file.toLower()].inode);
        ASSERT_FALSE(sectors.isEmpty());
        const qint64 next = NextLiveStart(intact, sectors.first());
        ASSERT_GT(next, sectors.first());
        const qint64 written = (next - sectors.first()) * 512;
        ASSERT_LT(written, live[c.file].size() + 10000000) << "another file's data lies inside the run";
        TempDir work;
        const QString image = work.file(QStringLiteral("damaged.img"));
        ASSERT_TRUE(QFile::copy(intact, image));
        ASSERT_TRUE(c.damage(image));
        Scan(image);
        ASSERT_NE(FileNamed(BaseName(c.file)), nullptr) << "the file is listed";

        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkLiveFiles());
        // Empty files are written too; icat's list holds none.
        auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        saved.removeIf([](const auto& file) { return file.value().isEmpty(); });
        ASSERT_EQ(saved.keys(), live.keys());
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            if (it.key() != c.file) {
                EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
            }
        const QByteArray cut = saved.value(c.file);
        EXPECT_EQ(cut.size(), qMin<qint64>(written, 10000000));
        EXPECT_TRUE(cut.left(live[c.file].size()) == live[c.file].left(cut.size())) << "only its own bytes";
        quint32 liveFiles = 0;   // empty ones too
        for (const FatListed& f : listing)
            liveFiles += !f.deleted && f.kind.startsWith(QLatin1Char('r')) ? 1 : 0;
        EXPECT_EQ(thread.SavedFiles(), liveFiles - 1);
        EXPECT_EQ(thread.IncompleteFiles(), 1u);
        EXPECT_EQ(thread.FailedFiles(), 0u);
        EXPECT_FALSE(thread.AllSaved());
        EXPECT_EQ(thread.FailureNotes(),
                  QStringList{QStringLiteral("#Root/%1: its data would run into another file's clusters").arg(c.file)});
    }
}

// An exFAT volume made over an NTFS one (mkfs.exfat leaves the old data
// clusters alone) with the old master file table, as icat reads it, in its
// free heap: the deep scan's NTFS records are saved with resident and
// non-resident data equal to what icat reads from the NTFS volume as it was.
TEST_F(ExFatSave, NtfsRecordsLeftOnTheVolumeComeBackWhole)
{
    const QString before = FixturePath(QStringLiteral("fat-over-ntfs-before.img"));
    const QMap<QString, QByteArray> expected = NtfsRootFilesByIcat(before, QStringLiteral("NTFS Folder(s)/"));
    ASSERT_EQ(expected.size(), 4);
    ASSERT_GT(expected.value(QStringLiteral("NTFS Folder(s)/big.bin")).size(), 1024) << "big.bin is expected non-resident";

    TempDir work;
    const QString image = work.file(QStringLiteral("exfat-over-ntfs.img"));
    ASSERT_TRUE(QFile::copy(before, image));
    ASSERT_TRUE(HostToolOutput(QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K"), image})
                    .contains(QLatin1String("complete")))
        << "mkfs.exfat (exfatprogs) is needed";
    ASSERT_TRUE(PasteInto(image, 8 << 20, HostToolBytes(QStringLiteral("icat"), {before, QStringLiteral("0")})));

    // Also when the volume is tagged with nothing and its scan is exFAT's.
    for (const quint8 fileSystem : {quint8(kDriveExFat), quint8(kDriveUnnamed)}) {
        SCOPED_TRACE(int(fileSystem));
        Scan(image, true, fileSystem);
        ASSERT_GT(fs.m_wNtfsClusterSectors, 1);
        NTFileSys ntfs;
        NTFileSys* savedNtfs = App().m_pNTFileSys;
        App().m_pNTFileSys = &ntfs;
        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll());
        App().m_pNTFileSys = savedNtfs;
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key()) << " of " << qPrintable(saved.keys().join(QLatin1Char(' ')));
            EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
        }
    }
}

} // namespace
