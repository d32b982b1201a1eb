/*
 * Builds 4096-byte HFS+ catalog nodes byte by byte and checks which records SearchCatalogNode
 * reports from them. Item and Thread write single records, Leaf adds the descriptor and the offset
 * table, and DocsAndFile lays out the four-record node that many cases then damage. The callbacks
 * turn each report into a Found or a Garbled, so a test compares whole lists, order included. The
 * table-driven cases cover records that read, with and without a usable offset table. The later
 * tests cover records whose key is damaged, which arrive through a second callback. A buffer
 * starts as zeros, so what a case does not write reads as zero.
 */
#include "repair/engine/CatalogRawScan.h"

#include <QByteArray>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Cases that place a record near the node's end count back from this size, so their offsets hold
// only while the search is given the same size.
constexpr quint32 kNode = 4096;
// Five units: a file record with this name takes 2 + 16 + 248 = 266 bytes, which the fixed offsets
// in the cases rely on.
const QString kA = QStringLiteral("a.txt");

// One reported record, flattened for comparison.
struct Found {
    quint32 offset;
    quint16 type;
    quint32 parent;   // a thread's: the parent it names
    quint32 id;
    QString name;
    bool stale = false;   // in the free space of a node whose offset table is sound
    bool operator==(const Found& o) const
    {
        return offset == o.offset && type == o.type && parent == o.parent && id == o.id && name == o.name
            && stale == o.stale;
    }
};

void PrintTo(const Found& f, std::ostream* out)
{
    *out << "{@" << f.offset << " type " << f.type << " parent " << f.parent << " id " << f.id << " "
         << f.name.toStdString() << (f.stale ? " stale" : "") << "}";
}

// HFS+ keeps its numbers big-endian. The offset is not checked against the buffer, so a caller
// must stay inside the node.
void Put16(QByteArray* b, int at, quint16 v) { qToBigEndian(v, b->data() + at); }
void Put32(QByteArray* b, int at, quint32 v) { qToBigEndian(v, b->data() + at); }

// A folder (type 1) or file (type 2) record as TN1150 lays it out; keyLength 0: 2 x units + 6.
void Item(QByteArray* node, int at, quint16 type, quint32 parent, const QString& name, quint32 id,
          quint16 keyLength = 0, int units = -1)
{
    // A caller can give a unit count that differs from the name; the name's own units are still
    // written in full.
    const int n = units < 0 ? int(name.size()) : units;
    // "docs" gives 2 x 4 + 6 = 14: four bytes of parent, two of name length and eight of name. The
    // field does not count its own two bytes.
    const quint16 length = keyLength != 0 ? keyLength : quint16(2 * n + 6);
    Put16(node, at, length);
    Put32(node, at + 2, parent);
    Put16(node, at + 6, quint16(n));
    for (int i = 0; i < name.size(); ++i)
        Put16(node, at + 8 + 2 * i, name.at(i).unicode());
    // The body goes where the stated key length ends, not where the name ends. A wrong key length
    // thus still leads to a body with a type and an ID, and only the key itself can give the
    // record away.
    const int data = at + 2 + length;
    Put16(node, data, type);
    Put32(node, data + 8, id);
}

// A folder (3) or file (4) thread: key (item ID, empty name), then parent and name.
void Thread(QByteArray* node, int at, quint16 type, quint32 id, quint32 parent, const QString& name,
            quint16 keyLength = 6)
{
    // Written as given, so a case can make a thread whose key length is wrong but whose body still
    // follows it.
    Put16(node, at, keyLength);
    Put32(node, at + 2, id);
    // With the usual key length of 6 the body starts 8 bytes in and its name length 16 bytes in,
    // which is why cases patch the thread at 118 through 118 + 16.
    const int data = at + 2 + keyLength;
    Put16(node, data, type);
    Put32(node, data + 4, parent);
    Put16(node, data + 8, quint16(name.size()));
    for (int i = 0; i < name.size(); ++i)
        Put16(node, data + 10 + 2 * i, name.at(i).unicode());
}

// A leaf's descriptor and offset table: the records' offsets, then the free space's.
void Leaf(QByteArray* node, const std::vector<quint16>& offsets)
{
    // Byte 8 is the node's kind, 0xFF (-1) for a leaf, and byte 9 its height, 1 for a leaf.
    node->data()[8] = char(0xFF);
    node->data()[9] = 1;
    // The last offset is that of the free space and does not count as a record: five offsets make
    // four records.
    Put16(node, 10, quint16(offsets.size() - 1));
    // The table grows backwards from the node's end: the first offset sits at byte 4094, the
    // second at 4092.
    for (size_t i = 0; i < offsets.size(); ++i)
        Put16(node, int(kNode - 2 * (i + 1)), offsets[i]);
}

// The folder "docs" (20), its thread, the file a.txt (21) and its thread, back
// to back from byte 14 to byte 438.
void DocsAndFile(QByteArray* n)
{
    // Each record starts where the one before ends: 14 + 104 = 118, 118 + 26 = 144, 144 + 266 =
    // 410, 410 + 28 = 438. No table is written here, so a case that wants one calls Leaf as well.
    Item(n, 14, 1, 2, "docs", 20);
    Thread(n, 118, 3, 20, 2, "docs");
    Item(n, 144, 2, 20, kA, 21);
    Thread(n, 410, 4, 21, 20, kA);
}

// The same leaf with its table, its descriptor reading another kind and height.
std::function<void(QByteArray*)> DocsAndFileReadAs(quint8 kind, quint8 height)
{
    // Captured by value, because the function returned runs long after this call has ended.
    return [kind, height](QByteArray* n) {
        DocsAndFile(n);
        Leaf(n, {14, 118, 144, 410, 438});
        // Set after Leaf, which writes a leaf's kind and height into the same two bytes.
        n->data()[8] = char(kind);
        n->data()[9] = char(height);
    };
}

// One row of the table: fill receives a zeroed node and writes into it, and expected lists the
// reports in the order they must come.
struct ScanCase {
    const char* name;
    std::function<void(QByteArray*)> fill;
    std::vector<Found> expected;
};

// Names the case in a failure message, where the framework would otherwise print the raw bytes of
// the struct.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class CatalogRawScanTable : public testing::TestWithParam<ScanCase> {};

TEST_P(CatalogRawScanTable, TakesExactlyThePlausibleRecords)
{
    // Without a call to Leaf the descriptor and the offset table stay zero, so such cases exercise
    // the search of a node whose table is lost.
    QByteArray node(int(kNode), '\0');
    GetParam().fill(&node);
    std::vector<Found> found;
    SearchCatalogNode(reinterpret_cast<const uchar*>(node.constData()), kNode,
                      [&](const CatalogRecord& r, quint32 offset, bool stale) {
                          // For a thread the parent is taken from its body, since its key holds
                          // the item's own ID in the parent's place.
                          found.push_back(
                              {offset, r.type, r.type >= 3 ? r.threadParentId : r.parentId, r.id, r.name, stale});
                      });
    EXPECT_EQ(found, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CatalogRawScanTable,
    testing::Values(
        ScanCase{"folder, file and their threads back to back",
                 DocsAndFile,   // 2 + 14 + 88, 18 + 8, 2 + 16 + 248 and 18 + 10 bytes
                 {{14, 1, 2, 20, "docs"}, {118, 3, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"a record naming itself as parent is skipped, the scan goes on after it",
                 [](QByteArray* n) {
                     // Parent and ID are both 20. The record fills bytes 14 to 118, so the file
                     // right behind it shows where the search resumes.
                     Item(n, 14, 1, 20, "self", 20);
                     Item(n, 118, 2, 2, kA, 21);
                 },
                 {{118, 2, 2, 21, kA}}},
        ScanCase{"a folder or file with key length 6 (empty name) is rejected",
                 [](QByteArray* n) {
                     // The unit count is 0 and the key length 6, so the two agree with each other;
                     // it is the empty name that rules the record out.
                     Item(n, 14, 1, 2, "", 20, 6, 0);
                     Item(n, 400, 2, 2, "", 21, 6, 0);
                 },
                 {}},
        ScanCase{"a thread whose key length is not 6 is rejected",
                 [](QByteArray* n) {
                     // The bodies move along with the key lengths 8 and 10, so type, parent and
                     // name all read well where the key ends.
                     Thread(n, 14, 3, 20, 2, "docs", 8);
                     Thread(n, 400, 4, 21, 2, kA, 10);
                 },
                 {}},
        ScanCase{"key length 518, odd key lengths and a key length that does not fit the name",
                 [](QByteArray* n) {
                     // The longest key is 6 + 2 x 255 = 516 bytes, so 518 is just past it.
                     Item(n, 14, 1, 2, "docs", 20, 518);
                     Item(n, 1000, 1, 2, "docs", 20, 15);
                     // Five units need a key length of 16; 18 is even and in range but disagrees
                     // with the name.
                     Item(n, 2000, 2, 2, kA, 21, 18);
                 },
                 {}},
        ScanCase{"name lengths 0 and 256, parent 0, ID 0",
                 [](QByteArray* n) {
                     // One fault for each record, spaced so that they do not overlap: a thread
                     // with an empty name, a name one unit over the limit of 255, then a zero
                     // parent or ID.
                     Thread(n, 14, 3, 20, 2, "");
                     Item(n, 500, 2, 2, QString(256, 'x'), 21);
                     Item(n, 1200, 2, 0, kA, 22);
                     Item(n, 1600, 2, 2, kA, 0);
                     Thread(n, 2000, 4, 23, 0, kA);
                 },
                 {}},
        ScanCase{"a key-length field 32 bytes before the node's end is never examined",
                 [](QByteArray* n) { Thread(n, int(kNode) - 32, 3, 20, 2, "d"); }, {}},
        ScanCase{"34 bytes before the end is",
                 [](QByteArray* n) { Thread(n, int(kNode) - 34, 3, 20, 2, "d"); },
                 {{kNode - 34, 3, 2, 20, "d"}}},
        ScanCase{"a record overrunning its node (or the batch it ends) is rejected",
                 [](QByteArray* n) { Item(n, int(kNode) - 100, 2, 2, kA, 21); }, {}},
        ScanCase{"a record reaching into the offset table is rejected",
                 [](QByteArray* n) {
                     Put16(n, 10, 10);                                    // 11 offsets: 22 bytes
                     // The table starts at 4096 - 22 = 4074. The thread takes 8 + 10 + 20 = 38
                     // bytes from 4038 and so ends at 4076.
                     Thread(n, int(kNode) - 58, 3, 20, 2, QString(10, 'd')); // ends 2 bytes into the table
                 },
                 {}},
        ScanCase{"the same record ending just before the table is taken",
                 [](QByteArray* n) {
                     Put16(n, 10, 10);
                     // Two bytes earlier the same 38 bytes run from 4036 to 4074, exactly where
                     // the table starts.
                     Thread(n, int(kNode) - 60, 3, 20, 2, QString(10, 'd'));
                 },
                 {{kNode - 60, 3, 2, 20, QString(10, 'd')}}},
        ScanCase{"a record count that cannot be right bounds by the node's last two bytes",
                 [](QByteArray* n) {
                     // A table for 65535 records would be larger than the node, so this count
                     // cannot say where the records must end.
                     Put16(n, 10, 0xFFFF);
                     // Takes 22 bytes, from 4060 to 4082, and so ends well before the last two
                     // bytes.
                     Thread(n, int(kNode) - 36, 3, 20, 2, "dd");
                 },
                 {{kNode - 36, 3, 2, 20, "dd"}}},
        ScanCase{"non-Latin names keep their UTF-16 units",
                 [](QByteArray* n) { Item(n, 14, 2, 2, QString::fromUtf8("日本"), 30); },
                 {{14, 2, 2, 30, QString::fromUtf8("日本")}}},
        ScanCase{"table lost: a thread whose name length reads 0xFF hides none of the records after it",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     // 255 units from byte 136 would reach to byte 646, across both records that
                     // follow. Trusting the length would lose them.
                     Put16(n, 118 + 16, 0xFF);
                 },
                 {{14, 1, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"table lost: a thread whose name would run one unit into the next record",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     // Five units from byte 136 end at 146, two bytes into the file record at 144.
                     Put16(n, 118 + 16, 5);
                 },
                 {{14, 1, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"sound table: the same thread is not taken, the table gives the records after it",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     Leaf(n, {14, 118, 144, 410, 438});
                     // Patched after the layout is complete; the table still gives 144 and 410, so
                     // the thread's bad length costs only the thread.
                     Put16(n, 118 + 16, 0xFF);
                 },
                 {{14, 1, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"sound table: a record reaching past its slot is not taken, though its bytes look plausible",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     Leaf(n, {14, 118, 144, 410, 438});
                     // The slot from 118 to 144 holds 26 bytes, while five units make the thread
                     // 28 bytes long.
                     Put16(n, 118 + 16, 5);   // one unit into the file's key length
                 },
                 {{14, 1, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"sound table: its records are live, a renamed copy in the free space is stale",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     Leaf(n, {14, 118, 144, 410, 438});
                     // Byte 1000 lies past 438, where the table says the free space starts. The
                     // copy has the file's ID and parent under another name, and only the stale
                     // flag tells it from a live record.
                     Item(n, 1000, 2, 20, QStringLiteral("q.txt"), 21);
                 },
                 {{14, 1, 2, 20, "docs"},
                  {118, 3, 2, 20, "docs"},
                  {144, 2, 20, 21, kA},
                  {410, 4, 20, 21, kA},
                  {1000, 2, 20, 21, "q.txt", true}}},
        ScanCase{"a table that does not rise from byte 14 is lost: every byte is tried",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     // The second and third offsets are swapped. The table is then not used at
                     // all, so all four records come in byte order and none is marked stale.
                     Leaf(n, {14, 144, 118, 410, 438});
                 },
                 {{14, 1, 2, 20, "docs"}, {118, 3, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"sound table, the descriptor read as an index node's: the table gives the records",
                 DocsAndFileReadAs(0, 2),
                 {{14, 1, 2, 20, "docs"}, {118, 3, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"sound table, the descriptor read as the header node's: the table gives the records",
                 DocsAndFileReadAs(1, 0),
                 {{14, 1, 2, 20, "docs"}, {118, 3, 2, 20, "docs"}, {144, 2, 20, 21, kA}, {410, 4, 20, 21, kA}}},
        ScanCase{"table lost: a thread whose key's name length is not 0 is rejected",
                 [](QByteArray* n) {
                     DocsAndFile(n);
                     // Byte 6 of a thread is the name length in its key, which must be 0. The name
                     // length in its body, ten bytes further on, is left as it was.
                     Put16(n, 118 + 6, 0x200);
                     Put16(n, 410 + 6, 1);
                 },
                 {{14, 1, 2, 20, "docs"}, {144, 2, 20, 21, kA}}},
        ScanCase{"the private-data folder's leading NULs are a name",
                 [](QByteArray* n) { Item(n, 14, 1, 2, QString(4, QChar(0)) + "HFS+ Private Data", 18); },
                 {{14, 1, 2, 18, QString(4, QChar(0)) + "HFS+ Private Data"}}}));

} // namespace

namespace {

// One record whose key cannot be read as it stands, as the second callback reports it. offset and
// end bound its bytes, the end not included; listed is true where the offset table gave the slot
// and false where the record was met without a table.
struct Garbled {
    quint16 type;
    quint32 id;
    quint32 offset;
    quint32 end;
    quint32 parent;   // of the key its name length gives; 0 when it gives none
    QString name;
    bool listed;
    bool operator==(const Garbled& o) const
    {
        return type == o.type && id == o.id && offset == o.offset && end == o.end && parent == o.parent
            && name == o.name && listed == o.listed;
    }
};

void PrintTo(const Garbled& g, std::ostream* out)
{
    *out << "{" << g.type << ", " << g.id << ", [" << g.offset << ", " << g.end << "), " << g.parent << ", \""
         << g.name.toStdString() << "\"" << (g.listed ? ", listed}" : "}");
}

// Returns the garbled records and appends the offsets of the readable ones to found. It does not
// empty found first, so a test that checks it again after a second call clears it in between.
std::vector<Garbled> GarbledKeys(const QByteArray& node, std::vector<quint32>* found)
{
    std::vector<Garbled> garbled;
    SearchCatalogNode(
        reinterpret_cast<const uchar*>(node.constData()), kNode,
        [&](const CatalogRecord&, quint32 offset, bool) { found->push_back(offset); },
        [&](const GarbledKeyRecord& g) {
            garbled.push_back({g.type, g.id, g.offset, g.end, g.parentId, g.name, g.listed});
        });
    return garbled;
}

} // namespace

TEST(CatalogRawScanGarbledKey, ASlotWhoseKeyDoesNotFitItsRecordIsNamedByTypeIdAndSlot)
{
    QByteArray node(int(kNode), '\0');
    DocsAndFile(&node);
    Leaf(&node, {14, 118, 144, 410, 438});
    // The low byte turns 14 into 255.
    node[14 + 1] = char(0xFF);    // the folder's key length: odd
    // 32 where five units need 16.
    Put16(&node, 144, 0x0020);    // the file's: a length that does not fit its name
    Put16(&node, 118 + 8 + 8, 0); // the folder thread's name gone: no record, no item
    std::vector<quint32> found;
    const std::vector<Garbled> expected{{1, 20, 14, 118, 2, "docs", true}, {2, 21, 144, 410, 20, kA, true}};
    // Both records keep their type and ID and take parent and name from the key's own name length.
    // The thread emptied at 118 appears in neither list.
    EXPECT_EQ(GarbledKeys(node, &found), expected);
    EXPECT_EQ(found, std::vector<quint32>{410});
    // Nine units would put the body at 144 + 2 + 24 = 170 instead of 162. Type, ID and slot are
    // still reported, but parent and name are given up as 0 and empty.
    Put16(&node, 144 + 6, 9);     // the file's name length no longer ends its key where its body starts
    const std::vector<Garbled> nameless{{1, 20, 14, 118, 2, "docs", true}, {2, 21, 144, 410, 0, "", true}};
    EXPECT_EQ(GarbledKeys(node, &found), nameless);
}

// Without a table, a record between those the walk takes whose key-length
// field alone is garbled is met by its name length; one whose name length
// does not lead to a body of its type, or that would reach into a record the
// walk took, is not.
TEST(CatalogRawScanGarbledKey, WithoutATableOnlyAKeyLengthThatItsNameLengthMendsIsNamed)
{
    QByteArray node(int(kNode), '\0');
    DocsAndFile(&node);
    node[14 + 1] = char(0xFF);
    node[144 + 1] = char(0xFF);
    std::vector<quint32> found;
    // The ends come from the bodies: 14 + 16 + 88 = 118 and 144 + 18 + 248 = 410. Neither was
    // listed by a table.
    const std::vector<Garbled> both{{1, 20, 14, 118, 2, "docs", false}, {2, 21, 144, 410, 20, kA, false}};
    EXPECT_EQ(GarbledKeys(node, &found), both);
    EXPECT_EQ(found, (std::vector<quint32>{118, 410}));
    // Four units put the body at 144 + 2 + 14 = 160, where the name's last letter stands instead
    // of a type.
    Put16(&node, 144 + 6, 4);     // the file's name length garbled too: four units lead into its name
    found.clear();
    const std::vector<Garbled> folder{{1, 20, 14, 118, 2, "docs", false}};
    EXPECT_EQ(GarbledKeys(node, &found), folder);
    // The file's name length is put right again, so that only the folder is in doubt from here on.
    Put16(&node, 144 + 6, 5);
    // The body would start at 28, on the "s" of "docs", which is no record type.
    Put16(&node, 14 + 6, 3);      // three units: a body of no type
    found.clear();
    const std::vector<Garbled> file{{2, 21, 144, 410, 20, kA, false}};
    EXPECT_EQ(GarbledKeys(node, &found), file);
    // Five units: a folder's body two bytes on, which would end inside the thread the walk takes.
    Put16(&node, 14 + 6, 5);
    // Plants a folder's type and ID where five units lead, at 14 + 2 + 16 = 32. The body would end
    // at 32 + 88 = 120, two bytes into the thread at 118, so the overlap alone rules it out.
    Put16(&node, 32, 1);
    Put32(&node, 32 + 8, 20);
    found.clear();
    EXPECT_EQ(GarbledKeys(node, &found), file) << "no record over the bytes of one taken";
}

TEST(CatalogRawScanGarbledKey, WithATableAThreadInTheSlotIsNotNamed)
{
    QByteArray node(int(kNode), '\0');
    DocsAndFile(&node);
    node[14 + 1] = char(0xFF);
    Put16(&node, 118 + 6, 0x200);
    std::vector<quint32> found;
    Leaf(&node, {14, 118, 144, 410, 438});
    // 0x0E is 14, the key length that "docs" needs.
    node[14 + 1] = 0x0E;   // the folder sound again; the thread's slot is the one garbled
    found.clear();
    EXPECT_TRUE(GarbledKeys(node, &found).empty()) << "a thread is made anew from its item";
    EXPECT_EQ(found, (std::vector<quint32>{14, 144, 410}));
}

TEST(CatalogRawScanGarbledKey, ANodeOfAnotherKindNamesOneOnlyBesideARecordThatReads)
{
    QByteArray node(int(kNode), '\0');
    Item(&node, 14, 1, 2, "docs", 20);
    Item(&node, 118, 2, 20, kA, 21);
    // 118 + 18 + 248 = 384, so the free space starts right after the file.
    Leaf(&node, {14, 118, 384});
    // Kind 0 and height 2 describe an index node, although the slots hold a leaf's records.
    node[8] = 0;
    node[9] = 2;
    node[14 + 1] = char(0xFF);
    std::vector<quint32> found;
    const std::vector<Garbled> expected{{1, 20, 14, 118, 2, "docs", true}};
    EXPECT_EQ(GarbledKeys(node, &found), expected) << "the file's record reads";
    EXPECT_EQ(found, std::vector<quint32>{118});
    // With the file's key garbled too, nothing in the node shows that its slots hold records, so
    // the folder that was named a moment ago is no longer reported.
    node[118 + 1] = char(0xFF);
    found.clear();
    EXPECT_TRUE(GarbledKeys(node, &found).empty()) << "no record reads: an index node's slots";
    EXPECT_TRUE(found.empty());
}
