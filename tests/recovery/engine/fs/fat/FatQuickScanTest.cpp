#include "FatTestVolume.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../AppFlags.h"
#include "../ResultListing.h"
#include "../ScanNotices.h"

#include "common/ByteOrder.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Quick scans of volumes made by mkfs.fat and mtools, compared with fls/icat.
class FatQuickScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        store.ResetScanState();
        fs.SetResultStore(&store);
        fs.SetResultsLink(&link);
    }
    void TearDown() override
    {
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
        QMutexLocker lock(&App().m_PhaseTextLock);
        App().strPhaseText.clear();
    }

    void Scan(const QString& image)
    {
        store.ResetScanState();
        FatTestVolume volume(image);
        fs.Reset();
        volume.Initialize(&fs);
        fs.StartScan();
    }

    TempDir dir;
    ResultStore store;
    DeepSwitchLink link;
    CDosPartition fs;
};

TEST_F(FatQuickScan, ListingOfEachFatTypeEqualsFls)
{
    const struct {
        const char* name;
        int fatType;
    } images[] = {{"fat12.img", 0}, {"fat16.img", 1}, {"fat32.img", 2}};
    for (const auto& [name, fatType] : images) {
        SCOPED_TRACE(name);
        const QString image = FixturePath(QString::fromLatin1(name));
        Scan(image);
        const auto ours = FatResultListing();
        const auto fls = FatFlsListing(image);
        EXPECT_EQ(Kinds(ours), Kinds(fls));
        EXPECT_EQ(fs.m_nFatType, fatType);
        EXPECT_EQ(link.shown, 0) << "a volume with files does not turn to the deep scan";

        // Live files through their FAT chains (a fragmented one, FAT12 entries
        // past cluster 341), deleted ones as a run from their first cluster.
        // The fragmented file took the clusters of the two deleted .tmp files.
        int compared = 0;
        for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
            const bool sample = !it.key().startsWith(QStringLiteral("many/")) || it.key().contains(QStringLiteral(" 48 "));
            if (it->kind.startsWith(QLatin1Char('d')) || it->size == 0 || !sample
                || it.key() == QStringLiteral("tmp/x2.tmp") || it.key() == QStringLiteral("tmp/x4.tmp"))
                continue;
            ASSERT_TRUE(ours.contains(it.key())) << qPrintable(it.key());
            const QByteArray expected = HostToolOutput(QStringLiteral("icat"), {image, QString::number(it->inode)})
                                            .toLatin1();
            EXPECT_EQ(ReadEntryBytes(fs, ours[it.key()]), expected) << qPrintable(it.key());
            ++compared;
        }
        EXPECT_EQ(compared, 15);
    }
}

TEST_F(FatQuickScan, ThreadScansIntoTheStore)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    FatTestVolume volume(image);
    store.ResetScanState();
    QFileSysThread thread([this] { return &fs; });
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(thread.wait(120000));
    EXPECT_EQ(Kinds(FatResultListing()), Kinds(FatFlsListing(image)));
    EXPECT_EQ(PhaseText(), QStringLiteral("Phase 5 of 5"));
}

// Another part of the program making a FAT, exFAT, APFS or NTFS reader while
// this scan's results are counted (the deep scans make one for the remnants of
// another file system they met) leaves the counts as the scan left them.
TEST_F(FatQuickScan, MakingAnotherReaderKeepsTheScanCounts)
{
    Scan(FixturePath(QStringLiteral("fat16.img")));
    GlobalApp& app = App();
    auto counts = [&app] {
        return QStringList{QString::number(app.dwFileCount), QString::number(app.dwScanCountB),
                           QString::number(app.dwScanCountC), QString::number(app.qwFoundSize),
                           QString::number(app.bScannerFlagC)};
    };
    ASSERT_NE(app.dwFileCount, 0u);
    app.bScannerFlagC = 1;
    const QStringList before = counts();
    {
        CDosPartition fat;
        CexFAT exfat;
        CApfs apfs;
        NTFileSys ntfs;
        EXPECT_EQ(counts(), before);
    }
    EXPECT_EQ(counts(), before);
}

// Damage leaves what can still be read listed, and the scan ends.
TEST_F(FatQuickScan, DamagedVolumesListWhatIsLeft)
{
    auto le32 = [](const QByteArray& b, qsizetype at) { return ReadLE32(b.constData() + at); };
    auto le16 = [](const QByteArray& b, qsizetype at) { return ReadLE16(b.constData() + at); };
    auto put32 = [](QByteArray& b, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (8 * i));
    };
    // First cluster of the short entry with this 8.3 name and attribute.
    auto entryAt = [](const QByteArray& b, const char* shortName, char attr) {
        return b.indexOf(QByteArray(shortName, 11) + attr);
    };
    auto clusterOf = [&](const QByteArray& b, qsizetype at) { return quint32(le16(b, at + 20)) << 16 | le16(b, at + 26); };

    struct Case {
        const char* what;
        const char* image;
        std::function<void(QByteArray&)> patch;
        QString missing;   // the subtree the damage hides, if any
    };
    const Case cases[] = {
        {"zeroed boot sector, backup intact", "fat32.img", [](QByteArray& b) { b.replace(0, 512, QByteArray(512, '\0')); }, {}},
        {"first FAT copy zeroed", "fat16.img",
         [&](QByteArray& b) {
             const quint32 reserved = le16(b, 14), spf = le16(b, 22);
             b.replace(qsizetype(reserved) * 512, qsizetype(spf) * 512, QByteArray(qsizetype(spf) * 512, '\0'));
         },
         {}},
        {"folder entry pointing at its ancestor", "fat16.img",
         [&](QByteArray& b) {
             const quint32 docs = clusterOf(b, entryAt(b, "DOCS       ", 0x10));
             const qsizetype deep = entryAt(b, "DEEP       ", 0x10);
             ASSERT_GT(deep, 0);
             b[deep + 26] = char(docs & 0xFF);
             b[deep + 27] = char(docs >> 8);
         },
         QStringLiteral("docs/deep")},
        {"folder chain looping back to its start", "fat32.img",
         [&](QByteArray& b) {
             const quint32 reserved = le16(b, 14);
             const quint32 first = clusterOf(b, entryAt(b, "MANY       ", 0x10));
             quint32 c = first;
             for (int guard = 0; guard < 1000; ++guard) {
                 const quint32 next = le32(b, qsizetype(reserved) * 512 + 4 * c) & 0x0FFFFFFF;
                 if (next >= 0x0FFFFFF8)
                     break;
                 c = next;
             }
             ASSERT_NE(c, first) << "the folder spans several clusters";
             const quint32 spf = le32(b, 36);
             put32(b, qsizetype(reserved) * 512 + 4 * c, first);
             put32(b, qsizetype(reserved + spf) * 512 + 4 * c, first);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString image = PatchedFixture(dir, QString::fromLatin1(c.image), c.patch);
        Scan(image);
        QMap<QString, QString> expected = Kinds(FatFlsListing(FixturePath(QString::fromLatin1(c.image))));
        if (!c.missing.isEmpty())
            expected.removeIf([&](const auto& it) { return it.key().startsWith(c.missing); });
        EXPECT_EQ(Kinds(FatResultListing()), expected);
        EXPECT_EQ(link.shown, 0);
    }
}

// With chosen kinds only, a folder is listed once a wanted file below it is,
// outermost first, and root files need a kind to be chosen.
TEST_F(FatQuickScan, FilteredWalkListsOnlyFoldersAboveWantedFiles)
{
    GlobalApp& app = App();
    ExtensionItem bin;
    std::strcpy(bin.extension, "BIN");
    ExtensionItem* saved = app.m_pExtensionList;
    app.m_pExtensionList = &bin;
    app.bAllCategories = 0;
    app.bDocumentCategory = 1;
    Scan(FixturePath(QStringLiteral("fat16.img")));
    app.m_pExtensionList = saved;
    app.bDocumentCategory = 0;

    const QMap<QString, QString> expected{
        {QStringLiteral("docs"), QStringLiteral("d")},
        {QStringLiteral("docs/deep"), QStringLiteral("d")},
        {QStringLiteral("docs/deep/deeper"), QStringLiteral("d")},
        {QStringLiteral("docs/deep/deeper/bottom file.bin"), QStringLiteral("r 3000")},
        {QStringLiteral("tmp"), QStringLiteral("d")},
        {QStringLiteral("tmp/fragmented.bin"), QStringLiteral("r 6000")},
    };
    EXPECT_EQ(Kinds(FatResultListing()), expected);
    QStringList order;
    for (const tagNTDIR* e = app.m_pEntryList ? app.m_pEntryList->pNext : nullptr; e; e = e->pNext)
        order << EntryName(e);
    EXPECT_LT(order.indexOf(QStringLiteral("Docs")), order.indexOf(QStringLiteral("Deep")));
    EXPECT_LT(order.indexOf(QStringLiteral("Deep")), order.indexOf(QStringLiteral("Deeper")));
    EXPECT_LT(order.indexOf(QStringLiteral("Deeper")), order.indexOf(QStringLiteral("bottom file.bin")));
}

// A FAT image made at test time from a folder tree: mkfs.fat, then mcopy.
bool MakeFatImage(const QString& image, int mib, const char* fatBits, const QString& tree)
{
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(mib) << 20))
        return false;
    f.close();
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QLatin1String(fatBits), image}, &ok);
    if (!ok)
        return false;
    QStringList args{QStringLiteral("-s"), QStringLiteral("-i"), image};
    for (const QString& name : QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        args << tree + QLatin1Char('/') + name;
    args << QStringLiteral("::");
    RunHost(QStringLiteral("mcopy"), args, &ok);
    return ok;
}

void WriteFile(const QString& path, qint64 bytes, int seed)
{
    QDir().mkpath(QFileInfo(path).path());
    QByteArray data(qsizetype(bytes), '\0');
    for (qint64 i = 0; i < bytes; ++i)
        data[qsizetype(i)] = char('a' + (i * 131 + seed * 7) % 26);   // text: icat is read as text
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

const tagNTDIR* ListedFolder(const QString& name)
{
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (IsFolder(*e) && e->pName && QString::fromUtf16(e->pName).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

// Whole-disk images cut short, as partial images of failing cards are: the
// volume is read as far as the image holds. Files inside it come back as
// icat gives them from the intact image, the file that runs past the cut is
// planned along its clusters as istat lists them (the saver tells what the
// source holds), the folder whose listing lies past it is listed and marked,
// and the scan keeps a notice that the volume is larger than its source.
TEST_F(FatQuickScan, ImagesCutShortAreReadAsFarAsTheyHold)
{
    const struct {
        const char* fatBits;
        int mib;
        int cutMib;
        int bigMib;
    } cases[] = {{"16", 32, 20, 22}, {"32", 120, 80, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("FAT%1, %2 MiB cut to %3 MiB")
                         .arg(QLatin1String(c.fatBits))
                         .arg(c.mib)
                         .arg(c.cutMib)
                         .toStdString());
        TempDir work;
        const QString tree = work.file(QStringLiteral("tree"));
        for (int i = 0; i < 20; ++i)
            WriteFile(tree + QStringLiteral("/early/file %1.bin").arg(i), 700 + 300 * i, i);
        WriteFile(tree + QStringLiteral("/early/empty.txt"), 0, 0);
        WriteFile(tree + QStringLiteral("/huge.bin"), qint64(c.bigMib) << 20, 99);
        const QString intact = work.file(QStringLiteral("intact.img"));
        ASSERT_TRUE(MakeFatImage(intact, c.mib, c.fatBits, tree)) << "mkfs.fat and mtools are needed";
        // The folder made last lies after the big file, past the cut.
        const QString late = work.file(QStringLiteral("late"));
        for (int i = 0; i < 5; ++i)
            WriteFile(late + QStringLiteral("/late %1.txt").arg(i), 1000, 50 + i);
        bool ok = false;
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-s"), QStringLiteral("-i"), intact, late, QStringLiteral("::")},
                &ok);
        ASSERT_TRUE(ok);
        const QString cut = work.file(QStringLiteral("cut.img"));
        ASSERT_TRUE(QFile::copy(intact, cut));
        ASSERT_TRUE(QFile::resize(cut, qint64(c.cutMib) << 20));

        QSignalSpy notices(&fs, &CDosPartition::ScanNotice);
        App().dwPartlyReadFolders = 0;   // the scan thread's count, per scan
        Scan(cut);
        EXPECT_EQ(link.shown, 0) << "the boot sector is believed";
        const auto ours = FatResultListing();
        const auto fls = FatFlsListing(intact);
        QMap<QString, QString> expected = Kinds(fls);
        expected.removeIf([](const auto& it) { return it.key().startsWith(QStringLiteral("late/")); });
        EXPECT_EQ(Kinds(ours), expected);
        const tagNTDIR* lateFolder = ListedFolder(QStringLiteral("late"));
        ASSERT_NE(lateFolder, nullptr);
        EXPECT_EQ(lateFolder->bPartlyRead, 1);
        EXPECT_EQ(App().dwPartlyReadFolders.load(), 1u);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].value(0).toString().contains(QStringLiteral("larger than its source")));

        int compared = 0;
        for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
            if (!it.key().startsWith(QStringLiteral("early/")) || it->size == 0)
                continue;
            const QByteArray expectedBytes =
                HostToolOutput(QStringLiteral("icat"), {intact, QString::number(it->inode)}).toLatin1();
            EXPECT_TRUE(ReadEntryBytes(fs, ours[it.key()]) == expectedBytes) << qPrintable(it.key());
            ++compared;
        }
        EXPECT_EQ(compared, 20);
        const tagNTDIR* big = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && e->pName && QString::fromUtf16(e->pName) == QStringLiteral("huge.bin"))
                big = e;
        ASSERT_NE(big, nullptr);
        ByteRuns runs;
        ASSERT_TRUE(fs.EntryByteRuns(*big, false, &runs));
        QList<qint64> planned;
        for (const auto& run : runs)
            for (quint64 at = run.first; at < run.first + run.second; at += 512)
                planned << qint64(at / 512);
        const QStringList words = HostToolOutput(QStringLiteral("istat"), {intact, QString::number(fls[QStringLiteral("huge.bin")].inode)})
                                      .section(QStringLiteral("Sectors:\n"), 1)
                                      .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QList<qint64> listed;
        for (const QString& w : words)
            listed << w.toLongLong();
        EXPECT_EQ(planned, listed);
    }
}

// A FAT32 image cut to 8 MiB that still holds every file: the boot sector
// is believed (its FAT size is judged against the volume, not the cut), and
// the quick scan lists as many live files as tsk_recover writes from the cut.
TEST_F(FatQuickScan, CutImageHoldingEveryFileIsReadWhole)
{
    TempDir work;
    const QString tree = work.file(QStringLiteral("tree"));
    for (int i = 0; i < 314; ++i)
        WriteFile(tree + QStringLiteral("/dir %1/file %2.dat").arg(i / 40).arg(i), 512 + 37 * i, i);
    const QString image = work.file(QStringLiteral("fat32.img"));
    ASSERT_TRUE(MakeFatImage(image, 300, "32", tree)) << "mkfs.fat and mtools are needed";
    ASSERT_TRUE(QFile::resize(image, qint64(8) << 20));
    const QString out = work.file(QStringLiteral("recovered"));
    bool ok = false;
    RunHost(QStringLiteral("tsk_recover"), {QStringLiteral("-a"), image, out}, &ok);
    ASSERT_TRUE(ok) << "tsk_recover (sleuthkit) is needed";
    int recovered = 0;
    QDirIterator files(out, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++recovered;
    }
    EXPECT_EQ(recovered, 314);

    Scan(image);
    EXPECT_EQ(link.shown, 0);
    int listed = 0;
    for (const auto& listedEntry : FatResultListing())
        listed += listedEntry.kind.startsWith(QLatin1Char('r')) && !listedEntry.deleted ? 1 : 0;
    EXPECT_EQ(listed, recovered);
}

TEST_F(FatQuickScan, BothBootSectorsBadTurnsToTheDeepScan)
{
    // FAT16 keeps no backup: sector 6 holds FAT bytes, which are no boot sector.
    const QString image = PatchedFixture(dir, QStringLiteral("fat16.img"), [](QByteArray& b) {
        b.replace(0, 512, QByteArray(512, '\0'));
    });
    Scan(image);
    EXPECT_EQ(link.shown, 1);
    EXPECT_EQ(link.closed, 1);
    EXPECT_EQ(PhaseText(), QStringLiteral("Phase 7 of 7"));
    EXPECT_EQ(App().bStopFlag, 0);
    EXPECT_EQ(App().bDeepScan, 1);

    // The deep scan rebuilt the geometry and found the live files again.
    const auto ours = FatResultListing();
    const auto fls = FatFlsListing(FixturePath(QStringLiteral("fat16.img")));
    int live = 0;
    for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
        if (it->deleted || it->kind.startsWith(QLatin1Char('d')) || it->size == 0)
            continue;
        EXPECT_TRUE(ours.contains(it.key())) << qPrintable(it.key());
        ++live;
    }
    EXPECT_GT(live, 0);

    // Stop pressed while the notice is up: the scan returns without a deep scan.
    App().bStopFlag = 0;
    link.stopOnNotice = true;
    {
        QMutexLocker lock(&App().m_PhaseTextLock);
        App().strPhaseText.clear();
    }
    Scan(image);
    EXPECT_EQ(link.shown, 2);
    EXPECT_TRUE(PhaseText().isEmpty());
}

} // namespace
