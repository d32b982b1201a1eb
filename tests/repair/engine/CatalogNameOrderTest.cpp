/*
 * Pins down the order of HFS+ catalog names, which a B-tree's keys must follow for a lookup to
 * find them. Pairs of names check the compare under the case-folding and the binary rule, and a
 * short list checks the sort. A volume written by xorriso then checks the same compare against
 * keys that another program put in order.
 */
#include "BTreeCheck.h"
#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "support/hfs/HfsToolImages.h"
#include "repair/engine/CatalogNameOrder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct OrderCase {
    const char* what;
    QString a;
    QString b;
    // Zero here means that the two spellings are one name on such a volume and cannot share a
    // folder.
    int folded;   // sign of the HFS Plus compare of a with b
    int binary;   // sign of the HFSX compare
};

// Only the direction of a compare is fixed, not its size, so results are cut down to -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

const QString kPrivateData = QString(4, QChar(0)) + QStringLiteral("HFS+ Private Data");

} // namespace

// Expected signs come from TN1150's case-folding table and its compare rules.
TEST(CatalogNameOrder, PairsCompareAsTheVolumeCompares)
{
    const OrderCase cases[] = {
        {"case only", "Readme", "README", 0, 1},
        {"ASCII letters fold before the compare", "apple", "Banana", -1, 1},
        {"no numeric order", "file10", "file9", -1, -1},
        {"a prefix first", "ab", "abc", -1, -1},
        {"ignorable zero-width non-joiner", QStringLiteral("a\u200Cb"), "ab", 0, 1},
        {"ignorable byte-order mark", QStringLiteral("\uFEFFx"), "x", 0, 1},
        {"NUL after every other unit", kPrivateData, "zzzz", 1, -1},
        {"NUL after the highest unit", QString(QChar(0)), QStringLiteral("\uFFFD"), 1, -1},
        {"composed and decomposed are different names", QStringLiteral("\u00E9"), QStringLiteral("e\u0301"), 1, 1},
        {"decomposable capital does not fold", QStringLiteral("\u00C0"), QStringLiteral("\u00E0"), -1, -1},
        {"AE ligature folds", QStringLiteral("\u00C6"), QStringLiteral("\u00E6"), 0, -1},
        {"Greek capital sigma folds", QStringLiteral("\u03A3"), QStringLiteral("\u03C3"), 0, -1},
        {"Cyrillic short I does not fold", QStringLiteral("\u0419"), QStringLiteral("\u0439"), -1, -1},
        {"Cyrillic capital A folds", QStringLiteral("\u0410"), QStringLiteral("\u0430"), 0, -1},
        {"fullwidth Latin folds", QStringLiteral("\uFF21"), QStringLiteral("\uFF41"), 0, -1},
        {"Roman numeral folds", QStringLiteral("\u2160"), QStringLiteral("\u2170"), 0, -1},
        {"two CJK names of one length", QStringLiteral("\u65E5\u672C"), QStringLiteral("\u4E2D\u56FD"), 1, 1},
        {"equal names", "same", "same", 0, 0},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(Sign(finderSortWithLocale(c.a, c.b, kCaseFoldingCompare)), c.folded) << c.what;
        // Swapping the names must flip the sign, or a sort built on the compare could give an
        // order that depends on its input.
        EXPECT_EQ(Sign(finderSortWithLocale(c.b, c.a, kCaseFoldingCompare)), -c.folded) << c.what;
        EXPECT_EQ(Sign(finderSortWithLocale(c.a, c.b, kBinaryCompare)), c.binary) << c.what;
    }
}

TEST(CatalogNameOrder, SortedListsKeepEqualNamesAndPutThePrivateFolderLast)
{
    // "a" comes before "A" on purpose: folded they are equal, and the sort must keep both in input
    // order. In binary "A" is 0x41 and "a" 0x61, so the capitals lead.
    const QStringList names{"zzzz", kPrivateData, "file9", "B", "a", "file10", "A"};
    EXPECT_EQ(SortedString_Using_UCASorting(names, kCaseFoldingCompare),
              (QStringList{"a", "A", "B", "file10", "file9", "zzzz", kPrivateData}));
    EXPECT_EQ(SortedString_Using_UCASorting(names, kBinaryCompare),
              (QStringList{kPrivateData, "A", "B", "a", "file10", "file9", "zzzz"}));
    EXPECT_TRUE(SortedString_Using_UCASorting({}, kCaseFoldingCompare).isEmpty());
    // The parent ID decides before the name: 2 is below 16, although "zzz" sorts after "a".
    EXPECT_EQ(CompareCatalogKeys(2, "zzz", 16, "a", kCaseFoldingCompare), -1);
}

// xorriso writes its catalog in its own key order: the compare must find every
// leaf key above the one before it.
TEST(CatalogNameOrder, XorrisoCatalogKeysAscendInOurOrder)
{
    TempDir dir;
    const QString tree = dir.file("tree");
    const QStringList names{"apple", "Banana", "file10", "file9", "_under", "Zeta", "zeta2", QStringLiteral("\u00C6ther"),
                            QStringLiteral("\u00E9t\u00E9"), QStringLiteral("Caf\u00E9"), QStringLiteral("\u65E5\u672C"),
                            QStringLiteral("\u4E2D\u56FD"), QStringLiteral("\u0419a"), QStringLiteral("\u0439b"),
                            "a b", "a-b", "a.b", "A~", "123", "~tilde"};
    for (const QString& n : names) {
        WriteBytesMakingFolders(tree + "/" + n, n.toUtf8());
        WriteBytesMakingFolders(tree + "/sub/" + n + "x", "x");
    }
    for (int blockSize : {512, 2048}) {
        const QString volume = dir.file(QStringLiteral("x%1.hfs").arg(blockSize));
        ASSERT_TRUE(MakeXorrisoHfsPlus(tree, blockSize, volume));
        // HFS+ reserves file ID 4 for the catalog, so icat returns the raw B-tree here.
        const QByteArray bytes = HostToolBytes("icat", {"-f", "hfs", volume, "4"});
        // Guards the read of byte 51 below against an empty result.
        ASSERT_GT(bytes.size(), 512);
        // Byte 51 is the key compare type: 14 bytes of node descriptor, then offset 37 in the
        // header record.
        ASSERT_EQ(quint8(bytes.at(51)), kCaseFoldingCompare);
        const BTreeCheck check = CheckBTree(bytes, CatalogKeyCompare(kCaseFoldingCompare));
        EXPECT_TRUE(check.faults.isEmpty()) << blockSize << ": " << check.faults.join("; ").toStdString();
        // Keeps an almost empty tree from passing: 20 names, each in two folders with a record and
        // a thread, give 80, and the folders' own records take it above that.
        EXPECT_GT(check.records.size(), 2 * names.size() * 2);
    }
}
