/*
 * Builds small HFS+ catalogs as lists of records, runs CatalogCleanUp over them, and checks which
 * records survive, which IDs they end with and how the losses are counted. Fill turns the short
 * record form into store records and Survivors turns the store back into sorted short records, so
 * input and expectation share one notation. Node use, content date and the stale mark go in to
 * steer which record wins, but are not compared afterwards. The table runs with a next catalog ID
 * of 17 and no counters; the tests after it pass a RepairCounts, and one also passes the number of
 * files the volume claims to hold.
 */
#include "repair/engine/CatalogCleanUp.h"
#include "repair/engine/RebuildThread.h"
#include "repair/engine/RepairCounts.h"

#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// Stands in for the lost-items folder's ID until the clean-up gives it a real one. No expected
// list contains it, so a record left under this ID fails its row.
constexpr quint32 kPlanted = 0x7FFFFFFF;
const QString kLost = QStringLiteral("LostData-0123abcd");

// One catalog record in short form. Type 1 is a folder, 2 a file, 3 a folder's thread and 4 a
// file's thread. For a thread, parent and id still mean the item's parent and the item's own ID,
// although on disk a thread's key holds the item's ID.
struct Rec {
    quint32 parent;
    quint32 id;
    quint16 type;
    QString name;
    NodeUse use = NodeUse::InUse;   // of the record's node
    quint32 date = 0;               // content date
    bool stale = false;             // found in its node's free space
    // Orders by the four fields that make up a record's identity, so that two lists holding the
    // same records sort alike whatever order they were built in.
    bool operator<(const Rec& o) const
    {
        return std::tie(parent, id, type, name) < std::tie(o.parent, o.id, o.type, o.name);
    }
    // Leaves out use, date and stale: the input sets them, the expected lists keep their defaults,
    // and Survivors does not read them back.
    bool operator==(const Rec& o) const
    {
        return parent == o.parent && id == o.id && type == o.type && name == o.name;
    }
};

// gtest finds this by argument-dependent lookup and prints records readably when two lists differ.
void PrintTo(const Rec& r, std::ostream* out)
{
    *out << "{" << r.parent << " " << r.id << " " << r.type << " " << r.name.toStdString() << "}";
}

// An item and its thread, as an intact catalog holds them.
std::vector<Rec> Item(quint32 parent, quint32 id, quint16 type, const QString& name)
{
    // A thread's type is its item's type plus 2: folder 1 gives 3, file 2 gives 4. The sum is an
    // int, which the braces would refuse to narrow without the cast.
    return {{parent, id, type, name}, {parent, id, quint16(type + 2), name}};
}

// The left list comes by value, so shared lists such as kRoot stay unchanged while a chain of
// additions grows a copy. The order of the operands is kept and becomes the scan order, which some
// rows depend on having both ways round.
std::vector<Rec> operator+(std::vector<Rec> a, const std::vector<Rec>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// HFS+ fixes the root folder's ID at 2 and its parent at 1, so the items in the root carry parent
// 2.
const std::vector<Rec> kRoot = Item(1, 2, 1, QStringLiteral("Vol"));
// The planted lost-items folder and the records it ends with under its final ID.
const std::vector<Rec> kPlantedItems = Item(2, kPlanted, 1, kLost);
std::vector<Rec> LostFolder(quint32 id) { return Item(2, id, 1, kLost); }

// One row of the table: the scanned records, the volume's name rule, and the records and IDs the
// clean-up must end with.
struct CleanCase {
    const char* name;
    std::vector<Rec> scanned;   // in scan order
    // True for a volume whose names are case-sensitive; false folds case, so that "Read.me" and
    // "read.ME" clash in one folder.
    bool hfsx;
    // May be listed in any order, since the test sorts it before the compare.
    std::vector<Rec> kept;
    // Zero when the scan holds no planted lost-items folder. Otherwise it lies clear of the lost
    // parents' IDs too: file 30 under the missing folder 90 makes it 91, not 31.
    quint32 lostItemId;
    // Follows the highest ID among the kept items, not the lost-items folder's: with items 30 to
    // 32 from lost parents 50 to 52, this is 33 while the folder gets 53.
    quint32 nextCatalogId;      // the volume's says 17; the lost-items folder takes its ID only when written
};

// Shows a row by its description in gtest's output, where the parameter would otherwise appear as
// raw bytes.
void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

// Appends the records in the given order. Scanned records get no bytes, which later lets the table
// test pick out the ones that carry bytes of the engine's making.
void Fill(CatalogRecordStore* store, const std::vector<Rec>& records)
{
    for (const Rec& r : records) {
        _CatalogAttributeInfo info;
        info.parentId = r.parent;
        info.id = r.id;
        info.recordType = r.type;
        info.name = r.name;
        info.nodeUse = r.use;
        info.contentDate = r.date;
        info.stale = r.stale;
        // The planted pair needs real bytes, because the final ID has to be written into them. The
        // folder record is 130 bytes: a key of 8 + 2 * 17 = 42 for the 17 characters of kLost,
        // then a folder body of 88.
        if (r.id == kPlanted)
            info.bytes = r.type == 1 ? QByteArray(130, 0) : MakeThreadRecord(3, kPlanted, 2, kLost);
        store->Append(info);
    }
}

// Reads back the four compared fields and sorts them, so an expected list has to be sorted as well
// before the two are compared.
std::vector<Rec> Survivors(const CatalogRecordStore& store)
{
    std::vector<Rec> out;
    for (const auto& r : store.Records())
        out.push_back({r->parentId, r->id, r->recordType, r->name});
    std::sort(out.begin(), out.end());
    return out;
}

class CatalogCleanUpTable : public testing::TestWithParam<CleanCase> {};

// Checks the surviving fields, then the parent index, then the raw bytes. A record's fields and
// bytes are held separately, so one can be right while the other still has an old ID or name.
TEST_P(CatalogCleanUpTable, KeepsWhatTheRulesKeep)
{
    const CleanCase& c = GetParam();
    CatalogRecordStore store;
    Fill(&store, c.scanned);
    // 17 is a floor for the lost-items ID: a scan holding nothing but the planted folder ends with
    // that folder under 17.
    CatalogCleanUp(&store, c.hfsx).Run(17);
    std::vector<Rec> expected = c.kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Survivors(store), expected);
    EXPECT_EQ(store.LostItem_Id, c.lostItemId);
    // The size counts every entry in the index. Equal sizes, together with the lookup of each
    // record below, leave no room for an entry of a dropped record or for one filed twice.
    EXPECT_EQ(store.nextCatalogID, c.nextCatalogId);
    // The indexes hold the survivors only, each once under its parent.
    EXPECT_EQ(size_t(store.m_ParentIndex.size()), store.Records().size());
    for (const auto& r : store.Records())
        EXPECT_TRUE(store.m_ParentIndex.values(r->parentId).contains(r.get()));
    // Records the engine made: the lost-items folder under its final ID, and
    // threads that carry their item's ID, parent and name.
    for (const auto& r : store.Records()) {
        // Skips the records taken over as scanned; only ones with bytes have a layout to check.
        if (r->bytes.isEmpty())
            continue;
        const char* b = r->bytes.constData();
        // Where there is no lost-items folder, lostItemId is 0, which no record here carries, so
        // the branch is not taken.
        if (r->recordType == 1 && r->id == c.lostItemId) {
            // Offset 50 is the 42-byte key plus 8, where a folder body holds its ID. The field
            // alone could be right while the bytes still held the planted ID.
            EXPECT_EQ(qFromBigEndian<quint32>(b + 50), c.lostItemId);
            continue;
        }
        if (r->recordType == 1) {
            // A folder made anew from its thread.
            const int body = 8 + 2 * r->name.size();
            // The key is a 2-byte length, a 4-byte parent ID, a 2-byte name length and two bytes a
            // character. A folder named "a" has its body at 10 and is 98 bytes long. Asserted
            // first, because the reads below go into the body.
            ASSERT_EQ(r->bytes.size(), body + 88);
            EXPECT_EQ(qFromBigEndian<quint32>(b + 2), r->parentId);
            EXPECT_EQ(qFromBigEndian<quint16>(b + body), 1);
            EXPECT_EQ(qFromBigEndian<quint32>(b + body + 8), r->id);
            continue;
        }
        // What is left is a thread, the lost-items folder's included. Its key holds the item's own
        // ID and an empty name, so the body starts at 8: type at 8, parent ID at 12, name length
        // at 16 and the characters from 18.
        EXPECT_EQ(qFromBigEndian<quint32>(b + 2), r->id);
        EXPECT_EQ(qFromBigEndian<quint16>(b + 8), r->recordType);
        EXPECT_EQ(qFromBigEndian<quint32>(b + 12), r->parentId);
        // Ends the test on a wrong length, since the loop below indexes by the name's length. A
        // thread for "f" is 20 bytes.
        ASSERT_EQ(r->bytes.size(), 18 + 2 * r->name.size());
        for (int i = 0; i < r->name.size(); ++i)
            EXPECT_EQ(qFromBigEndian<quint16>(b + 18 + 2 * i), r->name.at(i).unicode());
    }
}

// Two different names of two characters each: a compare that went by length, or that skipped what
// is not Latin, would take them for one name and rename a file.
const QString kJapan = QString::fromUtf8("日本");
const QString kChina = QString::fromUtf8("中国");
// Qt folds these pairs; the volume's own table does not.
const QString kAGraveUpper = QString(QChar(0x00C0));
const QString kAGraveLower = QString(QChar(0x00E0));
const QString kShortIUpper = QString(QChar(0x0419));
const QString kShortILower = QString(QChar(0x0439));
// U+200D, the zero-width joiner, is ignored by the HFS+ compare, which makes this name equal to
// "ab" there.
const QString kAZwjB = QStringLiteral("a") + QChar(0x200D) + QStringLiteral("b");
// HFS+ finds its folder for hard-linked files by this exact name, four leading NUL characters
// included, so neither the name nor the ID may change in a clean-up.
const QString kPrivate = QString(4, QChar(0)) + QStringLiteral("HFS+ Private Data");

// An item's two records in a node of this kind, with this content date.
std::vector<Rec> ItemIn(quint32 parent, quint32 id, quint16 type, const QString& name, NodeUse use, quint32 date = 0)
{
    // Both records get the same use and date, so a rule that picks between copies meets an item
    // and its thread with equal standing.
    return {{parent, id, type, name, use, date}, {parent, id, quint16(type + 2), name, use, date}};
}

// An item's two records in the free space of a node in use.
std::vector<Rec> Stale(quint32 parent, quint32 id, quint16 type, const QString& name)
{
    // The node itself counts as in use, so the stale flag is the one thing that tells these
    // records from live ones.
    return {{parent, id, type, name, NodeUse::InUse, 0, true}, {parent, id, quint16(type + 2), name, NodeUse::InUse, 0, true}};
}

constexpr NodeUse kFree = NodeUse::Free;
constexpr NodeUse kUnknown = NodeUse::Unknown;

// Two rules need care when adding rows. In the root, clashing names are renamed: files 20, 21 and
// 22 all named "f" end as "f 3", "f 2" and "f", the highest ID keeping the name. In a subfolder
// the older item moves out instead, to the lost-items folder or, without one, to the root. Free
// names are sought in ID order: "x", "x" and "x 2" become "x", "x 2" and "x 2 2", since the second
// has taken the third's name.
INSTANTIATE_TEST_SUITE_P(
    Stores, CatalogCleanUpTable,
    testing::Values(
        CleanCase{"no lost-items records: an orphan goes to the root", kRoot + Item(50, 20, 2, "o"), false,
                  kRoot + Item(2, 20, 2, "o"), 0, 21},
        CleanCase{"the root missing: its items stay under the root the tree build plants",
                  kPlantedItems + Item(2, 20, 2, "f"), false, LostFolder(21) + Item(2, 20, 2, "f"), 21, 21},
        CleanCase{"a file whose thread names another parent stays where its record is, with a new thread",
                  kPlantedItems + kRoot + Item(2, 20, 1, "docs") + Item(2, 21, 1, "x")
                      + std::vector<Rec>{{20, 30, 2, "f"}, {21, 30, 4, "f"}},
                  false, LostFolder(31) + kRoot + Item(2, 20, 1, "docs") + Item(2, 21, 1, "x") + Item(20, 30, 2, "f"),
                  31, 31},
        CleanCase{"a file record without its thread gets one made from its key",
                  kRoot + Item(2, 20, 1, "docs") + std::vector<Rec>{{20, 30, 2, "f"}}, false,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "f"), 0, 31},
        CleanCase{"a folder that lost only its thread keeps its place and its files",
                  kPlantedItems + kRoot + std::vector<Rec>{{2, 20, 1, "docs"}} + Item(20, 30, 2, "f"), false,
                  LostFolder(31) + kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "f"), 31, 31},
        CleanCase{"a thread without its record goes", kRoot + std::vector<Rec>{{2, 20, 4, "gone"}}, false, kRoot, 0,
                  17},
        CleanCase{"a thread with another name is made anew from its folder's record, which keeps its child",
                  kPlantedItems + kRoot + std::vector<Rec>{{2, 20, 1, "docs"}, {2, 20, 3, "other"}}
                      + Item(20, 30, 2, "c"),
                  false, LostFolder(31) + kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "c"), 31, 31},
        CleanCase{"a folder with a file thread gets a folder thread",
                  kRoot + std::vector<Rec>{{2, 20, 1, "d"}, {2, 20, 4, "d"}}, false, kRoot + Item(2, 20, 1, "d"), 0,
                  21},
        CleanCase{"HFS+: a thread whose name differs from its record's in case is made from the record",
                  kRoot + std::vector<Rec>{{2, 20, 2, "Mixed"}, {2, 20, 4, "mIXED"}}, false,
                  kRoot + Item(2, 20, 2, "Mixed"), 0, 21},
        CleanCase{"an item whose parent is a file goes into the lost-items folder",
                  kPlantedItems + kRoot + Item(2, 20, 2, "file") + Item(20, 30, 2, "child"), false,
                  LostFolder(31) + kRoot + Item(2, 20, 2, "file") + Item(31, 30, 2, "child"), 31, 31},
        CleanCase{"folders whose parents name each other go into the lost-items folder, the lower ID first",
                  kPlantedItems + kRoot + Item(31, 30, 1, "a") + Item(30, 31, 1, "b"), false,
                  LostFolder(32) + kRoot + Item(32, 30, 1, "a") + Item(30, 31, 1, "b"), 32, 32},
        CleanCase{"names already in the lost-items folder get free variants",
                  kPlantedItems + kRoot + Item(50, 30, 2, "x") + Item(51, 31, 2, "x") + Item(52, 32, 2, "x 2"), false,
                  LostFolder(53) + kRoot + Item(53, 30, 2, "x") + Item(53, 31, 2, "x 2") + Item(53, 32, 2, "x 2 2"),
                  53, 33},
        CleanCase{"the lost-items ID is none a lost folder held",
                  kPlantedItems + kRoot + Item(90, 30, 2, "x"), false, LostFolder(91) + kRoot + Item(91, 30, 2, "x"),
                  91, 31},
        CleanCase{"three same-named files in the root: the highest ID stays, the others get free names",
                  kRoot + Item(2, 21, 2, "f") + Item(2, 22, 2, "f") + Item(2, 20, 2, "f"), false,
                  kRoot + Item(2, 22, 2, "f") + Item(2, 21, 2, "f 2") + Item(2, 20, 2, "f 3"), 0, 23},
        CleanCase{"a clash in a folder sends the older item into the lost-items folder",
                  kPlantedItems + kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "f") + Item(20, 31, 2, "f"), false,
                  LostFolder(32) + kRoot + Item(2, 20, 1, "docs") + Item(20, 31, 2, "f") + Item(32, 30, 2, "f"), 32,
                  32},
        CleanCase{"equal copies count once", kRoot + Item(2, 20, 2, "f") + Item(2, 20, 2, "f"), false,
                  kRoot + Item(2, 20, 2, "f"), 0, 21},
        CleanCase{"differing copies: a record in a node in use wins over a newer one the map does not cover",
                  kRoot + ItemIn(2, 20, 2, "old", kUnknown, 900) + ItemIn(2, 20, 2, "new", NodeUse::InUse, 100),
                  false, kRoot + Item(2, 20, 2, "new"), 0, 21},
        CleanCase{"differing copies without a map: the newest content wins",
                  kRoot + ItemIn(2, 20, 2, "new", kUnknown, 900) + ItemIn(2, 20, 2, "old", kUnknown, 100), false,
                  kRoot + Item(2, 20, 2, "new"), 0, 21},
        CleanCase{"two files of other names under one ID: the one its thread names keeps it, the other a free one",
                  kRoot + Item(2, 20, 2, "a") + std::vector<Rec>{{2, 20, 2, "b"}}, false,
                  kRoot + Item(2, 20, 2, "a") + Item(2, 21, 2, "b"), 0, 22},
        CleanCase{"a record given another's ID takes back the ID of the thread that names it",
                  kRoot + Item(2, 20, 1, "docs") + std::vector<Rec>{{2, 20, 1, "pics"}, {2, 30, 3, "pics"}}
                      + Item(30, 31, 2, "p.png"),
                  false, kRoot + Item(2, 20, 1, "docs") + Item(2, 30, 1, "pics") + Item(30, 31, 2, "p.png"), 0, 32},
        CleanCase{"folders whose records are lost come back from their threads, nested ones too",
                  kRoot + std::vector<Rec>{{2, 20, 3, "a"}, {20, 30, 3, "b"}} + Item(30, 31, 2, "f")
                      + Item(20, 32, 2, "g"),
                  false,
                  kRoot + Item(2, 20, 1, "a") + Item(20, 30, 1, "b") + Item(30, 31, 2, "f") + Item(20, 32, 2, "g"), 0,
                  33},
        CleanCase{"records found only in free nodes are not put back",
                  kRoot + ItemIn(2, 20, 2, "deleted", kFree) + Item(2, 21, 2, "live"), false,
                  kRoot + Item(2, 21, 2, "live"), 0, 22},
        CleanCase{"a stale copy of the root in a free node: the root and the volume name stay",
                  kRoot + ItemIn(1, 2, 1, "Old name", kFree) + Item(2, 20, 2, "f"), false, kRoot + Item(2, 20, 2, "f"),
                  0, 21},
        CleanCase{"an older copy of the root without a map: the root and the volume name stay",
                  ItemIn(1, 2, 1, "Vol", kUnknown, 900) + ItemIn(1, 2, 1, "Old name", kUnknown, 100)
                      + Item(2, 20, 2, "f"),
                  false, kRoot + Item(2, 20, 2, "f"), 0, 21},
        CleanCase{"the private-data folder keeps its ID and name", kRoot + Item(2, 18, 1, kPrivate), false,
                  kRoot + Item(2, 18, 1, kPrivate), 0, 19},
        CleanCase{"two non-Latin names of one length in the root are both kept",
                  kRoot + Item(2, 20, 2, kJapan) + Item(2, 21, 2, kChina), false,
                  kRoot + Item(2, 20, 2, kJapan) + Item(2, 21, 2, kChina), 0, 22},
        CleanCase{"HFS+: a case-only duplicate in a subfolder keeps the newer there, the older goes to the root",
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "Read.me") + Item(20, 31, 2, "read.ME"), false,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 31, 2, "read.ME") + Item(2, 30, 2, "Read.me"), 0, 32},
        CleanCase{"HFS+: letters the volume's fold keeps apart (a grave, short I) are two names",
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, kAGraveUpper) + Item(20, 31, 2, kAGraveLower)
                      + Item(20, 32, 2, kShortIUpper) + Item(20, 33, 2, kShortILower),
                  false,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, kAGraveUpper) + Item(20, 31, 2, kAGraveLower)
                      + Item(20, 32, 2, kShortIUpper) + Item(20, 33, 2, kShortILower),
                  0, 34},
        CleanCase{"HFS+: a name and the same name with a zero-width joiner inside are one name",
                  kRoot + Item(2, 20, 2, "ab") + Item(2, 21, 2, kAZwjB), false,
                  kRoot + Item(2, 21, 2, kAZwjB) + Item(2, 20, 2, "ab 2"), 0, 22},
        CleanCase{"HFSX: names that differ in case are two names",
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "Read.me") + Item(20, 31, 2, "read.ME"), true,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "Read.me") + Item(20, 31, 2, "read.ME"), 0, 32},
        CleanCase{"the lost-items ID is at least the volume's next catalog ID", kPlantedItems, false,
                  LostFolder(17), 17, 17},
        CleanCase{"with the largest ID taken, the lost-items folder gets the lowest free one",
                  kPlantedItems + kRoot + Item(2, 16, 2, "a") + Item(2, 0xFFFFFFFF, 2, "z"), false,
                  LostFolder(17) + kRoot + Item(2, 16, 2, "a") + Item(2, 0xFFFFFFFF, 2, "z"), 17, 0xFFFFFFFF},
        CleanCase{"a stale renamed copy found before the live file: no second item, the live one keeps its ID",
                  kRoot + Stale(2, 20, 2, "Qile6.txt") + Item(2, 20, 2, "File6.txt"), false,
                  kRoot + Item(2, 20, 2, "File6.txt"), 0, 21},
        CleanCase{"a stale item of a live item's name and another ID is not put back",
                  kRoot + Stale(2, 19, 2, "f") + Item(2, 20, 2, "f"), false, kRoot + Item(2, 20, 2, "f"), 0, 21},
        CleanCase{"a stale item found after a live one of its name but for case is not put back",
                  kRoot + Item(2, 20, 2, "f") + Stale(2, 19, 2, "F"), false, kRoot + Item(2, 20, 2, "f"), 0, 21},
        CleanCase{"on a case-sensitive volume, a stale item of a live one's name but for case comes back",
                  kRoot + Item(2, 20, 2, "f") + Stale(2, 19, 2, "F"), true,
                  kRoot + Item(2, 20, 2, "f") + Item(2, 19, 2, "F"), 0, 21},
        CleanCase{"a stale item no live record holds comes back",
                  kRoot + Stale(2, 21, 2, "lost") + Item(2, 20, 2, "f"), false,
                  kRoot + Item(2, 21, 2, "lost") + Item(2, 20, 2, "f"), 0, 22},
        CleanCase{"a stale folder record of another name beside the live one keeps no child from it",
                  kRoot + Item(2, 20, 1, "docs") + Stale(2, 20, 1, "old docs") + Item(20, 30, 2, "f"), false,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "f"), 0, 31}));

// A stale thread left by a deleted item names nothing that could not be put back.
TEST(CatalogCleanUp, AStaleThreadWithoutItsRecordNamesNothing)
{
    CatalogRecordStore store;
    // Both threads lack a record and both are dropped. Thread 23 is live and serves as the
    // contrast: it speaks of an item the volume should still have, so it is the one reported.
    Fill(&store, kRoot + std::vector<Rec>{{2, 22, 4, "deleted", NodeUse::InUse, 0, true}, {2, 23, 4, "lost"}});
    RepairCounts counts;
    CatalogCleanUp(&store, false, &counts).Run(17);
    EXPECT_EQ(counts.notPutBack, QStringList{QStringLiteral("lost")});
    EXPECT_EQ(Survivors(store), kRoot);
}

// What the rules did is counted by its reason.
TEST(CatalogCleanUp, CountsWhatItDroppedAndMade)
{
    CatalogRecordStore store;
    // Each item is aimed at one counter. File 20 lies in free nodes and has no live record, so its
    // two records are leftovers. The root's extra record lies in a free node too, but a live root
    // exists, so it counts as a copy. File 21 lacks a thread, thread 22 lacks a record, and file
    // 23 was scanned twice.
    Fill(&store, kPlantedItems + kRoot + ItemIn(2, 20, 2, "deleted", kFree)
                     + std::vector<Rec>{{2, 21, 2, "bare"}, {2, 22, 4, "no record"}, {2, 2, 1, "stale", kFree}}
                     + Item(2, 23, 2, "copied") + Item(2, 23, 2, "copied"));
    RepairCounts counts;
    CatalogCleanUp(&store, false, &counts).Run(17);
    EXPECT_EQ(counts.droppedLeftovers, 2u) << "the deleted file's two records";
    EXPECT_EQ(counts.droppedCopies, 3u) << "the root's stale copy and the file's second record and thread";
    EXPECT_EQ(counts.droppedThreads, 1u);
    // File 21's thread is the one counted; the planted folder's thread, though it changes its ID,
    // is not.
    EXPECT_EQ(counts.threadsMade, 1u);
    EXPECT_EQ(counts.notPutBack, QStringList{QStringLiteral("no record")});
}

// Items whose records are lost while their threads remain are named by the
// path their threads and the remaining folders give; a folder that comes back
// from its thread is counted as made, not as lost.
TEST(CatalogCleanUp, NamesTheItemsItCouldNotPutBack)
{
    CatalogRecordStore store;
    // Folder 21 has lost its record, but file 22 inside it survives, so it is made again from its
    // thread. Folder 24 holds nothing but the thread of file 25, so it stays lost and is named
    // along with that file.
    Fill(&store, kRoot + Item(2, 20, 1, "docs") + std::vector<Rec>{{20, 21, 3, "made"}} + Item(21, 22, 2, "kept")
                     + std::vector<Rec>{{21, 23, 4, "lost.txt"}, {20, 24, 3, "empty"}, {24, 25, 4, "deep.txt"},
                                        {99, 26, 4, "nowhere"}, {20, 27, 4, "twice"}, {20, 27, 4, "twice"}});
    RepairCounts counts;
    CatalogCleanUp(&store, false, &counts).Run(17);
    EXPECT_EQ(counts.foldersMade, 1u);
    // Sorted in a copy, so the test does not depend on the order in which the names were reported.
    QStringList lost = counts.notPutBack;
    lost.sort();
    // Folder 99 has neither record nor thread, so its number starts the path. The two equal
    // threads of item 27 give one name, not two.
    EXPECT_EQ(lost, (QStringList{"(folder 99)/nowhere", "docs/empty", "docs/empty/deep.txt", "docs/made/lost.txt",
                                 "docs/twice"}));
}

// A stale item no live record holds comes back only where the volume misses
// an item: a live thread names its ID, or the header counts more files than
// the live records hold (the newest stale ones fill those in).
TEST(CatalogCleanUp, AStaleItemFillsInOnlyAnItemTheVolumeMisses)
{
    // Three stale files that differ in their claim to return: 21 has no date, 22 is dated 900, and
    // 23 has a live thread that names it.
    const std::vector<Rec> scanned = kRoot + Item(2, 20, 2, "f") + Stale(2, 21, 2, "old")
        + std::vector<Rec>{{2, 22, 2, "new", NodeUse::InUse, 900, true}, {2, 23, 2, "threaded", NodeUse::InUse, 0, true},
                           {2, 23, 4, "threaded"}};
    // File 23 is in every expected list, whatever the file count, because its live thread asks for
    // it.
    const std::vector<Rec> kept = kRoot + Item(2, 20, 2, "f") + Item(2, 23, 2, "threaded");
    // Files 20 and 23 already make two, so a count of 2 leaves no gap. A count of 3 leaves one,
    // which 22 fills as the newer; a count of 4 brings back 21 as well. The dropped records fall
    // from 3 to 2 with file 22's single record, then to 0 with 21's record and thread.
    const struct {
        quint32 files;
        std::vector<Rec> kept;
        quint32 dropped;
    } cases[] = {
        {2, kept, 3},   // the two stale files and the one thread
        {3, kept + Item(2, 22, 2, "new"), 2},
        {4, kept + Item(2, 22, 2, "new") + Item(2, 21, 2, "old"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        CatalogRecordStore store;
        Fill(&store, scanned);
        RepairCounts counts;
        // The file count is what limits the return of stale items. Run with the ID alone sets no
        // such limit: the table's stale file "lost" comes back there.
        CatalogCleanUp(&store, false, &counts).Run(17, c.files, 0);
        std::vector<Rec> expected = c.kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Survivors(store), expected);
        EXPECT_EQ(counts.droppedLeftovers, c.dropped);
    }
}

// The root's thread stays when the root's record is lost: the tree build
// plants the root under the volume's name it holds.
TEST(CatalogCleanUp, TheRootsThreadOutlivesItsLostRecord)
{
    CatalogRecordStore store;
    // File 20 lives in the root, and for any other folder a surviving child would bring the record
    // back from the thread. The root's record is not made here, so the expected list has its
    // thread alone.
    Fill(&store, std::vector<Rec>{{1, 2, 3, "Vol"}} + Item(2, 20, 2, "f"));
    RepairCounts counts;
    CatalogCleanUp(&store, false, &counts).Run(17);
    std::vector<Rec> expected = std::vector<Rec>{{1, 2, 3, "Vol"}} + Item(2, 20, 2, "f");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Survivors(store), expected);
    EXPECT_TRUE(counts.notPutBack.isEmpty());
}

// A record whose key failed its checks is filed as its thread says; without
// a thread it goes as broken.
TEST(CatalogCleanUp, AGarbledKeyIsTakenFromTheItemsThread)
{
    CatalogRecordStore store;
    Fill(&store, kRoot + Item(2, 20, 1, "docs") + std::vector<Rec>{{20, 30, 4, "f.txt"}});
    // Neither parent nor name is set on these two file records, so their place can come only from
    // a thread. Item 30 has one, giving folder 20 and "f.txt"; item 31 has none and is the one
    // counted as broken.
    for (const quint32 id : {30u, 31u}) {
        _CatalogAttributeInfo garbled;
        garbled.id = id;
        garbled.recordType = 2;
        garbled.keyGarbled = true;
        store.Append(garbled);
    }
    RepairCounts counts;
    CatalogCleanUp(&store, false, &counts).Run(17);
    std::vector<Rec> expected = kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "f.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Survivors(store), expected);
    EXPECT_EQ(counts.droppedBroken, 1u);
    // Item 30 keeps the thread it was filed by, so no second one is made.
    EXPECT_EQ(counts.threadsMade, 0u);
    // The two entries are the file and its thread. The record was appended without a parent, so it
    // has to be filed again once the thread supplies one, or its folder would not list it.
    EXPECT_EQ(store.m_ParentIndex.values(20).size(), 2) << "filed under the thread's parent";
}

// A garbled key that no table listed (its key read by its name length) stays
// only where a live thread names that same parent and name; a listed one that
// goes for want of a thread is a lost item, by what its key still gives,
// unless another record of its ID stays.
TEST(CatalogCleanUp, AGarbledKeyStaysOnlyAsAThreadVouchesAndGoesNamed)
{
    CatalogRecordStore store;
    // Threads 30 and 31 have no sound record, and file 33 has a sound record but no thread. The
    // garbled records added below meet each of these, and IDs 32 and 34 meet nothing at all.
    Fill(&store, kRoot + Item(2, 20, 1, "docs")
                     + std::vector<Rec>{{20, 30, 4, "f.txt"}, {20, 31, 4, "g.txt"}, {20, 33, 2, "h.txt"}});
    // Makes a garbled file record; walked marks one whose key was read by its name length, which
    // needs its thread's agreement on parent and name to stay.
    const auto garbled = [&store](quint32 id, quint32 parent, const char* name, bool walked) {
        _CatalogAttributeInfo r;
        r.id = id;
        r.recordType = 2;
        r.parentId = parent;
        r.name = QString::fromLatin1(name);
        r.keyGarbled = true;
        r.keyByNameLength = walked;
        store.Append(r);
    };
    garbled(30, 20, "f.txt", true);   // its thread agrees: kept
    garbled(31, 20, "x.txt", true);   // its thread names another name: its bytes are not trusted
    garbled(32, 20, "lost.txt", false);   // listed, no thread: named
    garbled(34, 20, "", false);       // listed, no name to give: lost all the same
    garbled(33, 20, "h.txt", false);  // listed, no thread, but its ID's record stays
    RepairCounts counts;
    CatalogCleanUp(&store, false, &counts).Run(17);
    std::vector<Rec> expected = kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "f.txt") + Item(20, 33, 2, "h.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Survivors(store), expected);
    // Records 31 to 34 go and 30 stays. Only 32 and 34 count as lost keys: 31 was not listed and
    // its thread is reported instead, and item 33 lives on in its sound record.
    EXPECT_EQ(counts.droppedBroken, 4u);
    // Asserted before the elements are read. The entries follow the scan order, 32 before 34.
    ASSERT_EQ(counts.keysLost.size(), 2);
    EXPECT_EQ(counts.keysLost[0].parentId, 20u);
    EXPECT_EQ(counts.keysLost[0].name, QStringLiteral("lost.txt"));
    EXPECT_EQ(counts.keysLost[0].kind, 2);
    EXPECT_TRUE(counts.keysLost[1].name.isEmpty()) << "the one whose key gives no name";
    EXPECT_EQ(counts.notPutBack, QStringList{QStringLiteral("docs/g.txt")}) << "the thread that vouched for no record";
}

// Tried repeatedly, because one call could pass by chance: a value below 0x10000000 has fewer than
// eight hex digits and matches only when padded with zeros.
TEST(OrphanFolderName, IsLostDataAndEightLowerCaseHexDigits)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^LostData-[0-9a-f]{8}$"))
                        .match(RebuildThread::GetOrphanFolderName())
                        .hasMatch());
}

} // namespace
