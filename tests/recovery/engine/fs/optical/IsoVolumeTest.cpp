#include "OpticalTestDisc.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../ResultListing.h"
#include "common/ByteOrder.h"
#include "common/SectorRead.h"
#include "platform/OpticalDevice.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/IsoVolume.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/engine/fs/optical/UDFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using Listing = QMap<QString, QString>;

// The entries below one folder, as paths from it: "d" or "r <size>".
Listing ListingBelow(const tagNTDIR* top)
{
    QHash<quint32, const tagNTDIR*> folders;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (IsFolder(*e) && e->dwId >= 2001)
            folders.insert(e->dwId, e);
    Listing listing;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        if (e->dwId < 2001)
            continue;
        QString path = EntryName(e);
        quint32 parent = e->dwParentId;
        for (int depth = 0; parent != top->dwId && folders.contains(parent) && depth < 256; ++depth) {
            path = EntryName(folders[parent]) + QLatin1Char('/') + path;
            parent = folders[parent]->dwParentId;
        }
        if (parent == top->dwId)
            listing.insert(path, IsFolder(*e) ? QStringLiteral("d") : QStringLiteral("r %1").arg(quint64(e->llSize)));
    }
    return listing;
}

// The named folders (volumes, boot) of the scan, in the order they were found.
std::vector<const tagNTDIR*> VolumeFolders()
{
    std::vector<const tagNTDIR*> volumes;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (e->dwId >= 200 && e->dwId < 500)
            volumes.push_back(e);
    return volumes;
}

// The last UDF volume folder of the list, or null.
const tagNTDIR* UdfVolume()
{
    const tagNTDIR* udf = nullptr;
    for (const tagNTDIR* v : VolumeFolders())
        if (v->DiscFsKind == 3)
            udf = v;
    return udf;
}

// What the fixture put on the disc (tree.txt), optionally upper-cased.
Listing FixtureTree()
{
    QFile file(FixturePath(QStringLiteral("optical/tree.txt")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "fixture tree.txt";
    Listing listing;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        listing.insert(f[0], f[1] == QLatin1String("d") ? QStringLiteral("d") : QStringLiteral("r ") + f[2]);
    }
    return listing;
}

// A patched disc image written to a file of the folder; returns its path.
QString WriteImage(const TempDir& dir, const QByteArray& image)
{
    return WriteTempFile(dir, QStringLiteral("patched.img"), image);
}

class IsoVolume : public ::testing::Test
{
protected:
    void SetUp() override { store.ResetScanState(); }
    void TearDown() override
    {
        store.ClearResultLists();
        App().bStopFlag = 0;
    }

    // Registers the image as the selected disc and scans it.
    std::unique_ptr<CDFilesys> ScanImage(const QString& image, const std::function<void(OpticalDiscLayout&)>& adjust = {})
    {
        return ScanTestDisc(test, store, image, badSectors, adjust, [this](CDFilesys& fs) {
            QObject::connect(&fs, &ScannerSignals::ProcessInfo, [this](const QString& text) { messages << text; });
            QObject::connect(&fs, &ScannerSignals::ScanNotice, [this](const QString& text) { notices << text; });
        });
    }

    // What the UDF volume of a patched copy of a disc image lists.
    Listing UdfListingOfCopy(const QByteArray& image)
    {
        TempDir dir;
        auto fs = ScanImage(WriteImage(dir, image));
        const tagNTDIR* udf = fs ? UdfVolume() : nullptr;
        EXPECT_NE(udf, nullptr);
        return udf ? ListingBelow(udf) : Listing();
    }

    std::set<quint64> badSectors;   // read by the scan, not by the registration
    QStringList messages;
    QStringList notices;   // what stays with the results, where status texts pass

    SelectedTestDrive test;
    ResultStore store;
};

} // namespace

// Both makers' Rock Ridge discs: the ISO names as isoinfo shows them, the Rock
// Ridge and Joliet names as the fixture wrote the files.
TEST_F(IsoVolume, RockRidgeJolietAndIsoListingsMatchTheDiscsContents)
{
    const Listing tree = FixtureTree();
    for (const char* file : {"optical/rr-xorriso.iso", "optical/rr-genisoimage.iso"}) {
        SCOPED_TRACE(file);
        store.ClearResultLists();
        store.ResetScanState();
        const QString image = FixturePath(QString::fromLatin1(file));
        auto fs = ScanImage(image);
        ASSERT_TRUE(fs);
        const std::vector<const tagNTDIR*> volumes = VolumeFolders();
        ASSERT_EQ(volumes.size(), 3u);
        const QString label = QString::fromLatin1(file).contains(QLatin1String("xorriso")) ? "RRXORRISO" : "RRGENISO";
        // One disc, several file systems: each tree says which it is.
        EXPECT_EQ(EntryName(volumes[0]), label + " (ISO 9660)");
        EXPECT_EQ(EntryName(volumes[1]), label + " (Rock Ridge)");
        EXPECT_EQ(volumes[0]->DiscFsKind, 1);
        EXPECT_EQ(volumes[1]->DiscFsKind, 4);
        EXPECT_EQ(volumes[2]->DiscFsKind, 2);

        Listing iso;
        for (const QString& line : HostToolOutput("isoinfo", {"-f", "-i", image}).split('\n', Qt::SkipEmptyParts)) {
            QString path = line.mid(1);
            if (path.endsWith(QLatin1String(";1")))
                path.chop(2);
            iso.insert(path, QString());
        }
        Listing plain = ListingBelow(volumes[0]);
        for (auto it = plain.begin(); it != plain.end(); ++it)
            it.value().clear();   // isoinfo -f gives the paths only
        EXPECT_EQ(plain, iso);

        EXPECT_EQ(ListingBelow(volumes[1]), tree);
        EXPECT_EQ(ListingBelow(volumes[2]), tree);
    }
}

TEST_F(IsoVolume, EntriesCarryLocationDateAndCounts)
{
    const QString image = FixturePath("optical/rr-xorriso.iso");
    auto fs = ScanImage(image);
    ASSERT_TRUE(fs);
    const tagNTDIR* readme = nullptr;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (EntryName(e) == QLatin1String("readme.txt"))
            readme = e;
    ASSERT_NE(readme, nullptr);
    // isoinfo -l gives the extent in brackets: "[ 35 00]"
    const QString listing = HostToolOutput("isoinfo", {"-R", "-l", "-i", image});
    const QRegularExpressionMatch m = QRegularExpression(R"(\[\s*(\d+)\s+\d+\]\s+readme\.txt)").match(listing);
    ASSERT_TRUE(m.hasMatch()) << listing.toStdString();
    EXPECT_EQ(quint64(readme->llLocation), m.captured(1).toULongLong());
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(readme->llLocation * 2048);
    EXPECT_EQ(file.read(7), QByteArray("readme\n"));
    EXPECT_EQ(readme->bAttributes, 0x20);
    EXPECT_EQ(readme->bCameraModel, 1);
    EXPECT_NE(readme->dwModDate, 0u);

    const Listing tree = FixtureTree();
    quint64 files = 0;
    quint64 bytes = 0;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (it.value().startsWith('r')) {
            ++files;
            bytes += it.value().mid(2).toULongLong();
        }
    // Three volumes list the same files.
    EXPECT_EQ(App().dwFileCount, 3 * files);
    EXPECT_EQ(App().qwFoundSize, 3 * bytes);
}

TEST_F(IsoVolume, RecordingDatesInLocalTime)
{
    struct Case {
        quint8 date[7];
        quint32 ddmmyyyy;
        quint32 hhmmss;
    };
    // TZ is UTC for the tests; the offset counts 15-minute steps east of GMT.
    const Case cases[] = {
        {{99, 12, 31, 23, 30, 0, 4}, 31121999, 223000},
        {{100, 1, 1, 0, 10, 5, quint8(-8)}, 1012000, 21005},
        {{120, 1, 1, 0, 30, 0, 4}, 31122019, 233000},
        {{99, 0, 31, 23, 30, 0, 0}, 0, 0},
        {{99, 2, 30, 1, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        quint32 d = 1;
        quint32 t = 1;
        IsoRecordingDate(c.date, &d, &t);
        EXPECT_EQ(d, c.ddmmyyyy);
        EXPECT_EQ(t, c.hhmmss);
    }
}

TEST_F(IsoVolume, NamesAfterCleanUpAndRockRidgeEntries)
{
    for (const auto& c : std::vector<std::pair<QString, QString>>{{"DATA.BIN;1", "DATA.BIN"},
                                                                  {"A;1", "A"},
                                                                  {"ZERO.;1", "ZERO."},
                                                                  {QString("NAME") + QChar(1), "NAME"},
                                                                  {"PLAIN", "PLAIN"}})
        EXPECT_EQ(CleanIsoName(c.first), c.second);

    // A directory record with identifier "X;1" followed by system-use entries.
    auto record = [](const std::vector<QByteArray>& entries) {
        QByteArray r(33, '\0');
        r[32] = 3;
        r += "X;1";
        for (const QByteArray& e : entries)
            r += e;
        r[0] = char(r.size());
        return r;
    };
    auto entry = [](const char* sig, const QByteArray& body) {
        QByteArray e(sig);
        e += char(4 + body.size());
        e += char(1);
        return e + body;
    };
    const QByteArray px = entry("PX", QByteArray(32, '\0'));
    struct Case {
        QByteArray record;
        QString name;
    };
    const Case cases[] = {
        {record({px, entry("NM", QByteArray(1, '\0') + "late.txt")}), "late.txt"},
        {record({entry("NM", QByteArray(1, '\0') + "first"), px}), "first"},
        {record({entry("NM", QByteArray(1, 1) + "split-"), px, entry("NM", QByteArray(1, '\0') + "name")}),
         "split-name"},
        {record({entry("NM", QByteArray(1, '\0') + QByteArray("caf\xc3\xa9"))}), QString::fromUtf8("café")},
        {record({entry("NM", QByteArray())}), ""},   // shorter than its header: no name, no underflow
        {record({QByteArray("NM\x02\x01")}), ""},
        {record({px}), ""},
        {record({entry("ST", QByteArray()), entry("NM", QByteArray(1, '\0') + "after")}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(RockRidgeName(reinterpret_cast<const quint8*>(c.record.constData())), c.name);
    }
}

TEST_F(IsoVolume, BootCatalogAndImageAreFilesOfTheBootFolder)
{
    struct Case {
        const char* image;
        quint64 imageSize;
    };
    for (const Case& c : {Case{"optical/eltorito.iso", 2048}, Case{"optical/floppy-boot.iso", 1474560}}) {
        SCOPED_TRACE(c.image);
        store.ClearResultLists();
        store.ResetScanState();
        const QString image = FixturePath(c.image);
        auto fs = ScanImage(image);
        ASSERT_TRUE(fs);
        const QString info = HostToolOutput("isoinfo", {"-d", "-i", image});
        const quint64 catalog = QRegularExpression(R"(boot catalog is in sector (\d+))").match(info).captured(1).toULongLong();
        const quint64 load = QRegularExpression(R"(Bootoff ([0-9A-Fa-f]+))").match(info).captured(1).toULongLong(nullptr, 16);
        ASSERT_NE(catalog, 0u) << info.toStdString();

        const tagNTDIR* boot = nullptr;
        for (const tagNTDIR* v : VolumeFolders())
            if (EntryName(v) == QLatin1String("Bootable Disc"))
                boot = v;
        ASSERT_NE(boot, nullptr);
        EXPECT_EQ(boot->DiscFsKind, 0);
        EXPECT_EQ(ListingBelow(boot), (Listing{{"Boot Catalog.cat", "r 2048"},
                                               {"BootImage.img", QStringLiteral("r %1").arg(c.imageSize)}}));
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            if (e->dwParentId != boot->dwId)
                continue;
            EXPECT_EQ(quint64(e->llLocation), EntryName(e) == QLatin1String("BootImage.img") ? load : catalog);
        }
    }
}

TEST(IsoVolumeBoot, ImageSizeByMediaType)
{
    const std::pair<quint8, quint64> cases[] = {{0, 2048},    {1, 1228800}, {2, 1474560},
                                                {3, 2949120}, {4, 2048000}, {5, 0}, {0x12, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BootImageSize(c.first), c.second) << int(c.first);
}

TEST_F(IsoVolume, UdfBridgeListsTheFixturesTree)
{
    auto fs = ScanImage(FixturePath("optical/udf-tree.iso"));
    ASSERT_TRUE(fs);
    const tagNTDIR* udf = UdfVolume();
    ASSERT_NE(udf, nullptr);
    EXPECT_EQ(EntryName(udf), "UDFTREE (UDF)");
    EXPECT_EQ(ListingBelow(udf), FixtureTree());

    // Every file's bytes start at its location (the fixture's readme.txt).
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        if (EntryName(e) != QLatin1String("readme.txt") || e->DiscFsKind != 3)
            continue;
        QFile file(FixturePath("optical/udf-tree.iso"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (e->bFlags2 & 0x08) {
            std::vector<quint8> sector(2048);
            ASSERT_TRUE(fs->ReadUdfFileEntryData(quint32(e->llLocation), 1, sector.data(), true, 0x20, 1));
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sector.data()), 7), QByteArray("readme\n"));
        } else {
            file.seek(e->llLocation * 2048);
            EXPECT_EQ(file.read(7), QByteArray("readme\n"));
        }
    }
}

// mkudffs layouts: plain, virtual (VAT), sparable and metadata partitions.
TEST_F(IsoVolume, UdfLayoutsOfEveryRevisionGiveTheirVolume)
{
    for (const char* name : {"0x0102-hd", "0x0150-hd", "0x0201-hd", "0x0150-cdr", "0x0201-cdrw", "0x0201-dvdrw",
                             "0x0250-dvdr", "0x0250-bdr"}) {
        SCOPED_TRACE(name);
        store.ClearResultLists();
        store.ResetScanState();
        auto fs = ScanImage(FixturePath(QStringLiteral("optical/udf-%1.img").arg(name)));
        ASSERT_TRUE(fs);
        const std::vector<const tagNTDIR*> volumes = VolumeFolders();
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(volumes[0]->DiscFsKind, 3);
        // The fixture labels each volume "UDF" + revision + media type.
        EXPECT_EQ(EntryName(volumes[0]), QStringLiteral("UDF") + QString::fromLatin1(name).mid(2).remove('-').toUpper());
        EXPECT_TRUE(ListingBelow(volumes[0]).isEmpty());
    }
}

TEST(UdfNames, CompressedNames)
{
    const quint8 eight[] = {8, 'c', 'a', 'f', 0xE9};
    const quint8 sixteen[] = {16, 0x65, 0xE5, 0x00, 'x'};
    EXPECT_EQ(UDFileSys::DecodeName(eight, sizeof eight), QString::fromUtf8("café"));
    EXPECT_EQ(UDFileSys::DecodeName(sixteen, sizeof sixteen), QString::fromUtf8("日x"));
    EXPECT_EQ(UDFileSys::DecodeName(eight, 1), QString());
}

namespace {

// The offset of the record named `name` in the directory at `extent`.
qint64 FindRecord(const QByteArray& image, quint32 extent, const QByteArray& name)
{
    for (qint64 p = qint64(extent) * 2048, end = p + 2048; p < end && uchar(image[p]) != 0; p += uchar(image[p]))
        if (image.mid(p + 33, uchar(image[p + 32])) == name)
            return p;
    return -1;
}

quint32 ExtentOf(const QByteArray& image, qint64 record)
{
    return ReadLE32(image.constData() + record + 2);
}

void SetBoth(QByteArray& image, qint64 at, quint32 value)
{
    qToLittleEndian(value, image.data() + at);
    qToBigEndian(value, image.data() + at + 4);
}

} // namespace

// A folder that points back at an ancestor is listed but not read again, and
// a directory length far beyond the disc does not make the reader take it all.
TEST_F(IsoVolume, DirectoryLoopsAndHugeLengthsEndTheWalk)
{
    QByteArray image = ExistingFileContents(FixturePath("optical/rr-xorriso.iso"));
    ASSERT_FALSE(image.isEmpty());
    const quint32 root = ReadLE32(image.constData() + 16 * 2048 + 158);
    const qint64 d1 = FindRecord(image, root, "D1");
    ASSERT_GE(d1, 0);
    const qint64 d2 = FindRecord(image, ExtentOf(image, d1), "D2");
    ASSERT_GE(d2, 0);
    const qint64 d3 = FindRecord(image, ExtentOf(image, d2), "D3");
    ASSERT_GE(d3, 0);
    const qint64 d4 = FindRecord(image, ExtentOf(image, d3), "D4");
    ASSERT_GE(d4, 0);
    SetBoth(image, d4 + 2, ExtentOf(image, d1));
    SetBoth(image, d2 + 10, 0xFFFFF800u);

    TempDir dir;
    auto fs = ScanImage(WriteImage(dir, image));
    ASSERT_TRUE(fs);
    const std::vector<const tagNTDIR*> volumes = VolumeFolders();
    ASSERT_GE(volumes.size(), 2u);
    for (const tagNTDIR* volume : {volumes[0], volumes[1]}) {
        const Listing listing = ListingBelow(volume);
        const QString d4Path = volume->DiscFsKind == 4 ? "d1/d2/d3/d4" : "D1/D2/D3/D4";
        EXPECT_EQ(listing.value(d4Path), "d");
        EXPECT_FALSE(listing.contains(d4Path + (volume->DiscFsKind == 4 ? "/d5" : "/D5")));
        EXPECT_TRUE(listing.contains(volume->DiscFsKind == 4 ? "d1/big.bin" : "D1/BIG.BIN"));
    }
}

// A directory of two sectors (xorriso, plain ISO 9660): a record that runs past
// the end of the sector it starts in is passed over and the next sector's
// records are still listed; a ".." record too short to be one refuses the
// directory.
TEST_F(IsoVolume, RecordsThatDoNotEndInTheirSectorAreNotRead)
{
    TempDir dir;
    const QString tree = dir.file(QStringLiteral("tree"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/MANY")));
    constexpr int kFiles = 80;
    for (int i = 0; i < kFiles; ++i)
        WriteBytes(tree + QStringLiteral("/MANY/F%1.TXT").arg(i, 2, 10, QLatin1Char('0')), "x");
    const QString iso = dir.file(QStringLiteral("many.iso"));
    HostToolOutput(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"),
                                                QStringLiteral("-o"), iso, tree});
    const QByteArray original = ExistingFileContents(iso);
    ASSERT_GT(original.size(), 17 * 2048) << "xorriso is needed";
    const qint64 many = FindRecord(original, ReadLE32(original.constData() + 16 * 2048 + 158), "MANY");
    ASSERT_GE(many, 0);
    const qint64 first = qint64(ExtentOf(original, many)) * 2048;
    ASSERT_GT(ReadLE32(original.constData() + many + 10), 2048u) << "the directory takes two sectors";
    qint64 last = first;
    for (qint64 p = first; p < first + 2048 && uchar(original[p]) != 0; p += uchar(original[p]))
        last = p;
    const qint64 room = first + 2048 - last;
    ASSERT_LT(room, 250) << "the first sector is nearly full";
    const QString crossing = QString::fromLatin1(original.mid(last + 33, uchar(original[last + 32]))).section(QLatin1Char(';'), 0, 0);

    const struct {
        const char* what;
        qint64 at;          // the length byte changed
        int length;
        int listed;         // files listed under MANY
    } cases[] = {
        {"a record running 2 bytes into the next sector", last, int(room + 2), kFiles - 1},
        {"a \"..\" record of 20 bytes", first + uchar(original[first]), 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray image = original;
        image[c.at] = char(c.length);
        store.ClearResultLists();
        store.ResetScanState();
        auto fs = ScanImage(WriteImage(dir, image));
        ASSERT_TRUE(fs);
        const std::vector<const tagNTDIR*> volumes = VolumeFolders();
        ASSERT_FALSE(volumes.empty());
        const Listing listing = ListingBelow(volumes[0]);
        EXPECT_EQ(listing.value(QStringLiteral("MANY")), QStringLiteral("d"));
        int listed = 0;
        for (auto it = listing.cbegin(); it != listing.cend(); ++it)
            listed += it.key().startsWith(QLatin1String("MANY/")) ? 1 : 0;
        EXPECT_EQ(listed, c.listed);
        EXPECT_FALSE(listing.contains(QStringLiteral("MANY/") + crossing));
    }
}

// A chain of descriptor records after the disc's last volume: a pointer to the
// next part, a record carrying an earlier primary descriptor, and a pointer
// back to the start, which is not followed twice.
TEST_F(IsoVolume, EarlierVolumeChainListsTheVolumeItCarries)
{
    QByteArray image = ExistingFileContents(FixturePath("optical/plain.iso"));
    ASSERT_FALSE(image.isEmpty());
    const quint32 chain = quint32(image.size() / 2048);
    QByteArray records(3 * 2048, '\0');
    auto record = [&records](int at, const char* marker, quint32 length, quint32 sector) {
        std::memcpy(records.data() + at + 5, marker, 3);
        qToLittleEndian(length, records.data() + at + 8);
        qToLittleEndian(sector, records.data() + at + 12);
    };
    record(0, "PTR", 16, chain + 1);
    record(2048, "CES", 16 + 2048, 16);
    QByteArray old = image.mid(16 * 2048, 2048);
    old.replace(40, 32, QByteArray("BACKUP_2009").leftJustified(32, ' '));
    records.replace(2048 + 16, 2048, old);
    record(2048 + 16 + 2048, "PTR", 16, chain);
    image += records;

    TempDir dir;
    auto fs = ScanImage(WriteImage(dir, image), [chain](OpticalDiscLayout& layout) {
        layout.bMarker = true;
        layout.dwDescriptorLocation = chain;
    });
    ASSERT_TRUE(fs);

    const tagNTDIR* earlier = nullptr;
    for (const tagNTDIR* v : VolumeFolders())
        if (EntryName(v).startsWith(QLatin1String("BACKUP_2009 [Old]")))
            earlier = v;
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(quint64(earlier->llLocation), chain + 1);
    Listing iso;
    for (const QString& line :
         HostToolOutput("isoinfo", {"-f", "-i", FixturePath("optical/plain.iso")}).split('\n', Qt::SkipEmptyParts))
        iso.insert(line.mid(1).remove(QRegularExpression(";1$")), QString());
    Listing listed = ListingBelow(earlier);
    for (auto it = listed.begin(); it != listed.end(); ++it)
        it.value().clear();
    EXPECT_EQ(listed, iso);

    ASSERT_EQ(fs->EarlierVolumeChain().size(), 3u);
    EXPECT_EQ(fs->EarlierVolumeChain()[0].dwFollowed, chain + 1);
    EXPECT_EQ(fs->EarlierVolumeChain()[2].dwFollowed, 0u);
}

// An unreadable root directory is listed through the path table, and an
// unreadable type-L path table is read from its type-M copy.
TEST_F(IsoVolume, UnreadableRootAndPathTableFallBack)
{
    const QString image = FixturePath("optical/rr-genisoimage.iso");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(16 * 2048);
    const QByteArray pvd = file.read(2048);
    const quint32 pathL = ReadLE32(pvd.constData() + 140);
    const quint32 root = ReadLE32(pvd.constData() + 158);
    badSectors = {pathL, root};
    QList<qint64> failed;
    SetReadFailureObserver([&failed](qint64 sector) { failed << sector; });
    auto fs = ScanImage(image);
    SetReadFailureObserver({});
    ASSERT_TRUE(fs);
    EXPECT_TRUE(failed.contains(qint64(root)) && failed.contains(qint64(pathL))) << "the scan's count hears of them";
    EXPECT_TRUE(messages.contains(QStringLiteral("Root directory Disk Read Error on sector no %1").arg(root)));

    const std::vector<const tagNTDIR*> volumes = VolumeFolders();
    ASSERT_EQ(volumes.size(), 2u);   // no Rock Ridge pass without a readable root
    EXPECT_EQ(volumes[1]->DiscFsKind, 2);
    Listing expected;
    for (const QString& line : HostToolOutput("isoinfo", {"-f", "-i", image}).split('\n', Qt::SkipEmptyParts)) {
        const QString path = line.mid(1).remove(QRegularExpression(";1$"));
        // Files of the root are not in the path table; its folders are.
        if (path.contains('/') || !path.contains('.'))
            expected.insert(path, QString());
    }
    Listing listed = ListingBelow(volumes[0]);
    for (auto it = listed.begin(); it != listed.end(); ++it)
        it.value().clear();
    EXPECT_EQ(listed, expected);
}

namespace {

// The offset of the UDF file identifier descriptor named `name` (8-bit names,
// no implementation use field), or -1.
qint64 FindFileIdentifier(const QByteArray& image, const QByteArray& name)
{
    const QByteArray needle = QByteArray(1, 8) + name;
    for (qint64 at = image.indexOf(needle); at >= 38; at = image.indexOf(needle, at + 1)) {
        const qint64 fid = at - 38;
        if (ReadLE16(image.constData() + fid) == 257 && uchar(image[fid + 19]) == needle.size())
            return fid;
    }
    return -1;
}

} // namespace

// A deleted name is not listed, and a folder whose entry is one already
// walked is listed without being walked again.
TEST_F(IsoVolume, UdfDeletedNamesAndFoldersPointingBack)
{
    QByteArray image = ExistingFileContents(FixturePath("optical/udf-tree.iso"));
    ASSERT_FALSE(image.isEmpty());
    const qint64 readme = FindFileIdentifier(image, "readme.txt");
    const qint64 d1 = FindFileIdentifier(image, "d1");
    const qint64 d2 = FindFileIdentifier(image, "d2");
    ASSERT_GE(readme, 0);
    ASSERT_GE(d1, 0);
    ASSERT_GE(d2, 0);
    image[readme + 18] = char(image[readme + 18] | 0x04);
    image.replace(d2 + 20, 16, image.mid(d1 + 20, 16));   // d2's entry is d1's

    const Listing listing = UdfListingOfCopy(image);
    EXPECT_FALSE(listing.contains("readme.txt"));
    EXPECT_TRUE(listing.contains("empty"));
    EXPECT_EQ(listing.value("d1/d2"), "d");
    EXPECT_EQ(listing.value("d1/big.bin"), "r 70000");
    EXPECT_FALSE(listing.contains("d1/d2/d3"));
    EXPECT_FALSE(listing.contains("d1/d2/big.bin"));
}

// A directory recorded as 20 MiB long, past the 16 MiB read of one: what was
// read is listed, and the scan says a folder was listed only in part.
TEST_F(IsoVolume, UdfDirectoryOverTheCapIsListedAsReadAndReported)
{
    QByteArray image = ExistingFileContents(FixturePath("optical/udf-tree.iso"));
    ASSERT_FALSE(image.isEmpty());
    const qint64 d1 = FindFileIdentifier(image, "d1");
    ASSERT_GE(d1, 0);
    // d1's file entry: the one whose tag names the block d1's identifier points at.
    const quint32 block = ReadLE32(image.constData() + d1 + 24);
    qint64 fe = -1;
    for (qint64 s = 0; s * 2048 + 2048 <= image.size() && fe < 0; ++s) {
        const char* d = image.constData() + s * 2048;
        if (ReadLE16(d) == 261 && ReadLE32(d + 12) == block && quint8(d[27]) == 4)
            fe = s * 2048;
    }
    ASSERT_GE(fe, 0);
    ASSERT_EQ(ReadLE16(image.constData() + fe + 34) & 3, 0) << "short allocation descriptors";
    constexpr quint32 kLength = 20u << 20;
    const qint64 ad = fe + 176 + ReadLE32(image.constData() + fe + 168);
    qToLittleEndian<quint64>(kLength, image.data() + fe + 56);
    qToLittleEndian<quint32>(kLength, image.data() + ad);

    const Listing listing = UdfListingOfCopy(image);
    EXPECT_EQ(listing.value("d1/d2"), "d");
    EXPECT_EQ(listing.value("d1/big.bin"), "r 70000");
    EXPECT_EQ(notices, QStringList{QStringLiteral("1 folder(s) larger than 16 MiB listed only in part")})
        << notices.join(QLatin1Char('|')).toStdString();
}

// A file recorded in two extents, the first moved behind the end of the
// disc: its entry gets the whole size and an extent record, and the sectors
// the record lists give the file's bytes in order.
TEST_F(IsoVolume, UdfFileInTwoExtentsReadsBackWhole)
{
    QByteArray image = ExistingFileContents(FixturePath("optical/udf-tree.iso"));
    ASSERT_FALSE(image.isEmpty());
    const quint32 kSize = 70000;
    // The file entry of big.bin: the only one of that information length.
    qint64 fe = -1;
    for (qint64 s = 0; s * 2048 + 64 <= image.size() && fe < 0; ++s)
        if (ReadLE16(image.constData() + s * 2048) == 261 && ReadLE64(image.constData() + s * 2048 + 56) == kSize)
            fe = s * 2048;
    ASSERT_GE(fe, 0);
    const quint8 allocation = ReadLE16(image.constData() + fe + 34) & 3;
    ASSERT_LE(allocation, 1);
    const int adSize = allocation == 0 ? 8 : 16;
    const qint64 ads = fe + 176 + ReadLE32(image.constData() + fe + 168);
    ASSERT_EQ(ReadLE32(image.constData() + fe + 172), quint32(adSize));
    const quint32 block = ReadLE32(image.constData() + ads + 4);

    // The file's bytes, where the ISO 9660 side of the bridge disc says.
    auto scan = ScanImage(FixturePath("optical/udf-tree.iso"));
    ASSERT_TRUE(scan);
    qint64 data = -1;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (EntryName(e) == QLatin1String("BIG.BIN"))
            data = e->llLocation;
    ASSERT_GE(data, 0);
    const QByteArray bytes = image.mid(data * 2048, kSize);
    const quint32 partitionStart = quint32(data) - block;
    scan.reset();
    store.ClearResultLists();
    store.ResetScanState();

    // First 10 sectors moved past the end; the rest stays.
    const quint32 moved = quint32(image.size() / 2048);
    image += bytes.left(10 * 2048);
    QByteArray two(2 * adSize, '\0');
    qToLittleEndian<quint32>(10 * 2048, two.data());
    qToLittleEndian<quint32>(moved - partitionStart, two.data() + 4);
    qToLittleEndian<quint32>(kSize - 10 * 2048, two.data() + adSize);
    qToLittleEndian<quint32>(block + 10, two.data() + adSize + 4);
    if (allocation == 1) {
        std::memcpy(two.data() + 8, image.constData() + ads + 8, 8);   // partition reference
        std::memcpy(two.data() + 24, image.constData() + ads + 8, 8);
    }
    image.replace(ads, 2 * adSize, two);
    qToLittleEndian<quint32>(2 * adSize, image.data() + fe + 172);

    TempDir dir;
    auto fs = ScanImage(WriteImage(dir, image));
    ASSERT_TRUE(fs);
    const tagNTDIR* big = nullptr;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (EntryName(e) == QLatin1String("big.bin") && e->DiscFsKind == 3)
            big = e;
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(quint64(big->llSize), kSize);
    EXPECT_EQ(quint64(big->llLocation), moved);
    EXPECT_TRUE(big->bFlags2 & 0x10);
    ASSERT_EQ(fs->Extents().size(), 1u);
    EXPECT_EQ(fs->Extents()[0].lengths, (std::vector<quint32>{10 * 2048, kSize - 10 * 2048}));

    QByteArray read;
    for (quint32 sector : fs->GetExtentSectorList(quint32(big->llLocation), big->llSize, true, big->bAttributes))
        read += image.mid(qint64(sector) * 2048, 2048);
    EXPECT_EQ(read.left(kSize), bytes);
}

namespace {

// A tree as the fixture put it on the disc: "d" or "r <size>" by path.
Listing TreeOnDisk(const QString& folder)
{
    Listing listing;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        listing.insert(path.mid(folder.size() + 1),
                       info.isDir() ? QStringLiteral("d") : QStringLiteral("r %1").arg(info.size()));
    }
    return listing;
}

quint32 FixtureNumber(const QString& file)
{
    QFile f(FixturePath(QStringLiteral("optical/udf-sessions/") + file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll().trimmed().toUInt();
}

// The main volume descriptor sequence's start from the anchor of a volume
// that starts at `base` (anchor at base + 256).
quint32 SequenceStart(const QByteArray& image, quint32 base)
{
    return ReadLE32(image.constData() + (qint64(base) + 256) * 2048 + 20);
}

// What the probe of a rewritable disc takes from sector 15 and the table it
// names (the image's own profile, DVD-ROM, has it skip sector 15).
std::function<void(OpticalDiscLayout&)> RewritableDisc(const QByteArray& image)
{
    return [&image](OpticalDiscLayout& layout) {
        layout.dwDescriptorLocation = ReadLE32(image.constData() + 15 * 2048 + 32);
        layout.dwDescriptorLength = ReadLE32(image.constData() + 15 * 2048 + 36);
        layout.bMarker = image.mid(qint64(layout.dwDescriptorLocation) * 2048, 8) == "CSMVPSMV";
    };
}

} // namespace

// A disc with the volumes of three recordings: the newest, one the
// older-volume table names and one the sector-15 descriptor names; each lists
// the tree that went into it, and what the scan found goes back into the
// disc's record of the session.
TEST_F(IsoVolume, UdfOlderVolumesListTheirRecordings)
{
    const QString disc = FixturePath("optical/udf-sessions/disc.img");
    const QByteArray image = ExistingFileContents(disc);
    ASSERT_GT(image.size(), 16 * 2048);   // sector 15 is read below
    const quint32 oldBase = FixtureNumber("old.sector");
    const quint32 goneBase = FixtureNumber("gone.sector");
    auto fs = ScanImage(disc, RewritableDisc(image));
    ASSERT_TRUE(fs);

    QMap<QString, const tagNTDIR*> udf;
    for (const tagNTDIR* v : VolumeFolders())
        if (v->DiscFsKind == 3)
            udf.insert(EntryName(v), v);
    ASSERT_EQ(udf.keys(), (QStringList{"GONEVOL [Missing] (UDF)", "NEWVOL (UDF)", "OLDVOL [Old] (UDF)"}));
    const struct {
        const char* volume;
        const char* tree;
        quint32 base;
    } volumes[] = {{"NEWVOL (UDF)", "new", 0}, {"OLDVOL [Old] (UDF)", "old", oldBase},
                   {"GONEVOL [Missing] (UDF)", "gone", goneBase}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.volume);
        const tagNTDIR* folder = udf.value(QString::fromLatin1(v.volume));
        EXPECT_EQ(ListingBelow(folder), TreeOnDisk(FixturePath(QStringLiteral("optical/udf-sessions/") + v.tree)));
        EXPECT_EQ(quint64(folder->llLocation), SequenceStart(image, v.base));
        // udfinfo (udftools) reads each volume from its own start: the same
        // name and main sequence.
        const QString info = HostToolOutput(
            "udfinfo", {v.base ? QStringLiteral("--startblock=%1").arg(v.base) : QStringLiteral("--lastblock=%1").arg(oldBase - 1), disc});
        EXPECT_TRUE(info.contains(QStringLiteral("start=%1, blocks=16, type=MVDS").arg(folder->llLocation)))
            << "udfinfo: " << info.toStdString();
        const QString label = QRegularExpression(QStringLiteral("^label=(.*)$"), QRegularExpression::MultilineOption)
                                  .match(info)
                                  .captured(1);
        EXPECT_EQ(EntryName(folder).section(QLatin1Char(' '), 0, 0), label);
        EXPECT_TRUE(info.contains(QStringLiteral("udfrev=1.02")));
    }

    // genisoimage writes UDF 1.02; the partition of the newest volume starts
    // where its partition descriptor says.
    const quint32 mainSequence = SequenceStart(image, 0);
    quint32 partitionStart = 0;
    for (quint32 s = mainSequence; s < mainSequence + 16; ++s)
        if (ReadLE16(image.constData() + s * 2048) == 5)
            partitionStart = ReadLE32(image.constData() + s * 2048 + 188);
    ASSERT_NE(partitionStart, 0u);
    const QByteArray pvd = image.mid(16 * 2048, 2048);
    const DiscSessionRecord* scanned = &fs->Disc().sessions.at(0);
    const DiscSessionRecord* drive = &test.drive->disc.sessions.at(0);
    for (const DiscSessionRecord* s : {scanned, drive}) {
        const UdfSessionInfo& info = s->udf;
        EXPECT_STREQ(info.Revision, "1.02");
        EXPECT_EQ(info.dwSequenceStart, mainSequence);
        EXPECT_EQ(info.dwPartitionStart, partitionStart);
        EXPECT_FALSE(info.bVirtual || info.bMetadata);
        EXPECT_EQ(ReadLE16(image.constData() + qint64(info.dwVolumeBase) * 2048), 256);
        EXPECT_EQ(ReadLE16(image.constData() + qint64(info.dwRootEntry) * 2048), 261);
        EXPECT_EQ(ReadLE16(image.constData() + qint64(info.dwRootData) * 2048), 257);
        ASSERT_EQ(info.older.size(), 2u);
        EXPECT_EQ(info.older[0].dwSequenceStart, SequenceStart(image, oldBase));
        EXPECT_EQ(info.older[1].dwSequenceStart, SequenceStart(image, goneBase));
        EXPECT_STREQ(info.older[0].Revision, "1.02");
        EXPECT_EQ(s->dwPrimaryRootExtent, ReadLE32(pvd.constData() + 158));
        EXPECT_EQ(s->dwPrimaryPathTable, ReadLE32(pvd.constData() + 140));
    }
}

// The older-volume table ends without a "CES" record, at a record of length 0
// and at a sector that cannot be read; a volume it names twice is listed once.
TEST_F(IsoVolume, UdfOlderVolumeTableIsBounded)
{
    const QString disc = FixturePath("optical/udf-sessions/disc.img");
    const QByteArray original = ExistingFileContents(disc);
    ASSERT_GT(original.size(), 16 * 2048);   // sector 15 is read below
    const quint32 table = ReadLE32(original.constData() + 15 * 2048 + 32);
    const quint32 oldStart = FixtureNumber("old.sector") + 257;
    const QByteArray header = original.mid(qint64(table) * 2048, 32);

    // Records of `length` bytes from the header on, every one naming the older volume.
    auto repeated = [&](quint32 length) {
        QByteArray records(8 * 2048, '\0');   // the older volume starts 16 sectors on
        records.replace(0, 32, header);
        for (qint64 at = 32; at + 20 <= records.size(); at += length) {
            qToLittleEndian(length, records.data() + at + 8);
            qToLittleEndian(oldStart, records.data() + at + 16);
        }
        return records;
    };
    struct Case {
        const char* name;
        QByteArray records;
        std::set<quint64> bad;
        QStringList volumes;
    } cases[] = {
        {"no CES, one volume named again and again", repeated(24), {}, {"GONEVOL [Missing] (UDF)", "NEWVOL (UDF)", "OLDVOL [Old] (UDF)"}},
        {"length 0 first", QByteArray(2048, '\0').replace(0, 8, "CSMVPSMV"), {}, {"GONEVOL [Missing] (UDF)", "NEWVOL (UDF)"}},
        {"unreadable table", original.mid(qint64(table) * 2048, 2048), {table}, {"GONEVOL [Missing] (UDF)", "NEWVOL (UDF)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.ClearResultLists();
        store.ResetScanState();
        QByteArray image = original;
        image.replace(qint64(table) * 2048, c.records.size(), c.records);
        TempDir dir;
        badSectors = c.bad;
        auto fs = ScanImage(WriteImage(dir, image), RewritableDisc(image));
        ASSERT_TRUE(fs);
        QStringList names;
        for (const tagNTDIR* v : VolumeFolders())
            if (v->DiscFsKind == 3)
                names << EntryName(v);
        names.sort();
        EXPECT_EQ(names, c.volumes);
    }
    badSectors.clear();
}

// A file entry that is not where its identifier points (moved, its old
// sector cleared) is found by the location it records: the folder's tree and
// the file's size and data come back.
TEST_F(IsoVolume, UdfFileEntriesAwayFromTheirBlockAreLocated)
{
    QByteArray image = ExistingFileContents(FixturePath("optical/udf-tree.iso"));
    auto fileEntryOf = [&image](const QByteArray& name) {
        const qint64 fid = FindFileIdentifier(image, name);
        EXPECT_GE(fid, 0) << name.toStdString();
        const quint32 block = ReadLE32(image.constData() + fid + 24);
        for (qint64 s = 0; s * 2048 + 16 <= image.size(); ++s)
            if (ReadLE16(image.constData() + s * 2048) == 261 && ReadLE32(image.constData() + s * 2048 + 12) == block)
                return s;
        return qint64(-1);
    };
    auto before = ScanImage(FixturePath("optical/udf-tree.iso"));
    ASSERT_TRUE(before);
    qint64 bigData = -1;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (EntryName(e) == QLatin1String("big.bin") && e->DiscFsKind == 3)
            bigData = e->llLocation;
    before.reset();
    store.ClearResultLists();
    store.ResetScanState();

    for (const QByteArray& name : {QByteArray("d1"), QByteArray("big.bin")}) {
        const qint64 fe = fileEntryOf(name);
        ASSERT_GT(fe, 0);
        image += image.mid(fe * 2048, 2048);
        image.replace(fe * 2048, 2048, QByteArray(2048, '\0'));
    }
    TempDir dir;
    auto fs = ScanImage(WriteImage(dir, image));
    ASSERT_TRUE(fs);
    const tagNTDIR* udf = UdfVolume();
    ASSERT_NE(udf, nullptr);
    EXPECT_EQ(ListingBelow(udf), FixtureTree());
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        if (EntryName(e) == QLatin1String("big.bin") && e->DiscFsKind == 3) {
            EXPECT_EQ(qint64(e->llLocation), bigData);
        }
    }
}
