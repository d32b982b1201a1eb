#include "TestFiles.h"
#include "TestSupport.h"
#include "../AppFlags.h"
#include "../ResultListing.h"
#include "../ScanNotices.h"
#include "../carving/CarvingPass.h"
#include "../../save/SaveTestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/apfs/CApfs.h"
#include "recovery/engine/fs/scanfile/ScanFileFormat.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Sample {
    quint64 sector;
    QString type;      // the "Raw Data" folder
    QByteArray bytes;
};

// "sector file" lines the fixture script wrote beside the container.
QList<Sample> FixtureSamples()
{
    QList<Sample> samples;
    const QString list = QString::fromUtf8(ExistingFileContents(FixturePath(QStringLiteral("apfs-samples.txt"))));
    for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString file = line.section(QLatin1Char(' '), 1);
        const QString type = file.endsWith(QStringLiteral(".png")) ? QStringLiteral("PNG") : QStringLiteral("JPEG");
        samples.append({line.section(QLatin1Char(' '), 0, 0).toULongLong(), type, ExistingFileContents(FixturePath(file))});
    }
    return samples;
}

// The files under "Raw Data" by "type/name".
QMap<QString, const tagNTDIR*> RawDataFiles()
{
    QMap<QString, const tagNTDIR*> files;
    const auto& byId = App().m_hashEntryById;
    for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        if (IsFolder(*e))
            continue;
        const tagNTDIR* folder = nullptr;
        for (auto it = byId.constFind(e->dwParentId); it != byId.cend() && it.key() == e->dwParentId; ++it)
            if (IsFolder(*it.value()))
                folder = it.value();
        if (folder)
            files.insert(EntryName(folder) + QLatin1Char('/') + EntryName(e), e);
    }
    return files;
}

class ApfsScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(false, false);
        SetSaveFlags();
        savedScanner = App().m_pApfs;
        App().m_pApfs = &fs;
        store.ResetScanState();
        fs.SetResultStore(&store);
        fs.SetResultsLink(&link);
    }
    void TearDown() override
    {
        fs.Cleanup();
        store.ClearResultLists();
        store.ResetScanState();
        App().m_pApfs = savedScanner;
        ClearScanFlags();
        ClearSaveFlags();
    }

    ShippedTypesSelection shipped;

    // As the scan thread runs a request: a deep one cleans up and sets the
    // carving flag first.
    void Scan(const QString& image, bool deep, quint64 start = 0)
    {
        store.ClearResultLists();
        store.ResetScanState();
        drive = std::make_unique<Drive>();
        drive->llStartSector = start;
        drive->llSectorCount = quint64(QFileInfo(image).size()) / 512 - start;
        drive->dwSectorSize = 512;
        drive->dwParentId = 1;
        drive->bFileSystem = 6;
        drive->dwDevicePathBytes = SetUtf16Field(drive->DevicePath, sizeof drive->DevicePath, image);
        App().m_pCurrentDrive = drive.get();
        if (deep) {
            fs.Cleanup();
            fs.Reset();
        }
        ScanRequest request = App().ScanRequestFor(start, start + drive->llSectorCount, image, false);
        request.deep = true;   // carving on
        fs.Initialize(request);
        if (deep)
            fs.DeepScan();
        else
            fs.StartScan();
    }

    ResultStore store;
    DeepSwitchLink link;
    CApfs fs;
    CApfs* savedScanner = nullptr;
    std::unique_ptr<Drive> drive;
};

// Samples written at known sectors of an mkapfs container (one over a
// window's end) are found under "Raw Data" named by their sector, with the
// FAT file-system code, and saved byte for byte. A quick request shows the
// switch notice and runs the same search; a deep one shows none.
TEST_F(ApfsScan, SamplesAtKnownSectorsAreFoundAndSavedIntact)
{
    const QList<Sample> samples = FixtureSamples();
    ASSERT_EQ(samples.size(), 3);
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep request" : "quick request");
        link.shown = link.closed = 0;
        Scan(FixturePath(QStringLiteral("apfs.img")), deep);
        EXPECT_EQ(link.shown, deep ? 0 : 1);
        EXPECT_EQ(link.closed, link.shown);
        ScanFile::Header header;
        ASSERT_TRUE(fs.FillScanFileHeader(&header));
        EXPECT_EQ(header.U8(89), 2) << "no FAT is read";
        EXPECT_EQ(header.U32(8), 0u) << "no byte-per-sector map is kept";

        // Each sample once, in its type's folder, named by its sector or by
        // the title its validator gave, with the type's extension.
        const auto files = RawDataFiles();
        EXPECT_EQ(files.size(), samples.size());
        QMap<QString, QByteArray> wanted;
        for (const Sample& s : samples) {
            const tagNTDIR* e = nullptr;
            QString path;
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                if (quint64(it.value()->llLocation) == s.sector * 512) {
                    e = it.value();
                    path = it.key();
                }
            }
            ASSERT_NE(e, nullptr) << s.sector;
            EXPECT_TRUE(path.startsWith(s.type + QLatin1Char('/'))) << qPrintable(path);
            EXPECT_TRUE(path.endsWith(QLatin1Char('.') + s.type)) << qPrintable(path);
            EXPECT_EQ(quint64(e->llSize), quint64(s.bytes.size()));
            EXPECT_EQ(e->bFileSystemCode, 1);
            EXPECT_TRUE(e->bFlags & 0x04);
            wanted.insert(path, s.bytes);
        }

        QSavingFilesThread thread;
        TempDir dest;
        RunSave(thread, dest.path(), MarkAll());
        const auto saved = FilesUnder(dest.file(QStringLiteral("#Root/Raw Data")));
        EXPECT_EQ(saved.keys(), wanted.keys());
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            EXPECT_TRUE(saved.value(it.key()) == it.value()) << qPrintable(it.key());
        EXPECT_EQ(thread.SavedFiles(), quint32(samples.size()));
        EXPECT_EQ(thread.IncompleteFiles(), 0u);
    }
}

// A volume under 3,000 sectors is walked a sector at a time; sectors 0 and 1
// are never examined.
TEST_F(ApfsScan, SmallVolumeSectorBySector)
{
    const QByteArray jpeg = ExistingFileContents(FixturePath(QStringLiteral("apfs-sample3.jpg")));
    const struct {
        const char* name;
        quint64 sector;
        bool found;
    } cases[] = {{"sector 1", 1, false}, {"sector 2", 2, true}, {"sector 1999", 1999, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray image(2000 * 512 + 8 * 512, '\0');
        image.replace(qsizetype(c.sector * 512), jpeg.size(), jpeg);
        TempDir dir;
        const QString path = WriteTempFile(dir, QStringLiteral("small.img"), image);
        Scan(path, true);
        const auto files = RawDataFiles();
        ASSERT_EQ(files.size(), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(quint64(files.first()->llLocation), c.sector * 512);
        }
    }
}

// A find of a user-defined type runs over the sectors after it (all free:
// no cluster map is kept) until one starts with a selected signature, or
// until it reaches the type's average size.
TEST_F(ApfsScan, UserDefinedTypeRunsToTheNextSignatureOrItsAverageSize)
{
    SelectWithUserDefinedType(*FileTypesFrom(QStringLiteral(SALVORA_HEADER_FILE)), "Mine", "MYFT", 4);
    const QByteArray jpeg = ExistingFileContents(FixturePath(QStringLiteral("apfs-sample3.jpg")));
    const struct {
        const char* name;
        quint64 next;       // sector of a JPEG after the find, or 0
        quint64 sectors;    // the find's length
    } cases[] = {{"signature 5 sectors on", 105, 5}, {"average size", 0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray image(2000 * 512, '\0');
        image.replace(100 * 512, 4, "MYFT");
        image.replace(100 * 512 + 4, 2000, QByteArray(2000, 'm'));
        if (c.next)
            image.replace(qsizetype(c.next * 512), jpeg.size(), jpeg);
        TempDir dir;
        const QString path = WriteTempFile(dir, QStringLiteral("user.img"), image);
        Scan(path, true);
        const tagNTDIR* find = nullptr;
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if (!IsFolder(*e) && e->llLocation == 100 * 512)
                find = e;
        ASSERT_NE(find, nullptr);
        EXPECT_EQ(quint64(find->llSize), c.sectors * 512);
    }
}

// A volume that starts 2,048 sectors into its disk: finds are numbered from
// the volume's start and saved from there, and a camera raw's preview is
// taken from the raw's place on the disk, not from the disk's start.
TEST_F(ApfsScan, VolumeInsideADisk)
{
    constexpr quint64 kStart = 2048;
    const QByteArray jpeg = ExistingFileContents(FixturePath(QStringLiteral("apfs-sample3.jpg")));
    QByteArray image((kStart + 2000) * 512, '\0');
    image.replace(500 * 512, jpeg.size(), jpeg);   // before the volume: not searched
    image.replace((kStart + 500) * 512, jpeg.size(), jpeg);
    constexpr quint32 kPreviewAt = 700;
    QByteArray raw(4096, 'r');
    raw.replace(kPreviewAt, jpeg.size(), jpeg);
    image.replace((kStart + 1000) * 512, raw.size(), raw);
    TempDir dir;
    const QString path = WriteTempFile(dir, QStringLiteral("disk.img"), image);

    Scan(path, true, kStart);
    const auto files = RawDataFiles();
    ASSERT_EQ(files.size(), 1);
    const tagNTDIR* found = files.first();
    EXPECT_EQ(found->llLocation, qint64(kStart + 500) * 512);
    tagNTDIR e{};
    e.dwId = 0x7FFF0000;
    e.dwParentId = found->dwParentId;
    e.bAttributes = 0x20;
    e.bFlags = 0x04;
    e.bFileSystemCode = 1;
    e.llLocation = qint64(kStart + 1000) * 512;
    e.llSize = raw.size();
    e.dwImage1Offset = kPreviewAt;
    e.dwImage1Length = quint32(jpeg.size());
    std::u16string name = u"IMG.MRW";
    store.AddEntryToTree(&e, name.data(), kModeFat);

    QSavingFilesThread thread;
    TempDir dest;
    RunSave(thread, dest.path(), MarkAll());
    const QString folder = files.firstKey().section(QLatin1Char('/'), 0, 0);
    const auto saved = FilesUnder(dest.file(QStringLiteral("#Root/Raw Data/") + folder));
    EXPECT_TRUE(saved.value(files.firstKey().section(QLatin1Char('/'), 1)) == jpeg);
    EXPECT_TRUE(saved.value(QStringLiteral("IMG.MRW")) == raw);
    EXPECT_TRUE(saved.value(QStringLiteral("T1-IMG.jpg")).startsWith(jpeg));
}

} // namespace
