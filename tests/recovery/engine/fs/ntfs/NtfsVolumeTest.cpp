#include "NtfsTestRecord.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"

#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kSector = 512;

// A boot sector with the fields the scanner reads.
QByteArray BootSector(quint8 sectorsPerCluster, quint64 mftCluster, quint64 mirrCluster, bool signature = true)
{
    QByteArray s(kSector, '\0');
    std::memcpy(s.data() + 3, "NTFS    ", 8);
    s[13] = char(sectorsPerCluster);
    std::memcpy(s.data() + 48, &mftCluster, 8);
    std::memcpy(s.data() + 56, &mirrCluster, 8);
    if (signature) {
        s[510] = char(0x55);
        s[511] = char(0xAA);
    }
    return s;
}

// Raw bytes of a host tool's output (icat writes file data).
QString IstatField(const QString& istat, const QString& pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(istat);
    EXPECT_TRUE(m.hasMatch()) << pattern.toStdString();
    return m.captured(1);
}

// An NTFS time as istat prints it.
QString TimeText(quint32 high, quint32 low)
{
    const quint64 t = (quint64(high) << 32) | low;
    const qint64 secs = qint64(t / 10000000) - 11644473600LL;
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral(".%1").arg((t % 10000000) * 100, 9, 10, QLatin1Char('0'));
}

class NtfsVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image = FixturePath(QStringLiteral("ntfs-files.img"));
        fs.SetVolumeRange(0, quint64(QFileInfo(image).size()) / kSector, image, true);
        ASSERT_TRUE(fs.ReadBootSector());
        // The $MFT's own runs, from its record 0, as the MFT load keeps them.
        unsigned char mft[1024];
        ASSERT_TRUE(fs.ReadRecord(fs.m_llMftSector, 0, mft));
        AttrLocator loc;
        ASSERT_TRUE(fs.FindDataAttributeInBuffer(mft, &loc));
        ASSERT_GT(fs.CollectRuns(mft, &loc, &fs.m_MftRuns, false), 0u);
    }

    quint32 Inode(const QString& path)
    {
        return HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-n"), path, image}).trimmed().toUInt();
    }

    QString Istat(quint32 inode) { return HostToolOutput(QStringLiteral("istat"), {image, QString::number(inode)}); }

    // The file's bytes through its run table, as a saver reads them.
    QByteArray ReadThroughRuns(const QByteArray& table, qint64 size)
    {
        QByteArray data;
        qint64 start = 0;
        const auto* runs = reinterpret_cast<const RunRecord*>(table.constData());
        for (size_t i = 0; i < table.size() / sizeof(RunRecord); ++i) {
            start = RunStartSector(start, runs[i], fs.m_wSectorsPerCluster);
            QByteArray part(int(runs[i].dwLength * fs.m_wSectorsPerCluster * kSector), '\0');
            if (runs[i].bOffsetWidth != 0) {
                EXPECT_TRUE(fs.ReadSectors(quint64(start), runs[i].dwLength * fs.m_wSectorsPerCluster, part.data()));
            }
            data += part;
        }
        return data.left(int(size));
    }

    SavedAppState saved;
    QString image;
    NTFileSys fs;
};

} // namespace

TEST(NtfsBootSector, SettlesTheGeometryFromTheSectorOrItsCopies)
{
    struct Case {
        const char* what;
        QByteArray first, afterEnd, last;
        bool usable;
        quint16 sectorsPerCluster;
        quint64 mftSector, mirrSector;
    };
    const QByteArray junk(kSector, 'j');
    const Case cases[] = {
        {"primary", BootSector(8, 786432, 2), junk, junk, true, 8, 6291456, 16},
        {"damaged primary, copy in the last sector", junk, junk, BootSector(4, 100, 3), true, 4, 400, 12},
        {"unusable primary, copy after the volume", BootSector(3, 1, 1), BootSector(16, 10, 20), junk, true, 16, 160, 320},
        {"byte 13 of 0xF4: 2 MiB clusters", BootSector(0xF4, 3, 5), junk, junk, true, 4096, 3 * 4096, 5 * 4096},
        {"byte 13 of 0xF8: 128 KiB clusters", BootSector(0xF8, 3, 5), junk, junk, true, 256, 768, 1280},
        {"128 sectors", BootSector(0x80, 1, 2), junk, junk, true, 128, 128, 256},
        {"clusters beyond 2 MiB everywhere", BootSector(0xF0, 1, 1), junk, BootSector(0xF3, 1, 1), false, 8192, 8192, 8192},
        {"zero everywhere", BootSector(0, 1, 1), BootSector(0, 1, 1), BootSector(0, 1, 1), false, 0, 0, 0},
        {"no signature", BootSector(8, 1, 1, false), junk, junk, false, 0, 77, 0},
    };
    SavedAppState saved;
    for (const Case& c : cases) {
        TempDir dir;
        const QString path = dir.file(QStringLiteral("boot.img"));
        // The volume: sectors 10 to 30 of the image; one sector after it.
        QByteArray image(32 * kSector, '\0');
        image.replace(10 * kSector, kSector, c.first);
        image.replace(29 * kSector, kSector, c.last);
        image.replace(30 * kSector, kSector, c.afterEnd);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();

        NTFileSys fs;
        fs.SetVolumeRange(10, 30, path, true);
        fs.m_llMftSector = 77;
        EXPECT_EQ(fs.ReadBootSector(), c.usable) << c.what;
        EXPECT_EQ(fs.m_wSectorsPerCluster, c.sectorsPerCluster) << c.what;
        EXPECT_EQ(fs.m_llMftSector, c.mftSector) << c.what;
        EXPECT_EQ(fs.m_llMftMirrSector, c.mirrSector) << c.what;
    }
}

// An image cut short: the boot sector's size runs past what the source
// holds, and the scan keeps a notice saying so; the intact image gets none.
TEST(NtfsBootSector, VolumeLargerThanItsSourceIsNoticed)
{
    TempDir dir;
    const QString image = FixturePath(QStringLiteral("ntfs-files.img"));
    const QString cut = dir.file(QStringLiteral("cut.img"));
    ASSERT_TRUE(QFile::copy(image, cut));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(image).size() / 2));
    for (const QString& path : {image, cut}) {
        NTFileSys fs;
        fs.SetVolumeRange(0, quint64(QFileInfo(image).size()) / kSector, path, true);
        QSignalSpy notices(&fs, &NTFileSys::ScanNotice);
        ASSERT_TRUE(fs.ReadBootSector());
        EXPECT_EQ(notices.size(), path == cut ? 1 : 0) << qPrintable(path);
    }
}

TEST_F(NtfsVolume, BootSectorAgreesWithFsstat)
{
    const QString fsstat = HostToolOutput(QStringLiteral("fsstat"), {image});
    EXPECT_EQ(fs.m_wSectorsPerCluster * kSector, IstatField(fsstat, QStringLiteral("Cluster Size: (\\d+)")).toUInt());
    EXPECT_EQ(fs.m_llMftSector / fs.m_wSectorsPerCluster,
              IstatField(fsstat, QStringLiteral("First Cluster of MFT: (\\d+)")).toULongLong());
}

TEST_F(NtfsVolume, FileDataMatchesIcat)
{
    struct Case {
        const char* path;
        bool resident;
        bool attributeList;
    } cases[] = {
        {"/resident.txt", true, false},
        {"/plain.bin", false, false},
        {"/turn-a.bin", false, false},
        {"/turn-b.bin", false, false},
        {"/sparse.bin", false, false},
        {"/fragmented.bin", false, true},
        {"/linked.txt", true, true},
        {"/few.txt", true, true},
    };
    for (const Case& c : cases) {
        const quint32 inode = Inode(QLatin1String(c.path));
        const QString istat = Istat(inode);
        const QByteArray expected = HostToolBytes(QStringLiteral("icat"), {image, QString::number(inode)});
        EXPECT_EQ(istat.contains(QLatin1String("$ATTRIBUTE_LIST")), c.attributeList) << c.path << ": fixture shape";

        StoredNTDIR entry{};
        entry.dwId = inode;
        quint32 tableBytes = 0, clusters = 0;
        QByteArray resident(1024, '\0');
        const QByteArray table = fs.ReadFileRunList(&entry, &tableBytes, &clusters, resident.data());
        if (c.resident) {
            EXPECT_TRUE(table.isEmpty()) << c.path;
            EXPECT_GT(tableBytes, 0u) << c.path << ": the offset of the $DATA attribute";
            EXPECT_EQ(resident.left(expected.size()), expected) << c.path;
            continue;
        }
        ASSERT_FALSE(table.isEmpty()) << c.path;
        EXPECT_EQ(tableBytes, quint32(table.size())) << c.path;
        EXPECT_EQ(entry.bFlags & 0x02, 0) << c.path;
        const std::vector<quint64> listed = IstatClusters(istat);
        EXPECT_EQ(clusters, listed.size()) << c.path;
        EXPECT_TRUE(ReadThroughRuns(table, expected.size()) == expected) << c.path;
        if (c.attributeList) {
            // Each extension record's runs start over from an absolute cluster.
            const auto* runs = reinterpret_cast<const RunRecord*>(table.constData());
            int starts = 0;
            for (size_t i = 0; i < table.size() / sizeof(RunRecord); ++i)
                starts += runs[i].bMark == 'S';
            EXPECT_GE(starts, 2) << c.path;
        }
    }
}

TEST_F(NtfsVolume, CompressedFileGivesItsUnitsInIstatOrder)
{
    const quint32 inode = Inode(QStringLiteral("/packed/words.txt"));
    const std::vector<quint64> listed = IstatClusters(Istat(inode));
    StoredNTDIR entry{};
    entry.dwId = inode;
    quint32 tableBytes = 0, clusters = 0;
    const QByteArray table = fs.ReadFileRunList(&entry, &tableBytes, &clusters, nullptr);
    ASSERT_EQ(entry.bFlags & 0x02, 0x02);
    ASSERT_EQ(table.size() % sizeof(CompressedRunRecord), 0);
    std::vector<quint64> got;
    qint64 start = 0;
    const auto* runs = reinterpret_cast<const CompressedRunRecord*>(table.constData());
    for (size_t i = 0; i < table.size() / sizeof(CompressedRunRecord); ++i) {
        ASSERT_FALSE(runs[i].bOffsetWidth == 0 && runs[i].dwRawOffset != 0) << "no split unit tail on this volume";
        start = RunStartSector(start, runs[i], fs.m_wSectorsPerCluster);
        for (quint32 k = 0; k < runs[i].dwLength; ++k)
            got.push_back(runs[i].bOffsetWidth ? quint64(start) / fs.m_wSectorsPerCluster + k : 0);
        if (runs[i].bOffsetWidth) {
            EXPECT_EQ(Value(runs[i].bUnitTail), 1) << "each unit's data is smaller than its unit";
        }
    }
    // istat lists the clusters up to the file's end; the table goes on to the end of its last unit.
    const size_t units = (listed.size() + 15) / 16;
    ASSERT_EQ(got.size(), units * 16);
    EXPECT_EQ(std::vector<quint64>(got.begin(), got.begin() + long(listed.size())), listed);
    EXPECT_EQ(std::count(got.begin() + long(listed.size()), got.end(), 0u), long(got.size() - listed.size()));
    EXPECT_EQ(clusters, got.size());
}

TEST_F(NtfsVolume, NamesTimesSizesAndParentsMatchIstat)
{
    for (const char* path : {"/plain.bin", "/packed/words.txt", "/sparse.bin"}) {
        const quint32 inode = Inode(QLatin1String(path));
        const QString istat = Istat(inode);
        quint64 sector = 0, second = 0;
        ASSERT_TRUE(fs.LocateRecord(inode, &sector, &second)) << path;
        unsigned char record[1024];
        ASSERT_TRUE(fs.ReadRecord(sector, second, record)) << path;

        EXPECT_EQ(NTFileSys::GetFileName(record), IstatField(istat, QStringLiteral("\\nName: (.+)\\n"))) << path;
        quint32 parent = 0;
        NTFileSys::GetParentRecordNumber(record, &parent);
        EXPECT_EQ(parent, IstatField(istat, QStringLiteral("Parent MFT Entry: (\\d+)")).toUInt()) << path;
        quint32 ch, cl, mh, ml;
        NTFileSys::GetRecordTimes(record, &ch, &cl, &mh, &ml);
        EXPECT_EQ(TimeText(ch, cl), IstatField(istat, QStringLiteral("Created:\\s+(\\S+ \\S+) \\(UTC\\)"))) << path;
        EXPECT_EQ(TimeText(mh, ml), IstatField(istat, QStringLiteral("File Modified:\\s+(\\S+ \\S+) \\(UTC\\)")))
            << path;
        quint64 size = 0;
        fs.GetDataSize(record, &size, false);
        EXPECT_EQ(size, IstatField(istat, QStringLiteral("init_size: (\\d+)")).toULongLong()) << path;
    }
}

TEST_F(NtfsVolume, AttributeListsNameTheExtentRecords)
{
    const quint32 inode = Inode(QStringLiteral("/fragmented.bin"));
    const QString istat = Istat(inode);
    quint64 sector = 0, second = 0;
    ASSERT_TRUE(fs.LocateRecord(inode, &sector, &second));
    unsigned char record[1024];
    ASSERT_TRUE(fs.ReadRecord(sector, second, record));
    AttrLocator loc;
    ASSERT_TRUE(fs.FindDataAttributeInBuffer(record, &loc));
    ASSERT_EQ(fs.m_bHasAttrList, 1);
    const QVector<quint32> records = fs.GetAttributeListRecords(record);
    EXPECT_GE(records.size(), 2) << "the runs fill more than one extension record";
    quint64 bytes = 0;
    fs.GetAttrListDataSize(record, &bytes);
    EXPECT_EQ(bytes, IstatClusters(istat).size() * fs.m_wSectorsPerCluster * kSector);

    // The same file after a deep scan: records located through the found-record table.
    std::vector<FoundMftRecord> found;
    for (quint32 n = 0; n <= inode + 16; ++n) {
        quint64 s = 0, h = 0;
        if (fs.LocateRecord(n, &s, &h) && h == 0)
            found.push_back(FoundMftRecord{s, 10 + n, 0, n, 1, 0});
    }
    StoredNTDIR quick{};
    quick.dwId = inode;
    quint32 quickBytes = 0, quickClusters = 0, deepBytes = 0, deepClusters = 0;
    const QByteArray quickTable = fs.ReadFileRunList(&quick, &quickBytes, &quickClusters, nullptr);
    fs.m_MftRuns.clear();
    fs.m_FoundRecords = found;
    fs.m_dwFirstRecordNo = 0;
    StoredNTDIR deep{};
    deep.llLocation = qint64(sector);
    const QByteArray deepTable = fs.ReadFileRunList(&deep, &deepBytes, &deepClusters, nullptr);
    EXPECT_EQ(deepTable, quickTable);
    EXPECT_EQ(deepClusters, quickClusters);

    // One past the table's last index is not a found record.
    quint64 s = 0, h = 0;
    fs.m_FoundRecords.resize(3);
    EXPECT_FALSE(fs.LocateRecord(3, &s, &h));
    EXPECT_TRUE(fs.LocateRecord(2, &s, &h));
}

TEST_F(NtfsVolume, LogFileRunsMatchIstat)
{
    const std::vector<quint64> listed = IstatClusters(Istat(2));
    ASSERT_FALSE(listed.empty());
    ASSERT_TRUE(fs.LoadLogFileRuns());
    EXPECT_EQ(fs.m_bLogFileKnown, 1);
    ASSERT_FALSE(fs.m_LogFileRuns.empty());
    EXPECT_EQ(fs.m_LogFileRuns.front().dwFirstCluster, listed.front());
    quint64 clusters = 0;
    for (const LogFileRun& run : fs.m_LogFileRuns)
        clusters += run.dwCountMinusOne + 1;
    EXPECT_EQ(clusters, listed.size());
}

TEST_F(NtfsVolume, ClusterAndByteReads)
{
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray disk = f.readAll();
    ASSERT_EQ(fs.m_wSectorsPerCluster, 8);

    QByteArray buf(1024, '\0');
    ASSERT_TRUE(fs.ReadCluster(10, 3, buf.data(), 2));
    EXPECT_EQ(buf, disk.mid(83 * kSector, 1024));
    EXPECT_EQ(fs.ClusterToSector(0x20000000u), 0x100000000ull) << "a 64-bit product";

    const quint64 at = fs.m_llMftSector;
    QByteArray bytes(1000, '\x5A');
    ASSERT_TRUE(fs.ReadVolumeBytes(at, bytes.data(), 1000));
    EXPECT_EQ(bytes.left(512), disk.mid(int(at * kSector), 512));
    EXPECT_EQ(bytes.mid(512), QByteArray(488, '\x5A')) << "an image is read in whole sectors";
    fs.m_bImageSource = 0;
    ASSERT_TRUE(fs.ReadVolumeBytes(at, bytes.data(), 1000));
    EXPECT_EQ(bytes, disk.mid(int(at * kSector), 1000));

    const qint32 errors = App().dwBadSectors;
    EXPECT_FALSE(fs.ReadSectors(quint64(disk.size()) / kSector, 1, buf.data())) << "past the image's end";
    EXPECT_EQ(App().dwBadSectors, errors + 1);

    StoredNTDIR missing{};
    fs.m_MftRuns.clear();
    fs.m_FoundRecords = {FoundMftRecord{0, 10, 0, 40, 1, 0}};   // sector 0 holds the boot sector
    quint32 tableBytes = 7, clusters = 7;
    EXPECT_TRUE(fs.ReadFileRunList(&missing, &tableBytes, &clusters, nullptr).isEmpty());
    EXPECT_EQ(tableBytes + clusters, 0u);
}
