#include "repair/engine/CatalogCleanUp.h"
#include "repair/engine/RebuildThread.h"

#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

constexpr quint32 kPlanted = 0x7FFFFFFF;
const QString kLost = QStringLiteral("LostData-0123abcd");

struct Rec {
    quint32 parent;
    quint32 id;
    quint16 type;
    QString name;
    bool operator<(const Rec& o) const
    {
        return std::tie(parent, id, type, name) < std::tie(o.parent, o.id, o.type, o.name);
    }
    bool operator==(const Rec& o) const
    {
        return parent == o.parent && id == o.id && type == o.type && name == o.name;
    }
};

void PrintTo(const Rec& r, std::ostream* out)
{
    *out << "{" << r.parent << " " << r.id << " " << r.type << " " << r.name.toStdString() << "}";
}

// An item and its thread, as an intact catalog holds them.
std::vector<Rec> Item(quint32 parent, quint32 id, quint16 type, const QString& name)
{
    return {{parent, id, type, name}, {parent, id, quint16(type + 2), name}};
}

std::vector<Rec> operator+(std::vector<Rec> a, const std::vector<Rec>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Rec> kRoot = Item(1, 2, 1, QStringLiteral("Vol"));
// The planted lost-items folder and the records it ends with under its final ID.
const std::vector<Rec> kPlantedItems = Item(2, kPlanted, 1, kLost);
std::vector<Rec> LostFolder(quint32 id) { return Item(2, id, 1, kLost); }

struct CleanCase {
    const char* name;
    std::vector<Rec> scanned;   // in scan order
    bool hfsx;
    std::vector<Rec> kept;
    quint32 lostItemId;
    quint32 nextCatalogId;      // the volume's says 17
};

void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

void Fill(CatalogRecordStore* store, const std::vector<Rec>& records)
{
    for (const Rec& r : records) {
        _CatalogAttributeInfo info;
        info.parentId = r.parent;
        info.id = r.id;
        info.recordType = r.type;
        info.name = r.name;
        if (r.id == kPlanted)
            info.bytes = QByteArray(r.type == 1 ? 130 : 52, '\0');
        store->Append(info);
    }
}

std::vector<Rec> Survivors(const CatalogRecordStore& store)
{
    std::vector<Rec> out;
    for (const auto& r : store.Records())
        out.push_back({r->parentId, r->id, r->recordType, r->name});
    std::sort(out.begin(), out.end());
    return out;
}

class CatalogCleanUpTable : public testing::TestWithParam<CleanCase> {};

TEST_P(CatalogCleanUpTable, KeepsWhatTheRulesKeep)
{
    const CleanCase& c = GetParam();
    CatalogRecordStore store;
    Fill(&store, c.scanned);
    CatalogCleanUp(&store, c.hfsx).Run(17);
    std::vector<Rec> expected = c.kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Survivors(store), expected);
    EXPECT_EQ(store.LostItem_Id, c.lostItemId);
    EXPECT_EQ(store.nextCatalogID, c.nextCatalogId);
    // The indexes hold the survivors only, each once under its parent.
    EXPECT_EQ(size_t(store.m_ParentIndex.size()), store.Records().size());
    for (const auto& r : store.Records())
        EXPECT_TRUE(store.m_ParentIndex.values(r->parentId).contains(r.get()));
    for (const auto& r : store.Records()) {
        if (!r->bytes.isEmpty()) {
            EXPECT_EQ(qFromBigEndian<quint32>(r->bytes.constData() + (r->recordType == 1 ? 50 : 2)), c.lostItemId);
        }
    }
}

const QString kJapan = QString::fromUtf8("日本");
const QString kChina = QString::fromUtf8("中国");
// Qt folds these pairs; the volume's own table does not.
const QString kAGraveUpper = QString(QChar(0x00C0));
const QString kAGraveLower = QString(QChar(0x00E0));
const QString kShortIUpper = QString(QChar(0x0419));
const QString kShortILower = QString(QChar(0x0439));
const QString kAZwjB = QStringLiteral("a") + QChar(0x200D) + QStringLiteral("b");
const QString kPrivate = QString(4, QChar(0)) + QStringLiteral("HFS+ Private Data");

INSTANTIATE_TEST_SUITE_P(
    Stores, CatalogCleanUpTable,
    testing::Values(
        CleanCase{"no lost-items records: an orphan goes to the root", kRoot + Item(50, 20, 2, "o"), false,
                  kRoot + Item(2, 20, 2, "o"), 0, 21},
        CleanCase{"the root missing: its items go into the lost-items folder, which stays under the root",
                  kPlantedItems + Item(2, 20, 2, "f"), false, LostFolder(21) + Item(21, 20, 2, "f"), 21, 22},
        CleanCase{"a file whose thread names another parent: both go into the lost-items folder",
                  kPlantedItems + kRoot + Item(2, 20, 1, "docs") + Item(2, 21, 1, "x")
                      + std::vector<Rec>{{20, 30, 2, "f"}, {21, 30, 4, "f"}},
                  false,
                  LostFolder(31) + kRoot + Item(2, 20, 1, "docs") + Item(2, 21, 1, "x")
                      + std::vector<Rec>{{31, 30, 2, "f"}, {31, 30, 4, "f"}},
                  31, 32},
        CleanCase{"three same-named files in the root: the highest ID stays",
                  kRoot + Item(2, 21, 2, "f") + Item(2, 22, 2, "f") + Item(2, 20, 2, "f"), false,
                  kRoot + Item(2, 22, 2, "f"), 0, 23},
        CleanCase{"a thread with another name: it goes, then its folder, and the folder's child is lost",
                  kPlantedItems + kRoot + std::vector<Rec>{{2, 20, 1, "docs"}, {2, 20, 3, "other"}}
                      + Item(20, 30, 2, "c"),
                  false, LostFolder(31) + kRoot + Item(31, 30, 2, "c"), 31, 32},
        CleanCase{"one ID on three records: none stays",
                  kRoot + Item(2, 20, 2, "a") + std::vector<Rec>{{2, 20, 2, "b"}}, false, kRoot, 0, 17},
        CleanCase{"the private-data folder keeps its ID and name", kRoot + Item(2, 18, 1, kPrivate), false,
                  kRoot + Item(2, 18, 1, kPrivate), 0, 19},
        CleanCase{"two non-Latin names of one length in the root are both kept",
                  kRoot + Item(2, 20, 2, kJapan) + Item(2, 21, 2, kChina), false,
                  kRoot + Item(2, 20, 2, kJapan) + Item(2, 21, 2, kChina), 0, 22},
        CleanCase{"HFS+: a case-only duplicate in a subfolder keeps the newer",
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "Read.me") + Item(20, 31, 2, "read.ME"), false,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 31, 2, "read.ME"), 0, 32},
        CleanCase{"HFS+: letters the volume's fold keeps apart (a grave, short I) are two names",
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, kAGraveUpper) + Item(20, 31, 2, kAGraveLower)
                      + Item(20, 32, 2, kShortIUpper) + Item(20, 33, 2, kShortILower),
                  false,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, kAGraveUpper) + Item(20, 31, 2, kAGraveLower)
                      + Item(20, 32, 2, kShortIUpper) + Item(20, 33, 2, kShortILower),
                  0, 34},
        CleanCase{"HFS+: a name and the same name with a zero-width joiner inside are one name",
                  kRoot + Item(2, 20, 2, "ab") + Item(2, 21, 2, kAZwjB), false, kRoot + Item(2, 21, 2, kAZwjB), 0,
                  22},
        CleanCase{"HFSX: names that differ in case are two names",
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "Read.me") + Item(20, 31, 2, "read.ME"), true,
                  kRoot + Item(2, 20, 1, "docs") + Item(20, 30, 2, "Read.me") + Item(20, 31, 2, "read.ME"), 0, 32},
        CleanCase{"HFS+: a thread matches its record whatever the case",
                  kRoot + std::vector<Rec>{{2, 20, 2, "Mixed"}, {2, 20, 4, "mIXED"}}, false,
                  kRoot + std::vector<Rec>{{2, 20, 2, "Mixed"}, {2, 20, 4, "mIXED"}}, 0, 21},
        CleanCase{"a folder with a file thread goes", kRoot + std::vector<Rec>{{2, 20, 1, "d"}, {2, 20, 4, "d"}},
                  false, kRoot, 0, 17},
        CleanCase{"the lost-items ID stays above the volume's own IDs", kPlantedItems, false, LostFolder(16), 16,
                  17},
        CleanCase{"with the largest ID taken, the lost-items folder gets the lowest free one",
                  kPlantedItems + kRoot + Item(2, 16, 2, "a") + Item(2, 0xFFFFFFFF, 2, "z"), false,
                  LostFolder(17) + kRoot + Item(2, 16, 2, "a") + Item(2, 0xFFFFFFFF, 2, "z"), 17, 0xFFFFFFFF}));

TEST(OrphanFolderName, IsLostDataAndEightLowerCaseHexDigits)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^LostData-[0-9a-f]{8}$"))
                        .match(RebuildThread::GetOrphanFolderName())
                        .hasMatch());
}

} // namespace
