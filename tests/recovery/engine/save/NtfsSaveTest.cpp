#include "SaveTestSupport.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "recovery/engine/fs/ntfs/NtfsScanListing.h"
#include "recovery/engine/fs/ntfs/NtfsTestRecord.h"

#include "common/Drive.h"
#include "common/StoredRecord.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/QNTFSThread.h"
#include "recovery/engine/fs/ntfs/NTFileSys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstring>

namespace {

constexpr quint32 kSector = 512;

// The files of the volume fls lists (removed ones too), by name, with their
// inodes. The fixtures' names are unique across their folders.
QMap<QString, QString> InodesByName(const QString& image)
{
    QMap<QString, QString> inodes;
    const QString listing = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-r"), image});
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char('\t'), 1);
        const QString inode = line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), -1);
        if (line.contains(QLatin1String("/r ")) && !name.startsWith(QLatin1Char('$')))
            inodes.insert(name, inode);
    }
    return inodes;
}

// A host tool's standard output as bytes.
QByteArray Icat(const QString& image, const QString& inode)
{
    return HostToolBytes(QStringLiteral("icat"), {image, inode});
}

// What a save wrote, by file name.
QMap<QString, QByteArray> SavedByName(const QString& folder)
{
    QMap<QString, QByteArray> byName;
    const QMap<QString, QByteArray> files = FilesUnder(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        byName.insert(QFileInfo(it.key()).fileName(), it.value());
    return byName;
}

// A source whose reads fail on a range of absolute sectors.
class FailingSource : public QSavingFilesThread
{
public:
    quint64 badFirst = 0, badEnd = 0;

protected:
    bool ReadSource(quint64 sector, void* buffer, quint32 bytes) override
    {
        if (sector < badEnd && sector + bytes / kSector > badFirst)
            return false;
        return QSavingFilesThread::ReadSource(sector, buffer, bytes);
    }
};

class NtfsSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlobalApp& app = App();
        app.bStopFlag = 0;
        app.m_hashEntryAux.clear();
        store.ResetScanState();
        fs.SetResultStore(&store);
        app.m_pNTFileSys = &fs;
    }
    void TearDown() override
    {
        App().m_pNTFileSys = nullptr;
        store.ClearResultLists();
        ClearScanFlags();
        ClearSaveFlags();
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};

    void Scan(const QString& image, bool deep)
    {
        store.ClearResultLists();
        store.ResetScanState();
        drive = NtfsImageDrive(image);
        App().m_pCurrentDrive = &drive;
        App().bQuickScan = deep ? 0 : 1;
        App().bDeepScan = deep ? 1 : 0;
        QNTFSThread thread([this] { return &fs; });
        ASSERT_TRUE(thread.StartThread(deep));
        ASSERT_TRUE(thread.wait(300000));
        App().bListMode = 1;
    }

    // Marks the NTFS files of the scan (not the volume's own, not the ones
    // found by their signatures) and every folder; returns the files marked.
    quint32 MarkFiles()
    {
        quint32 files = 0;
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            const bool wanted = IsFolder(*e) || (e->bFileSystemCode == 2 && !(e->bFlags & 0x04)
                                                 && !EntryName(e).startsWith(QLatin1Char('$')));
            e->bCheckState = wanted ? (IsFolder(*e) ? 3 : 2) : 1;
            files += wanted && !IsFolder(*e) ? 1 : 0;
        }
        return files;
    }

    SavedAppState saved;
    NTFileSys fs;
    ResultStore store;
    Drive drive{};
};

} // namespace

// Resident, plain, fragmented, sparse and compressed files (units stored as
// they are, compressed, sparse; runs that cut through units), removed ones
// too: the quick scan's and the deep scan's finds come back as icat reads them.
TEST_F(NtfsSave, FilesComeBackAsIcatReadsThem)
{
    struct Case {
        const char* image;
        bool deep;
        QStringList required;
    } cases[] = {
        {"ntfs-save-4k.img", false, {"text.txt", "random.bin", "mixed.bin", "small.txt", "turn-a.txt", "turn-c.bin",
                                     "gone.txt", "resident.txt", "plain.bin", "gone.bin", "sparse.bin", "turn-a.bin"}},
        {"ntfs-save-1k.img", false, {"text.txt", "random.bin", "mixed.bin", "turn-c.bin", "gone.txt", "sparse.bin"}},
        {"ntfs-save-4k.img", true, {"text.txt", "mixed.bin", "turn-c.bin", "gone.txt", "gone.bin", "sparse.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.deep ? " deep" : " quick"));
        const QString image = FixturePath(QString::fromLatin1(c.image));
        const QMap<QString, QString> inodes = InodesByName(image);
        Scan(image, c.deep);
        const quint32 marked = MarkFiles();
        ASSERT_GE(marked, quint32(c.required.size()));

        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), marked);
        const QMap<QString, QByteArray> files = SavedByName(dest.path());
        for (const QString& name : c.required)
            EXPECT_TRUE(files.contains(name)) << name.toStdString();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            ASSERT_TRUE(inodes.contains(it.key())) << it.key().toStdString();
            const QByteArray expected = Icat(image, inodes.value(it.key()));
            // Both scans give a file its data size, a tail never written included.
            const tagNTDIR* entry = FileNamed(it.key());
            ASSERT_TRUE(entry) << it.key().toStdString();
            EXPECT_EQ(entry->llSize, quint64(expected.size())) << it.key().toStdString();
            EXPECT_TRUE(it.value() == expected) << it.key().toStdString();
        }
        EXPECT_EQ(thread.SavedFiles(), quint32(files.size()));
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
    }
    // The sparse file keeps its size, its hole zeros.
    const QString image = FixturePath(QStringLiteral("ntfs-save-4k.img"));
    const QByteArray sparse = Icat(image, InodesByName(image).value(QStringLiteral("sparse.bin")));
    ASSERT_EQ(sparse.size(), 3 * 1024 * 1024 + 7);
    EXPECT_EQ(sparse.mid(2 * 1024 * 1024, 14), QByteArray("after the hole"));
    EXPECT_EQ(sparse.mid(10000, 4096), QByteArray(4096, '\0'));
}

namespace {

// What istat says of a file's $DATA: its size, initialized size and clusters
// (0 for a sparse one), and the volume's cluster size from fsstat.
struct IstatData {
    quint64 size = 0;
    quint64 initialized = 0;
    QList<quint64> clusters;
    bool resident = false;
};

IstatData IstatOf(const QString& image, const QString& inode)
{
    IstatData data;
    const QString text = HostToolOutput(QStringLiteral("istat"), {image, inode});
    const int at = text.indexOf(QLatin1String("Type: $DATA"));
    if (at < 0)
        return data;
    const QStringList lines = text.mid(at).split(QLatin1Char('\n'));
    const QRegularExpression sizes(QStringLiteral("size: (\\d+)(?:\\s+init_size: (\\d+))?"));
    const QRegularExpressionMatch m = sizes.match(lines.first());
    data.size = m.captured(1).toULongLong();
    data.initialized = m.captured(2).isEmpty() ? data.size : m.captured(2).toULongLong();
    data.resident = !lines.first().contains(QLatin1String("Non-Resident"));
    for (int i = 1; i < lines.size() && !lines[i].startsWith(QLatin1String("Type:")); ++i)
        for (const QString& word : lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            data.clusters.append(word.toULongLong());
    return data;
}

quint64 ClusterBytesOf(const QString& image)
{
    const QString text = HostToolOutput(QStringLiteral("fsstat"), {image});
    return QRegularExpression(QStringLiteral("Cluster Size: (\\d+)")).match(text).captured(1).toULongLong();
}

// The stretches istat's clusters give the file's bytes in order: a listed
// cluster's bytes up to the initialized size, zeros for a sparse cluster and
// past the initialized size; adjacent stretches of one kind joined.
ByteRuns ExpectedRuns(const IstatData& d, quint64 clusterBytes)
{
    ByteRuns runs;
    auto add = [&runs](quint64 at, quint64 bytes) {
        if (bytes == 0)
            return;
        const bool zeros = at == kZeroRun;
        if (!runs.empty() && (zeros ? runs.back().first == kZeroRun
                                    : runs.back().first != kZeroRun && runs.back().first + runs.back().second == at))
            runs.back().second += bytes;
        else
            runs.emplace_back(at, bytes);
    };
    for (int i = 0; i < d.clusters.size(); ++i) {
        const quint64 from = quint64(i) * clusterBytes;
        const quint64 to = qMin(from + clusterBytes, d.size);
        const quint64 written = d.clusters[i] == 0 || from >= d.initialized ? 0 : qMin(to, d.initialized) - from;
        add(d.clusters[i] * clusterBytes, written);
        add(kZeroRun, to - from - written);
    }
    return runs;
}

} // namespace

// The byte runs of the volume's own files are what istat lists for them:
// contiguous, fragmented, sparse (with a tail past the initialized size),
// removed, from the quick scan's records and the deep scan's; data kept in
// the record and compressed data are no stretches of the volume (false).
TEST_F(NtfsSave, ByteRunsOfTheVolumesFilesAreTheClustersIstatLists)
{
    struct Case {
        const char* image;
        bool deep;
        const char* name;
        bool stretches;
    } cases[] = {
        {"ntfs-save-4k.img", false, "plain.bin", true},
        {"ntfs-save-4k.img", false, "turn-a.bin", true},
        {"ntfs-save-4k.img", false, "turn-b.bin", true},
        {"ntfs-save-4k.img", false, "sparse.bin", true},
        {"ntfs-save-4k.img", false, "gone.bin", true},
        {"ntfs-save-4k.img", false, "resident.txt", false},
        {"ntfs-save-4k.img", false, "text.txt", false},
        {"ntfs-save-1k.img", false, "turn-a.bin", true},
        {"ntfs-save-1k.img", false, "sparse.bin", true},
        {"ntfs-save-4k.img", true, "turn-b.bin", true},
        {"ntfs-save-4k.img", true, "sparse.bin", true},
        {"ntfs-save-4k.img", true, "gone.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.deep ? " deep " : " quick ") + c.name);
        const QString image = FixturePath(QString::fromLatin1(c.image));
        const QString name = QString::fromLatin1(c.name);
        const IstatData istat = IstatOf(image, InodesByName(image).value(name));
        ASSERT_GT(istat.size, 0u);
        Scan(image, c.deep);
        const tagNTDIR* entry = FileNamed(name);
        ASSERT_TRUE(entry);
        ByteRuns runs;
        ASSERT_EQ(fs.EntryByteRuns(*entry, false, &runs), c.stretches);
        if (c.stretches) {
            EXPECT_FALSE(istat.resident);
            EXPECT_EQ(runs, ExpectedRuns(istat, ClusterBytesOf(image)));
        }
    }
}

// The sparse file was written up to 14 bytes into its last allocated cluster
// (its initialized size); the rest of that cluster is filled with other bytes
// here. Both scans give the whole file, and its part past the initialized size
// is saved as zeros, as icat reads it.
TEST_F(NtfsSave, ThePartPastTheInitializedSizeIsSavedAsZeros)
{
    QByteArray bytes = ExistingFileContents(FixturePath(QStringLiteral("ntfs-save-4k.img")));
    const qint64 tail = bytes.indexOf("after the hole");
    ASSERT_GT(tail, 0);
    ASSERT_EQ(tail % 4096, 0);
    bytes.replace(tail + 14, 4096 - 14, QByteArray(4096 - 14, '\xAA'));
    TempDir dir;
    const QString image = WriteTempFile(dir, QStringLiteral("tail.img"), bytes);
    const QByteArray expected = Icat(image, InodesByName(image).value(QStringLiteral("sparse.bin")));
    ASSERT_EQ(expected.size(), 3 * 1024 * 1024 + 7);
    ASSERT_EQ(expected.mid(2 * 1024 * 1024 + 14, 4096 - 14), QByteArray(4096 - 14, '\0'))
        << "icat reads zeros past the initialized size";
    for (const bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "quick");
        Scan(image, deep);
        const quint32 marked = MarkFiles();
        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), marked);
        const QByteArray saved = SavedByName(dest.path()).value(QStringLiteral("sparse.bin"));
        EXPECT_EQ(saved.size(), expected.size());
        EXPECT_TRUE(saved == expected);
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
    }
}

// A sector of a plain file and one of a compressed unit that cannot be read:
// Continue zeros it and keeps the length, Ignore ends the file; either way
// the file is incomplete, never saved.
TEST_F(NtfsSave, UnreadableSectorsFollowTheReadErrorAnswer)
{
    const QString image = FixturePath(QStringLiteral("ntfs-save-4k.img"));
    Scan(image, false);
    const quint32 spc = fs.m_wSectorsPerCluster;
    ASSERT_EQ(spc, 8u);

    const QMap<QString, QString> inodes = InodesByName(image);
    struct Case {
        const char* file;
        int answer;
    } cases[] = {{"plain.bin", 10}, {"plain.bin", 20}, {"text.txt", 10}, {"text.txt", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " answer " + std::to_string(c.answer));
        const QString inode = inodes.value(QString::fromLatin1(c.file));
        const std::vector<quint64> clusters = IstatClusters(HostToolOutput(QStringLiteral("istat"), {image, inode}));
        ASSERT_GE(clusters.size(), 2u);
        const QByteArray original = Icat(image, inode);
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            e->bCheckState = IsFolder(*e) ? 3 : (EntryName(e) == QLatin1String(c.file) ? 2 : 1);

        TempDir dest;
        FailingSource thread;
        thread.badFirst = clusters[1] * spc + 3;   // the second cluster's fourth sector
        thread.badEnd = thread.badFirst + 1;
        int asked = 0;
        SaveHooks hooks;
        hooks.readError = [&](int* reply, int* forAll) {
            ++asked;
            *reply = c.answer;
            *forAll = 0;
        };
        RunSave(thread, dest.path(), 1, hooks);
        const QByteArray saved = SavedByName(dest.path()).value(QString::fromLatin1(c.file));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(thread.SavedFiles(), 0u);
        EXPECT_EQ(thread.IncompleteFiles(), c.answer == 20 ? 0u : 1u);
        EXPECT_EQ(thread.FailedFiles(), c.answer == 20 ? 1u : 0u);
        if (c.answer == 20) {
            EXPECT_FALSE(SavedByName(dest.path()).contains(QString::fromLatin1(c.file))) << "nothing of it is written";
        } else if (QLatin1String(c.file) == QLatin1String("plain.bin")) {
            QByteArray want = original;
            want.replace(int((spc + 3) * kSector), int(kSector), QByteArray(int(kSector), '\0'));
            EXPECT_TRUE(saved == want) << "only the bad sector is zero";
        } else {
            EXPECT_EQ(saved.size(), original.size()) << "a damaged unit keeps the file's length";
        }
    }
}

// A compression unit whose first chunk header is damaged (a stored chunk of
// 6 bytes) does not decode: the file keeps its length with that unit zero,
// the other units intact, and is reported incomplete.
TEST_F(NtfsSave, AUnitThatDoesNotDecodeLeavesTheFileIncomplete)
{
    const QString original = FixturePath(QStringLiteral("ntfs-save-4k.img"));
    const QString inode = InodesByName(original).value(QStringLiteral("text.txt"));
    const QByteArray intact = Icat(original, inode);
    const std::vector<quint64> clusters = IstatClusters(HostToolOutput(QStringLiteral("istat"), {original, inode}));
    ASSERT_GE(intact.size(), 4 * 65536);
    ASSERT_FALSE(clusters.empty());

    TempDir work;
    const QString image = work.file(QStringLiteral("damaged.img"));
    ASSERT_TRUE(QFile::copy(original, image));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(clusters.front()) * 4096));
        ASSERT_EQ(f.write("\x05\x30", 2), 2);
    }
    Scan(image, false);
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        e->bCheckState = IsFolder(*e) ? 3 : (EntryName(e) == QLatin1String("text.txt") ? 2 : 1);
    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), 1);
    const QByteArray saved = SavedByName(dest.path()).value(QStringLiteral("text.txt"));
    EXPECT_EQ(thread.SavedFiles(), 0u);
    EXPECT_EQ(thread.IncompleteFiles(), 1u);
    ASSERT_EQ(saved.size(), intact.size());
    EXPECT_EQ(saved.left(65536), QByteArray(65536, '\0'));
    EXPECT_TRUE(saved.mid(65536) == intact.mid(65536));
}

// A camera movie found by its signature on an external drive: the entry holds
// its first cluster, and the movie writer takes the movie's first atoms from
// that cluster's sectors, then the movie-data atom two steps of eight sectors
// before it.
TEST_F(NtfsSave, CameraMovieGoesThroughTheMovieWriter)
{
    const QString original = FixturePath(QStringLiteral("ntfs-save-4k.img"));
    TempDir work;
    const QString image = work.file(QStringLiteral("movie.img"));
    ASSERT_TRUE(QFile::copy(original, image));
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 cluster = f.size() / 4096 - 64;
    const qint64 at = cluster * 4096;
    constexpr quint32 kSecond = 100;   // the atom after the 24-byte first one
    constexpr quint32 kMdat = 3000;
    QByteArray head(4096, 'h');
    qToBigEndian<quint32>(24, head.data());
    head.replace(4, 4, "ftyp");
    qToBigEndian<quint32>(kSecond, head.data() + 24);
    head.replace(28, 4, "moov");
    std::memset(head.data() + 1886, 0, 4);   // the data's distance: none given
    QByteArray mdat(kMdat, 'm');
    qToBigEndian<quint32>(kMdat, mdat.data());
    mdat.replace(4, 4, "mdat");
    ASSERT_TRUE(f.seek(at) && f.write(head) == head.size());
    ASSERT_TRUE(f.seek(at - 16 * kSector) && f.write(mdat) == mdat.size());
    f.close();

    Scan(image, false);
    drive.bExternal = 1;
    tagNTDIR e{};
    e.dwId = 0x7FFF0000;
    e.dwParentId = App().m_pEntryList->dwId;
    e.bAttributes = 0x20;
    e.bFlags = 0x04;
    e.bFlags2 = 0x10;
    e.bCameraModel = 1;
    e.bFileSystemCode = 2;
    e.llLocation = at;
    e.llSize = 6000;
    std::u16string name = u"MOV.MOV";
    store.AddEntryToTree(&e, name.data(), kModeNtfs);
    for (tagNTDIR* x = App().m_pEntryList; x; x = x->pNext)
        x->bCheckState = IsFolder(*x) ? 3 : (EntryName(x) == QLatin1String("MOV.MOV") ? 2 : 1);

    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), 1);
    EXPECT_EQ(thread.SavedFiles(), 1u);
    EXPECT_TRUE(SavedByName(dest.path()).value(QStringLiteral("MOV.MOV")) == head.left(24 + kSecond) + mdat);
}

// The files of the FAT folders the deep scan met inside the NTFS volume lie in
// FAT clusters, counted from the FAT data area the folders' places give: they
// come back as mcopy reads them from that FAT volume.
TEST_F(NtfsSave, FatFolderFilesComeBackAsMcopyReadsThem)
{
    App().bDeepScan = 1;
    Scan(FixturePath(QStringLiteral("ntfs-deep.img")), true);
    quint32 marked = 0;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        const bool file = !IsFolder(*e) && e->bFileSystemCode == 1;
        e->bCheckState = IsFolder(*e) ? 3 : (file ? 2 : 1);
        marked += file ? 1 : 0;
    }
    ASSERT_EQ(marked, 3u) << "B.DAT, Long File Name.txt, OLD/C.DAT";

    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), marked);
    const QMap<QString, QByteArray> saved = SavedByName(dest.path());
    const QString fat = FixturePath(QStringLiteral("ntfs-deep-fat.img"));
    for (const char* path : {"PHOTOS/B.DAT", "PHOTOS/Long File Name.txt", "PHOTOS/OLD/C.DAT"}) {
        const QString name = QString::fromLatin1(path).section(QLatin1Char('/'), -1);
        const QByteArray expected = HostToolBytes(QStringLiteral("mcopy"), {QStringLiteral("-n"), QStringLiteral("-i"), fat,
                                                                        QStringLiteral("::/") + QLatin1String(path),
                                                                        QStringLiteral("-")});
        ASSERT_FALSE(expected.isEmpty()) << path;
        EXPECT_TRUE(saved.value(name) == expected) << path;
    }
    EXPECT_EQ(thread.SavedFiles(), 3u);
    EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
}

// A photo whose Exif segment carries a thumbnail (exiftool), left in free
// clusters: the carved file is saved with the thumbnail beside it as
// "T1-<name>.jpg", read from where the photo lies, with the bytes that follow
// up to the next kilobyte boundary past the thumbnail's last whole sector.
TEST_F(NtfsSave, CarvedPhotoGetsItsEmbeddedThumbnailBeside)
{
    TempDir work;
    const QString photo = work.file(QStringLiteral("photo.jpg"));
    const QString thumb = work.file(QStringLiteral("thumb.jpg"));
    HostToolOutput(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"), QStringLiteral("-seed"),
                                               QStringLiteral("7"), QStringLiteral("plasma:"), photo});
    HostToolOutput(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("160x120"),
                                               QStringLiteral("gradient:red-blue"), thumb});
    HostToolOutput(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-ThumbnailImage<=") + thumb, photo});
    const QByteArray embedded = HostToolBytes(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), photo});
    QFile in(photo);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const int thumbAt = bytes.indexOf(embedded);
    ASSERT_GT(thumbAt, 0) << "exiftool put no thumbnail in";

    const QString image = work.file(QStringLiteral("photo.img"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("ntfs-deep.img")), image));
    const quint64 cluster = quint64(QFileInfo(image).size()) / 4096 - 100;
    ASSERT_TRUE(HostToolOutput(QStringLiteral("blkstat"), {image, QString::number(cluster)})
                    .contains(QLatin1String("Not Allocated")));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(cluster * 4096)) && f.write(bytes) == bytes.size());
    }
    App().bDeepScan = 1;
    Scan(image, true);
    QString name;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        const bool found = !IsFolder(*e) && (e->bFlags & 0x04) && e->bFileSystemCode == 2
                           && quint64(e->llLocation) == cluster * 4096;
        e->bCheckState = IsFolder(*e) ? 3 : (found ? 2 : 1);
        if (found)
            name = EntryName(e);
    }
    ASSERT_FALSE(name.isEmpty()) << "the photo was not carved";

    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), 1);
    const QMap<QString, QByteArray> saved = SavedByName(dest.path());
    EXPECT_TRUE(saved.value(name) == bytes);
    const quint64 at = cluster * 4096 + quint64(thumbAt);
    const int length = embedded.size() / 512 * 512 + 1024 - int(at % 512);
    QFile disk(image);
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly) && disk.seek(qint64(at)));
    const QByteArray expected = disk.read(length);
    const QString preview = QStringLiteral("T1-") + name.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".jpg");
    ASSERT_TRUE(saved.contains(preview)) << preview.toStdString();
    EXPECT_TRUE(saved.value(preview).startsWith(embedded));
    EXPECT_TRUE(saved.value(preview) == expected);
}

// The volume cut at the lowest cluster of the non-resident file that starts
// last: that file fails for its reason and is not written, and every file
// whose clusters all lie before the cut is what icat reads.
TEST_F(NtfsSave, FilesWhollyPastTheEndOfACutImageFailAndAreNotWritten)
{
    const QString whole = FixturePath(QStringLiteral("ntfs-save-4k.img"));
    const quint64 clusterBytes = ClusterBytesOf(whole);
    ASSERT_GT(clusterBytes, 0u);
    const QMap<QString, QString> inodes = InodesByName(whole);
    QMap<QString, QList<quint64>> clusters;
    quint64 cut = 0;
    for (auto it = inodes.cbegin(); it != inodes.cend(); ++it) {
        IstatData d = IstatOf(whole, it.value());
        d.clusters.removeAll(0);   // sparse
        if (d.resident || d.clusters.isEmpty() || d.size == 0)
            continue;
        clusters[it.key()] = d.clusters;
        cut = qMax(cut, *std::min_element(d.clusters.begin(), d.clusters.end()));
    }
    ASSERT_FALSE(clusters.isEmpty());
    TempDir dir;
    const QString image = dir.file(QStringLiteral("cut.img"));
    ASSERT_TRUE(QFile::copy(whole, image));
    ASSERT_TRUE(QFile::resize(image, qint64(cut * clusterBytes)));

    Scan(image, false);
    const quint32 marked = MarkFiles();
    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), marked);
    const QMap<QString, QByteArray> saved = SavedByName(dest.path());
    int past = 0;
    for (auto it = clusters.cbegin(); it != clusters.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        if (*std::min_element(it->begin(), it->end()) >= cut) {
            ++past;
            EXPECT_FALSE(saved.contains(it.key()));
        } else if (*std::max_element(it->begin(), it->end()) < cut) {
            EXPECT_TRUE(saved.value(it.key()) == Icat(whole, inodes[it.key()]));
        }
    }
    ASSERT_GE(past, 1);
    EXPECT_GE(thread.FailedFiles(), quint32(past));
    EXPECT_TRUE(thread.FailureNotes().join(QLatin1Char('\n')).contains(QStringLiteral("Its data lies past the end of the source.")))
        << qPrintable(thread.FailureNotes().join(QLatin1Char('\n')));
}
