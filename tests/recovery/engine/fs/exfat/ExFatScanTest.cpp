#include "TestFiles.h"
#include "TestSupport.h"
#include "../hfs/HfsRemnant.h"
#include "../AppFlags.h"
#include "../ResultListing.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QExFatThread.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <memory>

#include <sys/resource.h>

namespace {

class FakeLink : public ScanResultsLink
{
public:
    void ShowSwitchToDeepScanMode() override { ++shown; }
    void ShowSwitchToDeepScanModeClose() override { ++closed; }
    int shown = 0;
    int closed = 0;
};

struct Listed {
    QString kind;             // "d" or "r <size>", " *" when deleted
    quint32 inode = 0;        // fls only
    const tagNTDIR* entry = nullptr;   // ours only
};

QMap<QString, Listed> OurListing()
{
    QMap<QString, Listed> listing;
    const tagNTDIR* root = App().m_pEntryList;
    for (const tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        listing.insert(ResultPath(e), {KindText(IsFolder(*e), e->llSize, e->bFlags & 0x01), 0, e});
    return listing;
}

// fls -r -p -l without the metadata files and the volume label.
QMap<QString, Listed> FlsListing(const QString& image)
{
    QMap<QString, Listed> listing;
    const QString out = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), QStringLiteral("-p"),
                                                               QStringLiteral("-l"), image});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        const QStringList head = f[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 7 || f[1].startsWith(QLatin1Char('$')) || head[0].startsWith(QLatin1Char('v'))
            || head[0].startsWith(QLatin1Char('V')) || f[1].contains(QStringLiteral("(Volume Label Entry)")))
            continue;
        const bool folder = head[0].startsWith(QLatin1Char('d'));
        const bool deleted = head.contains(QStringLiteral("*"));
        listing.insert(f[1], {KindText(folder, folder ? 0 : f[6].toULongLong(), deleted),
                              head.last().section(QLatin1Char(':'), 0, 0).toUInt(), nullptr});
    }
    return listing;
}

// Path -> kind, as standard strings so that a difference prints readably.
std::map<std::string, std::string> Kinds(const QMap<QString, Listed>& listing)
{
    std::map<std::string, std::string> kinds;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        kinds.emplace(it.key().toStdString(), it->kind.toStdString());
    return kinds;
}

// An entry's bytes read as the savers read them: the FAT chain when the record
// says the chain describes it, else the run from its first cluster.
QByteArray ReadEntryBytes(CexFAT& fs, const tagNTDIR& e)
{
    quint32 bytes = 0;
    const bool contiguous = (e.bFlags & 0x01) || !(e.bFlags & 0x02);
    quint32* list = fs.GetClusterList(quint32(e.llLocation), &bytes, e.llSize, contiguous);
    QByteArray data;
    QByteArray cluster(qsizetype(fs.ClusterBytes()), '\0');
    for (quint32 i = 0; i < bytes / 4 && quint64(data.size()) < e.llSize; ++i) {
        if (!fs.ReadCluster(list[i], 0, cluster.data(), fs.m_dwSectorsPerCluster, 0))
            break;
        data += cluster.left(qsizetype(qMin<quint64>(quint64(cluster.size()), e.llSize - quint64(data.size()))));
    }
    std::free(list);
    return data;
}

// The fsstat figure after "label: ".
quint64 FsstatValue(const QString& out, const QString& label)
{
    const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(":? *(\\d+)"));
    return re.match(out).captured(1).toULongLong();
}

class ExFatScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        store.ResetScanState();
        fs.SetResultStore(&store);
        fs.SetResultsLink(&link);
    }
    void TearDown() override
    {
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        ClearScanFlags();
    }

    void MakeCurrent(const QString& image)
    {
        drive = std::make_unique<Drive>();
        drive->llSectorCount = quint64(QFileInfo(image).size()) / 512;
        drive->dwSectorSize = 512;
        drive->dwParentId = 1;
        drive->bFileSystem = 3;
        drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
        App().m_pCurrentDrive = drive.get();
    }

    // A deep scan carves only under a deep request, as the scan thread makes it.
    void Scan(const QString& image, bool deep, bool carve = false)
    {
        store.ClearResultLists();
        store.ResetScanState();
        MakeCurrent(image);
        fs.Cleanup();
        fs.Reset();
        ScanRequest request = App().ScanRequestFor(0, drive->llSectorCount, image, false);
        request.deep = carve;
        fs.Initialize(request);
        if (deep)
            fs.DeepScan();
        else
            fs.StartScan();
    }

    TempDir dir;
    ResultStore store;
    FakeLink link;
    CexFAT fs;
    std::unique_ptr<Drive> drive;
};

const char* const kImages[] = {"exfat-512.img", "exfat-4k.img", "exfat-32k.img", "exfat-4kn.img"};

// Live and deleted entries, names and sizes as fls lists them; the bytes of
// every file as icat gives them (contiguous, fragmented, deleted).
TEST_F(ExFatScan, QuickScanEqualsFlsAndIcat)
{
    for (const char* name : kImages) {
        SCOPED_TRACE(name);
        const QString image = FixturePath(QString::fromLatin1(name));
        Scan(image, false);
        const auto ours = OurListing();
        const auto fls = FlsListing(image);
        EXPECT_EQ(Kinds(ours), Kinds(fls));
        EXPECT_EQ(link.shown, 0);
        int compared = 0;
        for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
            const bool sample = !it.key().startsWith(QStringLiteral("Many/")) || it.key().contains(QStringLiteral(" 7 "));
            if (it->kind.startsWith(QLatin1Char('d')) || it->kind.startsWith(QStringLiteral("r 0")) || !sample
                || !ours.contains(it.key()))
                continue;
            const QByteArray expected = HostToolOutput(QStringLiteral("icat"), {image, QString::number(it->inode)})
                                            .toLatin1();
            EXPECT_EQ(ReadEntryBytes(fs, *ours[it.key()].entry), expected) << qPrintable(it.key());
            ++compared;
        }
        EXPECT_EQ(compared, 12);
    }
}

// Sector size, cluster size and the heap's place come from the boot sector,
// as fsstat reads them, at every cluster size and with 4 KiB sectors.
TEST_F(ExFatScan, GeometryAgreesWithFsstat)
{
    for (const char* name : kImages) {
        SCOPED_TRACE(name);
        const QString image = FixturePath(QString::fromLatin1(name));
        const QString out = HostToolOutput(QStringLiteral("fsstat"), {image});
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray boot = f.read(512);
        ExFatGeometry g;
        ASSERT_TRUE(CexFAT::ParseBootSector(reinterpret_cast<const unsigned char*>(boot.constData()), &g));
        EXPECT_EQ(g.dwSectorSize, FsstatValue(out, QStringLiteral("Sector Size")));
        EXPECT_EQ(quint64(g.dwSectorSize) * g.dwSectorsPerCluster, FsstatValue(out, QStringLiteral("Cluster Size")));
        EXPECT_EQ(g.dwClusterHeapOffset, FsstatValue(out, QStringLiteral("** Cluster Heap")));
        const QRegularExpression range(QStringLiteral("Cluster Range: (\\d+) - (\\d+)"));
        EXPECT_EQ(quint64(g.dwClusterCount) + 1, range.match(out).captured(2).toULongLong());
        Scan(image, false);
        // The heap's last cluster can be read, the one after it cannot.
        QByteArray cluster(qsizetype(fs.ClusterBytes()), '\0');
        EXPECT_TRUE(fs.ReadCluster(g.dwClusterCount + 1, 0, cluster.data(), fs.m_dwSectorsPerCluster, 0));
        EXPECT_FALSE(fs.ReadCluster(g.dwClusterCount + 2, 0, cluster.data(), fs.m_dwSectorsPerCluster, 0));
        EXPECT_EQ(fs.ClusterToSector(2), g.dwClusterHeapOffset);
    }
}

// A boot sector whose FAT (268,435,456 sectors) and heap fit only the length it
// claims itself, on a 1 MiB source: the FAT copy and the cluster map hold what
// the source holds, and the scan says the volume was cut. A file size limit
// stands for a small temporary folder: a work file past it fails at once.
TEST_F(ExFatScan, TablesLargerThanTheSourceAreCutToIt)
{
    QByteArray image(1 << 20, '\0');
    auto put = [&](int at, quint64 value, int width) {
        for (int i = 0; i < width; ++i)
            image[at + i] = char(value >> (8 * i));
    };
    image.replace(3, 8, "EXFAT   ");
    put(72, quint64(1) << 32, 8);   // volume length
    put(80, 24, 4);                 // FAT offset
    put(84, 268435456, 4);          // FAT length
    put(88, 24 + 268435456, 4);     // cluster heap offset
    put(92, 500000000, 4);          // cluster count
    put(96, 4, 4);                  // root cluster
    image[108] = 9;
    image[109] = 3;
    put(24 * 512, 0xFFFFFFF8, 4);   // the FAT's media entry
    const QString path = dir.file(QStringLiteral("huge-fat.img"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
    f.close();

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const struct rlimit small = {64u << 20, before.rlim_max};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep scan" : "quick scan");
        QSignalSpy said(&fs, &CexFAT::ScanNotice);
        Scan(path, deep);
        EXPECT_EQ(fs.m_dwFatLength, 2048u - 24);
        EXPECT_EQ(fs.m_dwClusterCount, 0u);
        EXPECT_EQ(QFileInfo(fs.WorkFilePath("exFat")).size(), qint64(2048 - 24) * 512);
        EXPECT_LE(QFileInfo(fs.WorkFilePath("ClusterMap")).size(), image.size());
        bool cut = false;
        for (const QList<QVariant>& args : said)
            cut = cut || args.value(0).toString().contains(QStringLiteral("larger than its source"));
        EXPECT_TRUE(cut);
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(ExFatScan, BootSectorsThatAreRefused)
{
    QFile f(FixturePath(QStringLiteral("exfat-4k.img")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.read(512);
    struct Case {
        const char* what;
        int offset, width;
        quint64 value;
    };
    const Case cases[] = {
        {"volume length 0", 72, 8, 0},
        {"cluster count 0", 92, 4, 0},
        {"FAT length 0", 84, 4, 0},
        {"FAT as long as a tenth of the volume", 84, 4, 48 * 2048 / 10},
        {"heap past the volume's end", 88, 4, 48 * 2048},
        {"sector shift 13", 108, 1, 13},
        {"cluster shift past 32 MiB", 109, 1, 17},
    };
    for (const Case& c : cases) {
        QByteArray b = good;
        for (int i = 0; i < c.width; ++i)
            b[c.offset + i] = char(c.value >> (8 * i));
        ExFatGeometry g;
        EXPECT_FALSE(CexFAT::ParseBootSector(reinterpret_cast<const unsigned char*>(b.constData()), &g)) << c.what;
    }
}

// The first sector of a folder's cluster, as istat gives it.
quint64 FirstSectorOf(const QString& image, const QString& path)
{
    const QString inode = HostToolOutput(QStringLiteral("ifind"), {QStringLiteral("-n"), path, image}).trimmed();
    const QString stat = HostToolOutput(QStringLiteral("istat"), {image, inode});
    return QRegularExpression(QStringLiteral("Sectors:\\s+(\\d+)")).match(stat).captured(1).toULongLong();
}

// An image cut inside the heap: a folder whose first cluster, or the rest of
// whose chain, lies past the cut is listed and marked as read in part (so a
// save cannot say all was saved), and the scan keeps a notice of the cut.
TEST_F(ExFatScan, FoldersPastTheSourceEndAreListedAndMarked)
{
    const QString intact = FixturePath(QStringLiteral("exfat-4k.img"));
    const quint64 many = FirstSectorOf(intact, QStringLiteral("Many"));
    const quint64 frag = FirstSectorOf(intact, QStringLiteral("Frag"));
    ASSERT_GT(frag, many) << "Frag's listing lies after Many's first cluster";
    const struct {
        const char* folder;
        quint64 cutSector;
    } cases[] = {{"Frag", frag}, {"Many", frag + 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString cut = dir.file(QStringLiteral("cut.img"));
        QFile::remove(cut);
        ASSERT_TRUE(QFile::copy(intact, cut));
        ASSERT_TRUE(QFile::resize(cut, qint64(c.cutSector) * 512));
        QSignalSpy notices(&fs, &CexFAT::ScanNotice);
        App().dwPartlyReadFolders = 0;
        Scan(cut, false);
        const auto ours = OurListing();
        ASSERT_TRUE(ours.contains(QString::fromLatin1(c.folder)));
        EXPECT_EQ(ours[QString::fromLatin1(c.folder)].entry->bPartlyRead, 1);
        EXPECT_GE(App().dwPartlyReadFolders.load(), 1u);
        EXPECT_EQ(notices.size(), 1);
    }
}

// A broken main boot sector leaves the backup; a chain that loops is cut.
TEST_F(ExFatScan, DamagedVolumesListWhatIsLeft)
{
    const QString image = FixturePath(QStringLiteral("exfat-4k.img"));
    const auto expected = Kinds(FlsListing(image));
    const QString noMain = PatchedFixture(dir, QStringLiteral("exfat-4k.img"),
                                          [](QByteArray& b) { std::memset(b.data(), 0, 512); });
    Scan(noMain, false);
    EXPECT_EQ(Kinds(OurListing()), expected);

    // The root directory's FAT entry points back to itself.
    const QString looped = PatchedFixture(dir, QStringLiteral("exfat-4k.img"), [](QByteArray& b) {
        const quint32 fatOffset = ReadLE32(b.constData() + 80);
        const quint32 root = ReadLE32(b.constData() + 96);
        const qsizetype at = qsizetype(fatOffset) * 512 + qsizetype(root) * 4;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(root >> (8 * i));
    });
    Scan(looped, false);
    EXPECT_EQ(Kinds(OurListing()), expected);
}

// Without both boot sectors the quick scan turns deep, and the deep scan still
// finds the folders by their directory clusters. A stop asked for before stays.
TEST_F(ExFatScan, ZeroedBootRegionTurnsDeep)
{
    const QString image = PatchedFixture(dir, QStringLiteral("exfat-4k.img"),
                                         [](QByteArray& b) { std::memset(b.data(), 0, 24 * 512); });
    Scan(image, false);
    EXPECT_EQ(link.shown, 1);
    EXPECT_EQ(App().bDeepScan, 1);
    EXPECT_EQ(OurListing().value(QStringLiteral("readme.txt")).kind, QStringLiteral("r 1200"));

    App().bStopFlag = 1;
    Scan(image, true);
    EXPECT_EQ(App().bStopFlag, 1);
    EXPECT_EQ(OurListing().size(), 0);
}

// The bytes the savers would write: the entry's byte runs on the source.
// False where the scanner cannot place the entry.
bool PlannedBytes(CexFAT& fs, const QString& image, const tagNTDIR& e, QByteArray* data)
{
    ByteRuns runs;
    if (!fs.EntryByteRuns(e, e.bFlags & 0x01, &runs))
        return false;
    QFile f(image);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data->clear();
    for (const auto& [at, bytes] : runs) {
        f.seek(qint64(at));
        *data += f.read(qint64(bytes));
    }
    data->truncate(qsizetype(e.llSize));   // the savers stop at the entry's size
    return true;
}

// Both boot regions unusable (zeroed; or a cluster count or FAT length past
// the volume's end in both copies): the deep scan finds the cluster size and the heap's
// start from what the heap holds and lists the volume as fls lists it intact,
// every live file's planned bytes equal to icat's.
TEST_F(ExFatScan, DeepScanWithoutBootRegionsFindsTheGeometry)
{
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } damages[] = {
        {"zeroed", [](QByteArray& b) {
             const quint32 ss = 1u << quint8(b[108]);
             std::memset(b.data(), 0, 24 * ss);
         }},
        {"cluster count past the end", [](QByteArray& b) {
             const quint32 ss = 1u << quint8(b[108]);
             for (quint32 copy : {0u, 12u})
                 qToLittleEndian<quint32>(0x7FFFFFFF, b.data() + copy * ss + 92);
         }},
        {"FAT length past the end", [](QByteArray& b) {
             const quint32 ss = 1u << quint8(b[108]);
             for (quint32 copy : {0u, 12u})
                 qToLittleEndian<quint32>(0x7FFFFFFF, b.data() + copy * ss + 84);
         }},
    };
    for (const char* name : kImages) {
        const QString intact = FixturePath(QString::fromLatin1(name));
        const QString stat = HostToolOutput(QStringLiteral("fsstat"), {intact});
        const quint64 sectorSize = FsstatValue(stat, QStringLiteral("Sector Size"));
        const quint64 clusterBytes = FsstatValue(stat, QStringLiteral("Cluster Size"));
        const quint64 heapSector = FsstatValue(stat, QStringLiteral("** Cluster Heap"));
        const auto fls = FlsListing(intact);
        for (const auto& d : damages) {
            SCOPED_TRACE(std::string(name) + ", " + d.what);
            const QString image = PatchedFixture(dir, QString::fromLatin1(name), d.damage);
            Scan(image, true);
            EXPECT_EQ(fs.m_dwSectorsPerCluster * fs.m_dwSectorSize, clusterBytes);
            EXPECT_EQ(quint64(fs.m_dwClusterHeapOffset) * fs.m_dwSectorSize, heapSector * sectorSize);
            const auto ours = OurListing();
            EXPECT_EQ(Kinds(ours), Kinds(fls));
            int compared = 0;
            for (auto it = fls.cbegin(); it != fls.cend(); ++it) {
                if (!it->kind.startsWith(QLatin1Char('r')) || it->kind.endsWith(QLatin1Char('*'))
                    || !ours.contains(it.key()))
                    continue;
                const QByteArray expected = HostToolOutput(QStringLiteral("icat"), {intact, QString::number(it->inode)})
                                                .toLatin1();
                QByteArray planned;
                EXPECT_TRUE(PlannedBytes(fs, image, *ours[it.key()].entry, &planned)) << qPrintable(it.key());
                EXPECT_TRUE(planned == expected) << qPrintable(it.key()) << ": " << planned.size() << " bytes";
                ++compared;
            }
            EXPECT_GE(compared, 15);
        }
    }
}

// One root directory sector and nothing else that places it: the file is
// listed, but nothing says where its data lies, so it cannot be planned
// (and a save names it as not saved instead of writing other bytes).
TEST_F(ExFatScan, UndecidedGeometryListsFilesWithoutAPlace)
{
    QByteArray image(4 << 20, '\0');
    unsigned char* root = reinterpret_cast<unsigned char*>(image.data()) + 300 * 512;
    root[0] = 0x81;
    qToLittleEndian<quint32>(2, root + 20);
    qToLittleEndian<quint64>(512, root + 24);
    root[32] = 0x82;
    qToLittleEndian<quint32>(0x12345678, root + 36);
    qToLittleEndian<quint32>(3, root + 52);
    qToLittleEndian<quint64>(5836, root + 56);
    unsigned char* set = root + 64;
    set[0] = 0x85;
    set[1] = 2;
    qToLittleEndian<quint16>(0x20, set + 4);
    qToLittleEndian<quint32>(0x5A210000, set + 12);
    set[32] = 0xC0;
    set[33] = 0x03;
    set[35] = 5;
    qToLittleEndian<quint64>(1000, set + 32 + 8);
    qToLittleEndian<quint32>(40, set + 32 + 20);
    qToLittleEndian<quint64>(1000, set + 32 + 24);
    set[64] = 0xC1;
    const char16_t name[] = u"a.txt";
    for (int i = 0; i < 5; ++i)
        qToLittleEndian<quint16>(name[i], set + 64 + 2 + 2 * i);
    const QString path = dir.file(QStringLiteral("no-geometry.img"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(image) == image.size());
    f.close();

    Scan(path, true);
    const tagNTDIR* file = nullptr;
    for (const auto& [p, listed] : OurListing().asKeyValueRange())
        if (p.endsWith(QStringLiteral("/a.txt")))
            file = listed.entry;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->llSize, 1000u);
    QByteArray planned;
    EXPECT_FALSE(PlannedBytes(fs, path, *file, &planned));
}

// On an intact volume the deep scan lists the tree from the root: folders over
// several clusters are not listed again as lost folders.
TEST_F(ExFatScan, DeepScanOfIntactVolumeHasNoLostFolders)
{
    for (const char* name : {"exfat-512.img", "exfat-4k.img"}) {
        SCOPED_TRACE(name);
        const QString image = FixturePath(QString::fromLatin1(name));
        Scan(image, true);
        const auto ours = OurListing();
        EXPECT_EQ(Kinds(ours), Kinds(FlsListing(image)));
    }
}

TEST_F(ExFatScan, ThreadScansIntoTheStore)
{
    const QString image = FixturePath(QStringLiteral("exfat-32k.img"));
    MakeCurrent(image);
    drive->llStartSector = 0;
    QExFatThread thread([this] { return &fs; });
    ASSERT_TRUE(thread.StartThread(false));
    ASSERT_TRUE(thread.wait(120000));
    EXPECT_EQ(Kinds(OurListing()), Kinds(FlsListing(image)));
    QMutexLocker lock(&App().m_PhaseTextLock);
    EXPECT_EQ(App().strPhaseText, QStringLiteral("Phase 3 of 3"));
}

// The work files live in the private folder, and clean-up removes them.
TEST_F(ExFatScan, WorkFilesArePrivateAndRemoved)
{
    Scan(FixturePath(QStringLiteral("exfat-4k.img")), true);
    for (const char* name : {"exFat", "ClusterMap"}) {
        const QFileInfo info(fs.WorkFilePath(name));
        EXPECT_TRUE(info.exists()) << name;
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0) << name;
        EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & (QFile::ReadOther | QFile::ExeOther), 0);
    }
    fs.Cleanup();
    fs.Cleanup();
    EXPECT_FALSE(QFileInfo::exists(fs.WorkFilePath("exFat")));
    EXPECT_FALSE(QFileInfo::exists(fs.WorkFilePath("ClusterMap")));
}

} // namespace

namespace {

// Samples written into free clusters near the heap's end, as a deleted file
// leaves them: the deep scan lists them under "Raw Data" with their exact
// lengths, named by their cluster.
TEST_F(ExFatScan, DeepScanCarvesSamplesInFreeClusters)
{
    const QString png = dir.file(QStringLiteral("sample.png"));
    const QString jpeg = dir.file(QStringLiteral("sample.jpg"));
    HostToolOutput(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("-seed"),
                                               QStringLiteral("4"), QStringLiteral("plasma:"), png});
    HostToolOutput(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("120x90"), QStringLiteral("-seed"),
                                               QStringLiteral("5"), QStringLiteral("plasma:"), jpeg});
    QFile pf(png), jf(jpeg);
    ASSERT_TRUE(pf.open(QIODevice::ReadOnly) && jf.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = pf.readAll(), jpegBytes = jf.readAll();
    quint32 pngCluster = 0, jpegCluster = 0, heap = 0, spc = 0;
    const QString image = PatchedFixture(dir, QStringLiteral("exfat-4k.img"), [&](QByteArray& b) {
        heap = ReadLE32(b.constData() + 88);
        const quint32 count = ReadLE32(b.constData() + 92);
        spc = 1u << quint8(b[109]);
        pngCluster = count - 40;
        jpegCluster = count - 20;
        const auto place = [&](quint32 cluster, const QByteArray& data) {
            b.replace(qsizetype(quint64(heap) + quint64(cluster - 2) * spc) * 512, data.size(), data);
        };
        place(pngCluster, pngBytes);
        place(jpegCluster, jpegBytes);
    });
    {
        const ShippedTypesSelection shipped;
        Scan(image, true, true);
    }
    const auto ours = OurListing();
    // Named by the title the validator read, else by the cluster; placed in
    // bytes from the image's start.
    const auto carved = [&](const QString& folder, quint32 cluster) -> const Listed* {
        for (auto it = ours.cbegin(); it != ours.cend(); ++it)
            if (it.key().startsWith(folder) && !IsFolder(*it->entry)
                && quint64(it->entry->llLocation) == (quint64(heap) + quint64(cluster - 2) * spc) * 512)
                return &it.value();
        return nullptr;
    };
    const Listed* pngFound = carved(QStringLiteral("Raw Data/PNG/"), pngCluster);
    const Listed* jpegFound = carved(QStringLiteral("Raw Data/JPEG/"), jpegCluster);
    ASSERT_NE(pngFound, nullptr) << qPrintable(ours.keys().join(QLatin1Char('\n')));
    ASSERT_NE(jpegFound, nullptr);
    EXPECT_EQ(pngFound->kind, QStringLiteral("r %1").arg(pngBytes.size()));
    EXPECT_EQ(jpegFound->kind, QStringLiteral("r %1").arg(jpegBytes.size()));
    EXPECT_EQ(pngFound->entry->bFlags & 0x04, 0x04);
    // The volume's own tree is there as well.
    EXPECT_TRUE(ours.contains(QStringLiteral("Docs/Deep/Deeper/bottom file.bin")));
}

} // namespace

namespace {

// An exFAT volume made over a FAT volume without clearing it: the old FAT
// folders still in the heap are listed under "FATFolder(s)", the cluster size
// of the old FAT estimated from them, their entries marked deleted.
TEST_F(ExFatScan, DeepScanListsFatFoldersLeftUnderneath)
{
    const QString image = dir.file(QStringLiteral("over-fat.img"));
    const QString tree = dir.file(QStringLiteral("Old"));
    QDir().mkpath(tree + QStringLiteral("/Sub"));
    const auto write = [](const QString& path, qsizetype bytes, char c) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, c));
    };
    write(dir.file(QStringLiteral("filler.bin")), 6000000, 'z');
    write(tree + QStringLiteral("/first.txt"), 3000, 'a');
    write(tree + QStringLiteral("/Sub/A longer name.txt"), 5000, 'b');
    ASSERT_TRUE(MakeFormattedImage(image, 48, QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"),
                                                                       QStringLiteral("-s"), QStringLiteral("8")}))
        << "mkfs.fat (dosfstools) is needed";
    bool ok = false;
    qputenv("MTOOLS_SKIP_CHECK", "1");
    // The filler first, so the folders lie inside the later exFAT heap.
    RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, dir.file(QStringLiteral("filler.bin")),
                                      QStringLiteral("::/")}, &ok);
    ASSERT_TRUE(ok) << "mcopy (mtools) is needed";
    RunHost(QStringLiteral("mcopy"), {QStringLiteral("-s"), QStringLiteral("-i"), image, tree, QStringLiteral("::/")}, &ok);
    ASSERT_TRUE(ok);
    RunHost(QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K"), image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.exfat (exfatprogs) is needed";

    Scan(image, true);
    const auto ours = OurListing();
    const QRegularExpression first(QStringLiteral("^FATFolder\\(s\\)/Folder \\d+/FIRST\\.TXT$"),
                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression inner(QStringLiteral("^FATFolder\\(s\\)/Folder \\d+/Sub/A longer name\\.txt$"));
    int matched = 0;
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        if (first.match(it.key()).hasMatch()) {
            EXPECT_EQ(it->kind, QStringLiteral("r 3000 *"));
            EXPECT_EQ(it->entry->bSectorsPerCluster, 8) << "the old FAT's cluster size";
            ++matched;
        }
        if (inner.match(it.key()).hasMatch()) {
            EXPECT_EQ(it->kind, QStringLiteral("r 5000 *"));
            ++matched;
        }
    }
    EXPECT_EQ(matched, 2) << qPrintable(ours.keys().join(QLatin1Char('\n')));
}

} // namespace

namespace {

// With a choice of kinds only wanted files are listed, and a folder only
// once a wanted file below it is, outermost first.
TEST_F(ExFatScan, FilteredWalkListsWantedFilesAndTheirFolders)
{
    GlobalApp& app = App();
    ExtensionItem bin{};
    std::strcpy(bin.extension, "BIN");
    ExtensionItem* saved = app.m_pExtensionList;
    app.m_pExtensionList = &bin;
    app.bAllCategories = 0;
    app.bDocumentCategory = 1;
    Scan(FixturePath(QStringLiteral("exfat-4k.img")), false);
    app.m_pExtensionList = saved;
    app.bDocumentCategory = 0;
    const std::map<std::string, std::string> expected{
        {"Docs", "d"}, {"Docs/Deep", "d"}, {"Docs/Deep/Deeper", "d"}, {"Docs/Deep/Deeper/bottom file.bin", "r 3000"},
        {"Frag", "d"}, {"Frag/first.bin", "r 280000"}, {"Frag/second.bin", "r 280000"},
        {"contiguous.bin", "r 300000"},
    };
    EXPECT_EQ(Kinds(OurListing()), expected);
    QStringList order;
    for (const tagNTDIR* e = app.m_pEntryList ? app.m_pEntryList->pNext : nullptr; e; e = e->pNext)
        order << EntryName(e);
    EXPECT_LT(order.indexOf(QStringLiteral("Docs")), order.indexOf(QStringLiteral("Deep")));
    EXPECT_LT(order.indexOf(QStringLiteral("Deeper")), order.indexOf(QStringLiteral("bottom file.bin")));
}

} // namespace

namespace {

// The catalog of an HFS Plus volume pasted into the free heap of a new exFAT
// volume: the HFS scanner rebuilds what fls lists on the source.
TEST_F(ExFatScan, DeepScanRebuildsAnHfsCatalogLeftOnTheVolume)
{
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    const QString image = dir.file(QStringLiteral("hfs-under-exfat.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 16, QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K")}))
        << "mkfs.exfat (exfatprogs) is needed";
    ASSERT_TRUE(PasteInto(image, (8 << 20) + 512, remnant.catalog));

    MacFileSys mac;
    const GlobalHfsScanner global(&mac);
    Scan(image, true);
    const QMap<QString, QString> ours = HfsResultListing();
    for (auto it = remnant.listing.cbegin(); it != remnant.listing.cend(); ++it)
        EXPECT_EQ(ours.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
    EXPECT_NE(mac.m_pFoundRunHead, nullptr);
}

} // namespace

namespace {

// The FILE records of an NTFS volume (its $MFT, as icat reads it) pasted into
// the free heap of a new exFAT volume: the files are listed under "NTFS
// Folder(s)" with the names and sizes fls gives, and the old cluster size is
// voted as fsstat gives it.
TEST_F(ExFatScan, DeepScanListsNtfsRecordsLeftOnTheVolume)
{
    const QString before = FixturePath(QStringLiteral("fat-over-ntfs-before.img"));
    QMap<QString, QString> expected;
    const QString fls = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-l"), before});
    for (const QString& line : fls.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() >= 7 && line.startsWith(QStringLiteral("r/r")) && !f[1].startsWith(QLatin1Char('$')))
            expected.insert(QStringLiteral("NTFS Folder(s)/") + f[1], QStringLiteral("r ") + f[6]);
    }
    ASSERT_EQ(expected.size(), 4) << qPrintable(fls);
    quint32 clusterBytes = 0;
    for (const QString& line : HostToolOutput(QStringLiteral("fsstat"), {before}).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Cluster Size:")))
            clusterBytes = line.section(QLatin1Char(':'), 1).trimmed().toUInt();
    ASSERT_GT(clusterBytes, 0u);
    const QByteArray mft = HostToolBytes(QStringLiteral("icat"), {before, QStringLiteral("0")});
    ASSERT_GE(mft.size(), 16 * 1024);

    const QString image = dir.file(QStringLiteral("ntfs-under-exfat.img"));
    ASSERT_TRUE(MakeFormattedImage(image, 32, QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K")}))
        << "mkfs.exfat (exfatprogs) is needed";
    ASSERT_TRUE(PasteInto(image, 8 << 20, mft));

    Scan(image, true);
    QMap<QString, QString> ntfs;
    const auto ours = OurListing();
    for (auto it = ours.cbegin(); it != ours.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("NTFS Folder(s)/")) && !it.key().contains(QLatin1Char('$')))
            ntfs.insert(it.key(), it->kind);
    EXPECT_EQ(ntfs, expected);
    EXPECT_EQ(fs.m_wNtfsClusterSectors, clusterBytes / 512);
}

} // namespace
