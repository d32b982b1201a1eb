#include "RebuildTestSupport.h"
#include "TestFiles.h"
#include "common/RepairDeviceList.h"
#include "support/hfs/HfsToolImages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Repair on real volumes with one kind of damage each: every file whose record
// survives is listed at its path afterwards and reads as before, as The Sleuth
// Kit reads the intact volume.

namespace {

quint16 Be16(const QByteArray& b, int at)
{
    return qFromBigEndian<quint16>(b.constData() + at);
}

void PutBe32(QByteArray* b, int at, quint32 v)
{
    qToBigEndian(v, b->data() + at);
}

// The catalog file of an image, through the extents The Sleuth Kit lists for it.
struct Catalog {
    QByteArray* image;
    ExtentInfoList extents;
    quint32 blockSize = 0;
    quint32 nodeSize = 0;
    quint32 nodes = 0;

    explicit Catalog(QByteArray* img, const QString& path) : image(img), extents(IstatRuns(path, 4))
    {
        blockSize = Be32(*image, 1024 + 40);
        nodeSize = Be16(ExtentBytes(*image, extents, blockSize), 32);
        nodes = quint32(ExtentBytes(*image, extents, blockSize).size() / nodeSize);
    }
    QByteArray Node(quint32 n) const
    {
        QByteArray node;
        for (quint32 piece = 0; piece < nodeSize; piece += 512)
            node += image->mid(ImageByte(extents, blockSize, qint64(n) * nodeSize + piece), 512);
        return node;
    }
    void Put(quint32 n, const QByteArray& node)
    {
        for (quint32 piece = 0; piece < nodeSize; piece += 512)
            image->replace(ImageByte(extents, blockSize, qint64(n) * nodeSize + piece), 512, node.mid(piece, 512));
    }
    // The header node's map record (the volumes here need no map node).
    bool Used(quint32 n) const { return quint8(Node(0).at(248 + n / 8)) & (0x80 >> (n % 8)); }
    quint32 FreeNode() const
    {
        for (quint32 n = nodes; n-- > 1;)
            if (!Used(n))
                return n;
        ADD_FAILURE() << "the catalog has no free node";
        return 0;
    }
    // Offsets of a leaf's records, from its offset table.
    static QList<int> Records(const QByteArray& node)
    {
        QList<int> at;
        if (quint8(node.at(8)) != 0xFF)
            return at;
        for (int i = 0; i < Be16(node, 10); ++i)
            at << Be16(node, node.size() - 2 * (i + 1));
        return at;
    }
    static int Body(const QByteArray& node, int record) { return record + 2 + Be16(node, record); }
    static quint16 Type(const QByteArray& node, int record) { return Be16(node, Body(node, record)); }
    // The first leaf holding a file record; its node and the record's offset.
    quint32 LeafWithFiles(int* record) const
    {
        for (quint32 n = 1; n < nodes; ++n) {
            const QByteArray node = Node(n);
            if (!Used(n))
                continue;
            for (int r : Records(node))
                if (Type(node, r) == 2) {
                    *record = r;
                    return n;
                }
        }
        ADD_FAILURE() << "no leaf holds a file record";
        return 0;
    }
    // Node and offset of the first record of this type whose key (or, for a
    // thread, body) carries this name.
    bool Find(quint16 type, const QString& name, quint32* nodeOut, int* recordOut) const
    {
        for (quint32 n = 1; n < nodes; ++n) {
            const QByteArray node = Node(n);
            for (int r : Records(node)) {
                if (Type(node, r) != type)
                    continue;
                const int at = type >= 3 ? Body(node, r) + 8 : r + 6;
                QString text;
                for (int i = 0; i < Be16(node, at); ++i)
                    text += QChar(Be16(node, at + 2 + 2 * i));
                if (text == name) {
                    *nodeOut = n;
                    *recordOut = r;
                    return true;
                }
            }
        }
        ADD_FAILURE() << "no record names " << name.toStdString();
        return false;
    }
    int Length(const QByteArray& node, int r) const
    {
        const int body = Body(node, r);
        switch (Type(node, r)) {
        case 1: return body - r + 88;
        case 2: return body - r + 248;
        default: return body - r + 10 + 2 * Be16(node, body + 8);
        }
    }
};

// The first run of `count` free blocks of the allocation file, below the alternate header.
quint32 FreeBlocks(const QByteArray& image, const QString& path, quint32 count)
{
    const quint32 blockSize = Be32(image, 1024 + 40);
    const quint32 total = Be32(image, 1024 + 44);
    const QByteArray bitmap = ExtentBytes(image, IstatRuns(path, 6), blockSize);
    quint32 run = 0;
    for (quint32 b = 0; b + 2 < total; ++b) {
        run = (quint8(bitmap.at(int(b / 8))) & (0x80 >> (b % 8))) ? 0 : run + 1;
        if (run == count)
            return b + 1 - count;
    }
    ADD_FAILURE() << "no free blocks";
    return 0;
}

QString Blkstat(const QString& image, quint32 block)
{
    return QString::fromLatin1(HostToolBytes("blkstat", {"-f", "hfs", image, QString::number(block)}));
}

QString VolumeName(const QString& image)
{
    static const QRegularExpression name(QStringLiteral("Volume Name: (.*)"));
    return name.match(QString::fromLatin1(HostToolBytes("fsstat", {"-f", "hfs", image}))).captured(1);
}

// The listing as the tests compare it: the lost-items folder's name and ID made fixed, sorted.
QStringList Normalized(const QString& listing)
{
    QStringList lines = LinesWithLostItems(listing);
    lines.replaceInStrings(QRegularExpression(QStringLiteral("^d/d \\d+:\\tLostData$")), QStringLiteral("d/d LOST:\tLostData"));
    lines.removeAll(QString());
    lines.sort();
    return lines;
}

// md5 of each user file by its inode: "r/r 20: <md5>". A check reads one
// repaired volume twice in a row, and one icat per file is most of its time:
// the same bytes are read once.
QStringList SumsByInode(const QString& image)
{
    static QByteArray s_lastDigest;
    static QStringList s_lastSums;
    const QByteArray digest = QCryptographicHash::hash(ExistingFileContents(image), QCryptographicHash::Sha256);
    if (digest == s_lastDigest)
        return s_lastSums;
    QStringList sums = Md5s(image, UserItems(Listing(image)));
    sums.replaceInStrings(QRegularExpression(QStringLiteral(":\\t.* ")), QStringLiteral(": "));
    sums.sort();
    s_lastDigest = digest;
    s_lastSums = sums;
    return sums;
}

// The lines one list has and the other lacks, for a readable failure.
QString Difference(const QStringList& expected, const QStringList& actual)
{
    QStringList out;
    for (const QString& l : expected)
        if (!actual.contains(l))
            out << QStringLiteral("missing: ") + l;
    for (const QString& l : actual)
        if (!expected.contains(l))
            out << QStringLiteral("extra: ") + l;
    if (out.isEmpty() && expected != actual)
        out << QStringLiteral("the same lines, not as often:\n") + expected.join('\n') + QStringLiteral("\n----\n")
                   + actual.join('\n');
    return out.join('\n');
}

const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

struct Volume {
    QString path;
    QByteArray bytes;
};

// A damage; it returns the counts the pass must report and may change the
// listing and sums the repaired volume must show.
struct Expect {
    RepairCounts counts;
    QStringList listing;   // normalized
    QStringList sums;
    std::function<void(const QString& repaired)> more;
    // The result's list exactly, when given, and the count of items it names by no folder.
    std::optional<QList<ItemLoss>> losses;
    quint32 noTrace = 0;
    // Where the volume's counts split evenly: how many may be missing, and where.
    quint32 mayBeMissing = 0;
    QStringList mayBeMissingIn;
};

// A loss as the tests compare them, the lost-items folder's name made fixed.
QStringList LossLines(const QList<ItemLoss>& losses)
{
    QStringList lines;
    for (const ItemLoss& l : losses)
        lines << QStringLiteral("%1\t%2\t%3").arg(int(l.kind)).arg(l.path, l.now);
    lines.replaceInStrings(QRegularExpression(QStringLiteral("LostData-[0-9a-f]{8}")), QStringLiteral("LostData"));
    lines.sort();
    return lines;
}
using Damage = std::function<void(Volume* v, Expect* e)>;

// The thread of each of the first five thread-only leaves is gone with it.
void ZeroThreadLeaves(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    int zeroed = 0;
    for (quint32 n = 1; n < c.nodes && zeroed < 5; ++n) {
        const QByteArray node = c.Node(n);
        const QList<int> records = Catalog::Records(node);
        if (records.isEmpty() || std::any_of(records.begin(), records.end(), [&](int r) { return Catalog::Type(node, r) < 3; }))
            continue;
        e->counts.threadsMade += quint32(records.size());
        c.Put(n, QByteArray(int(c.nodeSize), '\0'));
        ++zeroed;
    }
    EXPECT_GT(zeroed, 0) << "no leaf holds threads only";
}

// The thread records of the first five leaves that hold some, each zeroed where it lies.
void ZeroThreadsOfLeaves(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    int leaves = 0;
    for (quint32 n = 1; n < c.nodes && leaves < 5; ++n) {
        QByteArray node = c.Node(n);
        int zeroed = 0;
        for (int r : Catalog::Records(node))
            if (Catalog::Type(node, r) >= 3) {
                node.replace(r, c.Length(node, r), QByteArray(c.Length(node, r), '\0'));
                ++zeroed;
            }
        if (zeroed == 0)
            continue;
        c.Put(n, node);
        e->counts.threadsMade += quint32(zeroed);
        ++leaves;
    }
    EXPECT_EQ(leaves, 5);
}

// Zeroes the record where it lies.
void ZeroRecord(Catalog* c, quint16 type, const QString& name)
{
    quint32 n = 0;
    int r = 0;
    ASSERT_TRUE(c->Find(type, name, &n, &r));
    QByteArray node = c->Node(n);
    node.replace(r, c->Length(node, r), QByteArray(c->Length(node, r), '\0'));
    c->Put(n, node);
}

void LoseFolderThread(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    ZeroRecord(&c, 3, QStringLiteral("Folder 3"));
    e->counts.threadsMade = 1;
}

void StaleLeafCopy(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    int r = 0;
    const QByteArray leaf = c.Node(c.LeafWithFiles(&r));
    c.Put(c.FreeNode(), leaf);
    e->counts.droppedCopies = quint32(Catalog::Records(leaf).size());
}

// A copy of the leaf with the root's records, older and with another volume
// name, and no node map to tell which copy is in use.
void StaleRootCopyNoMap(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    quint32 n = 0;
    int r = 0;
    ASSERT_TRUE(c.Find(1, QStringLiteral("Builder"), &n, &r));
    QByteArray leaf = c.Node(n);
    const QByteArray oldName = QByteArray("\0B\0u\0i\0l\0d\0e\0r", 14);
    for (int at = leaf.indexOf(oldName); at >= 0; at = leaf.indexOf(oldName, at))
        leaf.replace(at, 14, QByteArray("\0S\0t\0a\0l\0e\0!\0!", 14));
    PutBe32(&leaf, Catalog::Body(leaf, r) + 16, Be32(leaf, Catalog::Body(leaf, r) + 16) - 1000);
    c.Put(c.FreeNode(), leaf);
    c.Put(0, QByteArray(int(c.nodeSize), '\0'));
    e->counts.droppedCopies = quint32(Catalog::Records(leaf).size());
}

// A file deleted after a leaf was copied to a node now free: the copy still
// holds its record (ID 9000, "gone ..."), older than every live one. Its
// blocks: its own old ones, or (`given`) those of the next file in the leaf.
void DeletedItem(Volume* v, Expect* e, bool mapLost, bool given)
{
    Catalog c(&v->bytes, v->path);
    int r = 0;
    QByteArray leaf = c.Node(c.LeafWithFiles(&r));
    const int body = Catalog::Body(leaf, r);
    QString name;
    for (int i = 0; i < Be16(leaf, r + 6); ++i)
        name += QChar(i < 4 ? "gone"[i] : Be16(leaf, r + 8 + 2 * i));
    for (int i = 0; i < 4; ++i)
        qToBigEndian<quint16>(quint16("gone"[i]), leaf.data() + r + 8 + 2 * i);
    const quint32 parent = Be32(leaf, r + 2);
    PutBe32(&leaf, body + 8, 9000);
    PutBe32(&leaf, body + 16, 1);
    const int fork = body + 88;
    leaf.replace(fork + 16, 64, QByteArray(64, '\0'));
    quint32 start = 0;
    if (given) {
        int other = 0;
        for (int at : Catalog::Records(leaf))
            if (at != r && Catalog::Type(leaf, at) == 2)
                other = at;
        ASSERT_NE(other, 0) << "the leaf holds one file only";
        start = Be32(leaf, Catalog::Body(leaf, other) + 88 + 16);
    } else {
        start = FreeBlocks(v->bytes, v->path, 2);
        EXPECT_TRUE(Blkstat(v->path, start).contains(QLatin1String("Not Allocated"))) << "free before the repair";
    }
    PutBe32(&leaf, fork + 12, 2);
    qToBigEndian<quint64>(2 * c.blockSize - 100, leaf.data() + fork);
    PutBe32(&leaf, fork + 16, start);
    PutBe32(&leaf, fork + 20, 2);
    const quint32 free = c.FreeNode();
    c.Put(free, leaf);
    const quint32 records = quint32(Catalog::Records(leaf).size());
    if (!mapLost) {
        e->counts.droppedLeftovers = 1;
        e->counts.droppedCopies = records - 1;
        return;
    }
    c.Put(0, QByteArray(int(c.nodeSize), '\0'));
    e->counts.droppedCopies = records - 1;
    e->counts.threadsMade = 1;
    // It comes back in its folder; given blocks stay with the newer file.
    QString folder;
    for (const QString& line : e->listing)
        if (line.startsWith(QStringLiteral("d/d %1:\t").arg(parent)))
            folder = line.section('\t', 1) + QLatin1Char('/');
    e->listing << QStringLiteral("r/r 9000:\t") + folder + name;
    e->listing.sort();
    // Given blocks: it keeps only its second, which no other file holds.
    const QByteArray second = ExtentBytes(v->bytes, {{start + 1, 1}}, c.blockSize).left(int(c.blockSize) - 100);
    e->sums << QStringLiteral("r/r 9000: ")
                   + (given ? QString::fromLatin1(QCryptographicHash::hash(second, QCryptographicHash::Md5).toHex())
                            : QString());
    e->sums.sort();
    e->counts.forksCut = given ? 1 : 0;
    e->more = [given, start](const QString& repaired) {
        if (given)
            return;
        for (quint32 b : {start, start + 1})
            EXPECT_TRUE(Blkstat(repaired, b).contains(QLatin1String("\nAllocated"))) << "block " << b;
    };
}

// One file's fork starts past the volume's last block.
void ForkPastTheEnd(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    quint32 n = 0;
    int r = 0;
    ASSERT_TRUE(c.Find(2, QStringLiteral("File7.txt"), &n, &r));
    QByteArray node = c.Node(n);
    const int body = Catalog::Body(node, r);
    const quint32 id = Be32(node, body + 8);
    PutBe32(&node, body + 88 + 16, Be32(v->bytes, 1024 + 44) + 100);
    c.Put(n, node);
    e->counts.forksCut = 1;
    for (QString& s : e->sums)
        if (s.startsWith(QStringLiteral("r/r %1: ").arg(id)))
            s = QStringLiteral("r/r %1: ").arg(id) + kEmptyMd5;
}

// Two folders without their records: their files, of the same names, meet in
// the lost-items folder, the second of each name as "name 2".
void LostItemsClash(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    // The files are moved in the order the catalog holds them: the folder of
    // the lower ID first; the second of each name is "name 2".
    const auto idOf = [&](const QString& folder) {
        return e->listing.filter(QLatin1Char('\t') + folder).first().section(QLatin1Char(':'), 0, 0).section(' ', 1).toUInt();
    };
    const bool oneFirst = idOf(QStringLiteral("Folder 1")) < idOf(QStringLiteral("Folder 2"));
    for (const QString& folder : {QStringLiteral("Folder 1"), QStringLiteral("Folder 2")}) {
        const bool second = (folder == QStringLiteral("Folder 2")) == oneFirst;
        ZeroRecord(&c, 1, folder);
        ZeroRecord(&c, 3, folder);
        e->listing.removeIf([&](const QString& l) { return l.endsWith(QLatin1Char('\t') + folder); });
        e->listing.replaceInStrings(QRegularExpression(QStringLiteral("\t") + folder + QStringLiteral("/(.*)$")),
                                    second ? QStringLiteral("\tLostData/\\1 2") : QStringLiteral("\tLostData/\\1"));
    }
    e->listing.sort();
    e->counts.movedToLostItems = 120;
    e->more = [](const QString& repaired) {
        const QStringList lines = Normalized(Listing(repaired));
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("\\tLostData/File\\d+\\.txt 2$"))).size(), 60);
    };
}

// 20 folders of 60 files: a catalog of some 500 nodes that xorriso sizes
// without a free node at 512-byte blocks.
QString MakeWideTree(const TempDir& dir)
{
    const QString tree = dir.file(QStringLiteral("wide"));
    for (int f = 0; f < 20; ++f)
        for (int i = 0; i < 60; ++i)
            WriteBytesMakingFolders(QStringLiteral("%1/dir%2/file number %3.txt").arg(tree).arg(f, 2, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0')),
                                    QByteArray(1 + i % 7 * 300, char('a' + f % 26)));
    return tree;
}

// fls -r -p -l: every item with its times and size.
QString LongListing(const QString& image)
{
    return QString::fromUtf8(HostToolBytes("fls", {"-r", "-p", "-l", "-f", "hfs", image}));
}

// A volume's items by type and path ("d/d\tpath", "r/r\tpath"): the ID and,
// for files, the size (fls -r -p -l) and md5 of the data (icat).
QMap<QString, QString> ListedItems(const QString& image)
{
    QMap<QString, QString> sums;   // ID -> md5
    for (const QString& line : SumsByInode(image))
        sums.insert(line.section(':', 0, 0).section(' ', 1), line.section(' ', -1));
    QMap<QString, QString> out;
    for (const QString& line : UserItems(LongListing(image)).split('\n')) {
        const QStringList f = line.split('\t');
        if (f.size() < 7)
            continue;
        const QString type = f[0].section(' ', 0, 0);
        const QString id = f[0].section(' ', 1).chopped(1);
        out.insert(type + '\t' + f[1], id + (type == QLatin1String("r/r") ? ' ' + f[6] + ' ' + sums.value(id) : QString()));
    }
    return out;
}

// The result names exactly the items of the intact volume that the repaired
// one lacks at their path or holds under another ID, size or content, save
// those the damaged one kept no trace of, which it counts (by their folder
// where it names one), and the items under a folder it names as moved, which
// moved with it whole. A named path that is as it was, or that the intact
// volume does not hold, fails; so does an item that differs and is neither
// named nor counted. An item named as moved, renamed or placed elsewhere is
// whole where the result says it is now. A folder that left no name is named
// by its ID.
void ExpectLossesNamed(const QMap<QString, QString>& before, const QString& repaired, const RepairCounts& counts)
{
    const QMap<QString, QString> after = ListedItems(repaired);
    QMap<QString, QString> afterById;   // ID -> what it holds
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        afterById.insert(it.value().section(' ', 0, 0), it.value());
    QMap<QString, QString> changed;     // path -> what it held
    QMap<QString, QString> folders;     // "(folder N)" -> its path
    QMap<QString, QString> types;       // path -> "d/d" or "r/r"
    QSet<QString> paths;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString path = it.key().section('\t', 1);
        paths << path;
        types.insert(path, it.key().section('\t', 0, 0));
        if (after.value(it.key()) != it.value())
            changed.insert(path, it.value());
        if (it.key().startsWith(QLatin1String("d/d")))
            folders.insert(QStringLiteral("(folder %1)").arg(it.value()), path);
    }
    QStringList named, moved, traceless;
    for (const ItemLoss& l : counts.losses) {
        if (l.kind == LossKind::NoTrace) {
            traceless << l.path;
            continue;
        }
        // One of its two readings is the intact item's; it is whole where it was kept.
        if (l.kind == LossKind::KeptAs) {
            const QString was = paths.contains(l.path) ? l.path : l.now;
            EXPECT_TRUE(paths.contains(was) && (was == l.path) != paths.contains(l.now))
                << "kept, yet neither or both readings on the intact volume: " << l.path.toStdString() << ", "
                << l.now.toStdString();
            EXPECT_EQ(after.value(types.value(was) + '\t' + l.path), before.value(types.value(was) + '\t' + was))
                << "whole where it was kept: " << l.path.toStdString();
            moved << was;
            named << was;
            continue;
        }
        const QString head = l.path.section('/', 0, 0);
        const QString path = folders.contains(head) ? folders[head] + l.path.mid(head.size()) : l.path;
        EXPECT_TRUE(paths.contains(path)) << "named, yet not on the intact volume: " << l.path.toStdString();
        EXPECT_TRUE(!paths.contains(path) || changed.contains(path)) << "named, yet as it was: " << path.toStdString();
        if (l.kind == LossKind::Moved || l.kind == LossKind::Renamed || l.kind == LossKind::PlacedElsewhere) {
            moved << path;
            EXPECT_EQ(after.value(types.value(path) + '\t' + l.now), changed.value(path)) << "whole where the result says: " << path.toStdString() << " -> "
                                               << l.now.toStdString();
            EXPECT_EQ(l.kind == LossKind::Moved, l.now.startsWith(QLatin1String("LostData-")))
                << "only the lost-items folder holds moved items: " << l.now.toStdString();
        }
        named << path;
    }
    const auto underMoved = [&](const QString& path, const QString& was) {
        return afterById.value(was.section(' ', 0, 0)) == was
            && std::any_of(moved.begin(), moved.end(), [&](const QString& m) { return path.startsWith(m + '/'); });
    };
    QStringList unnamed;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (!named.contains(it.key()) && !underMoved(it.key(), it.value()))
            unnamed << it.key();
    // Those that may be missing may be among them, or not.
    EXPECT_GE(quint32(unnamed.size()), counts.noTrace + quint32(traceless.size()))
        << "changed but not named:\n" << unnamed.join('\n').toStdString();
    EXPECT_LE(quint32(unnamed.size()), counts.noTrace + quint32(traceless.size()) + counts.mayBeMissing)
        << "changed but not named:\n" << unnamed.join('\n').toStdString();
    // A folder said to have lost an item without a trace lost one.
    for (const QString& folder : traceless) {
        const auto in = std::find_if(unnamed.begin(), unnamed.end(),
                                     [&](const QString& p) { return p.section('/', 0, -2) == folder; });
        EXPECT_NE(in, unnamed.end()) << "no item without a trace in " << folder.toStdString();
        if (in != unnamed.end())
            unnamed.erase(in);
    }
}

// A folder or file record of a leaf, as the tests read it.
struct LeafRecord {
    quint32 node;
    int at;
    quint16 type;
    quint32 parent;   // of the key; a thread's: its item's ID
    quint32 id;       // folder/file: its own; thread: the item's
};

QList<LeafRecord> LeafRecords(const Catalog& c)
{
    QList<LeafRecord> out;
    for (quint32 n = 1; n < c.nodes; ++n) {
        const QByteArray node = c.Node(n);
        if (quint8(node.at(8)) != 0xFF || node.at(9) != 1)
            continue;
        for (int r : Catalog::Records(node)) {
            const quint16 type = Catalog::Type(node, r);
            const int body = Catalog::Body(node, r);
            out.append({n, r, type, Be32(node, r + 2), type >= 3 ? Be32(node, r + 2) : Be32(node, body + 8)});
        }
    }
    return out;
}

// The path fls gives an inode, from the intact listing.
QString PathOf(const QStringList& listing, quint32 id)
{
    for (const QString& line : listing)
        if (line.section(QLatin1Char('\t'), 0, 0).endsWith(QStringLiteral(" %1:").arg(id)))
            return line.section(QLatin1Char('\t'), 1);
    ADD_FAILURE() << "no listing line for " << id;
    return QString();
}

// The first single-extent data fork of a file with an ID above `above`: its record.
LeafRecord FileWithOneExtent(const Catalog& c, quint32 above)
{
    for (const LeafRecord& r : LeafRecords(c)) {
        if (r.type != 2 || r.id <= above)
            continue;
        const QByteArray node = c.Node(r.node);
        const int fork = Catalog::Body(node, r.at) + 88;
        if (Be32(node, fork + 20) != 0 && Be32(node, fork + 28) == 0 && Be32(node, fork + 12) == Be32(node, fork + 20))
            return r;
    }
    ADD_FAILURE() << "no file of one extent";
    return {};
}

// The reported shape: a file's only extent moved onto a later file's block,
// both records in nodes in use with equal dates. The later file keeps its
// block; the moved one is cut.
void ExtentOntoLaterFile(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    const LeafRecord a = FileWithOneExtent(c, 16);
    const LeafRecord b = FileWithOneExtent(c, a.id);
    QByteArray bNode = c.Node(b.node);
    const int bBody = Catalog::Body(bNode, b.at);
    QByteArray node = c.Node(a.node);
    const int body = Catalog::Body(node, a.at);
    ASSERT_EQ(Be32(node, body + 88 + 20), Be32(bNode, bBody + 88 + 20)) << "two files of one block each";
    PutBe32(&node, body + 88 + 16, Be32(bNode, bBody + 88 + 16));
    PutBe32(&node, body + 16, Be32(bNode, bBody + 16));
    c.Put(a.node, node);
    e->counts.forksCut = 1;
    e->sums.replaceInStrings(QRegularExpression(QStringLiteral("^(r/r %1: ).*").arg(a.id)), QStringLiteral("\\1") + kEmptyMd5);
}

// An extent's block count of 0xFF00000F; the fork's total and logical size
// intact. The file: the first of one extent, or `name`, whose fork fills its
// eight extents and goes on in overflow records.
void ImpossibleCount(Volume* v, Expect* e, const QString& name, int extent)
{
    Catalog c(&v->bytes, v->path);
    LeafRecord a{};
    if (name.isEmpty()) {
        a = FileWithOneExtent(c, 16);
    } else {
        ASSERT_TRUE(c.Find(2, name, &a.node, &a.at));
    }
    QByteArray node = c.Node(a.node);
    const int fork = Catalog::Body(node, a.at) + 88;
    if (!name.isEmpty()) {
        ASSERT_NE(Be32(node, fork + 16 + 8 * 7 + 4), 0u) << "the fork fills its eight extents";
    }
    PutBe32(&node, fork + 16 + 8 * extent + 4, 0xFF00000F);
    c.Put(a.node, node);
    e->counts.extentCountsTaken = 1;
}

// One flipped field: a record carries the ID of another item of its kind. Its
// thread still names it, so it takes its own ID back.
void GivenAnothersId(Volume* v, Expect* e, quint16 type, const QString& name, const QString& other)
{
    Catalog c(&v->bytes, v->path);
    quint32 n = 0, on = 0;
    int r = 0, orec = 0;
    ASSERT_TRUE(c.Find(type, name, &n, &r));
    ASSERT_TRUE(c.Find(type, other, &on, &orec));
    const QByteArray otherNode = c.Node(on);
    QByteArray node = c.Node(n);
    PutBe32(&node, Catalog::Body(node, r) + 8, Be32(otherNode, Catalog::Body(otherNode, orec) + 8));
    c.Put(n, node);
    e->counts.idsGiven = 1;
}

// Every 20th leaf that holds no thread, from the first with folders of the
// root, zeroed: folders whose items remain come back from their threads at
// their paths; the files and empty folders whose records were there are
// named as not put back.
void ZeroLeavesKeepThreads(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    const QList<LeafRecord> all = LeafRecords(c);
    QList<quint32> leaves;
    for (const LeafRecord& r : all)
        if (!leaves.contains(r.node))
            leaves << r.node;
    QSet<quint32> withThreads;
    for (const LeafRecord& r : all)
        if (r.type >= 3)
            withThreads << r.node;
    int first = -1;
    for (const LeafRecord& r : all)
        if (first < 0 && r.type == 1 && r.parent == 2 && !withThreads.contains(r.node))
            first = leaves.indexOf(r.node);
    ASSERT_GE(first, 0);
    QSet<quint32> zeroed;
    for (int i = first; i < leaves.size();) {
        const bool threads = withThreads.contains(leaves[i]);
        if (!threads)
            zeroed << leaves[i];
        i += threads ? 1 : 20;
    }
    ASSERT_GE(zeroed.size() * 25, leaves.size()) << "about 5 % of the leaves";
    const QStringList listing = e->listing;
    QSet<quint32> surviving;   // parents named by records that remain
    for (const LeafRecord& r : all)
        if (r.type <= 2 && !zeroed.contains(r.node))
            surviving << r.parent;
    QSet<quint32> lost;
    for (const LeafRecord& r : all) {
        if (r.type > 2 || !zeroed.contains(r.node))
            continue;
        if (r.type == 1 && surviving.contains(r.id)) {
            ++e->counts.foldersMade;
            continue;
        }
        lost << r.id;
        e->counts.notPutBack << PathOf(listing, r.id);
    }
    ASSERT_GT(e->counts.foldersMade, 0u) << "the damage hits a folder";
    ASSERT_FALSE(lost.isEmpty());
    for (quint32 n : zeroed)
        c.Put(n, QByteArray(int(c.nodeSize), '\0'));
    const auto isLost = [&lost](const QString& line) {
        return lost.contains(line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1).toUInt());
    };
    e->listing.removeIf(isLost);
    e->sums.removeIf(isLost);
}

// The leaf holding most items whose record and thread both lie in it, zeroed:
// those leave no trace but the volume header's counts. Where no leaf holds
// both, the first that holds file records and threads.
void ZeroLeafWithThreads(Volume* v, Expect*)
{
    Catalog c(&v->bytes, v->path);
    QMap<quint32, QMap<quint32, int>> kinds;   // node -> item ID -> record (1) and thread (2) bits
    QMap<quint32, QSet<quint16>> types;
    for (const LeafRecord& r : LeafRecords(c)) {
        kinds[r.node][r.id] |= r.type >= 3 ? 2 : 1;
        types[r.node] << r.type;
    }
    quint32 best = 0;
    int most = -1;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        const int both = int(std::count(it.value().cbegin(), it.value().cend(), 3));
        if (both > most && it.key() != kinds.firstKey() && types[it.key()].contains(2) && types[it.key()].contains(4)) {
            most = both;
            best = it.key();
        }
    }
    ASSERT_GE(most, 0) << "no leaf holds files and threads";
    c.Put(best, QByteArray(int(c.nodeSize), '\0'));
}

// The leaf that holds the root folder's record zeroed: the root's items whose
// threads lie elsewhere come back from them; the others are named, and the
// items of a folder that left nothing go to the lost-items folder whole.
void ZeroRootLeaf(Volume* v, Expect*)
{
    Catalog c(&v->bytes, v->path);
    for (const LeafRecord& r : LeafRecords(c))
        if (r.type == 1 && r.parent == 1) {
            c.Put(r.node, QByteArray(int(c.nodeSize), '\0'));
            return;
        }
    ADD_FAILURE() << "no leaf holds the root folder's record";
}

// File7.txt's record carries File9.txt's ID and one of the two threads is
// lost: File9's, so both records claim 9 with no thread of 9, or its own. Where
// File7's thread remains, both come back at their IDs, each as it was.
void GivenAnothersIdThreadLost(Volume* v, Expect* e, const QString& lostThread)
{
    GivenAnothersId(v, e, 2, QStringLiteral("File7.txt"), QStringLiteral("File9.txt"));
    Catalog c(&v->bytes, v->path);
    ZeroRecord(&c, 4, lostThread);
    if (lostThread != QLatin1String("File9.txt"))
        return;
    e->more = [sums = e->sums](const QString& repaired) {
        const QString read = Difference(sums, SumsByInode(repaired));
        EXPECT_TRUE(read.isEmpty()) << read.toStdString();
    };
}

// A later file's only extent moved onto an earlier, intact file's block.
void ExtentOntoEarlierFile(Volume* v, Expect*)
{
    Catalog c(&v->bytes, v->path);
    const LeafRecord a = FileWithOneExtent(c, 16);
    const LeafRecord b = FileWithOneExtent(c, a.id);
    const QByteArray aNode = c.Node(a.node);
    QByteArray node = c.Node(b.node);
    PutBe32(&node, Catalog::Body(node, b.at) + 88 + 16, Be32(aNode, Catalog::Body(aNode, a.at) + 88 + 16));
    c.Put(b.node, node);
}

// A file of one extent, as its record in the damaged copy gives it.
struct OneExtent {
    LeafRecord record;
    quint32 start;
    quint32 blocks;
    quint64 length;
};

QList<OneExtent> OneExtentFiles(const Catalog& c)
{
    QList<OneExtent> out;
    for (const LeafRecord& r : LeafRecords(c)) {
        if (r.type != 2 || r.id < 16)
            continue;
        const QByteArray node = c.Node(r.node);
        const int fork = Catalog::Body(node, r.at) + 88;
        if (Be32(node, fork + 20) != 0 && Be32(node, fork + 28) == 0 && Be32(node, fork + 12) == Be32(node, fork + 20))
            out.append({r, Be32(node, fork + 16), Be32(node, fork + 20), qFromBigEndian<quint64>(node.constData() + fork)});
    }
    return out;
}

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void ExpectCut(Expect* e, const OneExtent& f, quint64 newLength, const QByteArray& content)
{
    e->counts.forksCut = 1;
    e->counts.forkCuts = {{f.record.id, 0, f.length, newLength}};
    e->sums.replaceInStrings(QRegularExpression(QStringLiteral("^(r/r %1: ).*").arg(f.record.id)),
                             QStringLiteral("\\1") + Md5(content));
}

void PutStart(Catalog* c, const LeafRecord& r, quint32 start)
{
    QByteArray node = c->Node(r.node);
    PutBe32(&node, Catalog::Body(node, r.at) + 88 + 16, start);
    c->Put(r.node, node);
}

// Two one-extent files side by side: the later one's start moved one block
// down onto the earlier one's last block (`down`), or the earlier one's start
// one block up onto the later one's first. The file that moved gives up that
// block only. `last`: the pair that ends furthest into the volume, else the first.
void StartMovedOneBlock(Volume* v, Expect* e, bool down, bool last = false)
{
    Catalog c(&v->bytes, v->path);
    QList<OneExtent> files = OneExtentFiles(c);
    std::sort(files.begin(), files.end(), [last](const OneExtent& a, const OneExtent& b) {
        return last ? a.start > b.start : a.start < b.start;
    });
    for (const OneExtent& earlier : files)
        for (const OneExtent& later : files) {
            if (earlier.start + earlier.blocks != later.start)
                continue;
            const OneExtent& moved = down ? later : earlier;
            PutStart(&c, moved.record, down ? moved.start - 1 : moved.start + 1);
            const quint64 kept = quint64(moved.blocks - 1) * c.blockSize;
            const quint64 length = down ? moved.length - std::min<quint64>(moved.length, c.blockSize)
                                        : std::min(moved.length, kept);
            ExpectCut(e, moved, length,
                      ExtentBytes(v->bytes, {{moved.start + (down ? 0 : 1), moved.blocks - 1}}, c.blockSize).left(int(length)));
            return;
        }
    ADD_FAILURE() << "no two one-extent files side by side";
}

// A one-extent file's extent moved onto the start of a larger one-extent file
// it does not touch, one of a later ID (`ontoLater`) or of an earlier.
void ExtentOntoLargerFile(Volume* v, Expect* e, bool ontoLater)
{
    Catalog c(&v->bytes, v->path);
    const QList<OneExtent> files = OneExtentFiles(c);
    for (const OneExtent& moved : files)
        for (const OneExtent& onto : files) {
            if ((onto.record.id > moved.record.id) != ontoLater || onto.blocks <= moved.blocks
                || (moved.start + moved.blocks + 1 >= onto.start && onto.start + onto.blocks + 1 >= moved.start))
                continue;
            PutStart(&c, moved.record, onto.start);
            ExpectCut(e, moved, 0, QByteArray());
            return;
        }
    ADD_FAILURE() << "no two one-extent files of different sizes apart";
}

// The image byte of the block count of the second extent in the first
// overflow record of the file `name`; -1 when it has none.
qint64 SecondOverflowCountAt(Volume* v, const QString& name)
{
    Catalog c(&v->bytes, v->path);
    quint32 n = 0;
    int r = 0;
    if (!c.Find(2, name, &n, &r))
        return -1;
    const quint32 id = Be32(c.Node(n), Catalog::Body(c.Node(n), r) + 8);
    const ExtentInfoList extents = IstatRuns(v->path, 3);
    const QByteArray file = ExtentBytes(v->bytes, extents, c.blockSize);
    const quint32 nodeSize = Be16(file, 32);
    for (quint32 at = nodeSize; at + nodeSize <= quint32(file.size()); at += nodeSize) {
        const QByteArray node = file.mid(int(at), int(nodeSize));
        for (int record : Catalog::Records(node))
            if (Be16(node, record) == 10 && Be32(node, record + 4) == id && node.at(record + 2) == 0)
                return ImageByte(extents, c.blockSize, at + record + 12 + 8 + 4);
    }
    ADD_FAILURE() << "no overflow record of " << name.toStdString();
    return -1;
}

// An impossible block count in the second extent of a file's first overflow record.
void ImpossibleOverflowCount(Volume* v, Expect* e, const QString& name)
{
    const qint64 count = SecondOverflowCountAt(v, name);
    ASSERT_GE(count, 0);
    ASSERT_NE(Be32(v->bytes, int(count)), 0u) << "the record holds a second extent";
    PutBe32(&v->bytes, int(count), 0xFF00000F);
    e->counts.extentCountsTaken = 1;
}

// The volumes of the cases: xorriso's of 2048-byte blocks, the project's
// builder's, and xorriso's of 512-byte blocks whose catalog file has no free node.
// The builder's volumes of 512 and 2048-byte blocks hold a file of twelve
// pieces of three blocks each, four of them in an overflow record; xorriso's
// small tree at 512-byte blocks has room in its leaves.
enum VolumeKind { kXorriso = 0, kBuilder = 1, kExact = 2, kPieces512 = 3, kPieces2048 = 4, kXorriso512 = 5 };

struct DamageCase {
    const char* name;
    int volume;   // VolumeKind
    Damage damage;
    bool lossesOnly = false;   // only the result's list is checked, and what `more` checks
};

class RebuildDamage : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        s_xorriso = s_dir->file(QStringLiteral("xorriso.img"));
        if (!MakeXorrisoHfsPlus(MakeXorrisoTree(*s_dir), 2048, s_xorriso))
            s_xorriso.clear();
        HfsVolumeOptions o;
        o.maxRecordsPerLeaf = 6;
        o.extraCatalogNodes = 4;
        o.freeBlocks = 32;
        HfsVolumeBuilder builder(o);
        const quint32 docs = builder.AddFolder(HfsVolumeBuilder::kRootFolder, QStringLiteral("docs"));
        for (int i = 0; i < 24; ++i)
            builder.AddFile(docs, QStringLiteral("file %1.txt").arg(i), QByteArray(5000 + i, char('a' + i % 26)), 2);
        builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("many pieces.bin"), QByteArray(12 * 4096, 'm'), 12);
        s_builder = s_dir->file(QStringLiteral("builder.img"));
        if (!builder.Write(s_builder).error.isEmpty())
            s_builder.clear();
        s_exact = s_dir->file(QStringLiteral("exact.img"));
        if (!MakeXorrisoHfsPlus(MakeWideTree(*s_dir), 512, s_exact))
            s_exact.clear();
        for (const quint32 blockSize : {512u, 2048u}) {
            HfsVolumeOptions p;
            p.blockSize = blockSize;
            p.freeBlocks = 32;
            HfsVolumeBuilder pieces(p);
            pieces.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("many pieces.bin"),
                           QByteArray(int(36 * blockSize), 'p'), 12);
            pieces.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("after.txt"), QByteArray(3000, 'a'), 1);
            QString& image = blockSize == 512 ? s_pieces512 : s_pieces2048;
            image = s_dir->file(QStringLiteral("pieces%1.img").arg(blockSize));
            if (!pieces.Write(image).error.isEmpty())
                image.clear();
        }
        s_xorriso512 = s_dir->file(QStringLiteral("xorriso512.img"));
        if (!MakeXorrisoHfsPlus(MakeXorrisoTree(*s_dir), 512, s_xorriso512))
            s_xorriso512.clear();
        for (const QString& image : {s_xorriso, s_builder, s_exact, s_pieces512, s_pieces2048, s_xorriso512}) {
            if (image.isEmpty())
                continue;
            s_read[image] = {Normalized(Listing(image)), SumsByInode(image)};
            s_items[image] = ListedItems(image);
        }
    }
    static void TearDownTestSuite()
    {
        s_read.clear();
        s_items.clear();
        delete s_dir;
        s_dir = nullptr;
    }

    void Run(const DamageCase& c)
    {
        SCOPED_TRACE(c.name);
        const QString intact = c.volume == kBuilder ? s_builder
                             : c.volume == kExact   ? s_exact
                             : c.volume == kPieces512 ? s_pieces512
                             : c.volume == kPieces2048 ? s_pieces2048
                             : c.volume == kXorriso512 ? s_xorriso512
                                                       : s_xorriso;
        ASSERT_FALSE(intact.isEmpty()) << "the volume could not be made";
        TempDir dir;
        QDir().mkpath(dir.file(QStringLiteral("work")));
        QDir().mkpath(dir.file(QStringLiteral("backups")));
        Volume v{dir.file(QStringLiteral("target.img")), ExistingFileContents(intact)};
        WriteBytes(v.path, v.bytes);
        Expect e;
        e.listing = s_read[intact].first;
        e.sums = s_read[intact].second;
        if (c.damage) {
            c.damage(&v, &e);
            WriteBytes(v.path, v.bytes);
        }
        // The lost-items folder is there only with items in it.
        if (e.counts.movedToLostItems > 0) {
            e.listing << QStringLiteral("d/d LOST:\tLostData");
            e.listing.sort();
        }
        UnmountingDiskutil fakes;
        RepairCounts counts;
        const WriteBackResult r = PassThenWriteBack(v.path, dir.file(QStringLiteral("work")),
                                                    dir.file(QStringLiteral("backups")), &counts);
        ASSERT_EQ(r.outcome, WriteBackOutcome::Written) << int(r.refusal);
        ExpectLossesNamed(s_items[intact], v.path, counts);
        if (e.losses) {
            const QString named = Difference(LossLines(*e.losses), LossLines(counts.losses));
            EXPECT_TRUE(named.isEmpty()) << "the result's list:\n" << named.toStdString();
            EXPECT_EQ(counts.noTrace, e.noTrace) << "items that left no trace in no folder named";
            EXPECT_EQ(counts.mayBeMissing, e.mayBeMissing) << "items that may be missing";
            EXPECT_EQ(counts.mayBeMissingIn, e.mayBeMissingIn) << "the folders they may be missing from";
        }
        if (c.lossesOnly) {
            if (e.more)
                e.more(v.path);
            return;
        }
        const QString listed = Difference(e.listing, Normalized(Listing(v.path)));
        EXPECT_TRUE(listed.isEmpty()) << listed.toStdString();
        QStringList sums = SumsByInode(v.path);
        // A file the damage made anew has whatever its blocks hold.
        for (const QString& expected : e.sums)
            if (expected.endsWith(QLatin1String(": ")))
                sums.replaceInStrings(QRegularExpression(QStringLiteral("^(") + QRegularExpression::escape(expected) + QStringLiteral(").*")), QStringLiteral("\\1"));
        const QString read = Difference(e.sums, sums);
        EXPECT_TRUE(read.isEmpty()) << read.toStdString();
        EXPECT_EQ(VolumeName(v.path), VolumeName(intact));
        EXPECT_EQ(counts.threadsMade, e.counts.threadsMade);
        EXPECT_EQ(counts.movedToLostItems, e.counts.movedToLostItems);
        EXPECT_EQ(counts.forksCut, e.counts.forksCut);
        EXPECT_EQ(counts.droppedLeftovers, e.counts.droppedLeftovers);
        EXPECT_EQ(counts.droppedCopies, e.counts.droppedCopies);
        EXPECT_EQ(counts.foldersMade, e.counts.foldersMade);
        EXPECT_EQ(counts.idsGiven, e.counts.idsGiven);
        EXPECT_EQ(counts.extentCountsTaken, e.counts.extentCountsTaken);
        for (const ForkCut& cut : e.counts.forkCuts) {
            const bool named = std::any_of(counts.forkCuts.begin(), counts.forkCuts.end(), [&cut](const ForkCut& c) {
                return c.fileId == cut.fileId && c.forkType == cut.forkType && c.oldLength == cut.oldLength
                    && c.newLength == cut.newLength;
            });
            EXPECT_TRUE(named) << "the cut of file " << cut.fileId << " from " << cut.oldLength << " to "
                               << cut.newLength << " bytes";
        }
        QStringList notPutBack = counts.notPutBack;
        notPutBack.sort();
        e.counts.notPutBack.sort();
        EXPECT_EQ(notPutBack, e.counts.notPutBack);
        // An item its garbled key filed under another folder or name, or one kept
        // against its thread, is named, not placed back in its folder.
        const quint32 elsewhere = quint32(std::count_if(counts.losses.cbegin(), counts.losses.cend(), [](const ItemLoss& l) {
            return l.kind == LossKind::Renamed || l.kind == LossKind::PlacedElsewhere || l.kind == LossKind::KeptAs;
        }));
        EXPECT_EQ(counts.placedBack + counts.movedToLostItems + elsewhere,
                  quint32(e.listing.filter(QRegularExpression(QStringLiteral("^[dr]/[dr] \\d+:\\t[^$]"))).size()))
            << "every item listed was placed (the lost-items folder aside), in its folder or elsewhere";
        if (e.more)
            e.more(v.path);
        const QByteArray after = ExistingFileContents(v.path);
        const QByteArray bitmap = ExtentBytes(after, IstatRuns(v.path, 6), Be32(after, 1024 + 40));
        quint32 free = 0;
        for (quint32 b = 0; b < Be32(after, 1024 + 44); ++b)
            free += (quint8(bitmap.at(int(b / 8))) & (0x80 >> (b % 8))) ? 0 : 1;
        EXPECT_EQ(Be32(after, 1024 + 48), free) << "the header counts the free blocks the allocation file leaves";
        if (!c.damage) {
            EXPECT_EQ(LongListing(v.path), LongListing(intact)) << "names, sizes and times as they were";
            EXPECT_EQ(Be32(after, 1024 + 32), Be32(v.bytes, 1024 + 32)) << "file count";
            EXPECT_EQ(Be32(after, 1024 + 36), Be32(v.bytes, 1024 + 36)) << "no folder was added";
            EXPECT_EQ(Be32(after, 1024 + 64), Be32(v.bytes, 1024 + 64)) << "no catalog ID was taken";
            const ExtentInfoList allocation = IstatRuns(intact, 6);
            EXPECT_TRUE(ExtentBytes(after, allocation, Be32(after, 1024 + 40))
                        == ExtentBytes(v.bytes, allocation, Be32(after, 1024 + 40)))
                << "the allocation file is unchanged";
            EXPECT_EQ(Be32(after, 1024 + 48), Be32(v.bytes, 1024 + 48)) << "free blocks";
        }
    }

    static TempDir* s_dir;
    static QString s_xorriso;
    static QString s_builder;
    static QString s_exact;
    static QString s_pieces512;
    static QString s_pieces2048;
    static QString s_xorriso512;
    static QMap<QString, QPair<QStringList, QStringList>> s_read;   // each intact volume's listing and sums
    static QMap<QString, QMap<QString, QString>> s_items;          // and its items
};

TempDir* RebuildDamage::s_dir = nullptr;
QString RebuildDamage::s_xorriso;
QString RebuildDamage::s_builder;
QString RebuildDamage::s_exact;
QString RebuildDamage::s_pieces512;
QString RebuildDamage::s_pieces2048;
QString RebuildDamage::s_xorriso512;
QMap<QString, QPair<QStringList, QStringList>> RebuildDamage::s_read;
QMap<QString, QMap<QString, QString>> RebuildDamage::s_items;

} // namespace

TEST_F(RebuildDamage, AnUndamagedVolumeIsLeftAsItWas)
{
    Run({"xorriso", kXorriso, {}});
    Run({"builder", kBuilder, {}});
    ASSERT_FALSE(s_exact.isEmpty());
    QByteArray exact = ExistingFileContents(s_exact);
    ASSERT_EQ(Be32(Catalog(&exact, s_exact).Node(0), 40), 0u) << "the catalog file has no free node";
    Run({"xorriso, 512-byte blocks, a catalog file without a free node", kExact, {}});
}

TEST_F(RebuildDamage, EachFileWhoseRecordSurvivesIsListedAtItsPathAndReadsAsBefore)
{
    const DamageCase cases[] = {
        {"xorriso: the threads of five leaves zeroed", false, ZeroThreadsOfLeaves},
        {"builder: leaves holding only threads zeroed", true, ZeroThreadLeaves},
        {"xorriso: a folder's thread lost", false, LoseFolderThread},
        {"builder: a stale copy of a live leaf in a free node", true, StaleLeafCopy},
        {"builder: an older copy of the root's leaf, another volume name, the header node lost", true,
         StaleRootCopyNoMap},
        {"builder: a deleted file's record in a free node", true,
         [](Volume* v, Expect* e) { DeletedItem(v, e, false, false); }},
        {"builder: a deleted file's record, the header node lost, its blocks given to another file", true,
         [](Volume* v, Expect* e) { DeletedItem(v, e, true, true); }},
        {"builder: a deleted file's record, the header node lost, its blocks free", true,
         [](Volume* v, Expect* e) { DeletedItem(v, e, true, false); }},
        {"xorriso: a fork past the volume's end", false, ForkPastTheEnd},
        {"xorriso: two folders' files of the same names meet in the lost-items folder", false, LostItemsClash},
        {"xorriso: a file's extent moved onto the blocks of a later file", kXorriso, ExtentOntoLaterFile},
        {"xorriso: an impossible extent count, the fork's total intact", kXorriso,
         [](Volume* v, Expect* e) { ImpossibleCount(v, e, QString(), 0); }},
        {"builder: an impossible count in a fork with overflow records", kBuilder,
         [](Volume* v, Expect* e) { ImpossibleCount(v, e, QStringLiteral("many pieces.bin"), 2); }},
        {"xorriso: a file record given another file's ID", kXorriso,
         [](Volume* v, Expect* e) { GivenAnothersId(v, e, 2, QStringLiteral("File7.txt"), QStringLiteral("File9.txt")); }},
        {"xorriso: a folder record given another folder's ID", kXorriso,
         [](Volume* v, Expect* e) { GivenAnothersId(v, e, 1, QStringLiteral("Folder 2"), QStringLiteral("Folder 4")); }},
        {"xorriso, 512-byte blocks: 5 % of the leaves zeroed, their threads intact", kExact, ZeroLeavesKeepThreads},
    };
    for (const DamageCase& c : cases)
        Run(c);
}

namespace {

// The name length of the first thread of this type that two records follow
// in its leaf reads 0xFF: the thread would run over them. With `tableLost` the
// leaf's offset table is zeroed too, so only a walk over its bytes finds them.
void ThreadNameLength0xFF(Volume* v, Expect* e, quint16 type, bool tableLost)
{
    Catalog c(&v->bytes, v->path);
    for (const LeafRecord& t : LeafRecords(c)) {
        QByteArray node = c.Node(t.node);
        const QList<int> records = Catalog::Records(node);
        if (t.type != type || records.indexOf(t.at) + 2 >= records.size())
            continue;
        qToBigEndian<quint16>(0xFF, node.data() + Catalog::Body(node, t.at) + 8);
        if (tableLost)
            node.replace(node.size() - 2 * (records.size() + 1), 2 * (records.size() + 1),
                         QByteArray(2 * (records.size() + 1), '\0'));
        c.Put(t.node, node);
        e->counts.threadsMade = 1;
        return;
    }
    ADD_FAILURE() << "no thread of type " << type << " has two records after it";
}

// The offset table of the first leaf with files zeroed, its records intact.
void LeafTableLost(Volume* v, Expect*)
{
    Catalog c(&v->bytes, v->path);
    int r = 0;
    const quint32 n = c.LeafWithFiles(&r);
    QByteArray node = c.Node(n);
    const int table = 2 * (Catalog::Records(node).size() + 1);
    node.replace(node.size() - table, table, QByteArray(table, '\0'));
    c.Put(n, node);
}

// A copy of a file's record with its first letter changed, in the free space
// of the leaf that holds it, as a rename leaves it; the offset table untouched.
void StaleRenamedCopy(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    const quint32 files = Be32(v->bytes, 1024 + 32);
    for (const LeafRecord& f : LeafRecords(c)) {
        QByteArray node = c.Node(f.node);
        const QList<int> records = Catalog::Records(node);
        const int free = Be16(node, node.size() - 2 * (records.size() + 1));
        const int length = c.Length(node, f.at);
        if (f.type != 2 || free + length > node.size() - 2 * (records.size() + 1))
            continue;
        QByteArray copy = node.mid(f.at, length);
        qToBigEndian<quint16>(quint16(Be16(copy, 8) == 'Q' ? 'R' : 'Q'), copy.data() + 8);
        node.replace(free, length, copy);
        c.Put(f.node, node);
        e->counts.droppedCopies = 1;
        e->more = [files](const QString& repaired) {
            EXPECT_EQ(Be32(ExistingFileContents(repaired), 1024 + 32), files) << "the header's file count";
        };
        return;
    }
    ADD_FAILURE() << "no leaf has room for a copy of its file's record";
}

// One byte of the volume header's file count (`at` 32) or folder count (36)
// garbled: the count reads 256 more. The catalog lost nothing, and the
// repaired header counts what it holds.
void HeaderCountGarbled(Volume* v, Expect* e, int at)
{
    const quint32 was = Be32(v->bytes, 1024 + at);
    ASSERT_LT(was, 0xFF00u);
    v->bytes[1024 + at + 2] = char(quint8(v->bytes.at(1024 + at + 2)) + 1);
    e->losses = QList<ItemLoss>();
    e->more = [was, at](const QString& repaired) {
        EXPECT_EQ(Be32(ExistingFileContents(repaired), 1024 + at), was) << "the header counts what the catalog holds";
    };
}

// One byte of the catalog header's leaf record count garbled: it reads 256
// more. Nothing is missing, and nothing is said to be.
void LeafCountGarbled(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    QByteArray head = c.Node(0);
    head[22] = char(quint8(head.at(22)) + 1);
    c.Put(0, head);
    e->losses = QList<ItemLoss>();
}

// The low byte of the free-space offset of every leaf in use zeroed. In some
// leaves it then points into the last record, which still reads whole by the
// offset table, as it does for a reader; those leaves must be among them.
void FreeSpaceLowByteZeroed(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    int intoLastRecord = 0;
    for (quint32 n = 1; n < c.nodes; ++n) {
        QByteArray node = c.Node(n);
        const QList<int> records = Catalog::Records(node);
        if (!c.Used(n) || records.isEmpty())
            continue;
        const int at = node.size() - 2 * (records.size() + 1) + 1;
        if (node.at(at) == 0)
            continue;
        node[at] = 0;
        intoLastRecord += Be16(node, at - 1) > records.last() ? 1 : 0;
        c.Put(n, node);
    }
    ASSERT_GT(intoLastRecord, 0) << "no leaf's free-space offset points into its last record";
    e->losses = QList<ItemLoss>();
}

} // namespace

TEST_F(RebuildDamage, NoGarbledOrStaleRecordCostsALiveFileItsPlaceOrData)
{
    const DamageCase cases[] = {
        {"xorriso: a folder thread's name length 0xFF", kXorriso,
         [](Volume* v, Expect* e) { ThreadNameLength0xFF(v, e, 3, false); }},
        {"xorriso, 512-byte blocks: a file thread's name length 0xFF", kExact,
         [](Volume* v, Expect* e) { ThreadNameLength0xFF(v, e, 4, false); }},
        {"xorriso: a file thread's name length 0xFF", kXorriso,
         [](Volume* v, Expect* e) { ThreadNameLength0xFF(v, e, 4, false); }},
        {"xorriso, 512-byte blocks: a folder thread's name length 0xFF", kExact,
         [](Volume* v, Expect* e) { ThreadNameLength0xFF(v, e, 3, false); }},
        {"xorriso: one byte of the header's file count garbled", kXorriso,
         [](Volume* v, Expect* e) { HeaderCountGarbled(v, e, 32); }},
        {"xorriso: one byte of the header's folder count garbled", kXorriso,
         [](Volume* v, Expect* e) { HeaderCountGarbled(v, e, 36); }},
        {"xorriso, 512-byte blocks: one byte of the header's file count garbled", kExact,
         [](Volume* v, Expect* e) { HeaderCountGarbled(v, e, 32); }},
        {"xorriso, 512-byte blocks: one byte of the header's folder count garbled", kExact,
         [](Volume* v, Expect* e) { HeaderCountGarbled(v, e, 36); }},
        {"xorriso: a folder thread's name length 0xFF in a leaf whose offset table is lost", kXorriso,
         [](Volume* v, Expect* e) { ThreadNameLength0xFF(v, e, 3, true); }},
        {"builder: a leaf's offset table lost", kBuilder, LeafTableLost},
        {"xorriso: a leaf's offset table lost", kXorriso, LeafTableLost},
        {"xorriso: a stale renamed copy of a file record in its live leaf's free space", kXorriso, StaleRenamedCopy},
        {"builder: a stale renamed copy of a file record in its live leaf's free space", kBuilder, StaleRenamedCopy},
        {"xorriso: one byte of the catalog header's leaf record count garbled", kXorriso, LeafCountGarbled},
        {"xorriso, 512-byte blocks: one byte of the catalog header's leaf record count garbled", kXorriso512,
         LeafCountGarbled},
        {"xorriso: the low byte of each leaf's free-space offset zeroed", kXorriso, FreeSpaceLowByteZeroed},
        {"xorriso, 512-byte blocks: the low byte of each leaf's free-space offset zeroed", kXorriso512,
         FreeSpaceLowByteZeroed},
        {"xorriso, 512-byte blocks, a catalog without a free node: the low byte of each leaf's free-space offset "
         "zeroed", kExact, FreeSpaceLowByteZeroed},
    };
    for (const DamageCase& c : cases)
        Run(c);
}

// The check of the result's list fails on a path named that is as it was,
// on one the volume never held, on a count of no-trace items too many, and on
// an item that differs unnamed.
TEST_F(RebuildDamage, TheCheckOfTheListFailsBothWays)
{
    ASSERT_FALSE(s_xorriso.isEmpty());
    const QMap<QString, QString> intact = s_items[s_xorriso];
    ASSERT_TRUE(intact.contains(QStringLiteral("r/r\tFolder 1/File1.txt")));
    const auto failures = [&](const QMap<QString, QString>& before, const RepairCounts& counts) {
        testing::TestPartResultArray out;
        {
            testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &out);
            ExpectLossesNamed(before, s_xorriso, counts);
        }
        QStringList messages;
        for (int i = 0; i < out.size(); ++i)
            messages << QString::fromStdString(out.GetTestPartResult(i).message());
        return messages.join('\n');
    };
    EXPECT_EQ(failures(intact, {}), QString()) << "nothing differs, nothing named";
    RepairCounts extra;
    extra.losses.append({QStringLiteral("Folder 1/File1.txt"), LossKind::NotPutBack});
    EXPECT_TRUE(failures(intact, extra).contains(QStringLiteral("named, yet as it was: Folder 1/File1.txt")));
    RepairCounts foreign;
    foreign.losses.append({QStringLiteral("Folder 1/gone.txt"), LossKind::NotPutBack});
    EXPECT_TRUE(failures(intact, foreign).contains(QStringLiteral("named, yet not on the intact volume")));
    RepairCounts counted;
    counted.noTrace = 1;
    EXPECT_TRUE(failures(intact, counted).contains(QStringLiteral("changed but not named")));
    // The intact volume as if that file had held other data.
    QMap<QString, QString> other = intact;
    other[QStringLiteral("r/r\tFolder 1/File1.txt")] += QLatin1Char('0');
    EXPECT_TRUE(failures(other, {}).contains(QStringLiteral("Folder 1/File1.txt")));
    EXPECT_EQ(failures(other, extra), QString()) << "the item that differs, named";
}

// Whatever the damage did, the result names the items that differ from the
// intact volume.
TEST_F(RebuildDamage, TheResultNamesEveryItemThatDiffers)
{
    const DamageCase cases[] = {
        {"xorriso: a leaf zeroed with threads in it", kXorriso, ZeroLeafWithThreads, true},
        {"xorriso: a file record given another's ID, whose thread is lost", kXorriso,
         [](Volume* v, Expect* e) { GivenAnothersIdThreadLost(v, e, QStringLiteral("File9.txt")); }, true},
        {"xorriso: a file record given another's ID, its own thread lost", kXorriso,
         [](Volume* v, Expect* e) { GivenAnothersIdThreadLost(v, e, QStringLiteral("File7.txt")); }, true},
        {"xorriso: a later file's extent moved onto an earlier file's block", kXorriso, ExtentOntoEarlierFile, true},
        {"xorriso, 512-byte blocks: a leaf zeroed with threads in it", kExact, ZeroLeafWithThreads, true},
        {"xorriso: the root's leaf zeroed", kXorriso, ZeroRootLeaf, true},
        {"xorriso, 512-byte blocks: the root's leaf zeroed", kExact, ZeroRootLeaf, true},
    };
    for (const DamageCase& c : cases)
        Run(c);
}

TEST_F(RebuildDamage, AMovedExtentGivesUpOnlyTheBlocksItLandedOn)
{
    const DamageCase cases[] = {
        {"xorriso: a one-block file's start moved one block down onto the earlier file", kXorriso,
         [](Volume* v, Expect* e) { StartMovedOneBlock(v, e, true); }},
        {"xorriso: a one-block file's start moved one block up onto the later file", kXorriso,
         [](Volume* v, Expect* e) { StartMovedOneBlock(v, e, false); }},
        // Near the volume's end, where the allocation file xorriso writes leaves used blocks free.
        {"xorriso: a start moved one block up onto the volume's last file", kXorriso,
         [](Volume* v, Expect* e) { StartMovedOneBlock(v, e, false, true); }},
        {"xorriso, 512-byte blocks: a file's start moved one block down onto the earlier file", kExact,
         [](Volume* v, Expect* e) { StartMovedOneBlock(v, e, true); }},
        {"xorriso, 512-byte blocks: a file's start moved one block up onto the later file", kExact,
         [](Volume* v, Expect* e) { StartMovedOneBlock(v, e, false); }},
        {"xorriso, 512-byte blocks: an earlier file's extent moved onto a later, larger file", kExact,
         [](Volume* v, Expect* e) { ExtentOntoLargerFile(v, e, true); }},
        {"xorriso, 512-byte blocks: a later file's extent moved onto an earlier, larger file", kExact,
         [](Volume* v, Expect* e) { ExtentOntoLargerFile(v, e, false); }},
        {"builder: an impossible count in an overflow record", kBuilder,
         [](Volume* v, Expect* e) { ImpossibleOverflowCount(v, e, QStringLiteral("many pieces.bin")); }},
    };
    for (const DamageCase& c : cases)
        Run(c);
}

namespace {

// The first leaf with files reads as a node of another kind and height; its
// offset table is sound.
void LeafReadsAs(Volume* v, Expect*, quint8 kind, quint8 height)
{
    Catalog c(&v->bytes, v->path);
    int r = 0;
    const quint32 n = c.LeafWithFiles(&r);
    QByteArray node = c.Node(n);
    node[8] = char(kind);
    node[9] = char(height);
    c.Put(n, node);
}

// The key of the first user item's thread of this type holds a name length of
// 512 units (one byte garbled): its item's record makes it anew.
void ThreadKeyNameLengthGarbled(Volume* v, Expect* e, quint16 type)
{
    Catalog c(&v->bytes, v->path);
    for (const LeafRecord& t : LeafRecords(c)) {
        if (t.type != type || t.id < 16)
            continue;
        QByteArray node = c.Node(t.node);
        node[t.at + 6] = 2;
        c.Put(t.node, node);
        e->counts.threadsMade = 1;
        return;
    }
    ADD_FAILURE() << "no thread of type " << type;
}

// What else the garbling of an item's key length meets.
enum class AlsoLost { Nothing, LeafTable, Thread, ThreadAndNameLength };

// The low byte of the key length of the first user item of this type reads
// 0xFF: its thread gives it its parent and name back. With `LeafTable` its
// leaf's offset table is zeroed too, so only a walk over the leaf's bytes
// meets it; with `Thread` its thread is zeroed where it lies, and the item
// is lost; with `ThreadAndNameLength` its key's name length reads 64 units
// more as well, and the key gives no name.
void ItemKeyLengthGarbled(Volume* v, Expect* e, quint16 type, AlsoLost also = AlsoLost::Nothing)
{
    Catalog c(&v->bytes, v->path);
    const QList<LeafRecord> all = LeafRecords(c);
    for (const LeafRecord& r : all) {
        if (r.type != type || r.id < 16)
            continue;
        QByteArray node = c.Node(r.node);
        node[r.at + 1] = char(0xFF);
        if (also == AlsoLost::LeafTable) {
            const int table = 2 * (Catalog::Records(node).size() + 1);
            node.replace(node.size() - table, table, QByteArray(table, '\0'));
        }
        if (also == AlsoLost::ThreadAndNameLength)
            node[r.at + 7] = char(node[r.at + 7] ^ 0x40);
        c.Put(r.node, node);
        if (also == AlsoLost::Thread || also == AlsoLost::ThreadAndNameLength) {
            const auto thread = std::find_if(all.begin(), all.end(), [&r](const LeafRecord& t) {
                return t.type == r.type + 2 && t.id == r.id;
            });
            ASSERT_NE(thread, all.end());
            QByteArray threadNode = c.Node(thread->node);
            const int length = c.Length(threadNode, thread->at);
            threadNode.replace(thread->at, length, QByteArray(length, '\0'));
            c.Put(thread->node, threadNode);
            const auto isLost = [&r](const QString& line) {
                return line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1).toUInt() == r.id;
            };
            e->listing.removeIf(isLost);
            e->sums.removeIf(isLost);
        }
        return;
    }
    ADD_FAILURE() << "no record of type " << type;
}

// The root folder's record zeroed, its thread intact: the list names the
// volume by the thread, and the result names no new name, as none was given.
void RootRecordZeroed(Volume* v, Expect* e)
{
    const QString name = VolumeName(v->path);
    ASSERT_FALSE(name.isEmpty());
    Catalog c(&v->bytes, v->path);
    for (const LeafRecord& r : LeafRecords(c)) {
        if (r.type != 1 || r.id != 2)
            continue;
        QByteArray node = c.Node(r.node);
        node.replace(r.at, c.Length(node, r.at), QByteArray(c.Length(node, r.at), '\0'));
        c.Put(r.node, node);
        WriteBytes(v->path, v->bytes);
        EXPECT_EQ(OwnVolumeName(ImageDrive(v->path, 512)), name) << "the name the volume list shows";
        e->losses = QList<ItemLoss>();
        e->counts.foldersMade = 1;   // the root, from its thread
        e->more = [name](const QString& repaired) {
            EXPECT_EQ(OwnVolumeName(ImageDrive(repaired, 512)), name) << "the name after the repair";
        };
        return;
    }
    ADD_FAILURE() << "no root folder record";
}

// A file record of an ID no item holds and a new name, in the free space of a
// live leaf, its fork on a live file's blocks: what a deleted file leaves.
void StaleRecordOfUnusedId(Volume* v, Expect* e)
{
    Catalog c(&v->bytes, v->path);
    const quint32 files = Be32(v->bytes, 1024 + 32);
    const quint32 unused = Be32(v->bytes, 1024 + 64) + 50;
    const QList<LeafRecord> all = LeafRecords(c);
    const auto file = std::find_if(all.begin(), all.end(), [](const LeafRecord& r) { return r.type == 2 && r.id >= 16; });
    ASSERT_NE(file, all.end());
    const QByteArray fileNode = c.Node(file->node);
    QByteArray copy = fileNode.mid(file->at, c.Length(fileNode, file->at));
    qToBigEndian<quint16>(quint16(Be16(copy, 8) == 'Q' ? 'R' : 'Q'), copy.data() + 8);
    PutBe32(&copy, Catalog::Body(copy, 0) + 8, unused);
    for (const LeafRecord& r : all) {
        QByteArray node = c.Node(r.node);
        const QList<int> records = Catalog::Records(node);
        const int free = Be16(node, node.size() - 2 * (records.size() + 1));
        if (free + copy.size() > node.size() - 2 * (records.size() + 1))
            continue;
        node.replace(free, copy.size(), copy);
        c.Put(r.node, node);
        e->counts.droppedLeftovers = 1;
        e->more = [files](const QString& repaired) {
            EXPECT_EQ(Be32(ExistingFileContents(repaired), 1024 + 32), files) << "the header's file count";
        };
        return;
    }
    ADD_FAILURE() << "no leaf has room for a copy of a file's record";
}

// The second extent of the first overflow record of "many pieces.bin" (three
// blocks) counts `count` blocks.
void OverflowCountGarbled(Volume* v, Expect* e, quint32 count)
{
    const qint64 at = SecondOverflowCountAt(v, QStringLiteral("many pieces.bin"));
    ASSERT_GE(at, 0);
    ASSERT_EQ(Be32(v->bytes, int(at)), 3u) << "the record's second extent holds three blocks";
    PutBe32(&v->bytes, int(at), count);
    e->counts.extentCountsTaken = 1;
}

} // namespace

// A record whose node, key or fields are garbled comes back from what still
// reads (its slot, its thread, its item, the next overflow record's key); a
// record of a deleted item stays out.
TEST_F(RebuildDamage, WhatStillReadsIsPutBackAndNothingDamagedGoesIn)
{
    const DamageCase cases[] = {
        {"builder, 2048-byte blocks, undamaged", kPieces2048, {}},
        {"builder, 512-byte blocks, undamaged", kPieces512, {}},
        {"xorriso: a leaf whose descriptor reads as an index node", kXorriso,
         [](Volume* v, Expect* e) { LeafReadsAs(v, e, 0, 2); }},
        {"xorriso, 512-byte blocks: a leaf whose descriptor reads as an index node", kExact,
         [](Volume* v, Expect* e) { LeafReadsAs(v, e, 0, 2); }},
        {"xorriso: a leaf whose descriptor reads as the header node", kXorriso,
         [](Volume* v, Expect* e) { LeafReadsAs(v, e, 1, 0); }},
        {"xorriso, 512-byte blocks: a leaf whose descriptor reads as the header node", kExact,
         [](Volume* v, Expect* e) { LeafReadsAs(v, e, 1, 0); }},
        {"xorriso: a file thread's key name length reads 512", kXorriso,
         [](Volume* v, Expect* e) { ThreadKeyNameLengthGarbled(v, e, 4); }},
        {"xorriso, 512-byte blocks: a folder thread's key name length reads 512", kExact,
         [](Volume* v, Expect* e) { ThreadKeyNameLengthGarbled(v, e, 3); }},
        {"xorriso: a file record's key length garbled", kXorriso,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2); }},
        {"xorriso, 512-byte blocks: a file record's key length garbled", kExact,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2); }},
        {"xorriso, 512-byte blocks: a folder record's key length garbled", kExact,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 1); }},
        {"xorriso: a file record's key length garbled in a leaf whose offset table is lost", kXorriso,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2, AlsoLost::LeafTable); }},
        {"xorriso, 512-byte blocks: a file record's key length garbled in a leaf whose offset table is lost", kExact,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2, AlsoLost::LeafTable); }},
        {"xorriso: a file record's key length garbled, its thread zeroed", kXorriso,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2, AlsoLost::Thread); }},
        {"xorriso, 512-byte blocks: a file record's key length garbled, its thread zeroed", kExact,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2, AlsoLost::Thread); }},
        {"xorriso, 512-byte blocks: a file record's key length and name length garbled, its thread zeroed", kExact,
         [](Volume* v, Expect* e) { ItemKeyLengthGarbled(v, e, 2, AlsoLost::ThreadAndNameLength); }},
        {"xorriso: the root folder's record zeroed, its thread intact", kXorriso, RootRecordZeroed},
        {"xorriso, 512-byte blocks: the root folder's record zeroed, its thread intact", kExact, RootRecordZeroed},
        {"xorriso: a stale record of an unused ID on a live file's blocks", kXorriso, StaleRecordOfUnusedId},
        {"xorriso, 512-byte blocks: a stale record of an unused ID on a live file's blocks", kXorriso512,
         StaleRecordOfUnusedId},
        {"builder, 2048-byte blocks: an overflow extent's count reads 0", kPieces2048,
         [](Volume* v, Expect* e) { OverflowCountGarbled(v, e, 0); }},
        {"builder, 512-byte blocks: an overflow extent's count reads 0", kPieces512,
         [](Volume* v, Expect* e) { OverflowCountGarbled(v, e, 0); }},
        {"builder, 2048-byte blocks: an overflow extent's count reads 7 for 3", kPieces2048,
         [](Volume* v, Expect* e) { OverflowCountGarbled(v, e, 7); }},
        {"builder, 512-byte blocks: an overflow extent's count reads 7 for 3", kPieces512,
         [](Volume* v, Expect* e) { OverflowCountGarbled(v, e, 7); }},
    };
    for (const DamageCase& c : cases)
        Run(c);
}

namespace {

// The leaf record of an item's ID and type (record 1 or 2, thread 3 or 4).
LeafRecord RecordOf(const QList<LeafRecord>& all, quint32 id, quint16 type)
{
    for (const LeafRecord& r : all)
        if (r.id == id && r.type == type)
            return r;
    ADD_FAILURE() << "no record of type " << type << " for " << id;
    return {};
}

// The first user file of a folder, or of the root, whose leaf lists a record
// of the same folder after it.
LeafRecord FileWithNextInFolder(const Catalog& c, bool inRoot)
{
    const QList<LeafRecord> all = LeafRecords(c);
    for (int i = 0; i + 1 < all.size(); ++i) {
        const LeafRecord& r = all[i];
        if (r.type == 2 && r.id >= 16 && (r.parent == 2) == inRoot && all[i + 1].node == r.node
            && all[i + 1].type <= 2 && all[i + 1].parent == r.parent)
            return r;
    }
    ADD_FAILURE() << "no file with a neighbour of its folder";
    return {};
}

void ZeroWhereItLies(Catalog* c, const LeafRecord& r)
{
    QByteArray node = c->Node(r.node);
    node.replace(r.at, c->Length(node, r.at), QByteArray(c->Length(node, r.at), '\0'));
    c->Put(r.node, node);
}

void RemoveItem(Expect* e, quint32 id)
{
    const auto is = [id](const QString& line) {
        return line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), 1).toUInt() == id;
    };
    e->listing.removeIf(is);
    e->sums.removeIf(is);
}

// What else reads otherwise than it should, beside the lost file.
enum class CountGarbled { None, FileCountLow, FileCountLowByte, FileCountHigh, LeafCountLow, BothFileCountsLow,
                          FileCountAndLeafCountLow };

// A file of a folder, its record and its thread zeroed in their slots: it
// left no trace but the counts, and its folder's valence says where it was.
// One count may read wrong besides: the volume header's file count one low,
// its low byte zeroed, a byte of it 0xFF, the catalog header's leaf records
// one item low, or the file count one low in both volume headers (as a
// system that dropped the file would leave them). With the primary header's
// file count and the leaf records both one low, the witnesses split evenly:
// the file may be missing from its folder, and no more is said.
void FileLeftNoTrace(Volume* v, Expect* e, CountGarbled garbled)
{
    Catalog c(&v->bytes, v->path);
    const QList<LeafRecord> all = LeafRecords(c);
    const LeafRecord file = FileWithNextInFolder(c, false);
    ZeroWhereItLies(&c, file);
    ZeroWhereItLies(&c, RecordOf(all, file.id, 4));
    e->losses = QList<ItemLoss>{{PathOf(e->listing, file.id).section('/', 0, -2), LossKind::NoTrace}};
    RemoveItem(e, file.id);
    const quint32 files = Be32(v->bytes, 1024 + 32);
    switch (garbled) {
    case CountGarbled::None: break;
    case CountGarbled::FileCountLow: PutBe32(&v->bytes, 1024 + 32, files - 1); break;
    case CountGarbled::FileCountLowByte: v->bytes[1024 + 35] = 0; break;
    case CountGarbled::FileCountHigh: v->bytes[1024 + 34] = char(0xFF); break;
    case CountGarbled::LeafCountLow:
    case CountGarbled::FileCountAndLeafCountLow: {
        QByteArray head = c.Node(0);
        PutBe32(&head, 20, Be32(head, 20) - 2);
        c.Put(0, head);
        if (garbled == CountGarbled::FileCountAndLeafCountLow) {
            PutBe32(&v->bytes, 1024 + 32, files - 1);
            e->mayBeMissing = 1;
            e->mayBeMissingIn = QStringList{e->losses->first().path};
            e->losses = QList<ItemLoss>();
        }
        break;
    }
    case CountGarbled::BothFileCountsLow: {
        const int alternate = int(qint64(Be32(v->bytes, 1024 + 44)) * Be32(v->bytes, 1024 + 40) - 1024);
        ASSERT_EQ(v->bytes.mid(alternate, 2), QByteArray("H+")) << "the alternate header ends the image";
        ASSERT_EQ(Be32(v->bytes, alternate + 32), files);
        PutBe32(&v->bytes, 1024 + 32, files - 1);
        PutBe32(&v->bytes, alternate + 32, files - 1);
        break;
    }
    }
    ASSERT_TRUE(garbled != CountGarbled::FileCountLowByte || Be32(v->bytes, 1024 + 32) < files - 1);
}

// How a file's thread or key was garbled; the other is intact.
enum class Garbled {
    ThreadParentFolder,
    ThreadParentNone,
    ThreadNameUnit,
    KeyNameUnit,
    KeyParentFolder,
    KeyParentNone,
    KeyParentLaterFolder,
};

// A file of a folder last in its leaf, after one of its folder: a key of a
// later folder still sorts there.
LeafRecord LastOfLeafInFolder(const Catalog& c)
{
    const QList<LeafRecord> all = LeafRecords(c);
    for (int i = 1; i < all.size(); ++i) {
        const LeafRecord& r = all[i];
        if (r.type == 2 && r.id >= 16 && r.parent != 2 && all[i - 1].node == r.node && all[i - 1].type <= 2
            && all[i - 1].parent == r.parent && (i + 1 == all.size() || all[i + 1].node != r.node))
            return r;
    }
    ADD_FAILURE() << "no file last in its leaf after one of its folder";
    return {};
}

// A thread that names the root, a folder of none, or a name one unit off:
// the file's record, in its leaf's order, holds its place, and the file
// stays as it was; its thread is made anew. A key of a name one unit off or
// of another folder's ID, out of its leaf's order, or of a folder that does
// not exist, yields to the thread: the file stays as it was. So does a key
// of a later folder last in its leaf, where the order cannot tell but that
// folder's own file of the name, its thread agreeing, and the two folders'
// valences can. A thread of the root whose file is first in its leaf: the
// valences tell.
void FileGarbled(Volume* v, Expect* e, Garbled how)
{
    Catalog c(&v->bytes, v->path);
    const QList<LeafRecord> all = LeafRecords(c);
    const bool key = how >= Garbled::KeyNameUnit;
    const bool later = how == Garbled::KeyParentLaterFolder;
    const LeafRecord file = later ? LastOfLeafInFolder(c) : FileWithNextInFolder(c, how == Garbled::KeyParentFolder);
    // A folder of the root other than the file's; a later one for a key last in its leaf.
    quint32 other = 0;
    for (const LeafRecord& r : all)
        if (r.type == 1 && r.parent == 2 && r.id >= 16 && r.id != file.parent && other == 0 && (!later || r.id > file.parent))
            other = r.id;
    ASSERT_NE(other, 0u);
    const LeafRecord at = key ? file : RecordOf(all, file.id, 4);
    QByteArray node = c.Node(at.node);
    const int body = Catalog::Body(node, at.at);
    const int parentAt = key ? at.at + 2 : body + 4;
    const int nameAt = key ? at.at + 8 : body + 10;
    switch (how) {
    // The root holds no item of a folder's file names: the thread names a place of its own.
    case Garbled::ThreadParentFolder: PutBe32(&node, parentAt, 2); break;
    case Garbled::KeyParentFolder:
    case Garbled::KeyParentLaterFolder: PutBe32(&node, parentAt, other); break;
    case Garbled::ThreadParentNone:
    case Garbled::KeyParentNone: PutBe32(&node, parentAt, 0x00ABCDEF); break;
    case Garbled::ThreadNameUnit:
    case Garbled::KeyNameUnit: qToBigEndian<quint16>('Z', node.data() + nameAt); break;
    }
    c.Put(at.node, node);
    e->losses = QList<ItemLoss>();
    if (key)
        return;
    // The thread that disagrees with its record is made anew from the record.
    e->counts.threadsMade = 1;
    e->counts.droppedCopies = 1;
}

} // namespace

// An item whose record and thread are both gone is counted, by its folder,
// whatever one count of the volume says; an intact volume with one count
// garbled is left as it was (see the header count rows above).
TEST_F(RebuildDamage, AnItemThatLeftNoTraceIsCountedWhateverOneCountSays)
{
    const struct {
        const char* name;
        CountGarbled garbled;
    } shapes[] = {
        {"both counts right", CountGarbled::None},
        {"the header's file count one low", CountGarbled::FileCountLow},
        {"the header's file count's low byte zeroed", CountGarbled::FileCountLowByte},
        {"a byte of the header's file count 0xFF", CountGarbled::FileCountHigh},
        {"the catalog header's leaf records one item low", CountGarbled::LeafCountLow},
        {"the file count one low in both volume headers", CountGarbled::BothFileCountsLow},
        {"the primary header's file count and the catalog header's leaf records one low",
         CountGarbled::FileCountAndLeafCountLow},
    };
    for (const auto& shape : shapes)
        for (const int volume : {kXorriso, kXorriso512}) {
            const std::string name = std::string(volume == kXorriso ? "xorriso" : "xorriso, 512-byte blocks")
                                   + ": a file's record and thread zeroed, " + shape.name;
            const CountGarbled garbled = shape.garbled;
            Run({name.c_str(), volume, [garbled](Volume* v, Expect* e) { FileLeftNoTrace(v, e, garbled); }});
        }
}

// The result names an item moved only when it is in the lost-items folder;
// one as it was is not named.
TEST_F(RebuildDamage, OnlyItemsInTheLostItemsFolderAreMoved)
{
    const struct {
        const char* name;
        Garbled how;
    } shapes[] = {
        {"a file thread's parent the root", Garbled::ThreadParentFolder},
        {"a file thread's parent a folder of none", Garbled::ThreadParentNone},
        {"a file thread's name one unit off", Garbled::ThreadNameUnit},
        {"a file key's name one unit off", Garbled::KeyNameUnit},
        {"a root file key's parent another folder", Garbled::KeyParentFolder},
        {"a file key's parent a folder of none", Garbled::KeyParentNone},
        {"a file key's parent a later folder, the key last in its leaf", Garbled::KeyParentLaterFolder},
    };
    for (const auto& shape : shapes)
        for (const int volume : {kXorriso, kXorriso512}) {
            const std::string name = std::string(volume == kXorriso ? "xorriso" : "xorriso, 512-byte blocks") + ": "
                                   + shape.name;
            const Garbled how = shape.how;
            Run({name.c_str(), volume, [how](Volume* v, Expect* e) { FileGarbled(v, e, how); }});
        }
}

namespace {

// Where one unit of an item's name, one bit off, puts its key in its folder:
// onto another item's name, the key first in its leaf and that name in
// another leaf, where the order still holds; in order, the key first in its
// leaf, where the index node's key for the leaf tells.
enum class Off { InOrder, OutOfOrder, OntoNeighbour, OntoAnItemElsewhere, InOrderFirstInLeaf };

QString KeyNameAt(const QByteArray& leaf, int at)
{
    QString name;
    for (int i = 0; i < Be16(leaf, at + 6); ++i)
        name += QChar(Be16(leaf, at + 8 + 2 * i));
    return name;
}

// One unit of a file's or folder's name one bit off, in its record's key
// (`inKey`) or in its thread. A reading that sorts out of the leaf's order,
// or onto the key of another item whose thread agrees (one of a lower ID,
// which the newer item of a name would displace), is the garbled one, and
// the item stays as it was. One that still sorts between its neighbours
// leaves nothing to tell: the record's reading is kept and the result names
// the item with both.
void NameUnitOff(Volume* v, Expect* e, quint16 type, bool inKey, Off off)
{
    // The name, the unit garbled and what it reads then.
    struct Shape {
        QString name;
        int unit;
        QString reads;
    };
    const Shape files[] = {{"File12.txt", 9, "File12.txu"}, {"File12.txt", 0, "Gile12.txt"}, {"File13.txt", 5, "File12.txt"}};
    const Shape folders[] = {{"Folder 5", 6, "Folder!5"}, {"Folder 2", 0, "Golder 2"}, {"Folder 3", 7, "Folder 2"}};
    Catalog c(&v->bytes, v->path);
    const QList<LeafRecord> all = LeafRecords(c);
    // Of the items of that name, one whose leaf holds a neighbour of its
    // folder after it, and one before where the order is to hold; a key
    // taken by a neighbour tells wherever it lies.
    Shape shape;
    const auto fits = [&](const LeafRecord& r) {
        const QByteArray leaf = c.Node(r.node);
        const QList<int> records = Catalog::Records(leaf);
        const int slot = int(records.indexOf(r.at));
        const bool after = slot + 1 < records.size() && Catalog::Type(leaf, records[slot + 1]) <= 2
                        && Be32(leaf, records[slot + 1] + 2) == r.parent;
        if (r.type != type || r.id < 16)
            return false;
        const QString name = KeyNameAt(leaf, r.at);
        if (off == Off::InOrderFirstInLeaf) {
            // The last unit of a file name ("File7.txt" -> "File7.txu").
            shape = {name, int(name.size()) - 1, name.chopped(1) + QChar(name.back().unicode() ^ 1)};
            return slot == 0 && after && name.startsWith(QLatin1String("File")) && name.endsWith(QLatin1String(".txt"));
        }
        if (off != Off::OntoAnItemElsewhere) {
            shape = (type == 1 ? folders : files)[int(off)];
            return name == shape.name && (after || off == Off::OntoNeighbour) && (slot > 0 || off != Off::InOrder);
        }
        if (slot != 0 || !after)
            return false;
        const QString next = KeyNameAt(leaf, records[1]);
        const QString folder = r.parent == 2 ? QString() : PathOf(e->listing, r.parent) + '/';
        for (int unit = 0; unit < name.size(); ++unit) {
            QString reads = name;
            reads[unit] = QChar(reads[unit].unicode() ^ 1);
            if (e->listing.contains(QStringLiteral("r/r %1:\t%2").arg(r.id).arg(folder + name))
                && std::any_of(e->listing.begin(), e->listing.end(),
                               [&](const QString& l) { return l.endsWith('\t' + folder + reads) && l.startsWith("r/r"); })
                && reads.compare(next, Qt::CaseInsensitive) < 0) {
                shape = {name, unit, reads};
                return true;
            }
        }
        return false;
    };
    const auto item = std::find_if(all.begin(), all.end(), fits);
    ASSERT_NE(item, all.end()) << "no item of the shape with its neighbours in its leaf";
    const quint32 id = item->id;
    const LeafRecord garbled = inKey ? *item : RecordOf(all, id, quint16(type + 2));
    QByteArray node = c.Node(garbled.node);
    const int unitAt = (inKey ? garbled.at + 8 : Catalog::Body(node, garbled.at) + 10) + 2 * shape.unit;
    node[unitAt + 1] = char(node.at(unitAt + 1) ^ 1);
    c.Put(garbled.node, node);

    e->losses = QList<ItemLoss>();
    // A record that yields to its thread takes its key; else the thread is made anew.
    if (inKey && off != Off::InOrder)
        return;
    e->counts.threadsMade = 1;
    e->counts.droppedCopies = 1;
    if (off != Off::InOrder)
        return;
    const QString was = PathOf(e->listing, id);
    const QString other = was.section('/', 0, -2).isEmpty() ? shape.reads : was.section('/', 0, -2) + '/' + shape.reads;
    e->losses = QList<ItemLoss>{{inKey ? other : was, LossKind::KeptAs, inKey ? was : other}};
    if (!inKey)
        return;
    // The folder's items are under its kept name.
    for (QString& line : e->listing) {
        const QString path = line.section('\t', 1);
        if (path == was || path.startsWith(was + '/'))
            line = line.section('\t', 0, 0) + '\t' + other + path.mid(was.size());
    }
    e->listing.sort();
}

} // namespace

// No garbled unit of a name costs an intact item its place, and an item that
// the volume cannot tell the name of is named with both readings.
TEST_F(RebuildDamage, ARecordAndItsThreadThatDisagreeOnANameAreSettledByTheVolume)
{
    const struct {
        const char* name;
        Off off;
    } offs[] = {
        {"in its folder's order", Off::InOrder},
        {"out of its folder's order", Off::OutOfOrder},
        {"onto its neighbour's name", Off::OntoNeighbour},
        {"onto the name of an item in another leaf", Off::OntoAnItemElsewhere},
        {"in its folder's order, first in its leaf", Off::InOrderFirstInLeaf},
    };
    for (const quint16 type : {quint16(2), quint16(1)})
        for (const bool inKey : {true, false})
            for (const auto& off : offs)
                for (const int volume : {kXorriso, kXorriso512}) {
                    // The root holds too few folders for the last shapes.
                    if (type == 1 && off.off >= Off::OntoAnItemElsewhere)
                        continue;
                    const std::string name = std::string(volume == kXorriso ? "xorriso" : "xorriso, 512-byte blocks")
                                           + ": a unit of a " + (type == 1 ? "folder" : "file") + "'s name in its "
                                           + (inKey ? "record's key" : "thread") + " one bit off, " + off.name;
                    const Off how = off.off;
                    Run({name.c_str(), volume,
                         [type, inKey, how](Volume* v, Expect* e) { NameUnitOff(v, e, type, inKey, how); }});
                }
}
