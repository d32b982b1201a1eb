/*
 * Builds a complete HFS Plus or HFSX volume from a list of folders, files and hard links. Adding
 * items just records them; writing first turns hard links into link records and inodes, then sizes
 * the trees, hands out blocks in disk order, and builds the trees again with the real extents. The
 * bitmap and volume header follow once every place is known. The image is then written in a fixed
 * order, volume, journal, damage, because the journal copies blocks of the finished volume. One
 * layout object collects the places and is returned, with an error text when something failed.
 */
#include "HfsVolumeBuilder.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kVolumeTime = 3600000000u;   // 2018-01-29, every date of the volume
constexpr quint32 kRootParent = 1;
constexpr quint32 kExtentsFileId = 3;
constexpr quint32 kCatalogFileId = 4;
constexpr quint32 kAttributesFileId = 8;
constexpr int kExtentsPerRecord = 8;
constexpr quint16 kFolderMode = 0040755;
constexpr quint16 kFileMode = 0100644;
constexpr quint16 kThreadExists = 0x0002;
constexpr quint16 kHasLinkChain = 0x0020;
const char kPrivateFolder[] = "HFS+ Private Data";   // after four NUL characters

void Put16(QByteArray* b, int at, quint16 v) { qToBigEndian(v, b->data() + at); }
void Put32(QByteArray* b, int at, quint32 v) { qToBigEndian(v, b->data() + at); }
void Put64(QByteArray* b, int at, quint64 v) { qToBigEndian(v, b->data() + at); }

bool PowerOfTwo(quint32 v, quint32 low, quint32 high)
{
    // A power of two shares no bit with its predecessor: 4096 & 4095 is 0, 4097 & 4096 is not.
    // Zero would pass that test and is kept out by the lower limit.
    return v >= low && v <= high && (v & (v - 1)) == 0;
}

// Rounds up to whole units: 5000 bytes in 4096-byte blocks take 2, and 0 bytes take none. It also
// serves to turn a count of bits into bytes.
quint32 Blocks(quint64 bytes, quint32 blockSize)
{
    return quint32((bytes + blockSize - 1) / blockSize);
}

// A big-endian count of UTF-16 units, then the units as given. The count is 16 bits wide.
QByteArray Unicode(const QString& name)
{
    QByteArray b(2 + 2 * int(name.size()), '\0');
    Put16(&b, 0, quint16(name.size()));
    for (int i = 0; i < name.size(); ++i)
        Put16(&b, 2 + 2 * i, name[i].unicode());
    return b;
}

QByteArray CatalogKey(quint32 parent, const QString& name)
{
    QByteArray key(6, '\0');
    // The length leaves out its own two bytes but counts the parent and the name's length field: 6
    // + 2 * 5 = 16 for "a.txt", whose key takes 18 bytes.
    Put16(&key, 0, quint16(6 + 2 * name.size()));
    Put32(&key, 2, parent);
    return key.left(6) + Unicode(name);
}

// TN1150's case-insensitive order: letters folded to lower case, NUL after everything.
quint16 Folded(QChar c)
{
    return c.unicode() == 0 ? 0xFFFF : c.toLower().unicode();
}

bool NameLess(const QString& a, const QString& b, bool binary)
{
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        const quint16 x = binary ? a[i].unicode() : Folded(a[i]);
        const quint16 y = binary ? b[i].unicode() : Folded(b[i]);
        if (x != y)
            return x < y;
    }
    // When one name begins the other, the shorter comes first. The empty name of a thread record
    // therefore sorts ahead of the items in the same folder.
    return a.size() < b.size();
}

// The block count covers the whole fork, but the record has room for eight extents; the rest go to
// the overflow file. Unused slots stay zero, which ends the list for a reader.
void PutFork(QByteArray* b, int at, const HfsForkLayout& fork)
{
    Put64(b, at, fork.logicalSize);
    Put32(b, at + 12, fork.totalBlocks);
    for (int i = 0; i < fork.extents.size() && i < kExtentsPerRecord; ++i) {
        Put32(b, at + 16 + 8 * i, fork.extents[i].startBlock);
        Put32(b, at + 20 + 8 * i, fork.extents[i].blockCount);
    }
}

QByteArray FolderRecord(quint32 id, quint32 valence)
{
    QByteArray r(88, '\0');
    Put16(&r, 0, 1);
    Put16(&r, 2, kThreadExists);
    Put32(&r, 4, valence);
    Put32(&r, 8, id);
    // Five dates, at bytes 12, 16, 20, 24 and 28.
    for (int at = 12; at <= 28; at += 4)
        Put32(&r, at, kVolumeTime);
    Put16(&r, 42, kFolderMode);
    return r;
}

QByteArray FileRecord(quint32 id, const HfsForkLayout& fork, quint16 flags, quint32 special, const char* typeCreator)
{
    QByteArray r(248, '\0');
    Put16(&r, 0, 2);
    Put16(&r, 2, flags);
    Put32(&r, 8, id);
    for (int at = 12; at <= 28; at += 4)
        Put32(&r, at, kVolumeTime);
    Put16(&r, 42, kFileMode);
    // Holds the target's ID in a link record and the number of links in an inode; 0 for a plain
    // file.
    Put32(&r, 44, special);
    // Exactly eight bytes are read from the pointer, so a shorter string must not be passed.
    if (typeCreator)
        r.replace(48, 8, QByteArray(typeCreator, 8));
    // The data fork; the resource fork behind it, from byte 168, stays empty.
    PutFork(&r, 88, fork);
    return r;
}

// The record names the item and its parent, and is stored under the item's own ID, so a reader can
// get from an ID back to the name.
QByteArray ThreadRecord(bool folder, quint32 parent, const QString& name)
{
    QByteArray r(8, '\0');
    Put16(&r, 0, folder ? 3 : 4);
    Put32(&r, 4, parent);
    return r + Unicode(name);
}

// One catalog record before it is laid out.
struct CatalogRecord {
    quint32 parent;
    QString name;
    // 1 folder, 2 file, 3 folder thread, 4 file thread, as in the first two bytes of the data.
    quint16 type;
    quint32 cnid;
    QByteArray data;
};

// Hands out allocation blocks from the front, in order, leaving one free block
// between the extents of a fragmented fork.
class Allocator
{
public:
    explicit Allocator(quint32 first) : m_next(first) {}
    // Splits the blocks as evenly as possible, the first pieces taking the remainder. Ten blocks
    // in three fragments from block 5 give 5 to 8, 10 to 12 and 14 to 16. No blocks give no
    // extents and leave the position alone.
    QList<HfsExtent> Take(quint32 blocks, int fragments)
    {
        QList<HfsExtent> extents;
        const quint32 pieces = quint32(qMax(1, fragments));
        for (quint32 i = 0; i < pieces && blocks > 0; ++i) {
            const quint32 count = blocks / pieces + (i < blocks % pieces ? 1 : 0);
            if (count == 0)
                continue;
            // Without the gap the pieces would be contiguous and not really fragmented. Write
            // reserves one extra block for each gap, so the two must agree.
            if (!extents.isEmpty())
                ++m_next;   // the gap
            extents.append({m_next, count});
            m_next += count;
        }
        return extents;
    }
    quint32 next() const { return m_next; }

private:
    quint32 m_next;
};

HfsForkLayout Fork(const QList<HfsExtent>& extents, quint64 logicalSize)
{
    HfsForkLayout f;
    f.extents = extents;
    f.logicalSize = logicalSize;
    for (const HfsExtent& e : extents)
        f.totalBlocks += e.blockCount;
    return f;
}

// Blocks of a B-tree file of `nodes` nodes: whole nodes and whole blocks.
quint32 TreeBlocks(quint32 nodes, quint32 nodeSize, quint32 blockSize, int fragments)
{
    // With 8192-byte nodes and 4096-byte blocks a node takes 2 blocks; a node smaller than a block
    // gives 0, raised to 1.
    const quint32 perNode = qMax<quint32>(1, nodeSize / blockSize);
    // At least one block per fragment, or some extents would be empty. Three 8192-byte nodes in
    // 4096-byte blocks need 6, seven fragments raise that to 7, and the rounding below makes it 8,
    // or four whole nodes.
    quint32 blocks = qMax(Blocks(quint64(nodes) * nodeSize, blockSize), quint32(qMax(1, fragments)));
    return (blocks + perNode - 1) / perNode * perNode;
}

// Spreads the bytes over the extents in fork order. When they run out, the remaining blocks keep
// what the image already holds, which is zeros after the resize.
bool WriteFork(QFile* f, const HfsForkLayout& fork, quint32 blockSize, const QByteArray& bytes)
{
    qint64 done = 0;
    for (const HfsExtent& e : fork.extents) {
        if (done >= bytes.size())
            break;
        const qint64 n = qMin<qint64>(qint64(e.blockCount) * blockSize, bytes.size() - done);
        if (!f->seek(qint64(e.startBlock) * blockSize) || f->write(bytes.constData() + done, n) != n)
            return false;
        done += n;
    }
    return true;
}

// Extent records of the overflow file for the extents past a fork's first eight.
void OverflowRecords(quint32 fileId, const HfsForkLayout& fork, QList<HfsBTreeRecord>* records)
{
    // Blocks of the fork before the current extent; an overflow record's key needs this as its
    // start.
    quint32 fileBlock = 0;
    for (int i = 0; i < fork.extents.size(); ++i) {
        // A new record begins at extents 8, 16, 24 and so on. A fork of 12 extents of 2 blocks
        // gets one record, keyed by fork block 16, with 4 extents and 4 zeroed slots.
        if (i >= kExtentsPerRecord && (i - kExtentsPerRecord) % kExtentsPerRecord == 0) {
            QByteArray key(12, '\0');
            // The key length again leaves out its own two bytes: 10 for a key of 12.
            Put16(&key, 0, 10);
            Put32(&key, 4, fileId);   // data fork (0) at byte 2
            Put32(&key, 8, fileBlock);
            QByteArray data(8 * kExtentsPerRecord, '\0');
            for (int k = 0; k < kExtentsPerRecord && i + k < fork.extents.size(); ++k) {
                Put32(&data, 8 * k, fork.extents[i + k].startBlock);
                Put32(&data, 8 * k + 4, fork.extents[i + k].blockCount);
            }
            records->append({key, data});
        }
        fileBlock += fork.extents[i].blockCount;
    }
}

} // namespace

// Gives the place of the node's first byte. When nodes are larger than blocks, a node can continue
// in another extent, so later bytes need their own lookup.
quint64 HfsVolumeLayout::NodeOffset(const HfsForkLayout& fork, quint32 nodeSize, quint32 node) const
{
    return ForkOffset(fork, quint64(node) * nodeSize);
}

// Walks the extents, taking off the length of each one passed. With 4096-byte blocks and extents
// of 1 block at 10 and 2 at 20, fork byte 5000 is byte 904 of the second: 20 * 4096 + 904 = 82824.
quint64 HfsVolumeLayout::ForkOffset(const HfsForkLayout& fork, quint64 forkByte) const
{
    quint64 at = forkByte;
    for (const HfsExtent& e : fork.extents) {
        const quint64 length = quint64(e.blockCount) * blockSize;
        if (at < length)
            return quint64(e.startBlock) * blockSize + at;
        at -= length;
    }
    // Past the fork's end. Zero cannot be a real answer, since block 0 belongs to the volume's
    // head and is not given to a fork.
    return 0;
}

// Returns the first match in catalog order, with type 0 matching every type. The pointer leads
// into this layout's list, so it is valid as long as the layout lives and the list is unchanged.
const HfsCatalogPlace* HfsVolumeLayout::Record(const QString& name, quint16 recordType) const
{
    for (const HfsCatalogPlace& p : catalogRecords)
        if (p.name == name && (recordType == 0 || p.recordType == recordType))
            return &p;
    return nullptr;
}

quint32 HfsVolumeBuilder::Add(HfsCatalogItem item)
{
    // IDs rise in the order of the calls, so the same calls on a new builder give the same IDs.
    item.id = m_nextId++;
    m_entries.append(item);
    return item.id;
}

quint32 HfsVolumeBuilder::AddFolder(quint32 parent, const QString& name)
{
    return Add({0, parent, name, true, {}, 1, 0, false, false});
}

quint32 HfsVolumeBuilder::AddFile(quint32 parent, const QString& name, const QByteArray& data, int fragments)
{
    return Add({0, parent, name, false, data, fragments, 0, false, false});
}

quint32 HfsVolumeBuilder::AddHardLink(quint32 parent, const QString& name, quint32 fileId)
{
    // The target's ID travels in the special field until ResolveHardLinks gives the target its
    // inode form.
    return Add({0, parent, name, false, {}, 1, fileId, true, false});
}

namespace {

// Called twice by Write: first with no forks, for the sizes, then with the real ones. A record's
// length does not depend on its extents, so both calls lead to the same node count.
QList<CatalogRecord> CatalogRecords(const QList<HfsCatalogItem>& items, const QString& volumeName,
                                    const QMap<quint32, HfsForkLayout>& forks, bool binary)
{
    // Direct children per folder, counted beforehand because a folder's record may be made before
    // its children are seen.
    QHash<quint32, quint32> valence;
    for (const HfsCatalogItem& i : items)
        ++valence[i.parent];
    QList<CatalogRecord> records = {
        {kRootParent, volumeName, 1, HfsVolumeBuilder::kRootFolder,
         FolderRecord(HfsVolumeBuilder::kRootFolder, valence.value(HfsVolumeBuilder::kRootFolder))},
        {HfsVolumeBuilder::kRootFolder, QString(), 3, HfsVolumeBuilder::kRootFolder,
         ThreadRecord(true, kRootParent, volumeName)}};
    for (const HfsCatalogItem& i : items) {
        const quint16 flags = kThreadExists | (i.link || i.inode ? kHasLinkChain : 0);
        records.append({i.parent, i.name, quint16(i.folder ? 1 : 2), i.id,
                        i.folder ? FolderRecord(i.id, valence.value(i.id))
                                 : FileRecord(i.id, forks.value(i.id), flags, i.special,
                                              i.link ? "hlnkhfs+" : nullptr)});
        // The thread's key is the item's own ID with an empty name, unlike the record above, which
        // is keyed by parent and name.
        records.append({i.id, QString(), quint16(i.folder ? 3 : 4), i.id, ThreadRecord(i.folder, i.parent, i.name)});
    }
    // A B-tree is searched by key order, so the records are sorted by parent ID, then by name. The
    // later steps rely on this order too.
    std::stable_sort(records.begin(), records.end(), [binary](const CatalogRecord& a, const CatalogRecord& b) {
        if (a.parent != b.parent)
            return a.parent < b.parent;
        return NameLess(a.name, b.name, binary);
    });
    return records;
}

HfsBTree CatalogTree(const QList<CatalogRecord>& records, const HfsVolumeOptions& o, quint32 minNodes)
{
    QList<HfsBTreeRecord> tree;
    for (const CatalogRecord& r : records)
        tree.append({CatalogKey(r.parent, r.name), r.data});
    HfsBTreeOptions options;
    options.header.nodeSize = o.catalogNodeSize;
    options.header.maxKeyLength = 516;
    // Tells readers how names are compared, binary for HFSX and case-folded otherwise. It must
    // agree with the order the records were sorted in, which depends on the same option.
    options.header.keyCompareType = o.hfsx ? 0xBC : 0xCF;
    options.header.attributes = 6;   // big keys, variable-length index keys
    options.maxRecordsPerLeaf = o.maxRecordsPerLeaf;
    options.minNodes = minNodes;
    return BuildBTree(tree, options);
}

HfsBTree ExtentsTree(QList<HfsBTreeRecord> records, quint32 nodeSize, quint32 minNodes)
{
    // Ordered by file ID, then by start block, read back from the big-endian key. The fork type is
    // left out of the comparison because every record here is for a data fork.
    std::sort(records.begin(), records.end(), [](const HfsBTreeRecord& a, const HfsBTreeRecord& b) {
        const auto id = [](const HfsBTreeRecord& r) { return qFromBigEndian<quint32>(r.key.constData() + 4); };
        const auto start = [](const HfsBTreeRecord& r) { return qFromBigEndian<quint32>(r.key.constData() + 8); };
        return id(a) != id(b) ? id(a) < id(b) : start(a) < start(b);
    });
    HfsBTreeOptions options;
    options.header.nodeSize = nodeSize;
    options.header.maxKeyLength = 10;
    options.header.attributes = 2;   // big keys
    options.minNodes = minNodes;
    return BuildBTree(records, options);
}

// A tree without records, so that the volume has a valid but empty attributes file.
HfsBTree AttributesTree(quint32 nodeSize, quint32 minNodes)
{
    HfsBTreeOptions options;
    options.header.nodeSize = nodeSize;
    options.header.maxKeyLength = 266;
    options.header.attributes = 6;
    options.minNodes = minNodes;
    return BuildBTree({}, options);
}

// Takes the counts and forks from the layout, so it must run after the blocks are placed and the
// free ones counted.
QByteArray VolumeHeader(const HfsVolumeOptions& o, const HfsVolumeLayout& l, quint32 nextId)
{
    QByteArray h(512, '\0');
    h.replace(0, 2, o.hfsx ? "HX" : "H+");
    Put16(&h, 2, o.hfsx ? 5 : 4);
    quint32 attributes = 1u << 8;   // unmounted cleanly
    // Bit 13 marks the volume as journaled. Without it a reader has no reason to follow the info
    // block number at byte 12, which is 0 when there is no journal.
    if (o.journal)
        attributes |= 1u << 13;
    Put32(&h, 4, attributes);
    h.replace(8, 4, o.journal ? "HFSJ" : "10.0");
    Put32(&h, 12, l.journal.infoBlock);
    for (int at = 16; at <= 28; at += 4)
        Put32(&h, at, kVolumeTime);
    Put32(&h, 32, l.fileCount);
    Put32(&h, 36, l.folderCount);
    Put32(&h, 40, l.blockSize);
    Put32(&h, 44, l.totalBlocks);
    Put32(&h, 48, l.freeBlocks);
    Put32(&h, 52, l.totalBlocks - l.freeBlocks);
    Put32(&h, 56, 65536);
    Put32(&h, 60, 65536);
    Put32(&h, 64, nextId);
    Put32(&h, 68, 1);
    Put64(&h, 72, 1);   // MacRoman names
    // The forks are 80 bytes apart; the fifth, the startup file at 432, stays zero. A volume
    // without an attributes file gets an empty fork at 352.
    PutFork(&h, 112, l.allocationFile);
    PutFork(&h, 192, l.extentsFile);
    PutFork(&h, 272, l.catalogFile);
    PutFork(&h, 352, l.attributesFile);
    return h;
}

QString OptionsError(const HfsVolumeOptions& o)
{
    // A block must hold at least one whole sector, so 512-byte blocks with 4096-byte sectors are
    // refused.
    if (!PowerOfTwo(o.blockSize, 512, 1u << 30) || o.blockSize < o.sectorSize)
        return QStringLiteral("block size: a power of two from 512 and the sector size on");
    if (o.sectorSize != 512 && o.sectorSize != 4096)
        return QStringLiteral("sector size: 512 or 4096");
    for (quint32 n : {o.catalogNodeSize, o.extentsNodeSize, o.attributesNodeSize})
        if (!PowerOfTwo(n, 512, 32768))
            return QStringLiteral("node size: a power of two from 512 to 32768");
    // The sector size is known to be 512 or 4096 by now, so the remainder cannot divide by zero.
    if (o.journal && (o.journal->blhdrSize % o.sectorSize || o.journal->blhdrSize == 0))
        return QStringLiteral("block list header size: a multiple of the sector size");
    return {};
}

// Hard links: the target moves into the private folder as "iNode<id>" and each
// of its names, the first one too, becomes a link record with an ID of its own.
QList<HfsCatalogItem> ResolveHardLinks(const QList<HfsCatalogItem>& entries, quint32* nextId)
{
    QHash<quint32, quint32> links;
    for (const HfsCatalogItem& e : entries)
        if (e.link)
            ++links[e.special];
    // The private folder takes an ID when there is at least one link; otherwise the volume has no
    // such folder.
    const quint32 privateId = links.isEmpty() ? 0 : (*nextId)++;
    QList<HfsCatalogItem> items;
    for (HfsCatalogItem i : entries) {
        // Say file 16 has one link, 17, and the next ID is 18. The private folder becomes 18, the
        // file's old name a link record 19 pointing at 16, and the file itself keeps ID 16 and its
        // data as "iNode16" with a link count of 2.
        if (!i.link && links.contains(i.id)) {
            items.append({(*nextId)++, i.parent, i.name, false, {}, 1, i.id, true, false});
            i.parent = privateId;
            i.name = QStringLiteral("iNode%1").arg(i.id);
            i.inode = true;
            // The links added by the caller plus the one just made from the file's first name.
            i.special = links.value(i.id) + 1;
        }
        items.append(i);
    }
    if (privateId)
        items.append({privateId, HfsVolumeBuilder::kRootFolder, QString(4, QChar(0)) + QLatin1String(kPrivateFolder),
                      true, {}, 1, 0, false, false});
    return items;
}

// The bytes of the extents, catalog and attributes files.
struct TreeBytes {
    QByteArray extents, catalog, attributes;
};

// Writes the laid-out volume, then its journal, then the damage asked for;
// returns what failed, or nothing.
QString WriteImage(const QString& path, const HfsVolumeOptions& o, const QList<HfsCatalogItem>& items,
                   const QByteArray& bitmap, const TreeBytes& trees, HfsVolumeLayout* l)
{
    const quint32 bs = o.blockSize;
    QFile f(path);
    // The chain stops at the first failure, so the error text below belongs to the step that
    // failed. Resizing first gives the image its full length and zeros wherever nothing is
    // written.
    bool ok = f.open(QIODevice::ReadWrite | QIODevice::Truncate) && f.resize(qint64(l->volumeBytes))
        && f.seek(1024) && f.write(l->header) == 512 && f.seek(qint64(l->alternateHeaderOffset))
        && f.write(l->header) == 512 && WriteFork(&f, l->allocationFile, bs, bitmap)
        && WriteFork(&f, l->extentsFile, bs, trees.extents) && WriteFork(&f, l->catalogFile, bs, trees.catalog)
        && WriteFork(&f, l->attributesFile, bs, trees.attributes);
    // Folders and link records own no blocks; an inode's data is written here under its file ID.
    for (const HfsCatalogItem& i : items)
        if (ok && !i.folder && !i.link)
            ok = WriteFork(&f, l->files.value(i.id), bs, i.data);
    // The journal comes after the volume's contents because blocks without data of their own are
    // read back from this image.
    if (ok && o.journal) {
        // The info block fills a whole allocation block: flags at 0, the journal's byte offset at
        // 36 and its size at 44.
        QByteArray info(int(bs), '\0');
        Put32(&info, 0, o.journal->infoFlags);
        Put64(&info, 36, l->journal.offset);
        Put64(&info, 44, l->journal.size);
        ok = f.seek(qint64(l->journal.infoBlockOffset)) && f.write(info) == info.size();
        QString error;
        if (ok && !WriteJournal(&f, *o.journal, o.sectorSize, &l->journal, &error))
            return error;
    }
    // Zeroing waits until the journal is written, so the copies in it still hold the good header.
    const QByteArray zeros(512, '\0');
    if (ok && o.zeroPrimaryHeader)
        ok = f.seek(1024) && f.write(zeros) == 512;
    if (ok && o.zeroAlternateHeader)
        ok = f.seek(qint64(l->alternateHeaderOffset)) && f.write(zeros) == 512;
    return ok ? QString() : QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
}

} // namespace

HfsVolumeLayout HfsVolumeBuilder::Write(const QString& path) const
{
    const HfsVolumeOptions& o = m_options;
    HfsVolumeLayout l;
    l.error = OptionsError(o);
    if (!l.error.isEmpty())
        return l;
    const quint32 bs = o.blockSize;
    l.blockSize = bs;
    l.sectorSize = o.sectorSize;

    // A local copy, since Write leaves the builder unchanged; writing the same builder again hands
    // out the same extra IDs.
    quint32 nextId = m_nextId;
    const QList<HfsCatalogItem> items = ResolveHardLinks(m_entries, &nextId);
    // The root folder is not among the items and so is not counted; the private folder is.
    for (const HfsCatalogItem& i : items)
        ++(i.folder ? l.folderCount : l.fileCount);

    // Sizes first: the trees' node counts do not depend on where things go.
    const auto dataBlocks = [bs](const HfsCatalogItem& i) {
        // An empty file in one piece gets no blocks. Otherwise every fragment gets at least one:
        // 5000 bytes in 4096-byte blocks need 2, but five fragments raise that to 5.
        const quint32 blocks = Blocks(quint64(i.data.size()), bs);
        return blocks == 0 && i.fragments <= 1 ? 0u : qMax(blocks, quint32(qMax(1, i.fragments)));
    };
    // The first eight extents fit in the fork itself: 8 give no overflow record, 9 to 16 give one,
    // 17 give two.
    const auto overflowRecords = [](int extents) { return extents > kExtentsPerRecord ? (extents - 1) / kExtentsPerRecord : 0; };
    int overflowCount = overflowRecords(o.catalogFragments) + (o.attributesFile ? overflowRecords(o.attributesFragments) : 0);
    // Blocks needed between the bitmap and the tail, including the gap blocks that Allocator
    // leaves between fragments.
    quint32 span = 0;
    for (const HfsCatalogItem& i : items) {
        if (!i.folder && !i.link) {
            overflowCount += overflowRecords(i.fragments);
            span += dataBlocks(i) + quint32(qMax(0, i.fragments - 1)) * (dataBlocks(i) > 0);
        }
    }
    // Stand in for overflow records that cannot be made before the extents are placed. The 12-byte
    // keys and 64-byte data match the real ones in size, so the tree needs as many nodes.
    const QList<HfsBTreeRecord> placeholder(overflowCount, HfsBTreeRecord{QByteArray(12, '\0'), QByteArray(64, '\0')});
    const quint32 extentsBlocks = TreeBlocks(ExtentsTree(placeholder, o.extentsNodeSize, 0).header.totalNodes,
                                             o.extentsNodeSize, bs, 1);
    // Built here just for its node count, with empty forks in the file records.
    const quint32 catalogBlocks = TreeBlocks(
        CatalogTree(CatalogRecords(items, o.volumeName, {}, o.hfsx), o, 0).header.totalNodes + o.extraCatalogNodes,
        o.catalogNodeSize, bs, o.catalogFragments);
    const quint32 attributesBlocks = o.attributesFile ? TreeBlocks(1, o.attributesNodeSize, bs, o.attributesFragments) : 0;
    // One block for the info block, then the journal area itself.
    const quint32 journalBlocks = o.journal ? 1 + Blocks(o.journal->size, bs) : 0;
    span += journalBlocks + extentsBlocks + catalogBlocks + quint32(qMax(0, o.catalogFragments - 1));
    if (o.attributesFile)
        span += attributesBlocks + quint32(qMax(0, o.attributesFragments - 1));
    // The head covers the 1024 reserved bytes and the 512-byte header: 3 blocks of 512 bytes, or 1
    // of 4096. The tail covers the last 1024 bytes, where the alternate header lies.
    const quint32 head = Blocks(1536, bs);
    const quint32 tail = Blocks(1024, bs);
    quint32 total = 0, bitmapBlocks = 1;
    // The bitmap is part of the total it describes, so the two are worked out in turns. With
    // 4096-byte blocks one bitmap block covers 32768 blocks; a total of 32769 needs 4097 bytes and
    // so a second block.
    for (int round = 0; round < 4; ++round) {
        total = qMax(o.minTotalBlocks, head + bitmapBlocks + span + o.freeBlocks + tail);
        bitmapBlocks = Blocks(Blocks(total, 8), bs);
    }
    total = qMax(o.minTotalBlocks, head + bitmapBlocks + span + o.freeBlocks + tail);
    l.totalBlocks = total;
    l.volumeBytes = quint64(total) * bs;
    l.alternateHeaderOffset = l.volumeBytes - 1024;

    // Then places, in disk order.
    Allocator alloc(head);
    // Head and tail are not handed out by the allocator, so they are entered by hand; otherwise
    // the bitmap would show them as free.
    QList<HfsExtent> used = {{0, head}, {total - tail, tail}};
    // Records each extent for the bitmap as it is handed out. The order of the calls below is the
    // order on disk.
    const auto take = [&](quint32 blocks, int fragments) {
        const QList<HfsExtent> e = alloc.Take(blocks, fragments);
        used += e;
        return e;
    };
    l.allocationFile = Fork(take(bitmapBlocks, 1), quint64(bitmapBlocks) * bs);
    if (o.journal) {
        l.journal.infoBlock = take(1, 1).value(0).startBlock;
        l.journal.infoBlockOffset = quint64(l.journal.infoBlock) * bs;
        l.journal.offset = quint64(take(journalBlocks - 1, 1).value(0).startBlock) * bs;
        l.journal.size = o.journal->size;
    }
    // Asked for in one piece, as the extents file has no overflow records of its own to hold
    // further extents.
    l.extentsFile = Fork(take(extentsBlocks, 1), quint64(extentsBlocks) * bs);
    l.catalogFile = Fork(take(catalogBlocks, o.catalogFragments), quint64(catalogBlocks) * bs);
    if (o.attributesFile)
        l.attributesFile = Fork(take(attributesBlocks, o.attributesFragments), quint64(attributesBlocks) * bs);
    for (const HfsCatalogItem& i : items)
        if (!i.folder && !i.link)
            l.files.insert(i.id, Fork(take(dataBlocks(i), i.fragments), quint64(i.data.size())));

    // Possible only now, when the forks have their extents.
    QList<HfsBTreeRecord> overflow;
    OverflowRecords(kCatalogFileId, l.catalogFile, &overflow);
    OverflowRecords(kAttributesFileId, l.attributesFile, &overflow);
    for (auto it = l.files.cbegin(); it != l.files.cend(); ++it)
        OverflowRecords(it.key(), it.value(), &overflow);
    // The minimum node count is what the reserved fork holds, which may be more than the records
    // need: one 8192-byte block holds two 4096-byte nodes.
    const HfsBTree extents = ExtentsTree(overflow, o.extentsNodeSize, quint32(l.extentsFile.logicalSize / o.extentsNodeSize));
    const QList<CatalogRecord> records = CatalogRecords(items, o.volumeName, l.files, o.hfsx);
    const HfsBTree catalog = CatalogTree(records, o, quint32(l.catalogFile.logicalSize / o.catalogNodeSize));
    // Without an attributes file the fork is empty, so these bytes have no extent to go to and are
    // not written.
    const HfsBTree attributes = AttributesTree(o.attributesNodeSize, quint32(l.attributesFile.logicalSize / o.attributesNodeSize));
    l.extentsTree = extents.header;
    l.catalogTree = catalog.header;
    l.attributesTree = attributes.header;
    l.catalogIndexNodes = catalog.indexNodes;
    // Pairs record k with place k, so the records must stay in the order in which they were given
    // to the tree.
    for (int k = 0; k < records.size(); ++k) {
        const HfsCatalogPlace p{records[k].parent, records[k].name, records[k].type, records[k].cnid, catalog.places[k],
                                l.ForkOffset(l.catalogFile, quint64(catalog.places[k].node) * o.catalogNodeSize
                                                                + catalog.places[k].offset)};
        l.catalogRecords.append(p);
    }

    // One bit per block, highest bit first: block 10 is byte 1, mask 0x80 >> 2 = 0x20. Gap blocks
    // were not recorded as used and stay clear.
    QByteArray bitmap(int(l.allocationFile.logicalSize), '\0');
    quint32 inUse = 0;
    for (const HfsExtent& e : used)
        for (quint32 b = e.startBlock; b < e.startBlock + e.blockCount; ++b, ++inUse)
            bitmap[int(b / 8)] = char(bitmap[int(b / 8)] | (0x80 >> (b % 8)));
    // The extents do not overlap, so each used block was counted once. The volume header needs
    // this number and is made after it.
    l.freeBlocks = total - inUse;
    l.header = VolumeHeader(o, l, nextId);

    // The layout is passed on for writing as well, because the journal adds its transaction
    // offsets to it.
    l.error = WriteImage(path, o, items, bitmap, {extents.bytes, catalog.bytes, attributes.bytes}, &l);
    return l;
}
