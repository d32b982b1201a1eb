#include "NtfsScanListing.h"
#include "NtfsTestRecord.h"
#include "TestSupport.h"
#include "../AppFlags.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr quint32 kSector = 512;

class NtfsQuickScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        store.ResetScanState();
        fs.SetResultStore(&store);
    }
    void TearDown() override
    {
        store.ClearResultLists();
        ClearScanFlags();
    }

    // A drive record for the whole image as one volume, with no geometry of its own.
    void UseVolume(const QString& image)
    {
        drive = NtfsImageDrive(image);
        App().m_pCurrentDrive = &drive;
    }

    void ScanThroughThread()
    {
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(false));
        ASSERT_TRUE(thread.wait(300000));
    }

    // A copy of the tree image to damage.
    QString Copy()
    {
        const QString copy = dir.file(QStringLiteral("tree.img"));
        EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-tree.img")), copy));
        return copy;
    }

    // Reads or writes the 1,024 bytes of MFT record n of an image, as stored (no fix-up).
    QByteArray RecordBytes(const QString& image, quint32 n, const QByteArray& replace = {})
    {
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
    ASSERT_GT(fls.size(), 20000);
    EXPECT_EQ(ours.size(), fls.size());
    for (auto it = fls.cbegin(); it != fls.cend(); ++it)
        EXPECT_EQ(ours.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        EXPECT_TRUE(fls.contains(it.key())) << "extra " << it.key().toStdString();
    // Spot checks of what the table must hold whatever fls says.
    EXPECT_EQ(ours.value(QStringLiteral("gone-folder/sub/b.bin")), QStringLiteral("r 33333 *"));
    EXPECT_EQ(ours.value(QStringLiteral("Long folder name here")), QStringLiteral("d"));
    EXPECT_EQ(App().bQuickScan, 1);
    EXPECT_EQ(App().bDeepScan, 0);
}

TEST_F(NtfsQuickScan, OnlyDocumentsWantedListsThemWithTheFoldersAboveThem)
{
    App().bRecoverDocuments = 1;
    App().BuildExtensionList();
    ASSERT_EQ(App().bAllCategories, 0);
    QSet<QString> wanted;
    for (const ExtensionItem* item = App().m_pExtensionList; item; item = item->next)
        wanted.insert(QString::fromLatin1(item->extension));
    const QString image = FixturePath(QStringLiteral("ntfs-tree.img"));
    UseVolume(image);
    QStringList phases;
    QObject::connect(&fs, &ScannerSignals::ResetProgress, [&phases] { phases << App().strPhaseText; });
    ScanThroughThread();
    App().bRecoverDocuments = 0;
    App().BuildExtensionList();

    // Expected: fls's files of a wanted kind that have bytes, and every folder above them.
    QMap<QString, QString> expected;
    const QMap<QString, QString> fls = FlsTree(image);
    for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
        const QString leaf = it.key().section(QLatin1Char('/'), -1);
        if (!it.value().startsWith(QLatin1String("r ")) || it.value().startsWith(QLatin1String("r 0")) ||
            !leaf.contains(QLatin1Char('.')) || !wanted.contains(leaf.section(QLatin1Char('.'), -1).toUpper()))
            continue;
        expected.insert(it.key(), it.value());
        for (QString up = it.key().section(QLatin1Char('/'), 0, -2); !up.isEmpty();
             up = up.section(QLatin1Char('/'), 0, -2))
            expected.insert(up, fls.value(up));
    }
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
    for (int at = 0; (at = bytes.indexOf("INDX", at)) >= 0; at += 4, ++patched)
        std::memcpy(bytes.data() + at, "XXXX", 4);
    ASSERT_GT(patched, 20);
    f.seek(0);
    f.write(bytes);
    f.close();

    UseVolume(image);
    ScanThroughThread();
    const QMap<QString, QString> ours = ScanListing();
    const QMap<QString, QString> fls = FlsTree(FixturePath(QStringLiteral("ntfs-tree.img")));
    EXPECT_EQ(ours, fls);
}

// The index allocation of "many" (record 75) gains a second run of 7,476,481
// clusters that starts past the source's end: its blocks are passed over as
// one, and the folder is listed from the blocks the source holds.
TEST_F(NtfsQuickScan, IndexRunPastTheSourceEndIsPassedOver)
{
    const QString image = Copy();
    QByteArray r = RecordBytes(image, 75);
    int attr = ReadLE16(r.constData() + 20);
    while (attr > 0 && attr < 1000 && quint8(r[attr]) != 0xA0)
        attr += int(ReadLE32(r.constData() + attr + 4));
    ASSERT_EQ(quint8(r[attr]), 0xA0);
    const int attrLength = int(ReadLE32(r.constData() + attr + 4));
    int runEnd = attr + ReadLE16(r.constData() + attr + 32);
    while (r[runEnd] != 0)
        runEnd += 1 + (quint8(r[runEnd]) & 0x0F) + (quint8(r[runEnd]) >> 4);
    // Eight bytes more for the attribute, taken from the record's free space.
    const quint32 used = ReadLE32(r.constData() + 24);
    r.insert(attr + attrLength, QByteArray(8, '\0'));
    r.remove(int(used) + 8, 8);
    const quint32 longer = quint32(attrLength) + 8;
    const quint32 usedNow = used + 8;
    std::memcpy(r.data() + attr + 4, &longer, 4);
    std::memcpy(r.data() + 24, &usedNow, 4);
    // 7,476,481 clusters, 20,000 clusters after the first run's start: past the 16,384 the image holds.
    r.replace(runEnd, 7, QByteArray("\x23\x01\x15\x72\x20\x4E\x00", 7));
    ASSERT_EQ(r.size(), 1024);
    RecordBytes(image, 75, r);

    UseVolume(image);
    ScanThroughThread();
    EXPECT_EQ(ScanListing(), FlsTree(FixturePath(QStringLiteral("ntfs-tree.img"))));
}

TEST_F(NtfsQuickScan, CyclesEnd)
{
    const QString image = Copy();
    // The folder "final" (record 67) lists, as a sub-folder, its ancestor "docs" (record 64).
    QByteArray final67 = RecordBytes(image, 67);
    const QByteArray pdf = QByteArray::fromRawData(reinterpret_cast<const char*>(u"total.pdf"), 18);
    const int name = final67.indexOf(pdf);
    ASSERT_GT(name, 82);
    const int entry = name - 82;
    ASSERT_EQ(quint8(final67[entry]), 71);
    final67[entry] = char(64);
    final67[entry + 75] = char(0x10);
    RecordBytes(image, 67, final67);
    // The removed folders name each other as parents.
    for (auto [record, parent] : {std::pair<quint32, quint32>{20081, 20082}, {20082, 20081}}) {
        QByteArray r = RecordBytes(image, record);
        int attr = ReadLE16(r.constData() + 20);
        while (attr > 0 && attr < 1000 && quint8(r[attr]) != 0x30)
            attr += int(ReadLE32(r.constData() + attr + 4));
        ASSERT_EQ(quint8(r[attr]), 0x30);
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

TEST_F(NtfsQuickScan, NoGeometryAnywhereTurnsToTheDeepScanWhichFindsNothingOnZeros)
{
    const QString image = dir.file(QStringLiteral("zero.img"));
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1 << 20, '\0'));
    f.close();
    UseVolume(image);
    QStringList phases;
    QObject::connect(&fs, &ScannerSignals::ResetProgress, [&phases] { phases << App().strPhaseText; });
    ScanThroughThread();
    EXPECT_EQ(App().bDeepScan, 1);
    EXPECT_EQ(App().bQuickScan, 0);
    EXPECT_EQ(App().dwScanCountC.load(), 0u);
    EXPECT_EQ(phases, QStringList({QStringLiteral("Phase 1 of 4"), QStringLiteral("Phase 2 of 4"),
                                   QStringLiteral("Phase 3 of 4"), QStringLiteral("Phase 4 of 4")}));
    EXPECT_EQ(fs.m_wSectorsPerCluster, 1) << "no record voted for a cluster size";
}

// ntfs-log.img: three removed files lost the sizes and run lists of their
// records; the $LogFile still holds them for two of them. fls of the volume
// before the damage gives their sizes, istat their clusters.
TEST_F(NtfsQuickScan, RemovedFilesTakeSizesAndRunsFromTheLogFileOnBothRoads)
{
    const QString image = FixturePath(QStringLiteral("ntfs-log.img"));
    const QString before = FixturePath(QStringLiteral("ntfs-log-orig.img"));
    const QMap<QString, QString> damaged = FlsTree(image);
    const QMap<QString, QString> original = FlsTree(before);
    ASSERT_EQ(damaged.value(QStringLiteral("no-log.doc")), QStringLiteral("r 0 *"));
    QMap<QString, QString> expected = damaged;
    for (const QString& name : {QStringLiteral("lost.doc"), QStringLiteral("lost-plain.doc")}) {
        ASSERT_EQ(damaged.value(name), QStringLiteral("r 0 *")) << name.toStdString();
        expected[name] = original.value(name);
    }
    // Only documents wanted: the road through the record lists, where a file
    // without a size is not listed.
    QMap<QString, QString> documents = expected;
    documents.remove(QStringLiteral("no-log.doc"));

    for (const bool onlyDocuments : {false, true}) {
        App().bRecoverDocuments = onlyDocuments;
        App().BuildExtensionList();
        App().bAllCategories = !onlyDocuments;
        store.ResetScanState();
        UseVolume(image);
        ScanThroughThread();
        App().bRecoverDocuments = 0;
        App().BuildExtensionList();
        App().bAllCategories = 1;
        EXPECT_EQ(ScanListing(), onlyDocuments ? documents : expected) << "documents only: " << onlyDocuments;

        const tagNTDIR* lost = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (e->pName && EntryName(e) == QLatin1String("lost.doc"))
                lost = e;
        ASSERT_NE(lost, nullptr);
        EXPECT_EQ(lost->bSizeFromExtensionRecord, 1);
        // The saver's run table is the one the log gave.
        StoredNTDIR entry = *lost;
        quint32 tableBytes = 0, clusters = 0;
        const QByteArray table = fs.ReadFileRunList(&entry, &tableBytes, &clusters, nullptr);
        std::vector<quint64> got;
        qint64 start = 0;
        const auto* runs = reinterpret_cast<const RunRecord*>(table.constData());
        for (size_t i = 0; i < table.size() / sizeof(RunRecord); ++i) {
            start = RunStartSector(start, runs[i], fs.m_wSectorsPerCluster);
            for (quint32 k = 0; k < runs[i].dwLength; ++k)
                got.push_back(quint64(start) / fs.m_wSectorsPerCluster + k);
        }
        const QString istat = HostToolOutput(QStringLiteral("istat"), {before, QString::number(lost->dwId)});
        const std::vector<quint64> listed = IstatClusters(istat);
        ASSERT_GT(listed.size(), 10u) << "lost.doc is made of several runs";
        EXPECT_EQ(got, listed);
        EXPECT_EQ(clusters, listed.size());
    }
}

} // namespace
