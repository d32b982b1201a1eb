/*
 * Runs the NTFS quick scan over whole image files and compares the result list with what fls
 * prints for the same image, or with fixed paths. Both sides are reduced to one map of path to
 * kind, so a test is mostly a comparison of maps. The fixture owns the scanner, the result store
 * and the drive record, and the App() globals point at them while a test runs. A test calls
 * UseVolume first, then ScanThroughThread, then ScanListing, which reads the global entry list
 * that TearDown clears. Tests that damage an image work on a copy.
 */
#include "TestSupport.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/app/ExtensionItem.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/fs/QNTFSThread.h"
#include "recovery/fs/ntfs/NTFileSys.h"
#include "recovery/results/ResultStore.h"
#include "recovery/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr quint32 kSector = 512;

QString EntryName(const tagNTDIR* e)
{
    return QString::fromUtf16(e->pName, ResultStore::NameLength(e->pName));
}

// The result list as paths: "d" or "r <size>", then " *" for a deleted entry.
// Paths beginning with '$' (the volume's own files) are left out, as are
// entries under a parent no folder entry carries ("?<id>/...").
QMap<QString, QString> ScanListing()
{
    // Folders are indexed in a pass of their own, so that the path walk below does not depend on a
    // parent standing before its children in the list.
    QHash<quint32, const tagNTDIR*> folders;
    // The head of the list stands for the root: it is not listed itself, and its dwId is what ends
    // the walk up the parents. With no head both loops are skipped, so root is not dereferenced.
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        if (IsFolder(*e))
            folders.insert(e->dwId, e);
    QMap<QString, QString> listing;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        QString path = EntryName(e);
        quint32 parent = e->dwParentId;
        // Builds the path from the leaf upwards: "b.bin", "sub/b.bin", "gone-folder/sub/b.bin",
        // until the parent is the root. The limit of 64 steps makes the walk end even if the scan
        // returned folders that are each other's parents.
        for (int depth = 0; parent != root->dwId && depth < 64; ++depth) {
            const tagNTDIR* folder = folders.value(parent);
            path = (folder ? EntryName(folder) : QStringLiteral("?%1").arg(parent)) + QLatin1Char('/') + path;
            if (!folder)
                break;
            parent = folder->dwParentId;
        }
        // The test is on the finished path, so a top-level '$' folder takes everything below it
        // out too, while a '$' name deeper in the tree stays.
        if (path.startsWith(QLatin1Char('$')))
            continue;
        const QString kind = IsFolder(*e) ? QStringLiteral("d") : QStringLiteral("r %1").arg(quint64(e->llSize));
        // Entries with the same path fall together and the later one wins, so sizes of listings
        // count distinct paths.
        listing.insert(path, kind + ((e->bFlags & 1) ? QStringLiteral(" *") : QString()));
    }
    return listing;
}

// The same from fls -r -p -l, without the volume's own files and its orphan folder.
QMap<QString, QString> FlsTree(const QString& image)
{
    QMap<QString, QString> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                              QStringLiteral("-l"), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line is split at tabs: the first field holds type and record, the second the path, the
        // seventh the size. A first field such as "d/d * 70-144-1:" splits at blanks into "d/d"
        // and "*", which gives "d *".
        const QStringList f = line.split(QLatin1Char('\t'));
        const QStringList head = f.value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7 || f[1].startsWith(QLatin1Char('$')))
            continue;
        const bool folder = head.value(0).endsWith(QLatin1Char('d'));
        const bool deleted = head.value(1) == QLatin1String("*");
        const QString kind = folder ? QStringLiteral("d") : QStringLiteral("r ") + f[6];
        listing.insert(f[1], kind + (deleted ? QStringLiteral(" *") : QString()));
    }
    return listing;
}

class NtfsQuickScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App().bStopFlag = 0;
        App().bAllCategories = 1;
        App().bQuickScan = 1;
        App().bDeepScan = 0;
        store.ResetScanState();
        fs.SetResultStore(&store);
    }
    void TearDown() override
    {
        // The result list and the drive pointer are global while their owners are members of the
        // fixture, so both are dropped here before the members go. This also runs after a failed
        // ASSERT.
        store.ClearResultLists();
        App().m_pCurrentDrive = nullptr;
        App().bQuickScan = App().bDeepScan = App().bStopFlag = 0;
        App().bAllCategories = 1;
    }

    // A drive record for the whole image as one volume, with no geometry of its own.
    void UseVolume(const QString& image)
    {
        drive = Drive{};
        drive.dwKind = 1;
        drive.dwParentId = 3;
        drive.bFileSystem = 4;
        // Whole sectors only: the division drops a tail shorter than 512 bytes.
        drive.llSectorCount = quint64(QFileInfo(image).size()) / kSector;
        drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
        App().m_pCurrentDrive = &drive;
    }

    void ScanThroughThread()
    {
        // The thread is handed the fixture's own scanner, so signals a test has connected on fs
        // beforehand report this run. Waiting up to five minutes for the end means the list is
        // read only after the thread has finished writing it.
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(thread.wait(300000));
    }

    // A copy of the tree image to damage.
    QString Copy()
    {
        // QFile::copy does not overwrite and the name is fixed, so this can be called once per
        // test.
        const QString copy = dir.file(QStringLiteral("tree.img"));
        EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-tree.img")), copy));
        return copy;
    }

    // Reads or writes the 1,024 bytes of MFT record n of an image, as stored (no fix-up).
    QByteArray RecordBytes(const QString& image, quint32 n, const QByteArray& replace = {})
    {
        // A separate reader finds the record, so that fs starts its scan without any state from
        // here. The volume begins at sector 0 of the image, which makes the sector found a file
        // position once multiplied by 512. The bytes are handled as one unbroken stretch, hence
        // the expected 0 in second. A replacement is written at whatever length it has, so callers
        // pass back the array they read.
        NTFileSys reader;
        reader.SetVolumeRange(0, quint64(QFileInfo(image).size()) / kSector, image, true);
        EXPECT_TRUE(reader.ReadBootSector());
        EXPECT_TRUE(reader.LoadMftRuns());
        quint64 second = 0;
        const quint64 sector = reader.RunListLookup(n, &second);
        EXPECT_NE(sector, 0u);
        EXPECT_EQ(second, 0u);
        QFile f(image);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(qint64(sector * kSector));
        if (!replace.isEmpty()) {
            f.write(replace);
            return replace;
        }
        return f.read(1024);
    }

    NTFileSys fs;
    ResultStore store;
    Drive drive{};
    TempDir dir;
};

TEST_F(NtfsQuickScan, ThreadListsTheTreeLikeFlsWithDeletedFilesAndTheirSizes)
{
    const QString image = FixturePath(QStringLiteral("ntfs-tree.img"));
    UseVolume(image);
    ScanThroughThread();

    const QMap<QString, QString> ours = ScanListing();
    const QMap<QString, QString> fls = FlsTree(image);
    // A failed or empty fls run would let the loops below pass without checking anything.
    ASSERT_GT(fls.size(), 20000);
    EXPECT_EQ(ours.size(), fls.size());
    for (auto it = fls.cbegin(); it != fls.cend(); ++it)
        EXPECT_EQ(ours.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
    // The reverse direction: the loop above cannot see paths that only the scan reports.
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        EXPECT_TRUE(fls.contains(it.key())) << "extra " << it.key().toStdString();
    // Spot checks of what the table must hold whatever fls says.
    EXPECT_EQ(ours.value(QStringLiteral("gone-folder/sub/b.bin")), QStringLiteral("r 33333 *"));
    EXPECT_EQ(ours.value(QStringLiteral("Long folder name here")), QStringLiteral("d"));
    // The scan did not fall back to the deep scan, which would have swapped these two flags.
    EXPECT_EQ(App().bQuickScan, 1);
    EXPECT_EQ(App().bDeepScan, 0);
}

TEST_F(NtfsQuickScan, OnlyDocumentsWantedListsThemWithTheFoldersAboveThem)
{
    App().bRecoverDocuments = 1;
    // Rebuilding the list is what turns the category flag into extensions and clears
    // bAllCategories. The same pair of steps is needed below to undo it.
    App().BuildExtensionList();
    ASSERT_EQ(App().bAllCategories, 0);
    QSet<QString> wanted;
    for (const ExtensionItem* item = App().m_pExtensionList; item; item = item->next)
        wanted.insert(QString::fromLatin1(item->extension));
    const QString image = FixturePath(QStringLiteral("ntfs-tree.img"));
    UseVolume(image);
    QStringList phases;
    // A connection without a receiver object runs in the thread that emits, so the phase text is
    // read at the moment of the signal. The list itself is looked at only after the thread has
    // ended.
    QObject::connect(&fs, &ScannerSignals::ResetProgress, [&phases] { phases << App().strPhaseText; });
    ScanThroughThread();
    // TearDown does not reset this flag, so it is put back before the remaining assertions can
    // leave the test.
    App().bRecoverDocuments = 0;
    App().BuildExtensionList();

    // Expected: fls's files of a wanted kind that have bytes, and every folder above them.
    QMap<QString, QString> expected;
    const QMap<QString, QString> fls = FlsTree(image);
    for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
        // For "docs/2024/reports/final/total.pdf" the leaf is "total.pdf" and the kind looked up
        // is "PDF". The prefix "r 0" matches empty files only, since a decimal size has no leading
        // zero.
        const QString leaf = it.key().section(QLatin1Char('/'), -1);
        if (!it.value().startsWith(QLatin1String("r ")) || it.value().startsWith(QLatin1String("r 0")) ||
            !leaf.contains(QLatin1Char('.')) || !wanted.contains(leaf.section(QLatin1Char('.'), -1).toUpper()))
            continue;
        expected.insert(it.key(), it.value());
        // Cuts one name off the end each time, from "docs/2024/reports/final" to "docs"; cutting
        // "docs" leaves an empty string and ends the loop. Folders shared by several files are
        // simply inserted again.
        for (QString up = it.key().section(QLatin1Char('/'), 0, -2); !up.isEmpty();
             up = up.section(QLatin1Char('/'), 0, -2))
            expected.insert(up, fls.value(up));
    }
    // One existing and one deleted document must be expected, so that two empty maps cannot count
    // as a match.
    ASSERT_TRUE(expected.contains(QStringLiteral("docs/2024/reports/final/total.pdf")));
    ASSERT_TRUE(expected.contains(QStringLiteral("docs/2024/gone-inside.doc")));
    EXPECT_EQ(ScanListing(), expected);
    EXPECT_EQ(phases, QStringList({QStringLiteral("Phase 1 of 2"), QStringLiteral("Phase 2 of 2")}));
}

TEST_F(NtfsQuickScan, DamagedIndexBlocksStillListThroughTheRecords)
{
    const QString image = Copy();
    // Every index block loses its signature: only the index roots and the records are left.
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    int patched = 0;
    // The replacement has the same four bytes in length, so nothing in the image moves. The count
    // shows that the image really had index blocks to lose.
    for (int at = 0; (at = bytes.indexOf("INDX", at)) >= 0; at += 4, ++patched)
        std::memcpy(bytes.data() + at, "XXXX", 4);
    ASSERT_GT(patched, 20);
    f.seek(0);
    f.write(bytes);
    f.close();

    UseVolume(image);
    ScanThroughThread();
    const QMap<QString, QString> ours = ScanListing();
    // fls reads the undamaged fixture, since the expected listing is that of the whole tree.
    const QMap<QString, QString> fls = FlsTree(FixturePath(QStringLiteral("ntfs-tree.img")));
    EXPECT_EQ(ours, fls);
}

TEST_F(NtfsQuickScan, CyclesEnd)
{
    const QString image = Copy();
    // The folder "final" (record 67) lists, as a sub-folder, its ancestor "docs" (record 64).
    QByteArray final67 = RecordBytes(image, 67);
    // Nine UTF-16 characters make 18 bytes, as the name is stored in the index entry.
    const QByteArray pdf = QByteArray::fromRawData(reinterpret_cast<const char*>(u"total.pdf"), 18);
    const int name = final67.indexOf(pdf);
    ASSERT_GT(name, 82);
    // In an index entry the file name attribute starts at 16 and its name at 66 within that, so
    // the entry begins 82 bytes before the name. The first byte is the low byte of the record
    // number, checked to be 71 before it becomes 64. Byte 75 is the top byte of the attribute
    // flags, where 0x10 marks a folder.
    const int entry = name - 82;
    ASSERT_EQ(quint8(final67[entry]), 71);
    final67[entry] = char(64);
    final67[entry + 75] = char(0x10);
    RecordBytes(image, 67, final67);
    // The removed folders name each other as parents.
    for (auto [record, parent] : {std::pair<quint32, quint32>{20081, 20082}, {20082, 20081}}) {
        QByteArray r = RecordBytes(image, record);
        // Byte 20 of a record gives the first attribute, and each attribute's length at its offset
        // 4 leads to the next, until type 0x30, the file name. The limit of 1000 keeps the reads
        // inside the 1,024 bytes.
        int attr = ReadLE16(r.constData() + 20);
        while (attr > 0 && attr < 1000 && quint8(r[attr]) != 0x30)
            attr += int(ReadLE32(r.constData() + attr + 4));
        ASSERT_EQ(quint8(r[attr]), 0x30);
        // The value begins with the parent reference. Only its low four bytes are replaced, which
        // leaves the sequence number in the upper two as it was.
        const int value = attr + quint8(r[attr + 20]);
        std::memcpy(r.data() + value, &parent, 4);
        RecordBytes(image, record, r);
    }

    UseVolume(image);
    ScanThroughThread();
    const QMap<QString, QString> ours = ScanListing();
    // The damaged entry is passed over; its file is still found through its record.
    EXPECT_EQ(ours.value(QStringLiteral("docs/2024/reports/final/total.pdf")), QStringLiteral("r 70000"));
    EXPECT_EQ(ours.value(QStringLiteral("docs/2024/reports/q1.xls")), QStringLiteral("r 30000"));
    // The two folders of the parent cycle are listed once each, below the lost-folder root.
    EXPECT_EQ(ours.value(QStringLiteral("Lost Folder(s)/gone-folder")), QStringLiteral("d *"));
    EXPECT_EQ(ours.value(QStringLiteral("Lost Folder(s)/gone-folder/sub")), QStringLiteral("d *"));
    EXPECT_EQ(ours.value(QStringLiteral("Lost Folder(s)/gone-folder/sub/b.bin")), QStringLiteral("r 33333 *"));
    EXPECT_FALSE(ours.contains(QStringLiteral("gone-folder")));
}

TEST_F(NtfsQuickScan, NoGeometryAnywhereTurnsToTheDeepScanWhichSaysItIsNotThereYet)
{
    const QString image = dir.file(QStringLiteral("zero.img"));
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 1,048,576 zero bytes, or 2048 sectors, with no boot sector among them.
    f.write(QByteArray(1 << 20, '\0'));
    f.close();
    UseVolume(image);
    QStringList texts;
    QObject::connect(&fs, &ScannerSignals::ProcessInfo, [&texts](const QString& t) { texts << t; });
    ScanThroughThread();
    // The switch shows in the flags, which trade places; no deep scan counts anything, and the
    // message is the only other trace.
    EXPECT_EQ(App().bDeepScan, 1);
    EXPECT_EQ(App().bQuickScan, 0);
    EXPECT_EQ(App().dwScanCountC.load(), 0u);
    EXPECT_TRUE(texts.contains(QStringLiteral("The deep scan of NTFS volumes is not available yet")));
}

} // namespace
