#include "BTreeCheck.h"

#include "repair/engine/CatalogNameOrder.h"

#include <QSet>
#include <QtEndian>

namespace {

quint16 U16(const QByteArray& b, qint64 at) { return qFromBigEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, qint64 at) { return qFromBigEndian<quint32>(b.constData() + at); }

struct Reader {
    const QByteArray& tree;
    quint32 nodeSize = 0;
    quint32 nodeCount = 0;
    BTreeCheck& out;

    void Fault(const QString& s) { out.faults << s; }

    QByteArray Node(quint32 n) const { return tree.mid(qint64(n) * nodeSize, nodeSize); }

    // Offsets of the node's records and its free-space offset, checked.
    QList<quint16> Offsets(const QByteArray& node, quint32 n)
    {
        const quint16 count = U16(node, 10);
        QList<quint16> offs;
        if (14u + 2u * (count + 1u) > nodeSize) {
            Fault(QStringLiteral("node %1: %2 records cannot fit").arg(n).arg(count));
            return offs;
        }
        for (quint16 i = 0; i <= count; ++i)
            offs << U16(node, nodeSize - 2 * (i + 1));
        for (int i = 0; i < offs.size(); ++i) {
            const quint16 limit = quint16(nodeSize - 2 * (count + 1));
            if (offs[i] < 14 || offs[i] > limit || (i > 0 && offs[i] <= offs[i - 1]))
                Fault(QStringLiteral("node %1: offset %2 is %3").arg(n).arg(i).arg(offs[i]));
        }
        return offs;
    }
};

int CompareKeys(const BTreeKeyCompare& compare, const QByteArray& a, const QByteArray& b)
{
    return compare(reinterpret_cast<const uchar*>(a.constData()), reinterpret_cast<const uchar*>(b.constData()));
}

} // namespace

BTreeKeyCompare CatalogKeyCompare(quint8 keyCompareType)
{
    return [keyCompareType](const uchar* a, const uchar* b) {
        auto name = [](const uchar* k) {
            QString s(qFromBigEndian<quint16>(k + 6), Qt::Uninitialized);
            for (int i = 0; i < s.size(); ++i)
                s[i] = QChar(qFromBigEndian<quint16>(k + 8 + 2 * i));
            return s;
        };
        return CompareCatalogKeys(qFromBigEndian<quint32>(a + 2), name(a), qFromBigEndian<quint32>(b + 2), name(b),
                                  keyCompareType);
    };
}

quint32 CatalogKeyParent(const QByteArray& record) { return U32(record, 2); }

QString CatalogKeyName(const QByteArray& record)
{
    QString s(U16(record, 6), Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        s[i] = QChar(U16(record, 8 + 2 * i));
    return s;
}

BTreeCheck CheckBTree(const QByteArray& tree, const BTreeKeyCompare& compare)
{
    BTreeCheck out;
    if (tree.size() < 512) {
        out.faults << QStringLiteral("no header node");
        return out;
    }
    Reader r{tree, U16(tree, 32), 0, out};
    if (r.nodeSize < 512 || (r.nodeSize & (r.nodeSize - 1)) || tree.size() % r.nodeSize) {
        out.faults << QStringLiteral("node size %1 for a file of %2 bytes").arg(r.nodeSize).arg(tree.size());
        return out;
    }
    r.nodeCount = quint32(tree.size() / r.nodeSize);
    const QByteArray header = r.Node(0);
    if (qint8(header[8]) != 1 || header[9] != 0 || U16(header, 10) != 3)
        r.Fault(QStringLiteral("node 0 is not a header node"));
    const QList<quint16> hoffs = r.Offsets(header, 0);
    if (hoffs != QList<quint16>{14, 120, 248, quint16(r.nodeSize - 8)})
        r.Fault(QStringLiteral("header offsets table"));
    out.depth = U16(header, 14);
    out.root = U32(header, 16);
    const quint32 leafRecords = U32(header, 20), firstLeaf = U32(header, 24), lastLeaf = U32(header, 28);
    const quint32 totalNodes = U32(header, 36), freeNodes = U32(header, 40);

    // Walk down from the root, level by level, left to right.
    QSet<quint32> used{0};
    QList<QList<quint32>> levels;
    QList<quint32> level;
    QList<QByteArray> levelKeys;   // the key each node of `level` is indexed by
    if (out.root != 0)
        level << out.root;
    levelKeys << QByteArray();
    for (int height = out.depth; height >= 1 && !level.isEmpty(); --height) {
        QList<quint32> next;
        QList<QByteArray> nextKeys;
        QByteArray previousKey;
        for (int i = 0; i < level.size(); ++i) {
            const quint32 n = level[i];
            if (n == 0 || n >= r.nodeCount || used.contains(n)) {
                r.Fault(QStringLiteral("node %1 out of the file or reached twice").arg(n));
                return out;
            }
            used << n;
            const QByteArray node = r.Node(n);
            const qint8 kind = qint8(node[8]);
            if (node[9] != height || kind != (height == 1 ? -1 : 0))
                r.Fault(QStringLiteral("node %1: kind %2 height %3, expected height %4").arg(n).arg(kind).arg(int(node[9])).arg(height));
            const QList<quint16> offs = r.Offsets(node, n);
            for (int k = 0; k + 1 < offs.size(); ++k) {
                const QByteArray record = node.mid(offs[k], offs[k + 1] - offs[k]);
                const quint16 keyLength = U16(record, 0);
                if (keyLength + 2 > record.size()) {
                    r.Fault(QStringLiteral("node %1 record %2: key overruns it").arg(n).arg(k));
                    continue;
                }
                const QByteArray key = record.left(2 + keyLength);
                if (k == 0 && !levelKeys[i].isEmpty() && key != levelKeys[i])
                    r.Fault(QStringLiteral("node %1: first key differs from its index record").arg(n));
                if (!previousKey.isEmpty() && CompareKeys(compare, previousKey, key) >= 0)
                    r.Fault(QStringLiteral("node %1 record %2: key not above the one before").arg(n).arg(k));
                previousKey = key;
                if (height == 1) {
                    out.records << BTreeLeafRecord{n, record};
                } else if (record.size() >= key.size() + 4) {
                    next << U32(record, key.size());
                    nextKeys << key;
                } else {
                    r.Fault(QStringLiteral("node %1 record %2: no child pointer").arg(n).arg(k));
                }
            }
            const quint32 fLink = U32(node, 0), bLink = U32(node, 4);
            const quint32 wantF = i + 1 < level.size() ? level[i + 1] : 0, wantB = i > 0 ? level[i - 1] : 0;
            if (fLink != wantF || bLink != wantB)
                r.Fault(QStringLiteral("node %1: links %2/%3, expected %4/%5").arg(n).arg(fLink).arg(bLink).arg(wantF).arg(wantB));
        }
        levels << level;
        level = next;
        levelKeys = nextKeys;
    }
    if (!level.isEmpty())
        r.Fault(QStringLiteral("the tree goes deeper than treeDepth %1").arg(out.depth));
    if (!levels.isEmpty()) {
        out.leaves = levels.last();
        if (out.depth >= 1 && (out.leaves.first() != firstLeaf || out.leaves.last() != lastLeaf))
            r.Fault(QStringLiteral("first/last leaf %1/%2").arg(firstLeaf).arg(lastLeaf));
    }
    if (quint32(out.records.size()) != leafRecords)
        r.Fault(QStringLiteral("leafRecords %1, the leaves hold %2").arg(leafRecords).arg(out.records.size()));

    // The map: the header's map record, then the map nodes its fLink chains.
    QByteArray bits = header.mid(248, r.nodeSize - 256);
    for (quint32 m = U32(header, 0); m != 0; ) {
        if (m >= r.nodeCount || used.contains(m)) {
            r.Fault(QStringLiteral("map node %1 out of the file or reached twice").arg(m));
            break;
        }
        used << m;
        ++out.mapNodes;
        const QByteArray node = r.Node(m);
        if (qint8(node[8]) != 2 || U16(node, 10) != 1)
            r.Fault(QStringLiteral("node %1 is not a map node").arg(m));
        const QList<quint16> offs = r.Offsets(node, m);
        if (offs.size() == 2)
            bits += node.mid(offs[0], offs[1] - offs[0]);
        m = U32(node, 0);
    }
    out.nodes = quint32(used.size());
    for (quint32 n = 0; n < quint32(bits.size()) * 8; ++n) {
        const bool bit = uchar(bits[int(n / 8)]) & (0x80 >> (n % 8));
        if (bit != used.contains(n)) {
            r.Fault(QStringLiteral("map bit of node %1 is %2").arg(n).arg(bit));
            break;
        }
    }
    if (quint64(bits.size()) * 8 < totalNodes)
        r.Fault(QStringLiteral("the map covers %1 of %2 nodes").arg(bits.size() * 8).arg(totalNodes));
    if (totalNodes < out.nodes || freeNodes != totalNodes - out.nodes)
        r.Fault(QStringLiteral("totalNodes %1, freeNodes %2, %3 in use").arg(totalNodes).arg(freeNodes).arg(out.nodes));
    return out;
}
