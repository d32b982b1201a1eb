#include "SaveTestSupport.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "recovery/engine/fs/optical/OpticalTestDisc.h"
#include "recovery/engine/fs/optical/RawSectors.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const tagNTDIR* Folder(quint32 id)
{
    const auto& byId = App().m_hashEntryById;
    for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it)
        if (IsFolder(*it.value()))
            return it.value();
    return nullptr;
}

// Whether the entry lies below the folder of that id.
bool Below(const tagNTDIR* e, quint32 top)
{
    quint32 parent = e->dwParentId;
    for (int depth = 0; depth < 256; ++depth) {
        if (parent == top)
            return true;
        const tagNTDIR* folder = Folder(parent);
        if (!folder || folder->dwParentId == parent)
            return false;
        parent = folder->dwParentId;
    }
    return false;
}

// The folder the save made for a volume: the one of that name under #Root.
QString SavedFolder(const QString& root, const QString& name)
{
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == name)
            return path;
    }
    return QString();
}

// What xorriso itself extracts from the disc's Rock Ridge tree.
QMap<QString, QByteArray> ExtractedByXorriso(const QString& image, const TempDir& work)
{
    const QString out = work.file(QStringLiteral("xorriso-out"));
    bool ok = false;
    RunHost(QStringLiteral("xorriso"), {"-osirrox", "on", "-indev", image, "-extract", "/", out}, &ok);
    EXPECT_TRUE(ok) << "xorriso -extract (scripts/setup-deps.sh installs xorriso)";
    return FilesUnder(out);
}

class OpticalSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        SetRecoverEverything(true);
        SetSaveFlags();
        store.ResetScanState();
    }
    void TearDown() override
    {
        App().m_pCDFilesys = nullptr;
        App().bOpticalSource = 0;
        store.ClearResultLists();
        ClearScanFlags();
        SetRecoverEverything(false);
        ClearSaveFlags();
    }

    // Scans the disc and makes it the source of the next save.
    bool Scan(const QString& image, const std::set<quint64>& bad = {},
              const std::function<void(OpticalDiscLayout&)>& adjust = {})
    {
        fs = ScanTestDisc(test, store, image, bad, adjust);
        App().m_pCDFilesys = fs.get();
        App().bOpticalSource = 1;
        return fs != nullptr;
    }

    // The volume folder of that kind (1 ISO, 2 Rock Ridge, 3 UDF, 4 Joliet).
    const tagNTDIR* Volume(quint8 kind)
    {
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (e->dwId >= 200 && e->dwId < 500 && e->DiscFsKind == kind)
                return e;
        return nullptr;
    }

    // Marks what lies below the volume, partly marks its folder's ancestors;
    // returns the files marked.
    quint32 MarkVolume(const tagNTDIR* volume)
    {
        quint32 files = 0;
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            e->bCheckState = 1;
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            if (e->dwId == volume->dwId && IsFolder(*e)) {
                e->bCheckState = 2;
            } else if (Below(e, volume->dwId)) {
                e->bCheckState = 2;
                files += IsFolder(*e) ? 0 : 1;
            } else if (IsFolder(*e) && Below(volume, e->dwId)) {
                e->bCheckState = 3;
            }
        }
        App().m_pEntryList->bCheckState = 3;
        return files;
    }

    SelectedTestDrive test;
    ResultStore store;
    std::unique_ptr<CDFilesys> fs;
};

} // namespace

// Rock Ridge (long, deep and non-ASCII names) and UDF volumes of the same tree
// come back as xorriso extracts them; the boot catalog and boot image are files.
TEST_F(OpticalSave, DiscVolumesComeBackAsXorrisoExtractsThem)
{
    TempDir work;
    const QString rr = FixturePath(QStringLiteral("optical/rr-xorriso.iso"));
    const QMap<QString, QByteArray> expected = ExtractedByXorriso(rr, work);
    ASSERT_GT(expected.size(), 5);

    struct Case {
        const char* image;
        quint8 kind;
        const char* label;
    } cases[] = {
        {"optical/rr-xorriso.iso", 2, "RRXORRISO (Joliet)"},
        {"optical/rr-genisoimage.iso", 2, "RRGENISO (Joliet)"},
        {"optical/udf-tree.iso", 3, "UDFTREE (UDF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        store.ClearResultLists();
        store.ResetScanState();
        ASSERT_TRUE(Scan(FixturePath(QString::fromLatin1(c.image))));
        const tagNTDIR* volume = Volume(c.kind);
        ASSERT_NE(volume, nullptr);
        ASSERT_EQ(EntryName(volume), QString::fromLatin1(c.label));
        const quint32 marked = MarkVolume(volume);
        ASSERT_EQ(marked, quint32(expected.size()));

        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), marked);
        const QString saved = SavedFolder(dest.file(QStringLiteral("#Root")), QString::fromLatin1(c.label));
        ASSERT_FALSE(saved.isEmpty());
        const QMap<QString, QByteArray> files = FilesUnder(saved);
        EXPECT_EQ(QStringList(files.keys()), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_TRUE(files.value(it.key()) == it.value()) << it.key().toStdString();
        EXPECT_EQ(thread.SavedFiles(), marked);
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
    }

    // El Torito, no emulation and floppy emulation: the catalog and the boot
    // image from the places isoinfo -d gives (checked by the scan's tests).
    for (const char* fixture : {"optical/eltorito.iso", "optical/floppy-boot.iso"}) {
        SCOPED_TRACE(fixture);
        store.ClearResultLists();
        store.ResetScanState();
        const QString boot = FixturePath(QString::fromLatin1(fixture));
        ASSERT_TRUE(Scan(boot));
        const tagNTDIR* catalog = FileNamed(QStringLiteral("Boot Catalog.cat"));
        ASSERT_NE(catalog, nullptr);
        quint32 marked = 0;
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            const bool bootFile = !IsFolder(*e) && e->dwParentId == catalog->dwParentId;
            e->bCheckState = bootFile ? 2 : 3;
            marked += bootFile ? 1 : 0;
        }
        ASSERT_EQ(marked, 2u);
        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), marked);
        EXPECT_EQ(thread.SavedFiles(), 2u);
        QFile image(boot);
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        const QMap<QString, QByteArray> saved = FilesUnder(dest.file(QStringLiteral("#Root")));
        ASSERT_EQ(saved.size(), 2);
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const tagNTDIR* e = FileNamed(it.key().section(QLatin1Char('/'), -1));
            ASSERT_NE(e, nullptr);
            ASSERT_TRUE(image.seek(e->llLocation * 2048));
            EXPECT_TRUE(it.value() == image.read(qint64(e->llSize)));
        }
    }
}

// Unreadable sectors: the answer decides, and a damaged file is never
// reported saved. Continue writes zeros where the sector was, Ignore ends the
// file there; "for all" answers are not asked again, the others are.
TEST_F(OpticalSave, ReadErrorsFollowTheAnswerAndAreNeverReportedSaved)
{
    TempDir work;
    const QString rr = FixturePath(QStringLiteral("optical/rr-xorriso.iso"));
    const QMap<QString, QByteArray> originals = ExtractedByXorriso(rr, work);

    struct Case {
        const char* name;
        int answer;
        int forAll;
        qint64 bigSize;       // what is on disk of the 70,000-byte file
        qint64 zeroFrom;      // where the zeros written for the bad sector start, or -1
    } cases[] = {
        {"continue", 10, 0, 70000, 10 * 2048},
        {"continue for all", 11, 1, 70000, 10 * 2048},
        {"ignore", 20, 0, 0, -1},
        {"ignore for all", 21, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.ClearResultLists();
        store.ResetScanState();
        // The scan reads only folders, so the files' sectors can be failed by
        // their locations, known from a first scan.
        ASSERT_TRUE(Scan(rr));
        const tagNTDIR* big = nullptr;
        const tagNTDIR* readme = FileNamed(QStringLiteral("readme.txt"));
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && e->llSize == 70000 && Below(e, Volume(2)->dwId))
                big = e;
        ASSERT_TRUE(big && readme);
        const std::set<quint64> bad = {quint64(big->llLocation) + 10, quint64(readme->llLocation)};
        store.ClearResultLists();
        store.ResetScanState();
        ASSERT_TRUE(Scan(rr, bad));
        const quint32 marked = MarkVolume(Volume(2));

        int asked = 0;
        SaveHooks hooks;
        hooks.readError = [&](int* reply, int* forAll) {
            ++asked;
            *reply = c.answer;
            *forAll = c.forAll;
        };
        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), marked, hooks);
        EXPECT_EQ(asked, c.forAll ? 1 : 2) << "a ticked answer holds for the other file, else it is asked again";
        const bool ignored = c.answer >= 20;
        EXPECT_EQ(thread.IncompleteFiles(), ignored ? 0u : 2u);
        EXPECT_EQ(thread.FailedFiles(), ignored ? 2u : 0u);
        EXPECT_EQ(thread.SavedFiles(), marked - 2);

        const QMap<QString, QByteArray> files = FilesUnder(SavedFolder(dest.file("#Root"), "RRXORRISO (Joliet)"));
        QString bigPath;
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (it.value().size() == 70000)
                bigPath = it.key();
        if (ignored) {
            EXPECT_FALSE(files.contains(bigPath)) << "nothing of a skipped file is written";
            continue;
        }
        const QByteArray got = files.value(bigPath);
        QByteArray want = originals.value(bigPath).left(int(c.bigSize));
        if (c.zeroFrom >= 0)
            want.replace(int(c.zeroFrom), 2048, QByteArray(2048, '\0'));
        EXPECT_TRUE(got == want) << "size " << got.size();
    }
}

// On a CD of raw sectors: an audio track goes out as "<name>.aiff" with its
// 2,352-byte sectors behind the header (read back by sox), and a
// file whose data starts inside its first sector is cut to its own bytes.
TEST_F(OpticalSave, AudioTracksAreAiffAndDataOffsetsAreHonoured)
{
    TempDir work;
    QFile cooked(FixturePath(QStringLiteral("optical/rr-xorriso.iso")));
    ASSERT_TRUE(cooked.open(QIODevice::ReadOnly));
    const QByteArray bytes = cooked.readAll();
    const std::vector<quint8> raw =
        WrapImage(std::vector<quint8>(bytes.cbegin(), bytes.cend()), 1, 0);
    const QString image = work.file(QStringLiteral("raw.bin"));
    {
        QFile out(image);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(raw.data()), qint64(raw.size()));
    }
    ASSERT_TRUE(Scan(image));
    const tagNTDIR* volume = Volume(2);
    ASSERT_NE(volume, nullptr);

    struct Synthetic {
        const char16_t* name;
        quint8 attributes;
        qint64 location;
        quint64 size;
        quint32 offset;
    } entries[] = {
        {u"Track 3", 0x40, 20, 3 * 2352, 0},
        {u"inside.bin", 0x20, 20, 3000, 100},
        {u"short.bin", 0x20, 21, 700, 1500},
    };
    quint32 id = 90000;
    for (const Synthetic& s : entries) {
        tagNTDIR e{};
        e.dwId = id++;
        e.dwParentId = volume->dwId;
        e.bAttributes = s.attributes;
        e.llLocation = s.location;
        e.llSize = s.size;
        e.dwImage2Offset = s.offset;
        e.bCameraModel = 1;
        store.AddMediaEntryToTree(&e, s.name);
    }
    quint32 marked = 0;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        const bool mine = e->dwId >= 90000;
        e->bCheckState = mine ? 2 : (IsFolder(*e) ? 3 : 1);
        marked += mine;
    }
    ASSERT_EQ(marked, 3u);
    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), marked);
    EXPECT_EQ(thread.SavedFiles(), 3u);
    const QString folder = SavedFolder(dest.file(QStringLiteral("#Root")), QStringLiteral("RRXORRISO (Joliet)"));
    ASSERT_FALSE(folder.isEmpty());

    const QByteArray rawBytes(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size()));
    const QString aiff = folder + QStringLiteral("/Track 3.aiff");
    const QByteArray track = FileContents(aiff);
    ASSERT_EQ(track.size(), 2352 + 3 * 2352);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Track 3.wav")));
    const QByteArray sound = rawBytes.mid(20 * 2352, 3 * 2352);
    EXPECT_TRUE(track.mid(2352) == sound);
    // sox reads the header as any player would: 16-bit stereo at 44.1 kHz, and the sound.
    bool ok = false;
    const QString info = RunHost(QStringLiteral("soxi"), {aiff}, &ok);
    ASSERT_TRUE(ok) << "soxi (scripts/setup-deps.sh installs sox): " << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Channels\\s*:\\s*2\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Sample Rate\\s*:\\s*44100\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Precision\\s*:\\s*16-bit")))) << info.toStdString();
    const QString samples = work.file(QStringLiteral("samples.raw"));
    RunHost(QStringLiteral("sox"), {aiff, "-B", "-t", "raw", samples}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(FileContents(samples) == sound);

    EXPECT_TRUE(FileContents(folder + QStringLiteral("/inside.bin")) == bytes.mid(20 * 2048 + 100, 3000));
    EXPECT_TRUE(FileContents(folder + QStringLiteral("/short.bin")) == bytes.mid(21 * 2048 + 1500, 700));
}

// Files of an HFS Plus volume on a disc, Unicode names included, come back as
// The Sleuth Kit's icat reads them from the volume.
TEST_F(OpticalSave, HfsDiscFilesComeBackAsIcatReadsThem)
{
    const QString image = FixturePath(QStringLiteral("hfsplus-tree.iso"));
    ASSERT_TRUE(Scan(image));
    const tagNTDIR* volume = Volume(5);
    ASSERT_NE(volume, nullptr);
    quint64 start = 0, length = 0;
    ASSERT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length));
    const QString unicode = QStringLiteral("Spécial ünïcödé").normalized(QString::NormalizationForm_D);
    QMap<QString, QByteArray> expected = IcatFiles(image, start, QStringLiteral("large.bin"));
    expected.insert(IcatFiles(image, start, unicode));
    expected.insert(IcatFiles(image, start, QStringLiteral("dir01/sub2")));
    ASSERT_EQ(expected.size(), 1 + 2 + 20);

    // Marks what lies at or below the named paths of the volume, and partly
    // marks the folders above it.
    const QStringList prefixes{QStringLiteral("large.bin"), unicode, QStringLiteral("dir01/sub2")};
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
        e->bCheckState = 1;
    quint32 marked = 0;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        if (!Below(e, volume->dwId))
            continue;
        QString path = EntryName(e);
        for (const tagNTDIR* p = Folder(e->dwParentId); p && p->dwId != volume->dwId; p = Folder(p->dwParentId))
            path = EntryName(p) + QLatin1Char('/') + path;
        for (const QString& prefix : prefixes) {
            if (path != prefix && !path.startsWith(prefix + QLatin1Char('/')))
                continue;
            e->bCheckState = 2;
            marked += IsFolder(*e) ? 0 : 1;
            for (tagNTDIR* p = const_cast<tagNTDIR*>(Folder(e->dwParentId)); p && p->bCheckState != 2;
                 p = const_cast<tagNTDIR*>(Folder(p->dwParentId))) {
                if (p->bCheckState == 3)
                    break;
                p->bCheckState = 3;
            }
        }
    }
    App().m_pEntryList->bCheckState = 3;
    ASSERT_EQ(marked, quint32(expected.size()));

    TempDir dest;
    QSavingFilesThread thread;
    RunSave(thread, dest.path(), marked);
    const QMap<QString, QByteArray> files = FilesUnder(SavedFolder(dest.file(QStringLiteral("#Root")), EntryName(volume)));
    EXPECT_EQ(QStringList(files.keys()), QStringList(expected.keys()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_TRUE(files.value(it.key()) == it.value()) << it.key().toStdString();
    EXPECT_EQ(thread.SavedFiles(), marked);
}

// The volumes of earlier recordings on a rewritable disc (one named by the
// older-volume table, one by the last recording's sector-15 descriptor) come
// back with the bytes that went into them.
TEST_F(OpticalSave, OlderUdfVolumesComeBackAsTheyWereWritten)
{
    const QString fixture = FixturePath(QStringLiteral("optical/udf-sessions"));
    QFile disc(fixture + QStringLiteral("/disc.img"));
    ASSERT_TRUE(disc.open(QIODevice::ReadOnly));
    disc.seek(15 * 2048);
    const QByteArray descriptor = disc.read(2048);
    ASSERT_TRUE(Scan(disc.fileName(), {}, [&descriptor](OpticalDiscLayout& layout) {
        // What the probe of a rewritable disc reads there (the image says DVD-ROM).
        layout.dwDescriptorLocation = qFromLittleEndian<quint32>(descriptor.constData() + 32);
        layout.dwDescriptorLength = qFromLittleEndian<quint32>(descriptor.constData() + 36);
        layout.bMarker = true;
    }));

    for (const char* tree : {"old", "gone"}) {
        SCOPED_TRACE(tree);
        const QString label = tree == QByteArray("old") ? QStringLiteral("OLDVOL [Old] (UDF)")
                                                        : QStringLiteral("GONEVOL [Missing] (UDF)");
        const tagNTDIR* volume = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (e->dwId >= 200 && e->dwId < 500 && EntryName(e) == label)
                volume = e;
        ASSERT_NE(volume, nullptr);
        const QMap<QString, QByteArray> expected = FilesUnder(fixture + QLatin1Char('/') + QLatin1String(tree));
        const quint32 marked = MarkVolume(volume);
        ASSERT_EQ(marked, quint32(expected.size()));

        TempDir dest;
        QSavingFilesThread thread;
        RunSave(thread, dest.path(), marked);
        const QString saved = SavedFolder(dest.file(QStringLiteral("#Root")), label);
        ASSERT_FALSE(saved.isEmpty());
        const QMap<QString, QByteArray> files = FilesUnder(saved);
        EXPECT_EQ(QStringList(files.keys()), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_TRUE(files.value(it.key()) == it.value()) << it.key().toStdString();
        EXPECT_EQ(thread.SavedFiles(), marked);
        EXPECT_EQ(thread.FailedFiles() + thread.IncompleteFiles(), 0u);
    }
}
