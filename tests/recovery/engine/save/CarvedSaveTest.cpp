#include "SaveTestSupport.h"
#include "TestSupport.h"
#include "../fs/AppFlags.h"
#include "../fs/ResultListing.h"
#include "recovery/engine/fs/carving/CarvingPass.h"
#include "recovery/engine/fs/hfs/HfsTestVolume.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/hfs/MacFileSysDeepScan.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

constexpr quint32 kSector = 512;
constexpr quint64 kVolumeSectors = 12000;

// A sample the same on every run: a random pattern could hold another
// format's signature at a sector start and be carved differently.
QByteArray Sample(const TempDir& dir, const QString& name, const QStringList& pattern)
{
    const QString path = dir.file(name);
    HostToolOutput(QStringLiteral("convert"), QStringList{QStringLiteral("-size"), QStringLiteral("320x240")} + pattern + QStringList{path});
    const QByteArray bytes = FileContents(path);
    EXPECT_GT(bytes.size(), 100) << "ImageMagick's convert is needed";
    return bytes;
}

// A volume of free sectors holding samples at chosen sectors, deep scanned
// into a "Raw Data" tree; entries the test makes go into the same tree.
class CarvedSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSaveFlags();
        store.ResetScanState();
        jpeg = Sample(dir, QStringLiteral("a.jpg"), {QStringLiteral("gradient:red-blue")});
        png = Sample(dir, QStringLiteral("b.png"), {QStringLiteral("-seed"), QStringLiteral("11"), QStringLiteral("plasma:"),
                                                     QStringLiteral("-define"), QStringLiteral("png:exclude-chunks=date,time")});
        image = QByteArray(qsizetype(kVolumeSectors * kSector), '\0');
        Put(100, jpeg);
        Put(3000, png);
    }
    void TearDown() override
    {
        App().m_pMacFileSys = nullptr;
        store.ClearResultLists();
        volume.reset();
        ClearScanFlags();
        ClearSaveFlags();
        App().dwNextSyntheticId = 0xFFFFFFF0;
    }

    ShippedTypesSelection shipped{ShippedTypesSelection::RecoverEverything};

    void Put(quint64 sector, const QByteArray& bytes) { image.replace(qsizetype(sector * kSector), bytes.size(), bytes); }

    // Writes the image, scans it and makes it the source of the next save.
    void Scan()
    {
        const QString path = dir.file(QStringLiteral("volume.img"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(image);
        f.close();
        volume.reset();   // its end forgets the current drive
        volume = std::make_unique<HfsTestVolume>(path, 0, kVolumeSectors, kSector, false);
        App().bDeepScan = 1;
        volume->TakeDeepRequest();
        MacFileSys& fs = volume->fs;
        fs.SetResultStore(&store);
        fs.m_strDevicePath = path;
        fs.m_llVolumeStart = 0;
        fs.m_llVolumeSectors = kVolumeSectors;
        auto* run = new FreeSectorRun();
        run->llEndSector = kVolumeSectors;
        AppendToList(fs.m_pFreeRunHead, fs.m_pFreeRunTail, run);
        fs.ScanSectors();
        fs.BuildRawData();
        App().m_pMacFileSys = &fs;
    }

    const tagNTDIR* Carved(const QString& suffix)
    {
        for (const tagNTDIR* e = App().m_pEntryList; e; e = e->pNext)
            if ((e->bFlags & 0x04) && !IsFolder(*e)
                && EntryName(e).endsWith(suffix))
                return e;
        return nullptr;
    }

    // A found entry beside the carved JPEG, as a validator would have filled it.
    void AddFound(tagNTDIR e, const QString& name)
    {
        const tagNTDIR* sibling = Carved(QStringLiteral(".JPEG"));
        ASSERT_NE(sibling, nullptr);
        e.dwId = nextId--;
        e.dwParentId = sibling->dwParentId;
        e.bAttributes = 0x20;
        e.bFlags = 0x04;
        e.bFileSystemCode = 8;
        std::u16string text = name.toStdU16String();
        store.AddEntryToTree(&e, text.data(), kModeHfs);
    }

    // Marks every entry and saves; returns the folder of the carved JPEG.
    QString SaveAll(const QString& destination, QSavingFilesThread& thread)
    {
        quint32 files = 0;
        for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
            e->bCheckState = 2;
            files += IsFolder(*e) ? 0 : 1;
        }
        RunSave(thread, destination, files);
        return destination + QStringLiteral("/#Root/Raw Data/JPEG");
    }

    TempDir dir;
    QByteArray jpeg, png, image;
    quint32 nextId = 0x7FFF0000;
    std::unique_ptr<HfsTestVolume> volume;
    FakeTreeView view;
    ResultStore store{&view};
};

} // namespace

// What the deep scan carved comes back byte for byte, under "Raw Data".
TEST_F(CarvedSave, CarvedFilesComeBackByteIdentical)
{
    Scan();
    const tagNTDIR* a = Carved(QStringLiteral(".JPEG"));
    const tagNTDIR* b = Carved(QStringLiteral(".PNG"));
    ASSERT_TRUE(a && b);
    TempDir dest;
    QSavingFilesThread thread;
    SaveAll(dest.path(), thread);
    // Named as the scan named them, in their type's folder.
    const QMap<QString, QByteArray> files = FilesUnder(dest.file(QStringLiteral("#Root")));
    const QString jpegName = QStringLiteral("Raw Data/JPEG/") + EntryName(a);
    const QString pngName = QStringLiteral("Raw Data/PNG/") + EntryName(b);
    EXPECT_EQ(files.keys(), (QStringList{jpegName, pngName}));
    EXPECT_TRUE(files.value(jpegName) == jpeg);
    EXPECT_TRUE(files.value(pngName) == png);
    EXPECT_EQ(thread.SavedFiles(), 2u);
}

// A camera raw file's previews go beside it as T1-/T2- + its name with "jpg";
// MRW previews get their start marker back; a name taken already gets the
// location in it, and no existing file is ever replaced.
TEST_F(CarvedSave, EmbeddedImagesNeverReplaceAFile)
{
    // The raw file at sector 5000: a header, the first preview shifted as the
    // format stores it (its marker's first byte lost), the second as it is.
    const quint32 first = 1000, second = 1000 + quint32(jpeg.size()) + 37;
    QByteArray raw(int(second + png.size() + 700), 'r');
    QByteArray shifted = jpeg;
    shifted[0] = '\0';
    raw.replace(int(first), shifted.size(), shifted);
    raw.replace(int(second), png.size(), png);
    Put(5000, raw);
    Scan();
    tagNTDIR e{};
    e.llLocation = 5000 * kSector;
    e.llSize = quint64(raw.size());
    e.dwImage1Offset = first;
    e.dwImage1Length = quint32(jpeg.size());
    e.dwImage2Offset = second;
    e.dwImage2Length = quint32(png.size());
    AddFound(e, QStringLiteral("IMG.MRW"));

    // What each preview file holds: its length rounded down to 512 bytes plus
    // a kilobyte, less its offset in its sector, from where it starts.
    auto expected = [&](quint32 offset, quint32 length, bool mended) {
        const qint64 from = 5000 * kSector + offset;
        QByteArray bytes = image.mid(from, qsizetype(length / 512 * 512 + 1024 - from % 512));
        if (mended)
            bytes[0] = char(0xFF);
        return bytes;
    };
    const QByteArray t1 = expected(first, quint32(jpeg.size()), true);
    const QByteArray t2 = expected(second, quint32(png.size()), false);
    ASSERT_TRUE(t1.startsWith(jpeg));

    struct Case {
        const char* name;
        QStringList present;                 // files in the folder before the save
        QMap<QString, QByteArray> previews;  // what the previews' names hold afterwards
    } cases[] = {
        {"free names", {}, {{"T1-IMG.jpg", t1}, {"T2-IMG.jpg", t2}}},
        {"T1 taken", {"T1-IMG.jpg"}, {{"T1-IMG.jpg", "keep"}, {"T1-5000-IMG.jpg", t1}, {"T2-IMG.jpg", t2}}},
        {"both T1 names taken",
         {"T1-IMG.jpg", "T1-5000-IMG.jpg"},
         {{"T1-IMG.jpg", "keep"}, {"T1-5000-IMG.jpg", "keep"}, {"T2-IMG.jpg", t2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dest;
        const QString folder = dest.file(QStringLiteral("#Root/Raw Data/JPEG"));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : c.present) {
            QFile f(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        QSavingFilesThread thread;
        SaveAll(dest.path(), thread);
        QMap<QString, QByteArray> previews;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("T*")}, QDir::Files))
            previews.insert(name, FileContents(folder + QLatin1Char('/') + name));
        EXPECT_EQ(previews.keys(), c.previews.keys());
        for (auto it = c.previews.cbegin(); it != c.previews.cend(); ++it)
            EXPECT_TRUE(previews.value(it.key()) == it.value()) << it.key().toStdString();
        EXPECT_TRUE(FileContents(folder + QStringLiteral("/IMG.MRW")) == raw);
    }
}

// A carved camera movie from a drive marked external: its first atoms from
// where it was found, then the movie-data atom found backwards in steps of
// eight sectors (with a "skip" atom right behind it); without one within five
// steps, a plain copy of the carved length.
TEST_F(CarvedSave, CameraMoviesTakeTheirMovieDataAtom)
{
    constexpr quint64 kAt = 8000;
    constexpr quint32 kSecond = 100;   // the size of the atom after the 24-byte first one
    QByteArray head(4096, 'h');
    qToBigEndian<quint32>(24, head.data());
    head.replace(4, 4, "ftyp");
    qToBigEndian<quint32>(kSecond, head.data() + 24);
    head.replace(28, 4, "moov");
    std::memset(head.data() + 1886, 0, 4);   // the data's distance: none
    Put(kAt, head);

    struct Case {
        const char* name;
        quint64 mdatSector;   // 0: none
        bool skip;
    } cases[] = {
        {"two steps back, with a skip atom", kAt - 16, true},
        {"four steps back", kAt - 32, false},
        {"none within five steps", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray saved = image;
        constexpr quint32 kMdat = 3000, kSkip = 50;
        if (c.mdatSector) {
            QByteArray mdat(kMdat, 'm');
            qToBigEndian<quint32>(kMdat, mdat.data());
            mdat.replace(4, 4, "mdat");
            Put(c.mdatSector, mdat);
            if (c.skip) {
                QByteArray skip(kSkip, 's');
                qToBigEndian<quint32>(kSkip, skip.data());
                skip.replace(4, 4, "skip");
                image.replace(qsizetype(c.mdatSector * kSector + kMdat), kSkip, skip);
            }
        }
        store.ClearResultLists();
        store.ResetScanState();
        Scan();
        volume->drive->bExternal = 1;
        tagNTDIR e{};
        e.llLocation = kAt * kSector;
        e.llSize = 6000;
        e.bFlags2 = 0x10;
        e.bCameraModel = 1;
        AddFound(e, QStringLiteral("MOV.MOV"));

        QByteArray want;
        const qint64 at = qint64(kAt * kSector);
        if (c.mdatSector) {
            const qint64 m = qint64(c.mdatSector * kSector);
            want = image.mid(at, 24 + kSecond) + image.mid(m, kMdat) + (c.skip ? image.mid(m + kMdat, kSkip) : QByteArray());
        } else {
            want = image.mid(at, 6000);
        }
        TempDir dest;
        QSavingFilesThread thread;
        const QString folder = SaveAll(dest.path(), thread);
        EXPECT_TRUE(FileContents(folder + QStringLiteral("/MOV.MOV")) == want);
        image = saved;
    }
}

// A FAT folder left in the free sectors of the HFS volume: its files, found
// by the deep scan like carved ones, are read from their clusters counted from
// the folder's own "." cluster, not from the cluster number taken as a sector.
TEST_F(CarvedSave, FilesOfAFatFolderComeFromTheirClusters)
{
    // Directories at sectors 1000 ("." cluster 10) and 1020 ("." cluster 30,
    // ".." 10): one-sector clusters, cluster c at sector 990 + c. The file's
    // 700 bytes lie in clusters 20 and 21.
    const auto slot = [](QByteArray& dir, int at, const char* name83, quint8 attr, quint32 cluster, quint32 size) {
        std::memcpy(dir.data() + at, name83, 11);
        dir[at + 11] = char(attr);
        qToLittleEndian(quint16(cluster >> 16), dir.data() + at + 20);
        qToLittleEndian(quint16(cluster), dir.data() + at + 26);
        qToLittleEndian(size, dir.data() + at + 28);
    };
    QByteArray top(int(kSector), '\0');
    slot(top, 0, ".          ", 0x10, 10, 0);
    slot(top, 32, "..         ", 0x10, 0, 0);
    slot(top, 64, "DATA    BIN", 0x20, 20, 700);
    QByteArray sub(int(kSector), '\0');
    slot(sub, 0, ".          ", 0x10, 30, 0);
    slot(sub, 32, "..         ", 0x10, 10, 0);
    const QByteArray data = YesBytes("fat folder data ", 700);
    Put(1000, top);
    Put(1010, data);
    Put(1020, sub);
    Scan();
    volume->fs.m_dwSectorsPerBlock = 1;   // the HFS block, which bounds the clusters a FAT entry may name
    volume->fs.BuildFatFolders();
    TempDir dest;
    QSavingFilesThread thread;
    SaveAll(dest.path(), thread);
    const QMap<QString, QByteArray> files = FilesUnder(dest.file(QStringLiteral("#Root")));
    const QString saved = QStringLiteral("FATFolder(s)/Folder 0/Folder 10/DATA.BIN");
    ASSERT_TRUE(files.contains(saved)) << qPrintable(QStringList(files.keys()).join(QLatin1Char('\n')));
    EXPECT_TRUE(files.value(saved) == data);
}
