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
