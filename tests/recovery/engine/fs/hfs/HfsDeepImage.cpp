#include "HfsDeepImage.h"
#include "HfsTestVolume.h"
#include "../ResultListing.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>

#include <gtest/gtest.h>

namespace {

constexpr quint64 kSector = 512;

quint16 Be16(const QByteArray& b, qint64 at)
{
    return qFromBigEndian<quint16>(b.constData() + at);
}

quint32 Be32(const QByteArray& b, qint64 at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

}  // namespace

std::string Text(const QMap<QString, QString>& listing)
{
    QString out;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        out += it.key() + QStringLiteral(": ") + it.value() + QLatin1Char('\n');
    return out.toStdString();
}

namespace {

// First and last block of a file's data fork as istat lists them.
bool ForkBlocks(const QString& image, quint64 start, int inode, quint32* first, quint32* last)
{
    const QString out = HostToolOutput(QStringLiteral("istat"), {QStringLiteral("-o"), QString::number(start), image,
                                                                 QString::number(inode)});
    const auto m = QRegularExpression(QStringLiteral("Data Fork Blocks:\\s*\\n(\\d+)-(\\d+)")).match(out);
    if (!m.hasMatch())
        return false;
    *first = m.captured(1).toUInt();
    *last = m.captured(2).toUInt();
    return true;
}

// Takes record k out of a B-tree node the way HFS Plus deletes: the records
// after it move down, the offsets follow, the count drops.
void RemoveRecord(char* node, int nodeSize, int k)
{
    const auto offset = [&](int j) { return qFromBigEndian<quint16>(node + nodeSize - 2 * (j + 1)); };
    const auto setOffset = [&](int j, quint16 v) { qToBigEndian(v, node + nodeSize - 2 * (j + 1)); };
    const int count = qFromBigEndian<quint16>(node + 10);
    const int from = offset(k), to = offset(k + 1), end = offset(count);
    std::memmove(node + from, node + to, end - to);
    for (int j = k + 1; j <= count; ++j)
        setOffset(j - 1, quint16(offset(j) - (to - from)));
    setOffset(count, 0);
    qToBigEndian(quint16(count - 1), node + 10);
}

// Index of the leaf record whose key names `name`, or -1.
int FindRecord(const char* node, int nodeSize, const QString& name)
{
    const int count = qFromBigEndian<quint16>(node + 10);
    for (int k = 0; k < count; ++k) {
        const int o = qFromBigEndian<quint16>(node + nodeSize - 2 * (k + 1));
        const int units = qFromBigEndian<quint16>(node + o + 6);
        QString key;
        for (int u = 0; u < units; ++u)
            key += QChar(qFromBigEndian<quint16>(node + o + 8 + 2 * u));
        if (key == name)
            return k;
    }
    return -1;
}

} // namespace

QString DeletedHfsImage::Make(const TempDir& dir, bool remnants)
{
    const QString source = FixturePath(QStringLiteral("hfs-deep.iso"));
    quint64 length = 0;
    const bool found = MmlsPartition(source, 512, QStringLiteral("Apple_HFS"), &start, &length);
    EXPECT_TRUE(found);
    sectors = length;
    original = FlsListing(source, start);
    EXPECT_EQ(original.value(QStringLiteral("zfiller.bin")), QStringLiteral("r 3000000"));

    QByteArray img = FileContents(source);
    // Without the fixture (or with a cut one) the header reads below would run past the bytes.
    if (!found || quint64(img.size()) < (start + length) * kSector) {
        ADD_FAILURE() << "no whole HFS Plus volume in " << source.toStdString();
        return QString();
    }
    const qint64 vh = qint64(start * kSector) + 1024;
    const quint32 blockBytes = Be32(img, vh + 0x28);
    const quint64 blockSectors = blockBytes / kSector;
    const auto blockAt = [&](quint64 block) { return qint64((start + block * blockSectors) * kSector); };

    // The leaf node that holds the file's record, kept as it was.
    const qint64 catalog = blockAt(Be32(img, vh + 0x110 + 16));
    const int nodeSize = Be16(img, catalog + 32);
    qint64 leaf = -1;
    int record = -1;
    for (qint64 at = catalog + nodeSize; record < 0 && at < catalog + qint64(Be32(img, vh + 0x110 + 20)) * blockBytes;
         at += nodeSize) {
        if (quint8(img[at + 8]) == 0xFF && (record = FindRecord(img.constData() + at, nodeSize, QStringLiteral("zfiller.bin"))) >= 0)
            leaf = at;
    }
    EXPECT_GE(record, 0);
    if (record < 0)
        return QString();
    const QByteArray oldLeaf = img.mid(leaf, nodeSize);
    RemoveRecord(img.data() + leaf, nodeSize, record);

    // Free the file's blocks in the allocation bitmap.
    quint32 first = 0, last = 0;
    EXPECT_TRUE(ForkBlocks(source, start, 22, &first, &last));
    const qint64 bitmap = blockAt(Be32(img, vh + 0x70 + 16));
    for (quint32 b = first; b <= last; ++b)
        img[bitmap + b / 8] = char(quint8(img[bitmap + b / 8]) & ~(0x80 >> (b % 8)));
    qToBigEndian(Be32(img, vh + 0x30) + (last - first + 1), img.data() + vh + 0x30);

    // The old node, a JPEG and, ending with the last free sector, a PNG.
    jpeg = FileContents(FixturePath(QStringLiteral("hfs-deep-sample.jpg")));
    png = FileContents(FixturePath(QStringLiteral("hfs-deep-sample.png")));
    img.replace(blockAt(first), nodeSize, oldLeaf);
    jpegSector = start + (first + 8) * blockSectors;
    img.replace(qint64(jpegSector * kSector), jpeg.size(), jpeg);
    pngSector = start + (last + 1) * blockSectors - (png.size() + kSector - 1) / kSector;
    img.replace(qint64(pngSector * kSector), png.size(), png);

    if (remnants)
        PasteRemnants(&img, blockAt(first + 20));

    const QString path = dir.file(QStringLiteral("deleted.iso"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(img) == img.size());
    out.close();
    return path;
}

// The FILE records of the NTFS volume's folder tree (from its $MFT as icat
// gives it) and the two directory clusters of the FAT volume, their
// distance kept, laid into free blocks from byte `at` on.
void DeletedHfsImage::PasteRemnants(QByteArray* img, qint64 at)
{
    const QString ntfs = FixturePath(QStringLiteral("hfs-deep-ntfs.img"));
    const auto all = FlsListing(ntfs, 0);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().startsWith(QLatin1String("Outer")))
            ntfsListing.insert(it.key(), it.value());
    ASSERT_EQ(ntfsListing.size(), 3);
    const QByteArray mft = HostToolBytes(QStringLiteral("icat"), {ntfs, QStringLiteral("0")});
    for (const char* path : {"Outer", "Outer/Inner", "Outer/Inner/deep.txt"}) {
        const int record = HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-n"), QString::fromLatin1(path), ntfs})
                               .trimmed().section(QLatin1Char('-'), 0, 0).toInt();
        ASSERT_GT(record, 15) << path;
        ASSERT_LE(qint64(record + 1) * 1024, mft.size());
        img->replace(at, 1024, mft.mid(record * 1024, 1024));
        at += 4096;
    }

    // The FAT folders by the sectors istat gives them; clusters count from
    // the cluster area's start, which fsstat gives.
    const QString fat = FixturePath(QStringLiteral("hfs-deep-fat.img"));
    const QByteArray fatBytes = FileContents(fat);
    const auto area = QRegularExpression(QStringLiteral("Cluster Area: (\\d+)"))
                          .match(HostToolOutput(QStringLiteral("fsstat"), {fat}));
    ASSERT_TRUE(area.hasMatch());
    const quint64 areaStart = area.captured(1).toULongLong();
    quint64 firstSector = 0;
    for (const char* path : {"Alpha", "Alpha/Beta"}) {
        const QString inode = HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-n"), QString::fromLatin1(path), fat}).trimmed();
        const auto m = QRegularExpression(QStringLiteral("Sectors:\\s*(\\d+)"))
                           .match(HostToolOutput(QStringLiteral("istat"), {fat, inode}));
        ASSERT_TRUE(m.hasMatch()) << path;
        const quint64 sector = m.captured(1).toULongLong();
        if (!firstSector) {
            firstSector = sector;
            alphaCluster = sector - areaStart + 2;
        }
        img->replace(at + qint64(sector - firstSector) * 512, 512, fatBytes.mid(qint64(sector) * 512, 512));
    }
}

