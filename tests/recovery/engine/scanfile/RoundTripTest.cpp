#include "../fs/AppFlags.h"
#include "../fs/carving/CarvingPass.h"
#include "ScanFileTestSupport.h"
#include "TestFiles.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "../fs/hfs/HfsDeepImage.h"
#include "../fs/hfs/HfsRemnant.h"
#include "support/hfs/HfsTestNodes.h"
#include "support/hfs/HfsVolumeBuilder.h"
#include "../fs/hfs/HfsTestVolume.h"
#include "../fs/ntfs/NtfsTestRecord.h"
#include "../save/SaveTestSupport.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/exfat/CexFAT.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/fat/FatTestVolume.h"
#include "recovery/engine/fs/hfs/MacFileSys.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>

namespace {

struct Original {
    QStringList entries;
    QMap<QString, QByteArray> files;
};

// With a finished scan in the program's state: its entries, every file saved,
// and the scan written to the scan file.
Original SaveScanAndFiles(const TempDir& dir, const QString& file)
{
    Original o;
    o.entries = EntryTable();
    o.files = SaveAllFiles(dir.file(QStringLiteral("before")));
    ThreadForSavingScanInfo saver;
    const JobEnd end = RunJob(saver, file, true);
    EXPECT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
    return o;
}

// The scan file loaded into a fresh store gives the same entries, and a save
// from it writes the same files byte for byte; `whileLoaded` looks at the
// program's state before the load's objects go.
void ExpectSameAfterLoad(const TempDir& dir, const QString& file, const Original& o,
                         const std::function<void()>& whileLoaded = {})
{
    LoadedScan loaded(file);
    EXPECT_TRUE(loaded.end.shown);
    EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
    EXPECT_EQ(EntryTable(), o.entries);
    const QMap<QString, QByteArray> again = SaveAllFiles(dir.file(QStringLiteral("after")));
    EXPECT_EQ(QStringList(again.keys()), QStringList(o.files.keys()));
    for (auto it = o.files.cbegin(); it != o.files.cend(); ++it)
        EXPECT_TRUE(again.value(it.key()) == it.value()) << it.key().toStdString();
    if (whileLoaded)
        whileLoaded();
}

// What the HFS scanner reads handed-over nodes with: geometry and both lists.
QStringList HfsNodeState(const MacFileSys& mac)
{
    QStringList s;
    s << QStringLiteral("source %1 sector %2 start %3 sectors %4 hfs %5")
             .arg(mac.m_strDevicePath)
             .arg(mac.SectorSize())
             .arg(mac.m_llVolumeStart)
             .arg(mac.m_llVolumeSectors)
             .arg(mac.m_bHfsVolume);
    s << QStringLiteral("block %1 sectors, %2 bytes; catalog node %3, extents node %4")
             .arg(mac.m_dwSectorsPerBlock)
             .arg(mac.m_VolumeHeader.blockSize)
             .arg(mac.m_wCatalogNodeSize)
             .arg(mac.m_wExtentsNodeSize);
    for (const CatalogNodeRun* r = mac.m_pFoundRunHead; r; r = r->pNext)
        s << QStringLiteral("run %1 %2 %3 %4").arg(r->llFirstSector).arg(r->dwSectorCount).arg(r->dwNodeSize).arg(r->bFormat);
    for (const ExtentsNodeInfo* n = mac.m_pExtentsNodeHead; n; n = n->pNext)
        s << QStringLiteral("extents %1 %2 %3 %4 %5")
                 .arg(n->llFirstSector)
                 .arg(n->dwSectorCount)
                 .arg(n->dwBackLink)
                 .arg(n->dwForwardLink)
                 .arg(n->dwOrder);
    for (const ExtentListNode* e = mac.m_pCatalogRuns.pHead; e; e = e->pNext)
        s << QStringLiteral("queued %1 %2").arg(e->start).arg(e->count);
    return s;
}

// Every file fls lists in the remnant was saved at its size.
void ExpectRemnantFilesSaved(const HfsRemnant& remnant, const Original& o)
{
    for (auto it = remnant.listing.cbegin(); it != remnant.listing.cend(); ++it) {
        if (it.value().startsWith(QLatin1Char('r'))) {
            EXPECT_EQ(QStringLiteral("r %1").arg(o.files.value(QStringLiteral("#Root/") + it.key()).size()), it.value())
                << it.key().toStdString();
        }
    }
}

// The node lists come first after the frame: the first catalog run lies in
// the pasted catalog (absolute sectors from `first`) and holds nodes of its size.
void ExpectNodeListsFirst(const QString& file, quint8 code, quint64 first, const HfsRemnant& remnant,
                          quint32 extentsNodes)
{
    const quint16 nodeSize = qFromBigEndian<quint16>(remnant.catalog.constData() + 32);
    const QByteArray bytes = FileContents(file);
    ASSERT_GT(bytes.size(), 6262 + 21);
    EXPECT_EQ(quint8(bytes.at(84)), code);
    EXPECT_NE(qFromLittleEndian<quint32>(bytes.constData() + 268), 0u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 272), extentsNodes);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 254), nodeSize);
    const quint32 firstRun = qFromLittleEndian<quint32>(bytes.constData() + 6262);
    EXPECT_GE(firstRun, first);
    EXPECT_LT(firstRun, first + quint64(remnant.catalog.size()) / 512);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 6262 + 8), nodeSize);
}

// Loads the file with no HFS scanner in the program, as after a restart: the
// one the load makes holds the same nodes and geometry, and files save as before.
void ExpectHfsNodesBack(const TempDir& dir, const QString& file, const Original& o, const QStringList& before)
{
    GlobalApp& app = App();
    MacFileSys* const saved = app.m_pMacFileSys;
    app.m_pMacFileSys = nullptr;
    ExpectSameAfterLoad(dir, file, o, [&] {
        ASSERT_NE(app.m_pMacFileSys, nullptr);
        EXPECT_EQ(HfsNodeState(*app.m_pMacFileSys), before);
    });
    app.m_pMacFileSys = saved;
}

// The drive record of a volume that fills an image file, the image as source.
Drive ImageDrive(const QString& image, quint8 fileSystem, quint32 parentId)
{
    Drive drive{};
    drive.dwKind = 5;
    drive.dwParentId = parentId;
    drive.bFileSystem = fileSystem;
    drive.dwSectorSize = 512;
    drive.llSectorCount = quint64(QFileInfo(image).size()) / 512;
    drive.dwDevicePathBytes = SetUtf16Field(drive.DevicePath, sizeof drive.DevicePath, image);
    return drive;
}

// A new image file of zeros.
bool MakeBlankImage(const QString& image, qint64 bytes)
{
    QFile f(image);
    return f.open(QIODevice::WriteOnly) && f.resize(bytes);
}

// The image's NTFS volume scanned deep on the scan thread, its entries and
// files saved and the scan written to `file`; `whileScanned` looks at the
// program's state between the scan and the save.
Original SaveNtfsDeepScan(const TempDir& dir, const QString& image, const QString& file,
                          const std::function<void()>& whileScanned = {})
{
    GlobalApp& app = App();
    NTFileSys fs;
    ResultStore store;
    store.ResetScanState();
    fs.SetResultStore(&store);
    Drive drive = ImageDrive(image, 4, 3);
    app.m_pCurrentDrive = &drive;
    app.bDeepScan = 1;
    app.bQuickScan = 0;
    QNTFSThread thread([&fs] { return &fs; });
    Original o;
    EXPECT_TRUE(thread.StartThread(true));
    if (thread.wait(300000)) {
        app.m_pNTFileSys = &fs;
        if (whileScanned)
            whileScanned();
        o = SaveScanAndFiles(dir, file);
    } else {
        ADD_FAILURE() << "the NTFS scan did not end";
    }
    app.m_pNTFileSys = nullptr;
    app.m_pCurrentDrive = nullptr;
    store.ClearResultLists();
    store.ResetScanState();
    return o;
}

// The FAT or exFAT volume of an image, set up by `start`, scanned deep on this
// thread with an HFS scanner in the program; `withScan` runs while the
// scanner and its results are the program's.
template <class Fs>
void DeepScanVolume(Fs*& slot, const std::function<void(Fs&)>& start, const std::function<void()>& withScan)
{
    GlobalApp& app = App();
    MacFileSys mac;
    const GlobalHfsScanner global(&mac);
    ResultStore store;
    store.ResetScanState();
    Fs fs;
    fs.SetResultStore(&store);
    app.bQuickScan = 0;
    app.bDeepScan = 1;
    fs.Reset();
    start(fs);
    fs.DeepScan();
    slot = &fs;
    withScan();
    slot = nullptr;
    fs.FreeScanData();
    store.ClearResultLists();
    store.ResetScanState();
}

// Such a scan saved with its files; `before` gets the HFS scanner's state
// after the hand-over.
template <class Fs>
Original SaveDeepScan(const TempDir& dir, const QString& file, Fs*& slot, const std::function<void(Fs&)>& start,
                      QStringList* before)
{
    Original o;
    DeepScanVolume<Fs>(slot, start, [&] {
        const MacFileSys& mac = *App().m_pMacFileSys;
        EXPECT_NE(mac.m_pFoundRunHead, nullptr) << "the deep scan handed the catalog nodes over";
        *before = HfsNodeState(mac);
        o = SaveScanAndFiles(dir, file);
    });
    return o;
}

// The FAT volume filling the image.
Original SaveFatDeepScan(const TempDir& dir, const QString& image, const QString& file, QStringList* before)
{
    FatTestVolume volume(image);
    volume.drive->dwKind = 5;   // the image file is the source
    return SaveDeepScan<CDosPartition>(
        dir, file, App().m_pDosPartition, [&volume](CDosPartition& fs) { volume.Initialize(&fs); }, before);
}

// The program's scan written to `file`.
void SaveScanFile(const QString& file)
{
    ThreadForSavingScanInfo saver;
    const JobEnd end = RunJob(saver, file, true);
    EXPECT_TRUE(end.completed && !end.aborted) << end.status.toStdString();
}

// The listed entry found by its signature at a byte of the source; null when none.
const tagNTDIR* CarvedAt(qint64 bytes)
{
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        if (!IsFolder(*e) && (e->bFlags & 0x04) && e->llLocation == bytes)
            return e;
    return nullptr;
}

// The location field of the stored entry record whose name is `name` (a
// record is its name's length, the 330 bytes, then the UTF-16 name); -2 when
// the file holds no such record.
qint64 StoredLocation(const QByteArray& file, const QString& name)
{
    const QByteArray text(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    const qsizetype at = file.indexOf(text);
    if (at < 331 || quint8(file.at(at - 331)) != name.size())
        return -2;
    return qFromLittleEndian<qint64>(file.constData() + at - 330 + offsetof(StoredNTDIR, llLocation));
}

// A scan file without its saving date (the source area's first 64 bytes).
QByteArray WithoutDate(QByteArray bytes)
{
    const qsizetype date = 5 * 512 + 2678;
    if (bytes.size() >= date + 64)
        bytes.replace(date, 64, QByteArray(64, '\0'));
    return bytes;
}

// The file loaded with no HFS scanner in the program and saved again at once
// writes the same bytes: the handed-over nodes go with the loaded scan.
void ExpectSameBytesSavedAgain(const TempDir& dir, const QString& file)
{
    GlobalApp& app = App();
    MacFileSys* const held = app.m_pMacFileSys;
    app.m_pMacFileSys = nullptr;
    const QString again = dir.file(QStringLiteral("again.scan"));
    {
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        SaveScanFile(again);
    }
    app.m_pMacFileSys = held;
    const QByteArray bytes = FileContents(again);
    EXPECT_NE(qFromLittleEndian<quint32>(bytes.constData() + 268), 0u) << "the saved-again file lost the nodes";
    EXPECT_TRUE(WithoutDate(bytes) == WithoutDate(FileContents(file))) << "the loaded scan saves other bytes";
}

// Deep scans carve with the shipped file-type table.
class ScanFileRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        App().bStopFlag = 0;
        App().bAllCategories = 1;
    }
    void TearDown() override
    {
        GlobalApp& app = App();
        app.m_mapMac.clear();
        app.m_pCurrentDrive = nullptr;
        app.bQuickScan = app.bDeepScan = app.bStopFlag = app.bBusy = 0;
        app.dwNextSyntheticId = 0xFFFFFFF0;
    }

    TempDir dir;
    const QString file = dir.file(QStringLiteral("round.scan"));
    const ShippedTypesSelection types;
};

} // namespace

// Classic HFS (hformat): the two files hcopy wrote come back and save as before.
TEST_F(ScanFileRoundTrip, ClassicHfs)
{
    Original o;
    {
        ScannedVolume v(QStringLiteral("hfs.img"), false, true);
        v.volume->drive->dwKind = 5;   // the image file is the source
        o = SaveScanAndFiles(dir, file);
    }
    int hellos = 0;
    for (const QByteArray& bytes : o.files)
        hellos += bytes == "hello\n" ? 1 : 0;
    EXPECT_EQ(hellos, 2) << "a.txt and Sub/b.txt as the fixture wrote them";
    EXPECT_EQ(FileContents(file).at(84), 0);
    ExpectSameAfterLoad(dir, file, o);
}

// An HFS Plus deep scan with a deleted file, carved pictures and the remnants
// of an NTFS and a FAT volume: the deep tables come back with the tree.
TEST_F(ScanFileRoundTrip, HfsDeepScan)
{
    GlobalApp& app = App();
    DeletedHfsImage deleted;
    const QString image = deleted.Make(dir, true);
    ASSERT_FALSE(image.isEmpty());
    Original o;
    {
        NTFileSys ntfs;   // the NTFS records belong to the program's NTFS scanner
        app.m_pNTFileSys = &ntfs;
        FakeTreeView view;
        ResultStore store{&view};
        store.ResetScanState();
        HfsTestVolume v(image, deleted.start, deleted.sectors, 512, false);
        v.drive->dwKind = 5;
        v.fs.SetResultStore(&store);
        app.bDeepScan = 1;
        app.bQuickScan = 0;
        v.TakeDeepRequest();
        v.fs.DeepScan();
        app.m_pMacFileSys = &v.fs;
        o = SaveScanAndFiles(dir, file);
        app.m_pMacFileSys = nullptr;
        app.m_pNTFileSys = nullptr;
        store.ClearResultLists();
        store.ResetScanState();
        app.m_mapMac.clear();
    }
    ASSERT_GT(o.entries.size(), 10);
    EXPECT_TRUE(o.files.values().contains(deleted.jpeg));
    EXPECT_TRUE(o.files.values().contains(deleted.png));
    const QByteArray bytes = FileContents(file);
    EXPECT_EQ(bytes.at(84), 0);
    EXPECT_NE(qFromLittleEndian<quint32>(bytes.constData() + 264) + qFromLittleEndian<quint32>(bytes.constData() + 20), 0u)
        << "deep-scan tables are stored";
    NTFileSys fresh;   // the program always has an NTFS scanner; the records come from the file
    app.m_pNTFileSys = &fresh;
    ExpectSameAfterLoad(dir, file, o);
    app.m_pNTFileSys = nullptr;
}

// An NTFS deep scan (removed files and folder, carved pictures): the found
// records and the $MFT run table come back, so MFT-based data still reads.
TEST_F(ScanFileRoundTrip, NtfsDeepScan)
{
    const QString image = FixturePath(QStringLiteral("ntfs-deep.img"));
    const Original o = SaveNtfsDeepScan(dir, image, file);
    ASSERT_GT(o.entries.size(), 10);
    for (const char* sample : {"ntfs-deep-sample.jpg", "ntfs-deep-sample.png"})
        EXPECT_TRUE(o.files.values().contains(FileContents(FixturePath(QString::fromLatin1(sample))))) << sample;
    EXPECT_EQ(FileContents(file).at(84), 7);
    ExpectSameAfterLoad(dir, file, o);
}

// The catalog and an extents tree of an HFS Plus volume left in the free
// clusters of an NTFS volume: the deep scan hands their nodes to the HFS
// scanner, and a reloaded scan gives that scanner the same nodes and geometry,
// so the HFS files save as they did.
TEST_F(ScanFileRoundTrip, NtfsDeepScanWithHfsRemnant)
{
    GlobalApp& app = App();
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    const QString image = dir.file(QStringLiteral("ntfs-hfs.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image));
    const quint64 cluster = quint64(QFileInfo(image).size()) / 4096 - 300;
    const quint64 e = cluster + quint64(remnant.catalog.size()) / 4096 + 8;
    for (quint64 c = cluster; c <= e + 3; ++c)
        ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {image, QString::number(c)})
                        .contains(QLatin1String("Not Allocated")));
    ASSERT_TRUE(PasteInto(image, cluster * 4096, remnant.catalog));
    const std::pair<quint64, QByteArray> extents[] = {
        {e * 4096, TreeHeaderNode(10)}, {(e + 1) * 4096, ExtentsLeaf(2, 0, 1)}, {(e + 2) * 4096, ExtentsLeaf(0, 1, 1)}};
    for (const auto& [at, bytes] : extents)
        ASSERT_TRUE(PasteInto(image, at, bytes));
    // Node size of the catalog: its header record's u16 at byte 32 (big-endian).
    const quint16 nodeSize = qFromBigEndian<quint16>(remnant.catalog.constData() + 32);
    Original o;
    QStringList before;
    {
        MacFileSys mac;
        const GlobalHfsScanner global(&mac);
        o = SaveNtfsDeepScan(dir, image, file, [&] {
            ASSERT_NE(mac.m_pFoundRunHead, nullptr) << "the deep scan handed the catalog nodes over";
            ASSERT_NE(mac.m_pExtentsNodeHead, nullptr);
            EXPECT_EQ(mac.m_wCatalogNodeSize, nodeSize);
            const QMap<QString, QString> hfs = HfsResultListing();
            for (auto it = remnant.listing.cbegin(); it != remnant.listing.cend(); ++it)
                EXPECT_EQ(hfs.value(it.key(), QStringLiteral("missing")), it.value()) << it.key().toStdString();
            before = HfsNodeState(mac);
        });
    }
    ASSERT_FALSE(before.isEmpty());
    ExpectRemnantFilesSaved(remnant, o);
    ExpectNodeListsFirst(file, 7, cluster * 8, remnant, 2);
    NTFileSys fresh;
    app.m_pNTFileSys = &fresh;
    ExpectHfsNodesBack(dir, file, o, before);
    app.m_pNTFileSys = nullptr;
}

// The same catalog in the free data area of a FAT16 volume, off a cluster start.
TEST_F(ScanFileRoundTrip, FatDeepScanWithHfsRemnant)
{
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    const QString image = dir.file(QStringLiteral("hfs-under-fat.img"));
    ASSERT_TRUE(MakeBlankImage(image, 16 << 20));
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                         QStringLiteral("4"), image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";
    const quint64 first = (8 << 20) / 512 + 3;
    ASSERT_TRUE(PasteInto(image, first * 512, remnant.catalog));

    QStringList before;
    const Original o = SaveFatDeepScan(dir, image, file, &before);
    ASSERT_FALSE(before.isEmpty());
    ExpectRemnantFilesSaved(remnant, o);
    ExpectNodeListsFirst(file, 1, first, remnant, 0);
    ExpectHfsNodesBack(dir, file, o, before);

    // The HFS volume is placed at the host (16 MiB from sector 0); a file from
    // before that place was stored (zeros there) loads the same way.
    QByteArray bytes = FileContents(file);
    EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 330), 0u);
    EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 338), quint64(16 << 20) / 512);
    bytes.replace(330, 16, QByteArray(16, '\0'));
    WriteBytes(file, bytes);
    ExpectHfsNodesBack(dir, file, o, before);

    // With a file of the FAT volume's own (its scan makes the root), the scan
    // stored before any of its files is saved (a save changes the entries'
    // marks), loaded and stored again, writes the same bytes.
    const QString note = dir.file(QStringLiteral("NOTE.TXT"));
    WriteBytes(note, "kept\n");
    RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, note, QStringLiteral("::/")}, &ok);
    ASSERT_TRUE(ok) << "mcopy (mtools) is needed";
    FatTestVolume volume(image);
    volume.drive->dwKind = 5;
    DeepScanVolume<CDosPartition>(
        App().m_pDosPartition, [&volume](CDosPartition& fs) { volume.Initialize(&fs); },
        [&] { SaveScanFile(file); });
    ExpectSameBytesSavedAgain(dir, file);
}

// The HFS Plus volume of hfs-deep.iso laid 64 KiB into an image, then a FAT16
// volume made over the whole image: the FAT deep scan places the HFS volume by
// its volume header, and the scan file keeps that place, so the HFS files come
// back and save as they did, equal to what icat reads on the HFS volume.
TEST_F(ScanFileRoundTrip, FatDeepScanWithAnHfsVolumeInsideIt)
{
    GlobalApp& app = App();
    const QString iso = FixturePath(QStringLiteral("hfs-deep.iso"));
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(iso, 512, QStringLiteral("Apple_HFS"), &start, &length));
    QMap<QString, QByteArray> expected;
    for (const QString& top : {QStringLiteral("Docs"), QStringLiteral("Photos"), QStringLiteral("zfiller.bin")})
        expected.insert(IcatFiles(iso, start, top));
    ASSERT_FALSE(expected.isEmpty());
    QFile in(iso);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && in.seek(qint64(start) * 512));
    const QByteArray hfs = in.read(qint64(length) * 512);
    constexpr quint64 kAt = 128;
    constexpr quint64 kHostSectors = (3 << 20) / 512;
    ASSERT_LT(kAt + length, kHostSectors);
    const QString image = dir.file(QStringLiteral("fat-over-hfs.img"));
    ASSERT_TRUE(MakeBlankImage(image, qint64(kHostSectors) * 512));
    ASSERT_TRUE(PasteInto(image, kAt * 512, hfs));
    bool ok = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-f"), QStringLiteral("1"),
                                         QStringLiteral("-r"), QStringLiteral("16"), QStringLiteral("-R"), QStringLiteral("1"),
                                         QStringLiteral("-s"), QStringLiteral("1"), image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.fat (dosfstools) is needed";

    QStringList before;
    const Original o = SaveFatDeepScan(dir, image, file, &before);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before.first(), QStringLiteral("source %1 sector 512 start %2 sectors %3 hfs 0").arg(image).arg(kAt).arg(length));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QStringList found;
        for (auto f = o.files.cbegin(); f != o.files.cend(); ++f)
            if (f.key().endsWith(QStringLiteral("HFSFolder(s)/") + it.key()))
                found << f.key();
        ASSERT_EQ(found.size(), 1) << qPrintable(it.key());
        EXPECT_TRUE(o.files.value(found.first()) == it.value()) << qPrintable(it.key());
    }
    const QByteArray saved = FileContents(file);
    EXPECT_EQ(qFromLittleEndian<quint64>(saved.constData() + 330), kAt);
    EXPECT_EQ(qFromLittleEndian<quint64>(saved.constData() + 338), length);
    ExpectHfsNodesBack(dir, file, o, before);

    // A place outside the host is refused; a length past its end is cut there.
    struct Case {
        const char* what;
        quint64 start;
        quint64 sectors;
        quint64 loadedSectors;   // 0: refused
    } const cases[] = {
        {"a start at the host's end", kHostSectors, length, 0},
        {"a start far beyond the host", ~0ull - 4, 8, 0},
        {"a length past the host's end", kAt, ~0ull, kHostSectors - kAt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = saved;
        qToLittleEndian<quint64>(c.start, bytes.data() + 330);
        qToLittleEndian<quint64>(c.sectors, bytes.data() + 338);
        WriteBytes(file, bytes);
        MacFileSys* const held = app.m_pMacFileSys;
        app.m_pMacFileSys = nullptr;
        {
            LoadedScan loaded(file);
            EXPECT_EQ(loaded.thread.LoadError().isEmpty(), c.loadedSectors != 0) << loaded.thread.LoadError().toStdString();
            if (c.loadedSectors) {
                ASSERT_NE(app.m_pMacFileSys, nullptr);
                EXPECT_EQ(app.m_pMacFileSys->m_llVolumeStart, c.start);
                EXPECT_EQ(app.m_pMacFileSys->m_llVolumeSectors, c.loadedSectors);
            }
        }
        app.m_pMacFileSys = held;
    }
}

// A built HFS Plus volume of 2 KiB blocks 1 MiB into a disk, its header at
// byte 1,024 blank: the deep scan counts its blocks from the header copy at
// the volume's end, and the scan file keeps where they count from, so the
// files save after a load as before, as icat reads them on the intact volume.
// A file without that place (older files) loads with blocks counted from the
// disk's start.
TEST_F(ScanFileRoundTrip, HfsDeepScanOfABlankHeadersVolumeInADisk)
{
    GlobalApp& app = App();
    const BlankHeaderVolume built = WriteBlankHeaderVolume(dir);
    const QString& intact = built.intact;
    const QString& blank = built.blank;
    const QMap<QString, QByteArray> icat = IcatFiles(intact, 0, QStringLiteral("one.bin"));
    ASSERT_EQ(icat.size(), 1);
    constexpr quint64 kStart = 2048;
    const QString disk = dir.file(QStringLiteral("disk.img"));
    WriteBytes(disk, QByteArray(int(kStart * 512), '\0') + FileContents(blank) + QByteArray(1 << 20, '\0'));

    Original o;
    {
        ScannedVolume v(disk, false, false, 0, true);
        v.volume->drive->dwKind = 5;   // the image file is the source
        ASSERT_EQ(v.volume->fs.m_llBlockOffset, kStart);
        o = SaveScanAndFiles(dir, file);
    }
    const auto saved = [&o](const char* name) {
        for (auto it = o.files.cbegin(); it != o.files.cend(); ++it)
            if (it.key().endsWith(QLatin1Char('/') + QLatin1String(name)))
                return it.value();
        return QByteArray();
    };
    EXPECT_TRUE(saved("one.bin") == icat.first()) << qPrintable(QStringList(o.files.keys()).join(QLatin1Char(' ')));
    EXPECT_TRUE(saved("two.bin") == IcatFiles(intact, 0, QStringLiteral("two.bin")).value(QStringLiteral("two.bin")));
    QByteArray bytes = FileContents(file);
    EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 392), kStart);
    ExpectSameAfterLoad(dir, file, o);

    bytes.replace(392, 8, QByteArray(8, '\0'));
    WriteBytes(file, bytes);
    MacFileSys* const held = app.m_pMacFileSys;
    app.m_pMacFileSys = nullptr;
    {
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        EXPECT_EQ(EntryTable(), o.entries);
        ASSERT_NE(app.m_pMacFileSys, nullptr);
        EXPECT_EQ(app.m_pMacFileSys->m_llBlockOffset, 0u);
    }
    app.m_pMacFileSys = held;
}

// An unjournaled volume without headers 1 MiB into a disk, no file of it
// with a known signature: nothing places it, and the scan file keeps that,
// so a save after a load does not count its files saved either.
TEST_F(ScanFileRoundTrip, AnHfsVolumeNothingPlacesStaysUnplacedAfterLoad)
{
    GlobalApp& app = App();
    HfsVolumeOptions options;
    options.zeroPrimaryHeader = options.zeroAlternateHeader = true;
    HfsVolumeBuilder builder(options);
    builder.AddFile(HfsVolumeBuilder::kRootFolder, QStringLiteral("one.txt"), YesBytes("unplaced line", 9000));
    const QString blank = dir.file(QStringLiteral("blank.img"));
    ASSERT_TRUE(builder.Write(blank).error.isEmpty());
    const QString disk = dir.file(QStringLiteral("disk.img"));
    WriteBytes(disk, QByteArray(2048 * 512, '\0') + FileContents(blank) + QByteArray(1 << 20, '\0'));
    {
        ScannedVolume v(disk, false, false, 0, true);
        v.volume->drive->dwKind = 5;   // the image file is the source
        ASSERT_TRUE(v.volume->fs.m_bStartUnknown);
        SaveScanAndFiles(dir, file);
    }
    const QByteArray bytes = FileContents(file);
    EXPECT_EQ(qFromLittleEndian<quint64>(bytes.constData() + 392), quint64(1) << 63);
    MacFileSys* const held = app.m_pMacFileSys;
    app.m_pMacFileSys = nullptr;
    {
        LoadedScan loaded(file);
        EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
        ASSERT_NE(app.m_pMacFileSys, nullptr);
        EXPECT_TRUE(app.m_pMacFileSys->m_bStartUnknown);
        EXPECT_EQ(app.m_pMacFileSys->m_llBlockOffset, 0u);
        TempDir dest;
        QSavingFilesThread thread;
        SetRecoverEverything(true);
        SetSaveFlags();
        const quint32 marked = MarkAll();
        RunSave(thread, dest.path(), marked);
        SetRecoverEverything(false);
        ClearSaveFlags();
        EXPECT_EQ(marked, 1u);
        EXPECT_EQ(thread.SavedFiles(), 0u);
        EXPECT_EQ(thread.IncompleteFiles(), 1u);
        EXPECT_EQ(thread.FailureNotes().join(QLatin1Char('|')).toStdString(),
                  "#Root/one.txt: where the volume starts on the disk is not known");
    }
    app.m_pMacFileSys = held;
}

// The same catalog in the free heap of an exFAT volume of 4 KiB clusters.
TEST_F(ScanFileRoundTrip, ExFatDeepScanWithHfsRemnant)
{
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    const QString image = dir.file(QStringLiteral("hfs-under-exfat.img"));
    ASSERT_TRUE(MakeBlankImage(image, 16 << 20));
    bool ok = false;
    RunHost(QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K"), image}, &ok);
    ASSERT_TRUE(ok) << "mkfs.exfat (exfatprogs) is needed";
    const quint64 first = (8 << 20) / 512 + 1;
    ASSERT_TRUE(PasteInto(image, first * 512, remnant.catalog));

    QStringList before;
    Drive drive = ImageDrive(image, 3, 1);
    App().m_pCurrentDrive = &drive;
    const Original o = SaveDeepScan<CexFAT>(
        dir, file, App().m_pExFAT,
        [&](CexFAT& fs) { fs.Initialize(App().ScanRequestFor(0, drive.llSectorCount, image, false)); }, &before);
    App().m_pCurrentDrive = nullptr;
    ASSERT_FALSE(before.isEmpty());
    ExpectRemnantFilesSaved(remnant, o);
    ExpectNodeListsFirst(file, 3, first, remnant, 0);
    ExpectHfsNodesBack(dir, file, o, before);
}

// FAT16 and exFAT volumes made over an NTFS one: the FILE records left in their
// free clusters are saved with the voted NTFS cluster size, and a scan file
// keeps records and vote, so a save after loading writes the same bytes.
TEST_F(ScanFileRoundTrip, NtfsRecordsUnderFatAndExFatSaveTheSameAfterLoad)
{
    GlobalApp& app = App();
    const QString before = FixturePath(QStringLiteral("fat-over-ntfs-before.img"));
    const QString exfatImage = dir.file(QStringLiteral("exfat-over-ntfs.img"));
    ASSERT_TRUE(QFile::copy(before, exfatImage));
    bool ok = false;
    RunHost(QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K"), exfatImage}, &ok);
    ASSERT_TRUE(ok) << "mkfs.exfat (exfatprogs) is needed";
    // mkfs.exfat clears where the old $MFT began: it is put back past the exFAT structures.
    ASSERT_TRUE(PasteInto(exfatImage, 8 << 20, HostToolBytes(QStringLiteral("icat"), {before, QStringLiteral("0")})));
    const QByteArray big(3000, 'n');   // big.bin as make-fat-over-ntfs.sh wrote it

    NTFileSys ntfs;
    NTFileSys* const heldNtfs = app.m_pNTFileSys;
    app.m_pNTFileSys = &ntfs;
    struct Case {
        const char* what;
        std::function<Original(const QString&)> scanAndSave;
        std::function<quint32()> storedVote;
    } const cases[] = {
        {"FAT16",
         [&](const QString& f) {
             FatTestVolume volume(FixturePath(QStringLiteral("fat-over-ntfs.img")));
             volume.drive->dwKind = 5;
             Original o;
             DeepScanVolume<CDosPartition>(app.m_pDosPartition, [&volume](CDosPartition& fs) { volume.Initialize(&fs); }, [&] {
                 EXPECT_GT(app.m_pDosPartition->m_wNtfsSectorsPerCluster, 1);
                 o = SaveScanAndFiles(dir, f);
             });
             return o;
         },
         [&] { return quint32(qFromLittleEndian<quint16>(FileContents(file).constData() + 192)); }},
        {"exFAT",
         [&](const QString& f) {
             Drive drive = ImageDrive(exfatImage, 3, 1);
             app.m_pCurrentDrive = &drive;
             Original o;
             DeepScanVolume<CexFAT>(
                 app.m_pExFAT, [&](CexFAT& fs) { fs.Initialize(app.ScanRequestFor(0, drive.llSectorCount, exfatImage, false)); },
                 [&] {
                     EXPECT_GT(app.m_pExFAT->m_wNtfsClusterSectors, 1);
                     o = SaveScanAndFiles(dir, f);
                 });
             app.m_pCurrentDrive = nullptr;
             return o;
         },
         [&] { return qFromLittleEndian<quint32>(FileContents(file).constData() + 60); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Original o = c.scanAndSave(file);
        EXPECT_TRUE(o.files.value(QStringLiteral("#Root/NTFS Folder(s)/big.bin")) == big)
            << qPrintable(QStringList(o.files.keys()).join(QLatin1Char(' ')));
        EXPECT_EQ(c.storedVote(), 8u);
        ExpectSameAfterLoad(dir, file, o);
        QDir(dir.file(QStringLiteral("before"))).removeRecursively();
        QDir(dir.file(QStringLiteral("after"))).removeRecursively();
    }
    app.m_pNTFileSys = heldNtfs;
}

// Values that once did not survive a scan file: each case makes the program's
// state after a scan, saves it, loads it back and compares what the loaded
// scan holds with what was stored.
TEST_F(ScanFileRoundTrip, StoredValuesComeBackAsStored)
{
    GlobalApp& app = App();
    HfsRemnant remnant;
    ASSERT_TRUE(remnant.Load());
    // A FAT16 volume with a file (so a quick scan lists it and stays quick)
    // and the catalog of an HFS Plus volume in its free data area.
    const QString image = dir.file(QStringLiteral("host.img"));
    ASSERT_TRUE(MakeBlankImage(image, 16 << 20));
    const QString note = dir.file(QStringLiteral("NOTE.TXT"));
    WriteBytes(note, "kept\n");
    bool made = false, copied = false;
    RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), image}, &made);
    RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, note, QStringLiteral("::/")}, &copied);
    ASSERT_TRUE(made && copied) << "mkfs.fat (dosfstools) and mcopy (mtools) are needed";
    ASSERT_TRUE(PasteInto(image, (8 << 20) + 3 * 512, remnant.catalog));

    const QString deepFile = dir.file(QStringLiteral("deep.scan"));
    const QString quickFile = dir.file(QStringLiteral("quick.scan"));
    {
        // A deep scan of the host hands the catalog nodes over; a later quick
        // scan of the same host by the same scanner is saved after it.
        MacFileSys mac;
        const GlobalHfsScanner global(&mac);
        ResultStore store;
        CDosPartition fs;
        fs.SetResultStore(&store);
        FatTestVolume volume(image);
        volume.drive->dwKind = 5;
        ScopedValue<CDosPartition*> scanner(app.m_pDosPartition, &fs);
        for (const bool deep : {true, false}) {
            store.ResetScanState();
            app.bDeepScan = deep;
            app.bQuickScan = !deep;
            fs.Cleanup();
            fs.Reset();
            volume.Initialize(&fs);
            deep ? fs.DeepScan() : fs.StartScan();
            ASSERT_NE(mac.m_pFoundRunHead, nullptr) << "the nodes stay with the HFS scanner";
            ThreadForSavingScanInfo saver;
            const JobEnd end = RunJob(saver, deep ? deepFile : quickFile, true);
            EXPECT_TRUE(end.completed) << end.status.toStdString();
            store.ClearResultLists();
        }
        fs.Cleanup();
        store.ResetScanState();
    }

    // The scan of a volume image whose drive record starts HFS past 32-bit sectors.
    const quint64 farStart = (quint64(1) << 32) + 40;
    const QString farFile = dir.file(QStringLiteral("far.scan"));
    {
        MacFileSys mac;
        const GlobalHfsScanner global(&mac);
        Drive drive = ImageDrive(image, 0, 0);
        SetHfsStart(&drive, farStart);
        app.m_pCurrentDrive = &drive;
        ThreadForSavingScanInfo saver;
        EXPECT_TRUE(RunJob(saver, farFile, true).completed);
        app.m_pCurrentDrive = nullptr;
    }

    // The scan of an internal volume whose name is longer than its display name.
    const QString volumeName = QStringLiteral("A volume name longer than the display name");
    const QString missingFile = dir.file(QStringLiteral("missing.scan"));
    {
        MacFileSys mac;
        const GlobalHfsScanner global(&mac);
        Drive drive = ImageDrive(image, 0, 1);
        drive.dwKind = 1;
        std::strncpy(drive.SerialNumber, "A model no drive has", sizeof drive.SerialNumber - 1);
        drive.dwNameBytes = SetUtf16Field(drive.DisplayName, sizeof drive.DisplayName, QStringLiteral("disk2s1"));
        SetUtf16Field(drive.VolumeName, sizeof drive.VolumeName, volumeName);
        app.m_pCurrentDrive = &drive;
        ThreadForSavingScanInfo saver;
        EXPECT_TRUE(RunJob(saver, missingFile, true).completed);
        app.m_pCurrentDrive = nullptr;
    }

    // A file as saved, or with its stored block size set to 512 sectors.
    auto withBlock = [&](const QString& from, quint16 sectors) {
        const QString patched = dir.file(QStringLiteral("block.scan"));
        QByteArray bytes = FileContents(from);
        qToLittleEndian<quint16>(sectors, bytes.data() + 198);
        WriteBytes(patched, bytes);
        return patched;
    };
    auto hfs = [&app]() -> const MacFileSys* { return app.m_pMacFileSys; };
    struct Case {
        const char* what;
        std::function<QString()> file;
        std::function<void()> check;   // with the file loaded
    } const cases[] = {
        {"a deep scan keeps the nodes it handed over", [&] { return deepFile; },
         [&] { ASSERT_NE(hfs(), nullptr); EXPECT_NE(hfs()->m_pFoundRunHead, nullptr); }},
        {"a later quick scan of the same host keeps only its own lists", [&] { return quickFile; },
         [&] {
             const QByteArray bytes = FileContents(quickFile);
             EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 268), 0u);
             EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 272), 0u);
             EXPECT_TRUE(!hfs() || !hfs()->m_pFoundRunHead);
         }},
        {"more than 256 sectors per block", [&] { return withBlock(deepFile, 512); },
         [&] {
             ASSERT_NE(hfs(), nullptr);
             EXPECT_EQ(hfs()->m_dwSectorsPerBlock, 512u);
             EXPECT_EQ(hfs()->m_VolumeHeader.blockSize, 512u * 512u);
         }},
        {"an HFS start beyond 32-bit sectors", [&] { return farFile; },
         [&] {
             ASSERT_NE(app.m_pCurrentDrive, nullptr);
             EXPECT_EQ(HfsStartSector(*app.m_pCurrentDrive), farStart);
             ASSERT_NE(hfs(), nullptr);
             EXPECT_EQ(hfs()->m_llHfsBaseSector, farStart);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacFileSys* const held = app.m_pMacFileSys;
        app.m_pMacFileSys = nullptr;   // as after a restart: the load makes its own
        {
            LoadedScan loaded(c.file());
            EXPECT_TRUE(loaded.end.shown);
            EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
            c.check();
        }
        app.m_pMacFileSys = held;
    }

    // A missing source is named whole.
    ThreadForSavingScanInfo checker;
    EXPECT_FALSE(checker.CheckScanFileHeader(missingFile));
    EXPECT_EQ(app.strDriveHint, volumeName);
    app.strDriveHint.clear();
}

// A carved file is held in memory at its byte from the source start, while a
// scan file keeps its sector or cluster as earlier builds wrote it: each case
// places a picture at a cluster the volume's own fields give (istat's for the
// NTFS fixture), scans deep and saves the scan. The stored record holds the
// cluster; loading the file gives the byte back; saving the loaded scan again
// writes the same bytes. The scan is stored before any file is saved (a save
// changes the entries' marks).
TEST_F(ScanFileRoundTrip, CarvedFilesKeepTheirStoredClusterAndComeBackInBytes)
{
    GlobalApp& app = App();
    const QByteArray jpeg = ExistingFileContents(FixturePath(QStringLiteral("ntfs-deep-sample.jpg")));
    struct Placed {
        quint64 cluster = 0;
        qint64 bytes = 0;
    };
    // Each case makes its image, places the picture and says where.
    const struct {
        const char* name;
        std::function<bool(const QString& image, Placed* at)> make;
        std::function<void(const QString& image, const std::function<void()>& whileScanned)> scan;
    } cases[] = {
        {"NTFS fixture, 4 KiB clusters",
         [](const QString& image, Placed* at) {
             if (!QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image))
                 return false;
             const std::vector<quint64> clusters =
                 IstatClusters(HostToolOutput(QStringLiteral("istat"), {image, QStringLiteral("77")}));
             if (clusters.empty())
                 return false;
             at->cluster = clusters.front();
             at->bytes = qint64(at->cluster) * 4096;
             return true;
         },
         [&](const QString& image, const std::function<void()>& whileScanned) {
             SaveNtfsDeepScan(dir, image, dir.file(QStringLiteral("with-files.scan")), [&] {
                 whileScanned();
                 SaveScanFile(file);
             });
         }},
        {"FAT16, 4 sectors a cluster",
         [&](const QString& image, Placed* at) {
             bool ok = false;
             if (!MakeBlankImage(image, 16 << 20))
                 return false;
             RunHost(QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                                                  QStringLiteral("4"), image}, &ok);
             const QByteArray boot = FileContents(image).left(512);
             if (!ok || boot.size() < 512)
                 return false;
             const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
             const quint64 clusterArea = ReadLE16(b + 14) + quint64(b[16]) * ReadLE16(b + 22)
                                         + (ReadLE16(b + 17) * 32u + 511) / 512;
             at->cluster = 1000;
             at->bytes = qint64(clusterArea + (at->cluster - 2) * b[13]) * 512;
             return PasteInto(image, quint64(at->bytes), jpeg);
         },
         [&](const QString& image, const std::function<void()>& whileScanned) {
             FatTestVolume volume(image);
             volume.drive->dwKind = 5;
             DeepScanVolume<CDosPartition>(app.m_pDosPartition,
                                           [&](CDosPartition& fs) {
                                               volume.Initialize(&fs);
                                           },
                                           [&] {
                                               whileScanned();
                                               SaveScanFile(file);
                                           });
         }},
        {"exFAT, 4 KiB clusters after the heap's offset",
         [&](const QString& image, Placed* at) {
             bool ok = false;
             if (!MakeBlankImage(image, 16 << 20))
                 return false;
             RunHost(QStringLiteral("mkfs.exfat"), {QStringLiteral("-c"), QStringLiteral("4K"), image}, &ok);
             const QByteArray boot = FileContents(image).left(512);
             if (!ok || boot.size() < 512)
                 return false;
             const auto* b = reinterpret_cast<const unsigned char*>(boot.constData());
             at->cluster = ReadLE32(b + 92) - 40;
             at->bytes = qint64(ReadLE32(b + 88) + (at->cluster - 2) * (1u << b[109])) << b[108];
             return PasteInto(image, quint64(at->bytes), jpeg);
         },
         [&](const QString& image, const std::function<void()>& whileScanned) {
             Drive drive = ImageDrive(image, 3, 1);
             app.m_pCurrentDrive = &drive;
             DeepScanVolume<CexFAT>(
                 app.m_pExFAT,
                 [&](CexFAT& fs) {
                     fs.Initialize(app.ScanRequestFor(0, drive.llSectorCount, image, false));
                 },
                 [&] {
                     whileScanned();
                     SaveScanFile(file);
                 });
             app.m_pCurrentDrive = nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = dir.file(QStringLiteral("carved.img"));
        QFile::remove(image);
        Placed at;
        ASSERT_TRUE(c.make(image, &at)) << "the image could not be made (mkfs.fat, mkfs.exfat, istat needed)";
        QString name;
        c.scan(image, [&] {
            const tagNTDIR* e = CarvedAt(at.bytes);
            ASSERT_NE(e, nullptr) << "no carved file at byte " << at.bytes;
            EXPECT_EQ(e->llSize, quint64(jpeg.size()));
            name = QString::fromUtf16(e->pName);
        });
        ASSERT_FALSE(name.isEmpty());
        const QByteArray stored = FileContents(file);
        EXPECT_EQ(StoredLocation(stored, name), qint64(at.cluster));

        const QString again = dir.file(QStringLiteral("again.scan"));
        {
            LoadedScan loaded(file);
            EXPECT_TRUE(loaded.thread.LoadError().isEmpty()) << loaded.thread.LoadError().toStdString();
            const tagNTDIR* e = CarvedAt(at.bytes);
            ASSERT_NE(e, nullptr) << "the loaded file is not at byte " << at.bytes;
            EXPECT_EQ(QString::fromUtf16(e->pName), name);
            SaveScanFile(again);
        }
        EXPECT_TRUE(WithoutDate(FileContents(again)) == WithoutDate(stored)) << "the loaded scan saves other bytes";
    }
}
