#include "FatSaveFixture.h"
#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "ScopeGuards.h"
#include "TestSupport.h"
#include "FailingSource.h"
#include "../fs/AppFlags.h"
#include "../fs/fat/FatTestVolume.h"
#include "../fs/ntfs/NtfsScanListing.h"
#include "../fs/carving/CarvingPass.h"

#include "common/ByteOrder.h"
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QFileSysThread.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/results/ScanResultsLink.h"
#include "recovery/engine/fs/fat/CDosPartition.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <memory>

namespace {

constexpr qint64 kSector = 512;

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray Icat(const QString& image, quint32 inode)
{
    return HostToolBytes(QStringLiteral("icat"), {image, QString::number(inode)});
}

// Where a FAT image's root directory and clusters lie, from its boot sector.
struct BootLayout {
    explicit BootLayout(const QByteArray& image)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(image.constData());
        clusterSectors = b[13];
        const qint64 reserved = ReadLE16(b + 14);
        const qint64 fatSectors = ReadLE16(b + 22);
        rootSector = reserved + b[16] * fatSectors;
        clusterArea = rootSector + (ReadLE16(b + 17) * 32 + kSector - 1) / kSector;
    }
    qint64 SectorOf(qint64 cluster) const { return clusterArea + (cluster - 2) * clusterSectors; }
    qint64 clusterSectors = 0;
    qint64 rootSector = 0;
    qint64 clusterArea = 0;
};

// A small tmpfs of its own, for a destination that fills up.
class SmallDestination
{
public:
    explicit SmallDestination(const QString& size)
    {
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                        QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir.path()})
            == 0)
            mounted = true;
    }
    ~SmallDestination()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {dir.path()});
    }
    TempDir dir;
    bool mounted = false;
};

// Files under a folder, by relative path, with their sizes.
QMap<QString, qint64> SizesUnder(const QString& folder)
{
    QMap<QString, qint64> sizes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sizes.insert(QDir(folder).relativeFilePath(it.filePath()), it.fileInfo().size());
    }
    return sizes;
}

// A saving thread whose source cannot read one sector.
class BadSectorSave : public QSavingFilesThread
{
public:
    explicit BadSectorSave(quint64 bad) : m_bad(bad) {}

protected:
    bool ReadSource(quint64 sector, void* buffer, quint32 bytes) override
    {
        if (m_bad >= sector && m_bad < sector + bytes / kSector)
            return false;
        return QSavingFilesThread::ReadSource(sector, buffer, bytes);
    }

private:
    quint64 m_bad;
};


// Live files (one of them fragmented) equal icat's bytes; deleted files whose
// clusters stayed free equal what the fixture script wrote.
TEST_F(FatSave, LiveDeletedAndFragmentedFilesComeBackWhole)
{
    // Paths as fls lists them (a deleted short name's lost first letter is
    // an "x"); the bytes as the script wrote them.
    const struct {
        QString path;
        int bytes;
        QByteArray text;
    } deleted[] = {
        {QStringLiteral("deleted long name.txt"), 1800, "deleted"},
        {QStringLiteral("xhort.txt"), 600, "short"},
        {QStringLiteral("docs/xotes.txt"), 100, "notes"},
        {QStringLiteral("gone/lost file.txt"), 2500, "gone"},
        {QStringLiteral("gone/inner/xnner.txt"), 900, "inner"},
    };
    for (const char* name : {"fat12.img", "fat16.img", "fat32.img"}) {
        SCOPED_TRACE(name);
        const QString image = FixturePath(QLatin1String(name));
        const auto listing = FatFlsListing(image);
        ASSERT_TRUE(listing.contains(QStringLiteral("tmp/fragmented.bin")));
        const QList<qint64> sectors = IstatSectors(image, listing[QStringLiteral("tmp/fragmented.bin")].inode);
        bool gap = false;
        for (int i = 1; i < sectors.size(); ++i)
            gap = gap || sectors[i] != sectors[i - 1] + 1;
        ASSERT_TRUE(gap) << "the fixture's fragmented.bin is expected in more than one piece";

        Scan(image, false);
        QSavingFilesThread thread;
        const auto saved = SaveAll(thread);
        const auto live = LiveFilesByIcat(image);
        ASSERT_GE(live.size(), 50);
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
        }
        for (const auto& d : deleted) {
            ASSERT_TRUE(listing.contains(d.path) && listing[d.path].deleted) << qPrintable(d.path);
            ASSERT_TRUE(saved.contains(d.path)) << qPrintable(d.path);
            EXPECT_EQ(Md5(saved[d.path]), Md5(YesBytes(d.text, d.bytes))) << qPrintable(d.path);
        }
        EXPECT_EQ(thread.FailedFiles(), 0u);
        EXPECT_EQ(thread.IncompleteFiles(), 0u);
    }
}

// A deep scan of a volume whose /Parent lost its root entry and first cluster:
// the files of its sub-folders come back from "Lost Folder(s)", the deleted
// JPEG and PNG from "Raw Data", all equal to the originals.
TEST_F(FatSave, LostFolderAndCarvedFilesComeBackWhole)
{
    const QString intact = FixturePath(QStringLiteral("fat-lost16-intact.img"));
    QByteArray bytes = ExistingFileContents(FixturePath(QStringLiteral("fat-lost16.img")));
    const BootLayout layout(bytes);
    bool unlinked = false;
    for (qint64 at = layout.rootSector * kSector; at < layout.clusterArea * kSector && !unlinked; at += 32) {
        if (bytes.mid(at, 11) != "PARENT     ")
            continue;
        const qint64 cluster = ReadLE16(reinterpret_cast<const unsigned char*>(bytes.constData()) + at + 26);
        bytes[at] = char(0xE5);
        bytes[at + 11] = char(0x0F);
        bytes.replace(layout.SectorOf(cluster) * kSector, layout.clusterSectors * kSector,
                      QByteArray(int(layout.clusterSectors * kSector), '\0'));
        unlinked = true;
    }
    ASSERT_TRUE(unlinked);
    Scan(WriteTempFile(dir, QStringLiteral("lost.img"), bytes), true);

    QSavingFilesThread thread;
    const auto saved = SaveAll(thread);
    const auto live = LiveFilesByIcat(intact);
    QMap<QString, QByteArray> expected = {
        {QStringLiteral("keep/a.txt"), live.value(QStringLiteral("keep/a.txt"))},
        {QStringLiteral("/c.txt"), live.value(QStringLiteral("parent/child/c.txt"))},
        {QStringLiteral("/d.txt"), live.value(QStringLiteral("parent/child2/d.txt"))},
        {QStringLiteral("raw data/jpeg/"), ExistingFileContents(FixturePath(QStringLiteral("fat-lost-sample.jpg")))},
        {QStringLiteral("raw data/png/"), ExistingFileContents(FixturePath(QStringLiteral("fat-lost-sample.png")))},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(qPrintable(it.key()));
        ASSERT_FALSE(it.value().isEmpty());
        QStringList found;
        for (auto s = saved.cbegin(); s != saved.cend(); ++s) {
            const bool lost = it.key().startsWith(QLatin1Char('/'));
            if (lost ? s.key().startsWith(QStringLiteral("lost folder(s)/")) && s.key().endsWith(it.key())
                     : s.key().startsWith(it.key()))
                found << s.key();
        }
        ASSERT_EQ(found.size(), 1) << qPrintable(found.join(QLatin1Char(' ')));
        EXPECT_EQ(Md5(saved[found[0]]), Md5(it.value()));
    }
}

// One sector in the middle of a file's second cluster cannot be read: the
// user's answer decides. Going on writes zeros there (never what an earlier
// read left in the buffer) and reports the file incomplete; skipping leaves
// the file unfinished and not counted as saved.
TEST_F(FatSave, UnreadableSectorMidCluster)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const QString path = QStringLiteral("a rather long file name.text");
    const auto listing = FatFlsListing(image);
    ASSERT_TRUE(listing.contains(path));
    const QByteArray original = Icat(image, listing[path].inode);
    const QList<qint64> sectors = IstatSectors(image, listing[path].inode);
    ASSERT_EQ(original.size(), 5000);
    ASSERT_GE(sectors.size(), 6);
    const qint64 bad = sectors[5];   // the second sector of the second 4-sector cluster

    const struct {
        const char* name;
        int answer;
        bool whole;
    } cases[] = {{"continue", 10, true}, {"ignore", 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scan(image, false);
        int asked = 0;
        SaveHooks hooks;
        hooks.readError = [&](int* reply, int*) {
            ++asked;
            *reply = c.answer;
        };
        BadSectorSave thread{quint64(bad)};
        const auto saved = SaveAll(thread, hooks);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(thread.IncompleteFiles(), c.whole ? 1u : 0u);
        EXPECT_EQ(thread.FailedFiles(), c.whole ? 0u : 1u);
        if (c.whole) {
            ASSERT_TRUE(saved.contains(path));
            QByteArray want = original;
            want.replace(5 * kSector, kSector, QByteArray(kSector, '\0'));
            EXPECT_EQ(Md5(saved[path]), Md5(want));
        } else {
            EXPECT_FALSE(saved.contains(path)) << "nothing of a skipped file is written";
        }
        // Every other file came back whole.
        EXPECT_EQ(Md5(saved.value(QStringLiteral("readme.txt"))), Md5(YesBytes("top", 1200)));
    }
}

// An entry whose clusters run past the volume's end is saved as far as the
// volume reaches, never padded, and reported incomplete, not as a whole file.
TEST_F(FatSave, ClustersPastTheVolumeEndAreReported)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const QByteArray bytes = ExistingFileContents(image);
    const BootLayout layout(bytes);
    const qint64 lastCluster = (bytes.size() / kSector - layout.clusterArea) / layout.clusterSectors + 1;
    Scan(image, false);
    tagNTDIR e{};
    e.dwId = 0x7FFF0000;
    e.dwParentId = App().m_pEntryList->dwId;
    e.bAttributes = 0x20;
    e.bFlags = 0x01;
    e.llLocation = lastCluster;
    e.llSize = 3 * layout.clusterSectors * kSector;
    std::u16string name = u"tail.bin";
    store.AddEntryToTree(&e, name.data(), kModeFat);

    QSavingFilesThread thread;
    const auto saved = SaveAll(thread);
    ASSERT_TRUE(saved.contains(QStringLiteral("tail.bin")));
    const QByteArray want = bytes.mid(layout.SectorOf(lastCluster) * kSector, layout.clusterSectors * kSector);
    EXPECT_EQ(Md5(saved[QStringLiteral("tail.bin")]), Md5(want));
    EXPECT_EQ(thread.IncompleteFiles(), 1u);
}

// TONE.WAV's size field set to 0xFFFFFFFF, its chain intact: the file is listed
// with what its chain holds, written up to that, counted incomplete with the
// field in its reason, and the root is partly read; every other file is what
// icat reads.
TEST_F(FatSave, ASizeFieldLargerThanTheVolumeCutsTheFileToItsChain)
{
    const QString intact = FixturePath(QStringLiteral("fat32-tone.img"));
    const auto live = LiveFilesByIcat(intact);
    const QByteArray tone = live.value(QStringLiteral("tone.wav"));
    ASSERT_GT(tone.size(), 0);
    TempDir work;
    const QString image = work.file(QStringLiteral("tone.img"));
    QByteArray bytes = ExistingFileContents(intact);
    const qsizetype slot = bytes.indexOf(QByteArray("TONE    WAV", 11));
    ASSERT_GT(slot, 0);
    bytes.replace(slot + 28, 4, QByteArray(4, char(0xFF)));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    Scan(image, false);
    const tagNTDIR* listed = FileNamed(QStringLiteral("TONE.WAV"));
    ASSERT_NE(listed, nullptr) << "the file is listed";
    const qint64 chainBytes = (tone.size() + kSector - 1) / kSector * kSector;   // one-sector clusters
    EXPECT_EQ(listed->llSize, quint64(chainBytes));

    QSavingFilesThread thread;
    const auto saved = SaveAll(thread);
    ASSERT_EQ(saved.keys(), live.keys());
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (it.key() != QLatin1String("tone.wav")) {
            EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
        }
    }
    const QByteArray cut = saved.value(QStringLiteral("tone.wav"));
    EXPECT_EQ(cut.size(), chainBytes) << "no more than its chain holds";
    EXPECT_EQ(cut.left(tone.size()), tone);
    EXPECT_EQ(thread.IncompleteFiles(), 1u);
    EXPECT_EQ(thread.FailedFiles(), 0u);
    EXPECT_GE(thread.PartlyReadFolders(), 1u);
    EXPECT_FALSE(thread.AllSaved());
    EXPECT_TRUE(thread.FailureNotes().contains(
        QStringLiteral("#Root/TONE.WAV: its size field reads 4294967295 bytes, more than the volume holds")))
        << qPrintable(thread.FailureNotes().join(QLatin1Char('\n')));
}

// A FAT32 root of two one-sector clusters (the second after the first files'
// data) with both FATs zeroed: the files whose entries lie in the root's first
// cluster are listed by their long names and saved as icat reads them, no
// other file is listed, and the root is marked partly read, so the save never
// says all saved.
TEST_F(FatSave, ARootOfSeveralClustersWithoutItsFatIsListedAsFarAsReachedAndMarkedPartlyRead)
{
    const QString intact = dir.file(QStringLiteral("root2.img"));
    ASSERT_TRUE(MakeFormattedImage(intact, 40, QStringLiteral("mkfs.fat"),
                                   {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-s"), QStringLiteral("1")}))
        << "mkfs.fat (dosfstools) is needed";
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("Letter number %1.txt").arg(i, 2, 10, QLatin1Char('0'));
        const QString local = dir.file(name);
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(700 + 90 * i, char('a' + i)));
        f.close();
        bool ok = false;
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), intact, local, QStringLiteral("::/")}, &ok);
        ASSERT_TRUE(ok) << "mcopy (mtools) is needed";
    }
    const auto live = LiveFilesByIcat(intact);
    ASSERT_EQ(live.size(), 10);
    // The long name of each short entry, as mtools lists them.
    QMap<QString, QString> longNames;
    bool listed = false;
    for (const QString& line : RunHost(QStringLiteral("mdir"), {QStringLiteral("-i"), intact, QStringLiteral("::/")},
                                       &listed).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Letter number")))
            longNames.insert(line.left(8).trimmed() + QLatin1Char('.') + line.mid(9, 3).trimmed(),
                             line.mid(line.indexOf(QLatin1String("Letter number"))).trimmed().toLower());
    }
    ASSERT_EQ(longNames.size(), 10);

    QByteArray bytes = ExistingFileContents(intact);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 reserved = ReadLE16(b + 14);
    const qint64 fatSectors = ReadLE32(b + 36);
    const qint64 dataStart = reserved + b[16] * fatSectors;
    ASSERT_EQ(b[13], 1);
    ASSERT_EQ(ReadLE32(b + 44), 2u) << "the root starts at cluster 2";
    // The short entries in the root's first cluster (cluster 2, one sector).
    QStringList reached;
    for (qint64 at = dataStart * kSector; at < (dataStart + 1) * kSector; at += 32) {
        const quint8 attributes = quint8(bytes[at + 11]);
        if (bytes[at] == 0 || quint8(bytes[at]) == 0xE5 || attributes == 0x0F || (attributes & 0x08))
            continue;
        const QString shortName = QString::fromLatin1(bytes.mid(at, 8)).trimmed() + QLatin1Char('.')
                                  + QString::fromLatin1(bytes.mid(at + 8, 3)).trimmed();
        ASSERT_TRUE(longNames.contains(shortName)) << qPrintable(shortName);
        reached << longNames[shortName];
    }
    ASSERT_GE(reached.size(), 3);
    ASSERT_LT(reached.size(), 10) << "the root runs into a second cluster";

    const QString image = dir.file(QStringLiteral("root2-nofat.img"));
    bytes.replace(reserved * kSector, b[16] * fatSectors * kSector, QByteArray(b[16] * fatSectors * kSector, '\0'));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    Scan(image, false);
    QStringList files;
    const auto listing = FatResultListing();
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        if (it.value().kind.startsWith(QLatin1Char('r')))
            files << it.key();
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(files, reached);

    QSavingFilesThread thread;
    const auto saved = SaveAll(thread);
    EXPECT_EQ(QStringList(saved.keys()), reached);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_EQ(Md5(it.value()), Md5(live.value(it.key()))) << qPrintable(it.key());
    EXPECT_EQ(thread.SavedFiles(), quint32(reached.size()));
    EXPECT_GE(thread.PartlyReadFolders(), 1u);
    EXPECT_FALSE(thread.AllSaved());
}

// An image cut at the lowest sector of the live file that starts last: that
// file fails for its reason and is not written, a file running past the cut
// is saved incomplete, and every file before the cut is what icat reads.
TEST_F(FatSave, FilesWhollyPastTheEndOfACutImageFailAndAreNotWritten)
{
    for (const char* name : {"fat16.img", "fat32.img"}) {
        SCOPED_TRACE(name);
        const QString whole = FixturePath(QLatin1String(name));
        const auto listing = FatFlsListing(whole);
        const auto live = LiveFilesByIcat(whole);
        QMap<QString, QList<qint64>> sectors;
        qint64 cut = 0;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            sectors[it.key()] = IstatSectors(whole, listing[it.key()].inode);
            ASSERT_FALSE(sectors[it.key()].isEmpty()) << qPrintable(it.key());
            const QList<qint64>& s = sectors[it.key()];
            cut = qMax(cut, *std::min_element(s.begin(), s.end()));
        }
        const QString image = dir.file(QStringLiteral("cut-") + QLatin1String(name));
        QFile::remove(image);
        ASSERT_TRUE(QFile::copy(whole, image));
        ASSERT_TRUE(QFile::resize(image, cut * kSector));

        Scan(image, false);
        QSavingFilesThread thread;
        const auto saved = SaveAll(thread);
        int past = 0;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const QList<qint64>& s = sectors[it.key()];
            if (*std::min_element(s.begin(), s.end()) >= cut) {
                ++past;
                EXPECT_FALSE(saved.contains(it.key())) << qPrintable(it.key());
            } else if (*std::max_element(s.begin(), s.end()) < cut) {
                EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
            }
        }
        ASSERT_GE(past, 1);
        EXPECT_GE(thread.FailedFiles(), quint32(past));
        EXPECT_TRUE(thread.FailureNotes().join(QLatin1Char('\n')).contains(QStringLiteral("Its data lies past the end of the source.")))
            << qPrintable(thread.FailureNotes().join(QLatin1Char('\n')));
        EXPECT_FALSE(thread.AllSaved());
    }
}

// A FAT volume made over an NTFS one: the FILE records left in its free
// clusters are saved by the NTFS saver with the voted cluster size, resident
// and non-resident data equal to what icat reads from the NTFS volume as it was.
TEST_F(FatSave, NtfsRecordsLeftOnTheVolumeComeBackWhole)
{
    const QString before = FixturePath(QStringLiteral("fat-over-ntfs-before.img"));
    QMap<QString, QByteArray> expected;
    const QMap<QString, QByteArray> files = NtfsRootFilesByIcat(before, QStringLiteral("ntfs folder(s)/"));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        expected.insert(it.key().toLower(), it.value());
    ASSERT_EQ(expected.size(), 4);
    ASSERT_GT(expected.value(QStringLiteral("ntfs folder(s)/big.bin")).size(), 1024) << "big.bin is expected non-resident";

    Scan(FixturePath(QStringLiteral("fat-over-ntfs.img")), true);
    ASSERT_GT(fs.m_wNtfsSectorsPerCluster, 1);
    NTFileSys ntfs;
    NTFileSys* savedNtfs = App().m_pNTFileSys;
    App().m_pNTFileSys = &ntfs;
    QSavingFilesThread thread;
    const auto saved = SaveAll(thread);
    App().m_pNTFileSys = savedNtfs;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        ASSERT_TRUE(saved.contains(it.key())) << qPrintable(it.key()) << " of " << qPrintable(saved.keys().join(QLatin1Char(' ')));
        EXPECT_EQ(Md5(saved[it.key()]), Md5(it.value())) << qPrintable(it.key());
    }
}

// Each way a source or a destination fails, with what the scan's and the
// save's end texts are built from.
TEST_F(FatSave, EndTextsCountWhatFailed)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const auto listing = FatFlsListing(image);
    ASSERT_TRUE(listing.contains(QStringLiteral("many"))) << "fixture fat16.img";
    const QList<qint64> manySectors = IstatSectors(image, listing[QStringLiteral("many")].inode);
    ASSERT_GE(manySectors.size(), 8) << "the folder Many spans several clusters";
    quint32 manyFiles = 0;
    for (auto it = listing.cbegin(); it != listing.cend(); ++it)
        manyFiles += it.key().startsWith(QLatin1String("many/")) && !it->deleted ? 1 : 0;
    ASSERT_EQ(manyFiles, 48u);
    const quint64 sectors = quint64(QFileInfo(image).size()) / quint64(kSector);

    // From the first read of the second half on, nothing answers.
    std::atomic<bool> dead{false};
    struct Case {
        const char* name;
        FailingSource::BadSector bad;
        bool deep;
        QString destinationSize;   // empty: a folder of the test's own disk
        bool gone;
        bool partlyRead;
    } cases[] = {
        {"one unreadable directory sector", [&](quint64 s) { return s == quint64(manySectors[5]); }, false, {}, false, true},
        {"source failing from the middle",
         [&](quint64 s) {
             if (s >= sectors / 2)
                 dead = true;
             return dead.load();
         },
         true, {}, true, false},
        {"source answering nothing", [](quint64) { return true; }, false, {}, true, false},
        {"destination filling up", [](quint64) { return false; }, false, QStringLiteral("48k"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dead = false;
        FailingSource source(image, c.bad);
        ASSERT_FALSE(source.path().isEmpty()) << source.error().toStdString();
        ASSERT_TRUE(ScanThroughThread(source.path(), c.deep));

        const bool failingSource = c.destinationSize.isEmpty();
        if (failingSource) {
            EXPECT_GT(thread->ReadFailureCount(), 0u) << "every failed read reaches the scan's count";
        } else {
            EXPECT_EQ(thread->ReadFailureCount(), 0u);
        }
        EXPECT_EQ(thread->SourceStoppedAnswering(), c.gone);
        if (c.gone) {
            EXPECT_GE(thread->ReadFailureCount(), ScanThread::kGoneAfterFailures);
        }
        EXPECT_EQ(App().dwPartlyReadFolders.load(), c.partlyRead ? 1u : 0u);
        if (c.partlyRead) {
            // One sector of the listing is lost, not the folder's 48 files.
            const auto found = FatResultListing();
            quint32 listed = 0;
            for (auto it = found.cbegin(); it != found.cend(); ++it)
                listed += it.key().startsWith(QLatin1String("many/")) && !it->deleted ? 1 : 0;
            EXPECT_LT(listed, manyFiles);
            EXPECT_GE(listed, manyFiles - 5);
            const tagNTDIR* many = nullptr;
            for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
                if (IsFolder(*e) && QString::fromUtf16(e->pName).compare(QLatin1String("Many"), Qt::CaseInsensitive) == 0)
                    many = e;
            ASSERT_TRUE(many);
            EXPECT_EQ(many->bPartlyRead, 1) << "the folder is marked in the results";
        }

        SmallDestination small(c.destinationSize.isEmpty() ? QStringLiteral("64m") : c.destinationSize);
        ASSERT_TRUE(small.mounted) << "mounting a tmpfs needs root";
        int asked = 0;
        SaveHooks hooks;
        hooks.readError = [&asked](int* reply, int*) {
            ++asked;
            *reply = 10;
        };
        QSavingFilesThread saving;
        const quint32 marked = MarkAll();
        RunSave(saving, small.dir.path(), marked, hooks);
        EXPECT_FALSE(saving.AllSaved()) << "no success text after a failure";
        EXPECT_LE(asked, 1) << "the bad-sector question is asked once a save";
        EXPECT_EQ(saving.PartlyReadFolders(), c.partlyRead ? 1u : 0u);
        if (c.gone && marked) {
            EXPECT_GT(saving.IncompleteFiles() + saving.FailedFiles(), 0u) << "the source still does not answer";
        }
        if (!failingSource) {
            // Nothing failed silently: what did not fit is counted, no empty
            // file stays but those that are empty on the volume, and a file
            // cut short says so in its name.
            EXPECT_GT(saving.FailedFiles(), 0u);
            EXPECT_EQ(saving.SavedFiles() + saving.FailedFiles() + saving.IncompleteFiles() + saving.SkippedFiles(),
                      marked);
            const auto written = SizesUnder(small.dir.path());
            for (auto it = written.cbegin(); it != written.cend(); ++it) {
                const QString name = QFileInfo(it.key()).fileName();
                const tagNTDIR* e = nullptr;
                for (const tagNTDIR* n = App().m_pEntryList; n && !e; n = n->pNext)
                    if (!IsFolder(*n) && QString::fromUtf16(n->pName) == name)
                        e = n;
                EXPECT_TRUE(it.value() > 0 || (e && e->llSize == 0)) << qPrintable(it.key());
                if (e) {
                    EXPECT_EQ(quint64(it.value()), e->llSize) << "a file under its own name is whole: " << qPrintable(name);
                } else {
                    EXPECT_TRUE(name.startsWith(QLatin1String("Incomplete_"))) << qPrintable(name);
                }
            }
        }
    }
}

// A scan that reaches the end of a healthy source reads nothing past it and
// reports no read error, whether the source is a loop device or a file.
TEST_F(FatSave, HealthySourcesScanWithoutReadErrors)
{
    const QString image = FixturePath(QStringLiteral("fat16.img"));
    const quint64 sectors = quint64(QFileInfo(image).size()) / quint64(kSector);
    AttachedLoop loop(image, false);
    ASSERT_TRUE(loop.error().isEmpty()) << loop.error().toStdString();
    FailingSource file(image, [](quint64) { return false; });
    ASSERT_FALSE(file.path().isEmpty()) << file.error().toStdString();
    for (bool deep : {false, true}) {
        for (const QString& source : {loop.node(), file.path()}) {
            SCOPED_TRACE((deep ? "deep scan of " : "quick scan of ") + source.toStdString());
            file.ResetCounts();
            ASSERT_TRUE(ScanThroughThread(source, deep, sectors));
            EXPECT_EQ(thread->ReadFailureCount(), 0u);
            EXPECT_FALSE(thread->SourceStoppedAnswering());
            EXPECT_GT(App().dwFileCount.load(), 40u);
            if (source == file.path()) {
                EXPECT_EQ(file.ReadsPastEnd(), 0u) << "no scan reads past the end of its source";
            }
        }
    }
}

// The NTFS boot sector's copy lies after the volume: where the volume fills
// its source there is nothing there to read.
TEST_F(FatSave, AnNtfsVolumeThatFillsItsSourceIsNotReadPastItsEnd)
{
    FailingSource file(FixturePath(QStringLiteral("ntfs-files.img")), [](quint64) { return false; });
    ASSERT_FALSE(file.path().isEmpty()) << file.error().toStdString();
    NTFileSys ntfs;
    ntfs.SetResultStore(&store);
    Drive drive = NtfsImageDrive(file.path());
    ScopedValue<Drive*> current(App().m_pCurrentDrive, &drive);
    QNTFSThread scan([&ntfs] { return &ntfs; });
    ASSERT_TRUE(scan.StartThread(false));
    ASSERT_TRUE(scan.wait(300000));
    EXPECT_GT(App().dwFileCount.load(), 0u);
    EXPECT_EQ(scan.ReadFailureCount(), 0u);
    EXPECT_EQ(file.ReadsPastEnd(), 0u);
}

// A FAT volume by mkfs.fat and mtools: A.TXT and Y.TXT contiguous, Z.BIN in
// two pieces (it took the clusters a deleted file left before Y.TXT first).
QString MadeDamageVolume(const TempDir& dir, const QString& type)
{
    const QString image = dir.file(QStringLiteral("fat%1-damage.img").arg(type));
    const int mib = type == QLatin1String("12") ? 2 : type == QLatin1String("16") ? 24 : 40;
    if (!MakeFormattedImage(image, mib, QStringLiteral("mkfs.fat"), {QStringLiteral("-F"), type}))
        return QString();
    bool ok = true;
    const auto put = [&](const QString& file, int bytes) {
        QByteArray data;
        for (int i = 0; data.size() < bytes; ++i)
            data += (file + QLatin1Char(' ') + QString::number(i) + QLatin1Char('\n')).toLatin1();
        data.truncate(bytes);
        QFile f(dir.file(file));
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(data) == bytes;
        f.close();
        RunHost(QStringLiteral("mcopy"), {QStringLiteral("-i"), image, dir.file(file), QStringLiteral("::/")}, &ok);
    };
    put(QStringLiteral("A.TXT"), 3000);
    put(QStringLiteral("X.BIN"), 1500);
    put(QStringLiteral("Y.TXT"), 5000);
    RunHost(QStringLiteral("mdel"), {QStringLiteral("-i"), image, QStringLiteral("::/X.BIN")}, &ok);
    if (type == QLatin1String("32")) {
        // mtools allocates from the FSInfo hint: pointed back at the first cluster, it fills the hole.
        QFile f(image);
        const QByteArray boot = ok && f.open(QIODevice::ReadWrite) ? f.read(512) : QByteArray();
        const qint64 fsInfo = boot.size() == 512 ? ReadLE16(reinterpret_cast<const unsigned char*>(boot.constData()) + 48) : 0;
        ok = ok && fsInfo > 0 && f.seek(fsInfo * kSector + 492) && f.write(QByteArray("\x02\0\0\0", 4)) == 4;
    }
    put(QStringLiteral("Z.BIN"), 9000);
    return ok ? image : QString();
}

// One field of one entry damaged at a time, on FAT12, FAT16 and FAT32; judged
// by fls/icat of the intact volume. A size field the chain cannot hold, a
// first cluster past the volume, and (both FATs lost) a fragmented file read
// as one run from its size: never counted saved, each with its reason, and
// every other file is what icat reads.
TEST_F(FatSave, DamagedEntryFieldsAreCountedWithTheirReasonsNeverSaved)
{
    for (const QString& type : {QStringLiteral("12"), QStringLiteral("16"), QStringLiteral("32")}) {
        SCOPED_TRACE(type.toStdString());
        const QString intact = MadeDamageVolume(dir, type);
        ASSERT_FALSE(intact.isEmpty()) << "mtools is needed";
        const auto listing = FatFlsListing(intact);
        const auto live = LiveFilesByIcat(intact);
        ASSERT_EQ(QStringList(live.keys()), QStringList({QStringLiteral("a.txt"), QStringLiteral("y.txt"), QStringLiteral("z.bin")}));
        const QList<qint64> z = IstatSectors(intact, listing[QStringLiteral("z.bin")].inode);
        qint64 zPiece = 1;
        while (zPiece < z.size() && z[zPiece] == z[zPiece - 1] + 1)
            ++zPiece;
        ASSERT_LT(zPiece, z.size()) << "Z.BIN is expected in two pieces";
        const QByteArray boot = ExistingFileContents(intact).left(512);
        const qint64 reserved = ReadLE16(reinterpret_cast<const unsigned char*>(boot.constData()) + 14);
        const qint64 perFat = type == QLatin1String("32") ? ReadLE32(reinterpret_cast<const unsigned char*>(boot.constData()) + 36)
                                                          : ReadLE16(reinterpret_cast<const unsigned char*>(boot.constData()) + 22);
        const qint64 cluster = quint8(boot[13]) * kSector;
        const qint64 aChain = (3000 + cluster - 1) / cluster * cluster;
        const qint64 zCut = (NextLiveStart(intact, z.first()) - z.first()) * kSector;
        ASSERT_EQ(zCut, zPiece * kSector) << "Y.TXT's data follows Z.BIN's first piece";

        const struct Case {
            const char* what;
            std::function<void(QByteArray&)> damage;
            QString file;        // the damaged file, by lower-case path
            qint64 written;      // its bytes written; -1: no file
            bool failed;
            QString note;
        } cases[] = {
            {"a size field past its chain",
             [](QByteArray& b) { b.replace(b.indexOf("A       TXT") + 28, 4, QByteArray("\xE0\x2E\0\0", 4)); },
             QStringLiteral("a.txt"), aChain, false,
             QStringLiteral("#Root/A.TXT: its clusters hold only %1 of its 12000 bytes").arg(aChain)},
            {"a first cluster past the volume",
             [](QByteArray& b) { b.replace(b.indexOf("A       TXT") + 20, 2, QByteArray("\xFF\x0F", 2)); },
             QStringLiteral("a.txt"), -1, true, QStringLiteral("#Root/A.TXT: Its data could not be found on the volume.")},
            {"both FATs lost, a fragmented file",
             [&](QByteArray& b) { b.replace(reserved * kSector, 2 * perFat * kSector, QByteArray(2 * perFat * kSector, '\0')); },
             QStringLiteral("z.bin"), zCut, false, QStringLiteral("#Root/Z.BIN: its data would run into another file's clusters")},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QByteArray bytes = ExistingFileContents(intact);
            c.damage(bytes);
            const QString image = WriteTempFile(dir, QStringLiteral("damaged.img"), bytes);
            Scan(image, false);
            ASSERT_NE(FileNamed(c.file.toUpper()), nullptr) << "the damaged file is listed";
            QSavingFilesThread thread;
            TempDir dest;
            RunSave(thread, dest.path(), MarkLiveFiles());
            const auto saved = SavedByLowerPath(dest.path());
            QStringList expected = live.keys();
            if (c.written < 0)
                expected.removeAll(c.file);
            EXPECT_EQ(QStringList(saved.keys()), expected);
            for (auto it = live.cbegin(); it != live.cend(); ++it)
                if (it.key() != c.file) {
                    EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
                }
            if (c.written >= 0) {
                const QByteArray cut = saved.value(c.file);
                EXPECT_EQ(cut.size(), c.written);
                EXPECT_TRUE(cut.left(live[c.file].size()) == live[c.file].left(cut.size()));
            }
            EXPECT_EQ(thread.SavedFiles(), 2u);
            EXPECT_EQ(thread.FailedFiles(), c.failed ? 1u : 0u);
            EXPECT_EQ(thread.IncompleteFiles(), c.failed ? 0u : 1u);
            EXPECT_FALSE(thread.AllSaved());
            EXPECT_TRUE(thread.FailureNotes().contains(c.note)) << qPrintable(thread.FailureNotes().join(QLatin1Char('\n')));
        }
    }
}

} // namespace
